// The test side's control panel of the simulated machine. Product code never
// includes this header.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winsim::testing {

// Handles open in this process (kernel objects of every kind).
std::size_t openHandleCount();

// Sockets open in this process (ws2_32).
std::size_t openSocketCount();

// What a program set on one of its stream sockets through setsockopt and
// WSAIoctl(SIO_KEEPALIVE_VALS), as it passed the values (winsim's rounding
// for the system comes after). Only calls that succeeded count; an option
// never set stays empty, and a later call replaces an earlier one.
struct SocketOptionsSet {
    struct KeepAliveValues {
        ULONG onoff = 0;
        ULONG keepAliveTimeMs = 0;
        ULONG keepAliveIntervalMs = 0;
    };
    std::optional<DWORD> noDelay;          // TCP_NODELAY
    std::optional<DWORD> sendBuffer;       // SO_SNDBUF
    std::optional<DWORD> receiveBuffer;    // SO_RCVBUF
    std::optional<DWORD> keepAlive;        // SO_KEEPALIVE
    std::optional<DWORD> receiveTimeoutMs; // SO_RCVTIMEO
    std::optional<DWORD> sendTimeoutMs;    // SO_SNDTIMEO
    std::optional<KeepAliveValues> keepAliveValues;
};

// The stream sockets of this process that connected, or began to connect, to
// the IPv4 address (dotted text) and port, oldest first, whether they are
// still open or not, each with what was set on it over its whole life.
std::vector<SocketOptionsSet> socketOptionsTo(const std::string& address, std::uint16_t port);

// Print queues: a queue name and the port it prints to.
void addPrintQueue(const std::u16string& name, const std::u16string& portName);

// The ANSI code page (GetACP, CP_ACP), 1252 at start. 932 makes
// IsDBCSLeadByte report the Shift-JIS lead bytes; conversions through CP_ACP
// then fail, as winsim converts only 1252 and UTF-8.
void setAnsiCodePage(unsigned codePage);

// The far end of a simulated serial line (the printer). Called from the
// thread of the host's call that caused it, without winsim's locks held, so a
// peer may call its SerialLine from inside.
class SerialPeer {
  public:
    virtual ~SerialPeer() = default;
    // Bytes the host wrote, in order.
    virtual void received(const std::uint8_t* data, std::size_t size) = 0;
    // The host's DTR line. Opening the port raises DTR (reported once the port
    // counts as open), closing drops it (reported once it no longer does).
    virtual void dtrChanged(bool on) { (void)on; }
};

// A COM device as its far end and a test see it.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Into the host's input queue. Dropped while the port is closed, after an
    // unplug, and while DSR is off if the host asked for DSR sensitivity.
    virtual void send(const std::uint8_t* data, std::size_t size) = 0;
    // Modem lines as GetCommModemStatus reports them; all off at first.
    virtual void setCts(bool on) = 0;
    virtual void setDsr(bool on) = 0;
    virtual void setRing(bool on) = 0;
    virtual void setRlsd(bool on) = 0;
    // While held the host's writes do not drain (WriteFile waits its write
    // time-out, then reports the bytes that went).
    virtual void holdOutput(bool held) = 0;
    // Every call on open handles fails with this error (0: none); calls
    // waiting end with it.
    virtual void failCalls(unsigned long error) = 0;
    virtual DCB lineSettings() const = 0;
    virtual COMMTIMEOUTS timeouts() const = 0;
    // The host's output lines: on only while the port is open.
    virtual bool dtr() const = 0;
    virtual bool rts() const = 0;
    virtual bool breakOn() const = 0;
    // SetupComm's sizes; 4096 each at first.
    virtual std::uint32_t inputQueueSize() const = 0;
    virtual std::uint32_t outputQueueSize() const = 0;
    // Bytes in the host's input queue, not read yet.
    virtual std::size_t pendingInput() const = 0;
    virtual unsigned purgeCount() const = 0;
    // Purges that aborted or dropped output (PURGE_TXABORT or PURGE_TXCLEAR).
    virtual unsigned outputPurgeCount() const = 0;
    // GetCommModemStatus calls that reached the device.
    virtual unsigned modemStatusReads() const = 0;
    virtual bool isOpen() const = 0;
    // Opens that succeeded, and opens refused because a handle was open
    // already (a second owner reaching the port).
    virtual unsigned openCount() const = 0;
    virtual unsigned refusedOpenCount() const = 0;
};

