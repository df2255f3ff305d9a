// An LPT port the device map puts on /dev/lp*, with a stand-in for the lp
// driver's requests (no machine here has a parallel port): the status lines
// become the status byte, INIT the driver's reset, writes go to the device.
#include "host_devices.h"
#include "sim_support.h"

#include <winsim/testing.h>

#include <cerrno>
#include <linux/lp.h>
#include <mutex>
#include <ntddpar.h>

namespace {

// Only this path opens; any other path, or this one after unplug(), fails with ENOENT, which the
// last open of BusyAndVanishedDevices expects to surface as ERROR_FILE_NOT_FOUND.
constexpr char kDevicePath[] = "/dev/lp-standin";
// Every successful open returns this descriptor, and the other calls ignore the descriptor they
// get, so all opens share one state.
constexpr int kDeviceFd = 4242;

// The lp driver as a test sets it: its status lines, a printer that holds
// BUSY, a device that is gone.
class LpStandIn final : public winsim::testing::HostKernel {
  public:
    // Each success is counted so allClosed can compare it with the closes.
    int open(const char* path, int) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (std::string(path) != kDevicePath || gone_) {
            errno = ENOENT;
            return -1;
        }
        ++opens_;
        return kDeviceFd;
    }
    int close(int) override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++closes_;
        return 0;
    }
    long read(int, void*, std::size_t) override {
        errno = EAGAIN; // no reverse channel
        return -1;
    }
    // gone_ is checked before busy_, so an unplugged device reports ENODEV even while held busy; a
    // busy write fails with EAGAIN and records nothing.
    long write(int, const void* data, std::size_t size) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (gone_) {
            errno = ENODEV;
            return -1;
        }
        if (busy_) {
            errno = EAGAIN;
            return -1;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        written_.insert(written_.end(), bytes, bytes + size);
        return static_cast<long>(size);
    }
    // Nothing ever becomes ready.
    int poll(pollfd*, unsigned long, int) override { return 0; }
    // Only LPGETSTATUS and LPRESET are answered, and not once the device is gone; any other
    // request fails with ENOTTY.
    int ioctl(int, unsigned long request, void* argument) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (gone_) {
            errno = ENODEV;
            return -1;
        }
        if (request == LPGETSTATUS) {
            *static_cast<int*>(argument) = lines_;
            return 0;
        }
        if (request == LPRESET) {
            ++resets_;
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }

    void setLines(int lines) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_ = lines;
    }
    void holdBusy(bool busy) {
        std::lock_guard<std::mutex> guard(mutex_);
        busy_ = busy;
    }
    void unplug() {
        std::lock_guard<std::mutex> guard(mutex_);
        gone_ = true;
    }
    Bytes written() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return written_;
    }
    unsigned resets() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return resets_;
    }
    bool allClosed() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return opens_ == closes_;
    }

  private:
    mutable std::mutex mutex_;
    // The "ready" row below: it maps to PARALLEL_SELECTED alone. LP_PBUSY set means not busy,
    // since the "busy" row clears it and expects PARALLEL_BUSY; clearing LP_PERRORP gives
    // PARALLEL_OFF_LINE.
    int lines_ = LP_PBUSY | LP_PSELECD | LP_PERRORP; // ready, selected, no fault
    bool busy_ = false;
    bool gone_ = false;
    Bytes written_;
    unsigned resets_ = 0;
    unsigned opens_ = 0;
    unsigned closes_ = 0;
};

class HostParallelTest : public testing::Test {
  protected:
    void SetUp() override {
        kernel_ = std::make_shared<LpStandIn>();
        winsim::testing::useHostKernel(kernel_);
        name_ = processDeviceName("WIRELANE_SIM_HOST_LPT", "LPT71");
        map_ = std::make_unique<DeviceMapScope>(narrow(name_) + " = " + kDevicePath);
    }
    // Ports close first, so allClosed, checked last, counts their closes.
    void TearDown() override {
        ports_.closeAll();
        map_.reset();
        winsim::testing::useHostKernel(nullptr);
        EXPECT_TRUE(kernel_->allClosed()) << "a device was left open";
    }
    WirelanePort open() { return ports_.open(name_, u",,,,,np", 100); }

