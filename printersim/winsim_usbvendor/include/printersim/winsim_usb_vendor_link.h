// The printer on the vendor's USB driver in winsim's simulated machine: a COM
// device listed under SERIALCOMM by its instance path. What the host writes
// feeds the model (status blocks on request, ETB counting, zero bytes
// ignored), the model's replies go into the host's input queue, the driver's
// status request reads the model's status and its reset request resets it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <winsim/testing.h>

#include "printersim/printer_model.h"

namespace printersim {

// The driver's status byte for a printer status: 0x08 no error, 0x10
// selected (on line), 0x20 paper empty.
std::uint8_t usbVendorStatusByte(const Status& status);

// "\??\USB#VID_vvvv&PID_pppp#SERIAL#{...}" as the vendor's driver names a
// printer under SERIALCOMM.
std::u16string usbVendorInstancePath(std::uint16_t vendorId, std::uint16_t productId, const std::u16string& serial);

class WinsimUsbVendorLink {
  public:
    // Plugs in `comName` ("COM5" opens as \\.\COM5) registered as
    // `instancePath` (empty: not registered). Unplugged on destruction.
    WinsimUsbVendorLink(PrinterModel& model, std::u16string comName, std::u16string instancePath);
    ~WinsimUsbVendorLink();
    WinsimUsbVendorLink(const WinsimUsbVendorLink&) = delete;
    WinsimUsbVendorLink& operator=(const WinsimUsbVendorLink&) = delete;

    // The cable pulled: the device and its SERIALCOMM value are gone and the
    // printer's replies are dropped. The model keeps its state.
    void unplug();
    // Plugged in again, as a new device registered last.
    void replug();
    bool plugged() const;

    // The device as the printer sees it (a new one after each replug).
    winsim::testing::UsbVendorLine& line() const { return *line_; }
    const std::u16string& comName() const { return comName_; }
    // Reset requests that reached the printer.
    unsigned resetCount() const;

  private:
    class Peer;
    void plugIn(); // with lineMutex_ held, or from the constructor

    PrinterModel& model_;
    std::u16string comName_;
    std::u16string instancePath_;
    std::shared_ptr<Peer> peer_;
    mutable std::mutex lineMutex_; // guards line_ and plugged_ against the reply listener
    std::shared_ptr<winsim::testing::UsbVendorLine> line_;
    bool plugged_ = true;
    int subscription_ = 0;
};

} // namespace printersim
