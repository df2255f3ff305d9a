#include "kernel_object.h"

#include <thread>

extern "C" void WINAPI Sleep(DWORD dwMilliseconds) {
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

extern "C" DWORD WINAPI GetTickCount(void) {
    return static_cast<DWORD>(winsim::monotonicMilliseconds());
}

extern "C" ULONGLONG WINAPI GetTickCount64(void) {
    return winsim::monotonicMilliseconds();
}
