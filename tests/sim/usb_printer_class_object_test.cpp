// The USB printer-class device object on its own (its failures are only
// visible as exceptions), and what winsim's printer-class device does with
// overlapped requests from two threads.
#include "transports/usbprinterclass/USBPrinterClassIO.h"
#include "transports/usbprinterclass/usb_printer_class_context.h"
#include "transports/usbprinterclass/usb_printer_class_operations.h"

#include "foundation/ICommonException.h"
#include "foundation/win32api/WatcherClassLock.h"
#include "printersim/winsim_usb_printer_class_link.h"
#include "sim_support.h"

#include <winsim/testing.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using com::KeloVantrix::ICommonException;
using com::KeloVantrix::InterfacePtr;
using com::KeloVantrix::StackTrace;
using com::KeloVantrix::StackTraceManager;
using com::KeloVantrix::usbprinterclassio::IUSBPrinterClassIO;
using com::KeloVantrix::usbprinterclassio::USBPrinterClassIO;

// Creates the watcher class lock once for the whole test program and releases it after the last
// test; the registration below runs during static initialisation, before any test.
class WatcherClassLockEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(com::KeloVantrix::win32api::createWatcherClassLock()); }
    void TearDown() override { com::KeloVantrix::win32api::releaseWatcherClassLock(); }
};
::testing::Environment* const watcherClassLockEnvironment =
    ::testing::AddGlobalTestEnvironment(new WatcherClassLockEnvironment);

// The message of what the call threw, or nullopt when it threw nothing.
template <typename Call> std::optional<std::u16string> thrownMessage(Call call) {
    // Only ICommonException is caught; any other exception escapes the helper and fails the test.
    try {
        call();
    } catch (const ICommonException& e) {
        return std::u16string(e.getMessage());
    }
    return std::nullopt;
}

// Fixture for the device object alone: a printersim link on port 1 with a default model, and a
// check that the handle count is back where it was once the link is gone.
class UsbPrinterClassObjectTest : public testing::Test {
  protected:
    void SetUp() override {
        winsim::testing::resetMachine();
        handlesBefore_ = winsim::testing::openHandleCount();
        // The link is made after the count is taken, so its own handles must be released again by
        // TearDown, which resets it before comparing.
        link_.emplace(model_, 1, u"OBJ0001");
    }
    void TearDown() override {
        link_.reset();
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
        winsim::testing::resetMachine();
    }

    InterfacePtr<IUSBPrinterClassIO> byPort(UINT32 number) {
        // The object is allocated through root_ and owned by the returned InterfacePtr; a
        // constructor that throws makes this call throw, which thrownMessage turns into the
        // message.
        return InterfacePtr<IUSBPrinterClassIO>(new (root_) USBPrinterClassIO(root_, number));
    }

    printersim::PrinterModel model_;
    std::optional<printersim::WinsimUsbPrinterClassLink> link_;
    StackTrace trace_;
    StackTraceManager root_{&trace_, false};
    std::size_t handlesBefore_ = 0;
};

