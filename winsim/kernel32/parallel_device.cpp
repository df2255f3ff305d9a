#include "parallel_device.h"

#include "serial_timeouts.h"

#include <ntddpar.h>

#include <algorithm>

namespace winsim {
namespace {

// The serial driver's request for the five time-outs, which the parallel
// port driver takes as well.
constexpr DWORD kSetTimeouts = CTL_CODE(FILE_DEVICE_SERIAL_PORT, 7, METHOD_BUFFERED, FILE_ANY_ACCESS);

// The file-sharing rule: each open must allow what the other wants.
bool sharingConflicts(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
    auto wantsRead = [](DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL)) != 0; };
    auto wantsWrite = [](DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; };
    auto refuses = [&](DWORD access, DWORD share) {
        return (wantsRead(access) && (share & FILE_SHARE_READ) == 0) ||
               (wantsWrite(access) && (share & FILE_SHARE_WRITE) == 0);
    };
    return refuses(accessA, shareB) || refuses(accessB, shareA);
}

} // namespace

ParallelDevice::ParallelDevice(std::shared_ptr<testing::ParallelPeer> peer) : peer_(std::move(peer)) {}

// --- calls on the host's handle ---------------------------------------------

std::shared_ptr<DeviceChannel> ParallelDevice::open(DWORD desiredAccess, DWORD& error) {
    return openShared(desiredAccess, 0, error);
}

std::shared_ptr<DeviceChannel> ParallelDevice::openShared(DWORD desiredAccess, DWORD shareMode, DWORD& error) {
    Lock lock(mutex_);
    if (unplugged_) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (openError_ != ERROR_SUCCESS) {
        error = openError_;
        return nullptr;
    }
    for (const auto& entry : opens_) {
        if (sharingConflicts(entry.second.access, entry.second.shareMode, desiredAccess, shareMode)) {
            error = ERROR_SHARING_VIOLATION;
            return nullptr;
        }
    }
    const std::uint64_t number = ++openNumber_;
    opens_[number] = Open{desiredAccess, shareMode};
    ++opensMade_;
    return std::make_shared<ParallelChannel>(shared_from_this(), number, desiredAccess);
}

void ParallelDevice::close(std::uint64_t openNumber) {
    Lock lock(mutex_);
    if (opens_.erase(openNumber) == 0)
        return;
    if (opens_.empty())
        input_.clear(); // what the printer sent and nobody read is gone
    changed_.notify_all();
}

DWORD ParallelDevice::callError(std::uint64_t openNumber) const {
    if (unplugged_)
        return ERROR_BAD_COMMAND;
    if (opens_.count(openNumber) == 0)
        return ERROR_INVALID_HANDLE;
    return failError_;
}

DWORD ParallelDevice::waitError(std::uint64_t openNumber) const {
    if (unplugged_ || opens_.count(openNumber) == 0)
        return ERROR_OPERATION_ABORTED;
    return failError_;
}

DWORD ParallelDevice::read(std::uint64_t openNumber, std::uint8_t* buffer, DWORD wanted, DWORD& done) {
    done = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // The time-outs shape a read as on a COM port.
    const ReadPlan plan = planRead(timeouts_, wanted);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastByte = start;
    while (done < wanted) {
        if (DWORD error = waitError(openNumber))
            return error;
        const auto count = static_cast<DWORD>(std::min<std::size_t>(input_.size(), wanted - done));
        if (count > 0) {
            std::copy_n(input_.begin(), count, buffer + done);
            input_.erase(input_.begin(), input_.begin() + count);
            done += count;
            lastByte = Clock::now();
            continue;
        }
        if (plan.returnAtOnce || (plan.returnOnFirstBytes && done > 0))
            break;
        bool limited = false;
        Clock::time_point deadline = Clock::time_point::max();
        if (plan.hasTotal) {
            limited = true;
            deadline = start + std::chrono::milliseconds(plan.totalMs);
        }
        if (plan.hasInterval && done > 0) {
            limited = true;
            deadline = std::min(deadline, lastByte + std::chrono::milliseconds(plan.intervalMs));
        }
        if (!limited) {
            changed_.wait(lock);
        } else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (!input_.empty() && waitError(openNumber) == ERROR_SUCCESS)
                continue; // bytes that came just in time still count
            break;
        }
    }
    return ERROR_SUCCESS;
}

DWORD ParallelDevice::write(std::uint64_t openNumber, const std::uint8_t* data, DWORD size, DWORD& done) {
    done = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    if (size == 0)
        return ERROR_SUCCESS;
    std::shared_ptr<testing::ParallelPeer> peer = enterPeer();
    lock.unlock();
    const std::size_t taken = peer ? std::min<std::size_t>(peer->received(data, size), size) : 0;
    lock.lock();
    leavePeer();
    done = static_cast<DWORD>(taken);
    // A printer that holds BUSY past what it took: the driver gives up.
    return done < size ? ERROR_BUSY : ERROR_SUCCESS;
}

