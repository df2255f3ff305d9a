// USB printer-class printers on winsim devices, and the exported API opened
// on them. The far end is printersim's model, or a peer following an
// exchange script where a test needs byte-exact exchanges or answers no
// printer gives.
#pragma once

#include "exchange_script.h"
#include "sim_support.h"

#include "printersim/winsim_usb_printer_class_link.h"

#include <winsim/testing.h>

#include <atomic>
#include <memory>

// Follows an exchange script: each reply goes back as one packet, and the
// printer stalls (takes nothing more) for OutputStalls. The port status
// byte is whatever the test set.
class UsbPrinterClassExchangePeer : public winsim::testing::UsbPrinterClassPeer {
  public:
    explicit UsbPrinterClassExchangePeer(std::vector<exchange::Step> steps);
    std::size_t received(const std::uint8_t* data, std::size_t size) override;
    std::uint8_t portStatus() override { return portStatus_; }
    void softReset() override { ++resets_; }
    void attach(std::shared_ptr<winsim::testing::UsbPrinterClassLine> line) { line_ = std::move(line); }
    const exchange::ExchangeScript& script() const { return script_; }
    void setPortStatus(std::uint8_t byte) { portStatus_ = byte; }
    unsigned resets() const { return resets_; }

  private:
    exchange::ExchangeScript script_;
    std::weak_ptr<winsim::testing::UsbPrinterClassLine> line_;
    std::atomic<std::uint8_t> portStatus_{0x18};
    std::atomic<bool> stalled_{false};
    std::atomic<unsigned> resets_{0};
};

// Each test starts with a printersim printer on port 1 (USB001) and checks
// at its end that every handle, thread and window the ports made is gone.
class UsbPrinterClassTest : public testing::Test {
  protected:
    static constexpr std::uint32_t kPort = 1;

    void SetUp() override;
    void TearDown() override;

    printersim::PrinterModel& model() { return *model_; }
    printersim::WinsimUsbPrinterClassLink& link() { return *link_; }
    winsim::testing::UsbPrinterClassLine& line() { return scriptedLine_ ? *scriptedLine_ : link_->line(); }

    // Puts a peer following `steps` on port `portNumber` in place of the printer.
    UsbPrinterClassExchangePeer& useExchangePeer(std::vector<exchange::Step> steps, std::uint32_t portNumber = kPort);

    WirelanePort open(const std::u16string& name = u"USB001", uint32_t timeoutMs = 100,
                      const std::u16string& settings = u"");
    void close(WirelanePort port) { ports_.close(port); }

  private:
    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::WinsimUsbPrinterClassLink> link_;
    std::shared_ptr<UsbPrinterClassExchangePeer> exchangePeer_;
    std::shared_ptr<winsim::testing::UsbPrinterClassLine> scriptedLine_;
    OpenPorts ports_;
    std::size_t handlesBefore_ = 0;
    std::size_t threadsBefore_ = 0;
    std::size_t windowsBefore_ = 0;
};

// Real-time status requests and the replies of an on-line printer with
// paper, as the status query of the transport asks them.
std::vector<exchange::Step> onlineStatusSteps();
