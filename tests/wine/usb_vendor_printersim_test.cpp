// Wirelane.dll under Wine drives printersim's pseudo-terminal printer (COM7)
// as a printer on the vendor's USB driver: the test lists COM7 under
// HARDWARE\DEVICEMAP\SERIALCOMM as that driver would, by a device instance
// path with the library's vendor id. Wine has no such driver, so its two
// requests (online, reset) are left to the Linux suite.
#include "wine_library.h"

#include <cstring>

namespace {

using namespace wine_tests;

const WCHAR kSerialComm[] = TEXT("HARDWARE\\DEVICEMAP\\SERIALCOMM");

// The driver's SERIALCOMM value for COM7 while the test runs.
class RegisteredPrinter {
  public:
    RegisteredPrinter() {
        wsprintfW(name_, TEXT("\\??\\USB#VID_%04X&PID_0006#WINE0001#{86e0d1e0}"),
                  static_cast<unsigned>(WIRELANE_USB_VENDOR_ID));
        static const WCHAR kCom[] = TEXT("COM7");
        error_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, REG_OPTION_VOLATILE,
                                 KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key_, nullptr);
        if (error_ == ERROR_SUCCESS)
            error_ = RegSetValueExW(key_, name_, 0, REG_SZ, reinterpret_cast<const BYTE*>(kCom), sizeof kCom);
    }
    ~RegisteredPrinter() {
        if (key_ != nullptr) {
            RegDeleteValueW(key_, name_);
            RegCloseKey(key_);
        }
    }
    RegisteredPrinter(const RegisteredPrinter&) = delete;
    RegisteredPrinter& operator=(const RegisteredPrinter&) = delete;
    LONG error() const { return error_; }

  private:
    WCHAR name_[64] = {};
    HKEY key_ = nullptr;
    LONG error_ = ERROR_SUCCESS;
};

// OpenPortW on another thread (the port lock lets its owner's thread pass):
// the last error of an open that failed, or 0 when it opened.
DWORD WINAPI openOnOtherThread(LPVOID name) {
    SetLastError(0);
    WirelanePort port = WIRELANE(OpenPortW)(static_cast<LPCWSTR>(name), TEXT("9600,n,8,1,n"), 0);
    if (port != nullptr) {
        WIRELANE(ClosePort)(port);
        return 0;
    }
    return GetLastError();
}

DWORD openElsewhere(LPCWSTR name) {
    HANDLE thread = CreateThread(nullptr, 0, openOnOtherThread, const_cast<LPWSTR>(name), 0, nullptr);
    if (thread == nullptr)
        return ~DWORD{0};
    WaitForSingleObject(thread, INFINITE);
    DWORD result = ~DWORD{0};
    GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    return result;
}

TEST(WineUsbVendor, NameFormsStatusWritesAndCheckedBlock) {
    ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
    RegisteredPrinter registered;
    ASSERT_EQ(registered.error(), ERROR_SUCCESS);

    // By COM name: the status block asked for and parsed.
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("USBVEN:COM7"), TEXT(""), 500);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    ParsedStatusV2 status;
    std::memset(&status, 0xFF, sizeof status);
    ASSERT_EQ(WIRELANE(GetParsedStatusEx)(port, &status, 2), 1);
    EXPECT_EQ(status.offline, 0u);
    EXPECT_EQ(status.coverOpen, 0u);
    EXPECT_EQ(status.rawLength, 9u);
    EXPECT_EQ(status.raw[0], 0x23);
    writeAll(port, "WINE VENDOR PLAIN\n");
    // The lock is the serial transport's for COM7.
    EXPECT_EQ(openElsewhere(TEXT("COM7")), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(openElsewhere(TEXT("SERIAL:KELO_NONSPOOLED_COM7")), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);

    // By serial number, in another letter case: a checked block counted by ETBs.
    port = WIRELANE(OpenPortW)(TEXT("USBVEN:wine0001"), TEXT(""), 500);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    ParsedStatusV0 begin{};
    ASSERT_EQ(WIRELANE(BeginCheckedBlock)(port, &begin), 1);
    EXPECT_EQ(begin.offline, 0u);
    writeAll(port, "WINE VENDOR CHECKED\n");
    ParsedStatusV1 end{};
    ASSERT_EQ(WIRELANE(EndCheckedBlockEx)(port, &end, 1), 1);
    EXPECT_EQ(end.offline, 0u);
    EXPECT_EQ(end.etbCounter, 2u) << "the printer did not count both ETBs";
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

} // namespace
