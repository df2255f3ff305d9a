// Events with manual or automatic reset (unnamed; named events are not part
// of what the product uses).
#include "event.h"

namespace winsim {

bool Event::tryTake(bool&) {
    if (!signalled_) {
        for (auto& entry : pollers_) {
            if (entry.second())
                signalled_ = true;
        }
    }
    if (!signalled_)
        return false;
    if (!manualReset_)
        signalled_ = false;
    return true;
}

void Event::untake() {
    if (!manualReset_)
        signalled_ = true;
}

void Event::set(bool signalled) {
    {
        std::lock_guard<std::mutex> guard(waitLock());
        signalled_ = signalled;
    }
    if (signalled)
        notifyWaiters();
}

void Event::addPoller(const void* key, Poller poller) {
    {
        std::lock_guard<std::mutex> guard(waitLock());
        pollers_.emplace_back(key, std::move(poller));
    }
    notifyWaiters(); // waits already running start re-checking
}

void Event::removePoller(const void* key) {
    std::lock_guard<std::mutex> guard(waitLock());
    for (auto it = pollers_.begin(); it != pollers_.end(); ++it) {
        if (it->first == key) {
            pollers_.erase(it);
            return;
        }
    }
}

namespace {

BOOL setEventState(HANDLE handle, bool signalled) {
    auto event = lookupHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->set(signalled);
    return TRUE;
}

} // namespace
} // namespace winsim

extern "C" HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                      LPCWSTR lpName) {
    if (lpName != nullptr && lpName[0] != 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    const bool inherited = lpEventAttributes != nullptr && lpEventAttributes->bInheritHandle != FALSE;
    HANDLE handle = winsim::insertHandle(std::make_shared<winsim::Event>(bManualReset != FALSE, bInitialState != FALSE),
                                         inherited ? HANDLE_FLAG_INHERIT : 0);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WINAPI SetEvent(HANDLE hEvent) { return winsim::setEventState(hEvent, true); }

extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent) { return winsim::setEventState(hEvent, false); }

// Waking exactly the threads that wait at this moment needs a list of waiters
// the wait engine does not keep; the product never pulses an event.
extern "C" BOOL WINAPI PulseEvent(HANDLE hEvent) {
    SetLastError(winsim::lookupHandleAs<winsim::Event>(hEvent) ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_HANDLE);
    return FALSE;
}
