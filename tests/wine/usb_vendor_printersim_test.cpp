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

// The search that finds the printer runs on a worker thread, so the port lock
// is taken there; the close on this thread must still give it back, while the
// worker lives and after it ends, with the real mutex's thread ownership.
struct WorkerWrite {
    WirelanePort port;
    HANDLE written; // set by the worker once its write returned
    HANDLE release; // the worker ends once this is set
    int result;
    uint32_t sent;
};

DWORD WINAPI writeOnWorker(LPVOID parameter) {
    auto* work = static_cast<WorkerWrite*>(parameter);
    static const char kLine[] = "WINE VENDOR WORKER\n";
    // A write may return having sent only part of the preamble: call again
    // until the line went, as every caller must.
    const uint32_t size = sizeof kLine - 1;
    work->result = 1;
    for (int call = 0; call < 20 && work->result == 1 && work->sent < size; ++call) {
        uint32_t written = 0;
        work->result = WIRELANE(WritePort)(work->port, kLine + work->sent, size - work->sent, &written);
        work->sent += written;
    }
    SetEvent(work->written);
    WaitForSingleObject(work->release, INFINITE);
    return 0;
}

TEST(WineUsbVendor, LockTakenOnAWorkerThreadIsGivenBackByTheClose) {
    ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
    // Nothing registered yet: the open succeeds without a printer or a lock.
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("USBVEN:"), TEXT(""), 500);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    EXPECT_EQ(openElsewhere(TEXT("COM7")), 0u);
    RegisteredPrinter registered;
    ASSERT_EQ(registered.error(), ERROR_SUCCESS);

    WorkerWrite work{port, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr), 0,
                     0};
    ASSERT_NE(work.written, nullptr);
    ASSERT_NE(work.release, nullptr);
    HANDLE worker = CreateThread(nullptr, 0, writeOnWorker, &work, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(WaitForSingleObject(work.written, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(work.result, 1) << "the worker's write did not reach the printer";
    EXPECT_EQ(work.sent, 19u);
    EXPECT_EQ(openElsewhere(TEXT("COM7")), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    // A program waiting for the port keeps the lock's mutex in being, so a
    // release that failed would leave it owned.
    HANDLE waiting = OpenMutexW(SYNCHRONIZE, FALSE, TEXT("Global\\KeloVantrix.Wirelane.dll.COM7"));
    EXPECT_NE(waiting, nullptr) << GetLastError();
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
    EXPECT_EQ(openElsewhere(TEXT("COM7")), 0u) << "the close did not give back a lock taken on another thread";
    SetEvent(work.release);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    CloseHandle(work.release);
    CloseHandle(work.written);
    EXPECT_EQ(openElsewhere(TEXT("COM7")), 0u) << "the worker's end left the lock behind";
    if (waiting != nullptr)
        CloseHandle(waiting);
}

} // namespace
