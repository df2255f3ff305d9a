// What the communications calls reach behind a COM port's handle, whether
// the port is simulated or one of the machine's own.
#pragma once

#include <windows.h>

namespace winsim {

// Each returns ERROR_SUCCESS or the call's error.
class CommPort {
  public:
    virtual ~CommPort() = default;
    virtual DWORD setQueueSizes(DWORD input, DWORD output) = 0;
    virtual DWORD purge(DWORD flags) = 0;
    virtual DWORD getLineSettings(DCB& dcb) = 0;
    virtual DWORD setLineSettings(const DCB& dcb) = 0;
    virtual DWORD getTimeouts(COMMTIMEOUTS& timeouts) = 0;
    virtual DWORD setTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    virtual DWORD modemStatus(DWORD& status) = 0;
    virtual DWORD escape(DWORD function) = 0;
    // ClearCommError's counts: bytes received and not read, bytes not sent yet.
    virtual DWORD queuedBytes(DWORD& input, DWORD& output) = 0;
};

} // namespace winsim
