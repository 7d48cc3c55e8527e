/*
 * Formats and logs a message, then sends it one of three ways: into the calling thread's innermost
 * gathering, to the GUI thread as a posted task, or straight to the bridge as a modal box. The
 * gathering is tested first, so it also catches messages asked for off the GUI thread or under an
 * engine lock. On the first two ways the caller goes on with korMessageDefaultAnswer. The lock
 * count and the gathering pointer belong to each thread, while the open-box count, the caption and
 * the texts kept for an editor are shared, each under its own mutex.
 */
#include "primitives/korMessage/korMessage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korLog.h"

namespace {
constexpr int kMessageChars = 1023;

std::mutex& countLock() {
    static auto* m = new std::mutex;
    return *m;
}
// Guarded by countLock. A count rather than a flag, as a modal box may run an event loop in which
// another box opens.
int32_t g_openBoxes = 0;
// Initial-exec, as the audio thread takes engine locks too: no allocation of
// the loader's dynamic TLS on a thread's first use in the plug-in library.
__attribute__((tls_model("initial-exec"))) thread_local int32_t t_locksHeld = 0;
// Innermost gathering of this thread, not owned; the outer ones are reached through m_pOuter.
__attribute__((tls_model("initial-exec"))) thread_local korMessageGathering* t_gathering = nullptr;

std::mutex& captionLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::string& caption() {
    static auto* c = new std::string("No Title");
    return *c;
}

const char* answerName(int32_t answer) {
    switch (answer) {
        case KOR_MB_OK: return "OK";
        case KOR_MB_CANCEL: return "CANCEL";
        case KOR_MB_YES: return "YES";
        case KOR_MB_NO: return "NO";
        default: return "zero";
    }
}

// Shows the box (GUI thread only) and logs the answer.
int32_t showOnGuiThread(int32_t style, const std::string& text) {
    // Looked up at the time of showing: for a posted box the bridge may have changed since
    // korMessage was called.
    Ux_guiBridge* bridge = korGuiGetBridge();
    if (!bridge) {
        const int32_t answer = korMessageDefaultAnswer(style);
        KOR_LOG(KOR_LOG_STATUS, "(No GUI to show the box: answer %s taken)", answerName(answer));
        return answer;
    }
    {
        // Held for the count alone and not across the modal call; otherwise isMessageBoxShowing
        // would block until the user answered.
        std::lock_guard<std::mutex> g(countLock());
        ++g_openBoxes;
    }
    int32_t id = 0;
    try {
        id = bridge->showMessageBox(style, korMessageGetCaption(), text);
    } catch (...) {
        // Without this step back a throwing bridge would leave isMessageBoxShowing true for good.
        std::lock_guard<std::mutex> g(countLock());
        --g_openBoxes;
        throw;
    }
    {
        std::lock_guard<std::mutex> g(countLock());
        --g_openBoxes;
    }
    // Any id that is not one of the four buttons becomes 0, which stays distinct from
    // KOR_MB_FAILED (10).
    switch (id) {
        case KOR_MB_OK: KOR_LOG(KOR_LOG_STATUS, "(User clicks OK)"); return KOR_MB_OK;
        case KOR_MB_CANCEL: KOR_LOG(KOR_LOG_STATUS, "(User clicks CANCEL)"); return KOR_MB_CANCEL;
        case KOR_MB_YES: KOR_LOG(KOR_LOG_STATUS, "(User clicks YES)"); return KOR_MB_YES;
        case KOR_MB_NO: KOR_LOG(KOR_LOG_STATUS, "(User clicks NO)"); return KOR_MB_NO;
        default: KOR_LOG(KOR_LOG_ERROR, "(Return zero. Not possible)"); return 0;
    }
}
}  // namespace

// The count is thread-local, so the +1 and its -1 must come from the same thread.
void korMessageNoteLockHeld(int32_t delta) { t_locksHeld += delta; }
int32_t korMessageLocksHeld() { return t_locksHeld; }

// Tests bits, so icon bits do not matter: 0x1A (Yes, No, Cancel) gives 16, 0x40A (Yes, No,
// question icon) gives 8, and a style with no button bits gives 4.
int32_t korMessageDefaultAnswer(int32_t style) {
    if (style & KOR_MB_CANCEL) return KOR_MB_CANCEL;
    if ((style & KOR_MB_YES_NO) && !(style & KOR_MB_OK)) return KOR_MB_NO;
    return KOR_MB_OK;
}

void korMessageSetCaption(const std::string& text) {
    std::lock_guard<std::mutex> g(captionLock());
    caption() = text;
}

std::string korMessageGetCaption() {
    std::lock_guard<std::mutex> g(captionLock());
    return caption();
}

