// The USB printer-class device object on its own (its failures are only
// visible as exceptions), and what winsim's printer-class device does with
// overlapped requests from two threads.
#include "transports/usbprinterclass/USBPrinterClassIO.h"

#include "foundation/ICommonException.h"
#include "foundation/win32api/WatcherClassLock.h"
#include "printersim/winsim_usb_printer_class_link.h"

#include <winsim/testing.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace {

using com::KeloVantrix::ICommonException;
using com::KeloVantrix::InterfacePtr;
using com::KeloVantrix::StackTrace;
using com::KeloVantrix::StackTraceManager;
using com::KeloVantrix::usbprinterclassio::IUSBPrinterClassIO;
using com::KeloVantrix::usbprinterclassio::USBPrinterClassIO;

class WatcherClassLockEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(com::KeloVantrix::win32api::createWatcherClassLock()); }
    void TearDown() override { com::KeloVantrix::win32api::releaseWatcherClassLock(); }
};
::testing::Environment* const watcherClassLockEnvironment =
    ::testing::AddGlobalTestEnvironment(new WatcherClassLockEnvironment);

// The message of what the call threw, or nullopt when it threw nothing.
template <typename Call> std::optional<std::u16string> thrownMessage(Call call) {
    try {
        call();
    } catch (const ICommonException& e) {
        return std::u16string(e.getMessage());
    }
    return std::nullopt;
}

class UsbPrinterClassObjectTest : public testing::Test {
  protected:
    void SetUp() override {
        winsim::testing::resetMachine();
        handlesBefore_ = winsim::testing::openHandleCount();
        link_.emplace(model_, 1, u"OBJ0001");
    }
    void TearDown() override {
        link_.reset();
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
        winsim::testing::resetMachine();
    }

    InterfacePtr<IUSBPrinterClassIO> byPort(UINT32 number) {
        return InterfacePtr<IUSBPrinterClassIO>(new (root_) USBPrinterClassIO(root_, number));
    }

    printersim::PrinterModel model_;
    std::optional<printersim::WinsimUsbPrinterClassLink> link_;
    StackTrace trace_;
    StackTraceManager root_{&trace_, false};
    std::size_t handlesBefore_ = 0;
};

TEST_F(UsbPrinterClassObjectTest, ConstructionFailsWithTheMessageOfItsCause) {
    winsim::testing::addPrintQueue(u"Lonely", u"USB007", u"Kelo Receipt");
    struct Case {
        const char* what;
        std::function<void()> construct;
        std::u16string message;
    };
    const Case cases[] = {
        {"port 0", [&] { byPort(0); }, u"Invalid USB port number(USBPrinterClassIO::USBPrinterClassIO())"},
        {"port 65536 (low 16 bits 0)", [&] { byPort(65536); },
         u"Invalid USB port number(USBPrinterClassIO::USBPrinterClassIO())"},
        {"no interface with the number", [&] { byPort(5); }, u"Invalid USB port number(USBPrinterClassIO::openUSB())"},
        {"a queue without a device instance id, alone on its port",
         [&] { InterfacePtr<IUSBPrinterClassIO>(new (root_) USBPrinterClassIO(root_, u"Lonely")); },
         u"No deviceInstanceId could be found for this printer's port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(thrownMessage(c.construct), std::optional<std::u16string>(c.message));
    }
    // Port 65537 is port 1.
    EXPECT_EQ(thrownMessage([&] { byPort(65537); }), std::nullopt);
}

TEST_F(UsbPrinterClassObjectTest, ATimeOutOfZeroMovesOnlyWhatGoesAtOnce) {
    InterfacePtr<IUSBPrinterClassIO> device = byPort(1);
    DWORD count = 99;
    const BYTE text[] = "now\n";
    device->write(root_, text, 4, &count, 0);
    EXPECT_EQ(count, 0u) << "no budget, no request";
    BYTE buffer[8];
    count = 99;
    device->read(root_, buffer, sizeof buffer, &count, 0);
    EXPECT_EQ(count, 0u);
    BYTE port = 0;
    EXPECT_EQ(thrownMessage([&] { device->control(root_, 0x220030, nullptr, 0, &port, 1, &count, 0); }), std::nullopt)
        << "a request answered at once";
    EXPECT_EQ(count, 1u);
    link_->line().holdRequests(true);
    EXPECT_NE(thrownMessage([&] { device->control(root_, 0x220030, nullptr, 0, &port, 1, &count, 0); }), std::nullopt)
        << "a request still running at the time-out";
    link_->line().holdRequests(false);
    // Nothing of the cancelled request stands in the way of the next one.
    device->write(root_, text, 4, &count, 1000);
    EXPECT_EQ(count, 4u);
}

// CancelIo ends only the requests of the thread that calls it.
TEST_F(UsbPrinterClassObjectTest, CancelIoEndsOnlyTheCallingThreadsRequests) {
    const std::u16string path = link_->line().devicePath();
    HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    BYTE buffer[16];
    std::atomic<bool> started{false};
    std::atomic<bool> cancelOwn{false};
    DWORD result = 0, error = 0, count = 99;
    std::thread reader([&] {
        SetLastError(0xDEAD);
        EXPECT_FALSE(ReadFile(device, buffer, sizeof buffer, nullptr, &overlapped));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        started = true;
        while (!cancelOwn)
            std::this_thread::yield();
        EXPECT_TRUE(CancelIo(device));
        result = GetOverlappedResult(device, &overlapped, &count, TRUE);
        error = GetLastError();
    });
    while (!started)
        std::this_thread::yield();
    EXPECT_TRUE(CancelIo(device)); // this thread has nothing running
    DWORD early = 99;
    SetLastError(0xDEAD);
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &early, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE)) << "the other thread's read goes on";
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    cancelOwn = true;
    reader.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(link_->line().cancelledRequests(), 1u);
    CloseHandle(event);
    CloseHandle(device);
}

} // namespace
