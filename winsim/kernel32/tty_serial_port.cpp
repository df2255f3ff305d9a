/*
 * Drives a tty as a COM port. open takes the tty exclusively, reads its present termios as the
 * starting DCB and reapplies it raw. Reads and writes loop over the non-blocking descriptor,
 * sleeping in waitFor's poll until data arrives, the time-out runs out or a wake comes. Each call
 * snapshots the time-outs under mutex_ and the abort counter on entry. purge bumps a counter and
 * close sets closed_, each writing to an eventfd so that a poll in progress returns and the loop
 * sees the change. Modem lines go through ioctl, or are kept in dtr_ and rts_ when the tty has
 * none.
 */
#include "tty_serial_port.h"

#include "host_kernel.h"
#include "kernel_object.h"
#include "serial_line_settings.h"
#include "serial_timeouts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace winsim {
namespace {

struct Speed {
    DWORD baud;
    speed_t code;
};

// Only these rates can be set; speedCode fails on any other rate, and baudOf reads an unknown code
// as 9600.
constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {2000000, B2000000}, {4000000, B4000000},
};

// A linear search by baud; code is left untouched when the rate is not listed.
bool speedCode(DWORD baud, speed_t& code) {
    for (const Speed& speed : kSpeeds) {
        if (speed.baud == baud) {
            code = speed.code;
            return true;
        }
    }
    return false;
}

DWORD baudOf(speed_t code) {
    for (const Speed& speed : kSpeeds) {
        if (speed.code == code)
            return speed.baud;
    }
    // A speed outside the table, such as B0, is reported as 9600.
    return CBR_9600;
}

// The line settings a tty already has, as a DCB: what GetCommState reports
// before any SetCommState.
DCB settingsOf(const termios& t) {
    // Starting from initialLineSettings lets the fields termios has no word for keep their
    // defaults; only speed, size, parity, stop bits and CTS flow come from the tty.
    DCB dcb = initialLineSettings();
    dcb.BaudRate = baudOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    dcb.fParity = (t.c_cflag & PARENB) != 0;
    // Mark and space parity are not read back: a tty set to mark parity (PARODD with CMSPAR)
    // reports ODDPARITY, and one set to space parity reports EVENPARITY.
    dcb.Parity = (t.c_cflag & PARENB) == 0 ? NOPARITY : (t.c_cflag & PARODD) != 0 ? ODDPARITY : EVENPARITY;
    dcb.StopBits = (t.c_cflag & CSTOPB) != 0 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    return dcb;
}

// A raw 8-bit line as the DCB asks it: no echo, no line editing, no
// translation, reads that never block (the time-outs are ours).
DWORD applySettings(int fd, const DCB& dcb) {
    // B9600 only initialises the variable; a rate not in kSpeeds returns before the variable is
    // used.
    speed_t speed = B9600;
    if (!speedCode(dcb.BaudRate, speed))
        return ERROR_INVALID_PARAMETER; // a rate the tty driver has no code for
    // Starting from the present termios keeps the bits outside the ones set below as the driver
    // has them.
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return callErrorFromErrno(errno);
    cfmakeraw(&t);
    // CLOCAL ignores carrier detect, so reads do not depend on the modem lines; CREAD enables the
    // receiver.
    t.c_cflag |= CLOCAL | CREAD;
    // Every framing bit is cleared first so the DCB alone decides them; going from odd parity to
    // none leaves no PARODD behind.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize must be 5 to 8 to index this table (8 gives kSizes[3], CS8). settingsOf yields only
    // those sizes, and setLineSettings passes its request through checkLineSettings first.
    t.c_cflag |= kSizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY:
        t.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        t.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case SPACEPARITY:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (dcb.StopBits != ONESTOPBIT)
        t.c_cflag |= CSTOPB; // 1.5 stop bits with 5 data bits is what CSTOPB gives
    // CRTSCTS covers both directions, so either output CTS flow or RTS handshake turns on hardware
    // flow both ways.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        t.c_cflag |= CRTSCTS;
    // Software flow is cleared and then set per direction: fOutX makes the tty obey XON/XOFF on
    // output, and fInX makes it send them as its input fills.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    if (dcb.fOutX)
        t.c_iflag |= IXON;
    if (dcb.fInX)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    // With VMIN 1 a read of a non-blocking tty that has nothing fails with
    // EAGAIN, so a read of 0 bytes means the line hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return callErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

// A modem request the tty driver does not serve: a pseudo-terminal.
bool noModemLines(int error) { return error == ENOTTY || error == EINVAL; }

} // namespace

