/*
 * Implements RemoteFarEnd: the first request connects to the Unix socket and starts a detached
 * reader thread. Each request then sends its frame and sleeps on `answered_` until the reader
 * posts an answer or marks the link closed. Data frames go to `onData_` in between.
 */
#include "remote_far_end.h"

#include "../testing/far_end_socket.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace winsim {

std::vector<std::uint8_t> RemoteFarEnd::writeFrame(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> frame =
        testing::frameHead(testing::kParallelFrameWrite, static_cast<std::uint32_t>(size));
    frame.insert(frame.end(), data, data + size);
    return frame;
}

std::optional<std::uint32_t> RemoteFarEnd::request(const std::vector<std::uint8_t>& frame, std::uint8_t answerKind) {
    // `requestMutex_` is held across the whole exchange, so the answer the reader posts can only
    // belong to this request.
    std::lock_guard<std::mutex> one(requestMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!connect(lock))
        return std::nullopt;
    // Clears any earlier answer, so the wait below ends only on this request's answer or on close.
    answer_.reset();
    const int fd = fd_;
    // The send runs without `mutex_`, so a blocking send never holds off the reader thread.
    lock.unlock();
    const bool sent = testing::sendFrameBytes(fd, frame.data(), frame.size());
    lock.lock();
    if (!sent)
        return std::nullopt;
    answered_.wait(lock, [&] { return answer_.has_value() || closed_; });
    // An answer of another kind counts as a failure, as does a close with no answer.
    if (!answer_ || answer_->first != answerKind)
        return std::nullopt;
    return answer_->second;
}

bool RemoteFarEnd::connect(std::unique_lock<std::mutex>& lock) {
    if (fd_ >= 0 && !closed_)
        return true;
    // `fd_` stays set after the reader ends, so a lost far end is never reconnected.
    if (fd_ >= 0)
        return false; // the far end went away: the printer stays out of reach
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating zero.
    if (path_.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    lock.unlock();
    // Lives as long as the connection, to the end of the process.
    std::thread([this, fd] { readFrames(fd); }).detach();
    lock.lock();
    return true;
}

void RemoteFarEnd::readFrames(int fd) {
    for (;;) {
        std::uint8_t kind = 0;
        if (!testing::receiveFrameBytes(fd, &kind, 1))
            break;
        // Data frames never touch `answer_`; they go to `onData_` on the reader thread, without
        // `mutex_` held.
        if (kind == testing::kParallelFrameData) {
            std::vector<std::uint8_t> bytes;
            if (!testing::receiveFramePayload(fd, bytes))
                break;
            if (onData_)
                onData_(bytes.data(), bytes.size());
            continue;
        }
        std::uint32_t value = 0;
        if (kind == testing::kParallelFrameTaken) {
            if (!testing::receiveFrameLength(fd, value))
                break;
        } else if (kind == testing::kParallelFrameStatus) {
            std::uint8_t status = 0;
            if (!testing::receiveFrameBytes(fd, &status, 1))
                break;
            value = status;
        } else if (kind != testing::kParallelFrameInitDone) {
            // An unknown kind ends reading, and the link counts as closed.
            break; // not a frame of this link
        }
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::make_pair(kind, value);
        answered_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes any waiting request, which then returns nullopt.
    closed_ = true;
    answered_.notify_all();
}

} // namespace winsim