// Plugs a COM device in: "COM1" opens as \\.\COM1. A device of that name
// already there is unplugged first. The peer may be null (nothing attached).
std::shared_ptr<SerialLine> addSerialDevice(const std::u16string& name, std::shared_ptr<SerialPeer> peer);

// Unplugs it: new opens fail with ERROR_FILE_NOT_FOUND, calls on handles still
// open fail with ERROR_BAD_COMMAND (the error Windows gives once a serial
// device is gone) and calls waiting end with ERROR_OPERATION_ABORTED. When it
// returns, the peer is called no more (its calls on other threads have
// finished).
void removeSerialDevice(const std::u16string& name);

// A named mutex as every process of the user sees it, for failure messages.
struct NamedMutexState {
    bool exists = false; // its shared storage is there
    // Processes with a handle open, and those that ended without closing theirs.
    std::vector<unsigned long> holders;
    std::vector<unsigned long> deadHolders;
    // The owning thread (0: free); with ownerDied, the thread that ended
    // owning it, so the next wait reports it abandoned.
    unsigned long ownerThread = 0;
    bool ownerDied = false;
};
// `name` as given to CreateMutexW, with its Global\ or Local\ prefix if any.
NamedMutexState namedMutexState(const std::u16string& name);

// The print spooler. addPrintQueue above makes a queue without a driver; these
// seed the rest and show what became of the jobs.
//
// A driver as AddPrinterDriverW level 3 would add it, with its language monitor
// (empty: none).
void addPrinterDriver(const std::u16string& name, const std::u16string& monitorName);
// A queue on a port with a driver (both added when unknown).
void addPrintQueue(const std::u16string& name, const std::u16string& portName, const std::u16string& driverName);
// Takes every driver entry of the name away, even one a queue still names, as
// an uninstall that left its queues behind does.
void forgetPrinterDriver(const std::u16string& name);
// A port AddPrinterW and SetPrinterW accept; LPT1: to LPT3:, COM1: to COM4:
// and FILE: are there from the start.
void addPrinterPort(const std::u16string& name);
// The rights the queue's security grants the user (PRINTER_ALL_ACCESS at
// first). winsim checks them at every call, not only at the open: taking
// PRINTER_ACCESS_USE away from an open handle's queue makes its reads fail
// with ERROR_ACCESS_DENIED; an open without defaults needs PRINTER_ACCESS_USE.
void setPrintQueueRights(const std::u16string& queueName, DWORD rights);
// Every WritePrinter to the queue fails with this error (0: none), as when its
// port has gone.
void failPrintQueueWrites(const std::u16string& queueName, DWORD error);

enum class PrintJobState { Spooling, Waiting, Printed, Deleted };
struct PrintJobRecord {
    DWORD id = 0;
    std::u16string document;
    std::vector<std::uint8_t> data;
    DWORD pages = 0;
    PrintJobState state = PrintJobState::Spooling;
};
// Every job the queue ever had, oldest first; empty for an unknown queue.
std::vector<PrintJobRecord> printJobs(const std::u16string& queueName);

// The registry: an in-memory hive, empty at start unless the environment
// variable WINSIM_REGISTRY names a registry file (docs/external-ports.md),
// which is then read when the registry is first used. These calls make the
// keys on the way. A text is stored with its terminating zero.
void setRegistryString(HKEY root, const std::u16string& keyPath, const std::u16string& name,
                       const std::u16string& text);
