// The loader: LoadLibraryExW with LOAD_WITH_ALTERED_SEARCH_PATH by full path,
// GetProcAddress, FreeLibrary and the reference count of a module, with the
// test plug-ins of tests/plugins.
#include "conformance.h"

#include <cstdio>
#include <string>

namespace {

// The plug-in's full path as the system spells it: a Windows build names it
// on the drive that maps the build tree, with backslashes.
std::u16string pluginPath(const char* built) {
    const bool windows = built[0] == '/' && runningOnWine();
    std::u16string path = windows ? u"Z:" : u"";
    for (const char* c = built; *c != 0; ++c)
        path += static_cast<char16_t>(*c == '/' && windows ? '\\' : *c);
    return path;
}

LPCWSTR w(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

TEST(Loader, LoadsAreCountedAndTheLastFreeUnloads) {
    const std::u16string path = pluginPath(LOADER_PLUGIN);
    ASSERT_EQ(GetModuleHandleW(w(path)), nullptr) << "loaded before the test";
    HMODULE first = CALL(LoadLibraryExW(w(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    ASSERT_NE(first, nullptr) << "error " << GetLastError();
    HMODULE second = CALL(LoadLibraryExW(w(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    EXPECT_EQ(second, first) << "one copy with a count";
    EXPECT_EQ(GetModuleHandleW(w(path)), first);
    EXPECT_NE(CALL(GetProcAddress(first, "ReadPort")), nullptr);
    EXPECT_EQ(CALL(GetProcAddress(first, "NoSuchExport")), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(CALL(FreeLibrary(second)));
    EXPECT_EQ(GetModuleHandleW(w(path)), first) << "one reference is left";
    EXPECT_TRUE(CALL(FreeLibrary(first)));
    EXPECT_EQ(GetModuleHandleW(w(path)), nullptr) << "the last reference is gone";
}

TEST(Loader, AMissingFileAndAFileThatIsNoLibraryFailWithTheirErrors) {
    const std::u16string missing = pluginPath(LOADER_PLUGIN) + u".absent";
    EXPECT_EQ(CALL(LoadLibraryExW(w(missing), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // A text file beside the plug-in.
    const std::string textFile = std::string(LOADER_PLUGIN) + ".not-a-library.txt";
    std::FILE* file = std::fopen(textFile.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a library\n", file);
    std::fclose(file);
    EXPECT_EQ(CALL(LoadLibraryExW(w(pluginPath(textFile.c_str())), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    std::remove(textFile.c_str());
}

} // namespace
