// The printer behind the pipe: one TCP data connection to a printersim
// network printer, kept for the host's whole life (printersim drops replies
// while no host is connected, a USB printer keeps them for the next read).
// A thread of its own receives the replies; each receive is one packet, as
// a printer sends a batch of replies in one transfer.
#pragma once

#include <winsock2.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace usb_printer_class_host {

using Packet = std::vector<unsigned char>;

class PrinterLink {
  public:
    // "127.0.17.1:9100". Throws std::runtime_error when it cannot connect.
    explicit PrinterLink(const std::string& address);
    ~PrinterLink();
    PrinterLink(const PrinterLink&) = delete;
    PrinterLink& operator=(const PrinterLink&) = delete;

    // Sends all of it; false once the connection is gone.
    bool send(const unsigned char* data, size_t size);

    // Set while packets wait, and when the printer has closed the connection.
    HANDLE signal() const { return signal_; }
    bool closed();
    // The oldest packet not yet handed over; empty when none waits.
    Packet front();
    void popFront();

  private:
    void receive();

    SOCKET socket_ = INVALID_SOCKET;
    HANDLE signal_ = nullptr;
    std::mutex mutex_;
    std::deque<Packet> packets_;
    bool closed_ = false;
    std::thread receiver_;
};

} // namespace usb_printer_class_host
