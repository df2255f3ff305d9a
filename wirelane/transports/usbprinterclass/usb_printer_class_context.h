// The per-handle record of the USB printer-class transport, and the device
// calls its operations share: each opens a frame named after the operation
// on the operation's own root trace and turns every exception into false.
#pragma once

#include "IUSBPrinterClassIO.h"

#include "../../port/port_handle.h"
#include "../../status/parsed_status.h"

#include <cstdint>

struct UsbPrinterClassContext {
    bool emulateB; // reads return status bytes (the "b" settings letter) ...
    bool emulateQ; // ... ("q")
    bool emulateT; // ... ("t")
    uint32_t timeoutMs;
    com::KeloVantrix::InterfacePtr<com::KeloVantrix::usbprinterclassio::IUSBPrinterClassIO> deviceObject;
};

inline UsbPrinterClassContext* usbPrinterClassContextOf(PortHandle* handle) {
    return static_cast<UsbPrinterClassContext*>(handle->transportContext);
}

// A root call path of one operation.
class UsbPrinterClassOperationRoot {
  public:
    // `operation` names every frame of the operation's device calls.
    explicit UsbPrinterClassOperationRoot(const char* operation) : operation_(operation), root_(&trace_, false) {}
    UsbPrinterClassOperationRoot(const UsbPrinterClassOperationRoot&) = delete;
    UsbPrinterClassOperationRoot& operator=(const UsbPrinterClassOperationRoot&) = delete;

    bool write(UsbPrinterClassContext* context, const uint8_t* bytes, uint32_t count, uint32_t* written);
    bool read(UsbPrinterClassContext* context, uint8_t* buffer, uint32_t size, uint32_t* count);
    bool read(UsbPrinterClassContext* context, uint8_t* buffer, uint32_t size, uint32_t* count, DWORD timeoutMs);
    bool control(UsbPrinterClassContext* context, DWORD code, void* output, uint32_t outputSize);

  private:
    const char* operation_;
    com::KeloVantrix::StackTrace trace_;
    com::KeloVantrix::StackTraceManager root_;
};

// Replies are read into the record's raw bytes, 63 at most; what came unasked
// is read into a scratch buffer of 100 and dropped.
constexpr uint32_t kUsbReplyLimit = 63;
constexpr uint32_t kUsbScratchSize = 100;
constexpr DWORD kUsbReplyWaitMs = 100;

// All `count` bytes went through the handle's write (with its root).
bool usbWriteWhole(PortHandle* handle, const uint8_t* bytes, uint32_t count);
// The record's raw bytes and rawLength from one read; false when it threw.
bool usbReadReply(UsbPrinterClassOperationRoot& root, UsbPrinterClassContext* context, ParsedStatus* status);
// The same with a time-out of 0: what the printer sent by itself, if
// anything; a failed read leaves nothing read.
void usbReadWaiting(UsbPrinterClassOperationRoot& root, UsbPrinterClassContext* context, ParsedStatus* status);
// Reads into a scratch buffer and drops what came: bytes the printer sent
// before the host asked. With a time-out of 0 it waits for nothing and takes
// what the driver hands the read before it is cancelled.
void usbDropUnasked(UsbPrinterClassOperationRoot& root, UsbPrinterClassContext* context, DWORD timeoutMs);
