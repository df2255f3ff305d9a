// USB printer-class devices whose printer lives in another process: a program
// started with WINSIM_USB_DEVICES="1=/path/of/socket[;N=/path...]" finds a
// printer whose interface has "Port Number" 1 (USB001) plugged in at load,
// its far end reached over a Unix stream socket with the frames of the LPT
// devices (testing/far_end_frames.h): a write, the port status byte for the status query,
// the soft reset for INIT. Bytes a far end does not take stall the write
// until the host cancels it.
#include "environment_pairs.h"
#include "remote_far_end.h"

#include "../testing/usb_printer_class.h"

#include <cstdlib>
#include <string>

namespace winsim {
namespace {

class RemoteUsbPrinterClassPeer final : public testing::UsbPrinterClassPeer {
  public:
    explicit RemoteUsbPrinterClassPeer(std::string path)
        : farEnd_(std::move(path), [this](const std::uint8_t* data, std::size_t size) {
              if (auto line = line_.lock())
                  line->send(data, size);
          }) {}

    void attach(std::weak_ptr<testing::UsbPrinterClassLine> line) { line_ = std::move(line); }

    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        const std::optional<std::uint32_t> taken =
            farEnd_.request(RemoteFarEnd::writeFrame(data, size), testing::kParallelFrameTaken);
        return taken ? *taken : 0; // a printer out of reach takes nothing
    }

    std::uint8_t portStatus() override {
        const std::optional<std::uint32_t> status =
            farEnd_.request({testing::kParallelFrameQuery}, testing::kParallelFrameStatus);
        return status ? static_cast<std::uint8_t>(*status) : 0;
    }

    void softReset() override { farEnd_.request({testing::kParallelFrameInit}, testing::kParallelFrameInitDone); }

  private:
    std::weak_ptr<testing::UsbPrinterClassLine> line_;
    RemoteFarEnd farEnd_;
};

// Plugs in the devices the environment names, once, at load.
struct RemoteUsbDevicesFromEnvironment {
    RemoteUsbDevicesFromEnvironment() {
        forEachEnvironmentPair("WINSIM_USB_DEVICES", [](const std::string& name, const std::string& path) {
            const unsigned long number = std::strtoul(name.c_str(), nullptr, 10);
            if (number == 0)
                return;
            auto peer = std::make_shared<RemoteUsbPrinterClassPeer>(path);
            const std::string serial = "REMOTE" + std::to_string(number);
            auto line = testing::addUsbPrinterClassDevice(static_cast<std::uint32_t>(number),
                                                          std::u16string(serial.begin(), serial.end()), peer);
            peer->attach(line);
        });
    }
};

const RemoteUsbDevicesFromEnvironment remoteUsbDevices;

} // namespace
} // namespace winsim
