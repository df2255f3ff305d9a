#include "conformance.h"

#include <cstring>

namespace {

constexpr DWORD kSectionSize = 4096;

LPCWSTR wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// A named section and one writable view of it, closed at the end of the test.
struct NamedSection {
    explicit NamedSection(const std::u16string& name)
        : handle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize, wide(name))),
          view(handle != nullptr ? static_cast<char*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0)) : nullptr) {}
    ~NamedSection() {
        if (view != nullptr)
            UnmapViewOfFile(view);
        if (handle != nullptr)
            CloseHandle(handle);
    }
    NamedSection(const NamedSection&) = delete;
    NamedSection& operator=(const NamedSection&) = delete;
    HANDLE handle;
    char* view;
};

} // namespace

TEST(FileMapping, NamedSectionIsOneObjectForEveryOpener) {
    const std::u16string name = u"Local\\" + uniqueName("wirelane.conformance.section");
    HANDLE first = CALL(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize, wide(name)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    auto* written = static_cast<char*>(CALL(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 0)));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written[kSectionSize - 1], 0); // new sections are zero-filled
    std::strcpy(written, "held by pos.exe");

    HANDLE second = CALL(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, wide(name)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The existing object keeps its size: a whole view of it reaches its last byte.
    auto* again = static_cast<char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, written); // every view has an address of its own
    EXPECT_STREQ(again, "held by pos.exe");
    EXPECT_EQ(again[kSectionSize - 1], 0);

    HANDLE reader = CALL(OpenFileMappingW(FILE_MAP_READ, FALSE, wide(name)));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(CALL(MapViewOfFile(reader, FILE_MAP_WRITE, 0, 0, 0)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    auto* read = static_cast<char*>(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(read, nullptr);
    written[0] = 'H';
    EXPECT_EQ(read[0], 'H');

    EXPECT_TRUE(UnmapViewOfFile(read));
    EXPECT_TRUE(UnmapViewOfFile(again));
    EXPECT_TRUE(UnmapViewOfFile(written));
    CloseHandle(reader);
    CloseHandle(second);
    CloseHandle(first);
}

TEST(FileMapping, NameGoesWithTheLastHandleWhileAViewKeepsTheMemory) {
    const std::u16string name = u"Local\\" + uniqueName("wirelane.conformance.lifetime");
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize, wide(name));
    ASSERT_NE(section, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    CloseHandle(section);
    EXPECT_EQ(CALL(OpenFileMappingW(FILE_MAP_READ, FALSE, wide(name))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    view[kSectionSize - 1] = 'x';
    EXPECT_EQ(view[kSectionSize - 1], 'x');
    EXPECT_TRUE(UnmapViewOfFile(view));
    // A new object of the name starts empty.
    NamedSection again(name);
    ASSERT_NE(again.view, nullptr);
    EXPECT_EQ(again.view[kSectionSize - 1], 0);
}

TEST(FileMapping, RefusedRequests) {
    const std::u16string name = u"Local\\" + uniqueName("wirelane.conformance.clash");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name));
    ASSERT_NE(mutex, nullptr);
    // Mutexes and sections share one name space.
    EXPECT_EQ(CALL(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize, wide(name))),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CALL(OpenFileMappingW(FILE_MAP_READ, FALSE, wide(name))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(mutex);

    const std::u16string sectionName = name + u".section";
    NamedSection section(sectionName);
    ASSERT_NE(section.view, nullptr);
    EXPECT_EQ(CALL(CreateMutexW(nullptr, FALSE, wide(sectionName))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A section of the paging file needs a size.
    EXPECT_EQ(CALL(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CALL(OpenFileMappingW(FILE_MAP_READ, FALSE, wide(name + u".none"))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    char local[16] = {};
    EXPECT_FALSE(CALL(UnmapViewOfFile(local)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

// --child-section-write NAME: writes its own id into the named section.
int runSectionChildMode(const std::u16string& name) {
    HANDLE section = OpenFileMappingW(FILE_MAP_WRITE, FALSE, wide(name));
    if (section == nullptr)
        return 210;
    auto* view = static_cast<DWORD*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
    if (view == nullptr)
        return 211;
    *view = GetCurrentProcessId();
    UnmapViewOfFile(view);
    CloseHandle(section);
    return 0;
}

namespace {

// Starts a child that writes its process id into the named section, which
// this process creates; the id it wrote, once it ended (0 on failure).
DWORD idWrittenByChild(const std::u16string& name) {
    NamedSection section(name);
    HANDLE child = section.view != nullptr ? startSelf(u"--child-section-write " + name) : nullptr;
    if (child == nullptr)
        return 0;
    const DWORD exitCode = waitForChild(child);
    CloseHandle(child);
    DWORD written = 0;
    if (exitCode == 0)
        std::memcpy(&written, section.view, sizeof written);
    return written;
}

} // namespace

TEST(FileMapping, AnotherProcessWritesTheSameSection) {
    const DWORD written = idWrittenByChild(u"Global\\" + uniqueName("wirelane.conformance.shared"));
    EXPECT_NE(written, 0u);
    EXPECT_NE(written, GetCurrentProcessId());
}

TEST(Processes, OpenProcessByIdTellsRunningFromEnded) {
    HANDLE self = CALL(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId()));
    ASSERT_NE(self, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    CloseHandle(self);

    // Once a child ended and no handle keeps it, its id names nothing.
    const DWORD childId = idWrittenByChild(u"Local\\" + uniqueName("wirelane.conformance.ended"));
    ASSERT_NE(childId, 0u);
    HANDLE ended = CALL(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, childId));
    if (ended != nullptr) {
        // The id was handed on already: then it is another, running process.
        EXPECT_TRUE(GetExitCodeProcess(ended, &code));
        CloseHandle(ended);
    } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}
