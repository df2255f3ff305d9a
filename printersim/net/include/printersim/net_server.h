// The network interface of one emulated printer, bound to one loopback
// address: raw data on TCP (default 9100), the status service on TCP (default
// 9101) and the probe on UDP (default 22222).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "printersim/printer_model.h"
#include "printersim/unique_fd.h"
#include "printersim/wake_pipe.h"

namespace printersim {

enum class StatusMode {
    InBand,     // status blocks on the data connection: on connect and on change
    StatusPort, // status only on request, on the status port
};

struct NetConfig {
    std::string address = "127.0.0.2"; // must be a 127.x.x.x address
    std::uint16_t dataPort = 9100;     // 0: any free port
    std::uint16_t statusPort = 9101;
    std::uint16_t probePort = 22222;
    StatusMode mode = StatusMode::InBand;
    // The status port answers with the four-byte short status instead of a block.
    bool shortStatus = false;
    // When set (two characters), replies on the data connection travel in the
    // extension of a status block with this identifier.
    std::optional<std::string> wrapIdentifier;
    std::string modelName = "ZQ450 LAN";
    std::string printerName;
};

class NetServer {
  public:
    // Binds all three sockets and starts serving; throws std::system_error or
    // std::invalid_argument when it cannot.
    NetServer(PrinterModel& model, NetConfig config);
    ~NetServer();
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    const NetConfig& config() const { return config_; }
    // The ports actually bound (differ from the config when it asked for 0).
    std::uint16_t dataPort() const { return dataPort_; }
    std::uint16_t statusPort() const { return statusPort_; }
    std::uint16_t probePort() const { return probePort_; }

    // Run-time switches.
    void setShortStatus(bool on);
    void setWrapIdentifier(std::optional<std::string> identifier); // throws when unusable
    // True while a host is connected to the data port.
    bool dataConnected() const { return dataConnected_; }
    // Progress a test can wait on: bytes taken from hosts on the data port
    // (and fed to the model), bytes sent to them there, over all connections;
    // and the model's replies, status changes and drop requests dealt with
    // (sent, or dropped as the mode and the model say).
    std::uint64_t dataBytesReceived() const { return dataBytesReceived_; }
    std::uint64_t dataBytesSent() const { return dataBytesSent_; }
    std::uint64_t modelEventsHandled() const { return modelEventsHandled_; }

  private:
    struct Outgoing {
        enum class Kind { Replies, Status, Drop } kind;
        Bytes bytes;
        Status status;
    };
    struct Peer {
        UniqueFd fd;
        Bytes pendingOut;
    };

    void onModelEvent(const Event& e);
    void run();
    void acceptData();
    void acceptStatus();
    void readData();
    void readStatusPeer(Peer& peer);
    void answerProbe();
    void takeOutgoing();
    void queueOnData(const Bytes& bytes);
    void closeData();
    bool flush(Peer& peer); // false when the peer is gone

    PrinterModel& model_;
    NetConfig config_;
    std::uint32_t addressHostOrder_ = 0;
    std::uint16_t dataPort_ = 0, statusPort_ = 0, probePort_ = 0;

    UniqueFd dataListener_;
    UniqueFd statusListener_;
    UniqueFd probeSocket_;
    WakePipe wake_;

    std::optional<Peer> data_;
    std::vector<Peer> statusPeers_;
    std::atomic<bool> dataConnected_{false};
    std::atomic<std::uint64_t> dataBytesReceived_{0};
    std::atomic<std::uint64_t> dataBytesSent_{0};
    std::atomic<std::uint64_t> modelEventsHandled_{0};

    std::mutex mutex_; // guards the fields below
    std::deque<Outgoing> outgoing_;
    bool shortStatus_ = false;
    std::optional<std::string> wrapIdentifier_;
    bool stop_ = false;

    int subscription_ = 0;
    std::thread thread_;
};

} // namespace printersim