std::shared_ptr<DeviceChannel> TtySerialPort::open(const std::string& path, DWORD desiredAccess, DWORD& error) {
    // O_NONBLOCK keeps open from waiting on carrier detect and makes every read and write return
    // at once. O_NOCTTY keeps the tty from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = openErrorFromErrno(errno);
        return nullptr;
    }
    // From here the port owns the descriptor: an open that fails closes it.
    std::shared_ptr<TtySerialPort> port(new TtySerialPort(fd, desiredAccess));
    // A path that opens but is not a terminal, such as a plain file, is reported as no port.
    if (!isatty(fd)) {
        error = ERROR_FILE_NOT_FOUND; // no COM port there
        return nullptr;
    }
    // One program at a time, as a COM port is: the lock holds against every
    // opener (TIOCEXCL does not hold against root), TIOCEXCL against those
    // that do not ask for the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        // A lock held by another opener fails with EWOULDBLOCK, which is passed on as EBUSY.
        error = openErrorFromErrno(errno == EWOULDBLOCK ? EBUSY : errno);
        return nullptr;
    }
    // The eventfds were made in the constructor, and one that failed holds -1.
    if (port->readWake_ < 0 || port->writeWake_ < 0) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        error = callErrorFromErrno(errno);
        return nullptr;
    }
    // The DCB starts as what the tty already had, so GetCommState before any SetCommState shows
    // the present line.
    port->dcb_ = settingsOf(t);
    // The settings are reapplied at once so the tty is raw from the first read, even if
    // SetCommState is never called.
    if ((error = applySettings(fd, port->dcb_)) != ERROR_SUCCESS)
        return nullptr;
    // Drops anything queued in either direction before this open.
    tcflush(fd, TCIOFLUSH);
    // DTR and RTS on while the port is open, as a COM port's driver does.
    int lines = TIOCM_DTR | TIOCM_RTS;
    // Only ENOTTY or EINVAL, as from a pseudo-terminal, switch to the kept values; any other
    // failure leaves modemLines_ true, and the open still succeeds.
    if (::ioctl(fd, TIOCMBIS, &lines) != 0)
        port->modemLines_ = !noModemLines(errno);
    error = ERROR_SUCCESS;
    return port;
}

TtySerialPort::TtySerialPort(int fd, DWORD access)
    : fd_(fd), readWake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), writeWake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      access_(access), dcb_(initialLineSettings()) {}

TtySerialPort::~TtySerialPort() {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_); // lets go of the lock; the driver drops DTR
    // Only the eventfds that were made are closed; a failed one holds -1.
    for (int wake : {readWake_, writeWake_}) {
        if (wake >= 0)
            ::close(wake);
    }
}

// Adds one to the eventfd counter, which makes it readable so that a poll on it returns; a failed
// write is ignored.
void TtySerialPort::wake(int fd) {
    const std::uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
}

// The flag is set before the wakes, so a read or write woken by them sees closed_ and returns
// ERROR_OPERATION_ABORTED.
void TtySerialPort::close() {
    closed_ = true;
    wake(readWake_);
    wake(writeWake_);
}

