// The printers P3 measures against, one per transport: printersim in this
// process on Linux, a printersim the script started on Windows.
#pragma once

#include "report_context.h"

#include <wirelane.h>

#include <memory>
#include <string>
#include <vector>

namespace report {

// Print time of one line, as the printers are set up for the report.
constexpr double kLineMs = 2;

struct LatencyTarget {
    std::string transport; // as the table names it
    std::u16string portName;
    std::u16string settings;
    double statusFloorMs;      // the sleeps the transport's status query makes
    double blockFloorMs;       // the sleeps of a begin and an end answered at once
    uint32_t timeoutMs = 3000; // the open's time-out
    long portThreads = 0;      // threads an open port runs (a USB port's power watcher)
};

class LatencyPrinters {
  public:
    explicit LatencyPrinters(const Options& options);
    ~LatencyPrinters();
    LatencyPrinters(const LatencyPrinters&) = delete;
    LatencyPrinters& operator=(const LatencyPrinters&) = delete;
    const std::vector<LatencyTarget>& targets() const { return targets_; }

  private:
    struct Printers;
    std::unique_ptr<Printers> printers_;
    std::vector<LatencyTarget> targets_;
};

} // namespace report
