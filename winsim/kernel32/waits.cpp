// WaitForSingleObject / WaitForMultipleObjects and the shared wait engine.
// In-process changes wake waiters through one condition variable; objects
// another process can change are re-checked every few milliseconds.
#include "kernel_object.h"
#include "thread_termination.h"

#include <time.h>
#include <vector>

namespace winsim {
namespace {

// The condition variable is allocated once and never deleted, so waits and notifies still work
// while static destructors run.
std::condition_variable& waitChanged() {
    static auto* condition = new std::condition_variable;
    return *condition;
}

// Objects that `waitChanged` cannot wake, because they can change in another process or need
// polling, are retried at least this often.
constexpr auto kCrossProcessRecheck = std::chrono::milliseconds(2);

bool takeAny(const std::vector<std::shared_ptr<Waitable>>& objects, DWORD& result) {
    // Objects are tried in order and the first one that can be taken wins; only that one is taken.
    // If the third object is ready and not abandoned, the result is `WAIT_OBJECT_0 + 2`.
    for (size_t i = 0; i < objects.size(); ++i) {
        bool abandoned = false;
        if (objects[i]->tryTake(abandoned)) {
            result = static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
            return true;
        }
    }
    return false;
}

bool takeAll(const std::vector<std::shared_ptr<Waitable>>& objects, DWORD& result) {
    size_t taken = 0;
    int firstAbandoned = -1;
    // The objects are taken in order until one refuses. Taking all of them reports
    // `WAIT_OBJECT_0`, or `WAIT_ABANDONED_0` plus the index of the first abandoned one.
    for (; taken < objects.size(); ++taken) {
        bool abandoned = false;
        if (!objects[taken]->tryTake(abandoned))
            break;
        if (abandoned && firstAbandoned < 0)
            firstAbandoned = static_cast<int>(taken);
    }
    if (taken == objects.size()) {
        result = firstAbandoned < 0 ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + static_cast<DWORD>(firstAbandoned);
        return true;
    }
    // If any object refuses, every object taken so far is given back in reverse order, so a failed
    // try holds nothing. For example, with objects 0 and 1 taken and object 2 refusing, 1 is
    // untaken, then 0.
    while (taken > 0)
        objects[--taken]->untake();
    return false;
}

DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
    bool crossProcess = false;
    for (const auto& object : objects)
        crossProcess = crossProcess || object->sharedAcrossProcesses();
    const auto start = std::chrono::steady_clock::now();
    // The deadline is fixed once, so wake-ups that take nothing do not extend the timeout. A
    // timeout of 0 makes exactly one try before `WAIT_TIMEOUT` is returned.
    const auto deadline = start + std::chrono::milliseconds(milliseconds);

    // `waitLock` is held for every try and released only inside `wait_until`. A notifier that
    // takes it therefore cannot signal between a failed try and the wait.
    std::unique_lock<std::mutex> guard(waitLock());
    for (;;) {
        terminationPoint();
        DWORD result = WAIT_FAILED;
        if (waitAll ? takeAll(objects, result) : takeAny(objects, result))
            return result;
        const auto now = std::chrono::steady_clock::now();
        if (milliseconds != INFINITE && now >= deadline)
            return WAIT_TIMEOUT;
        // An infinite wait sleeps at most an hour per pass and then tries again.
        auto until = milliseconds == INFINITE ? now + std::chrono::hours(1) : deadline;
        bool recheck = crossProcess;
        // Polling is decided again on each pass, because `needsPolling` is asked every time.
        for (const auto& object : objects)
            recheck = recheck || object->needsPolling();
        if (recheck && until > now + kCrossProcessRecheck)
            until = now + kCrossProcessRecheck;
        waitChanged().wait_until(guard, until);
    }
}

DWORD waitForHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    // The count must be from 1 to `MAXIMUM_WAIT_OBJECTS`.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = lookupHandleAs<Waitable>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Duplicate handles are rejected only for wait-all, where `takeAll` would try to take the
        // same object twice. Wait-any allows them.
        if (waitAll) {
            for (const auto& earlier : objects) {
                if (earlier == object) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
        objects.push_back(std::move(object));
    }
    return waitForObjects(objects, waitAll, milliseconds);
}

} // namespace

std::mutex& waitLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// `guard` must hold `waitLock`. This lets other waits share the same wake-ups that `notifyWaiters`
// sends.
void waitForChange(std::unique_lock<std::mutex>& guard, std::chrono::steady_clock::time_point until) {
    waitChanged().wait_until(guard, until);
}

void notifyWaiters() {
    // The notify is done with `waitLock` held, so it cannot slip into a waiter's gap between its
    // failed try and its wait.
    std::lock_guard<std::mutex> guard(waitLock());
    waitChanged().notify_all();
}

uint64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are combined into milliseconds: 3 s and 250000000 ns give 3250.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

} // namespace winsim

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    // One handle is waited on as a wait-any over a single object.
    return winsim::waitForHandles(1, &hHandle, false, dwMilliseconds);
}

extern "C" DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                               DWORD dwMilliseconds) {
    // Any nonzero `BOOL` counts as wait-all.
    return winsim::waitForHandles(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}
