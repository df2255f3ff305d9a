// Keeps the Wine session's desktop in use while the Windows suites run. The
// desktop's process ends a second after its last user goes, and every
// program that then needs a window starts it again; under emulation that
// start takes longer than a program waits for it, and its windows fail.
// Says "desktop kept" once it holds the desktop; ends with the session (the
// test script stops the Wine server).
#include <windows.h>

#include <cstdio>

int main() {
    // The first window may come before the desktop's process is ready:
    // asked again until it is.
    for (int attempt = 0; attempt < 120; ++attempt) {
        HWND window = CreateWindowExW(0, TEXT("Message"), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        if (window != nullptr) {
            std::puts("desktop kept");
            std::fflush(stdout);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            return 0;
        }
        Sleep(5000);
    }
    return 1;
}
