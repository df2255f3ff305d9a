/*
 * Simulates a COM port whose host side (the calls on an open handle) and far-end side (the
 * testing::SerialLine calls) share one state guarded by mutex_. Each successful open gets a new
 * number from openNumber_, and host calls pass it to callError, so a channel from an earlier open
 * fails once the port is closed or reopened. Blocking reads and writes wait on changed_, and each
 * change that could release them notifies it. Purges raise abort counters that a waiting call
 * compares with the value it saw at its start. Written bytes and DTR changes reach the peer
 * through callPeer.
 */
#include "serial_device.h"

#include "serial_line_settings.h"
#include "serial_timeouts.h"

#include <algorithm>

namespace winsim {

// dcb_ starts from initialLineSettings and is kept across opens, so GetCommState before any
// SetCommState reports 9600 baud, 8 data bits, no parity, one stop bit.
SerialDevice::SerialDevice(std::shared_ptr<testing::SerialPeer> peer)
    : PeerDevice(std::move(peer)), dcb_(initialLineSettings()) {}

// --- calls on the host's handle ---------------------------------------------

std::shared_ptr<DeviceChannel> SerialDevice::open(DWORD desiredAccess, DWORD& error) {
    Lock lock(mutex_);
    if (unplugged_) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (open_) {
        // Serial ports are exclusive, whatever sharing the caller allows.
        error = ERROR_ACCESS_DENIED;
        // Refused opens leave the current open untouched; only the count records them.
        ++refusedOpens_;
        return nullptr;
    }
    open_ = true;
    // The channel keeps this number; openNumber_ also serves as the count of successful opens.
    const std::uint64_t number = ++openNumber_;
    // A new open starts with no queued input, no write in progress, no break and no XOFF, while
    // line settings and queue sizes stay as the last open left them.
    input_.clear();
    writing_ = false;
    break_ = false;
    xoff_ = false;
    // Only the enable and handshake modes raise RTS; every other mode leaves it low.
    rts_ = dcb_.fRtsControl == RTS_CONTROL_ENABLE || dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE;
    // DTR goes on for every mode but disable; setDtr tells the peer only on a real change.
    setDtr(lock, dcb_.fDtrControl != DTR_CONTROL_DISABLE);
    return std::make_shared<SerialChannel>(shared_from_this(), number, desiredAccess);
}

void SerialDevice::close(std::uint64_t openNumber) {
    Lock lock(mutex_);
    // A close from a stale channel, whose port was since reopened, changes nothing.
    if (!open_ || openNumber != openNumber_)
        return;
    open_ = false;
    rts_ = false;
    break_ = false;
    input_.clear();
    changed_.notify_all(); // calls still waiting end
    // DTR drops after the rest of the state is reset, because setDtr calls the peer.
    setDtr(lock, false);
}

DWORD SerialDevice::callError(std::uint64_t openNumber) const {
    // callErrorFor is told only whether this handle is the current open.
    return callErrorFor(open_ && openNumber == openNumber_);
}

DWORD SerialDevice::waitError(std::uint64_t openNumber, std::uint64_t abortsAtStart, std::uint64_t aborts) const {
    // A waiting call also ends once a purge abort for its direction happened after it started.
    return waitErrorFor(open_ && openNumber == openNumber_ && aborts == abortsAtStart);
}

DWORD SerialDevice::read(std::uint64_t openNumber, std::uint8_t* buffer, DWORD wanted, DWORD& done) {
    done = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // Snapshotting the counter lets a PURGE_RXABORT end only the reads already waiting.
    const std::uint64_t abortsAtStart = readAborts_;
    // readInput applies the current time-outs and asks the lambda again after each wake-up.
    return readInput(lock, timeouts_, buffer, wanted, done,
                     [&] { return waitError(openNumber, abortsAtStart, readAborts_); });
}

DWORD SerialDevice::control(std::uint64_t openNumber, DWORD, const void*, DWORD, void*, DWORD, DWORD& returned) {
    returned = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // No control code is recognised: every code on a valid open gets ERROR_INVALID_FUNCTION.
    return ERROR_INVALID_FUNCTION;
}

bool SerialDevice::outputFlows() const {
    // Output halts while the far end holds it, during break, after XOFF, or when CTS or DSR flow
    // control is on and that line is low; for example, fOutxCtsFlow set with cts_ false gives
    // false.
    return !held_ && !break_ && !xoff_ && !(dcb_.fOutxCtsFlow && !cts_) && !(dcb_.fOutxDsrFlow && !dsr_);
}

DWORD SerialDevice::write(std::uint64_t openNumber, const std::uint8_t* data, DWORD size, DWORD& done) {
    done = 0;
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // An empty write succeeds at once without taking the write turn.
    if (size == 0)
        return ERROR_SUCCESS;
    std::uint64_t limitMs = 0;
    const bool limited = writeTimeLimit(timeouts_, size, limitMs);
    // One deadline covers both the wait for the write turn and the flow-control waits; for
    // example, multiplier 10, constant 100 and 5 bytes give 150 ms. Without a limit limitMs stays
    // 0 and the deadline is never used.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    const std::uint64_t abortsAtStart = writeAborts_;

    // One write at a time goes out, so that the peer sees each write's bytes together.
    while (writing_) {
        // A close or PURGE_TXABORT while queued behind another write ends this one with the wait
        // error.
        if (DWORD error = waitError(openNumber, abortsAtStart, writeAborts_))
            return error;
        if (!limited)
            changed_.wait(lock);
        else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && writing_)
            return ERROR_SUCCESS; // timed out before a byte went
    }
    writing_ = true;
    // The shape may take fewer bytes than size and may carry an error reported once all taken
    // bytes went out.
    const WriteShape shape = shapeWrite(size);
    DWORD error = ERROR_SUCCESS;
    while (done < shape.taken) {
        error = waitError(openNumber, abortsAtStart, writeAborts_);
        if (error != ERROR_SUCCESS)
            break;
        if (!outputFlows()) {
            if (!limited)
                changed_.wait(lock);
            else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !outputFlows())
                break; // timed out: a successful write of the bytes that went
            continue;
        }
        // The output queue's size is what goes to the line in one piece.
        const DWORD chunk = outputQueueSize_ == 0 ? shape.taken - done : std::min(shape.taken - done, outputQueueSize_);
        // writing_ stays set throughout, so no other write's bytes come between this write's
        // chunks.
        callPeer(lock, [&](testing::SerialPeer* peer) {
            if (peer)
                peer->received(data + done, chunk);
        });
        done += chunk;
    }
    writing_ = false;
    // Wakes writes queued for the turn.
    changed_.notify_all();
    // The shape's error counts only when all taken bytes went out; a time-out or abort error comes
    // first.
    if (error == ERROR_SUCCESS && done == shape.taken)
        error = shape.error;
    return error;
}

