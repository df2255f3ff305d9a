#include "latency_printers.h"

#include "printersim/net_server.h"
#include "printersim/printer_model.h"
#include "printersim/winsim_serial_link.h"
#include "printersim/winsim_vendor_link.h"

#include <chrono>

namespace report {

struct LatencyPrinters::Printers {
    printersim::PrinterModel serialModel;
    printersim::WinsimSerialLink serialLink{serialModel, u"COM19998"};
    printersim::PrinterModel inBandModel;
    printersim::NetServer inBand{inBandModel, config("127.0.11.1", printersim::StatusMode::InBand)};
    printersim::PrinterModel statusPortModel;
    printersim::NetServer statusPort{statusPortModel, config("127.0.11.2", printersim::StatusMode::StatusPort)};
    printersim::PrinterModel vendorModel;
    printersim::WinsimVendorLink vendorLink{
        vendorModel, u"COM19997", printersim::vendorUsbInstancePath(WIRELANE_USB_VENDOR_ID, 0x0002, u"BENCH001")};

    Printers() {
        for (auto* model : {&serialModel, &inBandModel, &statusPortModel, &vendorModel})
            model->setLineTime(std::chrono::microseconds(static_cast<long>(kLineMs * 1000)));
    }
    static printersim::NetConfig config(const char* address, printersim::StatusMode mode) {
        printersim::NetConfig c;
        c.address = address;
        c.mode = mode;
        c.probePort = 0;
        return c;
    }
};

// Floors: the serial begin polls at once and its end reads after 100 ms; the
// network begin and end each sleep 100 ms before their first read. A vendor
// USB status waits out a read for a block already there, sleeps 100 ms after
// asking and reads the block with the whole time-out (it wants 63 bytes); a
// begin makes three status calls and an end one.
constexpr uint32_t kVendorTimeoutMs = 50;
constexpr double kVendorStatusMs = 2.0 * kVendorTimeoutMs + 100;

LatencyPrinters::LatencyPrinters(const Options&)
    : printers_(std::make_unique<Printers>()), targets_{
                                                   {"serial (winsim COM)", u"COM19998", u"9600,n,8,1,n", 0, 100},
                                                   {"TCP in-band (loopback)", u"TCP:127.0.11.1", u"9100", 0, 200},
                                                   {"TCP status port (loopback)", u"TCP:127.0.11.2", u"9101", 0, 200},
                                                   {"vendor USB (winsim COM)", u"USBVEN:BENCH001", u"", kVendorStatusMs,
                                                    4 * kVendorStatusMs, kVendorTimeoutMs}} {}

LatencyPrinters::~LatencyPrinters() = default;

} // namespace report
