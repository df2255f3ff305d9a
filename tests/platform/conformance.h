// Helpers of the conformance tests: each call is made with the last error set
// to a junk value first, so the test sees what the call itself left.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

constexpr DWORD kJunkError = 0xDEADBEEF;

// Evaluates a call with the last error primed to junk.
#define CALL(expression) (SetLastError(kJunkError), (expression))

// Runs this test program again with the given arguments; returns the handle
// of the child process (null on failure).
HANDLE startSelf(const std::u16string& arguments);

// Exit code of a child, waiting up to 30 s.
DWORD waitForChild(HANDLE process);

// A name unique to this process and test, so parallel runs do not meet.
std::u16string uniqueName(const char* stem);

// True under Wine, whose known differences are marked skips with a reason.
inline bool runningOnWine() {
    HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Leaves the test, saying why, when `condition` holds. (GTEST_SKIP itself
// does not survive Wine under emulation here.)
#define SKIP_SAYING_WHY(condition, what, reason)                                                                       \
    do {                                                                                                               \
        if (condition) {                                                                                               \
            std::printf("[ SKIPPED  ] %s: %s\n", what, reason);                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

// A check that Wine answers differently.
#define KNOWN_WINE_DIFFERENCE(reason) SKIP_SAYING_WHY(runningOnWine(), "known difference under Wine", reason)

// True under Wine that runs through user-mode emulation, as the test command
// says in WIRELANE_WINE_EMULATED. Some socket exchanges crash the emulator
// itself there (qemu: signal 11); natively Wine runs them.
inline bool wineUnderEmulation() {
#ifdef _WIN32
    WCHAR value[8];
    return runningOnWine() && GetEnvironmentVariableW(TEXT("WIRELANE_WINE_EMULATED"), value, 8) > 0;
#else
    return false; // winsim is no emulator's guest
#endif
}

// A test that crashes the emulator; it runs everywhere else.
#define KNOWN_EMULATOR_CRASH(reason) SKIP_SAYING_WHY(wineUnderEmulation(), "crashes the emulator under Wine", reason)

// Entry points of the child modes, dispatched from main.
int runChildMode(int argc, char** argv);
