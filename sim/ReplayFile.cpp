// SPDX-License-Identifier: MIT
#include "sim/ReplayFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

// Hands out the bytes of one regular file through a descriptor that the object owns, -1 while none
// is open. Open takes over the new descriptor only once it has passed its checks, so a failed Open
// leaves an earlier file open and readable. Read then fills the caller's buffer as far as it can,
// and a short count means the end of the file or an error kept for Error().
CReplayFile::~CReplayFile() {
    if (m_fd != -1)
        ::close(m_fd);
}

bool CReplayFile::Open(const std::string& path, std::string& why) {
    // Non-blocking, so that opening a FIFO with no writer returns at once; a regular file reads the same.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd == -1) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Checks the open descriptor rather than the path, so the file tested is the one that will be
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = path + " is not a regular file";
        return false;
    }
    if (m_fd != -1)
        ::close(m_fd);
    m_fd = fd;
    m_error.clear();
    return true;
}

std::size_t CReplayFile::Read(std::uint8_t* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count && m_fd != -1) {
        const ssize_t now = ::read(m_fd, into + got, count - got);
        // A signal interrupted the call before any byte was moved, so the same read is tried
        // again.
        if (now < 0 && errno == EINTR)
            continue;
        if (now < 0)
            m_error = std::string("read: ") + std::strerror(errno);
        if (now <= 0)
            break;
        got += static_cast<std::size_t>(now);
    }
    return got;
}

} // namespace sim
