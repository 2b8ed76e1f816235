/*
 * Implements locks, timed waits and thread launching twice, on the Windows API and on the standard
 * library. RunThreads starts the workers, runs whileRunning on the calling thread and then waits
 * for every worker, so the functions passed in need to live only as long as the call. A worker
 * that cannot be started has its body run by the caller, which delays whileRunning until that body
 * ends.
 */
#include "cli/threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifndef _WIN32
#include <sched.h>

#include <thread>
#endif

namespace plenq::cli {

#ifdef _WIN32

void Mutex::lock() {
    AcquireSRWLockExclusive(&lock_);
}
void Mutex::unlock() {
    ReleaseSRWLockExclusive(&lock_);
}

void ConditionVariable::WaitFor(Lock& lock, std::chrono::milliseconds timeout) {
    // Releases the lock and sleeps in one atomic step, so a notification sent under the mutex is
    // not missed. The flags of 0 say that the lock is held exclusively, as Mutex::lock takes it.
    SleepConditionVariableSRW(&variable_, &lock.mutex_.lock_, static_cast<DWORD>(timeout.count()),
                              0);
}

void ConditionVariable::NotifyAll() {
    WakeAllConditionVariable(&variable_);
}

unsigned ProcessorCount() {
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

namespace {

struct ThreadStart {
    const std::function<void(unsigned)>* body;
    unsigned index;
};

DWORD WINAPI ThreadMain(LPVOID parameter) {
    const ThreadStart* start = static_cast<const ThreadStart*>(parameter);
    (*start->body)(start->index);
    return 0;
}

}  // namespace

void RunThreads(unsigned count, const std::function<void(unsigned)>& body,
                const std::function<void()>& whileRunning) {
    // Sized once and never grown: each thread gets a pointer to its element, which must stay valid
    // until the waits below are over.
    std::vector<ThreadStart> starts(count);
    std::vector<HANDLE> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        starts[i] = {&body, i};
        HANDLE thread = CreateThread(nullptr, 0, ThreadMain, &starts[i], 0, nullptr);
        if (thread == nullptr) {
            // Without a thread to run it, the body runs here; the work is shared out by the
            // bodies themselves, so nothing is lost.
            body(i);
            continue;
        }
        threads.push_back(thread);
    }
    whileRunning();
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

#else

void Mutex::lock() {
    mutex_.lock();
}
void Mutex::unlock() {
    mutex_.unlock();
}

void ConditionVariable::WaitFor(Lock& lock, std::chrono::milliseconds timeout) {
    // Waits on the Mutex itself, which condition_variable_any releases and takes again through
    // unlock and lock. The Lock therefore still holds it on return.
    variable_.wait_for(lock.mutex_, timeout);
}

void ConditionVariable::NotifyAll() {
    variable_.notify_all();
}

unsigned ProcessorCount() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
#endif
    // hardware_concurrency may report 0 when the number is unknown, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunThreads(unsigned count, const std::function<void(unsigned)>& body,
                const std::function<void()>& whileRunning) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        try {
            threads.emplace_back(body, i);
        } catch (const std::system_error&) {
            body(i);
        }
    }
    whileRunning();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

#endif

}  // namespace plenq::cli
