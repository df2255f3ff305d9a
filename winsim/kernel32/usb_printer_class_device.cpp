/*
 * Models a USB printer-class device that a testing peer drives. Opens are numbered and refused
 * according to their share modes. Reads, writes and control requests wait in pending_ until input
 * arrives, the peer takes bytes, or a hold lifts. mutex_ guards the device state, while peerMutex_
 * serialises calls into the peer and the feeding of writes and is taken without mutex_ held.
 * Completions are gathered under mutex_ and handed to finish only after it is released. Each
 * UsbPrinterClassChannel is one open and carries its open number into every request.
 */
#include "usb_printer_class_device.h"

#include <algorithm>

namespace winsim {
namespace {

// The USB printer-class driver's requests.
constexpr DWORD kGetLptStatus = 0x220030;
constexpr DWORD kSoftReset = 0x220040;
// What CancelIo fails with when there is nothing it can cancel.
constexpr DWORD kErrorNotFound = 1168;

} // namespace

UsbPrinterClassDevice::UsbPrinterClassDevice(std::shared_ptr<testing::UsbPrinterClassPeer> peer, Names names)
    : names_(std::move(names)), peer_(std::move(peer)) {}

// Plain opens share read and write, so they are refused only by an exclusive open or the hold.
std::shared_ptr<DeviceChannel> UsbPrinterClassDevice::open(DWORD desiredAccess, DWORD& error) {
    return openShared(desiredAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, error);
}

std::shared_ptr<DeviceChannel> UsbPrinterClassDevice::openShared(DWORD, DWORD shareMode, DWORD& error) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (unplugged_) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // The driver serves one open at a time once any opener asks for no
    // sharing; the spooler holding it counts as such an opener.
    bool refused = heldElsewhere_ || (shareMode == 0 && !opens_.empty());
    // The open is refused when the hold is on, when this opener wants no sharing and another open
    // exists, or when any existing open asked for none. For example, an open with share 3 followed
    // by one with share 0 fails, and so does any open after one with share 0.
    for (const auto& open : opens_)
        refused = refused || open.second == 0;
    if (refused) {
        error = ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    // Each open takes the next number, so requests of a closed open never match a later open.
    const std::uint64_t number = ++openNumber_;
    opens_[number] = shareMode;
    ++opensMade_;
    return std::make_shared<UsbPrinterClassChannel>(shared_from_this(), number);
}

// Callers pass completions gathered under mutex_ and call this only after releasing it.
void UsbPrinterClassDevice::finish(const Completions& completions) {
    for (const Completion& c : completions)
        c.request->complete(c.error, c.count);
}

void UsbPrinterClassDevice::unplug() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (unplugged_)
            return; // plugged in under two names
        unplugged_ = true;
        input_.clear();
    }
    // Pending requests end as not connected and do not count as cancelled.
    endPending([](const Pending&) { return true; }, ERROR_DEVICE_NOT_CONNECTED, false);
    // Returns once a peer call in progress has ended.
    std::lock_guard<std::mutex> peerGuard(peerMutex_);
    // From here on, answerControl sees no peer.
    peer_.reset();
}

// Requests are selected with which under mutex_. Each ended request reports the bytes it had
// already moved, and only cancel counts into cancelled_.
void UsbPrinterClassDevice::endPending(const std::function<bool(const Pending&)>& which, DWORD error, bool cancelled) {
    Completions done;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (!which(*it)) {
                ++it;
                continue;
            }
            done.push_back({it->request, error, it->done});
            if (cancelled)
                ++cancelled_;
            it = pending_.erase(it);
        }
    }
    finish(done);
}

// Called with mutex_ held. Reads are served in queue order, one packet each, until input runs out.
// For example, a 10-byte packet with reads of 4 and then 8: the first read gets 4 bytes and the
// second gets the remaining 6.
void UsbPrinterClassDevice::serveReads(Completions& done) {
    for (auto it = pending_.begin(); it != pending_.end() && !input_.empty();) {
        if (it->kind != Kind::Read) {
            ++it;
            continue;
        }
        // One read takes one packet; what does not fit stays for the next.
        std::vector<std::uint8_t>& packet = input_.front();
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(it->size, packet.size()));
        std::copy_n(packet.begin(), count, it->buffer);
        packet.erase(packet.begin(), packet.begin() + count);
        if (packet.empty())
            input_.pop_front();
        done.push_back({it->request, ERROR_SUCCESS, count});
        it = pending_.erase(it);
    }
}

