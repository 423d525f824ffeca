// SPDX-License-Identifier: MIT
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

class CFileDescriptor {
  public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd != -1)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

} // namespace

std::optional<FileStart> ReadRegularFileStart(const char* path, std::size_t limit) {
    // Non-blocking, so that opening a named pipe without a writer returns at once instead of waiting.
    const CFileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (file.Get() == -1 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    FileStart start;
    // One byte past the limit tells whether there is more.
    start.bytes.resize(limit + 1);
    std::size_t done = 0;
    while (done < start.bytes.size()) {
        const ssize_t got = ::read(file.Get(), start.bytes.data() + done, start.bytes.size() - done);
        if (got == -1 && errno == EINTR)
            continue;
        if (got == -1)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    start.truncated = done > limit;
    start.bytes.resize(done > limit ? limit : done);
    return start;
}

} // namespace sys
