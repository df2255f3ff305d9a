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

// Answers IOCTL_PAR_QUERY_INFORMATION: the record's room first, then the
// status byte `readStatus` stores (or the error it returns).
template <typename ReadStatus>
DWORD answerQueryInformation(void* out, DWORD outSize, DWORD& returned, ReadStatus readStatus) {
    if (out == nullptr || outSize < sizeof(PAR_QUERY_INFORMATION))
        return ERROR_INSUFFICIENT_BUFFER;
    UCHAR status = 0;
    if (DWORD error = readStatus(status))
        return error;
    static_cast<PAR_QUERY_INFORMATION*>(out)->Status = status;
    returned = sizeof(PAR_QUERY_INFORMATION);
    return ERROR_SUCCESS;
}

// Answers IOCTL_PAR_SET_INFORMATION: `pulseInit` runs only when the record
// asks for INIT; auto-feed alone does nothing.
template <typename PulseInit> DWORD answerSetInformation(const void* in, DWORD inSize, PulseInit pulseInit) {
    bool init = false;
    if (DWORD error = requestedInit(in, inSize, init))
        return error;
    return init ? pulseInit() : static_cast<DWORD>(ERROR_SUCCESS);
}

} // namespace winsim
