// Threads are real threads; a thread handle is signalled when the thread ends.
#include "kernel_object.h"

#include <process.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace winsim {
namespace {

class Thread : public Waitable {
  public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter) : start_(start), parameter_(parameter) {}

    bool tryTake(bool&) override { return finished_; }
    void untake() override {}

    // The thread keeps its own reference, so closing the handle early is fine.
    // Returns the new thread's id once it runs.
    DWORD run(const std::shared_ptr<Thread>& self) {
        std::promise<DWORD> started;
        auto id = started.get_future();
        std::thread([self, &started] {
            started.set_value(GetCurrentThreadId());
            DWORD code = self->start_(self->parameter_);
            {
                std::lock_guard<std::mutex> guard(waitLock());
                self->exitCode_ = code;
                self->finished_ = true;
            }
            notifyWaiters();
        }).detach();
        return id.get();
    }

    void resume(const std::shared_ptr<Thread>& self) {
        std::lock_guard<std::mutex> guard(startLock_);
        if (suspended_) {
            suspended_ = false;
            run(self);
        }
    }

    bool suspended_ = false;
    DWORD exitCode() {
        std::lock_guard<std::mutex> guard(waitLock());
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

  private:
    LPTHREAD_START_ROUTINE start_;
    LPVOID parameter_;
    std::mutex startLock_;
    bool finished_ = false; // guarded by waitLock()
    DWORD exitCode_ = STILL_ACTIVE;
};

HANDLE createThread(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, DWORD* id) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>(start, parameter);
    thread->suspended_ = (flags & CREATE_SUSPENDED) != 0;
    HANDLE handle = insertHandle(thread);
    DWORD threadId = thread->suspended_ ? 0 : thread->run(thread);
    if (id != nullptr)
        *id = threadId;
    return handle;
}

} // namespace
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
    DWORD previous = thread->suspended_ ? 1 : 0;
    thread->resume(thread);
    return previous;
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

extern "C" DWORD WINAPI GetCurrentThreadId(void) {
    return static_cast<DWORD>(syscall(SYS_gettid));
}

extern "C" DWORD WINAPI GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}
