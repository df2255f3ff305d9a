// LPT devices of the simulated machine and DeviceIoControl, driven from the
// far end through winsim's testing panel (Linux build only).
#include "conformance.h"

#include <winsim/testing.h>

#include <ntddpar.h>

#include <mutex>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const WCHAR* const kPath = TEXT("\\\\.\\LPT7");
// A serial-port control code with function 7; setTimeouts sends a COMMTIMEOUTS with it, and the
// tests expect the LPT device to accept it.
constexpr DWORD kSetTimeouts = CTL_CODE(FILE_DEVICE_SERIAL_PORT, 7, METHOD_BUFFERED, FILE_ANY_ACCESS);

// The far end: records what the host wrote, takes at most `limit` bytes of
// a write, reports a chosen status byte and counts INIT pulses.
class RecordingPeer : public winsim::testing::ParallelPeer {
  public:
    // Takes min(size, limit) bytes and returns that count; with limit 1, a 4-byte write yields 1
    // taken, which the host reports as a short, failed write.
    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> guard(mutex_);
        const std::size_t taken = size < limit ? size : limit;
        bytes_.insert(bytes_.end(), data, data + taken);
        return taken;
    }
    std::uint8_t status() override { return statusByte; }
    void init() override { ++inits; }
    // Returns a copy under the lock, so the caller can compare it while the device may still be
    // writing.
    Bytes bytes() {
        std::lock_guard<std::mutex> guard(mutex_);
        return bytes_;
    }

    // These three are plain fields the test thread sets or reads directly; only bytes_ is guarded
    // by mutex_.
    std::size_t limit = SIZE_MAX;
    std::uint8_t statusByte = PARALLEL_SELECTED;
    unsigned inits = 0;

  private:
    std::mutex mutex_;
    Bytes bytes_;
};

