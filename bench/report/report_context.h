// What the report's parts share: the table, how long to measure, and where
// the printers are.
#pragma once

#include "report_table.h"

#include <string>

namespace report {

struct Options {
    bool quick = false;        // fewer trials and cycles: a smoke run
    std::string inBandAddress; // a printer in in-band mode (Windows: printersim started by the script)
    std::string statusAddress; // a printer in status-port mode
    std::string parallelPort;  // Windows: an LPT port with a printer (printersim's pseudo-terminal), if any
    std::string serialPort;    // Windows: a COM port with a printer likewise, also relayed to by the trace plug-in
    std::string vendorPort;    // Windows: a COM port with a printer likewise, listed as the vendor's USB printer
    std::string usbPrinter;    // Windows: ADDRESS:PORT of a status-port printer the USB printer host relays to
};

void reportHandleLookup(const Options& options, Table& table);    // P1
void reportWriteThroughput(const Options& options, Table& table); // P2
void reportLatency(const Options& options, Table& table);         // P3
void reportResources(const Options& options, Table& table);       // P4

} // namespace report
