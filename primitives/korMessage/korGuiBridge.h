// The GUI thread as the core sees it. The core never links the GUI toolkit;
// the GUI layer installs a bridge (posting with CallAfter, showing message
// dialogs, reading the keyboard) and tests install korHeadlessGui.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class Ux_guiBridge {
public:
    virtual ~Ux_guiBridge() = default;
    // True on the thread that runs the GUI event loop.
    virtual bool isGuiThread() = 0;
    // Runs task later on the GUI thread; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    // True while Shift is held; may be asked from any thread.
    virtual bool isShiftDown() = 0;
    // Shows a modal box on the GUI thread (style: KOR_MB_* bits) and returns
    // the button: KOR_MB_OK, KOR_MB_CANCEL, KOR_MB_YES, KOR_MB_NO, or any
    // other value for anything else.
    virtual int32_t showMessageBox(int32_t style, const std::string& caption,
                                   const std::string& text) = 0;
};

// Installs the bridge (not owned; it must outlive its use). Null puts back the
// headless default: the GUI thread is the process's main thread, posted tasks
// wait in a queue that korGuiRunPosted drains, Shift is never down and no box
// is shown.
void korGuiInstallBridge(Ux_guiBridge* bridge);
Ux_guiBridge* korGuiGetBridge();

void korGuiPost(std::function<void()> task);
bool korGuiIsGuiThread();
bool korGuiIsShiftDown();
// Runs the tasks queued while no bridge was installed; returns how many ran.
size_t korGuiRunPosted();

// A bridge for tests and headless runs: the constructing thread is the GUI
// thread, posted tasks queue until runPosted, Shift is a flag, and every box
// is recorded and answered from a script (then with the default answer).
class korHeadlessGui : public Ux_guiBridge {
public:
    struct Box {
        int32_t style;
        std::string caption;
        std::string text;
        int32_t answer;
    };
    korHeadlessGui();
    bool isGuiThread() override;
    void post(std::function<void()> task) override;
    bool isShiftDown() override { return bShift; }
    int32_t showMessageBox(int32_t style, const std::string& caption, const std::string& text) override;

    void setShiftDown(bool down) { bShift = down; }
    void queueAnswer(int32_t answer);
    size_t runPosted();
    size_t pendingTasks();
    std::vector<Box> boxes();

private:
    std::mutex m_lock;
    uint32_t iGuiThread;
    std::atomic<bool> bShift{false};
    std::deque<std::function<void()>> m_tasks;
    std::deque<int32_t> m_answers;
    std::vector<Box> m_boxes;
};
