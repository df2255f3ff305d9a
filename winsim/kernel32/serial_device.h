// A COM port of the simulated machine: the host's side (the calls on its
// handle) and the far end's side (testing::SerialLine) over one state.
#pragma once

#include "../testing/serial.h"
#include "peer_device.h"

#include <cstdint>

namespace winsim {

class SerialDevice final : public Device,
                           public testing::SerialLine,
                           private PeerDevice<testing::SerialPeer>,
                           public std::enable_shared_from_this<SerialDevice> {
  public:
    explicit SerialDevice(std::shared_ptr<testing::SerialPeer> peer);

    // Device
    std::shared_ptr<DeviceChannel> open(DWORD desiredAccess, DWORD& error) override;
    void unplug() override;

    // The host's calls, for the open numbered `openNumber`. Each returns
    // ERROR_SUCCESS or the call's error.
    DWORD read(std::uint64_t openNumber, std::uint8_t* buffer, DWORD wanted, DWORD& done);
    DWORD write(std::uint64_t openNumber, const std::uint8_t* data, DWORD size, DWORD& done);
    // No driver request of its own: the communications calls reach the port directly.
    DWORD control(std::uint64_t openNumber, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                  DWORD& returned);
    void close(std::uint64_t openNumber);
    DWORD setQueueSizes(std::uint64_t openNumber, DWORD input, DWORD output);
    DWORD purge(std::uint64_t openNumber, DWORD flags);
    DWORD getLineSettings(std::uint64_t openNumber, DCB& dcb);
    DWORD setLineSettings(std::uint64_t openNumber, const DCB& dcb);
    DWORD getTimeouts(std::uint64_t openNumber, COMMTIMEOUTS& timeouts);
    DWORD setTimeouts(std::uint64_t openNumber, const COMMTIMEOUTS& timeouts);
    DWORD modemStatus(std::uint64_t openNumber, DWORD& status);
    DWORD escape(std::uint64_t openNumber, DWORD function);
    DWORD queuedBytes(std::uint64_t openNumber, DWORD& input, DWORD& output);

    // testing::SerialLine
    void send(const std::uint8_t* data, std::size_t size) override;
    void setCts(bool on) override;
    void setDsr(bool on) override;
    void setRing(bool on) override;
    void setRlsd(bool on) override;
    void holdOutput(bool held) override;
    void limitWrites(std::vector<std::size_t> takes) override { setWriteLimits(takes); }
    void failWritesAfter(std::size_t bytes, unsigned long error) override { setWritesFailAfter(bytes, error); }
    void failCalls(unsigned long error) override;
    DCB lineSettings() const override;
    COMMTIMEOUTS timeouts() const override;
    unsigned readCalls() const override { return locked(readCalls_); }
    unsigned readsRunOut() const override { return locked(readsRunOut_); }
    void failTimeoutSettingsAfter(unsigned passes, unsigned long error) override {
        setTimeoutsErrorAfter(passes, error);
    }
    bool dtr() const override;
    bool rts() const override;
    bool breakOn() const override;
    std::uint32_t inputQueueSize() const override;
    std::uint32_t outputQueueSize() const override;
    std::size_t pendingInput() const override;
    unsigned purgeCount() const override;
    unsigned outputPurgeCount() const override;
    unsigned modemStatusReads() const override;
    bool isOpen() const override;
    unsigned openCount() const override;
    unsigned refusedOpenCount() const override;

  private:
    // The error a new call gets, or ERROR_SUCCESS.
    DWORD callError(std::uint64_t openNumber) const;
    // The error that ends a waiting call, or ERROR_SUCCESS.
    DWORD waitError(std::uint64_t openNumber, std::uint64_t abortsAtStart, std::uint64_t aborts) const;
    bool outputFlows() const;
    void setLineFlag(bool& flag, bool on);
    // Sets DTR and tells the peer when it changed; takes and gives back `lock`.
    void setDtr(Lock& lock, bool on);

    bool open_ = false;
    std::uint64_t openNumber_ = 0;
    unsigned refusedOpens_ = 0;

    DCB dcb_;
    DWORD inputQueueSize_ = 4096;
    DWORD outputQueueSize_ = 4096;
    unsigned purges_ = 0;
    unsigned outputPurges_ = 0;
    unsigned modemStatusReads_ = 0;
    std::uint64_t readAborts_ = 0;
    std::uint64_t writeAborts_ = 0;
    bool writing_ = false;

    bool dtr_ = false;
    bool rts_ = false;
    bool break_ = false;
    bool xoff_ = false;
    bool held_ = false;
    bool cts_ = false;
    bool dsr_ = false;
    bool ring_ = false;
    bool rlsd_ = false;
};

} // namespace winsim

namespace winsim {

// One open of a SerialDevice, behind the handle CreateFileW returned.
using SerialChannel = PeerChannel<SerialDevice>;

} // namespace winsim
