#include "latency_printers.h"

namespace report {

struct LatencyPrinters::Printers {};

namespace {

std::u16string wide(const std::string& text) {
    std::u16string out;
    for (char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

} // namespace

// The network begin and end each sleep 100 ms before their first read; the
// parallel floors are parallelTarget's.
LatencyPrinters::LatencyPrinters(const Options& options)
    : targets_{{"TCP in-band (loopback)", u"TCP:" + wide(options.inBandAddress), u"9100", 0, 200},
               {"TCP status port (loopback)", u"TCP:" + wide(options.statusAddress), u"9101", 0, 200}} {
    if (!options.parallelPort.empty())
        targets_.push_back(
            parallelTarget("parallel (" + options.parallelPort + " on a pseudo-terminal, time-out 100 ms)",
                           wide(options.parallelPort)));
}

LatencyPrinters::~LatencyPrinters() = default;

} // namespace report
