// What the suites of mapped devices share: a device map that lists a name
// for as long as the object lives.
#pragma once

#include <string>

// Replaces the device map with `text`; the map goes back to what the
// environment says when the object goes.
class DeviceMapScope {
  public:
    explicit DeviceMapScope(const std::string& text);
    ~DeviceMapScope();
    DeviceMapScope(const DeviceMapScope&) = delete;
    DeviceMapScope& operator=(const DeviceMapScope&) = delete;
};
