// A serial printer on a winsim COM device, and the exported API opened on
// it. The far end is printersim's model, or a scripted peer where a test needs
// byte-exact exchanges or replies no printer would give.
#pragma once

#include "exchange_script.h"
#include "sim_support.h"

#include "printersim/winsim_serial_link.h"

#include <winsim/testing.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

// Records what the host wrote and answers the real-time status requests
// DLE EOT n from a table (no entry: no answer).
class ScriptedSerialPeer : public winsim::testing::SerialPeer {
  public:
    void received(const std::uint8_t* data, std::size_t size) override;
    void attach(std::shared_ptr<winsim::testing::SerialLine> line) { line_ = std::move(line); }
    void answer(uint8_t request, std::optional<uint8_t> reply);
    Bytes bytes() const;
    // The n of every DLE EOT n received, in order.
    Bytes statusRequests() const;

  private:
    mutable std::mutex mutex_;
    std::weak_ptr<winsim::testing::SerialLine> line_;
    std::map<uint8_t, uint8_t> replies_;
    Bytes received_;
};

// Follows an exchange script: answers each step as the script says, makes the
// line fail or hold the host's output where a step injects that, and makes
// every call fail once the host leaves the script, so that a host polling on
// regardless ends at once. Each of the host's writes is one delivery.
class SerialExchangePeer : public winsim::testing::SerialPeer {
  public:
    // Throws on a step the line cannot carry: another link, a closed connection.
    explicit SerialExchangePeer(std::vector<exchange::Step> steps);
    void received(const std::uint8_t* data, std::size_t size) override;
    void attach(std::shared_ptr<winsim::testing::SerialLine> line) { line_ = std::move(line); }
    const exchange::ExchangeScript& script() const { return script_; }

  private:
    exchange::ExchangeScript script_;
    std::weak_ptr<winsim::testing::SerialLine> line_;
};

class SerialPrinterTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The device name of this test entry ("COM41" unless WIRELANE_SIM_COM says otherwise).
    static std::u16string deviceName();

    printersim::PrinterModel& model() { return *model_; }
    printersim::WinsimSerialLink& link() { return *link_; }
    winsim::testing::SerialLine& line() { return link_->line(); }

    // Puts a scripted peer on the device in place of the printer.
    ScriptedSerialPeer& useScriptedPeer();
    // Puts a peer following `steps` on the device in place of the printer.
    SerialExchangePeer& useExchangePeer(std::vector<exchange::Step> steps);
    winsim::testing::SerialLine& scriptedLine() { return *scriptedLine_; }

    WirelanePort open(const std::u16string& settings, uint32_t timeoutMs = 300);
    WirelanePort openNamed(const std::u16string& name, const std::u16string& settings, uint32_t timeoutMs = 300);
    // Why the last open that failed failed: its error, the port lock's and
    // the device's state at that moment.
    const std::string& openFailure() const { return openFailure_; }
    void close(WirelanePort port) { ports_.close(port); }
    void closeAll() { ports_.closeAll(); }

    std::vector<std::string> printedLines() const { return ::printedLines(*model_); }
    // Waits for the printer to print `line`; the bound only stops a test that hangs.
    bool printed(const std::string& line) const { return printedEventually(*model_, line, 60s); }

  private:
    std::string describeOpenFailure(const std::u16string& name, DWORD error, std::chrono::milliseconds took) const;

    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::WinsimSerialLink> link_;
    std::shared_ptr<ScriptedSerialPeer> scripted_;
    std::shared_ptr<SerialExchangePeer> exchangePeer_;
    std::shared_ptr<winsim::testing::SerialLine> scriptedLine_;
    OpenPorts ports_;
    size_t handlesBefore_ = 0;
    std::string openFailure_;
};
