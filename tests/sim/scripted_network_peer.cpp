/*
 * Plays an exchange script against the library over two TCP listeners, 9100 for data and 9101 for
 * status requests, on one thread. run walks the steps through runStep, which accepts or reuses a
 * connection, checks the expected bytes and sends the reply; after the last step watchAfterScript
 * allows only the data connection's close. The mutex guards the progress, received bytes, failure
 * text and finished flag that finish and report read from the test thread. fail closes every
 * socket so the library stops at once, and markFinished wakes finish.
 */
#include "scripted_network_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

using exchange::Bytes;
using exchange::Fault;
using exchange::hexBytes;
using exchange::Link;
using printersim::UniqueFd;

// Only a hung exchange runs into this: every wait of the peer ends on an event.
constexpr auto kWaitLimit = std::chrono::milliseconds(10000);

// Blocking socket; the SO_REUSEADDR result is ignored, but a bad address, bind or listen throws,
// and UniqueFd closes the socket on the way out.
UniqueFd listenOn(const std::string& address, uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd.get(), 8) != 0)
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    return fd;
}

// Loops over partial sends and retries EINTR; MSG_NOSIGNAL makes a closed connection an error
// instead of SIGPIPE, and an error or a zero send gives false.
bool sendAll(int fd, const Bytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// What is waiting on a readable connection: bytes (taken), or 0 at its end.
ssize_t takeWaiting(int fd, Bytes& into) {
    // One nonblocking read; a negative result (nothing waiting, or an error) appends nothing.
    uint8_t buffer[512];
    ssize_t n;
    do {
        n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        into.insert(into.end(), buffer, buffer + n);
    return n;
}

// The peer can only close a connection; a fault of a serial line here would
// be a script that silently tests less than it says.
std::vector<exchange::Step> networkSteps(std::vector<exchange::Step> steps) {
    // Only steps without a fault or with CloseConnection pass.
    for (const exchange::Step& step : steps)
        if (step.fault != Fault::None && step.fault != Fault::CloseConnection)
            throw std::invalid_argument("a network peer cannot inject this fault: " + step.what);
    return steps;
}

} // namespace

ScriptedNetworkPeer::ScriptedNetworkPeer(const std::string& address, std::vector<exchange::Step> script)
    : script_(networkSteps(std::move(script))), dataListener_(listenOn(address, 9100)),
      statusListener_(listenOn(address, 9101)), received_(script_.size()) {
    // The thread starts only after both listeners are bound, so the library can connect as soon as
    // construction returns.
    thread_ = std::thread([this] { run(); });
}

ScriptedNetworkPeer::~ScriptedNetworkPeer() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set under the mutex before waking, so that fail records nothing while the thread is torn
        // down.
        stopping_ = true;
    }
    stop_.wake();
    // finish may already have joined the thread.
    if (thread_.joinable())
        thread_.join();
}

bool ScriptedNetworkPeer::finish(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // On timeout the progress goes in as the failure unless one is already there, for example "2
    // of 5 steps done".
    if (!changed_.wait_for(lock, limit, [&] { return finished_; }) && failure_.empty())
        failure_ = "the exchange did not end: " + std::to_string(stepsDone_) + " of " + std::to_string(script_.size()) +
                   " steps done";
    stopping_ = true;
    // Unlocked before the join, since the thread takes mutex_ itself in fail and markFinished.
    lock.unlock();
    stop_.wake();
    if (thread_.joinable())
        thread_.join();
    lock.lock();
    // Success needs both no failure and no unexpected bytes.
    return failure_.empty() && unexpected_.empty();
}

std::string ScriptedNetworkPeer::report() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string text;
    // Per step: what was expected, what arrived so far, and the reply only for steps done (e.g.
    // with stepsDone_ 2, step 2 is marked "[not done]" and answered "-").
    for (size_t i = 0; i < script_.size(); ++i) {
        const exchange::Step& step = script_[i];
        text += "step " + std::to_string(i) + " (" + exchange::linkName(step.link) + ")" +
                (step.what.empty() ? "" : " " + step.what) + (i < stepsDone_ ? "" : " [not done]") +
                "\n  expected: " + hexBytes(step.expect) + "\n  received: " + hexBytes(received_[i]) +
                "\n  answered: " + (i < stepsDone_ ? hexBytes(step.reply) : std::string("-")) + "\n";
    }
    if (!failure_.empty())
        text += "failure: " + failure_ + "\n";
    if (!unexpected_.empty())
        text += "unexpected on " + unexpectedWhere_ + ": " + hexBytes(unexpected_) + "\n";
    return text;
}

