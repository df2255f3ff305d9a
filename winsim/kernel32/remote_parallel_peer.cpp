// LPT devices whose printer lives in another process: a program started with
// WINSIM_PARALLEL_DEVICES="LPT1=/path/of/socket[;NAME=/path...]" finds each
// named device plugged in at load, its far end reached over a Unix stream
// socket (see testing/far_end_frames.h for the frames). This is how a separate program, such
// as the wirelane command, meets a printer a test runs. Vendor-USB COM
// devices come the same way from WINSIM_USB_VENDOR_DEVICES="COM5=/path[;...]",
// over the same frames: a write, the status byte asked, the reset as INIT.
#include "environment_pairs.h"
#include "parallel_device.h"
#include "remote_far_end.h"
#include "usb_vendor_device.h"

#include <ntddpar.h>

#include <functional>
#include <mutex>
#include <string>

namespace winsim {
namespace {

// Where the printer's data frames go: the host's input queue of the device.
using DataSink = std::function<void(const std::uint8_t*, std::size_t)>;

class RemoteParallelPeer final : public testing::ParallelPeer {
  public:
    explicit RemoteParallelPeer(std::string path)
        : farEnd_(std::move(path), [this](const std::uint8_t* data, std::size_t size) {
              DataSink sink;
              {
                  std::lock_guard<std::mutex> lock(sinkMutex_);
                  sink = sink_;
              }
              if (sink)
                  sink(data, size);
          }) {}

    void attach(DataSink sink) {
        std::lock_guard<std::mutex> lock(sinkMutex_);
        sink_ = std::move(sink);
    }

    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        const std::optional<std::uint32_t> taken =
            farEnd_.request(RemoteFarEnd::writeFrame(data, size), testing::kParallelFrameTaken);
        return taken ? *taken : 0; // a printer out of reach takes nothing
    }

    std::uint8_t status() override {
        const std::optional<std::uint32_t> status =
            farEnd_.request({testing::kParallelFrameQuery}, testing::kParallelFrameStatus);
        return status ? static_cast<std::uint8_t>(*status) : static_cast<std::uint8_t>(PARALLEL_NOT_CONNECTED);
    }

    void init() override { farEnd_.request({testing::kParallelFrameInit}, testing::kParallelFrameInitDone); }

  private:
    std::mutex sinkMutex_;
    DataSink sink_;
    RemoteFarEnd farEnd_;
};

// A vendor-USB printer over the same frames; a printer out of reach reports
// status byte 0.
class RemoteUsbVendorPeer final : public testing::UsbVendorPeer {
  public:
    explicit RemoteUsbVendorPeer(std::string path) : remote_(std::make_shared<RemoteParallelPeer>(std::move(path))) {}
    void attach(DataSink sink) { remote_->attach(std::move(sink)); }
    void received(const std::uint8_t* data, std::size_t size) override { remote_->received(data, size); }
    std::uint8_t statusByte() override {
        const std::uint8_t status = remote_->status();
        return status == static_cast<std::uint8_t>(PARALLEL_NOT_CONNECTED) ? 0 : status;
    }
    void reset() override { remote_->init(); }

  private:
    std::shared_ptr<RemoteParallelPeer> remote_;
};

std::u16string wide(const std::string& name) { return std::u16string(name.begin(), name.end()); }

// Plugs in the devices the environment names, once, at load. The sink holds
// the line weakly: the line owns the peer.
struct RemoteDevicesFromEnvironment {
    RemoteDevicesFromEnvironment() {
        forEachEnvironmentPair("WINSIM_PARALLEL_DEVICES", [](const std::string& name, const std::string& path) {
            auto peer = std::make_shared<RemoteParallelPeer>(path);
            std::weak_ptr<testing::ParallelLine> line = testing::addParallelDevice(wide(name), peer);
            peer->attach([line](const std::uint8_t* data, std::size_t size) {
                if (auto plugged = line.lock())
                    plugged->send(data, size);
            });
        });
        forEachEnvironmentPair("WINSIM_USB_VENDOR_DEVICES", [](const std::string& name, const std::string& path) {
            auto peer = std::make_shared<RemoteUsbVendorPeer>(path);
            std::weak_ptr<testing::UsbVendorLine> line = testing::addUsbVendorDevice(wide(name), u"", peer);
            peer->attach([line](const std::uint8_t* data, std::size_t size) {
                if (auto plugged = line.lock())
                    plugged->send(data, size);
            });
        });
    }
};

const RemoteDevicesFromEnvironment remoteDevices;

} // namespace
} // namespace winsim
