/*
 * Serves commands on a non-blocking Unix-domain stream socket. main adds the listener and client
 * descriptors to its poll set with addPollFds. handle then reads from the clients poll flagged,
 * runs every complete newline-terminated line and writes back renderResult's text, then accepts a
 * new client. A client is dropped when it closes, fails, or sends more than kMaxLine bytes without
 * a newline.
 */
#include "control_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace printersim {
namespace {

constexpr std::size_t kMaxClients = 8;
constexpr std::size_t kMaxLine = 4096;

// Loops over partial sends; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and a failed
// send gives up on the rest of the reply.
void sendAll(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n <= 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the client went away; it is dropped on its next read
        at += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string renderResult(const CommandResult& r, const std::string& prefix) {
    std::string out;
    for (const auto& l : r.lines)
        out += prefix + l + "\n";
    out += prefix + (r.ok ? std::string("ok") : "error: " + r.error) + "\n";
    return out;
}

ControlSocket::ControlSocket(std::string path) : path_(std::move(path)) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating NUL, so a path of sizeof sun_path characters or
    // more is refused.
    if (path_.size() >= sizeof sa.sun_path)
        throw std::invalid_argument("control socket path too long: " + path_);
    std::memcpy(sa.sun_path, path_.c_str(), path_.size() + 1);
    struct stat st {};
    // lstat looks at the path itself rather than a symbolic link's target, so only a leftover
    // socket file is unlinked before bind.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw std::invalid_argument("not a socket, left alone: " + path_);
        ::unlink(path_.c_str());
    }
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_)
        throwErrno("socket");
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        throwErrno("bind control socket");
    if (::listen(listener_.get(), 4) != 0)
        throwErrno("listen");
}

ControlSocket::~ControlSocket() { ::unlink(path_.c_str()); }

void ControlSocket::addPollFds(std::vector<pollfd>& fds) const {
    fds.push_back({listener_.get(), POLLIN, 0});
    for (const auto& c : clients_)
        fds.push_back({c.fd.get(), POLLIN, 0});
}

bool ControlSocket::handle(const std::vector<pollfd>& fds,
                           const std::function<CommandResult(const std::string&)>& run) {
    bool quit = false;
    // Clients first (their order in `fds` follows the listener).
    std::size_t first = 0;
    while (first < fds.size() && fds[first].fd != listener_.get())
        ++first;
    if (first == fds.size())
        return false;
    // The slot after the listener's belongs to client 0. Only clients present when addPollFds ran
    // have a pollfd, hence the minimum; the listener's own slot is the minus one.
    const std::size_t polled = std::min(clients_.size(), fds.size() - first - 1);
    // Walking backwards lets clients_.erase remove client i without shifting the indices still to
    // be visited.
    for (std::size_t i = polled; i-- > 0;) {
        if (!fds[first + 1 + i].revents)
            continue;
        Client& c = clients_[i];
        char buf[1024];
        const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // On a closed or failed connection, commands already buffered with their newline are still
        // run and answered before the client is removed.
        bool gone = n <= 0;
        if (n > 0)
            c.input.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = c.input.find('\n')) != std::string::npos;) {
            const std::string line = c.input.substr(0, nl);
            c.input.erase(0, nl + 1);
            const CommandResult r = run(line);
            sendAll(c.fd.get(), renderResult(r));
            quit |= r.quit;
        }
        if (c.input.size() > kMaxLine)
            gone = true;
        if (gone)
            clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (fds[first].revents) {
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (fd && clients_.size() < kMaxClients)
            clients_.push_back(Client{std::move(fd), {}});
    }
    return quit;
}

} // namespace printersim
