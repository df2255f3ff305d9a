#include "printer_rig.h"

#include "printersim/net_server.h"
#include "printersim/winsim_serial_link.h"
#include "printersim/winsim_usb_link.h"

#include <winsim/testing.h>

#include <cstdlib>
#include <cwchar>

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

// A USB printer-class device of winsim's machine with printersim behind it,
// on the port number WIRELANE_FAULTS_USB (USB061 unless set). The transport
// finds the device afresh for every call, so a handle outlives an unplug.
class UsbRig : public PrinterRig {
  public:
    UsbRig() : PrinterRig(200) {
        const char* number = std::getenv("WIRELANE_FAULTS_USB");
        portNumber_ = static_cast<uint32_t>(std::strtoul(number != nullptr ? number : "61", nullptr, 10));
        wchar_t name[16];
        std::swprintf(name, 16, L"USB%03u", static_cast<unsigned>(portNumber_));
        for (const wchar_t* c = name; *c != 0; ++c)
            portName_ += static_cast<char16_t>(*c);
        link_ = std::make_unique<printersim::WinsimUsbLink>(*model_, portNumber_, u"FAULTS" + portName_);
    }
    ~UsbRig() override { link_.reset(); }

    WirelanePort open() override { return OpenPortW(portName_.c_str(), u"", timeoutMs_); }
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
    std::unique_ptr<printersim::WinsimUsbLink> link_;
};

} // namespace

const std::vector<TransportRow> kTransports = {
    {"serial", [] { return std::unique_ptr<PrinterRig>(new SerialRig()); }},
    {"tcp in-band", [] { return std::unique_ptr<PrinterRig>(new TcpRig(printersim::StatusMode::InBand)); }},
    {"tcp status port", [] { return std::unique_ptr<PrinterRig>(new TcpRig(printersim::StatusMode::StatusPort)); }},
    {"usb printer class", [] { return std::unique_ptr<PrinterRig>(new UsbRig()); }},
};