DWORD TtySerialPort::waitFor(short events, int wake, std::uint64_t deadlineMs, bool& timedOut) {
    timedOut = false;
    int waitMs = -1;
    if (deadlineMs != 0) {
        const std::uint64_t now = monotonicMilliseconds();
        if (now >= deadlineMs) {
            timedOut = true;
            return ERROR_SUCCESS;
        }
        // poll takes an int, so the wait is capped at 0x7FFFFFFF ms; a deadline 1500 ms away waits
        // 1500.
        waitMs = static_cast<int>(std::min<std::uint64_t>(deadlineMs - now, 0x7FFFFFFF));
    }
    pollfd fds[2] = {{fd_, events, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, waitMs);
    // A signal interrupting poll is reported as success with timedOut false, so the caller simply
    // tries its read or write again.
    if (ready < 0)
        return errno == EINTR ? ERROR_SUCCESS : callErrorFromErrno(errno);
    if (ready == 0) {
        timedOut = true;
        return ERROR_SUCCESS;
    }
    // The wake count is drained so that the next poll does not return at once on a stale wake.
    if (fds[1].revents != 0) {
        std::uint64_t count = 0;
        (void)!::read(wake, &count, sizeof count);
    }
    // A hang-up or error counts only when the wanted event is not also set, so bytes still
    // buffered before a hang-up can be read.
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (fds[0].revents & events) == 0)
        return ERROR_DEVICE_NOT_CONNECTED; // the line went away
    return ERROR_SUCCESS;
}

DWORD TtySerialPort::read(void* buffer, DWORD size, DWORD& done) {
    done = 0;
    // A handle opened without read access fails before any byte is touched.
    if ((access_ & (GENERIC_READ | GENERIC_ALL)) == 0)
        return ERROR_ACCESS_DENIED;
    COMMTIMEOUTS timeouts{};
    {
        std::lock_guard<std::mutex> guard(mutex_);
        timeouts = timeouts_;
    }
    const ReadPlan plan = planRead(timeouts, size);
    const std::uint64_t start = monotonicMilliseconds();
    std::uint64_t lastByte = start;
    // Only purges made after this point abort this read; earlier ones are already in the snapshot.
    const std::uint64_t abortsAtStart = readAborts_;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (done < size) {
        if (closed_ || readAborts_ != abortsAtStart)
            return ERROR_OPERATION_ABORTED;
        // Reads straight away before any wait, so bytes already queued return without a poll.
        const ssize_t got = ::read(fd_, bytes + done, size - done);
        if (got > 0) {
            done += static_cast<DWORD>(got);
            lastByte = monotonicMilliseconds();
            continue;
        }
        // EAGAIN means nothing is waiting yet and EINTR means try again; any other error ends the
        // read.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return got == 0 ? ERROR_DEVICE_NOT_CONNECTED : callErrorFromErrno(errno); // hung up
        // This is checked only once the tty has nothing more, so a read that returns on its first
        // bytes still takes every byte already queued.
        if (plan.returnAtOnce || (plan.returnOnFirstBytes && done > 0))
            break;
        std::uint64_t deadline = 0;
        if (plan.hasTotal)
            deadline = start + plan.totalMs;
        // The interval runs from the last byte and starts only once a byte has come. For example,
        // with start at 900 and a total limit of 500 the deadline is 1400; with the last byte at
        // 1000 and an interval of 50, the wait ends at 1050.
        if (plan.hasInterval && done > 0) {
            const std::uint64_t intervalEnd = lastByte + plan.intervalMs;
            deadline = deadline == 0 ? intervalEnd : std::min(deadline, intervalEnd);
        }
        bool timedOut = false;
        if (DWORD error = waitFor(POLLIN, readWake_, deadline, timedOut))
            return error;
        // A time-out is not an error: the read succeeds with the bytes it has, possibly none.
        if (timedOut) {
            const ssize_t late = ::read(fd_, bytes + done, size - done); // bytes that came just in time
            if (late > 0)
                done += static_cast<DWORD>(late);
            break;
        }
    }
    return ERROR_SUCCESS;
}

