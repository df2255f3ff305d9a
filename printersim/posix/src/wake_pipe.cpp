/*
 * Creates the pipe behind WakePipe and implements writing and draining its wake bytes.
 */
#include "printersim/wake_pipe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace printersim {

WakePipe::WakePipe() {
    int fds[2];
    if (::pipe(fds) != 0)
        throwErrno("pipe");
    read_.reset(fds[0]);
    write_.reset(fds[1]);
    // With both ends nonblocking, wake never stalls on a full pipe and drain stops on an empty
    // one.
    setNonBlocking(read_.get());
    setNonBlocking(write_.get());
    ::fcntl(read_.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(write_.get(), F_SETFD, FD_CLOEXEC);
}

void WakePipe::wake() const {
    const char b = 1;
    // errno is restored so that a wake from a signal handler leaves the interrupted code's errno
    // unchanged.
    const int saved = errno;
    // A full pipe already means "wake up".
    [[maybe_unused]] const ssize_t n = ::write(write_.get(), &b, 1);
    errno = saved;
}

void WakePipe::drain() const {
    char buf[64];
    while (::read(read_.get(), buf, sizeof buf) > 0) {
    }
}

} // namespace printersim
