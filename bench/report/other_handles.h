// The handles P1 keeps open beside the one it measures, and the measured port.
// Linux: real serial ports on winsim's simulated machine. Windows (under
// Wine, no COM devices to open by the thousand): records registered in the
// handle list exactly as an open registers them, and the measured port a
// network port on printersim.
#pragma once

#include "report_context.h"

#include <wirelane.h>

#include <string>
#include <vector>

namespace report {

class OtherHandles {
  public:
    OtherHandles() = default;
    ~OtherHandles();
    OtherHandles(const OtherHandles&) = delete;
    OtherHandles& operator=(const OtherHandles&) = delete;
    void growTo(int count);

  private:
    std::vector<void*> handles_;
};

class MeasuredPort {
  public:
    explicit MeasuredPort(const Options& options) : options_(options) {}
    ~MeasuredPort();
    MeasuredPort(const MeasuredPort&) = delete;
    MeasuredPort& operator=(const MeasuredPort&) = delete;
    bool open();
    WirelanePort port() const { return port_; }
    std::string describe() const;

  private:
    const Options& options_;
    WirelanePort port_ = nullptr;
};

} // namespace report
