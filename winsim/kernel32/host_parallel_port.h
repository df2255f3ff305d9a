// An LPT port the device map puts on the machine's /dev/lp*: the parallel
// driver's requests become the lp driver's, through the host kernel (a test
// stands in for it).
//   IOCTL_PAR_QUERY_INFORMATION -> LPGETSTATUS (status lines -> PARALLEL_* bits)
//   IOCTL_PAR_SET_INFORMATION with PARALLEL_INIT -> LPRESET
//   the serial time-out request -> kept here, shaping reads and writes
#pragma once

#include "device_namespace.h"
#include "host_kernel.h"

#include <mutex>
#include <string>

namespace winsim {

class HostParallelPort final : public DeviceChannel {
  public:
    // Null with the error when the device does not open.
    static std::shared_ptr<DeviceChannel> open(const std::string& path, DWORD desiredAccess, DWORD& error);
    ~HostParallelPort() override;
    HostParallelPort(const HostParallelPort&) = delete;
    HostParallelPort& operator=(const HostParallelPort&) = delete;

    DWORD read(void* buffer, DWORD size, DWORD& done) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done) override;
    DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override;
    void close() override {}

  private:
    HostParallelPort(std::shared_ptr<testing::HostKernel> kernel, int fd, DWORD access);

    const std::shared_ptr<testing::HostKernel> kernel_;
    const int fd_;
    const DWORD access_;
    std::mutex mutex_;
    COMMTIMEOUTS timeouts_{};
};

// The PARALLEL_* status byte for the lp driver's status lines.
unsigned char parallelStatusFromLines(int lines);

} // namespace winsim