DWORD TtySerialPort::write(const void* buffer, DWORD size, DWORD& done) {
    done = 0;
    if ((access_ & (GENERIC_WRITE | GENERIC_ALL)) == 0)
        return ERROR_ACCESS_DENIED;
    COMMTIMEOUTS timeouts{};
    {
        std::lock_guard<std::mutex> guard(mutex_);
        timeouts = timeouts_;
    }
    // writeTimeLimit says whether the time-outs cap this write, and by how many ms.
    std::uint64_t limitMs = 0;
    const bool limited = writeTimeLimit(timeouts, size, limitMs);
    // The limit is at least 1 ms, because a deadline of 0 means no limit to waitFor; a computed
    // limit of 0 still times out, after 1 ms.
    const std::uint64_t deadline = limited ? monotonicMilliseconds() + std::max<std::uint64_t>(limitMs, 1) : 0;
    // As with read, only purges from here on abort this write.
    const std::uint64_t abortsAtStart = writeAborts_;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (done < size) {
        if (closed_ || writeAborts_ != abortsAtStart)
            return ERROR_OPERATION_ABORTED;
        const ssize_t went = ::write(fd_, bytes + done, size - done);
        if (went > 0) {
            done += static_cast<DWORD>(went);
            continue;
        }
        // A write of 0 bytes or EAGAIN means the driver's output queue is full, so the loop waits
        // for POLLOUT.
        if (went < 0 && errno != EAGAIN && errno != EINTR)
            return callErrorFromErrno(errno);
        bool timedOut = false;
        if (DWORD error = waitFor(POLLOUT, writeWake_, deadline, timedOut))
            return error;
        if (timedOut)
            break; // a successful write of the bytes that went
    }
    return ERROR_SUCCESS;
}

DWORD TtySerialPort::setQueueSizes(DWORD, DWORD) {
    return ERROR_SUCCESS; // the tty driver's buffers have sizes of their own
}

DWORD TtySerialPort::purge(DWORD flags) {
    constexpr DWORD kKnown = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    // Zero or any unknown bit rejects the whole call before anything is flushed.
    if (flags == 0 || (flags & ~kKnown) != 0)
        return ERROR_INVALID_PARAMETER;
    // The clears come before the aborts, and a failed flush returns before any abort is signalled.
    if ((flags & PURGE_RXCLEAR) != 0 && tcflush(fd_, TCIFLUSH) != 0)
        return callErrorFromErrno(errno);
    if ((flags & PURGE_TXCLEAR) != 0 && tcflush(fd_, TCOFLUSH) != 0)
        return callErrorFromErrno(errno);
    // The counter bump aborts only reads already in progress; the wake pulls such a read out of
    // poll at once.
    if ((flags & PURGE_RXABORT) != 0) {
        ++readAborts_;
        wake(readWake_);
    }
    if ((flags & PURGE_TXABORT) != 0) {
        ++writeAborts_;
        wake(writeWake_);
    }
    return ERROR_SUCCESS;
}

DWORD TtySerialPort::getLineSettings(DCB& dcb) {
    std::lock_guard<std::mutex> guard(mutex_);
    dcb = dcb_;
    return ERROR_SUCCESS;
}

// The termios are applied before dcb_ changes, so a failure leaves the stored DCB as it was.
DWORD TtySerialPort::setLineSettings(const DCB& requested) {
    if (DWORD error = checkLineSettings(requested))
        return error;
    std::lock_guard<std::mutex> guard(mutex_);
    // Kept to see which control modes changed.
    const DCB previous = dcb_;
    const DCB stored = storedLineSettings(requested);
    if (DWORD error = applySettings(fd_, stored))
        return error;
    dcb_ = stored;
    // A control mode drives its line when it changes, as on a COM port;
    // handshake modes the tty cannot do hold the line on.
    if (dcb_.fDtrControl != previous.fDtrControl)
        setModemLine(TIOCM_DTR, dcb_.fDtrControl != DTR_CONTROL_DISABLE);
    // RTS is on for ENABLE and HANDSHAKE and off for any other mode, such as TOGGLE; DTR is on for
    // every mode but DISABLE.
    if (dcb_.fRtsControl != previous.fRtsControl)
        setModemLine(TIOCM_RTS, dcb_.fRtsControl == RTS_CONTROL_ENABLE || dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE);
    return ERROR_SUCCESS;
}