void setRegistryDword(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD value);
// Any type and bytes, as a careless or hostile writer may leave them.
void setRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD type,
                      const std::vector<std::uint8_t>& data);
// Reads a registry file into the hive; returns "" or what is wrong with which
// line (nothing of a file with an error is kept).
std::string loadRegistryFile(const std::string& path);
// Key handles open in this process (RegOpenKeyExW / RegCreateKeyExW not yet
// closed).
std::size_t openRegistryKeyCount();

// Library references taken by LoadLibraryW / LoadLibraryExW and not yet given
// back with FreeLibrary, over every module of the process.
std::size_t loadedLibraryReferences();

// Back to a machine without queues, devices or registry keys; the socket
// options seen so far are forgotten.
void resetMachine();
// Forgets the socket options seen so far (the record socketOptionsTo reads
// grows with every connection made), and nothing else.
void forgetSocketOptions();

// Windows (user32) of this process: open windows, registered classes.
std::size_t openWindowCount();
std::size_t windowClassCount();
// Sends WM_POWERBROADCAST with the event to every top-level window, oldest
// first, from the calling thread (SendMessageW), as the system does on a
// power change; the windows' answers in the same order.
std::vector<LONG_PTR> broadcastPowerEvent(WPARAM event);

// Threads started through winsim that have not ended yet.
std::size_t runningThreadCount();

// The device tree (cfgmgr32): adds a node under its parent's instance id
// (empty: the root "HTREE\ROOT\0"); false when the parent is not there. A node's
// hardware key is HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\<id>\Device
// Parameters in the registry. resetMachine empties the tree.
bool addDeviceNode(const std::u16string& instanceId, const std::u16string& parentInstanceId);

// The far end of a simulated parallel port (the printer). Called from the
// thread of the host's call that caused it, without winsim's locks held, so a
// peer may call its ParallelLine from inside.
class ParallelPeer {
  public:
    virtual ~ParallelPeer() = default;
    // Bytes the host wrote, in order. Returns how many the printer took; when
    // fewer than `size`, the write fails with ERROR_BUSY and that count.
    virtual std::size_t received(const std::uint8_t* data, std::size_t size) = 0;
    // The status byte IOCTL_PAR_QUERY_INFORMATION reports (PARALLEL_* bits).
    virtual std::uint8_t status() = 0;
    // IOCTL_PAR_SET_INFORMATION pulsed the INIT line.
    virtual void init() {}
};

// An LPT device as its far end and a test see it.
class ParallelLine {
  public:
    virtual ~ParallelLine() = default;
    // Bytes for the host's reads (the printer's reverse channel). Dropped
    // while no handle is open and after an unplug.
    virtual void send(const std::uint8_t* data, std::size_t size) = 0;
    // Every call and request on open handles fails with this error (0: none);
    // calls waiting end with it.
    virtual void failCalls(unsigned long error) = 0;
    // New opens fail with this error (0: they succeed again).
    virtual void failOpens(unsigned long error) = 0;
    // The driver request `code` fails with this error (0: handled again).
    virtual void failRequest(unsigned long code, unsigned long error) = 0;
    // What IOCTL_SERIAL_SET_TIMEOUTS set last; all zero at first.
    virtual COMMTIMEOUTS timeouts() const = 0;
    // Bytes the host has not read yet.
    virtual std::size_t pendingInput() const = 0;
    // Opens that succeeded, IOCTL_PAR_QUERY_INFORMATION requests answered,
    // INIT pulses made.
    virtual unsigned openCount() const = 0;
    virtual unsigned statusQueries() const = 0;
    virtual unsigned initPulses() const = 0;
    // At least one handle is open on it.
    virtual bool isOpen() const = 0;
};

// Plugs an LPT device in: "LPT1" opens as \\.\LPT1. A device of that name
// already there is unplugged first. The peer may be null (nothing attached:
// writes are refused as busy, the status byte is PARALLEL_NOT_CONNECTED).
std::shared_ptr<ParallelLine> addParallelDevice(const std::u16string& name, std::shared_ptr<ParallelPeer> peer);

