/*
 * An LPT port built on PeerDevice's shared state and lock: each open is recorded under a number
 * with its access and share mode, and the ParallelChannel behind a handle calls back with that
 * number, so a closed open or an unplugged device is refused. Writes, status queries and INIT
 * pulses reach the printer peer through callPeer, which lets the lock go. Reads take what the far
 * end queued, shaped by COM-style time-outs. Counters of opens, status queries and INIT pulses are
 * read by the test side under the lock.
 */
#include "parallel_device.h"

#include "parallel_requests.h"
#include "serial_timeouts.h"

#include <algorithm>

namespace winsim {
namespace {

// The file-sharing rule: each open must allow what the other wants.
bool sharingConflicts(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
    // GENERIC_ALL counts as wanting both reading and writing.
    auto wantsRead = [](DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL)) != 0; };
    auto wantsWrite = [](DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; };
    auto refuses = [&](DWORD access, DWORD share) {
        return (wantsRead(access) && (share & FILE_SHARE_READ) == 0) ||
               (wantsWrite(access) && (share & FILE_SHARE_WRITE) == 0);
    };
    // Example: an open with GENERIC_READ and FILE_SHARE_READ, then a new one wanting
    // GENERIC_WRITE: the first open's share mode lacks FILE_SHARE_WRITE, so this is a conflict.
    return refuses(accessA, shareB) || refuses(accessB, shareA);
}

} // namespace

ParallelDevice::ParallelDevice(std::shared_ptr<testing::ParallelPeer> peer) : PeerDevice(std::move(peer)) {}

// --- calls on the host's handle ---------------------------------------------

std::shared_ptr<DeviceChannel> ParallelDevice::open(DWORD desiredAccess, DWORD& error) {
    // A share mode of 0 fails against any existing open that wants reading or writing.
    return openShared(desiredAccess, 0, error);
}

std::shared_ptr<DeviceChannel> ParallelDevice::openShared(DWORD desiredAccess, DWORD shareMode, DWORD& error) {
    Lock lock(mutex_);
    // An unplugged device or a fault a test set wins over the sharing check.
    if (DWORD refusal = openRefusal()) {
        error = refusal;
        return nullptr;
    }
    for (const auto& entry : opens_) {
        if (sharingConflicts(entry.second.access, entry.second.shareMode, desiredAccess, shareMode)) {
            error = ERROR_SHARING_VIOLATION;
            return nullptr;
        }
    }
    // Numbers start at 1 and are never reused, so a stale channel's number finds no entry in
    // opens_.
    const std::uint64_t number = ++openNumber_;
    opens_[number] = Open{desiredAccess, shareMode};
    // Counts every successful open and is never lowered by close; isOpen tells whether any open
    // remains.
    ++opensMade_;
    return std::make_shared<ParallelChannel>(shared_from_this(), number, desiredAccess);
}

void ParallelDevice::close(std::uint64_t openNumber) {
    Lock lock(mutex_);
    // An unknown number, or a second close of the same open, changes nothing.
    if (opens_.erase(openNumber) == 0)
        return;
    if (opens_.empty())
        input_.clear(); // what the printer sent and nobody read is gone
    // Wakes reads waiting on this open, which then see it gone and end with
    // ERROR_OPERATION_ABORTED.
    changed_.notify_all();
}

// Callers hold mutex_: write and control take it themselves, and readOpen takes it before calling
// the lambda.
DWORD ParallelDevice::callError(std::uint64_t openNumber) const { return callErrorFor(opens_.count(openNumber) != 0); }

DWORD ParallelDevice::read(std::uint64_t openNumber, std::uint8_t* buffer, DWORD wanted, DWORD& done) {
    // The time-outs shape a read as on a COM port.
    return readOpen([&] { return callError(openNumber); }, buffer, wanted, done,
                    [&] { return waitErrorFor(opens_.count(openNumber) != 0); });
}

DWORD ParallelDevice::write(std::uint64_t openNumber, const std::uint8_t* data, DWORD size, DWORD& done) {
    done = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // A zero-byte write succeeds without reaching the peer.
    if (size == 0)
        return ERROR_SUCCESS;
    const std::size_t taken = callPeer(lock, [&](testing::ParallelPeer* peer) {
        // The clamp keeps a peer that reports more than it was given from pushing done past size;
        // with no peer nothing is taken, so any non-empty write ends with ERROR_BUSY.
        return peer ? std::min<std::size_t>(peer->received(data, size), size) : 0;
    });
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
    // Checked before the switch, so a fault a test set applies to any code, known or not.
    if (DWORD error = requestError(code))
        return error;
    switch (code) {
    case kSetTimeoutsRequest: {
        COMMTIMEOUTS requested;
        if (DWORD error = requestedTimeouts(in, inSize, requested))
            return error;
        // storeTimeouts may refuse by a test's fault or by validTimeouts; only on success do later
        // reads use the new values.
        return storeTimeouts(requested);
    }
    case IOCTL_PAR_QUERY_INFORMATION:
        return answerQueryInformation(out, outSize, returned, [&](UCHAR& status) -> DWORD {
            status = callPeer(lock, [](testing::ParallelPeer* peer) {
                // With no peer attached, the status reports PARALLEL_NOT_CONNECTED.
                return peer ? peer->status() : static_cast<std::uint8_t>(PARALLEL_NOT_CONNECTED);
            });
            ++statusQueries_;
            return ERROR_SUCCESS;
        });
    case IOCTL_PAR_SET_INFORMATION:
        // Auto-feed has no effect on this printer.
        return answerSetInformation(in, inSize, [&]() -> DWORD {
            // resetPeer also clears the input queue, even when no peer is attached.
            resetPeer(lock, [](testing::ParallelPeer& peer) { peer.init(); });
            ++initPulses_;
            return ERROR_SUCCESS;
        });
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// --- the far end ------------------------------------------------------------

void ParallelDevice::unplug() { unplugPeer(); }

void ParallelDevice::send(const std::uint8_t* data, std::size_t size) {
    // Bytes are dropped while no open exists, so nothing queues up for a later open.
    queueInput(data, size, [&] { return !opens_.empty(); });
}

void ParallelDevice::failCalls(unsigned long error) { setCallError(error); }
void ParallelDevice::failOpens(unsigned long error) { setOpenError(error); }
void ParallelDevice::failRequest(unsigned long code, unsigned long error) { setRequestError(code, error); }
COMMTIMEOUTS ParallelDevice::timeouts() const { return currentTimeouts(); }
std::size_t ParallelDevice::pendingInput() const { return queuedInput(); }

// The number of opens ever made, not those still open.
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
