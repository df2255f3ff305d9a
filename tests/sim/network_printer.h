// A network printer (printersim's model and network interface) on a loopback
// address of its own, and the exported API opened on it.
#pragma once

#include "sim_support.h"

#include "printersim/net_server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Stands on UDP 22222 of the printer's address in place of printersim's own
// probe service: counts the requests and answers each with `reply`.
class ProbeListener {
  public:
    ProbeListener(const std::string& address, Bytes reply);
    ~ProbeListener();
    int requests() const { return requests_; }
    Bytes lastRequest() const;

  private:
    int fd_ = -1;
    Bytes reply_;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Bytes last_;
    std::thread thread_;
};

class NetworkPrinterTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the printer on this test's address. The probe service is left
    // to a ProbeListener when `ownProbe` is false.
    void startPrinter(printersim::StatusMode mode, bool ownProbe = true);
    // Closes the printer's sockets (the model stays).
    void stopPrinter();
    printersim::PrinterModel& model() { return *model_; }
    printersim::NetServer& server() { return *server_; }
    const std::string& address() const { return address_; }

    std::u16string portName() const;
    // Opens the printer's port; the handle is closed at teardown if the test did not.
    WirelanePort open(const std::u16string& settings, uint32_t timeoutMs = 1000);
    void close(WirelanePort port);

    // Lines printed so far.
    std::vector<std::string> printedLines() const;
    bool printed(const std::string& line) const;

  private:
    std::string address_;
    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::NetServer> server_;
    OpenPorts ports_;
    size_t handlesBefore_ = 0;
    size_t socketsBefore_ = 0;
};
