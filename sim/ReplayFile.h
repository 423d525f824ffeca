// SPDX-License-Identifier: MIT
// A session file opened for reading and streamed to the MCAP reader. Only a regular file is taken: a FIFO or
// a device would hold the replay in its open or its reads.
#pragma once

#include "session/McapReader.h"

#include <string>

namespace sim {

class CReplayFile final : public CMcapSource {
  public:
    CReplayFile() = default;
    ~CReplayFile();
    CReplayFile(const CReplayFile&) = delete;
    CReplayFile& operator=(const CReplayFile&) = delete;

    // False with why when the file cannot be read or is not a regular file.
    bool Open(const std::string& path, std::string& why);
    std::size_t Read(std::uint8_t* into, std::size_t count) override;
    // Why the last read stopped short, when it was not the file's end.
    const std::string& Error() const { return m_error; }

  private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace sim
