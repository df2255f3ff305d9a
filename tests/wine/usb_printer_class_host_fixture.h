// The printer host (usb_printer_class_host.exe, beside the test program) for the
// tests of a USB printer under Wine: started once per program, stopped at
// its end. Port 1 relays to printersim's p1 (on line), port 2 to p2 (cover
// open); run_usb_printer_class.sh starts printersim.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wine_tests {

class PrinterHosts : public testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    struct Host {
        PROCESS_INFORMATION process{};
        HANDLE stop = nullptr;
    };
    static void start(Host& host, int portNumber, const char* printer);
    static void stop(Host& host);
    Host first_, second_;
    friend std::string endedPrinterHosts();
    friend class HeldPrinterHost;
};

// While it lives, no thread of the printer host for `portNumber` runs: what a
// client does then gets no help from the host, only from its pipe.
class HeldPrinterHost {
  public:
    explicit HeldPrinterHost(int portNumber);
    ~HeldPrinterHost();
    HeldPrinterHost(const HeldPrinterHost&) = delete;
    HeldPrinterHost& operator=(const HeldPrinterHost&) = delete;
    // False when a thread of the host could not be suspended.
    bool held() const { return held_; }

  private:
    std::vector<HANDLE> threads_;
    bool held_ = false;
};

// Which printer hosts have ended, with their exit codes; empty while both
// run. A test whose device is gone says so instead of failing on the open.
std::string endedPrinterHosts();

// The printer-class interface whose "Port Number" is `portNumber`, found as
// the transport finds it; empty when there is none.
std::wstring usbPrinterClassDevicePath(DWORD portNumber);

// Waits (bounded) until printersim's transcript holds `line`.
bool transcriptShows(const std::string& line);

} // namespace wine_tests
