// The printer on the far end of a COM device of winsim's simulated machine:
// what the host writes feeds the model, the model's replies go into the
// host's input queue, and a DTR pulse resets the printer.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <winsim/testing.h>

#include "printersim/printer_model.h"

namespace printersim {

class WinsimSerialLink {
  public:
    // Plugs in the device `deviceName` ("COM1" opens as \\.\COM1), with CTS
    // and DSR on as a powered printer sets them. Unplugged again on destruction.
    WinsimSerialLink(PrinterModel& model, std::u16string deviceName);
    ~WinsimSerialLink();
    WinsimSerialLink(const WinsimSerialLink&) = delete;
    WinsimSerialLink& operator=(const WinsimSerialLink&) = delete;

    // The cable pulled: the device is gone (opens fail with
    // ERROR_FILE_NOT_FOUND, calls on handles still open with ERROR_BAD_COMMAND)
    // and the printer's replies are dropped. The model keeps its state.
    void unplug();
    // Plugged in again under the same name, as a new device with CTS and DSR
    // on: handles opened before the unplug stay dead, a new open works.
    void replug();
    bool plugged() const;

    // The line as the printer sees it (a new one after each replug): modem lines, held output, the settings
    // and time-outs the host chose.
    winsim::testing::SerialLine& line() const { return *line_; }
    const std::u16string& deviceName() const { return deviceName_; }
    // Resets caused by DTR pulses (DTR dropped and raised again while the port
    // stays open; closing and opening the port is not one).
    unsigned resetCount() const;

  private:
    class Peer;
    void plugIn(); // with lineMutex_ held, or from the constructor

    PrinterModel& model_;
    std::u16string deviceName_;
    std::shared_ptr<Peer> peer_;
    mutable std::mutex lineMutex_; // guards line_ and plugged_ against the reply listener
    std::shared_ptr<winsim::testing::SerialLine> line_;
    bool plugged_ = true;
    int subscription_ = 0;
};

} // namespace printersim