    std::shared_ptr<LpStandIn> kernel_;
    std::u16string name_;
    std::unique_ptr<DeviceMapScope> map_;
    OpenPorts ports_;
};

TEST_F(HostParallelTest, StatusLinesBecomeTheStatusByte) {
    // Opens the mapped device directly and asks the status ioctl, with no Wirelane call in
    // between.
    HANDLE device = CreateFileW(reinterpret_cast<LPCWSTR>((u"\\\\.\\" + name_).c_str()), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
    const struct {
        const char* name;
        int lines;
        uint8_t status;
    } cases[] = {
        {"ready", LP_PBUSY | LP_PSELECD | LP_PERRORP, PARALLEL_SELECTED},
        {"busy", LP_PSELECD | LP_PERRORP, PARALLEL_SELECTED | PARALLEL_BUSY},
        {"paper out", LP_PBUSY | LP_PSELECD | LP_PERRORP | LP_POUTPA, PARALLEL_SELECTED | PARALLEL_PAPER_EMPTY},
        {"fault", LP_PBUSY | LP_PSELECD, PARALLEL_SELECTED | PARALLEL_OFF_LINE},
        {"deselected", LP_PBUSY | LP_PERRORP, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kernel_->setLines(c.lines);
        // The status field starts at 0x5A, which no row expects, so a query that leaves it
        // untouched fails.
        PAR_QUERY_INFORMATION information{0x5A};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(device, IOCTL_PAR_QUERY_INFORMATION, nullptr, 0, &information, sizeof information,
                                    &returned, nullptr));
        EXPECT_EQ(returned, sizeof information);
        EXPECT_EQ(information.Status, c.status);
    }
    CloseHandle(device);
}

TEST_F(HostParallelTest, OnlineResetAndWritesThroughTheDriver) {
    WirelanePort port = open();
    ASSERT_NE(port, nullptr) << GetLastError();
    // Starts at 9 so the checks prove the call wrote 1, then 0 once LP_POUTPA reports paper out.
    uint32_t online = 9;
    ASSERT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    kernel_->setLines(LP_PBUSY | LP_PSELECD | LP_PERRORP | LP_POUTPA);
    ASSERT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 0u);
    kernel_->setLines(LP_PBUSY | LP_PSELECD | LP_PERRORP);

    uint32_t written = 0;
    ASSERT_EQ(WritePort(port, "LPT LINE\n", 9, &written), 1);
    EXPECT_EQ(written, 9u);
    EXPECT_EQ(kernel_->written(), bytesOf("LPT LINE\n"));

    // One ResetDevice call reaches the driver as exactly one LPRESET.
    EXPECT_EQ(ResetDevice(port), 1);
    EXPECT_EQ(kernel_->resets(), 1u);
}

// A printer that holds BUSY past the time-out: the driver gives up, and the
// write succeeds with nothing written, as on the parallel driver; a device
// that is gone fails the calls.
TEST_F(HostParallelTest, BusyAndVanishedDevices) {
    WirelanePort port = open();
    ASSERT_NE(port, nullptr) << GetLastError();
    kernel_->holdBusy(true);
    // Starts at 7 so the busy write is seen to set the count to 0.
    uint32_t written = 7;
    EXPECT_EQ(WritePort(port, "HELD\n", 5, &written), 1);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(kernel_->written().empty());

    kernel_->holdBusy(false);
    kernel_->unplug();
    EXPECT_EQ(WritePort(port, "GONE\n", 5, &written), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    // Closed before reopening so the opens and closes stay equal for TearDown.
    ports_.close(port);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
