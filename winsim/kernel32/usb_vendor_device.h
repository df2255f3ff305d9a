// A printer on the vendor's USB driver: a COM port with the read and write
// time-outs of one, and the driver's status and reset requests.
#pragma once

#include "../testing/usb_vendor.h"
#include "peer_device.h"

#include <cstdint>
#include <deque>

namespace winsim {

class UsbVendorDevice final : public Device,
                              public testing::UsbVendorLine,
                              private PeerDevice<testing::UsbVendorPeer>,
                              public std::enable_shared_from_this<UsbVendorDevice> {
  public:
    explicit UsbVendorDevice(std::shared_ptr<testing::UsbVendorPeer> peer);

    // Device
    std::shared_ptr<DeviceChannel> open(DWORD desiredAccess, DWORD& error) override;
    void unplug() override;

    // The host's calls, for the open numbered `openNumber`. Each returns
    // ERROR_SUCCESS or the call's error.
    DWORD read(std::uint64_t openNumber, std::uint8_t* buffer, DWORD wanted, DWORD& done);
    DWORD write(std::uint64_t openNumber, const std::uint8_t* data, DWORD size, DWORD& done);
    DWORD control(std::uint64_t openNumber, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                  DWORD& returned);
    void close(std::uint64_t openNumber);
    DWORD getTimeouts(std::uint64_t openNumber, COMMTIMEOUTS& timeouts);
    DWORD setTimeouts(std::uint64_t openNumber, const COMMTIMEOUTS& timeouts);

    // testing::UsbVendorLine
    void send(const std::uint8_t* data, std::size_t size) override;
    void failCalls(unsigned long error) override;
    void failOpens(unsigned long error) override;
    void failRequest(unsigned long code, unsigned long error) override;
    void limitWrites(std::vector<std::size_t> takes) override { setWriteLimits(takes); }
    void failWritesAfter(std::size_t bytes, unsigned long error) override { setWritesFailAfter(bytes, error); }
    COMMTIMEOUTS timeouts() const override;
    unsigned readCalls() const override { return locked(readCalls_); }
    unsigned readsRunOut() const override { return locked(readsRunOut_); }
    void failTimeoutSettingsAfter(unsigned passes, unsigned long error) override {
        setTimeoutsErrorAfter(passes, error);
    }
    std::size_t pendingInput() const override;
    unsigned openCount() const override;
    unsigned statusRequests() const override;
    unsigned resetRequests() const override;
    bool isOpen() const override;

  private:
    // The open numbered `openNumber` is the device's one open.
    bool holds(std::uint64_t openNumber) const { return open_ && openNumber == openNumber_; }
    DWORD callError(std::uint64_t openNumber) const;

    bool open_ = false;
    std::uint64_t openNumber_ = 0;
    unsigned opensMade_ = 0;
    unsigned statusRequests_ = 0;
    unsigned resetRequests_ = 0;
};

// One open of a UsbVendorDevice, behind the handle CreateFileW returned.
using UsbVendorChannel = PeerChannel<UsbVendorDevice>;

} // namespace winsim