TEST_F(UsbPrinterClassObjectTest, ConstructionFailsWithTheMessageOfItsCause) {
    // A queue on USB007 with no device instance id and no other queue on that port, for the last
    // case.
    winsim::testing::addPrintQueue(u"Lonely", u"USB007", u"Kelo Receipt");
    struct Case {
        const char* what;
        std::function<void()> construct;
        std::u16string message;
    };
    // Port 65536 is refused by the constructor like port 0 because its low 16 bits are zero; port
    // 5 passes that check but has no interface, so the message names openUSB instead.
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

// With a time-out of 0, write and read make no request and report 0 bytes, while a control request
// the device answers at once still succeeds and one the line holds fails.
TEST_F(UsbPrinterClassObjectTest, ATimeOutOfZeroMovesOnlyWhatGoesAtOnce) {
    InterfacePtr<IUSBPrinterClassIO> device = byPort(1);
    // count starts at 99 so that a call that left it untouched would show.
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
    // holdRequests keeps the line from answering, so the same request is still running when the
    // zero time-out passes and the call throws.
    link_->line().holdRequests(true);
    EXPECT_NE(thrownMessage([&] { device->control(root_, 0x220030, nullptr, 0, &port, 1, &count, 0); }), std::nullopt)
        << "a request still running at the time-out";
    link_->line().holdRequests(false);
    // Nothing of the cancelled request stands in the way of the next one.
    device->write(root_, text, 4, &count, 1000);
    EXPECT_EQ(count, 4u);
}

// A device that refuses CancelIo: a request still running at the time-out is
// waited for once the handle is closed, so it never ends into memory the
// operation has given back; what it brought then stands.
TEST_F(UsbPrinterClassObjectTest, ARequestTheDeviceWillNotCancelEndsBeforeTheOperationReturns) {
    InterfacePtr<IUSBPrinterClassIO> device = byPort(1);
    winsim::testing::UsbPrinterClassLine& line = link_->line();
    struct Case {
        const char* what;
        std::function<void(BYTE* buffer, DWORD* count)> operation;
        std::function<void()> complete;
        DWORD count;
        std::vector<BYTE> expected;
    };
    // The read case gets its reply only when complete sends these two bytes; the rest of the
    // buffer keeps its 0xEE fill, showing nothing past the count was written.
    const BYTE reply[] = {0x12, 0x34};
    const Case cases[] = {
        {"a read the printer answers late",
         [&](BYTE* buffer, DWORD* count) { device->read(root_, buffer, 4, count, 20); },
         [&] { line.send(reply, sizeof reply); },
         2,
         {0x12, 0x34, 0xEE, 0xEE}},
        {"a port status request answered late",
         [&](BYTE* buffer, DWORD* count) { device->control(root_, 0x220030, nullptr, 0, buffer, 1, count, 20); },
         [&] { line.holdRequests(false); },
         1,
         {printersim::usbPortStatusByte(model_.status()), 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case holds requests and refuses cancel, so at the 20 ms time-out the request cannot
        // end and the operation must wait for it after closing the handle.
        line.holdRequests(true);
        line.refuseCancel(true);
        std::vector<BYTE> buffer(4, 0xEE);
        DWORD count = 99;
        std::optional<std::u16string> failure;
        std::atomic<bool> returned{false};
        // The operation runs on its own thread because it blocks until complete runs on this one;
        // returned marks the moment it comes back.
        std::thread caller([&] {
            failure = thrownMessage([&] { c.operation(buffer.data(), &count); });
            returned = true;
        });
        // Past the time-out, the cancel refused and the handle closed.
        EXPECT_TRUE(eventually([&] { return !line.isOpen() && line.pendingRequests() == 1; }));
        EXPECT_FALSE(returned) << "returned while its request was still pending";
        // Finishing the request is what lets the caller return; the join comes before any check of
        // the variables the thread writes.
        c.complete();
        caller.join();
        line.refuseCancel(false);
        line.holdRequests(false);
        // The late answer counts as success: no exception, the count the request brought, and its
        // bytes in the buffer.
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(buffer, c.expected);
        EXPECT_EQ(line.pendingRequests(), 0u);
    }
}

// CancelIo ends only the requests of the thread that calls it.
TEST_F(UsbPrinterClassObjectTest, CancelIoEndsOnlyTheCallingThreadsRequests) {
    // Uses the Win32 calls directly on the winsim device path, without the device object, to check
    // the per-thread cancel rule of the simulated device.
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
    // The reader starts an overlapped read that stays pending, sets started, then waits for
    // cancelOwn before cancelling from its own thread.
    std::thread reader([&] {
        // 0xDEAD is set beforehand so the check below sees the error ReadFile itself left.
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
    // Cancelling from the main thread, which started nothing, succeeds but must leave the reader's
    // request running.
    EXPECT_TRUE(CancelIo(device)); // this thread has nothing running
    DWORD early = 99;
    SetLastError(0xDEAD);
    // A non-waiting GetOverlappedResult and a zero-time wait on the manual-reset event both show
    // the read has not ended.
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &early, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE)) << "the other thread's read goes on";
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    cancelOwn = true;
    reader.join();
    // After its own CancelIo, the reader's wait ends with ERROR_OPERATION_ABORTED, no bytes and
    // the event set, and the line counts exactly one cancelled request.
    EXPECT_FALSE(result);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(link_->line().cancelledRequests(), 1u);
    CloseHandle(event);
    CloseHandle(device);
}

// A device object that records each call of an operation with its size and
// time-out, answers each real-time status request with 0x12 (on line, no
// error) and writes every byte at once.
class RecordingDevice : public com::KeloVantrix::RefCountedObject<IUSBPrinterClassIO> {
  public:
    RecordingDevice() = default;
    // Hands out itself only for IRefCounted2 and IUSBPrinterClassIO.
    INT32 queryInterface(const com::KeloVantrix::_InterfaceId& interfaceId, void** object) override {
        if (interfaceId == com::KeloVantrix::IID_IRefCounted2)
            return answer(static_cast<com::KeloVantrix::IRefCounted2*>(this), object);
        if (interfaceId == com::KeloVantrix::IID_IUSBPrinterClassIO)
            return answer(static_cast<IUSBPrinterClassIO*>(this), object);
        refuse(interfaceId, object);
    }
    // Each call is logged as its bytes in decimal, then the time-out: a write of 0x10 0x04 0x03
    // with 1000 ms is logged as "write 16 4 3 in 1000".
    void write(StackTraceManager&, const BYTE* bytes, DWORD count, DWORD* written, DWORD timeoutMs) override {
        std::string call = "write";
        for (DWORD i = 0; i < count; ++i)
            call += " " + std::to_string(bytes[i]);
        record(call + " in " + std::to_string(timeoutMs));
        // Only a three-byte write starting 0x10 0x04 queues a reply, one byte 0x12 for a later
        // read; every other write queues nothing.
        if (count == 3 && bytes[0] == 0x10 && bytes[1] == 0x04)
            packets_.push_back(0x12);
        *written = count;
    }
    // Each read hands back at most one queued byte, oldest first, whatever size is asked, and 0
    // bytes when nothing is queued or size is 0.
    void read(StackTraceManager&, BYTE* buffer, DWORD size, DWORD* count, DWORD timeoutMs) override {
        record("read " + std::to_string(size) + " in " + std::to_string(timeoutMs));
        *count = 0;
        if (!packets_.empty() && size > 0) {
            buffer[0] = packets_.front();
            packets_.pop_front();
            *count = 1;
        }
    }
    // Control calls are only logged and return no bytes.
    void control(StackTraceManager&, DWORD code, LPVOID, DWORD, LPVOID, DWORD, DWORD* returned, DWORD) override {
        record("control " + std::to_string(code));
        *returned = 0;
    }
    // Public so the sleep hook can log into the same sequence; the mutex keeps calls_ consistent
    // if calls come from several threads.
    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(call);
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }

  private:
    // The destructor is private, so the object can only be destroyed through the reference
    // counting of its base.
    ~RecordingDevice() override = default;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::deque<BYTE> packets_;
};

// The status query's reads and pauses: the first two reads take what is
// already there and wait for nothing; before each request only what is
// already there is taken and dropped, and the reply is read after a pause of
// 100 ms, waiting up to the port's time-out.
TEST(UsbPrinterClassStatusQuery, DropsWithoutWaitingAndPausesBeforeEachReply) {
    StackTrace trace;
    StackTraceManager root(&trace, false);
    auto* device = new (root) RecordingDevice();
    // The 1000 is the value the expected log shows as the time-out of each write and of each reply
    // read.
    UsbPrinterClassContext context{false, false, false, 1000, InterfacePtr<IUSBPrinterClassIO>(device)};
    PortHandle handle{};
    handle.transportContext = &context;
    // Sleeps are recorded only from this thread, so sleeps made by other threads during the query
    // stay out of the log.
    const std::thread::id querying = std::this_thread::get_id();
    winsim::testing::onSleep([&](unsigned long ms) {
        if (std::this_thread::get_id() == querying)
            device->record("sleep " + std::to_string(ms));
    });
    ParsedStatus status{};
    const int result = USBPrinterClassGetParsedStatus(&handle, &status);
    // The hook is removed right after the query so it cannot run once device and this frame are
    // gone.
    winsim::testing::onSleep(nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(status.offline, 0u);
    // With both status requests answered 0x12, the log ends after DLE EOT 1, and the begin command
    // is written with no reply read after it; each read asks 100 or 63 bytes though the device
    // returns one byte at most.
    const std::vector<std::string> expected = {
        "read 100 in 0",   "read 63 in 0",         "write 27 29 3 4 0 0 in 1000",
        "read 100 in 0",   "write 16 4 3 in 1000", "sleep 100",
        "read 63 in 1000", "read 100 in 0",        "write 16 4 1 in 1000",
        "sleep 100",       "read 63 in 1000",
    };
    EXPECT_EQ(device->calls(), expected);
}

} // namespace
