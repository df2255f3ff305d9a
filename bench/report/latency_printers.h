// The printers P3 measures against, one per transport: printersim in this
// process on Linux, a printersim the script started on Windows.
#pragma once

#include "report_context.h"

#include <wirelane.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace report {

// Print time of one line, as the printers are set up for the report.
constexpr double kLineMs = 2;

// The library's default time-out: what an application gets without choosing.
constexpr uint32_t kDefaultTimeoutMs = 3000;

// The floor of an exchange is what no implementation can avoid: the
// protocol's fixed pauses and the printer's own reply and print time. A
// time-out waited out is never part of it.
struct LatencyTarget {
    std::string transport; // as the table names it
    std::u16string portName;
    std::u16string settings;
    double statusFloorMs; // the pauses of a status query
    double blockFloorMs;  // the pauses of a begin and an end answered at once
    // The second column's time-out: the short one the report ran the row at
    // before, when its reads waited their time-outs out (0: none, the row
    // always ran at the default). P4's opens use it too.
    uint32_t shortTimeoutMs = 0;
    // What sets the floor.
    std::string limitedBy = "the transport's fixed pauses; the printer's print time";
    long portThreads = 0; // threads an open port runs (a USB port's power watcher)

    uint32_t openTimeoutMs() const { return shortTimeoutMs != 0 ? shortTimeoutMs : kDefaultTimeoutMs; }
};

// The parallel transport pauses 100 ms before reading the status back it asked
// for; a begin is that status query and a poll, an end one pause more.
inline LatencyTarget parallelTarget(std::string transport, std::u16string portName) {
    return {std::move(transport),
            std::move(portName),
            u"",
            100,
            200,
            100,
            "the status query's pause after asking; a begin's and an end's pauses"};
}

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
