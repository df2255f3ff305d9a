// The printer on the far end of a USB printer-class device of winsim's
// simulated machine: what the host writes feeds the model, each batch of the
// model's replies comes back as one packet for the host's reads, the port
// status byte follows the model's state, and the soft reset resets the
// printer. The printer can stall transfers part-way, be unplugged and
// plugged in again under the same port number, and be held open by another
// program (as the spooler holds a printer it prints to).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <winsim/testing.h>

#include "printersim/printer_model.h"

namespace printersim {

// The printer class's port status byte for a printer in `status`: no error
// (0x08) unless an unrecoverable error stands, selected (0x10) while on line,
// paper empty (0x20) at paper end.
std::uint8_t usbPortStatusByte(const Status& status);

class WinsimUsbPrinterClassLink {
  public:
    // Plugs the printer in with its printer-class interface's "Port Number";
    // `serial` names the device (see winsim::testing::addUsbPrinterClassDevice).
    // Unplugged again on destruction.
    WinsimUsbPrinterClassLink(PrinterModel& model, std::uint32_t portNumber, std::u16string serial);
    ~WinsimUsbPrinterClassLink();
    WinsimUsbPrinterClassLink(const WinsimUsbPrinterClassLink&) = delete;
    WinsimUsbPrinterClassLink& operator=(const WinsimUsbPrinterClassLink&) = delete;

    winsim::testing::UsbPrinterClassLine& line() const { return *line_; }
    std::uint32_t portNumber() const { return portNumber_; }

    // While set, the printer takes at most this many more bytes and stalls
    // the rest of a transfer; clearing it lets stalled transfers go on.
    void setStallAfter(std::optional<std::size_t> bytes);
    // Pulls the cable; plugging in again keeps the port number.
    void unplug();
    void plugIn();
    // Another program holds the device open without sharing.
    void holdOpen(bool held);
    // Soft resets received.
    unsigned resetCount() const;

  private:
    class Peer;

    PrinterModel& model_;
    const std::uint32_t portNumber_;
    const std::u16string serial_;
    std::shared_ptr<Peer> peer_;
    std::shared_ptr<winsim::testing::UsbPrinterClassLine> line_;
    int subscription_ = 0;
};

} // namespace printersim
