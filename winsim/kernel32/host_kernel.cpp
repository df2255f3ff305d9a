/*
 * Routes the I/O of mapped devices through a replaceable HostKernel and turns its errno values
 * into Windows errors. MachineKernel passes each call straight to the POSIX function of the same
 * name, so callers read errno themselves after a failure. holder() keeps the current kernel under
 * a mutex. hostKernel() hands out a shared copy, and useHostKernel swaps in a test's kernel. The
 * testing functions at the end forward to the device map and to serial port registration.
 */
#include "host_kernel.h"

#include "device_map.h"
#include "host_serial_ports.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace winsim {
namespace {

class MachineKernel final : public testing::HostKernel {
  public:
    int open(const char* path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    long read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
    long write(int fd, const void* data, std::size_t size) override { return ::write(fd, data, size); }
    int poll(pollfd* fds, unsigned long count, int timeoutMs) override {
        return ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
    }
    int ioctl(int fd, unsigned long request, void* argument) override { return ::ioctl(fd, request, argument); }
};

struct KernelHolder {
    std::mutex lock;
    // With no test kernel installed, every channel talks to the machine's own devices.
    std::shared_ptr<testing::HostKernel> kernel = std::make_shared<MachineKernel>();
};

KernelHolder& holder() {
    static auto* instance = new KernelHolder; // outlives every static destructor
    return *instance;
}

} // namespace

std::shared_ptr<testing::HostKernel> hostKernel() {
    std::lock_guard<std::mutex> guard(holder().lock);
    // The copy keeps the kernel alive for a channel that stored it, even after useHostKernel
    // replaces it.
    return holder().kernel;
}

unsigned long openErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    // A device that would block the open is counted with busy and forbidden ones.
    case EWOULDBLOCK:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EIO:
        return ERROR_DEVICE_NOT_CONNECTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// For example, EPIPE from a write gives ERROR_DEVICE_NOT_CONNECTED, and an errno not listed here,
// such as ENOMEM, gives ERROR_GEN_FAILURE.
unsigned long callErrorFromErrno(int error) {
    switch (error) {
    case EIO:
    case ENODEV:
    case ENXIO:
    case EPIPE:
    case ESHUTDOWN:
        return ERROR_DEVICE_NOT_CONNECTED;
    case EBUSY:
        return ERROR_BUSY;
    case ETIMEDOUT:
        return ERROR_SEM_TIMEOUT;
    // The driver rejected the request itself, so the call is reported as unsupported rather than
    // as a failure of the device.
    case EINVAL:
    case ENOTTY:
        return ERROR_INVALID_FUNCTION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

namespace testing {

void useHostKernel(std::shared_ptr<HostKernel> kernel) {
    std::lock_guard<std::mutex> guard(holder().lock);
    // A null kernel restores a fresh machine kernel instead of leaving the holder empty.
    holder().kernel = kernel ? std::move(kernel) : std::make_shared<MachineKernel>();
}

// A null text loads an empty map.
void setDeviceMap(const char* text) { winsim::replaceDeviceMap(text == nullptr ? "" : text); }
void reloadDeviceMap() { winsim::reloadDeviceMap(); }
void registerHostSerialPorts(const char* sysfsRoot) { winsim::registerHostSerialPorts(sysfsRoot); }

} // namespace testing
} // namespace winsim
