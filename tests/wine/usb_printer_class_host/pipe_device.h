// The printer's side of the device: a named pipe whose clients are the
// programs that open the printer-class interface. What a client writes goes
// to the printer; the printer's replies wait here until a client reads them,
// one packet per read, as a USB printer keeps them for the next bulk read.
// The pipe's buffers are of size 0, so a reply counts as delivered only when
// the client has read it: one that a client leaves unread when it closes
// stays for the next client.
#pragma once

#include "printer_link.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace usb_printer_class_host {

class PipeDevice {
  public:
    // `pipeName` is "\\.\pipe\NAME". Throws std::runtime_error when the
    // pipe cannot be made.
    PipeDevice(std::wstring pipeName, PrinterLink& printer);
    ~PipeDevice();
    PipeDevice(const PipeDevice&) = delete;
    PipeDevice& operator=(const PipeDevice&) = delete;

    // Serves clients until one of `stops` is signalled (true) or the printer
    // closes the connection (false).
    bool serve(const std::vector<HANDLE>& stops);

  private:
    struct Operation {
        Operation() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) { overlapped.hEvent = event; }
        ~Operation() { CloseHandle(event); }
        void reset() {
            overlapped = OVERLAPPED{};
            overlapped.hEvent = event;
        }
        HANDLE event;
        OVERLAPPED overlapped{};
        bool pending = false;
    };
    struct Instance {
        explicit Instance(HANDLE pipe) : pipe(pipe) {}
        ~Instance() { CloseHandle(pipe); }
        HANDLE pipe;
        Operation connect, read, write;
        bool connected = false;
        unsigned long order = 0; // later connections have higher numbers
        unsigned char in[4096];
        Packet out;
    };
    enum class Outcome { Running, Done, Failed };

    std::unique_ptr<Instance> newInstance();
    void listen(Instance& instance);
    // Adds instances until enough wait for clients.
    void keepListening();
    void startRead(Instance& instance);
    void disconnect(Instance& instance);
    static Outcome finished(Instance& instance, Operation& operation, DWORD& count);
    bool advance(Instance& instance);
    void offerReply();

    const std::wstring pipeName_;
    PrinterLink& printer_;
    std::vector<std::unique_ptr<Instance>> instances_;
    unsigned long connections_ = 0;
};

} // namespace usb_printer_class_host
