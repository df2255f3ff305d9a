// The control panel's USB printer-class devices: the device, its nodes in the
// device tree, its interface and the registry values the system keeps for
// them.
#include "testing/usb_printer_class.h"

#include "kernel32/usb_printer_class_device.h"
#include "setupapi/device_interfaces.h"
#include "setupapi/device_tree.h"
#include "testing/device_tree.h"
#include "testing/registry.h"

namespace winsim::testing {
namespace {

const char16_t kUsbPrinterClassInterface[] = u"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const char16_t kUsbDeviceClass[] = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
const char16_t kHardware[] = u"USB#VID_0FE6&PID_0811#";

// The device's name in the device namespace under its printer-class
// interface, and under the USB device's own interface (what "SymbolicName"
// leads to).
std::u16string interfaceName(const std::u16string& serial) {
    return kHardware + serial + u"#" + kUsbPrinterClassInterface;
}
std::u16string usbDeviceName(const std::u16string& serial) { return kHardware + serial + u"#" + kUsbDeviceClass; }

} // namespace

std::shared_ptr<UsbPrinterClassLine> addUsbPrinterClassDevice(std::uint32_t portNumber, const std::u16string& serial,
                                                              std::shared_ptr<UsbPrinterClassPeer> peer) {
    const std::u16string usbNode = u"USB\\VID_0FE6&PID_0811\\" + serial;
    const std::u16string printerNode = u"USBPRINT\\KELOVANTRIXZQ450\\" + serial;
    const std::u16string path = u"\\\\?\\" + interfaceName(serial);
    const std::u16string keyPath = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" +
                                   std::u16string(kUsbPrinterClassInterface) + u"\\##?#" + interfaceName(serial) +
                                   u"\\#\\Device Parameters";
    addDeviceNode(usbNode, u"");
    addDeviceNode(printerNode, usbNode);
    setRegistryString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum\\" + usbNode + u"\\Device Parameters",
                      u"SymbolicName", u"\\??\\" + usbDeviceName(serial));
    setRegistryDword(HKEY_LOCAL_MACHINE, keyPath, u"Port Number", portNumber);
    setupapi::addPrinterInterface(path, keyPath);

    auto device = std::make_shared<UsbPrinterClassDevice>(std::move(peer),
                                                          UsbPrinterClassDevice::Names{printerNode, path, keyPath});
    plugDevice(interfaceName(serial), device);
    plugDevice(usbDeviceName(serial), device);
    return device;
}

void removeUsbPrinterClassDevice(const std::u16string& serial) {
    unplugDevice(interfaceName(serial));
    unplugDevice(usbDeviceName(serial));
}

} // namespace winsim::testing
