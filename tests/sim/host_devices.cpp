/*
 * Sets winsim's device map on construction and reloads the environment's map on destruction.
 */
#include "host_devices.h"

#include <winsim/testing/host_kernel.h>

DeviceMapScope::DeviceMapScope(const std::string& text) { winsim::testing::setDeviceMap(text.c_str()); }

DeviceMapScope::~DeviceMapScope() { winsim::testing::reloadDeviceMap(); }
