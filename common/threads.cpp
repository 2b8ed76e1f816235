/*
 * Implements locks, waits and threads twice, on Windows system calls and on the C++ standard
 * library, and runs a group of threads on top of either. A wait gives up the mutex of the caller's
 * Lock while sleeping and takes it back before returning. RunThreads relies on the destructor of
 * Thread to wait for each body.
 */
#include "common/threads.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace plenq::threads {

#ifdef _WIN32

// The casts below use the header's opaque words in place as these system types, so the sizes must
// agree.
static_assert(sizeof(void*) == sizeof(SRWLOCK) && sizeof(void*) == sizeof(CONDITION_VARIABLE));

namespace {

PSRWLOCK Slim(void*& word) {
    return reinterpret_cast<PSRWLOCK>(&word);
}

DWORD WINAPI ThreadMain(LPVOID parameter) {
    (*static_cast<const std::function<void()>*>(parameter))();
    return 0;
}

}  // namespace

void Mutex::lock() {
    AcquireSRWLockExclusive(Slim(lock_));
}
void Mutex::unlock() {
    ReleaseSRWLockExclusive(Slim(lock_));
}

void ConditionVariable::WaitFor(Lock& lock, std::chrono::milliseconds timeout) {
    // The final 0 says the lock is held exclusively, as Mutex::lock takes it. The result is
    // dropped, so callers cannot tell a timeout from a wakeup.
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&variable_),
                              Slim(lock.mutex_.lock_), static_cast<DWORD>(timeout.count()), 0);
}

void ConditionVariable::Wait(Lock& lock) {
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&variable_),
                              Slim(lock.mutex_.lock_), INFINITE, 0);
}

void ConditionVariable::NotifyAll() {
    WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&variable_));
}

Thread::Thread(std::function<void()> body) : body_(std::move(body)) {
    // The new thread reads body_ in place, so body_ must be set first and this object must outlive
    // the thread.
    handle_ = CreateThread(nullptr, 0, ThreadMain, &body_, 0, nullptr);
    if (handle_ == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateThread");
    }
}

Thread::~Thread() {
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
}

unsigned ProcessorCount() {
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

#else

void Mutex::lock() {
    mutex_.lock();
}
void Mutex::unlock() {
    mutex_.unlock();
}

void ConditionVariable::WaitFor(Lock& lock, std::chrono::milliseconds timeout) {
    // condition_variable_any accepts the Mutex itself because it has lock() and unlock().
    variable_.wait_for(lock.mutex_, timeout);
}

void ConditionVariable::Wait(Lock& lock) {
    variable_.wait(lock.mutex_);
}

void ConditionVariable::NotifyAll() {
    variable_.notify_all();
}

// body_ is declared before thread_ and so is initialized first; in the other order the thread
// could call a function not yet built.
Thread::Thread(std::function<void()> body) : body_(std::move(body)), thread_([this] { body_(); }) {}

Thread::~Thread() {
    thread_.join();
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
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

#endif

void RunThreads(unsigned count, const std::function<void(unsigned)>& body,
                const std::function<void()>& whileRunning) {
    std::vector<std::unique_ptr<Thread>> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        try {
            // body can be captured by reference because the threads end before this function
            // returns; i is copied because the loop changes it.
            threads.push_back(std::make_unique<Thread>([&body, i] { body(i); }));
        } catch (const std::system_error&) {
            // Without a thread to run it, the body runs here; the work is shared out by the
            // bodies themselves, so nothing is lost.
            body(i);
        }
    }
    whileRunning();
    // Destroying each Thread waits for it to end.
    threads.clear();
}

}  // namespace plenq::threads
