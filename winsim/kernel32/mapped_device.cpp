#include "mapped_device.h"

#include "device_map.h"
#include "host_parallel_port.h"
#include "tty_serial_port.h"

namespace winsim {
namespace {

// Each open goes to the device afresh: what is plugged in, in use or gone is
// the kernel's to say.
class MappedDevice final : public Device {
  public:
    explicit MappedDevice(HostDevicePath target) : target_(std::move(target)) {}

    std::shared_ptr<DeviceChannel> open(DWORD desiredAccess, DWORD& error) override {
        switch (target_.kind) {
        case HostDeviceKind::Serial:
            return TtySerialPort::open(target_.path, desiredAccess, error);
        case HostDeviceKind::Parallel:
            return HostParallelPort::open(target_.path, desiredAccess, error);
        case HostDeviceKind::UsbPrinter:
            break;
        }
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    bool opensAlways() const override { return target_.kind == HostDeviceKind::Parallel; }
    void unplug() override {}

  private:
    const HostDevicePath target_;
};

} // namespace

std::shared_ptr<Device> mappedHostDevice(const std::u16string& name) {
    auto target = mappedDevice(name);
    // USB printer-class ports reach their devices through the device tree,
    // which maps no host devices yet: they stay simulated.
    if (!target || target->kind == HostDeviceKind::UsbPrinter)
        return nullptr;
    return std::make_shared<MappedDevice>(std::move(*target));
}

} // namespace winsim
