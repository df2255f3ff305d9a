/*
 * Serves Sleep, the tick counts and the local time from the C++ and C library clocks, and lets a
 * test watch every Sleep through onSleep. The observer is kept behind a mutex, with an atomic flag
 * so that a Sleep with no observer installed never takes the lock.
 */
#include "kernel_object.h"

#include "../testing/machine.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

namespace {

std::mutex& sleepObserverLock() {
    static std::mutex lock;
    return lock;
}
std::function<void(unsigned long)>& sleepObserver() {
    static std::function<void(unsigned long)> observer;
    return observer;
}
std::atomic<bool> sleepObserved{false};

} // namespace

namespace winsim::testing {

void onSleep(std::function<void(unsigned long milliseconds)> observer) {
    std::lock_guard<std::mutex> guard(sleepObserverLock());
    // An empty function clears the flag, so Sleep goes back to skipping the lock entirely.
    sleepObserved = static_cast<bool>(observer);
    sleepObserver() = std::move(observer);
}

} // namespace winsim::testing

extern "C" void WINAPI Sleep(DWORD dwMilliseconds) {
    if (sleepObserved) {
        std::function<void(unsigned long)> observer;
        {
            std::lock_guard<std::mutex> guard(sleepObserverLock());
            // The observer is copied so it runs outside the lock and may itself call onSleep
            // without deadlocking.
            observer = sleepObserver();
        }
        if (observer)
            observer(dwMilliseconds);
    }
    // INFINITE never returns; the thread sleeps a day at a time forever.
    if (dwMilliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// The cast keeps the low 32 bits, so this count wraps to zero after 2^32 ms, about 49.7 days.
extern "C" DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(winsim::monotonicMilliseconds()); }

extern "C" ULONGLONG WINAPI GetTickCount64(void) { return winsim::monotonicMilliseconds(); }

// The local wall-clock time, as the C library's time zone sees it.
extern "C" void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second: 1234 ms since the epoch gives 234.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
    lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec);
    lpSystemTime->wMilliseconds = static_cast<WORD>(millis);
}
