// LPT devices whose printer lives in another process: a program started with
// WINSIM_PARALLEL_DEVICES="LPT1=/path/of/socket[;NAME=/path...]" finds each
// named device plugged in at load, its far end reached over a Unix stream
// socket (see testing.h for the frames). This is how a separate program, such
// as the wirelane command, meets a printer a test runs.
#include "parallel_device.h"
#include "remote_far_end.h"

#include <ntddpar.h>

#include <cstdlib>
#include <string>

namespace winsim {
namespace {

class RemoteParallelPeer final : public testing::ParallelPeer {
  public:
    explicit RemoteParallelPeer(std::string path)
        : farEnd_(std::move(path), [this](const std::uint8_t* data, std::size_t size) {
              if (auto line = line_.lock())
                  line->send(data, size);
          }) {}

    void attach(std::weak_ptr<testing::ParallelLine> line) { line_ = std::move(line); }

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
    std::weak_ptr<testing::ParallelLine> line_;
    RemoteFarEnd farEnd_;
};

// Plugs in the devices the environment names, once, at load.
struct RemoteDevicesFromEnvironment {
    RemoteDevicesFromEnvironment() {
        const char* devices = std::getenv("WINSIM_PARALLEL_DEVICES");
        if (devices == nullptr)
            return;
        std::string text(devices);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string entry = text.substr(start, end - start);
            const std::size_t equals = entry.find('=');
            if (equals != std::string::npos && equals > 0) {
                const std::string name = entry.substr(0, equals);
                auto peer = std::make_shared<RemoteParallelPeer>(entry.substr(equals + 1));
                auto line = testing::addParallelDevice(std::u16string(name.begin(), name.end()), peer);
                peer->attach(line);
            }
            start = end + 1;
        }
    }
};

const RemoteDevicesFromEnvironment remoteDevices;

} // namespace
} // namespace winsim
