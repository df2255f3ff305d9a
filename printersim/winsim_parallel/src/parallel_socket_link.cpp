/*
 * Serves a printer model over a Unix stream socket. The constructor binds and listens, then starts
 * a thread running serve, which accepts one client at a time and hands it to serveClient.
 * serveClient reads request frames (write, status query, INIT) and answers each in turn, while the
 * model's Replies events push data frames from the subscription callback. sendMutex_ keeps those
 * two senders from interleaving frames. The destructor writes the wake pipe, which ends both
 * loops, then joins the thread before closing anything.
 */
#include "printersim/parallel_socket_link.h"

#include "printersim/winsim_parallel_link.h"

#include <winsim/testing/far_end_socket.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace printersim {

using winsim::testing::receiveFrameBytes;
using winsim::testing::sendFrameBytes;

ParallelSocketLink::ParallelSocketLink(PrinterModel& model, std::string socketPath, StatusByte statusByte)
    : model_(model), path_(std::move(socketPath)), statusByte_(statusByte) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL that the memcpy copies, so a path exactly sizeof
    // sun_path long is rejected.
    if (path_.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path_);
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    ::unlink(path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failure of socket, bind, listen or pipe throws; only the listener is closed here, and only
    // if it was opened.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::pipe(wake_) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen on " + path_);
    }
    // The thread starts only after the listener and the pipe exist, because serve polls both at
    // once.
    thread_ = std::thread([this] { serve(); });
}

ParallelSocketLink::~ParallelSocketLink() {
    const std::uint8_t stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    // Joining before the descriptors are closed keeps the thread from polling closed descriptors.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(path_.c_str());
}

void ParallelSocketLink::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Wake is checked before accept, so no pending connection is served once shutdown has
        // begun.
        if (fds[1].revents != 0)
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            serveClient(client);
            ::close(client);
        }
    }
}

// Returns true when there is nothing to send. Otherwise it sends one data frame: a
// kParallelFrameData head carrying the payload length, then the replies.
bool ParallelSocketLink::sendData(int fd) {
    const Bytes replies = model_.takeReplies();
    if (replies.empty())
        return true;
    std::vector<std::uint8_t> frame =
        winsim::testing::frameHead(winsim::testing::kParallelFrameData, static_cast<std::uint32_t>(replies.size()));
    frame.insert(frame.end(), replies.begin(), replies.end());
    // The lock covers only the send, so a reply frame cannot land inside an answer frame written
    // by serveClient.
    std::lock_guard<std::mutex> lock(sendMutex_);
    return sendFrameBytes(fd, frame.data(), frame.size());
}

void ParallelSocketLink::serveClient(int fd) {
    // What the printer sends goes out as it comes; requests are answered in turn.
    const int subscription = model_.subscribe([this, fd](const Event& e) {
        if (e.kind == Event::Kind::Replies)
            sendData(fd);
    });
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            break;
        std::uint8_t kind = 0;
        // Each request starts with one kind byte; a failed read, as when the client closes, ends
        // this client.
        if (!receiveFrameBytes(fd, &kind, 1))
            break;
        std::vector<std::uint8_t> answer;
        if (kind == winsim::testing::kParallelFrameWrite) {
            Bytes bytes;
            if (!winsim::testing::receiveFramePayload(fd, bytes))
                break;
            // The whole payload is always fed to the model, and the Taken head reports its full
            // size.
            model_.feed(bytes);
            answer = winsim::testing::frameHead(winsim::testing::kParallelFrameTaken,
                                                static_cast<std::uint32_t>(bytes.size()));
        } else if (kind == winsim::testing::kParallelFrameQuery) {
            ++queries_;
            const Status status = model_.status();
            // Without a custom function, power off and not connected are passed as false, so only
            // selected or off line, plus paper empty, can appear.
            answer = {winsim::testing::kParallelFrameStatus,
                      statusByte_ != nullptr ? statusByte_(status) : parallelStatusByte(status, false, false)};
        } else if (kind == winsim::testing::kParallelFrameInit) {
            ++resets_;
            model_.reset();
            answer = {winsim::testing::kParallelFrameInitDone};
        } else {
            // An unknown kind ends the client, since the bytes after it can no longer be framed.
            break;
        }
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (!sendFrameBytes(fd, answer.data(), answer.size()))
            break;
    }
    // Unsubscribing here, before serve closes fd, stops reply frames from going to a closed
    // descriptor.
    model_.unsubscribe(subscription);
}

} // namespace printersim