void UsbPrinterClassDevice::startRead(std::uint64_t openNumber, const std::shared_ptr<IoRequest>& request, void* buffer,
                                      DWORD size) {
    Completions done;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (unplugged_) {
            done.push_back({request, ERROR_DEVICE_NOT_CONNECTED, 0});
        } else if (size == 0) {
            // A zero-length read completes at once, even with no input, instead of waiting for a
            // packet.
            done.push_back({request, ERROR_SUCCESS, 0});
        } else {
            pending_.push_back(
                {Kind::Read, openNumber, request, static_cast<std::uint8_t*>(buffer), nullptr, size, 0, 0});
            serveReads(done);
        }
    }
    finish(done);
}

// A writeEnd_ of 0 means no limit. For example, with writeEnd_ 100 and a 250-byte write, the write
// counts as done at 100 bytes and completes with 100.
DWORD UsbPrinterClassDevice::writeEnd(const Pending& write) const {
    return writeEnd_ != 0 && writeEnd_ < write.size ? static_cast<DWORD>(writeEnd_) : write.size;
}

void UsbPrinterClassDevice::endWritesAfter(std::size_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    writeEnd_ = bytes;
}

// Called with peerMutex_ held. Feeds the first pending write to the peer outside mutex_, and moves
// on to the next write only when one completes; a peer that takes too few bytes leaves the write
// stalled until resume.
void UsbPrinterClassDevice::feedWrites(Completions& done) {
    for (;;) {
        std::shared_ptr<IoRequest> request;
        std::vector<std::uint8_t> rest; // a copy: a write cancelled meanwhile gives its buffer back
        {
            std::lock_guard<std::mutex> guard(mutex_);
            auto write =
                std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.kind == Kind::Write; });
            if (write == pending_.end() || unplugged_)
                return;
            // Only a thread holding peerMutex_ moves a write on; one ended
            // meanwhile (cancelled, closed) is found missing below.
            request = write->request;
            const DWORD end = writeEnd(*write);
            rest.assign(write->data + write->done, write->data + end);
        }
        // The peer's answer is capped at what was offered; with no peer, nothing is taken.
        const std::size_t taken = peer_ ? std::min(peer_->received(rest.data(), rest.size()), rest.size()) : 0;
        std::lock_guard<std::mutex> guard(mutex_);
        // The write is found again by its request, because the list may have changed while mutex_
        // was free.
        auto found =
            std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.request == request; });
        if (found == pending_.end())
            return; // cancelled while the peer took its bytes
        found->done += static_cast<DWORD>(taken);
        if (found->done < writeEnd(*found))
            return; // stalled
        done.push_back({found->request, ERROR_SUCCESS, found->done});
        pending_.erase(found);
    }
}

void UsbPrinterClassDevice::startWrite(std::uint64_t openNumber, const std::shared_ptr<IoRequest>& request,
                                       const void* data, DWORD size) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Completed at once without queueing: an unplugged device fails, and an empty write
        // succeeds with 0 bytes.
        if (unplugged_ || size == 0) {
            const DWORD error = unplugged_ ? ERROR_DEVICE_NOT_CONNECTED : ERROR_SUCCESS;
            request->complete(error, 0);
            return;
        }
        pending_.push_back(
            {Kind::Write, openNumber, request, nullptr, static_cast<const std::uint8_t*>(data), size, 0, 0});
    }
    Completions done;
    {
        // The write is fed at once; it may finish here or stay pending.
        std::lock_guard<std::mutex> peerGuard(peerMutex_);
        feedWrites(done);
    }
    finish(done);
}

// Called with peerMutex_ held. Status needs at least one output byte and is 0 with no peer; a soft
// reset also drops unread input; any other code gets ERROR_INVALID_FUNCTION.
DWORD UsbPrinterClassDevice::answerControl(DWORD code, std::uint8_t* out, DWORD outSize, DWORD& returned) {
    returned = 0;
    if (code == kGetLptStatus) {
        if (out == nullptr || outSize < 1)
            return ERROR_INSUFFICIENT_BUFFER;
        out[0] = peer_ ? peer_->portStatus() : 0;
        returned = 1;
        std::lock_guard<std::mutex> guard(mutex_);
        ++statusRequests_;
        return ERROR_SUCCESS;
    }
    if (code == kSoftReset) {
        if (peer_)
            peer_->softReset();
        std::lock_guard<std::mutex> guard(mutex_);
        ++softResets_;
        input_.clear();
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_FUNCTION;
}

void UsbPrinterClassDevice::startControl(std::uint64_t openNumber, const std::shared_ptr<IoRequest>& request,
                                         DWORD code, void* out, DWORD outSize) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (unplugged_) {
            request->complete(ERROR_DEVICE_NOT_CONNECTED, 0);
            return;
        }
        // While requests are held, control requests wait in pending_ until holdRequests(false);
        // reads and writes are not held.
        if (requestsHeld_) {
            pending_.push_back(
                {Kind::Control, openNumber, request, static_cast<std::uint8_t*>(out), nullptr, outSize, 0, code});
            return;
        }
    }
    DWORD returned = 0;
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> peerGuard(peerMutex_);
        error = answerControl(code, static_cast<std::uint8_t*>(out), outSize, returned);
    }
    request->complete(error, returned);
}

