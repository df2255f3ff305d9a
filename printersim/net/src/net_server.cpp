/*
 * Runs a simulated network printer on a loopback address. One thread polls a data listener or its
 * single data connection, a status listener with up to eight peers, and a probe datagram socket.
 * Model events reach onModelEvent, which only queues them under mutex_ and wakes the poll loop.
 * run then handles the queue in takeOutgoing, so every socket read and write happens on the loop
 * thread. Each Peer keeps its own pendingOut buffer, which flush empties as far as the socket
 * accepts.
 */
#include "printersim/net_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "printersim/wire_formats.h"

namespace printersim {
namespace {

// Status connections beyond this count are accepted by acceptStatus and then closed at once.
constexpr std::size_t kMaxStatusPeers = 8;
constexpr int kListenBacklog = 8;

std::uint32_t parseLoopback(const std::string& address) {
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1)
        throw std::invalid_argument("not an IPv4 address: " + address);
    const std::uint32_t host = ntohl(a.s_addr);
    if ((host >> 24) != 127)
        throw std::invalid_argument("printersim binds loopback addresses only: " + address);
    return host;
}

sockaddr_in socketAddress(std::uint32_t hostOrder, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(hostOrder);
    return sa;
}

// Creates a nonblocking socket, binds it, and makes it listen if it is a stream socket. The port
// actually bound is written into `bound`, so a requested port 0 reports the port the system
// picked.
UniqueFd bindSocket(int type, std::uint32_t address, std::uint16_t port, std::uint16_t& bound) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        throwErrno("socket");
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = socketAddress(address, port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        throwErrno(("bind " + std::to_string(port)).c_str());
    if (type == SOCK_STREAM && ::listen(fd.get(), kListenBacklog) != 0)
        throwErrno("listen");
    sockaddr_in actual{};
    socklen_t len = sizeof actual;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&actual), &len);
    bound = ntohs(actual.sin_port);
    return fd;
}

// On a nonblocking listener with nothing pending, accept4 fails and the returned UniqueFd is
// invalid; callers check it.
UniqueFd acceptFrom(int listener) {
    UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    return fd;
}

// Builds a throwaway reply so that exactly the checks of wrappedReply apply (two characters and a
// known payload offset). An absent identifier means no wrapping and passes.
void checkIdentifier(const std::optional<std::string>& id) {
    if (id)
        (void)wrappedReply(Status{}, *id, Bytes{}); // throws when unusable
}

} // namespace

NetServer::NetServer(PrinterModel& model, NetConfig config) : model_(model), config_(std::move(config)) {
    // The address and identifier are checked before any socket is opened, so a bad configuration
    // throws without binding ports.
    addressHostOrder_ = parseLoopback(config_.address);
    checkIdentifier(config_.wrapIdentifier);
    shortStatus_ = config_.shortStatus;
    wrapIdentifier_ = config_.wrapIdentifier;
    dataListener_ = bindSocket(SOCK_STREAM, addressHostOrder_, config_.dataPort, dataPort_);
    statusListener_ = bindSocket(SOCK_STREAM, addressHostOrder_, config_.statusPort, statusPort_);
    probeSocket_ = bindSocket(SOCK_DGRAM, addressHostOrder_, config_.probePort, probePort_);
    subscription_ = model_.subscribe([this](const Event& e) { onModelEvent(e); });
    // The thread starts last, after every member that run reads has been set.
    thread_ = std::thread([this] { run(); });
}

NetServer::~NetServer() {
    // Unsubscribing first stops new events from being queued while the loop shuts down.
    model_.unsubscribe(subscription_);
    {
        std::lock_guard<std::mutex> lk(mutex_);
        stop_ = true;
    }
    // The wake breaks run out of its untimed poll so that it sees stop_. join waits for the thread
    // before any member is destroyed.
    wake_.wake();
    thread_.join();
}

void NetServer::setShortStatus(bool on) {
    std::lock_guard<std::mutex> lk(mutex_);
    shortStatus_ = on;
}

void NetServer::setWrapIdentifier(std::optional<std::string> identifier) {
    // The identifier is checked before the lock is taken, so an unusable one throws and the
    // current one stays in place.
    checkIdentifier(identifier);
    std::lock_guard<std::mutex> lk(mutex_);
    wrapIdentifier_ = std::move(identifier);
}

