// A network printer that follows a script instead of a model: each step waits
// on its link for the exact bytes the library is to send next and answers with
// fixed bytes, so a test states a whole exchange. Everything received is kept for
// the failure message. The first difference, or anything the library does
// that the script does not say (bytes on another connection, a status
// request, bytes after the last step), ends the peer at once: its ports
// close, so the library's next call fails instead of polling on.
#pragma once

#include "exchange_script.h"
#include "sim_support.h"

#include "printersim/unique_fd.h"
#include "printersim/wake_pipe.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedNetworkPeer {
  public:
    // Listens on the data (9100) and status (9101) ports of `address` and runs
    // the script; throws when it cannot bind them.
    ScriptedNetworkPeer(const std::string& address, std::vector<exchange::Step> script);
    ~ScriptedNetworkPeer();
    ScriptedNetworkPeer(const ScriptedNetworkPeer&) = delete;
    ScriptedNetworkPeer& operator=(const ScriptedNetworkPeer&) = delete;

    // Waits until the script has run and the library closed the data
    // connection (close the port first), or until the exchange went wrong;
    // `limit` only stops a hung test. True when every step received exactly
    // its bytes and nothing came after the last.
    bool finish(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    // Each step's expected and received bytes, what went wrong and what came
    // unasked, in hex.
    std::string report() const;

  private:
    void run();
    bool runStep(size_t index, const exchange::Step& step);
    bool acceptOn(const printersim::UniqueFd& listener, printersim::UniqueFd& into, const std::string& what);
    bool awaitReadable(int fd, const std::string& what);
    bool receiveExpected(int fd, size_t index, const exchange::Bytes& expect);
    bool awaitEnd(int fd, const std::string& what);
    bool watchOthers(int awaited, const struct pollfd* fds, size_t count);
    void watchAfterScript();
    void fail(const std::string& why);
    void unexpected(const std::string& where, const exchange::Bytes& bytes);
    void markFinished();

    std::vector<exchange::Step> script_;
    printersim::UniqueFd dataListener_;
    printersim::UniqueFd statusListener_;
    printersim::UniqueFd data_;
    bool dataAccepted_ = false; // a data connection was accepted at some time
    printersim::WakePipe stop_;

    mutable std::mutex mutex_; // guards the fields below
    std::condition_variable changed_;
    std::vector<exchange::Bytes> received_; // per step
    std::string failure_;
    exchange::Bytes unexpected_;
    std::string unexpectedWhere_;
    size_t stepsDone_ = 0;
    bool finished_ = false;
    bool stopping_ = false;

    std::thread thread_;
};
