// The test panel of simulated COM ports.
#pragma once

#include "device_line.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace winsim::testing {

// The far end of a simulated serial line (the printer). Called from the
// thread of the host's call that caused it, without winsim's locks held, so a
// peer may call its SerialLine from inside.
class SerialPeer : public DevicePeer {
  public:
    // Bytes the host wrote, in order.
    virtual void received(const std::uint8_t* data, std::size_t size) = 0;
    // The host's DTR line. Opening the port raises DTR (reported once the port
    // counts as open), closing drops it (reported once it no longer does).
    virtual void dtrChanged(bool on) { (void)on; }
};

// Tells a DTR pulse (DTR dropped and raised again while the port stays open)
// from the port's open and close, which raise and drop DTR too. Not locked:
// its owner serialises the calls.
class DtrPulse {
  public:
    // The new level of DTR and whether the port counts as open; true when
    // this raise completes a pulse.
    bool changed(bool on, bool open) {
        if (!on) {
            dropped_ = open;
            return false;
        }
        const bool pulse = dropped_ && open;
        dropped_ = false;
        return pulse;
    }

  private:
    bool dropped_ = false;
};

// A COM device as its far end and a test see it. What it is sent goes into
// the host's input queue; it is dropped while the port is closed, after an
// unplug, and while DSR is off if the host asked for DSR sensitivity.
class SerialLine : public PortLine, public WriteFaults {
  public:
    // Modem lines as GetCommModemStatus reports them; all off at first.
    virtual void setCts(bool on) = 0;
    virtual void setDsr(bool on) = 0;
    virtual void setRing(bool on) = 0;
    virtual void setRlsd(bool on) = 0;
    // While held the host's writes do not drain (WriteFile waits its write
    // time-out, then reports the bytes that went).
    virtual void holdOutput(bool held) = 0;
    virtual DCB lineSettings() const = 0;
    // The host's output lines: on only while the port is open.
    virtual bool dtr() const = 0;
    virtual bool rts() const = 0;
    virtual bool breakOn() const = 0;
    // SetupComm's sizes; 4096 each at first.
    virtual std::uint32_t inputQueueSize() const = 0;
    virtual std::uint32_t outputQueueSize() const = 0;
    virtual unsigned purgeCount() const = 0;
    // Purges that aborted or dropped output (PURGE_TXABORT or PURGE_TXCLEAR).
    virtual unsigned outputPurgeCount() const = 0;
    // GetCommModemStatus calls that reached the device.
    virtual unsigned modemStatusReads() const = 0;
    // Opens refused because a handle was open already (a second owner
    // reaching the port).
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

} // namespace winsim::testing
