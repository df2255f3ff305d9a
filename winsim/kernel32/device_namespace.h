// Devices of the simulated machine behind \\.\NAME paths, and the file
// objects an open of one produces.
#pragma once

#include "kernel_object.h"

#include <memory>
#include <string>
#include <thread>

namespace winsim {

class IoRequest;

// One open of a device. ReadFile and WriteFile go through here; each returns
// ERROR_SUCCESS or the error of a failed call, with the count of bytes moved
// either way.
class DeviceChannel {
  public:
    virtual ~DeviceChannel() = default;
    virtual DWORD read(void* buffer, DWORD size, DWORD& done) = 0;
    virtual DWORD write(const void* buffer, DWORD size, DWORD& done) = 0;
    // A DeviceIoControl request; a device that knows none refuses it as the
    // system refuses a request a driver does not handle.
    virtual DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) {
        (void)code, (void)in, (void)inSize, (void)out, (void)outSize;
        returned = 0;
        return ERROR_INVALID_FUNCTION;
    }
    // The handle was closed: calls still waiting end, the device is free again.
    virtual void close() = 0;

    // Overlapped requests, on handles of devices that serve them
    // (Device::servesOverlapped). Each start completes the request at once or
    // keeps it until the device, a cancel or the close ends it; the buffers
    // stay the caller's until then.
    virtual void startRead(const std::shared_ptr<IoRequest>& request, void* buffer, DWORD size);
    virtual void startWrite(const std::shared_ptr<IoRequest>& request, const void* data, DWORD size);
    virtual void startControl(const std::shared_ptr<IoRequest>& request, DWORD code, const void* in, DWORD inSize,
                              void* out, DWORD outSize);
    // CancelIo: ends the requests `thread` started on this handle with
    // ERROR_OPERATION_ABORTED and the bytes they moved; the error of a
    // cancel the device refuses.
    virtual DWORD cancel(std::thread::id thread) {
        (void)thread;
        return ERROR_SUCCESS;
    }
};

// What a device handle refers to in the handle table. Calls take the channel
// and let go of this object before they wait, so that CloseHandle, which
// drops the table's reference, closes the channel even while a call waits.
class DeviceFile final : public KernelObject {
  public:
    explicit DeviceFile(std::shared_ptr<DeviceChannel> channel, bool overlapped = false)
        : channel_(std::move(channel)), overlapped_(overlapped) {}
    ~DeviceFile() override { channel_->close(); }
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;
    const std::shared_ptr<DeviceChannel>& channel() const { return channel_; }
    // Opened with FILE_FLAG_OVERLAPPED: transfers take an OVERLAPPED.
    bool overlapped() const { return overlapped_; }

  private:
    std::shared_ptr<DeviceChannel> channel_;
    const bool overlapped_;
};

// The channel behind a device handle, or null when the handle is none.
std::shared_ptr<DeviceChannel> lookupChannel(HANDLE handle);

template <typename T> std::shared_ptr<T> lookupChannelAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupChannel(handle));
}

class Device {
  public:
    virtual ~Device() = default;
    // Null with the error when the device does not open.
    virtual std::shared_ptr<DeviceChannel> open(DWORD desiredAccess, DWORD& error) = 0;
    // The open CreateFileW makes, with the sharing the caller allows; devices
    // that do not share ignore it.
    virtual std::shared_ptr<DeviceChannel> openShared(DWORD desiredAccess, DWORD shareMode, DWORD& error) {
        (void)shareMode;
        return open(desiredAccess, error);
    }
    // Whether its handles may be opened with FILE_FLAG_OVERLAPPED.
    virtual bool servesOverlapped() const { return false; }
    // Whether OPEN_ALWAYS opens the device as OPEN_EXISTING does.
    virtual bool opensAlways() const { return false; }
    // The device leaves the machine; handles still open on it fail from now on.
    virtual void unplug() = 0;
};

// Names are compared without regard to case. Plugging a name in use unplugs
// the device that had it.
void plugDevice(const std::u16string& name, std::shared_ptr<Device> device);
void unplugDevice(const std::u16string& name);
void unplugAllDevices();
std::shared_ptr<Device> findDevice(const std::u16string& name);

} // namespace winsim
