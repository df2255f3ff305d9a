#include "latency_printers.h"

#include "foundation/win32api/WatcherClassLock.h"

#include "printersim/net_server.h"
#include "printersim/printer_model.h"
#include "printersim/winsim_parallel_link.h"
#include "printersim/winsim_serial_link.h"
#include "printersim/winsim_usb_vendor_link.h"

#include "printersim/winsim_usb_printer_class_link.h"
#include <winsim/testing.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace report {

namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

} // namespace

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
    printersim::PrinterModel vendorModel;
    printersim::WinsimUsbVendorLink vendorLink{
        vendorModel, u"COM19997", printersim::usbVendorInstancePath(WIRELANE_USB_VENDOR_ID, 0x0002, u"BENCH001")};
    printersim::PrinterModel parallelModel;
    printersim::WinsimParallelLink parallelLink{parallelModel, u"LPT19998"};
    // The trace plug-in opens its inner port through the library's shared
    // copy, found by name once it is loaded.
    HMODULE sharedLibrary = nullptr;
    std::string traceFile = "/tmp/wirelane-bench-" + std::to_string(getpid()) + ".trace";

    printersim::PrinterModel usbModel;
    printersim::WinsimUsbPrinterClassLink usbLink{usbModel, 998, u"BENCH998"};

    Printers() {
        for (auto* model : {&serialModel, &inBandModel, &statusPortModel, &vendorModel, &parallelModel, &usbModel})
            model->setLineTime(std::chrono::microseconds(static_cast<long>(kLineMs * 1000)));
        const std::u16string library = wide(WIRELANE_SHARED_LIBRARY);
        sharedLibrary = LoadLibraryW(reinterpret_cast<LPCWSTR>(library.c_str()));
        winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KeloVantrix\\Wirelane", u"BENCHRELAY",
                                           wide(TRACE_PLUGIN));
    }
    ~Printers() {
        if (sharedLibrary != nullptr)
            FreeLibrary(sharedLibrary);
        std::remove(traceFile.c_str());
    }
    Printers(const Printers&) = delete;
    Printers& operator=(const Printers&) = delete;

    static printersim::NetConfig config(const char* address, printersim::StatusMode mode) {
        printersim::NetConfig c;
        c.address = address;
        c.mode = mode;
        c.probePort = 0;
        return c;
    }
};

// Floors (the pauses only; the reads of a printer that answers at once end
// with its reply):
// - serial: the begin polls at once, the end reads its answer after 100 ms;
// - network: the begin and the end each pause 100 ms before their first read;
// - parallel: parallelTarget's;
// - vendor USB: a status call pauses 100 ms after asking for the block; a
//   begin makes three status calls and an end one;
// - USB printer class: the status query pauses 100 ms before each of the two
//   replies of an on-line printer; a block is that query and the end's pause;
// - external: relays through the trace plug-in to the serial printer, so the
//   serial floors; the plug-in's trace file writes come on top.
// The short time-outs are the ones these rows ran at while their reads
// waited them out.
constexpr double kVendorStatusFloorMs = 100;
constexpr double kUsbStatusFloorMs = 2 * 100;
// Threads an open port runs: the USB printer class's power watcher, and the
// vendor-USB port's holder of its port lock.
constexpr long kUsbPortThreads = 1;
constexpr long kVendorPortThreads = 1;

LatencyPrinters::LatencyPrinters(const Options&)
    : printers_(std::make_unique<Printers>()),
      targets_{{"serial (winsim COM)", u"COM19998", u"9600,n,8,1,n", 0, 100},
               {"TCP in-band (loopback)", u"TCP:127.0.11.1", u"9100", 0, 200},
               {"TCP status port (loopback)", u"TCP:127.0.11.2", u"9101", 0, 200},
               parallelTarget("parallel (winsim LPT)", u"LPT19998"),
               {"vendor USB (winsim COM)", u"USBVEN:BENCH001", u"", kVendorStatusFloorMs, 4 * kVendorStatusFloorMs, 50,
                "a status call's pause after asking; three status calls in a begin, one in an end", kVendorPortThreads},
               {"external (trace plug-in > serial)", u"BENCHRELAY:COM19998",
                wide(printers_->traceFile) + u"|9600,n,8,1,n", 0, 100, 0,
                "the serial port's pauses; the plug-in's load and its trace file"},
               {"USB printer class (winsim USB998)", u"USB998", u"", kUsbStatusFloorMs, kUsbStatusFloorMs + 100, 100,
                "the status query's pauses before the two replies; the end's pause", kUsbPortThreads}} {}

LatencyPrinters::~LatencyPrinters() = default;

} // namespace report
