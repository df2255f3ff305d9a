// IoRequest, GetOverlappedResult and CancelIo.
#include "overlapped.h"

#include "device_namespace.h"
#include "event.h"

namespace winsim {

IoRequest::IoRequest(LPOVERLAPPED overlapped, std::shared_ptr<Event> event)
    : overlapped_(overlapped), event_(std::move(event)), starter_(std::this_thread::get_id()) {
    // Taken because every access to Internal, InternalHigh and the event's state happens under
    // waitLock(), and a device may finish the request on another thread.
    std::lock_guard<std::mutex> guard(waitLock());
    overlapped_->Internal = kPendingStatus;
    overlapped_->InternalHigh = 0;
    if (event_)
        event_->setLocked(false);
}

void IoRequest::complete(DWORD error, DWORD count) {
    {
        std::lock_guard<std::mutex> guard(waitLock());
        // A device may report completion more than once, for example after a cancel races with its
        // own end; only the first status and count are kept.
        if (completed_)
            return;
        completed_ = true;
        overlapped_->InternalHigh = count;
        // A failure is stored as the error with kErrorStatusBits set, and errorOfStatus masks
        // those bits off again, so the Win32 error comes back unchanged.
        overlapped_->Internal = error == ERROR_SUCCESS ? kSuccessStatus : (kErrorStatusBits | error);
        if (event_)
            event_->setLocked(true);
    }
    // Waiters are woken only after the guard is let go, once the status is already stored.
    notifyWaiters();
}

bool IoRequest::completed() const {
    std::lock_guard<std::mutex> guard(waitLock());
    return completed_;
}

DWORD errorOfStatus(ULONG_PTR status) {
    if (status == kSuccessStatus)
        return ERROR_SUCCESS;
    if (status == kPendingStatus)
        return ERROR_IO_INCOMPLETE;
    return static_cast<DWORD>(status & ~kErrorStatusBits);
}

BOOL startOverlapped(LPOVERLAPPED overlapped, LPDWORD done,
                     const std::function<void(const std::shared_ptr<IoRequest>&)>& start) {
    std::shared_ptr<Event> event;
    if (overlapped->hEvent != nullptr) {
        event = lookupHandleAs<Event>(overlapped->hEvent);
        if (!event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    auto request = std::make_shared<IoRequest>(overlapped, std::move(event));
    // `start` may complete the request before it returns, so the status is read only afterwards to
    // tell an immediate result from a pending one.
    start(request);
    ULONG_PTR status = 0;
    DWORD count = 0;
    {
        std::lock_guard<std::mutex> guard(waitLock());
        status = overlapped->Internal;
        count = static_cast<DWORD>(overlapped->InternalHigh);
    }
    if (status == kPendingStatus) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    if (done != nullptr)
        *done = count;
    const DWORD error = errorOfStatus(status);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

DWORD runToCompletion(DWORD& done, const std::function<void(const std::shared_ptr<IoRequest>&)>& start) {
    OVERLAPPED overlapped{};
    auto request = std::make_shared<IoRequest>(&overlapped, nullptr);
    start(request);
    std::unique_lock<std::mutex> guard(waitLock());
    // The loop rechecks Internal after every wake, since waitForChange returns on any change or at
    // the hour's deadline, which only re-arms the wait.
    while (overlapped.Internal == kPendingStatus)
        waitForChange(guard, std::chrono::steady_clock::now() + std::chrono::hours(1));
    done = static_cast<DWORD>(overlapped.InternalHigh);
    return errorOfStatus(overlapped.Internal);
}

} // namespace winsim

extern "C" BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                           BOOL bWait) {
    // Zeroed first so that every failing path leaves the caller's count at 0.
    if (lpNumberOfBytesTransferred != nullptr)
        *lpNumberOfBytesTransferred = 0;
    if (!winsim::lookupHandleAs<winsim::DeviceFile>(hFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpOverlapped == nullptr || lpNumberOfBytesTransferred == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONG_PTR status = 0;
    DWORD count = 0;
    {
        std::unique_lock<std::mutex> guard(winsim::waitLock());
        // With bWait false a pending request is not waited for, and its status maps to
        // ERROR_IO_INCOMPLETE.
        while (bWait && lpOverlapped->Internal == winsim::kPendingStatus)
            winsim::waitForChange(guard, std::chrono::steady_clock::now() + std::chrono::hours(1));
        status = lpOverlapped->Internal;
        count = static_cast<DWORD>(lpOverlapped->InternalHigh);
    }
    *lpNumberOfBytesTransferred = count;
    const DWORD error = winsim::errorOfStatus(status);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

extern "C" BOOL WINAPI CancelIo(HANDLE hFile) {
    auto channel = winsim::lookupChannel(hFile);
    if (!channel) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The channel decides which requests end; IoRequest::starter() lets it reach only those that
    // this thread started.
    const DWORD error = channel->cancel(std::this_thread::get_id());
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
