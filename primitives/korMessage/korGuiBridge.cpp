/*
 * Carries work and questions to the GUI thread through whichever Ux_guiBridge is installed, and
 * falls back to a process-wide queue and fixed answers when there is none. The free functions load
 * the bridge pointer anew on each call, so a change of bridge counts from the next call on. Tasks
 * already in the fallback queue are not handed to a bridge installed later: they wait for
 * korGuiRunPosted. korHeadlessGui keeps a queue of its own, drained by runPosted in the same way.
 */
#include "primitives/korMessage/korGuiBridge.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "primitives/korMessage/korMessage.h"

namespace {
std::atomic<Ux_guiBridge*> g_bridge{nullptr};

uint32_t currentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// Never deleted, so posting still works while static objects are being destroyed at exit.
std::mutex& queueLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::deque<std::function<void()>>& queue() {
    static auto* q = new std::deque<std::function<void()>>;
    return *q;
}
}  // namespace

void korGuiInstallBridge(Ux_guiBridge* bridge) { g_bridge = bridge; }
Ux_guiBridge* korGuiGetBridge() { return g_bridge.load(); }

void korGuiPost(std::function<void()> task) {
    if (!task) return;
    if (Ux_guiBridge* b = g_bridge.load()) {
        b->post(std::move(task));
        return;
    }
    std::lock_guard<std::mutex> g(queueLock());
    queue().push_back(std::move(task));
}

bool korGuiIsGuiThread() {
    if (Ux_guiBridge* b = g_bridge.load()) return b->isGuiThread();
    // On Linux the main thread's id equals the process id.
    return currentThreadId() == static_cast<uint32_t>(getpid());
}

bool korGuiIsShiftDown() {
    if (Ux_guiBridge* b = g_bridge.load()) return b->isShiftDown();
    return false;
}

size_t korGuiRunPosted() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> g(queueLock());
            if (queue().empty()) return ran;
            task = std::move(queue().front());
            queue().pop_front();
        }
        // Run with the lock released, since the task may itself post; what it adds to this queue
        // is run and counted by the same loop.
        task();
        ++ran;
    }
}

korHeadlessGui::korHeadlessGui() : iGuiThread(currentThreadId()) {}

bool korHeadlessGui::isGuiThread() { return currentThreadId() == iGuiThread; }

void korHeadlessGui::post(std::function<void()> task) {
    std::lock_guard<std::mutex> g(m_lock);
    m_tasks.push_back(std::move(task));
}

// Never waits. With one queued answer of 2, two boxes of style KOR_MB_YES_NO return 2 (Yes) and
// then the default 8 (No).
int32_t korHeadlessGui::showMessageBox(int32_t style, const std::string& caption, const std::string& text) {
    std::lock_guard<std::mutex> g(m_lock);
    int32_t answer = korMessageDefaultAnswer(style);
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_boxes.push_back({style, caption, text, answer});
    return answer;
}

void korHeadlessGui::queueAnswer(int32_t answer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_answers.push_back(answer);
}

size_t korHeadlessGui::runPosted() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_tasks.empty()) return ran;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        ++ran;
    }
}

size_t korHeadlessGui::pendingTasks() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_tasks.size();
}

std::vector<korHeadlessGui::Box> korHeadlessGui::boxes() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_boxes;
}
