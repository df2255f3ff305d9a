// The records of the parallel port driver's requests, as every LPT device
// reads them.
#pragma once

#include <ntddpar.h>
#include <windows.h>

namespace winsim {

// The serial driver's time-out request, which the parallel port driver
// answers as well.
constexpr DWORD kSetTimeoutsRequest = CTL_CODE(FILE_DEVICE_SERIAL_PORT, 7, METHOD_BUFFERED, FILE_ANY_ACCESS);

// The time-outs the request's record carries, or the error of a record that
// is too short.
DWORD requestedTimeouts(const void* in, DWORD inSize, COMMTIMEOUTS& timeouts);

// Whether IOCTL_PAR_SET_INFORMATION's record pulses INIT (auto-feed alone
// does nothing), or the error of a short record or unknown bits.
DWORD requestedInit(const void* in, DWORD inSize, bool& init);

} // namespace winsim
