// The Device for a \\.\NAME the device map puts on one of the machine's own
// devices.
#pragma once

#include "device_namespace.h"

namespace winsim {

// Null when the map does not list the name (it stays simulated).
std::shared_ptr<Device> mappedHostDevice(const std::u16string& name);

} // namespace winsim
