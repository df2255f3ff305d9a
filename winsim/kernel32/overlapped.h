// Overlapped requests on device handles: one started ReadFile, WriteFile or
// DeviceIoControl that a device completes later, on any thread.
#pragma once

#include "kernel_object.h"

#include <functional>
#include <memory>
#include <thread>

namespace winsim {

class Event;

// The request's state lives in the caller's OVERLAPPED, as on Windows:
// Internal is kPendingStatus until the request ends, then the completion
// status (kSuccessStatus, or the Win32 error in kErrorStatusBits form);
// InternalHigh is the byte count. Every access holds waitLock().
constexpr ULONG_PTR kPendingStatus = 0x103;
constexpr ULONG_PTR kSuccessStatus = 0;
constexpr ULONG_PTR kErrorStatusBits = 0xE0000000u;

class IoRequest {
  public:
    // Resets the OVERLAPPED's event, as the start of a request does.
    IoRequest(LPOVERLAPPED overlapped, std::shared_ptr<Event> event);
    IoRequest(const IoRequest&) = delete;
    IoRequest& operator=(const IoRequest&) = delete;

    // The thread that started the request: CancelIo reaches only its own.
    std::thread::id starter() const { return starter_; }
    // Ends the request once (later calls do nothing): stores the status and
    // count, sets the event and wakes waiters.
    void complete(DWORD error, DWORD count);
    bool completed() const;

  private:
    LPOVERLAPPED overlapped_;
    std::shared_ptr<Event> event_;
    std::thread::id starter_;
    bool completed_ = false; // guarded by waitLock()
};

// The Win32 error an OVERLAPPED's Internal stands for.
DWORD errorOfStatus(ULONG_PTR status);

// Starts a request as ReadFile, WriteFile and DeviceIoControl do on an
// overlapped handle: TRUE when it completed at once (the count stored when
// `done` is given), else FALSE with ERROR_IO_PENDING or the request's error.
BOOL startOverlapped(LPOVERLAPPED overlapped, LPDWORD done,
                     const std::function<void(const std::shared_ptr<IoRequest>&)>& start);

// The same on a handle opened without FILE_FLAG_OVERLAPPED: the call waits
// for the request to end and returns its error, with its count in `done`.
DWORD runToCompletion(DWORD& done, const std::function<void(const std::shared_ptr<IoRequest>&)>& start);

} // namespace winsim
