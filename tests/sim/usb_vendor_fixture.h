// Printers on the vendor's USB driver in winsim: printersim's model behind a
// registered vendor-USB COM device, or a scripted far end where a test needs
// replies no printer would give, and the exported API opened on them.
#pragma once

#include "sim_support.h"

#include "printersim/winsim_usb_vendor_link.h"

#include <winsim/testing.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

// Records what the host wrote, reports a set status byte, and answers each
// status request (1B 1E 61 32) with the next queued block, or when none is
// queued with a set block (none: no answer).
class ScriptedUsbVendorPeer : public winsim::testing::UsbVendorPeer {
  public:
    void attach(std::shared_ptr<winsim::testing::UsbVendorLine> line) { line_ = std::move(line); }
    void received(const std::uint8_t* data, std::size_t size) override;
    std::uint8_t statusByte() override;
    void setStatusByte(uint8_t byte);
    void answerStatusRequests(std::optional<Bytes> block);
    void queueStatusAnswers(std::vector<Bytes> blocks);
    Bytes bytes() const;
    unsigned statusRequestsSeen() const;

  private:
    mutable std::mutex mutex_;
    std::weak_ptr<winsim::testing::UsbVendorLine> line_;
    uint8_t statusByte_ = 0x18;
    std::optional<Bytes> block_;
    std::deque<Bytes> queued_;
    Bytes received_;
};

class UsbVendorTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The printer's COM name, five characters ("COM58" unless
    // WIRELANE_SIM_VENDOR_COM says otherwise), and its serial number.
    static std::u16string comName();
    static const std::u16string& serialNumber();
    // How the vendor's driver registers a device of the library's vendor id.
    static std::u16string instancePath(uint16_t productId, const std::u16string& serial);

    printersim::PrinterModel& model() { return *model_; }
    printersim::WinsimUsbVendorLink& link() { return *link_; }
    // A second printer at another name (such as a four-character one).
    printersim::PrinterModel& addPrinter(const std::u16string& comName, const std::u16string& instancePath);

    // Puts a scripted far end on `comName` in place of any printer there,
    // registered as `instancePath` (empty: not registered).
    ScriptedUsbVendorPeer& useScriptedPeer(const std::u16string& comName, const std::u16string& instancePath);
    winsim::testing::UsbVendorLine& scriptedLine() { return *scriptedLine_; }

    // Opened with the no-preamble flag unless the settings say otherwise, so
    // the printer gets exactly what a test writes.
    WirelanePort open(const std::u16string& name, uint32_t timeoutMs = 100,
                      const std::u16string& settings = u",,,,,np") {
        return ports_.open(name, settings, timeoutMs);
    }
    void close(WirelanePort port) { ports_.close(port); }

  private:
    struct ExtraPrinter {
        std::unique_ptr<printersim::PrinterModel> model;
        std::unique_ptr<printersim::WinsimUsbVendorLink> link;
    };

    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::WinsimUsbVendorLink> link_;
    std::vector<ExtraPrinter> extra_;
    std::vector<std::u16string> scriptedNames_;
    std::shared_ptr<ScriptedUsbVendorPeer> scripted_;
    std::shared_ptr<winsim::testing::UsbVendorLine> scriptedLine_;
    OpenPorts ports_;
    size_t handlesBefore_ = 0;
};

// The status block the printer sends for a status: header 0x23, nine bytes.
Bytes vendorStatusBlock(const printersim::Status& status);
