// select() with Winsock's rules: counted socket sets, the first argument
// ignored, a failed non-blocking connect reported among the exceptions (not
// as writable), and a time-out in seconds and microseconds.
#include "socket_table.h"

#include "bsd_sockets.h"

#include <vector>

using namespace winsim;
using namespace winsim::ws2;

namespace {

// There is one entry per distinct socket across the three sets: the role flags say which sets
// named it, and the ready flags hold what the last pass found for those roles.
struct Watched {
    SOCKET socket;
    std::shared_ptr<SocketState> state;
    bool read = false, write = false, except = false;
    bool readReady = false, writeReady = false, exceptReady = false;
};

// A socket listed in several sets gets a single entry, so it is polled once and its roles are
// merged.
Watched& watch(std::vector<Watched>& all, SOCKET s, std::shared_ptr<SocketState> state) {
    for (auto& w : all)
        if (w.socket == s)
            return w;
    all.push_back(Watched{s, std::move(state)});
    return all.back();
}

// Looks at every socket once; returns how many set entries are ready.
int evaluate(std::vector<Watched>& all, int waitMs) {
    std::vector<bsd::PollEntry> entries(all.size());
    {
        std::lock_guard<std::mutex> guard(waitLock());
        for (size_t i = 0; i < all.size(); ++i) {
            SocketState& state = *all[i].state;
            settleConnect(state);
            const bool failedConnect = state.connectError != 0;
            // A failed connect reports nothing but its exception; leaving it
            // out of the poll keeps the wait from spinning on its error.
            entries[i].fd = failedConnect ? -1 : state.fd;
            entries[i].wantRead = all[i].read;
            // A pending connect is polled for writing even when the socket is outside the write
            // set, so the wait ends when the connect finishes.
            entries[i].wantWrite = all[i].write || state.connectPending;
        }
    }
    // The poll runs with the wait lock released, so other calls that take that lock are not held
    // up for the wait.
    bsd::pollSockets(entries.data(), entries.size(), waitMs);
    int ready = 0;
    std::lock_guard<std::mutex> guard(waitLock());
    for (size_t i = 0; i < all.size(); ++i) {
        Watched& w = all[i];
        SocketState& state = *w.state;
        const bsd::Readiness& r = entries[i].ready;
        // A connect that finished during the poll is settled here, so its outcome counts in this
        // pass rather than the next.
        if (state.connectPending && (r.writable || r.failed || r.peerClosed))
            settleConnect(state);
        w.readReady = w.read && r.readable;
        w.writeReady = w.write && !state.connectPending && state.connectError == 0 && r.writable && !r.failed;
        // Only a failed connect is ever reported among the exceptions.
        w.exceptReady = w.except && state.connectError != 0;
        // Each set membership counts on its own: a socket in both the read and write sets that is
        // readable and writable adds 2.
        ready += (w.readReady ? 1 : 0) + (w.writeReady ? 1 : 0) + (w.exceptReady ? 1 : 0);
    }
    return ready;
}

// Rewrites the caller's set in place, keeping only the sockets whose flag is set, in their
// original order; a null set is left alone.
void keepReady(fd_set* set, const std::vector<Watched>& all, bool Watched::*flag) {
    if (set == nullptr)
        return;
    fd_set result;
    FD_ZERO(&result);
    for (UINT i = 0; i < set->fd_count; ++i)
        for (const auto& w : all)
            if (w.socket == set->fd_array[i] && w.*flag)
                FD_SET(w.socket, &result);
    *set = result;
}

} // namespace

extern "C" int WSAAPI select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    if (!started())
        return SOCKET_ERROR;
    std::vector<Watched> all;
    struct SetRole {
        fd_set* set;
        bool Watched::*role;
    } roles[] = {{readfds, &Watched::read}, {writefds, &Watched::write}, {exceptfds, &Watched::except}};
    for (const SetRole& role : roles) {
        if (role.set == nullptr)
            continue;
        if (role.set->fd_count > FD_SETSIZE)
            return failWith(WSAEINVAL);
        for (UINT i = 0; i < role.set->fd_count; ++i) {
            auto state = findSocket(role.set->fd_array[i]);
            if (!state)
                return SOCKET_ERROR;
            watch(all, role.set->fd_array[i], std::move(state)).*(role.role) = true;
        }
    }
    // An empty call fails even when a time-out is given; on every error return the caller's sets
    // are left as they were.
    if (all.empty())
        return failWith(WSAEINVAL);
    if (timeout != nullptr && (timeout->tv_sec < 0 || timeout->tv_usec < 0))
        return failWith(WSAEINVAL);

    const bool forever = timeout == nullptr;
    // Microseconds round up to whole milliseconds: tv_sec 1 and tv_usec 1500 give 1000 + 2 = 1002
    // ms, so any nonzero time-out waits at least 1 ms.
    const uint64_t limitMs = forever ? 0
                                     : static_cast<uint64_t>(timeout->tv_sec) * 1000u +
                                           (static_cast<uint64_t>(timeout->tv_usec) + 999u) / 1000u;
    const uint64_t start = monotonicMilliseconds();
    // With a zero time-out, this single zero-wait pass is the whole call.
    int ready = evaluate(all, 0);
    while (ready == 0) {
        const uint64_t elapsed = monotonicMilliseconds() - start;
        if (!forever && elapsed >= limitMs)
            break;
        // Short slices: a pending connect's outcome is only seen by looking again.
        const uint64_t left = forever ? 50 : limitMs - elapsed;
        ready = evaluate(all, static_cast<int>(left < 50 ? left : 50));
    }
    // These also run on time-out, so the sets come back empty when 0 is returned.
    keepReady(readfds, all, &Watched::readReady);
    keepReady(writefds, all, &Watched::writeReady);
    keepReady(exceptfds, all, &Watched::exceptReady);
    return ready;
}

// This is the test behind FD_ISSET: a linear scan of the counted entries, where a null set holds
// nothing.
extern "C" int WSAAPI __WSAFDIsSet(SOCKET s, fd_set* set) {
    if (set == nullptr)
        return 0;
    for (UINT i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s)
            return 1;
    return 0;
}