DWORD SerialDevice::setQueueSizes(std::uint64_t openNumber, DWORD input, DWORD output) {
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    inputQueueSize_ = input;
    // The output size sets the chunk size that write hands the peer at once.
    outputQueueSize_ = output;
    return ERROR_SUCCESS;
}

DWORD SerialDevice::purge(std::uint64_t openNumber, DWORD flags) {
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    constexpr DWORD kKnown = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    // An empty or unknown flag set is refused before anything changes.
    if (flags == 0 || (flags & ~kKnown) != 0)
        return ERROR_INVALID_PARAMETER;
    if (flags & PURGE_RXCLEAR)
        input_.clear();
    // PURGE_TXCLEAR has nothing to drop: bytes wait for the line inside the
    // write that brought them, never in a queue of their own.
    if (flags & PURGE_RXABORT)
        ++readAborts_;
    // The abort counters end only calls waiting now; later calls snapshot the new value.
    if (flags & PURGE_TXABORT)
        ++writeAborts_;
    ++purges_;
    // Transmit purges are counted even though PURGE_TXCLEAR drops nothing.
    if (flags & (PURGE_TXABORT | PURGE_TXCLEAR))
        ++outputPurges_;
    changed_.notify_all();
    return ERROR_SUCCESS;
}

DWORD SerialDevice::getLineSettings(std::uint64_t openNumber, DCB& dcb) {
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    dcb = dcb_;
    return ERROR_SUCCESS;
}

DWORD SerialDevice::setLineSettings(std::uint64_t openNumber, const DCB& requested) {
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    // Checked before any change, so a refused DCB leaves the settings as they were.
    if (DWORD error = checkLineSettings(requested))
        return error;
    const DCB previous = dcb_;
    dcb_ = storedLineSettings(requested);
    // A control mode drives its line when it changes; otherwise the line keeps
    // what EscapeCommFunction made of it.
    if (dcb_.fRtsControl != previous.fRtsControl)
        rts_ = dcb_.fRtsControl == RTS_CONTROL_ENABLE || dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE;
    changed_.notify_all(); // flow control may have changed
    // DTR moves last, since setDtr calls the peer.
    if (dcb_.fDtrControl != previous.fDtrControl)
        setDtr(lock, dcb_.fDtrControl != DTR_CONTROL_DISABLE);
    return ERROR_SUCCESS;
}

DWORD SerialDevice::getTimeouts(std::uint64_t openNumber, COMMTIMEOUTS& timeouts) {
    // The open check is passed as a callback and run by timeoutsOfOpen.
    return timeoutsOfOpen([&] { return callError(openNumber); }, timeouts);
}

DWORD SerialDevice::setTimeouts(std::uint64_t openNumber, const COMMTIMEOUTS& timeouts) {
    return setTimeoutsOfOpen([&] { return callError(openNumber); }, timeouts);
}

