// An LPT port of the simulated machine: the host's side (the calls on its
// handles, the driver's requests) and the far end's side
// (testing::ParallelLine) over one state.
#pragma once

#include "../testing.h"
#include "device_namespace.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace winsim {

class ParallelDevice final : public Device,
                             public testing::ParallelLine,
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
    std::size_t pendingInput() const override;
    unsigned openCount() const override;
    unsigned statusQueries() const override;
    unsigned initPulses() const override;
    bool isOpen() const override;

  private:
    using Lock = std::unique_lock<std::mutex>;
    using Clock = std::chrono::steady_clock;

    struct Open {
        DWORD access;
        DWORD shareMode;
    };

    DWORD callError(std::uint64_t openNumber) const;
    DWORD waitError(std::uint64_t openNumber) const;
    std::shared_ptr<testing::ParallelPeer> enterPeer();
    void leavePeer();

    mutable std::mutex mutex_;
    std::condition_variable changed_;

    std::shared_ptr<testing::ParallelPeer> peer_;
    std::vector<std::thread::id> threadsInPeer_;
    bool unplugged_ = false;
    std::map<std::uint64_t, Open> opens_;
    std::uint64_t openNumber_ = 0;
    DWORD failError_ = ERROR_SUCCESS;
    DWORD openError_ = ERROR_SUCCESS;
    std::map<DWORD, DWORD> requestErrors_;

    COMMTIMEOUTS timeouts_{};
    std::deque<std::uint8_t> input_;
    unsigned opensMade_ = 0;
    unsigned statusQueries_ = 0;
    unsigned initPulses_ = 0;
};

// One open of a ParallelDevice, behind the handle CreateFileW returned.
class ParallelChannel final : public DeviceChannel {
  public:
    ParallelChannel(std::shared_ptr<ParallelDevice> device, std::uint64_t openNumber, DWORD access)
        : device_(std::move(device)), openNumber_(openNumber), access_(access) {}
    DWORD read(void* buffer, DWORD size, DWORD& done) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done) override;
    DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override {
        return device_->control(openNumber_, code, in, inSize, out, outSize, returned);
    }
    void close() override { device_->close(openNumber_); }

  private:
    const std::shared_ptr<ParallelDevice> device_;
    const std::uint64_t openNumber_;
    const DWORD access_;
};

} // namespace winsim
