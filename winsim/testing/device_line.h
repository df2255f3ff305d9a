// What a test sees of every simulated device with a far end (the printer
// behind a COM, LPT, vendor-USB or USB printer-class port). Each device's own
// panel (serial.h, parallel.h, usb_vendor.h, usb_printer_class.h) adds its lines,
// counters and faults to these.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace winsim::testing {

// The far end of a device (the printer): what the host's calls reach. Its
// calls come without winsim's locks held, so it may call its device's line
// from inside; each device says from which thread.
class DevicePeer {
  public:
    virtual ~DevicePeer() = default;
};

// The device as its far end and a test see it.
class DeviceLine {
  public:
    virtual ~DeviceLine() = default;
    // Bytes from the printer for the host's reads; each device says when it
    // drops them.
    virtual void send(const std::uint8_t* data, std::size_t size) = 0;
    // Bytes in the host's input queue, not read yet.
    virtual std::size_t pendingInput() const = 0;
    // Opens that succeeded.
    virtual unsigned openCount() const = 0;
    // A handle is open on it.
    virtual bool isOpen() const = 0;
};

// A port whose reads run under COMMTIMEOUTS and whose calls a test can make
// fail: the COM, LPT and vendor-USB devices.
class PortLine : public DeviceLine {
  public:
    // Every call on open handles fails with this error (0: none); calls
    // waiting end with it.
    virtual void failCalls(unsigned long error) = 0;
    // The time-outs the host set last; all zero at first.
    virtual COMMTIMEOUTS timeouts() const = 0;
    // ReadFile calls made, and those of them a time-out ended (an interval
    // or a total running out, not the bytes wanted coming).
    virtual unsigned readCalls() const = 0;
    virtual unsigned readsRunOut() const = 0;
    // The next `passes` settings of the time-outs (SetCommTimeouts or the
    // driver's request) succeed, later ones fail with `error` and leave them
    // as they were; 0 as `error` lets every setting through again.
    virtual void failTimeoutSettingsAfter(unsigned passes, unsigned long error) = 0;
};

// Writes a test makes end early, on the COM and vendor-USB devices.
class WriteFaults {
  public:
    virtual ~WriteFaults() = default;
    // The next writes take at most these many bytes each, in order, and end
    // with the count that went, as a write time-out does (0: a stall).
    virtual void limitWrites(std::vector<std::size_t> takes) = 0;
    // Every write hands the printer at most `bytes` bytes and then fails with
    // `error`, telling those bytes written (as a cable pulled part-way); error
    // 0: writes go to the printer whole again.
    virtual void failWritesAfter(std::size_t bytes, unsigned long error) = 0;
};

// A port reached through its driver's own requests (LPT, vendor USB), whose
// opens and requests a test can make fail too.
class DriverPortLine : public PortLine {
  public:
    // New opens fail with this error (0: they succeed again).
    virtual void failOpens(unsigned long error) = 0;
    // The driver request `code` fails with this error (0: handled again).
    virtual void failRequest(unsigned long code, unsigned long error) = 0;
};

} // namespace winsim::testing