DWORD SerialDevice::modemStatus(std::uint64_t openNumber, DWORD& status) {
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    ++modemStatusReads_;
    // For example, CTS and RLSD on give MS_CTS_ON | MS_RLSD_ON.
    status = (cts_ ? MS_CTS_ON : 0u) | (dsr_ ? MS_DSR_ON : 0u) | (ring_ ? MS_RING_ON : 0u) | (rlsd_ ? MS_RLSD_ON : 0u);
    return ERROR_SUCCESS;
}

DWORD SerialDevice::escape(std::uint64_t openNumber, DWORD function) {
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    switch (function) {
    case SETXOFF:
    case SETXON:
        xoff_ = function == SETXOFF; // as if the far end had sent XOFF / XON
        break;
    case SETRTS:
    case CLRRTS:
        if (dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE)
            return ERROR_INVALID_PARAMETER; // the driver owns the line
        rts_ = function == SETRTS;
        break;
    case SETDTR:
    case CLRDTR:
        if (dcb_.fDtrControl == DTR_CONTROL_HANDSHAKE)
            return ERROR_INVALID_PARAMETER;
        // Returns here without notifying, since DTR does not gate output.
        setDtr(lock, function == SETDTR);
        return ERROR_SUCCESS;
    case RESETDEV:
        break; // nothing to reset on a serial port
    case SETBREAK:
    case CLRBREAK:
        break_ = function == SETBREAK; // output stops while the line is held in break
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    // XOFF, RTS and break changes may start or stop output, so waiting writes look again.
    changed_.notify_all();
    return ERROR_SUCCESS;
}

DWORD SerialDevice::queuedBytes(std::uint64_t openNumber, DWORD& input, DWORD& output) {
    Lock lock(mutex_);
    if (DWORD error = callError(openNumber))
        return error;
    input = static_cast<DWORD>(input_.size());
    output = 0; // bytes wait inside the write that brought them
    return ERROR_SUCCESS;
}

void SerialDevice::setDtr(Lock& lock, bool on) {
    // The peer sees only transitions, never a repeat of the current level.
    if (dtr_ == on)
        return;
    dtr_ = on;
    callPeer(lock, [&](testing::SerialPeer* peer) {
        if (peer)
            peer->dtrChanged(on);
    });
}

// --- the far end ------------------------------------------------------------

void SerialDevice::unplug() { unplugPeer(); }

void SerialDevice::send(const std::uint8_t* data, std::size_t size) {
    // Bytes enter the input queue only while the port is open and, with DSR sensitivity on, while
    // DSR is high.
    queueInput(data, size, [&] { return open_ && !(dcb_.fDsrSensitivity && !dsr_); });
}

void SerialDevice::setLineFlag(bool& flag, bool on) {
    Lock lock(mutex_);
    flag = on;
    // The same wake-up serves held_, which also gates output.
    changed_.notify_all(); // CTS and DSR may let output flow
}

void SerialDevice::setCts(bool on) { setLineFlag(cts_, on); }
void SerialDevice::setDsr(bool on) { setLineFlag(dsr_, on); }
void SerialDevice::setRing(bool on) { setLineFlag(ring_, on); }
void SerialDevice::setRlsd(bool on) { setLineFlag(rlsd_, on); }
void SerialDevice::holdOutput(bool held) { setLineFlag(held_, held); }

void SerialDevice::failCalls(unsigned long error) { setCallError(error); }

DCB SerialDevice::lineSettings() const {
    Lock lock(mutex_);
    return dcb_;
}

COMMTIMEOUTS SerialDevice::timeouts() const { return currentTimeouts(); }

bool SerialDevice::dtr() const {
    Lock lock(mutex_);
    return dtr_;
}

bool SerialDevice::rts() const {
    Lock lock(mutex_);
    return rts_;
}

bool SerialDevice::breakOn() const {
    Lock lock(mutex_);
    return break_;
}

std::uint32_t SerialDevice::inputQueueSize() const {
    Lock lock(mutex_);
    return inputQueueSize_;
}

std::uint32_t SerialDevice::outputQueueSize() const {
    Lock lock(mutex_);
    return outputQueueSize_;
}

std::size_t SerialDevice::pendingInput() const { return queuedInput(); }

unsigned SerialDevice::purgeCount() const {
    Lock lock(mutex_);
    return purges_;
}

unsigned SerialDevice::outputPurgeCount() const {
    Lock lock(mutex_);
    return outputPurges_;
}

unsigned SerialDevice::modemStatusReads() const {
    Lock lock(mutex_);
    return modemStatusReads_;
}

bool SerialDevice::isOpen() const {
    Lock lock(mutex_);
    return open_;
}

unsigned SerialDevice::openCount() const {
    Lock lock(mutex_);
    // Counts successful opens only; a refused open does not advance openNumber_.
    return static_cast<unsigned>(openNumber_);
}

unsigned SerialDevice::refusedOpenCount() const {
    Lock lock(mutex_);
    return refusedOpens_;
}

} // namespace winsim
