#include "printer_rig.h"

#include "printersim/net_server.h"
#include "printersim/winsim_parallel_link.h"
#include "printersim/winsim_serial_link.h"
#include "printersim/winsim_usb_printer_class_link.h"
#include "printersim/winsim_usb_vendor_link.h"

#include <winsim/testing.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

PrinterRig::PrinterRig(uint32_t timeoutMs, bool ownPrinter) : timeoutMs_(timeoutMs) {
    if (ownPrinter)
        model_ = fastPrinter();
}

namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A device name of this rig's own: the soak runs the serial rig and the
// external one over serial side by side in one process.
std::u16string rigDeviceName(const char* variable, const char* fallback) {
    static std::atomic<int> rigs{0};
    return processDeviceName(variable, fallback) + u"-" + wide(std::to_string(++rigs));
}

// A COM device of winsim's machine with printersim behind it. The device name
// carries the process id: port locks are machine-wide, and another build tree
// may run the same suite at the same time.
class SerialRig : public PrinterRig {
  public:
    SerialRig() : PrinterRig(200) {
        device_ = rigDeviceName("WIRELANE_FAULTS_COM", "COM61");
        link_ = std::make_unique<printersim::WinsimSerialLink>(*model_, device_);
    }
    ~SerialRig() override { link_.reset(); }

    std::u16string portName() const override { return device_; }
    std::u16string portSettings() const override { return u"9600,n,8,1,n"; }
    void breakLink() override { link_->unplug(); }
    void pullPlug() override { link_->unplug(); }
    void restore() override { link_->replug(); }
    bool handleOutlivesLoss() const override { return false; }
    bool beginFailsUnreachable() const override { return false; }
    std::size_t connectionsMade() const override { return 0; }
    // Error status, printer status, off-line cause, paper sensor.
    unsigned waitsPerStatus() const override { return 4; }

  private:
    std::u16string device_;
    std::unique_ptr<printersim::WinsimSerialLink> link_;
};

// printersim's network interface on a loopback address of its own.
class TcpRig : public PrinterRig {
  public:
    explicit TcpRig(printersim::StatusMode mode) : PrinterRig(300), mode_(mode) {
        const char* block = std::getenv("WIRELANE_FAULTS_NET");
        static int counter = 0;
        address_ = std::string(block != nullptr ? block : "127.0.31") + "." + std::to_string(++counter % 250 + 1);
        restore();
    }
    ~TcpRig() override { server_.reset(); }

    std::u16string portName() const override { return u"TCP:" + wide(address_); }
    std::u16string portSettings() const override { return mode_ == printersim::StatusMode::InBand ? u"9100" : u"9101"; }
    void breakLink() override {
        // Once the printer has closed its end, not merely asked to.
        const bool connected = server_->dataConnected();
        model_->requestDrop();
        if (connected)
            eventually([&] { return !server_->dataConnected(); });
    }
    void pullPlug() override { server_.reset(); }
    void restore() override {
        if (server_)
            return;
        printersim::NetConfig config;
        config.address = address_;
        config.mode = mode_;
        server_ = std::make_unique<printersim::NetServer>(*model_, config);
    }
    bool handleOutlivesLoss() const override { return true; }
    bool beginFailsUnreachable() const override { return true; }
    std::size_t connectionsMade() const override { return winsim::testing::socketOptionsTo(address_, 9100).size(); }
    // The connect, and the status service's request and reply (in-band: the
    // wait for a block).
    unsigned waitsPerStatus() const override { return 3; }

  private:
    printersim::StatusMode mode_;
    std::string address_;
    std::unique_ptr<printersim::NetServer> server_;
};

// An LPT device of winsim's machine with printersim behind it. The port is
// the computer's: it never goes away. A cable pulled shows "not connected" in
// the status byte, a printer switched off "power off"; either way the printer
// takes nothing (writes end busy) and sends nothing. The handle stays usable.
class ParallelRig : public PrinterRig {
  public:
    ParallelRig() : PrinterRig(200) {
        device_ = rigDeviceName("WIRELANE_FAULTS_LPT", "LPT61");
        link_ = std::make_unique<printersim::WinsimParallelLink>(*model_, device_);
    }
    ~ParallelRig() override { link_.reset(); }

