/*
 * Holds the test program's shared helpers and its entry point: unique object names, starting this
 * program again as a child and waiting for it. main sends any run whose first argument starts with
 * --child- to runChildMode instead of Google Test, so a test can start its own program as a second
 * process.
 */
#include "conformance.h"

#include <cstring>

// The stem is widened character by character, so only ASCII stems keep their text; the ".pid"
// suffix keeps names of concurrent test processes apart.
std::u16string uniqueName(const char* stem) {
    std::u16string name;
    for (const char* c = stem; *c != 0; ++c)
        name += static_cast<char16_t>(*c);
    WCHAR number[16];
    wsprintfW(number, TEXT(".%u"), static_cast<unsigned>(GetCurrentProcessId()));
    for (const WCHAR* c = number; *c != 0; ++c)
        name += static_cast<char16_t>(*c);
    return name;
}

HANDLE startSelf(const std::u16string& arguments) {
    WCHAR self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return nullptr;
    // The program path is quoted so a path with spaces stays one argument.
    std::u16string line = u"\"" + std::u16string(reinterpret_cast<const char16_t*>(self)) + u"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW takes a writable command line, hence the pointer into the string's own
    // buffer.
    if (!CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(&line[0]), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return nullptr;
    // Only the process handle is returned; the caller owns it and passes it to waitForChild, which
    // closes it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

DWORD waitForChild(HANDLE process) {
    DWORD code = 0xFFFFFFFF;
    // Waits at most 300000 ms (five minutes); a child still running then gives 0xFFFFFFFF.
    if (WaitForSingleObject(process, 300000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

int main(int argc, char** argv) {
    // The 8 compared characters are "--child-"; checking them before InitGoogleTest keeps child
    // arguments away from Google Test.
    if (argc >= 2 && std::strncmp(argv[1], "--child-", 8) == 0)
        return runChildMode(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
