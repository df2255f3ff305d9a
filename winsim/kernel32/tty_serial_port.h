// A COM port the device map puts on one of the machine's ttys (a serial
// port, a USB serial adapter, a pseudo-terminal): the line settings over
// termios, the modem lines over the tty's modem requests, the read and write
// time-outs over poll.
#pragma once

#include "comm_port.h"
#include "device_namespace.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace winsim {

class TtySerialPort final : public DeviceChannel, public CommPort {
  public:
    // Null with the error when the tty does not open: missing, not a tty
    // (ERROR_FILE_NOT_FOUND), held by another program or not ours to open
    // (ERROR_ACCESS_DENIED).
    static std::shared_ptr<DeviceChannel> open(const std::string& path, DWORD desiredAccess, DWORD& error);
    ~TtySerialPort() override;
    TtySerialPort(const TtySerialPort&) = delete;
    TtySerialPort& operator=(const TtySerialPort&) = delete;

    // DeviceChannel
    DWORD read(void* buffer, DWORD size, DWORD& done) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done) override;
    void close() override;

    // CommPort
    DWORD setQueueSizes(DWORD input, DWORD output) override;
    DWORD purge(DWORD flags) override;
    DWORD getLineSettings(DCB& dcb) override;
    DWORD setLineSettings(const DCB& dcb) override;
    DWORD getTimeouts(COMMTIMEOUTS& timeouts) override;
    DWORD setTimeouts(const COMMTIMEOUTS& timeouts) override;
    DWORD modemStatus(DWORD& status) override;
    DWORD escape(DWORD function) override;
    DWORD queuedBytes(DWORD& input, DWORD& output) override;

  private:
    TtySerialPort(int fd, DWORD access);
    // Waits for `events` on the tty until `deadlineMs` (monotonic; 0: no
    // limit) or a wake on `wake`: ERROR_SUCCESS when the tty is ready or the
    // time ran out (`timedOut` says which), else the error that ends the call.
    DWORD waitFor(short events, int wake, std::uint64_t deadlineMs, bool& timedOut);
    DWORD setModemLine(int line, bool on);
    void wake(int fd);

    const int fd_;
    const int readWake_;
    const int writeWake_;
    const DWORD access_;
    std::atomic<bool> closed_{false};
    std::atomic<std::uint64_t> readAborts_{0};
    std::atomic<std::uint64_t> writeAborts_{0};

    std::mutex mutex_;
    DCB dcb_;
    COMMTIMEOUTS timeouts_{};
    // A tty without modem lines (a pseudo-terminal) keeps DTR and RTS here
    // and reports them looped back as DSR and CTS.
    bool modemLines_ = true;
    bool dtr_ = true;
    bool rts_ = true;
};

} // namespace winsim
