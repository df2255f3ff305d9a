// Wirelane.dll loaded at run time, its fourteen entry points resolved by name.
#include <windows.h>

#include <wirelane.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Loads Wirelane.dll once for the whole suite, so every test shares one module and reaches each
// entry point only by its exported name.
class LoadedLibrary : public testing::Test {
  protected:
    static void SetUpTestSuite() { module = LoadLibraryW(TEXT("Wirelane.dll")); }
    static void TearDownTestSuite() {
        if (module != nullptr)
            FreeLibrary(module);
        module = nullptr;
    }
    // Goes through void* to turn GetProcAddress's generic pointer into Function, which each test
    // gives as the decltype of the header's own declaration.
    template <typename Function> static Function resolve(const char* name) {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    static HMODULE module;
};

HMODULE LoadedLibrary::module = nullptr;

// Every one of the fourteen names must resolve exactly as written, while the decorated form of
// OpenPortW and the DLL's entry routine must not be exported.
TEST_F(LoadedLibrary, ExportsTheFourteenPlainNames) {
    ASSERT_NE(module, nullptr) << "LoadLibrary failed with " << GetLastError();
    const char* names[] = {"OpenPort",          "OpenPortA",         "OpenPortW",           "ClosePort",
                           "ReadPort",          "WritePort",         "GetParsedStatus",     "GetParsedStatusEx",
                           "GetOnlineStatus",   "BeginCheckedBlock", "BeginCheckedBlockEx", "EndCheckedBlock",
                           "EndCheckedBlockEx", "ResetDevice"};
    for (const char* name : names)
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(module, "_OpenPortW@12"), nullptr); // no decorated names
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
}

// Each call gets a null pointer and then the address of a local int the library never handed out;
// each must return 0 and write none of its out parameters.
TEST_F(LoadedLibrary, UnknownHandlesAndBadVersionsReturnZero) {
    ASSERT_NE(module, nullptr);
    auto closePort = resolve<decltype(&ClosePort)>("ClosePort");
    auto readPort = resolve<decltype(&ReadPort)>("ReadPort");
    auto writePort = resolve<decltype(&WritePort)>("WritePort");
    auto getParsedStatus = resolve<decltype(&GetParsedStatus)>("GetParsedStatus");
    auto getParsedStatusEx = resolve<decltype(&GetParsedStatusEx)>("GetParsedStatusEx");
    auto getOnlineStatus = resolve<decltype(&GetOnlineStatus)>("GetOnlineStatus");
    auto begin = resolve<decltype(&BeginCheckedBlock)>("BeginCheckedBlock");
    auto beginEx = resolve<decltype(&BeginCheckedBlockEx)>("BeginCheckedBlockEx");
    auto end = resolve<decltype(&EndCheckedBlock)>("EndCheckedBlock");
    auto endEx = resolve<decltype(&EndCheckedBlockEx)>("EndCheckedBlockEx");
    auto resetDevice = resolve<decltype(&ResetDevice)>("ResetDevice");
    int notAHandle = 0;
    uint8_t record[200];
    // record, count and online are seeded with 0x77 and 5, so a write by any call during either
    // pass shows in the checks after the loop.
    std::memset(record, 0x77, sizeof record);
    uint32_t count = 5, online = 5;
    for (void* port : {static_cast<void*>(nullptr), static_cast<void*>(&notAHandle)}) {
        EXPECT_EQ(closePort(port), 0);
        EXPECT_EQ(readPort(port, record, 4, &count), 0);
        EXPECT_EQ(writePort(port, "x", 1, &count), 0);
        EXPECT_EQ(getParsedStatus(port, reinterpret_cast<ParsedStatusV0*>(record)), 0);
        // The Ex calls are given more than one version number, so their zero comes from the handle
        // whatever the version.
        EXPECT_EQ(getParsedStatusEx(port, record, 3), 0);
        EXPECT_EQ(getParsedStatusEx(port, record, 2), 0);
        EXPECT_EQ(getOnlineStatus(port, &online), 0);
        EXPECT_EQ(begin(port, reinterpret_cast<ParsedStatusV0*>(record)), 0);
        EXPECT_EQ(beginEx(port, record, 1), 0);
        EXPECT_EQ(end(port, reinterpret_cast<ParsedStatusV0*>(record)), 0);
        EXPECT_EQ(endEx(port, record, 7), 0);
        EXPECT_EQ(resetDevice(port), 0);
    }
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(online, 5u);
    for (uint8_t byte : record)
        ASSERT_EQ(byte, 0x77);
}

TEST_F(LoadedLibrary, FailedOpensLeaveTheirLastError) {
    ASSERT_NE(module, nullptr);
    auto openW = resolve<decltype(&OpenPortW)>("OpenPortW");
    auto openA = resolve<decltype(&OpenPortA)>("OpenPortA");
    // Seeded with a value no failing open leaves, so an open that never sets the last error shows
    // as a mismatch.
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(openW(nullptr, reinterpret_cast<const WirelaneChar*>(TEXT("")), 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(openA("COM1", nullptr, 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A queue that does not exist: no lock is taken, last error 0.
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(openA("USBPRN:no such queue here", "", 10), nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    // A lock name that does not fit.
    std::string longName = "COM" + std::string(240, '1');
    // "COM" and 240 ones make a 243-character name; the open fails with
    // ERROR_FILENAME_EXCED_RANGE.
    EXPECT_EQ(openA(longName.c_str(), "", 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

} // namespace
