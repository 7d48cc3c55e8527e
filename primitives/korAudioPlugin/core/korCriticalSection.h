// The engine lock: one recursive critical section per engine. A thread that
// holds it may take it again. Usable with std::lock_guard / std::unique_lock.
#pragma once
#include <mutex>

class korCriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    // BasicLockable spelling.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a korCriticalSection for the lifetime of the object; a null section
// is allowed and means no lock.
class korCriticalSectionLocker {
public:
    explicit korCriticalSectionLocker(korCriticalSection* cs) : m_pSection(cs) {
        if (m_pSection) m_pSection->Enter();
    }
    explicit korCriticalSectionLocker(korCriticalSection& cs) : korCriticalSectionLocker(&cs) {}
    ~korCriticalSectionLocker() {
        if (m_pSection) m_pSection->Leave();
    }
    korCriticalSectionLocker(const korCriticalSectionLocker&) = delete;
    korCriticalSectionLocker& operator=(const korCriticalSectionLocker&) = delete;

private:
    korCriticalSection* m_pSection;
};
