#include "host_parallel_port.h"

#include "kernel_object.h"
#include "parallel_requests.h"
#include "serial_timeouts.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/lp.h>
#include <thread>

namespace winsim {
namespace {

// The lp driver gives nothing to wait on while the printer holds BUSY: a
// transfer that made no progress tries again after this pause, within its
// time-out.
constexpr auto kRetryPause = std::chrono::milliseconds(10);

} // namespace

unsigned char parallelStatusFromLines(int lines) {
    unsigned char status = 0;
    if ((lines & LP_PSELECD) != 0)
        status |= PARALLEL_SELECTED;
    if ((lines & LP_POUTPA) != 0)
        status |= PARALLEL_PAPER_EMPTY;
    if ((lines & LP_PERRORP) == 0) // active low: the printer reports a fault
        status |= PARALLEL_OFF_LINE;
    if ((lines & LP_PBUSY) == 0) // inverted by the port: clear while busy
        status |= PARALLEL_BUSY;
    return status;
}

std::shared_ptr<DeviceChannel> HostParallelPort::open(const std::string& path, DWORD desiredAccess, DWORD& error) {
    std::shared_ptr<testing::HostKernel> kernel = hostKernel();
    // Non-blocking: the lp driver then opens a printer that is off line or
    // out of paper, which the status request reports, and never blocks a write.
    const int fd = kernel->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = openErrorFromErrno(errno);
        return nullptr;
    }
    error = ERROR_SUCCESS;
    return std::shared_ptr<DeviceChannel>(new HostParallelPort(std::move(kernel), fd, desiredAccess));
}

HostParallelPort::HostParallelPort(std::shared_ptr<testing::HostKernel> kernel, int fd, DWORD access)
    : kernel_(std::move(kernel)), fd_(fd), access_(access) {}

HostParallelPort::~HostParallelPort() { kernel_->close(fd_); }

DWORD HostParallelPort::read(void* buffer, DWORD size, DWORD& done) {
    done = 0;
    if ((access_ & (GENERIC_READ | GENERIC_ALL)) == 0)
        return ERROR_ACCESS_DENIED;
    ReadPlan plan;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        plan = planRead(timeouts_, size);
    }
    const std::uint64_t start = monotonicMilliseconds();
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (done < size) {
        const long got = kernel_->read(fd_, bytes + done, size - done);
        if (got > 0) {
            done += static_cast<DWORD>(got);
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR)
            return callErrorFromErrno(errno);
        // Nothing from the printer: no reverse channel, or nothing said.
        if (plan.returnAtOnce || (plan.returnOnFirstBytes && done > 0) || !plan.hasTotal ||
            monotonicMilliseconds() >= start + plan.totalMs)
            break;
        std::this_thread::sleep_for(kRetryPause);
    }
    return ERROR_SUCCESS;
}

DWORD HostParallelPort::write(const void* buffer, DWORD size, DWORD& done) {
    done = 0;
    if ((access_ & (GENERIC_WRITE | GENERIC_ALL)) == 0)
        return ERROR_ACCESS_DENIED;
    std::uint64_t limitMs = 0;
    bool limited = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        limited = writeTimeLimit(timeouts_, size, limitMs);
    }
    const std::uint64_t deadline = monotonicMilliseconds() + limitMs;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (done < size) {
        const long went = kernel_->write(fd_, bytes + done, size - done);
        if (went > 0) {
            done += static_cast<DWORD>(went);
            continue;
        }
        if (went < 0 && errno != EAGAIN && errno != EINTR)
            return callErrorFromErrno(errno);
        // A printer that holds BUSY past the time-out: the driver gives up.
        if (!limited || monotonicMilliseconds() >= deadline)
            return ERROR_BUSY;
        std::this_thread::sleep_for(kRetryPause);
    }
    return ERROR_SUCCESS;
}

DWORD HostParallelPort::control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) {
    returned = 0;
    switch (code) {
    case kSetTimeoutsRequest: {
        COMMTIMEOUTS requested;
        if (DWORD error = requestedTimeouts(in, inSize, requested))
            return error;
        if (!validTimeouts(requested))
            return ERROR_INVALID_PARAMETER;
        std::lock_guard<std::mutex> guard(mutex_);
        timeouts_ = requested;
        return ERROR_SUCCESS;
    }
    case IOCTL_PAR_QUERY_INFORMATION:
        return answerQueryInformation(out, outSize, returned, [&](UCHAR& status) -> DWORD {
            int lines = 0;
            if (kernel_->ioctl(fd_, LPGETSTATUS, &lines) != 0)
                return callErrorFromErrno(errno);
            status = parallelStatusFromLines(lines);
            return ERROR_SUCCESS;
        });
    case IOCTL_PAR_SET_INFORMATION:
        // The lp driver has no auto-feed request.
        return answerSetInformation(in, inSize, [&]() -> DWORD {
            return kernel_->ioctl(fd_, LPRESET, nullptr) != 0 ? callErrorFromErrno(errno) : ERROR_SUCCESS;
        });
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

} // namespace winsim
