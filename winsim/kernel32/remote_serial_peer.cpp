// COM devices whose printer lives in another process: a program started with
// WINSIM_SERIAL_DEVICES="COM3=/path/of/socket[;NAME=/path...]" finds each named
// COM device plugged in at load, its far end reached over a Unix stream socket
// with the frames of the LPT devices (testing/far_end_frames.h): a write, the
// printer's bytes for the host's reads, and a DTR pulse as INIT. CTS and DSR
// are on, as a powered printer sets them.
#include "environment_pairs.h"
#include "remote_far_end.h"

#include "../testing/serial.h"

#include <mutex>
#include <string>

namespace winsim {
namespace {

class RemoteSerialPeer final : public testing::SerialPeer {
  public:
    explicit RemoteSerialPeer(std::string path)
        : farEnd_(std::move(path), [this](const std::uint8_t* data, std::size_t size) {
              if (auto line = line_.lock())
                  line->send(data, size);
          }) {}

    // Before the first request, so before the far end's reader starts.
    void attach(std::weak_ptr<testing::SerialLine> line) { line_ = std::move(line); }

    // A far end out of reach or taking fewer bytes loses them, as a serial
    // line with no printer listening does.
    void received(const std::uint8_t* data, std::size_t size) override {
        farEnd_.request(RemoteFarEnd::writeFrame(data, size), testing::kParallelFrameTaken);
    }

    // Opening raises DTR and closing drops it; only a drop and a raise while
    // the port stays open is the pulse that resets the printer.
    void dtrChanged(bool on) override {
        auto line = line_.lock();
        const bool open = line && line->isOpen();
        bool pulse = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pulse = dtr_.changed(on, open);
        }
        if (pulse)
            farEnd_.request({testing::kParallelFrameInit}, testing::kParallelFrameInitDone);
    }

  private:
    std::weak_ptr<testing::SerialLine> line_;
    std::mutex mutex_;
    testing::DtrPulse dtr_;
    RemoteFarEnd farEnd_;
};

std::u16string wide(const std::string& name) { return std::u16string(name.begin(), name.end()); }

struct RemoteSerialDevicesFromEnvironment {
    RemoteSerialDevicesFromEnvironment() {
        forEachEnvironmentPair("WINSIM_SERIAL_DEVICES", [](const std::string& name, const std::string& path) {
            auto peer = std::make_shared<RemoteSerialPeer>(path);
            std::shared_ptr<testing::SerialLine> line = testing::addSerialDevice(wide(name), peer);
            peer->attach(line);
            line->setCts(true);
            line->setDsr(true);
        });
    }
};

const RemoteSerialDevicesFromEnvironment remoteSerialDevices;

} // namespace
} // namespace winsim