void ScriptedNetworkPeer::run() {
    for (size_t i = 0; i < script_.size(); ++i) {
        if (!runStep(i, script_[i]))
            return;
        std::lock_guard<std::mutex> guard(mutex_);
        // Advanced only after a step fully succeeds, so a failure in step i leaves stepsDone_ at
        // i.
        stepsDone_ = i + 1;
    }
    watchAfterScript();
}

bool ScriptedNetworkPeer::runStep(size_t index, const exchange::Step& step) {
    const std::string where = "step " + std::to_string(index);
    UniqueFd service;
    int fd = -1;
    switch (step.link) {
    case Link::Data:
        if (!data_.valid()) {
            // A data connection that was accepted and then closed is not accepted again on a Data
            // step; only a NewData step takes a new one.
            if (dataAccepted_) {
                fail(where + ": the data connection is closed (a step on a new one says so)");
                return false;
            }
            if (!acceptOn(dataListener_, data_, where + ": the data connection"))
                return false;
            dataAccepted_ = true;
        }
        fd = data_.get();
        break;
    case Link::NewData:
        // The library must first close the old data connection; bytes before its end count as
        // unexpected.
        if (data_.valid() && !awaitEnd(data_.get(), where + ": the end of the old data connection"))
            return false;
        if (!acceptOn(dataListener_, data_, where + ": a new data connection"))
            return false;
        dataAccepted_ = true;
        fd = data_.get();
        break;
    case Link::StatusService:
        // Each status request is a fresh connection held in the local service, so it is closed
        // when runStep returns.
        if (!acceptOn(statusListener_, service, where + ": a status request"))
            return false;
        fd = service.get();
        break;
    }
    if (!receiveExpected(fd, index, step.expect))
        return false;
    if (!step.reply.empty() && !sendAll(fd, step.reply)) {
        fail(where + ": the answer could not be sent");
        return false;
    }
    // The peer closes its side after the reply; a later Data step then fails, while a NewData step
    // accepts again.
    if (step.fault == Fault::CloseConnection) {
        if (step.link == Link::StatusService)
            service.reset();
        else
            data_.reset();
        return true;
    }
    // Without that fault, the status connection is held until the library closes it.
    if (step.link == Link::StatusService)
        return awaitEnd(service.get(), where + ": the library's end of the status request");
    return true;
}

bool ScriptedNetworkPeer::acceptOn(const UniqueFd& listener, UniqueFd& into, const std::string& what) {
    if (!awaitReadable(listener.get(), what))
        return false;
    // The listener was just readable, so this blocking accept4 has a connection waiting.
    into = UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!into) {
        fail(what + ": accept failed");
        return false;
    }
    return true;
}

