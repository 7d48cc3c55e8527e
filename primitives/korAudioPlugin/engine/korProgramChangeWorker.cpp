/*
 * Passes program numbers to a worker thread through a single atomic slot, in which -1 means empty.
 * A post fills the slot and bumps a wake counter; the loop empties the slot, runs the job and
 * sleeps on that counter. Finishing sets the stop flag, wakes the loop and joins it.
 */
#include "primitives/korAudioPlugin/engine/korProgramChangeWorker.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32_t korCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

korProgramChangeWorker::korProgramChangeWorker(Job job) : m_job(std::move(job)) {
    m_thread = std::thread([this] { run(); });
}

korProgramChangeWorker::~korProgramChangeWorker() { finish(); }

korProgramChangeWorker::Post korProgramChangeWorker::post(int32_t program) {
    if (program < 0 || m_stop.load(std::memory_order_acquire)) return Post::refused;
    const int32_t previous = m_pending.exchange(program, std::memory_order_acq_rel);
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_one();
    return previous < 0 ? Post::queued : Post::replaced;
}

void korProgramChangeWorker::run() {
    for (;;) {
        // Read before the slot is emptied: a later post changes the counter, so the wait below
        // returns at once.
        const uint32_t seen = m_wake.load(std::memory_order_acquire);
        // Raised before the slot is emptied, so waitIdle cannot see both clear while a job is
        // about to run.
        m_busy.store(true, std::memory_order_release);
        const int32_t program = m_pending.exchange(-1, std::memory_order_acq_rel);
        if (program >= 0 && m_job) m_job(program);
        m_busy.store(false, std::memory_order_release);
        m_busy.notify_all();
        if (m_pending.load(std::memory_order_acquire) >= 0) continue;
        if (m_stop.load(std::memory_order_acquire)) return;
        m_wake.wait(seen, std::memory_order_acquire);
    }
}

void korProgramChangeWorker::waitIdle() {
    for (;;) {
        if (m_pending.load(std::memory_order_acquire) < 0 && !m_busy.load(std::memory_order_acquire)) return;
        if (!m_thread.joinable()) return;
        std::this_thread::yield();
    }
}

void korProgramChangeWorker::finish() {
    if (!m_thread.joinable()) return;
    m_stop.store(true, std::memory_order_release);
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_one();
    m_thread.join();
}
