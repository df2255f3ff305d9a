// What every device with a far end (the printer behind a COM, LPT or
// vendor-USB port) shares: the peer is called without the device's lock held,
// an unplug waits for the calls inside the peer to leave, the host's input
// queue is read under a port's time-outs, and each open is a channel that
// checks the access its handle was opened with.
#pragma once

#include "device_namespace.h"
#include "serial_timeouts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace winsim {

template <typename Peer> class PeerDevice {
  protected:
    using Lock = std::unique_lock<std::mutex>;
    using Clock = std::chrono::steady_clock;

    explicit PeerDevice(std::shared_ptr<Peer> peer) : peer_(std::move(peer)) {}

    // Runs `call` with the peer (null when none is attached or the device is
    // gone) and `lock` let go, so the peer may call the device back.
    template <typename Call> auto callPeer(Lock& lock, Call call) {
        std::shared_ptr<Peer> peer = enterPeer();
        lock.unlock();
        if constexpr (std::is_void_v<decltype(call(peer.get()))>) {
            call(peer.get());
            lock.lock();
            leavePeer();
        } else {
            auto result = call(peer.get());
            lock.lock();
            leavePeer();
            return result;
        }
    }

    // The device leaves the machine. Returns once no other thread is inside
    // the peer; the peer is let go outside the lock.
    void unplugPeer() {
        Lock lock(mutex_);
        unplugged_ = true;
        changed_.notify_all();
        const std::thread::id self = std::this_thread::get_id();
        changed_.wait(lock, [&] {
            return std::all_of(threadsInPeer_.begin(), threadsInPeer_.end(),
                               [&](std::thread::id id) { return id == self; });
        });
        std::shared_ptr<Peer> peer = std::move(peer_);
        lock.unlock();
    }

    // One ReadFile from the input queue, shaped by the port's time-outs.
    // `waitError` gives the error that ends the read while it waits (an
    // unplug, a close, an abort), or ERROR_SUCCESS; a time-out is a
    // successful read of what came.
    template <typename WaitError>
    DWORD readInput(Lock& lock, const COMMTIMEOUTS& timeouts, std::uint8_t* buffer, DWORD wanted, DWORD& done,
                    WaitError waitError) {
        const ReadPlan plan = planRead(timeouts, wanted);
        ++readCalls_;
        const Clock::time_point start = Clock::now();
        Clock::time_point lastByte = start;
        while (done < wanted) {
            if (DWORD error = waitError())
                return error;
            const auto count = static_cast<DWORD>(std::min<std::size_t>(input_.size(), wanted - done));
            if (count > 0) {
                std::copy_n(input_.begin(), count, buffer + done);
                input_.erase(input_.begin(), input_.begin() + count);
                done += count;
                lastByte = Clock::now();
                continue;
            }
            if (plan.returnAtOnce || (plan.returnOnFirstBytes && done > 0))
                break;
            bool limited = false;
            Clock::time_point deadline = Clock::time_point::max();
            if (plan.hasTotal) {
                limited = true;
                deadline = start + std::chrono::milliseconds(plan.totalMs);
            }
            if (plan.hasInterval && done > 0) {
                limited = true;
                deadline = std::min(deadline, lastByte + std::chrono::milliseconds(plan.intervalMs));
            }
            if (!limited) {
                changed_.wait(lock);
            } else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
                if (!input_.empty() && waitError() == ERROR_SUCCESS)
                    continue; // bytes that came just in time still count
                ++readsRunOut_;
                break;
            }
        }
        return ERROR_SUCCESS;
    }

    // What the far end sent, into the input queue; dropped after an unplug
    // and while `accepts` (asked under the lock) says no.
    template <typename Accepts> void queueInput(const std::uint8_t* data, std::size_t size, Accepts accepts) {
        Lock lock(mutex_);
        if (unplugged_ || !accepts())
            return;
        input_.insert(input_.end(), data, data + size);
        changed_.notify_all();
    }
    // A field as the test side reads it, under the lock.
    template <typename T> T locked(const T& field) const {
        Lock lock(mutex_);
        return field;
    }
    std::size_t queuedInput() const {
        Lock lock(mutex_);
        return input_.size();
    }

    // The faults a test sets: every call fails, opens fail, one driver request fails.
    void setCallError(unsigned long error) {
        Lock lock(mutex_);
        failError_ = static_cast<DWORD>(error);
        changed_.notify_all(); // calls waiting end with it
    }
    void setTimeoutsErrorAfter(unsigned passes, unsigned long error) {
        Lock lock(mutex_);
        timeoutsPasses_ = passes;
        timeoutsError_ = static_cast<DWORD>(error);
    }
    void setOpenError(unsigned long error) {
        Lock lock(mutex_);
        openError_ = static_cast<DWORD>(error);
    }
    void setRequestError(unsigned long code, unsigned long error) {
        Lock lock(mutex_);
        if (error == 0)
            requestErrors_.erase(static_cast<DWORD>(code));
        else
            requestErrors_[static_cast<DWORD>(code)] = static_cast<DWORD>(error);
    }
    // The write faults of testing::WriteFaults.
    void setWriteLimits(const std::vector<std::size_t>& takes) {
        Lock lock(mutex_);
        writeLimits_.assign(takes.begin(), takes.end());
    }
    void setWritesFailAfter(std::size_t bytes, unsigned long error) {
        Lock lock(mutex_);
        writeFailsAfter_ = bytes;
        writeError_ = static_cast<DWORD>(error);
    }
    // With the lock held: how much of a write of `size` bytes reaches the
    // printer, and the error the write ends with (ERROR_SUCCESS: it ends with
    // the count that went, as at a write time-out). Uses up one limit.
    struct WriteShape {
        DWORD taken;
        DWORD error;
    };
    WriteShape shapeWrite(DWORD size) {
        DWORD taken = size;
        if (!writeLimits_.empty()) {
            taken = static_cast<DWORD>(std::min<std::size_t>(size, writeLimits_.front()));
            writeLimits_.pop_front();
        }
        if (writeError_ != ERROR_SUCCESS)
            taken = static_cast<DWORD>(std::min<std::size_t>(taken, writeFailsAfter_));
        return {taken, writeError_};
    }

    // With the lock held: the error a failing driver request gets, or ERROR_SUCCESS.
    DWORD requestError(DWORD code) const {
        auto failed = requestErrors_.find(code);
        return failed == requestErrors_.end() ? ERROR_SUCCESS : failed->second;
    }

    // With the lock held: why an open fails before the device's own rules
    // are asked (the device is gone, or a test made opens fail), or
    // ERROR_SUCCESS.
    DWORD openRefusal() const { return unplugged_ ? ERROR_FILE_NOT_FOUND : openError_; }
    // With the lock held: the error a call on an open gets, `current` telling
    // whether that open is still one of the device's.
    DWORD callErrorFor(bool current) const {
        if (unplugged_)
            return ERROR_BAD_COMMAND;
        return current ? failError_ : ERROR_INVALID_HANDLE;
    }
    // ... and the error that ends a call waiting inside the device.
    DWORD waitErrorFor(bool current) const { return unplugged_ || !current ? ERROR_OPERATION_ABORTED : failError_; }

    // The driver's reset of the printer, with the lock held: `reset` tells
    // the peer, if one is attached; what the printer sent before is gone.
    template <typename Reset> void resetPeer(Lock& lock, Reset reset) {
        callPeer(lock, [&](Peer* peer) {
            if (peer)
                reset(*peer);
        });
        input_.clear();
    }

    // ReadFile on an open whose call error `callError` gives (asked under
    // the lock), shaped by the port's time-outs.
    template <typename CallError, typename WaitError>
    DWORD readOpen(CallError callError, std::uint8_t* buffer, DWORD wanted, DWORD& done, WaitError waitError) {
        done = 0;
        Lock lock(mutex_);
        if (DWORD error = callError())
            return error;
        return readInput(lock, timeouts_, buffer, wanted, done, waitError);
    }
    // GetCommTimeouts and SetCommTimeouts on such an open.
    template <typename CallError> DWORD timeoutsOfOpen(CallError callError, COMMTIMEOUTS& timeouts) const {
        Lock lock(mutex_);
        if (DWORD error = callError())
            return error;
        timeouts = timeouts_;
        return ERROR_SUCCESS;
    }
    template <typename CallError> DWORD setTimeoutsOfOpen(CallError callError, const COMMTIMEOUTS& timeouts) {
        Lock lock(mutex_);
        if (DWORD error = callError())
            return error;
        return storeTimeouts(timeouts);
    }

    // The read and write time-outs, as SetCommTimeouts (or the driver's
    // request for them) set them; all zero at first.
    DWORD storeTimeouts(const COMMTIMEOUTS& timeouts) {
        if (timeoutsError_ != ERROR_SUCCESS) {
            if (timeoutsPasses_ == 0)
                return timeoutsError_;
            --timeoutsPasses_;
        }
        if (!validTimeouts(timeouts))
            return ERROR_INVALID_PARAMETER;
        timeouts_ = timeouts; // applies to the calls that start from now on
        return ERROR_SUCCESS;
    }
    COMMTIMEOUTS currentTimeouts() const {
        Lock lock(mutex_);
        return timeouts_;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool unplugged_ = false;
    std::deque<std::uint8_t> input_; // what the far end sent, not read yet
    COMMTIMEOUTS timeouts_{};
    unsigned readCalls_ = 0;
    unsigned readsRunOut_ = 0; // reads a time-out ended
    unsigned timeoutsPasses_ = 0;
    DWORD timeoutsError_ = ERROR_SUCCESS;
    DWORD failError_ = ERROR_SUCCESS;
    DWORD openError_ = ERROR_SUCCESS;

  private:
    std::shared_ptr<Peer> enterPeer() {
        if (unplugged_ || !peer_)
            return nullptr;
        threadsInPeer_.push_back(std::this_thread::get_id());
        return peer_;
    }

    void leavePeer() {
        auto found = std::find(threadsInPeer_.begin(), threadsInPeer_.end(), std::this_thread::get_id());
        if (found != threadsInPeer_.end())
            threadsInPeer_.erase(found);
        changed_.notify_all();
    }

    std::shared_ptr<Peer> peer_;
    std::vector<std::thread::id> threadsInPeer_;
    std::map<DWORD, DWORD> requestErrors_;
    std::deque<std::size_t> writeLimits_;
    std::size_t writeFailsAfter_ = 0;  // bytes a failing write still hands over
    DWORD writeError_ = ERROR_SUCCESS; // every write fails with it part-way; none when ERROR_SUCCESS
};

