// The kernel calls behind devices the device map names (winsim's COM, LPT
// and USB ports backed by the machine's own devices). A test puts a kernel of
// its own in their place, to stand in for devices this machine does not have.
#pragma once

#include <cstddef>
#include <memory>

struct pollfd;

namespace winsim::testing {

// Each call behaves as the system call of the same name: -1 with errno set
// when it fails.
class HostKernel {
  public:
    virtual ~HostKernel() = default;
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual long read(int fd, void* buffer, std::size_t size) = 0;
    virtual long write(int fd, const void* data, std::size_t size) = 0;
    virtual int poll(pollfd* fds, unsigned long count, int timeoutMs) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
};

// The kernel that mapped devices use from now on; null puts the machine's
// own back. Opens made before keep the kernel they were made with.
void useHostKernel(std::shared_ptr<HostKernel> kernel);

// Replaces the device map with `text` (the format of a WINSIM_DEVICE_MAP
// file); reloadDeviceMap goes back to what the environment says.
void setDeviceMap(const char* text);
void reloadDeviceMap();

// Lists the USB serial devices of the sysfs tree at `sysfsRoot` that the
// device map names under SERIALCOMM, as a program's start does with /sys.
void registerHostSerialPorts(const char* sysfsRoot);

} // namespace winsim::testing
