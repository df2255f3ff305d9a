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
// The parallel floors are parallelTarget's.
//
// A vendor USB status waits out a read for a block already there, sleeps
// 100 ms after asking and reads the block with the whole time-out (it wants
// 63 bytes); a begin makes three status calls and an end one.
//
// The external row relays through the trace plug-in to the serial printer:
// its floors are the serial ones; the plug-in's file writes come on top.
constexpr uint32_t kVendorTimeoutMs = 50;
constexpr double kVendorStatusMs = 2.0 * kVendorTimeoutMs + 100;

LatencyPrinters::LatencyPrinters(const Options&)
    : printers_(std::make_unique<Printers>()),
      targets_{
          {"serial (winsim COM)", u"COM19998", u"9600,n,8,1,n", 0, 100},
          {"TCP in-band (loopback)", u"TCP:127.0.11.1", u"9100", 0, 200},
          {"TCP status port (loopback)", u"TCP:127.0.11.2", u"9101", 0, 200},
          parallelTarget("parallel (winsim LPT, time-out 100 ms)", u"LPT19998"),
          {"vendor USB (winsim COM, time-out 50 ms)", u"USBVEN:BENCH001", u"", kVendorStatusMs, 4 * kVendorStatusMs,
           kVendorTimeoutMs, "each status read waits the read time-out for a block already there; the sleeps"},
          {"external (trace plug-in > serial)", u"BENCHRELAY:COM19998", wide(printers_->traceFile) + u"|9600,n,8,1,n",
           0, 100, 3000, "the serial port's sleeps; the plug-in's load and its trace file"},
          {"USB printer class (winsim USB998)", u"USB998", u"", kUsbStatusFloorMs, kUsbBlockFloorMs, kUsbTimeoutMs,
           "two reads of a printer with nothing to say wait their time-outs; the sleeps", kUsbPortThreads}} {}

LatencyPrinters::~LatencyPrinters() = default;

} // namespace report
