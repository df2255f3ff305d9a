#include "latency_printers.h"

#include "foundation/win32api/WatcherClassLock.h"

#include "printersim/net_server.h"
#include "printersim/printer_model.h"
#include "printersim/winsim_serial_link.h"
#include "printersim/winsim_usb_link.h"

#include <chrono>

namespace report {

struct LatencyPrinters::Printers {
    // The report links the library's layers, not the library: what its load
    // would make for the USB port's power watcher is made here.
    struct WatcherClassLock {
        WatcherClassLock() { com::KeloVantrix::win32api::createWatcherClassLock(); }
        ~WatcherClassLock() { com::KeloVantrix::win32api::releaseWatcherClassLock(); }
    } watcherClassLock;
    printersim::PrinterModel serialModel;
    printersim::WinsimSerialLink serialLink{serialModel, u"COM19998"};
    printersim::PrinterModel inBandModel;
    printersim::NetServer inBand{inBandModel, config("127.0.11.1", printersim::StatusMode::InBand)};
    printersim::PrinterModel statusPortModel;
    printersim::NetServer statusPort{statusPortModel, config("127.0.11.2", printersim::StatusMode::StatusPort)};
    printersim::PrinterModel usbModel;
    printersim::WinsimUsbLink usbLink{usbModel, 998, u"BENCH998"};

    Printers() {
        for (auto* model : {&serialModel, &inBandModel, &statusPortModel, &usbModel})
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

// The USB printer-class status query waits out two reads of a printer with
// nothing to say (two time-outs), then 100 ms before each of the two replies
// of an on-line printer. Its begin is that status query; its end reads the
// answer to the end command 100 ms after sending it. An open port runs one
// thread, its power watcher.
constexpr uint32_t kUsbTimeoutMs = 100;
constexpr double kUsbStatusFloorMs = 2.0 * kUsbTimeoutMs + 2 * 100;
constexpr double kUsbBlockFloorMs = kUsbStatusFloorMs + 100;
constexpr long kUsbPortThreads = 1;

// Floors: the serial begin polls at once and its end reads after 100 ms; the
// network begin and end each sleep 100 ms before their first read.
LatencyPrinters::LatencyPrinters(const Options&)
    : printers_(std::make_unique<Printers>()), targets_{
                                                   {"serial (winsim COM)", u"COM19998", u"9600,n,8,1,n", 0, 100},
                                                   {"TCP in-band (loopback)", u"TCP:127.0.11.1", u"9100", 0, 200},
                                                   {"TCP status port (loopback)", u"TCP:127.0.11.2", u"9101", 0, 200},
                                                   {"USB printer class (winsim USB998)", u"USB998", u"",
                                                    kUsbStatusFloorMs, kUsbBlockFloorMs, kUsbTimeoutMs,
                                                    kUsbPortThreads}} {}

LatencyPrinters::~LatencyPrinters() = default;

} // namespace report
