// The far end of a device of another program's simulated machine, reached
// over a Unix stream socket with the frames of testing/far_end_frames.h: one request at a
// time, answered before the next, and data frames at any time.
#pragma once

#include "../testing/far_end_frames.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace winsim {

class RemoteFarEnd {
  public:
    // Connects on the first request; `onData` gets each data frame's bytes.
    RemoteFarEnd(std::string path, std::function<void(const std::uint8_t*, std::size_t)> onData)
        : path_(std::move(path)), onData_(std::move(onData)) {}
    RemoteFarEnd(const RemoteFarEnd&) = delete;
    RemoteFarEnd& operator=(const RemoteFarEnd&) = delete;

    // The bytes a write frame (kParallelFrameWrite) makes.
    static std::vector<std::uint8_t> writeFrame(const std::uint8_t* data, std::size_t size);

    // Sends one request and waits for its answer (of kind `answerKind`);
    // nullopt when the far end cannot be reached or went away.
    std::optional<std::uint32_t> request(const std::vector<std::uint8_t>& frame, std::uint8_t answerKind);

  private:
    bool connect(std::unique_lock<std::mutex>& lock);
    void readFrames(int fd);

    const std::string path_;
    const std::function<void(const std::uint8_t*, std::size_t)> onData_;
    std::mutex requestMutex_; // one request at a time
    std::mutex mutex_;
    std::condition_variable answered_;
    int fd_ = -1; // kept open to the end of the process, as its reader uses it
    bool closed_ = false;
    std::optional<std::pair<std::uint8_t, std::uint32_t>> answer_;
};

} // namespace winsim
