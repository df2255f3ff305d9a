// What the tests of the exported API against printersim share, whatever
// link the printer hangs on.
#pragma once

#include <wirelane.h>

#include "printersim/printer_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Hex dump for failure messages.
std::string hex(const Bytes& bytes);
Bytes bytesOf(const std::string& text);
// ASCII text of a port name or settings string, for trace messages.
std::string narrow(const std::u16string& text);

// Every test of the process gets the next address of its entry's block of
// loopback addresses (WIRELANE_SIM_NET, else `defaultBlock`), so entries can
// run side by side on a printer's fixed ports.
std::string nextLoopbackAddress(const char* defaultBlock);

// A device name of winsim's machine for this test entry: the variable's
// value (else `fallback`) and the process id. Port locks are machine-wide: the
// process id keeps the entry's port apart from the same entry's in another
// build tree or clone running at the same time.
std::u16string processDeviceName(const char* variable, const char* fallback);

// A printer model that prints a line a millisecond.
std::unique_ptr<printersim::PrinterModel> fastPrinter();

// The state of the cross-process lock the library takes for a port
// (`lockNamePart` as the lock is named: the whole port name or the part after
// its prefix): who holds a handle to it, which thread owns it, and the
// processes involved, for the message of an open that failed.
std::string describePortLock(const std::u16string& lockNamePart);

// Waits up to `limit` for the condition.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms);

// The ports a test opened; those it did not close are closed at the end.
class OpenPorts {
  public:
    ~OpenPorts() { closeAll(); }
    WirelanePort open(const std::u16string& name, const std::u16string& settings, uint32_t timeoutMs);
    void close(WirelanePort port);
    void closeAll();

  private:
    std::vector<WirelanePort> open_;
};

// Writes everything (the first calls may take only the preamble).
void writeAll(WirelanePort port, const std::string& text);

// Lines the printer printed so far, and whether it printed `line` within a while.
std::vector<std::string> printedLines(const printersim::PrinterModel& model);
bool printedEventually(const printersim::PrinterModel& model, const std::string& line,
                       std::chrono::milliseconds limit = 5000ms);

// A job that prints for longer than a checked block's 30 s polling floor on
// a printer that prints a line in kLongJobLineTime, and within what the limit
// grows by for its bytes (4 ms a byte): 700 lines of 10 bytes, 35 s of
// printing for 28 s more. Prints it on `port` in a checked block, and expects
// the end to confirm it with every line printed.
constexpr std::chrono::milliseconds kLongJobLineTime = 50ms;
void expectLongJobConfirmed(WirelanePort port, const printersim::PrinterModel& model);

// On a port opened with a time-out of 0 to a printer that does not answer:
// the status call fails rather than wait, and a read returns nothing at once.
void expectNoWaitForASilentPrinter(WirelanePort port);

// The record of a status call, filled with `fill` before the call.
struct StatusRecord {
    explicit StatusRecord(uint8_t fill = 0xFF);
    bool allBytesAre(uint8_t fill) const;
    ParsedStatusV2 v2;
};
