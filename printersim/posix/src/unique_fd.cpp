/*
 * Implements closing for UniqueFd and the errno helpers used by the socket, pipe and pty code.
 */
#include "printersim/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace printersim {

// Closes any descriptor already held before adopting fd; -1 leaves the object empty.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        throwErrno("fcntl(O_NONBLOCK)");
}

void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

} // namespace printersim
