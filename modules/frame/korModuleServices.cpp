/*
 * Serves modules with a factory table behind a mutex, three replaceable hooks in atomics, name
 * checks for payload text and one worker thread for deferred jobs. Callers copy a hook or factory
 * into a local before testing it, so a replacement in mid-call cannot put a null between test and
 * use. A job goes from want(), which sets a flag and posts a semaphore, to loop(), which picks it
 * under the registry lock and runs it unlocked.
 */
#include "modules/frame/korModuleServices.h"

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// Built on first use, like the map below, so a registration during another source file's static
// initialisation finds both ready.
std::mutex& panelMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, korModulePanelFactory>& panelFactories() {
    static std::map<std::string, korModulePanelFactory> f;
    return f;
}

std::atomic<Ux_korModuleMessageSink*> g_sink{nullptr};
std::atomic<korModulePanelFactory> g_defaultPanel{nullptr};
std::atomic<korModuleClockFn> g_clock{nullptr};

}  // namespace

void korRegisterModulePanel(const char* panelClass, korModulePanelFactory factory) {
    if (!panelClass) return;
    std::lock_guard<std::mutex> lock(panelMutex());
    if (factory)
        panelFactories()[panelClass] = factory;
    else
        panelFactories().erase(panelClass);
}

korModulePanelFactory korFindModulePanel(const char* panelClass) {
    if (!panelClass) return nullptr;
    std::lock_guard<std::mutex> lock(panelMutex());
    auto it = panelFactories().find(panelClass);
    return it == panelFactories().end() ? nullptr : it->second;
}

Ux_korModulePanel* korCreateModulePanel(const char* panelClass, wxWindow* parent, Ux_miscCoreAccess* module,
                                        Ux_miscNativeAccess* engine, const korPoint& position) {
    // The panel lock is already released when the factory runs, so a factory may itself look up or
    // register panels.
    korModulePanelFactory f = korFindModulePanel(panelClass);
    if (!f) f = g_defaultPanel.load();
    return f ? f(parent, module, engine, position) : nullptr;
}

void korSetDefaultModulePanel(korModulePanelFactory factory) {
    g_defaultPanel.store(factory);
}

void korSetModuleMessageSink(Ux_korModuleMessageSink* sink) { g_sink.store(sink); }

void korPostModuleMessage(const std::string& moduleName, const std::string& text) {
    // An installed sink takes the message whole: neither the log line nor the box follows.
    if (Ux_korModuleMessageSink* s = g_sink.load()) {
        s->postModuleMessage(moduleName, text);
        return;
    }
    KOR_LOG(KOR_LOG_WARNING, "Module %s: %s", moduleName.c_str(), text.c_str());
    // Work that gathers what it has to say (a program load: one box per
    // missing file however often its modules meet it) takes it; else it is
    // always posted: the caller may hold the engine lock, and a modal box
    // there would stop the audio until the player answers.
    if (korMessageIsGathering()) {
        korMessagePassOn({text}, KOR_MB_OK | KOR_MB_ICON_EXCLAMATION);
        return;
    }
    // The text is captured by value because the caller's string may be gone when the box opens.
    korGuiPost([text]() { korMessage(KOR_MB_OK | KOR_MB_ICON_EXCLAMATION, "%s", text.c_str()); });
}

std::string korModuleAssetPath(const std::string& relative) { return korAssetPath(relative); }
std::string korModuleDataPath(const std::string& relative) { return korDataPath(relative); }