// Touches no socket: it queues one Outgoing and wakes the loop. Replies are taken from the model
// right away, and an empty take queues nothing; other event kinds are ignored.
void NetServer::onModelEvent(const Event& e) {
    Outgoing out{Outgoing::Kind::Replies, {}, {}};
    switch (e.kind) {
    case Event::Kind::Replies:
        out.bytes = model_.takeReplies();
        if (out.bytes.empty())
            return;
        break;
    case Event::Kind::StatusChanged:
        out.kind = Outgoing::Kind::Status;
        out.status = e.status;
        break;
    case Event::Kind::Drop:
        out.kind = Outgoing::Kind::Drop;
        break;
    default:
        return;
    }
    {
        std::lock_guard<std::mutex> lk(mutex_);
        outgoing_.push_back(std::move(out));
    }
    wake_.wake();
}

// Each pass rebuilds the poll set in a fixed order. Slot 0 is the wake pipe, 1 the status
// listener, 2 the probe socket, and 3 either the data connection or the data listener. From slot 4
// on there is one entry per status peer, in statusPeers_ order.
void NetServer::run() {
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            if (stop_)
                return;
        }
        fds.clear();
        fds.push_back({wake_.readFd(), POLLIN, 0});
        fds.push_back({statusListener_.get(), POLLIN, 0});
        fds.push_back({probeSocket_.get(), POLLIN, 0});
        // One data connection at a time; further hosts wait in the backlog.
        if (data_) {
            // POLLOUT is requested only while bytes are waiting; otherwise a writable socket would
            // wake poll on every pass.
            const short events = POLLIN | (data_->pendingOut.empty() ? 0 : POLLOUT);
            fds.push_back({data_->fd.get(), events, 0});
        } else {
            fds.push_back({dataListener_.get(), POLLIN, 0});
        }
        const std::size_t firstPeer = fds.size();
        for (const Peer& p : statusPeers_) {
            const short events = POLLIN | (p.pendingOut.empty() ? 0 : POLLOUT);
            fds.push_back({p.fd.get(), events, 0});
        }

        // A signal restarts the pass; any other poll failure ends the loop thread.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }

        if (fds[0].revents)
            wake_.drain();
        // Queued model events are handled on every pass, whichever descriptor woke poll.
        takeOutgoing();
        if (fds[1].revents)
            acceptStatus();
        if (fds[2].revents)
            answerProbe();
        if (fds[3].revents) {
            // The fd recorded in slot 3 tells whether the listener or the connection was polled.
            // takeOutgoing may already have closed the connection, which the data_ check covers.
            if (fds[3].fd == dataListener_.get()) {
                acceptData();
            } else if (data_) {
                if (fds[3].revents & (POLLIN | POLLHUP | POLLERR))
                    readData();
                // readData can close the connection, hence the second check.
                if (data_ && !flush(*data_))
                    closeData();
            }
        }
        // Peers accepted in this pass are not in `fds` yet.
        const std::size_t polledPeers = fds.size() - firstPeer;
        // Walking backwards lets a peer be erased without shifting the peers not yet visited, so
        // fds[firstPeer + i] still matches statusPeers_[i].
        for (std::size_t i = polledPeers; i-- > 0;) {
            Peer& peer = statusPeers_[i];
            bool alive = true;
            if (fds[firstPeer + i].revents & (POLLIN | POLLHUP | POLLERR)) {
                readStatusPeer(peer);
                alive = peer.fd.valid();
            }
            if (alive)
                alive = flush(peer);
            if (!alive)
                statusPeers_.erase(statusPeers_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Only reached while there is no data connection, because the listener is polled only then.
void NetServer::acceptData() {
    UniqueFd fd = acceptFrom(dataListener_.get());
    if (!fd)
        return;
    data_ = Peer{std::move(fd), {}};
    dataConnected_ = true;
    // In in-band mode a new host receives the current status block at once, unless the model is
    // muted.
    if (config_.mode == StatusMode::InBand && !model_.muted())
        queueOnData(dataPortStatusBlock(model_.status()));
}

// Feeds every chunk to the model until the socket would block. A zero-length read (the host
// closed) or any other error closes the connection.
void NetServer::readData() {
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::recv(data_->fd.get(), buf, sizeof buf, 0);
        if (n > 0) {
            model_.feed(buf, static_cast<std::size_t>(n));
            dataBytesReceived_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        closeData(); // the host closed the connection, or it broke
        return;
    }
}

void NetServer::acceptStatus() {
    UniqueFd fd = acceptFrom(statusListener_.get());
    // When the limit is reached, the accepted fd goes out of scope here, which closes it.
    if (!fd || statusPeers_.size() >= kMaxStatusPeers)
        return; // refused: closed at once
    statusPeers_.push_back(Peer{std::move(fd), {}});
}

// Each '3' byte gets its own reply, so "333" in one read queues three replies, and nothing is
// answered while the model is muted. A closed or failed peer is marked by resetting its fd.
void NetServer::readStatusPeer(Peer& peer) {
    std::uint8_t buf[256];
    for (;;) {
        const ssize_t n = ::recv(peer.fd.get(), buf, sizeof buf, 0);
        if (n > 0) {
            bool shortStatus;
            {
                std::lock_guard<std::mutex> lk(mutex_);
                shortStatus = shortStatus_;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '3' || model_.muted())
                    continue; // only the request byte is answered
                const Status s = model_.status();
                if (shortStatus) {
                    const auto b = automaticStatus(s);
                    peer.pendingOut.insert(peer.pendingOut.end(), b.begin(), b.end());
                } else {
                    const auto b = statusBlock(s);
                    peer.pendingOut.insert(peer.pendingOut.end(), b.begin(), b.end());
                }
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        peer.fd.reset();
        return;
    }
}

// Handles one datagram per readiness and answers only probe requests, sending the 84-byte reply to
// the sender's address.
void NetServer::answerProbe() {
    std::uint8_t buf[1024];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(probeSocket_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0 || !isProbeRequest(buf, static_cast<std::size_t>(n)))
        return;
    ProbeInfo info;
    info.address = addressHostOrder_;
    // These are the ports actually bound, so a configured port 0 is announced as the port the
    // system picked.
    info.dataPort = dataPort_;
    info.statusPort = statusPort_;
    info.inBand = config_.mode == StatusMode::InBand;
    info.modelName = config_.modelName;
    info.printerName = config_.printerName;
    const Bytes reply = probeReply(info);
    ::sendto(probeSocket_.get(), reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from),
             fromLen);
}

// The whole queue is swapped out under the lock and handled unlocked. The wrap identifier is read
// once, so a change made during the pass applies from the next pass.
void NetServer::takeOutgoing() {
    std::deque<Outgoing> items;
    std::optional<std::string> wrap;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        items.swap(outgoing_);
        wrap = wrapIdentifier_;
    }
    for (const Outgoing& item : items) {
        switch (item.kind) {
        case Outgoing::Kind::Replies:
            // Replies are only delivered to a connected host; a printer on the
            // network has nowhere else to send them.
            if (!data_)
                break;
            if (!wrap) {
                queueOnData(item.bytes);
                break;
            }
            // Each status block carries at most kMaxExtensionPayload bytes, so 450 bytes go out as
            // three blocks of 200, 200 and 50.
            for (std::size_t at = 0; at < item.bytes.size(); at += kMaxExtensionPayload) {
                const std::size_t n = std::min(kMaxExtensionPayload, item.bytes.size() - at);
                const auto first = item.bytes.begin() + static_cast<std::ptrdiff_t>(at);
                queueOnData(wrappedReply(model_.status(), *wrap, Bytes(first, first + static_cast<std::ptrdiff_t>(n))));
            }
            break;
        case Outgoing::Kind::Status:
            if (data_ && config_.mode == StatusMode::InBand && !model_.muted())
                queueOnData(dataPortStatusBlock(item.status));
            break;
        case Outgoing::Kind::Drop:
            closeData();
            break;
        }
        // Counted for every item, including items dropped for lack of a connection.
        ++modelEventsHandled_;
    }
}

// Appends to the connection's buffer and tries to send at once; whatever the socket does not take
// waits for POLLOUT. A send failure closes the connection, so data_ may be empty afterwards.
void NetServer::queueOnData(const Bytes& bytes) {
    if (!data_)
        return;
    data_->pendingOut.insert(data_->pendingOut.end(), bytes.begin(), bytes.end());
    if (!flush(*data_))
        closeData();
}

// Returns true once the buffer is empty or the socket would block, and false on any other send
// error or a zero-byte send. Bytes are counted only when peer is the data connection, which is
// recognised by its address.
bool NetServer::flush(Peer& peer) {
    while (!peer.pendingOut.empty()) {
        const ssize_t n = ::send(peer.fd.get(), peer.pendingOut.data(), peer.pendingOut.size(), MSG_NOSIGNAL);
        if (n > 0) {
            peer.pendingOut.erase(peer.pendingOut.begin(), peer.pendingOut.begin() + n);
            if (data_ && &peer == &*data_)
                dataBytesSent_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

// Destroying the Peer closes its socket and discards any unsent bytes.
void NetServer::closeData() {
    data_.reset();
    dataConnected_ = false;
}

} // namespace printersim
