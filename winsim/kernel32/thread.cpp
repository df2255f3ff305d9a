// Threads are real threads; a thread handle is signalled once the thread has
// really ended (its robust mutexes released, its thread-local objects gone),
// so a waiter that wakes sees every effect of the thread's end.
//
// TerminateThread cannot stop a Linux thread from outside safely. Here it asks
// the thread to end: the thread unwinds (running its destructors) out of the
// wait or message call it is blocked in, or out of the next one it makes, and
// ends with the given exit code. A thread that makes no such call again does
// not end; a handler that swallows the unwinding only delays it, since every
// later call unwinds again.
#include "kernel_object.h"
#include "thread_termination.h"

#include <process.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <future>
#include <thread>

namespace winsim {
namespace {

class Thread;
thread_local Thread* currentThread = nullptr;
std::atomic<std::size_t> runningThreads(0);
std::atomic<std::size_t> terminationRequests(0);

// Thrown through the frames of a thread that was asked to end.
struct ThreadTerminated {};

class Thread : public Waitable {
  public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter) : start_(start), parameter_(parameter) {}

    bool tryTake(bool&) override { return finished_; }
    void untake() override {}

    // The thread keeps its own reference, so closing the handle early is fine.
    // Returns the new thread's id once it runs. Called with startLock_ held.
    DWORD run(const std::shared_ptr<Thread>& self);

    // The previous suspend count.
    DWORD resume(const std::shared_ptr<Thread>& self) {
        std::lock_guard<std::mutex> guard(startLock_);
        if (!suspended_)
            return 0;
        suspended_ = false;
        run(self);
        return 1;
    }

    bool suspended_ = false;
    DWORD exitCode() {
        std::lock_guard<std::mutex> guard(waitLock());
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

    bool finished() {
        std::lock_guard<std::mutex> guard(waitLock());
        return finished_;
    }

    void requestTermination(DWORD code) {
        {
            std::lock_guard<std::mutex> guard(waitLock());
            if (terminationRequested_)
                return;
            terminationCode_ = code;
            terminationRequested_ = true;
        }
        notifyWaiters(); // a wait it is blocked in wakes and unwinds
    }

    bool terminationRequested() const { return terminationRequested_; }

    // Called by the reaper once the native thread has been joined.
    void markFinished() {
        --runningThreads;
        {
            std::lock_guard<std::mutex> guard(waitLock());
            exitCode_ = terminationRequested_ ? terminationCode_ : returnCode_;
            finished_ = true;
        }
        notifyWaiters();
    }

    std::thread native_;
    std::mutex startLock_;

  private:
    void body();

    LPTHREAD_START_ROUTINE start_;
    LPVOID parameter_;
    DWORD returnCode_ = 0;
    std::atomic<bool> terminationRequested_{false};
    DWORD terminationCode_ = 0; // guarded by waitLock()
    bool finished_ = false;     // guarded by waitLock()
    DWORD exitCode_ = STILL_ACTIVE;
};

// Joins ended threads one after another and only then signals their handles.
class Reaper {
  public:
    static Reaper& instance() {
        static Reaper* reaper = new Reaper; // outlives every static destructor
        return *reaper;
    }

    void hand(std::shared_ptr<Thread> thread) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ended_.push_back(std::move(thread));
        }
        changed_.notify_one();
    }

  private:
    Reaper() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        for (;;) {
            std::shared_ptr<Thread> thread;
            {
                std::unique_lock<std::mutex> guard(lock_);
                changed_.wait(guard, [this] { return !ended_.empty(); });
                thread = std::move(ended_.front());
                ended_.pop_front();
            }
            {
                // run() has stored the native thread before the body can get here.
                std::lock_guard<std::mutex> guard(thread->startLock_);
            }
            thread->native_.join();
            thread->markFinished();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Thread>> ended_;
};

void Thread::body() {
    currentThread = this;
    try {
        returnCode_ = start_(parameter_);
    } catch (const ThreadTerminated&) {
    }
    currentThread = nullptr;
}

DWORD Thread::run(const std::shared_ptr<Thread>& self) {
    Reaper& reaper = Reaper::instance();
    ++runningThreads;
    std::promise<DWORD> started;
    auto id = started.get_future();
    native_ = std::thread([self, &started, &reaper] {
        started.set_value(GetCurrentThreadId());
        self->body();
        reaper.hand(self);
    });
    return id.get();
}

HANDLE createThread(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, DWORD* id) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>(start, parameter);
    thread->suspended_ = (flags & CREATE_SUSPENDED) != 0;
    HANDLE handle = insertHandle(thread);
    DWORD threadId = 0;
    if (!thread->suspended_) {
        std::lock_guard<std::mutex> guard(thread->startLock_);
        threadId = thread->run(thread);
    }
    if (id != nullptr)
        *id = threadId;
    return handle;
}

} // namespace

std::size_t runningThreadCount() { return runningThreads; }

std::size_t terminatedThreadCount() { return terminationRequests; }

void terminationPoint() {
    if (currentThread != nullptr && currentThread->terminationRequested())
        throw ThreadTerminated{};
}

} // namespace winsim

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                                      LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    return winsim::createThread(lpStartAddress, lpParameter, dwCreationFlags, lpThreadId);
}

extern "C" uintptr_t _beginthreadex(void*, unsigned, unsigned(WINAPI* start_address)(void*), void* arglist,
                                    unsigned initflag, unsigned* thrdaddr) {
    // Same shape of routine: unsigned(void*) and DWORD(void*) are one type here.
    DWORD id = 0;
    HANDLE handle =
        winsim::createThread(reinterpret_cast<LPTHREAD_START_ROUTINE>(start_address), arglist, initflag, &id);
    if (thrdaddr != nullptr)
        *thrdaddr = id;
    return reinterpret_cast<uintptr_t>(handle);
}

extern "C" DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto thread = winsim::lookupHandleAs<winsim::Thread>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return thread->resume(thread);
}

extern "C" BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    auto thread = winsim::lookupHandleAs<winsim::Thread>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (thread->suspended_) {
        // Never ran: there is nothing to unwind.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    if (thread->finished())
        return TRUE;
    ++winsim::terminationRequests;
    thread->requestTermination(dwExitCode);
    winsim::terminationPoint(); // a thread ending itself goes at once
    return TRUE;
}

extern "C" BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = winsim::lookupHandleAs<winsim::Thread>(hThread);
    if (!thread || lpExitCode == nullptr) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = thread->exitCode();
    return TRUE;
}

extern "C" DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

extern "C" DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
