// The test panel of simulated LPT ports.
#pragma once

#include "device_line.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace winsim::testing {

// The far end of a simulated parallel port (the printer). Called from the
// thread of the host's call that caused it, without winsim's locks held, so a
// peer may call its ParallelLine from inside.
class ParallelPeer : public DevicePeer {
  public:
    // Bytes the host wrote, in order. Returns how many the printer took; when
    // fewer than `size`, the write fails with ERROR_BUSY and that count.
    virtual std::size_t received(const std::uint8_t* data, std::size_t size) = 0;
    // The status byte IOCTL_PAR_QUERY_INFORMATION reports (PARALLEL_* bits).
    virtual std::uint8_t status() = 0;
    // IOCTL_PAR_SET_INFORMATION pulsed the INIT line.
    virtual void init() {}
};

// An LPT device as its far end and a test see it. What it is sent is the
// printer's reverse channel for the host's reads; it is dropped while no
// handle is open and after an unplug. Its time-outs are what
// IOCTL_SERIAL_SET_TIMEOUTS set last.
class ParallelLine : public DriverPortLine {
  public:
    // IOCTL_PAR_QUERY_INFORMATION requests answered, INIT pulses made.
    virtual unsigned statusQueries() const = 0;
    virtual unsigned initPulses() const = 0;
};

// Plugs an LPT device in: "LPT1" opens as \\.\LPT1. A device of that name
// already there is unplugged first. The peer may be null (nothing attached:
// writes are refused as busy, the status byte is PARALLEL_NOT_CONNECTED).
std::shared_ptr<ParallelLine> addParallelDevice(const std::u16string& name, std::shared_ptr<ParallelPeer> peer);

// Unplugs it: new opens fail with ERROR_FILE_NOT_FOUND, calls on handles
// still open fail with ERROR_BAD_COMMAND and calls waiting end with
// ERROR_OPERATION_ABORTED. When it returns, the peer is called no more.
void removeParallelDevice(const std::u16string& name);

} // namespace winsim::testing
