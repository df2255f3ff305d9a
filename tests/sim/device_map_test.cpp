// Which names the device map puts on the machine's own devices, and the
// errors of a mapped device that is not there or is no serial line.
#include "host_devices.h"
#include "sim_support.h"

#include "printersim/winsim_serial_link.h"

#include <winsim/testing.h>

#include <cerrno>
#include <mutex>

namespace {

DWORD openError(const std::u16string& name) {
    const std::u16string path = u"\\\\.\\" + name;
    SetLastError(0xDEAD);
    HANDLE device = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(device);
    return ERROR_SUCCESS;
}

TEST(DeviceMap, MappedDevicesThatCannotServe) {
    DeviceMapScope map("# a comment\n"
                       "COM81 = /dev/no-such-tty\n"
                       "COM82 = /dev/null   # not a serial line\n"
                       "com83=/dev/no-such-tty\n"
                       "COM84 = relative/path\n"
                       "COM85 = /dev/null\n"
                       "COM85 = /dev/no-such-tty\n"
                       "PRN = /dev/null\n");
    const struct {
        const char16_t* name;
        DWORD error;
    } cases[] = {
        {u"COM81", ERROR_FILE_NOT_FOUND}, // missing
        {u"COM82", ERROR_FILE_NOT_FOUND}, // not a tty
        {u"cOm83", ERROR_FILE_NOT_FOUND}, // names in any case
        {u"COM84", ERROR_FILE_NOT_FOUND}, // entry refused: stays simulated, and is absent there
        {u"COM85", ERROR_FILE_NOT_FOUND}, // the later entry counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(openError(c.name), c.error) << narrow(c.name);
}

// A name the simulated machine has stays the simulated device, mapped or not;
// the built-in numbering is taken only when the map asks for it.
TEST(DeviceMap, SimulatedDevicesAndDefaults) {
    DeviceMapScope map("COM86 = /dev/no-such-tty\n");
    auto model = fastPrinter();
    printersim::WinsimSerialLink link(*model, u"COM86");
    EXPECT_EQ(openError(u"COM86"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(link.line().openCount(), 1u);
}

// Records the paths opened and finds none of them.
class RecordingKernel final : public winsim::testing::HostKernel {
  public:
    int open(const char* path, int) override {
        std::lock_guard<std::mutex> guard(mutex_);
        opened_.push_back(path);
        errno = ENOENT;
        return -1;
    }
    int close(int) override { return 0; }
    long read(int, void*, std::size_t) override { return -1; }
    long write(int, const void*, std::size_t) override { return -1; }
    int poll(pollfd*, unsigned long, int) override { return 0; }
    int ioctl(int, unsigned long, void*) override { return -1; }
    std::vector<std::string> opened() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return opened_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// The built-in numbering is taken only when the map asks for it, and an
// entry comes before it.
TEST(DeviceMap, DefaultsOnlyWhenAsked) {
    auto kernel = std::make_shared<RecordingKernel>();
    winsim::testing::useHostKernel(kernel);
    {
        DeviceMapScope map("");
        EXPECT_EQ(openError(u"LPT9"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(kernel->opened().empty());
    }
    {
        DeviceMapScope map("defaults\nLPT3 = /dev/lp-entry\n");
        for (const char16_t* name : {u"LPT9", u"LPT3", u"LPT9-2"})
            EXPECT_EQ(openError(name), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << narrow(name);
        // LPT9-2 is no plain name: the numbering does not reach it.
        EXPECT_EQ(kernel->opened(), (std::vector<std::string>{"/dev/lp8", "/dev/lp-entry"}));
    }
    winsim::testing::useHostKernel(nullptr);
}

} // namespace
