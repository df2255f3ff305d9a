// The sockets of the process and what Winsock keeps about each of them: its
// blocking mode, connection state and WSAEventSelect association.
#pragma once

#include <winsock2.h>

#include "../kernel32/event.h"
#include "option_record.h"

#include <memory>

namespace winsim::ws2 {

struct SocketState {
    explicit SocketState(int fd, bool stream) : fd(fd), stream(stream) {}

    // Fixed for the socket's life (fd becomes -1 only under the wait lock, at close).
    int fd;
    const bool stream;
    // What the program set on it, for the test side (its own lock).
    const OptionRecord options = newOptionRecord();

    // Guarded by waitLock(): the pollers of event objects read them.
    bool nonBlocking = false;
    bool listening = false;
    bool connected = false;
    bool connectPending = false;
    int connectError = 0; // a failed non-blocking connect, until the next connect
    bool sendShut = false;
    DWORD receiveTimeoutMs = 0;
    DWORD sendTimeoutMs = 0;
    // WSAEventSelect.
    std::shared_ptr<Event> event;
    LONG mask = 0;
    LONG enabled = 0;  // events that may be recorded now
    LONG recorded = 0; // the network event record
    int errors[FD_MAX_EVENTS] = {};
};

// Winsock must be started (WSAStartup) for most calls; false sets WSANOTINITIALISED.
bool started();
void startUp();
// Returns false when Winsock was not started; closes every socket at the last stop.
bool cleanUp();

SOCKET insertSocket(int fd, bool stream);
// The socket's state, or null with WSANOTINITIALISED / WSAENOTSOCK set.
std::shared_ptr<SocketState> findSocket(SOCKET s);
std::shared_ptr<SocketState> removeSocket(SOCKET s);
size_t socketCount();

// With the wait lock held: brings the socket's pending connect up to date
// (true when it finished now) and records the network events that occurred.
void settleConnect(SocketState& state);
// Returns true when an event in the socket's selection was newly recorded.
bool recordNetworkEvents(SocketState& state);
// With the wait lock held: the event may be recorded again.
void reenable(SocketState& state, LONG events);
// Ends the socket's event selection (takes the wait lock).
void endSelection(const std::shared_ptr<SocketState>& state);

// Sets the last error and returns SOCKET_ERROR.
int failWith(int error);

} // namespace winsim::ws2
