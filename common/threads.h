// The few threading primitives of the library and the tool. The MinGW builds use the win32
// thread model, whose C++ library has no std::thread, std::mutex or std::condition_variable,
// so on Windows these sit on the system's own threads, slim locks and condition variables
// (held here as opaque words, so that this header does not bring in <windows.h>).
#pragma once

#include <chrono>
#include <functional>

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace plenq::threads {

class Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

  private:
    friend class ConditionVariable;
#ifdef _WIN32
    void* lock_ = nullptr;  // an SRWLOCK, whose initial value is all zero
#else
    std::mutex mutex_;
#endif
};

// Holds a Mutex for the life of the object.
class Lock {
  public:
    explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~Lock() { mutex_.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    friend class ConditionVariable;
    Mutex& mutex_;
};

class ConditionVariable {
  public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Releases the lock while waiting; returns when notified, spuriously or after `timeout`.
    void WaitFor(Lock& lock, std::chrono::milliseconds timeout);
    // Releases the lock while waiting until `done()` holds (tested under the lock).
    template <class Done>
    void WaitUntil(Lock& lock, Done done) {
        while (!done()) {
            Wait(lock);
        }
    }
    void NotifyAll();

  private:
    void Wait(Lock& lock);
#ifdef _WIN32
    void* variable_ = nullptr;  // a CONDITION_VARIABLE, whose initial value is all zero
#else
    std::condition_variable_any variable_;
#endif
};

// A thread running `body` from its construction; the destructor waits for it to end. Raises
// std::system_error when the system starts no thread.
class Thread {
  public:
    explicit Thread(std::function<void()> body);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

  private:
    std::function<void()> body_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    std::thread thread_;
#endif
};

// Number of processors the process may run on (at least 1).
unsigned ProcessorCount();

// Starts `count` threads running body(0) ... body(count - 1). `whileRunning` runs on the
// calling thread in the meantime; when it returns, waits for all the threads to end. A body
// that gets no thread of its own runs on the calling thread.
void RunThreads(unsigned count, const std::function<void(unsigned)>& body,
                const std::function<void()>& whileRunning);

}  // namespace plenq::threads
