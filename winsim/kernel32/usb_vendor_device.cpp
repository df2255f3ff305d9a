/*
 * Serves the host's calls on a printer that its driver shows as a COM port. Each call carries the
 * number of the open it came through, and `holds` checks that number against the current open, so
 * a handle from an earlier open gets the call error instead of reaching the printer. Writes go to
 * the peer in the size `shapeWrite` allows. Status and reset driver requests are answered by the
 * peer. `open_`, `openNumber_` and the counters are read and changed only with `mutex_` held; the
 * test-facing getters take it through `locked`.
 */
#include "usb_vendor_device.h"

#include <algorithm>

namespace winsim {

UsbVendorDevice::UsbVendorDevice(std::shared_ptr<testing::UsbVendorPeer> peer) : PeerDevice(std::move(peer)) {}

// --- calls on the host's handle ---------------------------------------------

std::shared_ptr<DeviceChannel> UsbVendorDevice::open(DWORD desiredAccess, DWORD& error) {
    Lock lock(mutex_);
    // A refusal set by `failOpens` wins over the one-open rule, so it is reported even while the
    // port is free.
    if (DWORD refusal = openRefusal()) {
        error = refusal;
        return nullptr;
    }
    if (open_) {
        // A COM port: one open at a time, whatever sharing the caller allows.
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    open_ = true;
    ++opensMade_;
    // Input queued for an earlier open is dropped, so a new open starts with nothing to read.
    input_.clear();
    // The pre-increment gives every open a new number: the first open gets 1, the next 2, and so
    // on.
    return std::make_shared<UsbVendorChannel>(shared_from_this(), ++openNumber_, desiredAccess);
}

void UsbVendorDevice::close(std::uint64_t openNumber) {
    Lock lock(mutex_);
    // A stale number is ignored. If open 1 closed and open 2 was then made, a late `close(1)`
    // leaves open 2 open.
    if (!open_ || openNumber != openNumber_)
        return;
    open_ = false;
    input_.clear();
    changed_.notify_all(); // calls still waiting end
}

DWORD UsbVendorDevice::callError(std::uint64_t openNumber) const { return callErrorFor(holds(openNumber)); }

DWORD UsbVendorDevice::read(std::uint64_t openNumber, std::uint8_t* buffer, DWORD wanted, DWORD& done) {
    // Both lambdas capture `openNumber` by reference and call `holds` each time they run, so they
    // see the open's state at that moment rather than at entry.
    return readOpen([&] { return callError(openNumber); }, buffer, wanted, done,
                    [&] { return waitErrorFor(holds(openNumber)); });
}

DWORD UsbVendorDevice::write(std::uint64_t openNumber, const std::uint8_t* data, DWORD size, DWORD& done) {
    done = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // A zero-length write succeeds with `done` at 0 and never reaches the peer.
    if (size == 0)
        return ERROR_SUCCESS;
    // The driver hands each write to the printer whole, unless a test limits
    // writes (each ends with the count that went, as a write time-out does)
    // or makes them fail part-way (as a cable pulled).
    const WriteShape shape = shapeWrite(size);
    const DWORD taken = shape.taken;
    if (taken != 0) {
        callPeer(lock, [&](testing::UsbVendorPeer* peer) {
            if (peer)
                peer->received(data, taken);
        });
    }
    if (DWORD error = callError(openNumber))
        return error; // unplugged while the printer took it
    // `done` reports only what the peer took, which can be less than `size`. `shape.error` then
    // carries the test's part-way failure, or success.
    done = taken;
    return shape.error;
}

DWORD UsbVendorDevice::control(std::uint64_t openNumber, DWORD code, const void*, DWORD, void* out, DWORD outSize,
                               DWORD& returned) {
    returned = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // A test-set error for this code is returned before the code is checked, so even an unknown
    // code can be made to fail this way.
    if (DWORD error = requestError(code))
        return error;
    switch (code) {
    case testing::kUsbVendorStatusRequest: {
        // The status request needs at least one output byte. A short buffer fails before the peer
        // is asked, and the request is not counted.
        if (out == nullptr || outSize < 1)
            return ERROR_INSUFFICIENT_BUFFER;
        const std::uint8_t status =
            callPeer(lock, [](testing::UsbVendorPeer* peer) { return peer ? peer->statusByte() : std::uint8_t{0}; });
        ++statusRequests_;
        *static_cast<std::uint8_t*>(out) = status;
        returned = 1;
        return ERROR_SUCCESS;
    }
    case testing::kUsbVendorResetRequest:
        resetPeer(lock, [](testing::UsbVendorPeer& peer) { peer.reset(); });
        // The counter rises only after `resetPeer` returns.
        ++resetRequests_;
        return ERROR_SUCCESS;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

DWORD UsbVendorDevice::getTimeouts(std::uint64_t openNumber, COMMTIMEOUTS& timeouts) {
    return timeoutsOfOpen([&] { return callError(openNumber); }, timeouts);
}

DWORD UsbVendorDevice::setTimeouts(std::uint64_t openNumber, const COMMTIMEOUTS& timeouts) {
    return setTimeoutsOfOpen([&] { return callError(openNumber); }, timeouts);
}

// --- the far end ------------------------------------------------------------

void UsbVendorDevice::unplug() { unplugPeer(); }

void UsbVendorDevice::send(const std::uint8_t* data, std::size_t size) {
    // Whether the port is open is passed as a predicate, so `queueInput` evaluates it when it
    // runs.
    queueInput(data, size, [&] { return open_; });
}

void UsbVendorDevice::failCalls(unsigned long error) { setCallError(error); }
void UsbVendorDevice::failOpens(unsigned long error) { setOpenError(error); }
void UsbVendorDevice::failRequest(unsigned long code, unsigned long error) { setRequestError(code, error); }
COMMTIMEOUTS UsbVendorDevice::timeouts() const { return currentTimeouts(); }
std::size_t UsbVendorDevice::pendingInput() const { return queuedInput(); }

// This counts opens that succeeded, whether or not they have since been closed.
unsigned UsbVendorDevice::openCount() const { return locked(opensMade_); }
unsigned UsbVendorDevice::statusRequests() const { return locked(statusRequests_); }
unsigned UsbVendorDevice::resetRequests() const { return locked(resetRequests_); }
bool UsbVendorDevice::isOpen() const { return locked(open_); }

} // namespace winsim
