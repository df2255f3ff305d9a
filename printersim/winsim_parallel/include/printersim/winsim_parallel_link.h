// The printer on the far end of an LPT device of winsim's simulated machine:
// what the host writes feeds the model, the model's replies come back on the
// reverse channel, the status byte follows the model's state, and the INIT
// line resets the printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <winsim/testing.h>

#include "printersim/printer_model.h"

namespace printersim {

// The port's status byte for a printer in `status`: selected (0x80) while on
// line, else off line (0x08); paper empty (0x04) at paper end; a printer
// switched off shows power off (0x10) alone, a cable pulled not connected
// (0x20) alone.
std::uint8_t parallelStatusByte(const Status& status, bool powerOff, bool notConnected);

class WinsimParallelLink {
  public:
    // Plugs in the device `deviceName` ("LPT1" opens as \\.\LPT1). Unplugged
    // again on destruction.
    WinsimParallelLink(PrinterModel& model, std::u16string deviceName);
    ~WinsimParallelLink();
    WinsimParallelLink(const WinsimParallelLink&) = delete;
    WinsimParallelLink& operator=(const WinsimParallelLink&) = delete;

    winsim::testing::ParallelLine& line() const { return *line_; }
    const std::u16string& deviceName() const { return deviceName_; }

    // Conditions of the port that the printer model does not know.
    void setPowerOff(bool off);
    void setNotConnected(bool notConnected);
    // While set, the printer takes at most this many bytes of each write and
    // holds BUSY for the rest (the write answers ERROR_BUSY).
    void setBusyAfter(std::optional<std::size_t> bytes);
    // INIT pulses received.
    unsigned resetCount() const;

  private:
    class Peer;

    PrinterModel& model_;
    std::u16string deviceName_;
    std::shared_ptr<Peer> peer_;
    std::shared_ptr<winsim::testing::ParallelLine> line_;
    int subscription_ = 0;
};

} // namespace printersim
