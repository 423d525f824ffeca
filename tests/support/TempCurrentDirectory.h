// SPDX-License-Identifier: MIT
// Makes a fresh empty folder the process's current directory for one test, where the program looks for its
// actions file, and goes back and removes it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

class TempCurrentDirectory {
  public:
    TempCurrentDirectory() : m_previous(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-actions-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("TempCurrentDirectory: cannot create " + pattern);
        m_path = pattern;
        std::filesystem::current_path(m_path);
    }
    ~TempCurrentDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempCurrentDirectory(const TempCurrentDirectory&) = delete;
    TempCurrentDirectory& operator=(const TempCurrentDirectory&) = delete;

    // Writes the bytes as they are, in binary.
    void Write(const std::string& name, std::string_view bytes) const {
        std::ofstream(m_path / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};