int64_t korModuleNowMs() {
    if (korModuleClockFn f = g_clock.load()) return f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void korSetModuleClock(korModuleClockFn clock) { g_clock.store(clock); }

std::string korImpulseNameFromPayload(const char* field, size_t capacity, const std::string& defaultName,
                                      bool allowFullPath) {
    if (!field || capacity == 0) return defaultName;
    size_t n = 0;
    // The field need not be zero-terminated: 64 bytes without a zero give a 64-byte name, and
    // anything past 255 bytes is cut off.
    const size_t limit = capacity < korMaxImpulseName ? capacity : korMaxImpulseName;
    while (n < limit && field[n] != 0) ++n;
    std::string name(field, n);
    // Must precede the checks below, which split on "/" only: "..\a.wav" becomes "../a.wav" and is
    // then refused.
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return defaultName;
    const bool full = name[0] == '/' || (name.size() >= 2 && name[1] == ':');
    if (full && !allowFullPath) return defaultName;
    if (!full) {
        // Component by component: any ".." would climb out of the folder.
        size_t start = 0;
        // Whole components are compared, so "a..b" passes. For "a/.." the second round has start 2
        // and end 4, finds ".." and gives the default.
        while (start <= name.size()) {
            size_t end = name.find('/', start);
            if (end == std::string::npos) end = name.size();
            if (name.compare(start, end - start, "..") == 0 && end - start == 2) return defaultName;
            start = end + 1;
        }
    }
    return name;
}

bool korPathInsideFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    if (path.empty() || folder.empty()) return false;
    std::error_code ec;
    // The resolved part may stop short of the full path, so a file that does not exist yet can
    // still be tested.
    fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    if (!f.has_filename()) f = f.parent_path();  // "dir/" names the folder
    if (!p.has_filename()) p = p.parent_path();
    // Compared by component, not as text: "/a/impulses/x" is not inside "/a/imp". Equal paths
    // leave nothing over in p and give false.
    auto fi = f.begin(), pi = p.begin();
    for (; fi != f.end(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi) return false;
    return pi != p.end();
}

// ---- deferred work ----

// The one worker thread of every module's deferred jobs, started with the
// first job and left running (detached) to the end of the process.
struct korModuleWorker {
    // Guards jobs, running and every job's m_inUse; wanted is atomic instead, so that want() needs
    // no lock.
    std::mutex registry;
    std::vector<korDeferredJob*> jobs;
    std::condition_variable idle;
    int32_t running = 0;
    std::atomic<int32_t> wanted{0};
    sem_t wake;

    korModuleWorker() {
        sem_init(&wake, 0, 0);
        std::thread([this] { loop(); }).detach();
    }
    static korModuleWorker& get() {
        static korModuleWorker* w = new korModuleWorker;  // never destroyed: the thread outlives exit handlers
        return *w;
    }
    void loop() {
        for (;;) {
            // A signal can interrupt the wait; only a real post may end it.
            while (sem_wait(&wake) != 0 && errno == EINTR) {
            }
            // One wake drains all wanted jobs, so later posts may find nothing to do and just go
            // back to waiting.
            for (;;) {
                korDeferredJob* pick = nullptr;
                {
                    std::lock_guard<std::mutex> lock(registry);
                    for (korDeferredJob* j : jobs) {
                        // Cleared before the run, so a want() during the run leads to another one.
                        // The exchange also makes what the caller wrote before want() visible to
                        // the job.
                        if (j->m_wanted.exchange(false, std::memory_order_acq_rel)) {
                            wanted.fetch_sub(1, std::memory_order_relaxed);
                            pick = j;
                            // Set under the same lock as the pick, so the destructor either
                            // withdraws the want or sees the run.
                            pick->m_inUse = true;
                            ++running;
                            break;
                        }
                    }
                }
                if (!pick) break;
                // No lock of ours is held while the job runs: it may take its
                // engine's lock, under which modules (and their jobs) are made.
                pick->m_run();
                {
                    std::lock_guard<std::mutex> lock(registry);
                    pick->m_inUse = false;
                    --running;
                }
                idle.notify_all();
            }
            idle.notify_all();
        }
    }
};

korDeferredJob::korDeferredJob(std::function<void()> run) : m_run(std::move(run)) {
    korModuleWorker& w = korModuleWorker::get();
    std::lock_guard<std::mutex> lock(w.registry);
    w.jobs.push_back(this);
}

korDeferredJob::~korDeferredJob() {
    korModuleWorker& w = korModuleWorker::get();
    std::unique_lock<std::mutex> lock(w.registry);
    w.jobs.erase(std::remove(w.jobs.begin(), w.jobs.end(), this), w.jobs.end());
    // Withdraws a want not yet picked up; its semaphore post remains and causes one empty pass.
    if (m_wanted.exchange(false)) w.wanted.fetch_sub(1, std::memory_order_relaxed);
    // A run under way ends before the module's members go.
    w.idle.wait(lock, [this] { return !m_inUse; });
}

void korDeferredJob::want() {
    // Three calls before the worker picks the job give one post and one run.
    if (m_wanted.exchange(true, std::memory_order_acq_rel)) return;
    korModuleWorker& w = korModuleWorker::get();
    w.wanted.fetch_add(1, std::memory_order_relaxed);
    sem_post(&w.wake);
}

// Must not be called from inside a job: that job counts as running, so the wait would never end.
void korDeferredJob::waitIdle() {
    korModuleWorker& w = korModuleWorker::get();
    std::unique_lock<std::mutex> lock(w.registry);
    // The timed wait rechecks the counts every 5 ms, since a destructor that withdraws a want
    // lowers the count without notifying.
    while (w.running > 0 || w.wanted.load(std::memory_order_relaxed) > 0)
        w.idle.wait_for(lock, std::chrono::milliseconds(5));
}
