// Keeps the Wine session's desktop in use while the Windows suites run. The
// desktop's process ends a second after its last user goes, and every
// program that then needs a window starts it again; under emulation that
// start takes longer than a program waits for it, and its windows fail.
// Says "desktop kept" once it holds the desktop; ends with the session (the
// test script stops the Wine server).
#include <windows.h>

#include <cstdio>

int main() {
    // A top-level window needs the desktop's process: its first start may
    // take longer than the window waits for it, so the window is asked for
    // again until it comes. Never shown.
    for (int attempt = 0; attempt < 120; ++attempt) {
        HWND window = CreateWindowExW(0, TEXT("STATIC"), nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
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