DWORD UsbPrinterClassDevice::cancel(std::uint64_t openNumber, std::thread::id thread) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // While cancel is refused, nothing is ended and the caller sees not found.
        if (cancelRefused_)
            return kErrorNotFound;
    }
    // Only this open's requests started by the given thread end, and each counts as cancelled.
    endPending([&](const Pending& p) { return p.openNumber == openNumber && p.request->starter() == thread; },
               ERROR_OPERATION_ABORTED, true);
    return ERROR_SUCCESS;
}

void UsbPrinterClassDevice::close(std::uint64_t openNumber) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (cancelRefused_) {
            // The requests outlive the handle; the open no longer counts.
            opens_.erase(openNumber);
            // The number is remembered so that refuseCancel(false) can end these requests later.
            closed_.insert(openNumber);
            return;
        }
    }
    // The requests are ended before the open is dropped, with their completions run outside
    // mutex_.
    endPending([&](const Pending& p) { return p.openNumber == openNumber; }, ERROR_OPERATION_ABORTED, false);
    std::lock_guard<std::mutex> guard(mutex_);
    opens_.erase(openNumber);
}

void UsbPrinterClassDevice::refuseCancel(bool refused) {
    std::set<std::uint64_t> closed;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        cancelRefused_ = refused;
        if (refused)
            return;
        // closed_ is taken and emptied under the lock, so each closed open's requests are ended
        // only once.
        closed.swap(closed_);
    }
    endPending([&](const Pending& p) { return closed.count(p.openNumber) != 0; }, ERROR_OPERATION_ABORTED, false);
}

unsigned UsbPrinterClassDevice::pendingRequests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<unsigned>(pending_.size());
}

void UsbPrinterClassDevice::send(const std::uint8_t* data, std::size_t size) {
    Completions done;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (unplugged_)
            return;
        // An empty packet is never queued, so every packet in input_ holds at least one byte.
        if (size == 0)
            return;
        // The packet is copied, and waiting reads are served from it at once.
        input_.emplace_back(data, data + size);
        serveReads(done);
    }
    finish(done);
}

// Retries a stalled write, for example after endWritesAfter raised the limit or the peer can take
// more.
void UsbPrinterClassDevice::resume() {
    Completions done;
    {
        std::lock_guard<std::mutex> peerGuard(peerMutex_);
        feedWrites(done);
    }
    finish(done);
}

void UsbPrinterClassDevice::holdRequests(bool held) {
    std::vector<Pending> released;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        requestsHeld_ = held;
        if (held)
            return;
        // Only control requests are released, in the order they were queued; each is answered
        // outside mutex_ and under peerMutex_.
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->kind == Kind::Control) {
                released.push_back(*it);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Pending& p : released) {
        DWORD returned = 0;
        DWORD error = ERROR_SUCCESS;
        {
            std::lock_guard<std::mutex> peerGuard(peerMutex_);
            error = answerControl(p.code, p.buffer, p.size, returned);
        }
        p.request->complete(error, returned);
    }
}

void UsbPrinterClassDevice::holdOpen(bool held) {
    std::lock_guard<std::mutex> guard(mutex_);
    heldElsewhere_ = held;
}

// Counts every open ever made, not only those still open.
unsigned UsbPrinterClassDevice::openCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return opensMade_;
}

unsigned UsbPrinterClassDevice::cancelledRequests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return cancelled_;
}

unsigned UsbPrinterClassDevice::softResets() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return softResets_;
}

unsigned UsbPrinterClassDevice::statusRequests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return statusRequests_;
}

bool UsbPrinterClassDevice::isOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return !opens_.empty();
}

// The bytes still unread across all packets.
std::size_t UsbPrinterClassDevice::pendingInput() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::size_t bytes = 0;
    for (const auto& packet : input_)
        bytes += packet.size();
    return bytes;
}

// Each channel call hands runToCompletion a function that starts the request on the device under
// this open's number.
DWORD UsbPrinterClassChannel::read(void* buffer, DWORD size, DWORD& done) {
    return runToCompletion(done, [&](const auto& request) { device_->startRead(openNumber_, request, buffer, size); });
}

DWORD UsbPrinterClassChannel::write(const void* buffer, DWORD size, DWORD& done) {
    return runToCompletion(done, [&](const auto& request) { device_->startWrite(openNumber_, request, buffer, size); });
}

// The input buffer is ignored; only the code and the output buffer reach the device.
DWORD UsbPrinterClassChannel::control(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD& returned) {
    return runToCompletion(
        returned, [&](const auto& request) { device_->startControl(openNumber_, request, code, out, outSize); });
}

} // namespace winsim