    std::u16string portName() const override { return device_; }
    std::u16string portSettings() const override { return u""; }
    void breakLink() override {
        cutOff();
        link_->setNotConnected(true);
    }
    void pullPlug() override {
        cutOff();
        link_->setPowerOff(true);
    }
    void restore() override {
        link_->setNotConnected(false);
        link_->setPowerOff(false);
        link_->setBusyAfter(std::nullopt);
        model_->setMuted(false);
    }
    bool handleOutlivesLoss() const override { return true; }
    bool beginFailsUnreachable() const override { return false; }
    std::size_t connectionsMade() const override { return 0; }
    // Reads of what waits, of the status back asked for and of the four
    // real-time replies; and one write that ends busy, after which it stops.
    unsigned waitsPerStatus() const override { return 7; }
    unsigned statusPausesMs() const override { return 5 * 100; }

  private:
    void cutOff() {
        link_->setBusyAfter(0);
        model_->setMuted(true);
    }

    std::u16string device_;
    std::unique_ptr<printersim::WinsimParallelLink> link_;
};

// A printer on the vendor's USB driver, opened by its serial number; its COM
// name carries the process id (port locks are machine-wide). The transport
// opens the device again by itself once the printer is back.
class UsbVendorRig : public PrinterRig {
  public:
    UsbVendorRig() : PrinterRig(200) {
        device_ = rigDeviceName("WIRELANE_FAULTS_VENDOR_COM", "COM64");
        restore();
    }
    ~UsbVendorRig() override { link_.reset(); }

    std::u16string portName() const override { return u"USBVEN:FAULTS01"; }
    std::u16string portSettings() const override { return u""; }
    void breakLink() override { pullPlug(); }
    void pullPlug() override {
        if (link_ && link_->plugged()) {
            opensBefore_ += link_->line().openCount();
            link_->unplug();
        }
    }
    void restore() override {
        if (!link_)
            link_ = std::make_unique<printersim::WinsimUsbVendorLink>(
                *model_, device_, printersim::usbVendorInstancePath(WIRELANE_USB_VENDOR_ID, 0x0002, u"FAULTS01"));
        else
            link_->replug();
    }
    bool handleOutlivesLoss() const override { return true; }
    // Its begin asks for status, which fails while the printer is gone.
    bool beginFailsUnreachable() const override { return true; }
    // Device opens: each pass may open the device again.
    std::size_t connectionsMade() const override {
        return opensBefore_ + (link_->plugged() ? link_->line().openCount() : 0);
    }
    // A status block waited for, then asked for and waited for again.
    unsigned waitsPerStatus() const override { return 3; }
    // The pause between asking for the block and reading it.
    unsigned statusPausesMs() const override { return 100; }
    bool confirmsByCompletionAnswers() const override { return false; }

  private:
    std::u16string device_;
    std::unique_ptr<printersim::WinsimUsbVendorLink> link_;
    std::size_t opensBefore_ = 0;
};

