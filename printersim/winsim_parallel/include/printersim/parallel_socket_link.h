// The printer behind an LPT device of another program's simulated machine:
// the far end of winsim's remote parallel device (WINSIM_PARALLEL_DEVICES),
// listening on a Unix stream socket. A program started with
// WINSIM_PARALLEL_DEVICES="LPT1=<socketPath()>" finds the printer on LPT1.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "printersim/printer_model.h"

namespace printersim {

class ParallelSocketLink {
  public:
    // The status byte a query gets for the printer's status.
    using StatusByte = std::uint8_t (*)(const Status& status);

    // Listens on `socketPath` (removed first if it exists, and again at
    // destruction); one program at a time is served. Throws when it cannot.
    // The status byte is the parallel port's unless `statusByte` says
    // otherwise (a vendor-USB device of WINSIM_USB_VENDOR_DEVICES speaks the
    // same frames with the vendor driver's byte).
    ParallelSocketLink(PrinterModel& model, std::string socketPath, StatusByte statusByte = nullptr);
    ~ParallelSocketLink();
    ParallelSocketLink(const ParallelSocketLink&) = delete;
    ParallelSocketLink& operator=(const ParallelSocketLink&) = delete;

    const std::string& socketPath() const { return path_; }
    // INIT pulses received.
    unsigned resetCount() const { return resets_; }
    // Status bytes asked for.
    unsigned statusQueries() const { return queries_; }

  private:
    void serve();
    void serveClient(int fd);
    bool sendData(int fd);

    PrinterModel& model_;
    const std::string path_;
    const StatusByte statusByte_;
    int listener_ = -1;
    int wake_[2] = {-1, -1}; // written to end the server's thread
    std::atomic<unsigned> resets_{0};
    std::atomic<unsigned> queries_{0};
    std::mutex sendMutex_;
    std::thread thread_;
};

} // namespace printersim