// Unplugs it: new opens fail with ERROR_FILE_NOT_FOUND, calls on handles
// still open fail with ERROR_BAD_COMMAND and calls waiting end with
// ERROR_OPERATION_ABORTED. When it returns, the peer is called no more.
void removeParallelDevice(const std::u16string& name);

// Frames between an LPT device of another program (named at its start in
// WINSIM_PARALLEL_DEVICES="NAME=/socket/path[;...]") and its far end, over a
// Unix stream socket the far end listens on. Lengths are four bytes, least
// significant first. Each request is answered before the next is sent; data
// frames come at any time.
constexpr std::uint8_t kParallelFrameWrite = 'W';    // to the printer: length, the bytes written
constexpr std::uint8_t kParallelFrameQuery = 'Q';    // to the printer: the status byte is asked for
constexpr std::uint8_t kParallelFrameInit = 'I';     // to the printer: INIT was pulsed
constexpr std::uint8_t kParallelFrameTaken = 'A';    // answer to W: length, the bytes the printer took
constexpr std::uint8_t kParallelFrameStatus = 'S';   // answer to Q: the status byte
constexpr std::uint8_t kParallelFrameInitDone = 'K'; // answer to I
constexpr std::uint8_t kParallelFrameData = 'D';     // from the printer: length, bytes for the host's reads

// The far end of a printer on the vendor's USB driver, which shows it as a COM
// port (listed under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM) with
// two driver requests of its own. Called from the thread of the host's call
// that caused it, without winsim's locks held.
class VendorUsbPeer {
  public:
    virtual ~VendorUsbPeer() = default;
    // Bytes the host wrote, in order.
    virtual void received(const std::uint8_t* data, std::size_t size) = 0;
    // The byte the status request reports: 0x08 no error, 0x10 selected,
    // 0x20 paper empty.
    virtual std::uint8_t statusByte() = 0;
    // The reset request.
    virtual void reset() {}
};

// The vendor driver's requests: one status byte out; no buffers.
constexpr DWORD kVendorUsbStatusRequest = 0x22000C;
constexpr DWORD kVendorUsbResetRequest = 0x220014;

// A vendor-USB COM device as its far end and a test see it.
class VendorUsbLine {
  public:
    virtual ~VendorUsbLine() = default;
    // Bytes for the host's reads. Dropped while no handle is open and after
    // an unplug.
    virtual void send(const std::uint8_t* data, std::size_t size) = 0;
    // Every call and request on open handles fails with this error (0: none);
    // calls waiting end with it.
    virtual void failCalls(unsigned long error) = 0;
    // New opens fail with this error (0: they succeed again).
    virtual void failOpens(unsigned long error) = 0;
    // The driver request `code` fails with this error (0: handled again).
    virtual void failRequest(unsigned long code, unsigned long error) = 0;
    // What SetCommTimeouts set last; all zero at first.
    virtual COMMTIMEOUTS timeouts() const = 0;
    virtual std::size_t pendingInput() const = 0;
    // Opens that succeeded, status and reset requests answered.
    virtual unsigned openCount() const = 0;
    virtual unsigned statusRequests() const = 0;
    virtual unsigned resetRequests() const = 0;
    virtual bool isOpen() const = 0;
};

// Plugs a vendor-USB printer in: the COM device `comName` ("COM5" opens as
// \\.\COM5, one open at a time) and, unless `instancePath` is empty, the
// SERIALCOMM value `instancePath` (such as \??\USB#VID_2F6B&PID_0002#SERIAL01#{...})
// with `comName` as its text, made last, as the driver lists a device it
// starts. The peer may be null (nothing answers; the status byte is 0).
std::shared_ptr<VendorUsbLine> addVendorUsbDevice(const std::u16string& comName, const std::u16string& instancePath,
                                                  std::shared_ptr<VendorUsbPeer> peer);