// Waits until `fd` is readable (bytes, its end, or a connection to accept).
// Meanwhile bytes on the data connection or a status request that the step
// does not wait for are a difference from the script; when the library closes
// the data connection, so does the peer (a later step tells whether that was right).
bool ScriptedNetworkPeer::awaitReadable(int fd, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;) {
        // Slot 0 is the stop pipe, 1 the awaited descriptor, 2 the data connection and 3 the
        // status listener; poll ignores slots left at -1.
        pollfd fds[4] = {{stop_.readFd(), POLLIN, 0}, {fd, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        if (data_.valid() && data_.get() != fd)
            fds[2].fd = data_.get();
        if (statusListener_.valid() && statusListener_.get() != fd)
            fds[3].fd = statusListener_.get();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Polls for the time left of the 10 s limit; once the deadline has passed, 0 is taken as a
        // timeout.
        const int ready = left.count() > 0 ? ::poll(fds, 4, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            fail(what + ": nothing came");
            return false;
        }
        if (fds[0].revents != 0) {
            fail(what + ": stopped while waiting");
            return false;
        }
        // What the step waits for comes first: the library may well be a
        // step further by now.
        if (fds[1].revents != 0)
            return true;
        // Anything else readable is judged by watchOthers; if that allows it, the wait goes on.
        if (!watchOthers(fd, fds + 2, 2))
            return false;
    }
}

bool ScriptedNetworkPeer::watchOthers(int awaited, const pollfd* fds, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Skips unused, idle and awaited slots.
        if (fds[i].fd < 0 || fds[i].revents == 0 || fds[i].fd == awaited)
            continue;
        if (fds[i].fd == statusListener_.get()) {
            // Accepted only to be closed at once as the scope ends.
            UniqueFd request(::accept4(statusListener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            fail("a status request the script does not have");
            return false;
        }
        Bytes bytes;
        if (takeWaiting(fds[i].fd, bytes) > 0) {
            unexpected("the data connection", bytes);
            return false;
        }
        // Readable without bytes means the library closed (or the socket failed), so the peer
        // closes too.
        data_.reset();
    }
    return true;
}

bool ScriptedNetworkPeer::receiveExpected(int fd, size_t index, const Bytes& expect) {
    const std::string where = "step " + std::to_string(index);
    Bytes got;
    while (got.size() < expect.size()) {
        if (!awaitReadable(fd, where + ": " + std::to_string(expect.size() - got.size()) + " more bytes"))
            return false;
        uint8_t buffer[512];
        // Reads at most the bytes still expected, so the next step's bytes stay in the socket:
        // with 10 expected and 4 got, want is 6.
        const size_t want = std::min(sizeof buffer, expect.size() - got.size());
        const ssize_t n = ::recv(fd, buffer, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(where + ": the connection ended with " + std::to_string(expect.size() - got.size()) +
                 " bytes still expected");
            return false;
        }
        got.insert(got.end(), buffer, buffer + n);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Stored after each chunk, so report shows partial bytes even when the step fails.
            received_[index] = got;
        }
        // Only the new bytes are compared, at their index in expect; the first difference is
        // named.
        for (size_t i = got.size() - static_cast<size_t>(n); i < got.size(); ++i) {
            if (got[i] != expect[i]) {
                fail(where + ": byte " + std::to_string(i) + " differs");
                return false;
            }
        }
    }
    return true;
}

// Waits for the library to close `fd`, and closes it (bytes before the end
// are a difference).
bool ScriptedNetworkPeer::awaitEnd(int fd, const std::string& what) {
    if (!awaitReadable(fd, what))
        return false;
    Bytes bytes;
    // Readable with bytes means the library sent more instead of closing.
    if (takeWaiting(fd, bytes) > 0) {
        unexpected(what, bytes);
        return false;
    }
    // Only the data connection is reset here; a status connection is closed by its owner in
    // runStep.
    if (fd == data_.get())
        data_.reset();
    return true;
}

// After the last step the library may only close the data connection.
void ScriptedNetworkPeer::watchAfterScript() {
    for (;;) {
        // Marked finished once the data connection is closed; this is repeated on each later pass.
        if (!data_.valid())
            markFinished();
        pollfd fds[4] = {{stop_.readFd(), POLLIN, 0},
                         {data_.valid() ? data_.get() : -1, POLLIN, 0},
                         {statusListener_.get(), POLLIN, 0},
                         {dataListener_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 4, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[0].revents != 0)
            return;
        // Any new data connection after the last step fails the exchange.
        if (fds[3].revents != 0) {
            UniqueFd again(::accept4(dataListener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            fail("the library connected again after the last step");
            return;
        }
        // awaited -1 matches no slot, so both the data connection and the status listener are
        // checked.
        if (!watchOthers(-1, fds + 1, 2))
            return;
    }
}

void ScriptedNetworkPeer::fail(const std::string& why) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Only the first failure is kept, and none once stopping.
        if (failure_.empty() && !stopping_)
            failure_ = why;
    }
    // Gone at once, so the library's next call fails instead of waiting.
    data_.reset();
    // Closing the listeners makes new connections fail instead of hanging.
    dataListener_.reset();
    statusListener_.reset();
    markFinished();
}

void ScriptedNetworkPeer::unexpected(const std::string& where, const Bytes& bytes) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        unexpectedWhere_ = where;
        // The latest unexpected bytes replace any earlier ones before the failure is recorded.
        unexpected_ = bytes;
    }
    fail("the library sent what the script does not have");
}

void ScriptedNetworkPeer::markFinished() {
    std::lock_guard<std::mutex> guard(mutex_);
    finished_ = true;
    // Wakes finish, which waits on changed_ for finished_.
    changed_.notify_all();
}
