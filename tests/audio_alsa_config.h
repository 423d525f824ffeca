// SPDX-License-Identifier: MIT
// An ALSA configuration of the test's own: a temporary file named by ALSA_CONFIG_PATH, which ALSA reads in
// place of the system's. It must exist before the first ALSA call, so tests build it during static set-up.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TestAlsaConfig {
  public:
    // Every @DIR@ in the text names the configuration's own temporary folder.
    explicit TestAlsaConfig(std::string text) {
        char pattern[] = "/tmp/velkaro-alsa-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        m_dir = pattern;
        for (std::size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at))
            text.replace(at, 5, m_dir.string());
        const std::filesystem::path file = m_dir / "asound.conf";
        std::ofstream(file) << text;
        setenv("ALSA_CONFIG_PATH", file.c_str(), 1);
    }
    ~TestAlsaConfig() {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    TestAlsaConfig(const TestAlsaConfig&) = delete;
    TestAlsaConfig& operator=(const TestAlsaConfig&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
};
