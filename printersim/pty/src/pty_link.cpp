/*
 * Presents the printer model on a pseudo-terminal. The constructor opens the master, opens and
 * holds the slave in raw mode, optionally links a path to it, subscribes to the model and starts a
 * thread. Replies are appended to pendingOut_ under mutex_ and the wake pipe is signalled. The
 * thread polls the master and the pipe, feeds bytes read from the master to the model and writes
 * pendingOut_ out. The destructor unsubscribes, stops and joins the thread, then removes the link.
 */
#include "printersim/pty_link.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace printersim {
namespace {

// A raw 8-bit line: no echo, no line editing, no CR/LF translation either way.
void makeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        throwErrno("tcgetattr");
    // Clears break handling, parity marking, stripping to 7 bits, CR/NL mapping and XON/XOFF, so
    // every byte passes through unchanged.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // A read on the line returns as soon as one byte is available, with no timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        throwErrno("tcsetattr");
}

// A path that does not exist is simply created. An existing symbolic link is replaced, and
// anything else at the path throws.
void placeLink(const std::string& link, const std::string& target) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            throw std::invalid_argument("not a symbolic link, left alone: " + link);
        if (::unlink(link.c_str()) != 0)
            throwErrno("unlink");
    }
    if (::symlink(target.c_str(), link.c_str()) != 0)
        throwErrno("symlink");
}

// The link is removed only if it still points at target, so a link that has since been replaced
// stays.
void removeLinkTo(const std::string& link, const std::string& target) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

} // namespace

PtyLink::PtyLink(PrinterModel& model, PtyConfig config) : model_(model), config_(std::move(config)) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_)
        throwErrno("posix_openpt");
    // grantpt and unlockpt must succeed before the slave can be named and opened.
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        throwErrno("grantpt/unlockpt");
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0)
        throwErrno("ptsname_r");
    slavePath_ = name;
    slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_)
        throwErrno("open pty slave");
    // The settings go on the held slave, so they are in force when a program later opens it.
    makeRaw(slave_.get());
    // A nonblocking master keeps run's read and writeOut's write from stalling the thread.
    setNonBlocking(master_.get());
    if (!config_.linkPath.empty())
        placeLink(config_.linkPath, slavePath_);

    subscription_ = model_.subscribe([this](const Event& e) {
        if (e.kind != Event::Kind::Replies)
            return; // a serial line has no connection to drop
        Bytes b = model_.takeReplies();
        if (b.empty())
            return;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            pendingOut_.insert(pendingOut_.end(), b.begin(), b.end());
        }
        wake_.wake();
    });
    thread_ = std::thread([this] { run(); });
}

PtyLink::~PtyLink() {
    // Unsubscribing first keeps the callback from touching pendingOut_ during shutdown.
    model_.unsubscribe(subscription_);
    {
        std::lock_guard<std::mutex> lk(mutex_);
        stop_ = true;
    }
    wake_.wake();
    thread_.join();
    // The link is removed only after the thread has been joined.
    if (!config_.linkPath.empty())
        removeLinkTo(config_.linkPath, slavePath_);
}

void PtyLink::run() {
    for (;;) {
        bool wantWrite;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            if (stop_)
                return;
            // POLLOUT is requested only while bytes are waiting; otherwise a writable master would
            // wake poll on every pass.
            wantWrite = !pendingOut_.empty();
        }
        pollfd fds[2] = {{wake_.readFd(), POLLIN, 0},
                         {master_.get(), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            wake_.drain();
        // One read per pass; a failed or empty read is ignored and the next poll tries again.
        if (fds[1].revents & POLLIN) {
            std::uint8_t buf[4096];
            const ssize_t n = ::read(master_.get(), buf, sizeof buf);
            if (n > 0)
                model_.feed(buf, static_cast<std::size_t>(n));
        }
        // Called on every pass, so replies queued by the callback go out right after a wake,
        // before any POLLOUT.
        writeOut();
    }
}

void PtyLink::writeOut() {
    // The lock is held across the writes, so the callback waits until they finish.
    std::lock_guard<std::mutex> lk(mutex_);
    while (!pendingOut_.empty()) {
        const ssize_t n = ::write(master_.get(), pendingOut_.data(), pendingOut_.size());
        if (n <= 0)
            return; // full (or failing): try again on the next POLLOUT
        pendingOut_.erase(pendingOut_.begin(), pendingOut_.begin() + n);
    }
}

} // namespace printersim