// Unplugs it: its SERIALCOMM values go, new opens fail with
// ERROR_FILE_NOT_FOUND, calls on handles still open fail with
// ERROR_BAD_COMMAND and calls waiting end with ERROR_OPERATION_ABORTED. When
// it returns, the peer is called no more.
void removeVendorUsbDevice(const std::u16string& comName);

// The far end of a USB printer-class device (the printer). Called from the
// thread of the host's call (or of UsbPrintLine::resume) that caused it,
// without winsim's locks held, one call at a time.
class UsbPrintPeer {
  public:
    virtual ~UsbPrintPeer() = default;
    // Bytes the host wrote, in order. Returns how many the printer took now;
    // the rest of the transfer stalls (stays pending) until
    // UsbPrintLine::resume offers it again, or the host cancels it.
    virtual std::size_t received(const std::uint8_t* data, std::size_t size) = 0;
    // The port status byte IOCTL_USBPRINT_GET_LPT_STATUS reports (bit 3 no
    // error, bit 4 selected, bit 5 paper empty).
    virtual std::uint8_t portStatus() = 0;
    // IOCTL_USBPRINT_SOFT_RESET reached the printer.
    virtual void softReset() {}
};

// A USB printer-class device as its far end and a test see it.
class UsbPrintLine {
  public:
    virtual ~UsbPrintLine() = default;
    // One packet for the host's reads: a read takes at most one packet (what
    // does not fit its buffer stays for the next). The device keeps them until read, also
    // while no handle is open (the printer holds its reply until asked);
    // a soft reset and an unplug drop them.
    virtual void send(const std::uint8_t* data, std::size_t size) = 0;
    // Offers the stalled rest of pending writes to the peer again.
    virtual void resume() = 0;
    // While held, driver requests stay pending until cancelled.
    virtual void holdRequests(bool held) = 0;
    // Another program holds the device open without sharing (as the
    // spooler does while it prints): every open fails with
    // ERROR_SHARING_VIOLATION.
    virtual void holdOpen(bool held) = 0;
    // The names under which the system knows the device: the printer-class
    // node's instance id (a queue's "PnPData"/"DeviceInstanceId"), the
    // interface's device path, and the registry key (under
    // HKEY_LOCAL_MACHINE) that holds its "Port Number".
    virtual std::u16string printerInstanceId() const = 0;
    virtual std::u16string devicePath() const = 0;
    virtual std::u16string interfaceKeyPath() const = 0;
    // Opens that succeeded; requests ended by CancelIo; soft resets and port
    // status requests answered.
    virtual unsigned openCount() const = 0;
    virtual unsigned cancelledRequests() const = 0;
    virtual unsigned softResets() const = 0;
    virtual unsigned statusRequests() const = 0;
    // A handle of this process is open on it.
    virtual bool isOpen() const = 0;
    virtual std::size_t pendingInput() const = 0;
};

// Plugs in a USB printer whose printer-class interface has "Port Number"
// `portNumber`; `serial` tells devices apart (and names them: its USB node
// "USB\VID_0FE6&PID_0811\<serial>" under the root, the printer-class node
// beneath it, the USB node's "SymbolicName"). A device with that serial
// already there is unplugged first, so this also plugs a printer in again.
// The peer may be null (a printer that takes nothing).
std::shared_ptr<UsbPrintLine> addUsbPrintDevice(std::uint32_t portNumber, const std::u16string& serial,
                                                std::shared_ptr<UsbPrintPeer> peer);
// Unplugs it: the interface and the nodes stay known (SetupDi lists
// interfaces of absent devices), opens fail with ERROR_FILE_NOT_FOUND, calls
// on handles still open and requests pending fail with
// ERROR_DEVICE_NOT_CONNECTED. When it returns, the peer is called no more.
void removeUsbPrintDevice(const std::u16string& serial);

} // namespace winsim::testing