DWORD TtySerialPort::getTimeouts(COMMTIMEOUTS& timeouts) {
    std::lock_guard<std::mutex> guard(mutex_);
    timeouts = timeouts_;
    return ERROR_SUCCESS;
}

// An invalid request is rejected before the lock, leaving the time-outs unchanged.
DWORD TtySerialPort::setTimeouts(const COMMTIMEOUTS& timeouts) {
    if (!validTimeouts(timeouts))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(mutex_);
    timeouts_ = timeouts; // applies to the calls that start from now on
    return ERROR_SUCCESS;
}

// With the lock held.
DWORD TtySerialPort::setModemLine(int line, bool on) {
    (line == TIOCM_DTR ? dtr_ : rts_) = on;
    // The value is recorded before this check, so a tty without modem lines still reports it
    // through modemStatus.
    if (!modemLines_)
        return ERROR_SUCCESS;
    // TIOCMBIS sets and TIOCMBIC clears only the bits given, leaving the other lines alone.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return ERROR_SUCCESS;
    return callErrorFromErrno(errno);
}

DWORD TtySerialPort::modemStatus(DWORD& status) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The lines are looped back: RTS reads as CTS and DTR as DSR, while ring and carrier always
    // read off.
    if (!modemLines_) {
        status = (rts_ ? MS_CTS_ON : 0u) | (dtr_ ? MS_DSR_ON : 0u);
        return ERROR_SUCCESS;
    }
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0)
        return callErrorFromErrno(errno);
    // Carrier detect maps to MS_RLSD_ON.
    status = ((lines & TIOCM_CTS) != 0 ? MS_CTS_ON : 0u) | ((lines & TIOCM_DSR) != 0 ? MS_DSR_ON : 0u) |
             ((lines & TIOCM_RI) != 0 ? MS_RING_ON : 0u) | ((lines & TIOCM_CD) != 0 ? MS_RLSD_ON : 0u);
    return ERROR_SUCCESS;
}

DWORD TtySerialPort::escape(DWORD function) {
    std::lock_guard<std::mutex> guard(mutex_);
    int result = 0;
    switch (function) {
    // SETXOFF suspends the tty's output as if XOFF had come in; SETXON restarts it.
    case SETXOFF:
    case SETXON:
        result = tcflow(fd_, function == SETXOFF ? TCOOFF : TCOON);
        break;
    case SETRTS:
    case CLRRTS:
        if (dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE)
            return ERROR_INVALID_PARAMETER; // the driver owns the line
        return setModemLine(TIOCM_RTS, function == SETRTS);
    case SETDTR:
    case CLRDTR:
        if (dcb_.fDtrControl == DTR_CONTROL_HANDSHAKE)
            return ERROR_INVALID_PARAMETER;
        return setModemLine(TIOCM_DTR, function == SETDTR);
    case RESETDEV:
        return ERROR_SUCCESS; // nothing to reset on a serial port
    // The break holds until CLRBREAK.
    case SETBREAK:
        result = ::ioctl(fd_, TIOCSBRK);
        break;
    case CLRBREAK:
        result = ::ioctl(fd_, TIOCCBRK);
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    return result == 0 ? ERROR_SUCCESS : callErrorFromErrno(errno);
}

DWORD TtySerialPort::queuedBytes(DWORD& input, DWORD& output) {
    int waiting = 0;
    int unsent = 0;
    // FIONREAD counts bytes received and not yet read, and TIOCOUTQ counts bytes written but not
    // yet sent; if either fails, the call fails.
    if (::ioctl(fd_, FIONREAD, &waiting) != 0 || ::ioctl(fd_, TIOCOUTQ, &unsent) != 0)
        return callErrorFromErrno(errno);
    input = static_cast<DWORD>(waiting);
    output = static_cast<DWORD>(unsent);
    return ERROR_SUCCESS;
}

} // namespace winsim
