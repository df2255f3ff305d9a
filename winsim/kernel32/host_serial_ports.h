// The machine's USB serial devices (ttyUSB*, ttyACM*) as the vendor's USB
// driver registers its COM ports under SERIALCOMM: the device instance path
// from the USB device's vendor id, product id and serial number in sysfs,
// the COM name the device map gives the tty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace winsim {

struct HostSerialPort {
    std::u16string instancePath; // \??\USB#VID_vvvv&PID_pppp#serial#{interface class}
    std::u16string comName;
};

// `sysfsRoot` is "/sys" on a running machine. A tty the map gives no COM
// name, or one with no USB device above it, is not listed.
std::vector<HostSerialPort> hostSerialPorts(const std::string& sysfsRoot);

// The REG_SZ bytes of the port's COM name, terminator included.
std::vector<std::uint8_t> serialCommData(const HostSerialPort& port);

// Lists them under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
void registerHostSerialPorts(const std::string& sysfsRoot);

} // namespace winsim
