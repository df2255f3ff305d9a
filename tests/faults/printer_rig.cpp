#include "printer_rig.h"

#include "printersim/net_server.h"
#include "printersim/winsim_serial_link.h"
#include "printersim/winsim_vendor_link.h"

#include <winsim/testing.h>

#include <cstdlib>

PrinterRig::PrinterRig(uint32_t timeoutMs) : timeoutMs_(timeoutMs) {
    printersim::ModelConfig config;
    config.lineTime = std::chrono::milliseconds(1);
    model_ = std::make_unique<printersim::PrinterModel>(config);
}

namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A COM device of winsim's machine with printersim behind it. The device name
// carries the process id: port locks are machine-wide, and another build tree
// may run the same suite at the same time.
class SerialRig : public PrinterRig {
  public:
    SerialRig() : PrinterRig(200) {
        const char* base = std::getenv("WIRELANE_FAULTS_COM");
        device_ = wide(std::string(base != nullptr ? base : "COM61") + "-" + std::to_string(GetCurrentProcessId()));
        link_ = std::make_unique<printersim::WinsimSerialLink>(*model_, device_);
    }
    ~SerialRig() override { link_.reset(); }

    WirelanePort open() override { return OpenPortW(device_.c_str(), u"9600,n,8,1,n", timeoutMs_); }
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

    WirelanePort open() override {
        const std::u16string name = u"TCP:" + wide(address_);
        return OpenPortW(name.c_str(), mode_ == printersim::StatusMode::InBand ? u"9100" : u"9101", timeoutMs_);
    }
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

// A printer on the vendor's USB driver, opened by its serial number; its COM
// name carries the process id (port locks are machine-wide). The transport
// opens the device again by itself once the printer is back.
class VendorUsbRig : public PrinterRig {
  public:
    VendorUsbRig() : PrinterRig(200) {
        const char* base = std::getenv("WIRELANE_FAULTS_VENDOR_COM");
        device_ = wide(std::string(base != nullptr ? base : "COM64") + "-" + std::to_string(GetCurrentProcessId()));
        restore();
    }
    ~VendorUsbRig() override { link_.reset(); }

    WirelanePort open() override { return OpenPortW(u"USBVEN:FAULTS01", u"", timeoutMs_); }
    void breakLink() override { pullPlug(); }
    void pullPlug() override {
        if (link_ && link_->plugged()) {
            opensBefore_ += link_->line().openCount();
            link_->unplug();
        }
    }
    void restore() override {
        if (!link_)
            link_ = std::make_unique<printersim::WinsimVendorLink>(
                *model_, device_, printersim::vendorUsbInstancePath(WIRELANE_USB_VENDOR_ID, 0x0002, u"FAULTS01"));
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
    bool confirmsByCompletionAnswers() const override { return false; }

  private:
    std::u16string device_;
    std::unique_ptr<printersim::WinsimVendorLink> link_;
    std::size_t opensBefore_ = 0;
};

} // namespace

const std::vector<TransportRow> kTransports = {
    {"serial", [] { return std::unique_ptr<PrinterRig>(new SerialRig()); }},
    {"tcp in-band", [] { return std::unique_ptr<PrinterRig>(new TcpRig(printersim::StatusMode::InBand)); }},
    {"tcp status port", [] { return std::unique_ptr<PrinterRig>(new TcpRig(printersim::StatusMode::StatusPort)); }},
    {"vendor usb", [] { return std::unique_ptr<PrinterRig>(new VendorUsbRig()); }},
};
