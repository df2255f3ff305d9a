// An LPT port of the simulated machine: the host's side (the calls on its
// handles, the driver's requests) and the far end's side
// (testing::ParallelLine) over one state.
#pragma once

#include "../testing/parallel.h"
#include "peer_device.h"

#include <cstdint>
#include <map>

namespace winsim {

class ParallelDevice final : public Device,
                             public testing::ParallelLine,
                             private PeerDevice<testing::ParallelPeer>,
                             public std::enable_shared_from_this<ParallelDevice> {
  public:
    explicit ParallelDevice(std::shared_ptr<testing::ParallelPeer> peer);

    // Device
    std::shared_ptr<DeviceChannel> open(DWORD desiredAccess, DWORD& error) override;
    std::shared_ptr<DeviceChannel> openShared(DWORD desiredAccess, DWORD shareMode, DWORD& error) override;
    bool opensAlways() const override { return true; }
    void unplug() override;

    // The host's calls, for the open numbered `openNumber`. Each returns
    // ERROR_SUCCESS or the call's error.
    DWORD read(std::uint64_t openNumber, std::uint8_t* buffer, DWORD wanted, DWORD& done);
    DWORD write(std::uint64_t openNumber, const std::uint8_t* data, DWORD size, DWORD& done);
    DWORD control(std::uint64_t openNumber, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                  DWORD& returned);
    void close(std::uint64_t openNumber);

    // testing::ParallelLine
    void send(const std::uint8_t* data, std::size_t size) override;
    void failCalls(unsigned long error) override;
    void failOpens(unsigned long error) override;
    void failRequest(unsigned long code, unsigned long error) override;
    COMMTIMEOUTS timeouts() const override;
    unsigned readCalls() const override { return locked(readCalls_); }
    unsigned readsRunOut() const override { return locked(readsRunOut_); }
    void failTimeoutSettingsAfter(unsigned passes, unsigned long error) override {
        setTimeoutsErrorAfter(passes, error);
    }
    std::size_t pendingInput() const override;
    unsigned openCount() const override;
    unsigned statusQueries() const override;
    unsigned initPulses() const override;
    bool isOpen() const override;

  private:
    struct Open {
        DWORD access;
        DWORD shareMode;
    };

    DWORD callError(std::uint64_t openNumber) const;

    std::map<std::uint64_t, Open> opens_;
    std::uint64_t openNumber_ = 0;
    unsigned opensMade_ = 0;
    unsigned statusQueries_ = 0;
    unsigned initPulses_ = 0;
};

// One open of a ParallelDevice, behind the handle CreateFileW returned.
using ParallelChannel = PeerChannel<ParallelDevice>;

} // namespace winsim
