// Winsock event objects and WSAEventSelect. The event objects are kernel32
// events in the handle table; a socket's network events are recorded when a
// wait on its event looks at it (the wait engine re-checks such events every
// few milliseconds) and when the application asks for them.
#include "socket_table.h"

#include "bsd_sockets.h"

#include <cstring>

using namespace winsim;
using namespace winsim::ws2;

extern "C" WSAEVENT WSAAPI WSACreateEvent(void) {
    WSAEVENT event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr)
        SetLastError(WSA_NOT_ENOUGH_MEMORY);
    return event;
}

extern "C" BOOL WSAAPI WSACloseEvent(WSAEVENT hEvent) {
    if (!lookupHandleAs<Event>(hEvent)) {
        SetLastError(WSA_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hEvent);
}

extern "C" BOOL WSAAPI WSASetEvent(WSAEVENT hEvent) { return SetEvent(hEvent); }

extern "C" BOOL WSAAPI WSAResetEvent(WSAEVENT hEvent) { return ResetEvent(hEvent); }

extern "C" int WSAAPI WSAEventSelect(SOCKET s, WSAEVENT hEventObject, LONG lNetworkEvents) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if ((lNetworkEvents & ~FD_ALL_EVENTS) != 0)
        return failWith(WSAEINVAL);
    std::shared_ptr<Event> event;
    if (lNetworkEvents != 0) {
        event = lookupHandleAs<Event>(hEventObject);
        if (!event)
            return failWith(WSAEINVAL);
    }
    // A new selection replaces the old one and clears the event record.
    endSelection(state);
    if (lNetworkEvents == 0)
        return 0;
    {
        std::lock_guard<std::mutex> guard(waitLock());
        // The selection makes the socket non-blocking, as documented.
        if (!state->nonBlocking) {
            if (!bsd::setNonBlocking(state->fd, true))
                return failWith(WSAENOTSOCK);
            state->nonBlocking = true;
        }
        state->event = event;
        state->mask = lNetworkEvents;
        state->enabled = FD_ALL_EVENTS;
        state->recorded = 0;
        std::memset(state->errors, 0, sizeof state->errors);
    }
    std::weak_ptr<SocketState> weak = state;
    event->addPoller(state.get(), [weak]() {
        auto locked = weak.lock();
        return locked && recordNetworkEvents(*locked);
    });
    return 0;
}

extern "C" DWORD WSAAPI WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll,
                                                 DWORD dwTimeout, BOOL) {
    // No asynchronous procedure calls exist here, so an alertable wait is a plain one.
    return WaitForMultipleObjects(cEvents, lphEvents, fWaitAll, dwTimeout);
}

extern "C" int WSAAPI WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if (lpNetworkEvents == nullptr)
        return failWith(WSAEFAULT);
    std::shared_ptr<Event> event;
    if (hEventObject != nullptr) {
        event = lookupHandleAs<Event>(hEventObject);
        if (!event)
            return failWith(WSAEINVAL);
    }
    std::lock_guard<std::mutex> guard(waitLock());
    recordNetworkEvents(*state);
    lpNetworkEvents->lNetworkEvents = state->recorded;
    std::memcpy(lpNetworkEvents->iErrorCode, state->errors, sizeof state->errors);
    state->recorded = 0;
    std::memset(state->errors, 0, sizeof state->errors);
    if (event)
        event->setLocked(false);
    return 0;
}