DWORD ParallelDevice::control(std::uint64_t openNumber, DWORD code, const void* in, DWORD inSize, void* out,
                              DWORD outSize, DWORD& returned) {
    returned = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    auto failed = requestErrors_.find(code);
    if (failed != requestErrors_.end())
        return failed->second;
    switch (code) {
    case kSetTimeouts: {
        if (in == nullptr || inSize < sizeof(COMMTIMEOUTS))
            return ERROR_INSUFFICIENT_BUFFER;
        COMMTIMEOUTS requested;
        std::copy_n(static_cast<const std::uint8_t*>(in), sizeof requested,
                    reinterpret_cast<std::uint8_t*>(&requested));
        if (!validTimeouts(requested))
            return ERROR_INVALID_PARAMETER;
        timeouts_ = requested;
        return ERROR_SUCCESS;
    }
    case IOCTL_PAR_QUERY_INFORMATION: {
        if (out == nullptr || outSize < sizeof(PAR_QUERY_INFORMATION))
            return ERROR_INSUFFICIENT_BUFFER;
        std::shared_ptr<testing::ParallelPeer> peer = enterPeer();
        lock.unlock();
        const std::uint8_t status = peer ? peer->status() : static_cast<std::uint8_t>(PARALLEL_NOT_CONNECTED);
        lock.lock();
        leavePeer();
        ++statusQueries_;
        static_cast<PAR_QUERY_INFORMATION*>(out)->Status = status;
        returned = sizeof(PAR_QUERY_INFORMATION);
        return ERROR_SUCCESS;
    }
    case IOCTL_PAR_SET_INFORMATION: {
        if (in == nullptr || inSize < sizeof(PAR_SET_INFORMATION))
            return ERROR_INSUFFICIENT_BUFFER;
        const UCHAR request = static_cast<const PAR_SET_INFORMATION*>(in)->Init;
        if ((request & ~(PARALLEL_INIT | PARALLEL_AUTOFEED)) != 0)
            return ERROR_INVALID_PARAMETER;
        if ((request & PARALLEL_INIT) == 0)
            return ERROR_SUCCESS; // auto-feed has no effect on this printer
        std::shared_ptr<testing::ParallelPeer> peer = enterPeer();
        lock.unlock();
        if (peer)
            peer->init();
        lock.lock();
        leavePeer();
        ++initPulses_;
        input_.clear();
        return ERROR_SUCCESS;
    }
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

std::shared_ptr<testing::ParallelPeer> ParallelDevice::enterPeer() {
    if (unplugged_ || !peer_)
        return nullptr;
    threadsInPeer_.push_back(std::this_thread::get_id());
    return peer_;
}

void ParallelDevice::leavePeer() {
    auto found = std::find(threadsInPeer_.begin(), threadsInPeer_.end(), std::this_thread::get_id());
    if (found != threadsInPeer_.end())
        threadsInPeer_.erase(found);
    changed_.notify_all();
}

DWORD ParallelChannel::read(void* buffer, DWORD size, DWORD& done) {
    done = 0;
    if ((access_ & (GENERIC_READ | GENERIC_ALL)) == 0)
        return ERROR_ACCESS_DENIED;
    return device_->read(openNumber_, static_cast<std::uint8_t*>(buffer), size, done);
}

DWORD ParallelChannel::write(const void* buffer, DWORD size, DWORD& done) {
    done = 0;
    if ((access_ & (GENERIC_WRITE | GENERIC_ALL)) == 0)
        return ERROR_ACCESS_DENIED;
    return device_->write(openNumber_, static_cast<const std::uint8_t*>(buffer), size, done);
}

// --- the far end ------------------------------------------------------------

void ParallelDevice::unplug() {
    Lock lock(mutex_);
    unplugged_ = true;
    changed_.notify_all();
    const std::thread::id self = std::this_thread::get_id();
    changed_.wait(lock, [&] {
        return std::all_of(threadsInPeer_.begin(), threadsInPeer_.end(),
                           [&](std::thread::id id) { return id == self; });
    });
    std::shared_ptr<testing::ParallelPeer> peer = std::move(peer_);
    lock.unlock(); // the peer may go now, outside the lock
}

void ParallelDevice::send(const std::uint8_t* data, std::size_t size) {
    Lock lock(mutex_);
    if (unplugged_ || opens_.empty())
        return;
    input_.insert(input_.end(), data, data + size);
    changed_.notify_all();
}

void ParallelDevice::failCalls(unsigned long error) {
    Lock lock(mutex_);
    failError_ = static_cast<DWORD>(error);
    changed_.notify_all();
}

void ParallelDevice::failOpens(unsigned long error) {
    Lock lock(mutex_);
    openError_ = static_cast<DWORD>(error);
}

void ParallelDevice::failRequest(unsigned long code, unsigned long error) {
    Lock lock(mutex_);
    if (error == 0)
        requestErrors_.erase(static_cast<DWORD>(code));
    else
        requestErrors_[static_cast<DWORD>(code)] = static_cast<DWORD>(error);
}

COMMTIMEOUTS ParallelDevice::timeouts() const {
    Lock lock(mutex_);
    return timeouts_;
}

std::size_t ParallelDevice::pendingInput() const {
    Lock lock(mutex_);
    return input_.size();
}

unsigned ParallelDevice::openCount() const {
    Lock lock(mutex_);
    return opensMade_;
}

unsigned ParallelDevice::statusQueries() const {
    Lock lock(mutex_);
    return statusQueries_;
}

unsigned ParallelDevice::initPulses() const {
    Lock lock(mutex_);
    return initPulses_;
}

bool ParallelDevice::isOpen() const {
    Lock lock(mutex_);
    return !opens_.empty();
}

} // namespace winsim
