// One emulated printer on one transport, as the fault matrix drives it: open
// the application's port, take the link away and give it back, and count what
// went over it. A transport is one rig class and one row in kTransports.
#pragma once

#include "sim_support.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PrinterRig {
  public:
    virtual ~PrinterRig() = default;

    virtual printersim::PrinterModel& model() { return *model_; }
    uint32_t timeoutMs() const { return timeoutMs_; }

    // Opens the application's port on the printer; null when the open failed.
    WirelanePort open() { return OpenPortW(portName().c_str(), portSettings().c_str(), timeoutMs_); }
    // The name and settings the application opens the printer with.
    virtual std::u16string portName() const = 0;
    virtual std::u16string portSettings() const = 0;
    // The link breaks mid-job: the cable pulled, the connection dropped.
    virtual void breakLink() = 0;
    // The printer disappears altogether (unplugged, switched off).
    virtual void pullPlug() = 0;
    // It comes back after either.
    virtual void restore() = 0;
    // Whether a handle opened before the link broke works again once the
    // printer is back (a network port reconnects; a serial device handle
    // stays dead and the application opens the port again).
    virtual bool handleOutlivesLoss() const = 0;
    // Connections the library made to the printer so far (0 where the link
    // has none).
    virtual std::size_t connectionsMade() const = 0;
    // Whether a begin returns 0 when the printer cannot be reached (its status
    // call fails), rather than 1 with the printer reported off line.
    virtual bool beginFailsUnreachable() const = 0;
    // Calls a status request or a checked-block pass waits for a reply, at most.
    virtual unsigned waitsPerStatus() const = 0;
    // The pauses a status request makes between asking and reading.
    virtual unsigned statusPausesMs() const { return 0; }
    // Whether the block is confirmed by the completion protocol's answers (a
    // wrong result byte then refuses it), rather than by the printer's counter.
    virtual bool confirmsByCompletionAnswers() const { return true; }

  protected:
    // With a printer of its own; a rig that relays to another rig's printer
    // gives it none.
    explicit PrinterRig(uint32_t timeoutMs, bool ownPrinter = true);
    std::unique_ptr<printersim::PrinterModel> model_;
    uint32_t timeoutMs_;
};

struct TransportRow {
    const char* name;
    std::unique_ptr<PrinterRig> (*make)();
};

// The transports built: serial over winsim's COM device, TCP with in-band
// status and TCP with the status service, both over loopback, parallel over
// winsim's LPT device, vendor USB over winsim's vendor-USB COM device found by
// its serial number, and an external port library (the trace plug-in)
// relaying to a serial and to a network port.
extern const std::vector<TransportRow> kTransports;
