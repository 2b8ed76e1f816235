// The few threading primitives the tool needs. The MinGW builds use the win32 thread model,
// whose C++ library has no std::thread, std::mutex or std::condition_variable, so on Windows
// these sit on the system's own threads, slim locks and condition variables.
#pragma once

#include <chrono>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace plenq::cli {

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
    SRWLOCK lock_ = SRWLOCK_INIT;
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
    void NotifyAll();

  private:
#ifdef _WIN32
    CONDITION_VARIABLE variable_ = CONDITION_VARIABLE_INIT;
#else
    std::condition_variable_any variable_;
#endif
};

// Number of processors the process may run on (at least 1).
unsigned ProcessorCount();

// Starts `count` threads running body(0) ... body(count - 1). `whileRunning` runs on the
// calling thread in the meantime; when it returns, waits for all the threads to end.
void RunThreads(unsigned count, const std::function<void(unsigned)>& body,
                const std::function<void()>& whileRunning);

}  // namespace plenq::cli
