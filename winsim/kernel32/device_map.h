// The device map: which \\.\NAME devices are the machine's own devices
// rather than simulated ones. A name the map does not list stays simulated.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace winsim {

enum class HostDeviceKind { Serial, Parallel, UsbPrinter };

struct HostDevicePath {
    HostDeviceKind kind;
    std::string path;
};

// The device a name maps to, or nothing. The map is read once, at the first
// open: the file WINSIM_DEVICE_MAP names, then the pairs of WINSIM_DEVICES
// ("COM1=/dev/ttyUSB0;LPT1=/dev/lp0"), a later entry for a name replacing an
// earlier one.
std::optional<HostDevicePath> mappedDevice(const std::u16string& name);

// The COM names the map's own entries list, with their paths.
std::vector<std::pair<std::u16string, std::string>> mappedSerialPorts();

// The map's text format, one entry a line: "NAME = PATH" (COMn, LPTn or
// USBnnn, perhaps followed by letters, digits, '-' or '_', and an absolute
// path), "defaults" for the built-in numbering (COMn -> /dev/ttyS<n-1>,
// LPTn -> /dev/lp<n-1>, USBnnn -> /dev/usb/lp<nnn-1>) for plain names no
// entry lists, "#" to the end of a line a comment. Lines that are none of
// these are passed over. Without "defaults" or an entry, a name stays
// simulated: the built-in numbering is never taken unasked.
void replaceDeviceMap(const std::string& text);
// Back to what the environment says.
void reloadDeviceMap();

} // namespace winsim