int32_t korMessage(int32_t style, const char* format, ...) {
    KOR_LOG_SCOPE("korMessage");
    std::vector<char> buffer(kMessageChars + 1, 0);
    int n = -1;
    if (format) {
        va_list ap;
        va_start(ap, format);
        // Returns the length the whole text would have had, even when it is cut to fit, so n above
        // 1023 below means that the text was cut.
        n = std::vsnprintf(buffer.data(), buffer.size(), format, ap);
        va_end(ap);
    }
    if (n < 0) {
        KOR_LOG(KOR_LOG_ERROR, "Exception! Format specifier was: %s", format ? format : "(null)");
        return KOR_MB_FAILED;
    }
    if (n > kMessageChars) {
        // Do not leave half a UTF-8 sequence at the cut.
        size_t end = kMessageChars;
        // Walks back over at most three continuation bytes to the lead byte of the last character.
        // If a three-byte character starts at index 1021, only two of its bytes fit: start stops
        // at 1022, the lead is at 1021, need is 3 and 2 bytes are there, so a zero at 1021 drops
        // the character. A complete one is kept.
        size_t start = end;
        while (start > 0 && end - start < 3 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0) {
            const unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
            const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > 1 && end - start + 1 < need) buffer[start - 1] = 0;
        }
    }
    const std::string text(buffer.data());
    if (!(style & (KOR_MB_ICON_EXCLAMATION | KOR_MB_ICON_ERROR | KOR_MB_ICON_QUESTION))) style |= KOR_MB_ICON_INFORMATION;
    KOR_LOG(KOR_LOG_STATUS, "\"%s\"", text.c_str());

    if (t_gathering) {
        t_gathering->add(text);
        const int32_t answer = korMessageDefaultAnswer(style);
        KOR_LOG(KOR_LOG_STATUS, "(Box gathered into one message: answer %s taken)", answerName(answer));
        return answer;
    }
    if (!korGuiIsGuiThread() || t_locksHeld > 0) {
        // Never shown from a host's or the audio thread, nor under an engine
        // lock (other threads would wait for the user): the GUI thread shows
        // it later, and the caller goes on with the default answer.
        korGuiPost([style, text] {
            KOR_LOG_SCOPE("korMessage (posted)");
            try {
                showOnGuiThread(style, text);
            } catch (...) {
                // The caller has already had its answer, so a failure can only be logged; it must
                // not escape into the loop that runs the posted tasks.
                KOR_LOG(KOR_LOG_ERROR, "Exception! Format specifier was: %s", text.c_str());
            }
        });
        const int32_t answer = korMessageDefaultAnswer(style);
        KOR_LOG(KOR_LOG_STATUS, "(Box posted to the GUI thread: answer %s taken)", answerName(answer));
        return answer;
    }
    try {
        return showOnGuiThread(style, text);
    } catch (...) {
        KOR_LOG(KOR_LOG_ERROR, "Exception! Format specifier was: %s", format);
        return KOR_MB_FAILED;
    }
}

bool isMessageBoxShowing() {
    std::lock_guard<std::mutex> g(countLock());
    return g_openBoxes > 0;
}

// Gatherings form a stack linked through m_pOuter, so they must end on the thread that made them
// and in reverse order of creation.
korMessageGathering::korMessageGathering() : m_pOuter(t_gathering) { t_gathering = this; }
korMessageGathering::~korMessageGathering() { t_gathering = m_pOuter; }

void korMessageGathering::add(const std::string& text) {
    for (const std::string& t : m_texts)
        if (t == text) return;
    m_texts.push_back(text);
}

bool korMessageIsGathering() { return t_gathering != nullptr; }

// Adds to the innermost gathering still alive on this thread, so the one that collected the texts
// must have ended first; it would drop them as duplicates and no box would appear.
void korMessagePassOn(const std::vector<std::string>& texts, int32_t style) {
    for (const std::string& text : texts) {
        if (t_gathering) {
            t_gathering->add(text);
            continue;
        }
        // The "%s" keeps percent signs in the text from being read as format specifiers.
        // korMessage chooses its way afresh when the task runs.
        korGuiPost([style, text] { korMessage(style, "%s", text.c_str()); });
    }
}

namespace {
std::mutex& keptLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::string>& kept() {
    static auto* k = new std::vector<std::string>;
    return *k;
}
}  // namespace

// Texts already waiting are skipped, so a fault met repeatedly before an editor takes them is
// listed once.
void korMessageKeepForEditor(const std::vector<std::string>& texts) {
    std::lock_guard<std::mutex> g(keptLock());
    for (const std::string& t : texts)
        if (std::find(kept().begin(), kept().end(), t) == kept().end()) kept().push_back(t);
}

std::vector<std::string> korMessageTakeKeptForEditor() {
    std::lock_guard<std::mutex> g(keptLock());
    std::vector<std::string> out;
    // Swapping under the lock empties the shared list in the same step, so each kept text goes to
    // one taker only.
    out.swap(kept());
    return out;
}
