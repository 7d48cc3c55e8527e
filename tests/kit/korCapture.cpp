/*
 * Puts test objects in the place of the global log target and the global GUI bridge for as long as
 * they live. Each constructor saves what was installed and each destructor puts it back, so nested
 * captures must end in reverse order. Log lines collect under a mutex; boxes collect in the
 * headless GUI.
 */
#include "korCapture.h"

#include "primitives/sessionlog/korLogInternal.h"

// The old switch and level are read in the initialiser list, before the body overwrites them.
korLogCapture::korLogCapture()
    : m_pPrevious(nullptr), bPreviousEnabled(korLogIsEnabled()), iPreviousLevel(korLogGetLogLevel()) {
    m_pPrevious = korLogSetActiveTarget(this);
    korLogSetLogLevel(0xffffffffu);
    korLogEnableLogging(true);
}

korLogCapture::~korLogCapture() {
    korLogEnableLogging(bPreviousEnabled);
    korLogSetLogLevel(iPreviousLevel);
    korLogSetActiveTarget(m_pPrevious);
}

void korLogCapture::DoLog(uint32_t level, const char* text, time_t) {
    // Session-log rows carry markup; the plain message is the line being
    // written. Toolkit messages (low levels) arrive as plain text.
    std::string plain = level >= 0x10000000u ? std::string(korLogDetail::messageBuffer()) : std::string(text ? text : "");
    // The text is built before the lock is taken, so the mutex covers only the push.
    std::lock_guard<std::mutex> g(m_mutex);
    m_lines.push_back({level, std::move(plain)});
}

std::vector<korLogCapture::Line> korLogCapture::lines() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_lines;
}

std::vector<korLogCapture::Line> korLogCapture::lines(uint32_t level, const std::string& contains) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<Line> r;
    for (const Line& l : m_lines)
        if (l.level == level && (contains.empty() || l.text.find(contains) != std::string::npos)) r.push_back(l);
    return r;
}

// Takes no lock here: lines() locks the mutex, which is not recursive.
int32_t korLogCapture::count(uint32_t level, const std::string& contains) {
    return static_cast<int32_t>(lines(level, contains).size());
}

int32_t korLogCapture::countText(const std::string& contains) {
    std::lock_guard<std::mutex> g(m_mutex);
    int32_t n = 0;
    for (const Line& l : m_lines)
        if (l.text.find(contains) != std::string::npos) ++n;
    return n;
}

void korLogCapture::clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_lines.clear();
}

korMessageCapture::korMessageCapture() : m_pGui(new korHeadlessGui), m_pPrevious(korGuiGetBridge()) {
    korGuiInstallBridge(m_pGui.get());
}

// The old bridge returns before m_pGui is destroyed, so the installed pointer does not outlive its
// object.
korMessageCapture::~korMessageCapture() { korGuiInstallBridge(m_pPrevious); }

std::vector<korHeadlessGui::Box> korMessageCapture::boxes() {
    m_pGui->runPosted();
    return m_pGui->boxes();
}

// Goes through boxes(), so posted boxes are run and counted too.
int32_t korMessageCapture::count() { return static_cast<int32_t>(boxes().size()); }

void korMessageCapture::queueAnswer(int32_t answer) { m_pGui->queueAnswer(answer); }
