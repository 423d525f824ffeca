// SPDX-License-Identifier: MIT
// The command line through the toolkit's parser, usable before any window exists: it needs no application
// object and no display. Options are given as a table; what they mean is the caller's business.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

struct CommandLineOption {
    const char* shortName; // one letter, or null
    const char* longName;
    const char* valueName; // null for a switch
    const char* description;
};

class CCommandLine {
  public:
    CCommandLine(const char* description, std::span<const CommandLineOption> options);
    ~CCommandLine();
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    // args[0] names the program in the usage line. False with ErrorText() set for an unknown option, a
    // missing or unexpected value, or any argument that is not an option.
    bool Parse(const std::vector<std::string>& args);
    std::string ErrorText() const;

    bool IsSet(const char* longName) const;
    // The last value given, or the empty text.
    std::string Value(const char* longName) const;
    // Every value given, in order.
    std::vector<std::string> Values(const char* longName) const;

    // "Usage: NAME [options]", the description and the table of options.
    std::string HelpText() const;

  private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};
