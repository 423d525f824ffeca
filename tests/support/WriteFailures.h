// SPDX-License-Identifier: MIT
// Making file writes fail while a test runs, also as root: a user whom permissions stop, and a file size
// limit that makes a disk look full.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, the effective user is "nobody" when the test runs as root, whom permissions do not stop.
class NotRoot {
  public:
    NotRoot() : m_dropped(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~NotRoot() {
        if (m_dropped) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    NotRoot(const NotRoot&) = delete;
    NotRoot& operator=(const NotRoot&) = delete;

  private:
    bool m_dropped;
};

// A full disk, as the file size limit makes one: writes fail with EFBIG instead of killing the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : m_signal(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    void (*m_signal)(int);
    rlimit m_old{};
};
