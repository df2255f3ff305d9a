// A parallel printer on a winsim LPT device, and the exported API opened on
// it. The far end is printersim's model, or a peer following an exchange
// script where a test needs byte-exact exchanges or answers no printer gives.
#pragma once

#include "exchange_script.h"
#include "sim_support.h"

#include "printersim/winsim_parallel_link.h"

#include <winsim/testing.h>

#include <atomic>
#include <memory>

// Follows an exchange script: answers each step as the script says, makes
// the port fail where a step injects that, and holds BUSY (every later write
// takes nothing) for OutputStalls. Once the host leaves the script every call
// fails, so that a host polling on regardless ends at once. Each of the
// host's writes is one delivery. The status byte is whatever the test set.
class ParallelExchangePeer : public winsim::testing::ParallelPeer {
  public:
    // Throws on a step a parallel port cannot carry: another link, a closed connection.
    explicit ParallelExchangePeer(std::vector<exchange::Step> steps);
    std::size_t received(const std::uint8_t* data, std::size_t size) override;
    std::uint8_t status() override { return statusByte_; }
    void init() override { ++inits_; }
    void attach(std::shared_ptr<winsim::testing::ParallelLine> line) { line_ = std::move(line); }
    const exchange::ExchangeScript& script() const { return script_; }
    void setStatusByte(std::uint8_t byte) { statusByte_ = byte; }
    unsigned inits() const { return inits_; }

  private:
    exchange::ExchangeScript script_;
    std::weak_ptr<winsim::testing::ParallelLine> line_;
    std::atomic<std::uint8_t> statusByte_{0x80};
    std::atomic<bool> busy_{false};
    std::atomic<unsigned> inits_{0};
};

class ParallelPrinterTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The device name of this test entry ("LPT41" unless WIRELANE_SIM_LPT
    // says otherwise), extended with the process id: port locks are shared
    // between processes, also those of other build trees.
    static std::u16string deviceName();

    printersim::PrinterModel& model() { return *model_; }
    printersim::WinsimParallelLink& link() { return *link_; }
    winsim::testing::ParallelLine& line() { return scriptedLine_ ? *scriptedLine_ : link_->line(); }

    // Puts a peer following `steps` on the device in place of the printer.
    ParallelExchangePeer& useExchangePeer(std::vector<exchange::Step> steps);

    WirelanePort open(uint32_t timeoutMs = 50, const std::u16string& settings = u"");
    void close(WirelanePort port) { ports_.close(port); }

    bool printed(const std::string& line) const { return printedEventually(*model_, line, 60s); }

  private:
    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::WinsimParallelLink> link_;
    std::shared_ptr<ParallelExchangePeer> exchangePeer_;
    std::shared_ptr<winsim::testing::ParallelLine> scriptedLine_;
    OpenPorts ports_;
    size_t handlesBefore_ = 0;
};