// One open of a device, behind the handle CreateFileW returned. Reads need
// read access and writes write access, as the handle was opened.
template <typename DeviceType> class PeerChannel final : public DeviceChannel {
  public:
    PeerChannel(std::shared_ptr<DeviceType> device, std::uint64_t openNumber, DWORD access)
        : device_(std::move(device)), openNumber_(openNumber), access_(access) {}

    DWORD read(void* buffer, DWORD size, DWORD& done) override {
        done = 0;
        if ((access_ & (GENERIC_READ | GENERIC_ALL)) == 0)
            return ERROR_ACCESS_DENIED;
        return device_->read(openNumber_, static_cast<std::uint8_t*>(buffer), size, done);
    }
    DWORD write(const void* buffer, DWORD size, DWORD& done) override {
        done = 0;
        if ((access_ & (GENERIC_WRITE | GENERIC_ALL)) == 0)
            return ERROR_ACCESS_DENIED;
        return device_->write(openNumber_, static_cast<const std::uint8_t*>(buffer), size, done);
    }
    DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override {
        return device_->control(openNumber_, code, in, inSize, out, outSize, returned);
    }
    void close() override { device_->close(openNumber_); }

    DeviceType& device() const { return *device_; }
    std::uint64_t openNumber() const { return openNumber_; }

  private:
    const std::shared_ptr<DeviceType> device_;
    const std::uint64_t openNumber_;
    const DWORD access_;
};

} // namespace winsim