// OPEN_ALWAYS is the default disposition; tests pass OPEN_EXISTING or CREATE_ALWAYS to check how
// the device treats them.
HANDLE openPort(DWORD access, DWORD share, DWORD disposition = OPEN_ALWAYS) {
    return CreateFileW(kPath, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class ParallelDeviceTest : public testing::Test {
  protected:
    // Each test gets a new peer and a newly added LPT7, so counts, bytes and the status byte start
    // fresh.
    void SetUp() override {
        peer_ = std::make_shared<RecordingPeer>();
        line_ = winsim::testing::addParallelDevice(u"LPT7", peer_);
    }
    // Kept handles are closed before the reset, so the reset does not start while they are still
    // open on the device.
    void TearDown() override {
        for (HANDLE h : handles_)
            CloseHandle(h);
        winsim::testing::resetMachine();
    }
    // Failed opens are not recorded, so TearDown never closes INVALID_HANDLE_VALUE; the handle is
    // returned unchanged so a call can be wrapped in place.
    HANDLE keep(HANDLE h) {
        if (h != INVALID_HANDLE_VALUE)
            handles_.push_back(h);
        return h;
    }
    bool setTimeouts(HANDLE port, DWORD readTotal, DWORD writeTotal) {
        // Fields in order are interval, read multiplier, read constant, write multiplier, write
        // constant, so only the two constants are set and the rest are zero.
        COMMTIMEOUTS timeouts{0, 0, readTotal, 0, writeTotal};
        // Preset to 7 so a success that leaves the count unwritten does not pass as 0.
        DWORD returned = 7;
        return DeviceIoControl(port, kSetTimeouts, &timeouts, sizeof timeouts, nullptr, 0, &returned, nullptr) &&
               returned == 0;
    }

    std::shared_ptr<RecordingPeer> peer_;
    std::shared_ptr<winsim::testing::ParallelLine> line_;
    std::vector<HANDLE> handles_;
};

TEST_F(ParallelDeviceTest, DispositionsAndSharing) {
    // CREATE_ALWAYS on a device is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CALL(openPort(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // This handle has read and write access and shares only reading, which decides each case
    // below.
    HANDLE first = keep(CALL(openPort(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ)));
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    struct Case {
        const char* what;
        DWORD access, share;
        bool opens;
    };
    // A later open needs FILE_SHARE_WRITE because first writes, and may not ask for writing
    // because first does not share it; an open with no access still needs both shares.
    const Case cases[] = {
        {"reader sharing read and write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"reader not sharing write", GENERIC_READ, FILE_SHARE_READ, false},
        {"writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"no access, sharing all", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"no access, sharing nothing", 0, 0, false},
    };
    for (const Case& c : cases) {
        HANDLE h = keep(CALL(openPort(c.access, c.share, OPEN_EXISTING)));
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.what;
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << c.what;
        }
    }
    // first plus the two cases that open give 3.
    EXPECT_EQ(line_->openCount(), 3u);
}

TEST_F(ParallelDeviceTest, RequestsAndTheirErrors) {
    HANDLE port = keep(openPort(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // The values 30 and 40 are chosen to differ, so the checks below show which constant went
    // where.
    ASSERT_TRUE(setTimeouts(port, 30, 40));
    EXPECT_EQ(line_->timeouts().ReadTotalTimeoutConstant, 30u);
    EXPECT_EQ(line_->timeouts().WriteTotalTimeoutConstant, 40u);

    peer_->statusByte = PARALLEL_SELECTED | PARALLEL_PAPER_EMPTY;
    // The status byte is a single byte, which is why a successful query reports 1 byte returned.
    PAR_QUERY_INFORMATION information{0};
    DWORD returned = 0;
    EXPECT_TRUE(CALL(DeviceIoControl(port, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, &information, sizeof information,
                                     &returned, nullptr)));
    EXPECT_EQ(returned, 1u);
    EXPECT_EQ(information.Status, PARALLEL_SELECTED | PARALLEL_PAPER_EMPTY);

    PAR_SET_INFORMATION init{PARALLEL_INIT};
    EXPECT_TRUE(
        CALL(DeviceIoControl(port, IOCTL_PAR_SET_INFORMATION, &init, sizeof init, nullptr, 0, &returned, nullptr)));
    EXPECT_EQ(peer_->inits, 1u);

    struct Case {
        const char* what;
        HANDLE handle;
        DWORD code;
        void* in;
        DWORD inSize;
        void* out;
        DWORD outSize;
        LPDWORD returned;
        DWORD error;
    };
    COMMTIMEOUTS timeouts{};
    // 0x40 is a bit the device is expected to reject as unknown.
    PAR_SET_INFORMATION unknownBits{0x40};
    const Case cases[] = {
        {"no device", INVALID_HANDLE_VALUE, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, &information, 1, &returned,
         ERROR_INVALID_HANDLE},
        {"no byte count", port, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, &information, 1, nullptr,
         ERROR_INVALID_PARAMETER},
        {"no room for the status byte", port, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, nullptr, 0, &returned,
         ERROR_INSUFFICIENT_BUFFER},
        {"short time-outs", port, kSetTimeouts, &timeouts, sizeof timeouts - 1, nullptr, 0, &returned,
         ERROR_INSUFFICIENT_BUFFER},
        {"unknown bits to set", port, IOCTL_PAR_SET_INFORMATION, &unknownBits, 1, nullptr, 0, &returned,
         ERROR_INVALID_PARAMETER},
        {"unknown code", port, CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 9, METHOD_BUFFERED, FILE_ANY_ACCESS), nullptr, 0,
         nullptr, 0, &returned, ERROR_INVALID_FUNCTION},
    };
    // Each case is a call that must fail with its own error, leaving the port's state unchanged.
    for (const Case& c : cases) {
        // Reset to 5 before each call so a call that does not zero the count is caught.
        returned = 5;
        EXPECT_FALSE(CALL(DeviceIoControl(c.handle, c.code, c.in, c.inSize, c.out, c.outSize, c.returned, nullptr)))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        if (c.returned != nullptr) {
            EXPECT_EQ(returned, 0u) << c.what;
        }
    }
    // Still 1: the rejected set with unknown bits did not pulse INIT.
    EXPECT_EQ(peer_->inits, 1u);
}

TEST_F(ParallelDeviceTest, ReadsWritesBusyAndUnplug) {
    HANDLE port = keep(openPort(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(setTimeouts(port, 20, 20));
    const std::uint8_t reply[] = {0x10, 0x00, 0x00, 0x00};
    // The peer sends 4 bytes the host will read.
    line_->send(reply, sizeof reply);
    std::uint8_t buffer[63];
    DWORD count = 0;
    // A read of more than came returns what came once its time-out ran out.
    EXPECT_TRUE(CALL(ReadFile(port, buffer, sizeof buffer, &count, nullptr)));
    // The read asked for 63 bytes and got the 4 that came after its 20 ms constant ran out.
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(CALL(ReadFile(port, buffer, sizeof buffer, &count, nullptr)));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(line_->readCalls(), 2u);
    // Both reads ended by running out their time: one with data, one empty.
    EXPECT_EQ(line_->readsRunOut(), 2u);
    // With MAXDWORD interval and multiplier the read ends with the first
    // bytes there, its constant unspent; with zero totals it ends at once.
    COMMTIMEOUTS firstBytes{MAXDWORD, MAXDWORD, 60000, 0, 20};
    DWORD returned = 0;
    ASSERT_TRUE(
        CALL(DeviceIoControl(port, kSetTimeouts, &firstBytes, sizeof firstBytes, nullptr, 0, &returned, nullptr)));
    line_->send(reply, sizeof reply);
    EXPECT_TRUE(CALL(ReadFile(port, buffer, sizeof buffer, &count, nullptr)));
    // This read returned once the 4 bytes were there, without spending its 60000 ms, so
    // readsRunOut does not grow.
    EXPECT_EQ(count, 4u);
    COMMTIMEOUTS atOnce{MAXDWORD, 0, 0, 0, 20};
    ASSERT_TRUE(CALL(DeviceIoControl(port, kSetTimeouts, &atOnce, sizeof atOnce, nullptr, 0, &returned, nullptr)));
    EXPECT_TRUE(CALL(ReadFile(port, buffer, sizeof buffer, &count, nullptr)));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(line_->readCalls(), 4u);
    // Four reads in all, but only the first two ran out their time.
    EXPECT_EQ(line_->readsRunOut(), 2u);

    const std::uint8_t text[] = {'a', 'b', 'c', 'd'};
    // The peer now takes one byte per write.
    peer_->limit = 1;
    EXPECT_FALSE(CALL(WriteFile(port, text, sizeof text, &count, nullptr)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    // One of the four bytes went out before the write failed with ERROR_BUSY.
    EXPECT_EQ(count, 1u);
    peer_->limit = SIZE_MAX;
    // The caller resends from the byte after the one taken, so the peer ends up with all four in
    // order.
    EXPECT_TRUE(CALL(WriteFile(port, text + 1, 3, &count, nullptr)));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(peer_->bytes(), Bytes(text, text + 4));

    // The next write fails with ERROR_GEN_FAILURE; failCalls(0) follows it before the unplug.
    line_->failCalls(ERROR_GEN_FAILURE);
    EXPECT_FALSE(CALL(WriteFile(port, text, 1, &count, nullptr)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    line_->failCalls(0);

    // The device disappears while port stays open.
    winsim::testing::removeParallelDevice(u"LPT7");
    EXPECT_FALSE(CALL(ReadFile(port, buffer, 1, &count, nullptr)));
    // The handle opened before the removal now fails with ERROR_BAD_COMMAND, while a new open
    // cannot find the device.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_COMMAND));
    EXPECT_EQ(CALL(openPort(GENERIC_READ, FILE_SHARE_READ)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