// An external port library between the application and another rig's port:
// the trace plug-in, registered under a prefix of its own, opens the inner
// port through the library's exports and relays every call. Faults are the
// inner printer's; the relay must carry each outcome back unchanged.
class ExternalRig : public PrinterRig {
  public:
    explicit ExternalRig(std::unique_ptr<PrinterRig> inner)
        : PrinterRig(inner->timeoutMs(), false), inner_(std::move(inner)) {
        static int counter = 0;
        traceFile_ = "/tmp/wirelane-faults-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) +
                     ".trace";
        const std::string plugin = TRACE_PLUGIN;
        winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KeloVantrix\\Wirelane", u"FAULTRELAY",
                                           wide(plugin));
    }
    ~ExternalRig() override { std::remove(traceFile_.c_str()); }

    printersim::PrinterModel& model() override { return inner_->model(); }
    std::u16string portName() const override { return u"FAULTRELAY:" + inner_->portName(); }
    std::u16string portSettings() const override { return wide(traceFile_) + u"|" + inner_->portSettings(); }
    void breakLink() override { inner_->breakLink(); }
    void pullPlug() override { inner_->pullPlug(); }
    void restore() override { inner_->restore(); }
    bool handleOutlivesLoss() const override { return inner_->handleOutlivesLoss(); }
    bool beginFailsUnreachable() const override { return inner_->beginFailsUnreachable(); }
    std::size_t connectionsMade() const override { return inner_->connectionsMade(); }
    unsigned waitsPerStatus() const override { return inner_->waitsPerStatus(); }
    unsigned statusPausesMs() const override { return inner_->statusPausesMs(); }
    bool confirmsByCompletionAnswers() const override { return inner_->confirmsByCompletionAnswers(); }

  private:
    std::unique_ptr<PrinterRig> inner_;
    std::string traceFile_;
};

// A USB printer-class device of winsim's machine with printersim behind it,
// on the port number WIRELANE_FAULTS_USB (USB061 unless set). The transport
// finds the device afresh for every call, so a handle outlives an unplug.
class UsbPrinterClassRig : public PrinterRig {
  public:
    UsbPrinterClassRig() : PrinterRig(200) {
        const char* number = std::getenv("WIRELANE_FAULTS_USB");
        portNumber_ = static_cast<uint32_t>(std::strtoul(number != nullptr ? number : "61", nullptr, 10));
        char name[16];
        std::snprintf(name, sizeof name, "USB%03u", static_cast<unsigned>(portNumber_));
        portName_ = wide(name);
        link_ = std::make_unique<printersim::WinsimUsbPrinterClassLink>(*model_, portNumber_, u"FAULTS" + portName_);
    }
    ~UsbPrinterClassRig() override { link_.reset(); }

    std::u16string portName() const override { return portName_; }
    std::u16string portSettings() const override { return u""; }
    void breakLink() override { link_->unplug(); }
    void pullPlug() override { link_->unplug(); }
    void restore() override { link_->plugIn(); }
    bool handleOutlivesLoss() const override { return true; }
    bool beginFailsUnreachable() const override { return false; }
    std::size_t connectionsMade() const override { return 0; }
    // Two reads before the requests, then one per request (error status,
    // printer status, off-line cause, paper sensor).
    unsigned waitsPerStatus() const override { return 6; }

  private:
    uint32_t portNumber_ = 0;
    std::u16string portName_;
    std::unique_ptr<printersim::WinsimUsbPrinterClassLink> link_;
};

} // namespace

const std::vector<TransportRow> kTransports = {
    {"serial", [] { return std::unique_ptr<PrinterRig>(new SerialRig()); }},
    {"tcp in-band", [] { return std::unique_ptr<PrinterRig>(new TcpRig(printersim::StatusMode::InBand)); }},
    {"tcp status port", [] { return std::unique_ptr<PrinterRig>(new TcpRig(printersim::StatusMode::StatusPort)); }},
    {"parallel", [] { return std::unique_ptr<PrinterRig>(new ParallelRig()); }},
    {"usb vendor", [] { return std::unique_ptr<PrinterRig>(new UsbVendorRig()); }},
    {"external>serial",
     [] { return std::unique_ptr<PrinterRig>(new ExternalRig(std::unique_ptr<PrinterRig>(new SerialRig()))); }},
    {"external>tcp",
     [] {
         return std::unique_ptr<PrinterRig>(
             new ExternalRig(std::unique_ptr<PrinterRig>(new TcpRig(printersim::StatusMode::InBand))));
     }},
    {"usb printer class", [] { return std::unique_ptr<PrinterRig>(new UsbPrinterClassRig()); }},
};
