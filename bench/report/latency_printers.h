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

struct LatencyTarget {
    std::string transport; // as the table names it
    std::u16string portName;
    std::u16string settings;
    double statusFloorMs;      // the sleeps the transport's status query makes
    double blockFloorMs;       // the sleeps of a begin and an end answered at once
    uint32_t timeoutMs = 3000; // the open's time-out
    // What sets the floor, where it is more than the transport's sleeps.
    std::string limitedBy = "the transport's fixed sleeps; the printer's print time";
    long portThreads = 0; // threads an open port runs (a USB port's power watcher)
};

// The parallel rows' time-out. The parallel transport's reads wait out the
// read time-out whenever fewer bytes come than they ask for, and a port tells
// nothing of what waits: a status query reads what waits, asks for a status
// back and reads after 100 ms (two time-outs and the pause); a begin is that
// and one poll read; an end reads once after 100 ms. So its floors are
// time-outs, and the figures scale with it.
constexpr uint32_t kParallelTimeoutMs = 100;

inline LatencyTarget parallelTarget(std::string transport, std::u16string portName) {
    return {std::move(transport),
            std::move(portName),
            u"",
            2.0 * kParallelTimeoutMs + 100,
            4.0 * kParallelTimeoutMs + 200,
            kParallelTimeoutMs,
            "each read waits the read time-out (the port tells nothing of what waits); the sleeps"};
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
