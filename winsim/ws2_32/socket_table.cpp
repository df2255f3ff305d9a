/*
 * Maps each SOCKET handle to the shared state of its descriptor, under a table mutex that also
 * guards the WSAStartup count; per-socket fields change under the wait lock instead. settleConnect
 * and recordNetworkEvents look at a descriptor with zero-wait polls, turning a pending connect
 * into a result and readiness into WSAEventSelect's network event record. endSelection detaches a
 * socket from its event object.
 */
#include "socket_table.h"

#include "bsd_sockets.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace winsim::ws2 {
namespace {

struct Table {
    std::mutex lock;
    std::map<SOCKET, std::shared_ptr<SocketState>> sockets;
    // Counts nested WSAStartup calls; only the cleanUp that brings this back to zero closes the
    // sockets.
    int startups = 0;
};

Table& table() {
    static auto* instance = new Table; // outlives every static destructor
    return *instance;
}

} // namespace

int failWith(int error) {
    SetLastError(static_cast<DWORD>(error));
    return SOCKET_ERROR;
}

bool started() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.startups > 0)
        return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

void startUp() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    ++t.startups;
}

bool cleanUp() {
    std::vector<std::shared_ptr<SocketState>> closing;
    {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (t.startups == 0)
            return false;
        if (--t.startups == 0) {
            // As documented for the last WSACleanup: sockets still open are closed.
            for (auto& entry : t.sockets)
                closing.push_back(entry.second);
            t.sockets.clear();
        }
    }
    // Sockets are closed after the table lock is released, since ending a selection takes the wait
    // lock and calls into the event.
    for (auto& state : closing) {
        endSelection(state);
        int fd;
        {
            std::lock_guard<std::mutex> guard(waitLock());
            fd = state->fd;
            // With fd set to -1 under the wait lock, settleConnect and recordNetworkEvents leave
            // the socket alone instead of using a closed descriptor.
            state->fd = -1;
        }
        bsd::closeSocket(fd);
    }
    return true;
}

SOCKET insertSocket(int fd, bool stream) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // The handle is the descriptor's own value.
    const auto s = static_cast<SOCKET>(fd);
    t.sockets[s] = std::make_shared<SocketState>(fd, stream);
    return s;
}

// The socket's entry, with the table locked by the caller; end() with the
// last error set when Winsock is not started or the socket is unknown.
static auto locateSocket(Table& t, SOCKET s) -> decltype(t.sockets.begin()) {
    // The start check comes first, so WSANOTINITIALISED wins over WSAENOTSOCK.
    if (t.startups == 0) {
        SetLastError(WSANOTINITIALISED);
        return t.sockets.end();
    }
    auto found = t.sockets.find(s);
    if (found == t.sockets.end())
        SetLastError(WSAENOTSOCK);
    return found;
}

std::shared_ptr<SocketState> findSocket(SOCKET s) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = locateSocket(t, s);
    // The shared pointer keeps the state alive for this caller even if another thread removes the
    // socket meanwhile.
    return found == t.sockets.end() ? nullptr : found->second;
}

std::shared_ptr<SocketState> removeSocket(SOCKET s) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = locateSocket(t, s);
    if (found == t.sockets.end())
        return nullptr;
    auto state = std::move(found->second);
    t.sockets.erase(found);
    return state;
}

size_t socketCount() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.sockets.size();
}

void settleConnect(SocketState& state) {
    if (!state.connectPending || state.fd < 0)
        return;
    bsd::PollEntry entry{state.fd, false, true, {}};
    // A zero-wait poll for writability; the connect counts as finished only once the socket is
    // writable, failed or closed by the peer.
    if (bsd::pollSockets(&entry, 1, 0) <= 0)
        return;
    if (!entry.ready.writable && !entry.ready.failed && !entry.ready.peerClosed)
        return;
    // The pending error is taken once: zero means the connect succeeded, and anything else stays
    // in connectError until the next connect clears it.
    const int error = bsd::takePendingError(state.fd);
    state.connectPending = false;
    state.connectError = error;
    state.connected = error == 0;
}

bool recordNetworkEvents(SocketState& state) {
    if (state.fd < 0 || state.mask == 0)
        return false;
    const LONG before = state.recorded;
    // Records an event only when it is both selected and enabled, then disables it until reenable
    // is called: after FD_READ is recorded, another FD_READ waits until recv has reenabled it.
    auto record = [&](LONG event, int bit, int error) {
        if ((state.mask & state.enabled & event) == 0)
            return;
        state.recorded |= event;
        state.errors[bit] = error;
        state.enabled &= ~event;
    };
    if (state.connectPending) {
        settleConnect(state);
        // While the connect is still pending, no other event is recorded.
        if (state.connectPending)
            return false;
        record(FD_CONNECT, FD_CONNECT_BIT, state.connectError);
    }
    const bool canRead = state.listening || state.connected || !state.stream;
    bsd::PollEntry entry{state.fd, canRead, state.connected || !state.stream, {}};
    if (bsd::pollSockets(&entry, 1, 0) > 0) {
        const bsd::Readiness& ready = entry.ready;
        if (state.listening) {
            if (ready.readable)
                record(FD_ACCEPT, FD_ACCEPT_BIT, 0);
        } else if (!state.stream) {
            if (ready.readable)
                record(FD_READ, FD_READ_BIT, 0);
            if (ready.writable)
                record(FD_WRITE, FD_WRITE_BIT, 0);
        } else if (state.connected) {
            const long waiting = ready.readable ? bsd::bytesWaiting(state.fd) : 0;
            if (waiting > 0)
                record(FD_READ, FD_READ_BIT, 0);
            if (ready.writable && !ready.failed)
                record(FD_WRITE, FD_WRITE_BIT, 0);
            // Readable with zero bytes waiting means the peer closed in order, recorded with error
            // 0; a failed socket records its pending error instead.
            if (ready.peerClosed || ready.failed || (ready.readable && waiting == 0)) {
                const int error = ready.failed ? bsd::takePendingError(state.fd) : 0;
                record(FD_CLOSE, FD_CLOSE_BIT, error);
            }
        }
    }
    // Bits already recorded before this call do not count, so only newly recorded events return
    // true.
    return (state.recorded & ~before) != 0;
}

void reenable(SocketState& state, LONG events) { state.enabled |= events; }

void endSelection(const std::shared_ptr<SocketState>& state) {
    std::shared_ptr<Event> event;
    {
        std::lock_guard<std::mutex> guard(waitLock());
        // The event is taken out under the lock, and removePoller runs after the lock is dropped.
        event = std::move(state->event);
        state->event.reset();
        state->mask = 0;
        state->recorded = 0;
    }
    if (event)
        event->removePoller(state.get());
}

} // namespace winsim::ws2
