// Runs program changes that arrive on the audio thread on a thread of its
// own, so that the audio thread never reads bank files or builds modules.
//
// The audio thread calls post(program): it stores the number and wakes the
// worker without locking or allocating. The worker calls the job with the
// latest number posted; a number posted while an earlier one still waits
// replaces it. The thread starts with the object and ends with finish() or
// the destructor.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// The calling thread's system id (the form the engine records its audio
// thread in).
uint32_t korCurrentThreadId();

class korProgramChangeWorker {
public:
    using Job = std::function<void(int32_t program)>;

    explicit korProgramChangeWorker(Job job);
    ~korProgramChangeWorker();
    korProgramChangeWorker(const korProgramChangeWorker&) = delete;
    korProgramChangeWorker& operator=(const korProgramChangeWorker&) = delete;

    enum class Post {
        queued,    // a new request: the job will run once for it
        replaced,  // an earlier request still waited; it now runs with this number
        refused    // the worker has finished, or the number is negative
    };
    // Audio-thread safe: no lock, no allocation.
    Post post(int32_t program);

    // Waits until no request waits and the job is not running.
    void waitIdle();
    // Runs what still waits, then ends the thread; later posts are refused.
    void finish();

private:
    void run();

    Job m_job;
    std::atomic<int32_t> m_pending{-1};
    std::atomic<uint32_t> m_wake{0};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
