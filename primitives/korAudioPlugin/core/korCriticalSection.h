// The engine lock: one recursive critical section per engine. A thread that
// holds it may take it again. Usable with std::lock_guard / std::unique_lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "primitives/korMessage/korMessage.h"

// Each hold is counted for the message boxes (korMessageNoteLockHeld): no
// box is shown and waited for while a thread holds an engine lock.
class korCriticalSection {
public:
    void Enter() {
        m_mutex.lock();
        entered();
    }
    void Leave() {
        korMessageNoteLockHeld(-1);
        if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    bool TryEnter() {
        if (!m_mutex.try_lock()) return false;
        entered();
        return true;
    }
    // True on the thread that holds the section (however often).
    bool heldHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // BasicLockable spelling.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    void entered() {
        if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        korMessageNoteLockHeld(1);
    }
    std::recursive_mutex m_mutex;
    // Written by the holder only, while it holds the mutex.
    std::atomic<std::thread::id> m_owner{};
    int32_t m_depth = 0;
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

// Leaves a korCriticalSection that the caller has already entered (after a
// successful TryEnter) when it goes.
class korCriticalSectionHeld {
public:
    explicit korCriticalSectionHeld(korCriticalSection& cs) : m_section(cs) {}
    ~korCriticalSectionHeld() { m_section.Leave(); }
    korCriticalSectionHeld(const korCriticalSectionHeld&) = delete;
    korCriticalSectionHeld& operator=(const korCriticalSectionHeld&) = delete;

private:
    korCriticalSection& m_section;
};
