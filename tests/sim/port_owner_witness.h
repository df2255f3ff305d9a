// A network printer that takes every connection at once, so that it can tell
// whether two hosts ever held a port together: it counts the connections open
// at the same time as it sees them. It speaks first on each connection (one
// in-band status block), as the network transport expects of a printer, and
// closes a connection as soon as the host has ended its side: a host's close
// waits for that, so a host that follows after a close is never counted
// together with the one before.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class PortOwnerWitness {
  public:
    // Listens on the data port 9100 of `address`; throws when it cannot.
    explicit PortOwnerWitness(const std::string& address);
    ~PortOwnerWitness();
    PortOwnerWitness(const PortOwnerWitness&) = delete;
    PortOwnerWitness& operator=(const PortOwnerWitness&) = delete;

    // Connections accepted so far, the most that were open at once, and
    // those open now.
    unsigned connections() const { return connections_; }
    unsigned mostAtOnce() const { return mostAtOnce_; }
    unsigned openNow() const { return openNow_; }
    std::uint64_t bytesReceived() const { return bytesReceived_; }

  private:
    void run();
    void acceptWaiting();
    // Reads what a connection has; false once the host ended its side.
    bool drain(int fd);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<int> open_; // the server thread's own
    std::atomic<unsigned> connections_{0};
    std::atomic<unsigned> mostAtOnce_{0};
    std::atomic<unsigned> openNow_{0};
    std::atomic<std::uint64_t> bytesReceived_{0};
    std::thread thread_;
};
