// Reading and writing the frames of a remote device's socket (the kinds are
// in far_end_frames.h): both ends use these, winsim's device and the printer
// program on the far end.
#pragma once

#include "far_end_frames.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/socket.h>

namespace winsim::testing {

inline bool sendFrameBytes(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

inline bool receiveFrameBytes(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// A frame's kind and length, four bytes least significant first.
inline std::vector<std::uint8_t> frameHead(std::uint8_t kind, std::uint32_t length) {
    std::vector<std::uint8_t> head{kind};
    for (int i = 0; i < 4; ++i)
        head.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    return head;
}

inline bool receiveFrameLength(int fd, std::uint32_t& length) {
    std::uint8_t bytes[4];
    if (!receiveFrameBytes(fd, bytes, sizeof bytes))
        return false;
    length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return true;
}

// A length and that many bytes.
inline bool receiveFramePayload(int fd, std::vector<std::uint8_t>& payload) {
    std::uint32_t length = 0;
    if (!receiveFrameLength(fd, length))
        return false;
    payload.resize(length);
    return receiveFrameBytes(fd, payload.data(), payload.size());
}

} // namespace winsim::testing
