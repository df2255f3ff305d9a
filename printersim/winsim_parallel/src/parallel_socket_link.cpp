#include "printersim/parallel_socket_link.h"

#include "printersim/winsim_parallel_link.h"

#include <winsim/testing.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace printersim {
namespace {

bool sendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void putLength(std::vector<std::uint8_t>& frame, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

ParallelSocketLink::ParallelSocketLink(PrinterModel& model, std::string socketPath)
    : ParallelSocketLink(model, std::move(socketPath), nullptr) {}

ParallelSocketLink::ParallelSocketLink(PrinterModel& model, std::string socketPath, StatusByte statusByte)
    : model_(model), path_(std::move(socketPath)), statusByte_(statusByte) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path_);
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    ::unlink(path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::pipe(wake_) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen on " + path_);
    }
    thread_ = std::thread([this] { serve(); });
}

ParallelSocketLink::~ParallelSocketLink() {
    const std::uint8_t stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(path_.c_str());
}

void ParallelSocketLink::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            serveClient(client);
            ::close(client);
        }
    }
}

bool ParallelSocketLink::sendData(int fd) {
    const Bytes replies = model_.takeReplies();
    if (replies.empty())
        return true;
    std::vector<std::uint8_t> frame{winsim::testing::kParallelFrameData};
    putLength(frame, static_cast<std::uint32_t>(replies.size()));
    frame.insert(frame.end(), replies.begin(), replies.end());
    std::lock_guard<std::mutex> lock(sendMutex_);
    return sendAll(fd, frame.data(), frame.size());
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
        if (!receiveAll(fd, &kind, 1))
            break;
        std::vector<std::uint8_t> answer;
        if (kind == winsim::testing::kParallelFrameWrite) {
            std::uint8_t length[4];
            if (!receiveAll(fd, length, 4))
                break;
            const std::uint32_t size =
                length[0] | length[1] << 8 | length[2] << 16 | static_cast<std::uint32_t>(length[3]) << 24;
            Bytes bytes(size);
            if (!receiveAll(fd, bytes.data(), bytes.size()))
                break;
            model_.feed(bytes);
            answer.push_back(winsim::testing::kParallelFrameTaken);
            putLength(answer, size);
        } else if (kind == winsim::testing::kParallelFrameQuery) {
            ++queries_;
            const Status status = model_.status();
            answer = {winsim::testing::kParallelFrameStatus,
                      statusByte_ != nullptr ? statusByte_(status) : parallelStatusByte(status, false, false)};
        } else if (kind == winsim::testing::kParallelFrameInit) {
            ++resets_;
            model_.reset();
            answer = {winsim::testing::kParallelFrameInitDone};
        } else {
            break;
        }
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (!sendAll(fd, answer.data(), answer.size()))
            break;
    }
    model_.unsubscribe(subscription);
}

} // namespace printersim
