/*
 * Runs this program as a child process to check a named mutex across process boundaries.
 * runChildMode parses the child's arguments and turns the outcome of its wait into a small exit
 * code, which the parent gets through startSelf and waitForChild. It also hands
 * --child-section-write to runSectionChildMode.
 */
#include "conformance.h"

#include <cstdlib>
#include <cstring>

namespace {

// ASCII-only widening; the mutex names built by the tests are plain ASCII.
std::u16string wideOf(const char* text) {
    std::u16string out;
    for (const char* c = text; *c != 0; ++c)
        out += static_cast<char16_t>(*c);
    return out;
}

} // namespace

// Child modes:
//   --child-wait NAME MS       opens the named mutex, waits for it, exits with the wait's outcome
//                              (0 taken, 1 timed out, 2 abandoned: small codes, since a Linux
//                              exit status keeps only 8 bits)
//   --child-hold-and-exit NAME takes the named mutex and exits without releasing it
//   --child-section-write NAME writes its process id into the named section (file_mapping_test.cpp)
int runSectionChildMode(const std::u16string& name);

// Exit codes 200 to 203 mean too few arguments, mutex not created or opened, mutex not taken, and
// unknown mode; they stay clear of the wait outcomes 0 to 3.
int runChildMode(int argc, char** argv) {
    if (argc < 3)
        return 200;
    const std::u16string name = wideOf(argv[2]);
    if (std::strcmp(argv[1], "--child-section-write") == 0)
        return runSectionChildMode(name);
    // With FALSE this opens the existing mutex by that name without taking it.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.c_str()));
    if (mutex == nullptr)
        return 201;
    if (std::strcmp(argv[1], "--child-wait") == 0 && argc == 4) {
        const DWORD result = WaitForSingleObject(mutex, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
        // An abandoned wait still gives ownership, so the child releases in both cases.
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
            ReleaseMutex(mutex);
        return result == WAIT_OBJECT_0 ? 0 : result == WAIT_TIMEOUT ? 1 : result == WAIT_ABANDONED ? 2 : 3;
    }
    if (std::strcmp(argv[1], "--child-hold-and-exit") == 0)
        return WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 ? 0 : 202;
    return 203;
}

TEST(Processes, NamedMutexExcludesAnotherProcess) {
    const std::u16string name = u"Global\\" + uniqueName("wirelane.conformance.process");
    // The parent takes ownership at creation, so the first child cannot get it.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, reinterpret_cast<LPCWSTR>(name.c_str()));
    ASSERT_NE(mutex, nullptr);
    HANDLE child = CALL(startSelf(u"--child-wait " + name + u" 200"));
    ASSERT_NE(child, nullptr);
    // The child's 200 ms wait runs out while the parent holds the mutex.
    EXPECT_EQ(waitForChild(child), 1u); // timed out
    EXPECT_TRUE(ReleaseMutex(mutex));
    // After the release a child waiting up to 5000 ms takes it and exits with 0.
    child = startSelf(u"--child-wait " + name + u" 5000");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(waitForChild(child), 0u); // taken
    CloseHandle(mutex);
}

TEST(Processes, MutexHeldByAnEndedProcessIsAbandoned) {
    const std::u16string name = u"Local\\" + uniqueName("wirelane.conformance.abandon");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.c_str()));
    ASSERT_NE(mutex, nullptr);
    HANDLE child = startSelf(u"--child-hold-and-exit " + name);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(waitForChild(child), 0u);
    // The child ended holding the mutex, so the parent's wait reports it abandoned and gives the
    // parent ownership, released next.
    EXPECT_EQ(CALL(WaitForSingleObject(mutex, 5000)), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(Processes, MissingProgram) {
    // Quoted with no path, so the name is looked up by the usual search and is not expected to be
    // found.
    std::u16string line = u"\"no-such-program-here.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_FALSE(CALL(CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(&line[0]), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &process)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
