// SPDX-License-Identifier: MIT
// velkaro-sim on a frozen clock with a client on each channel, for tests of the simulated robot. The
// clock moves only by "SIM:STEP:<ms>"; a variable query is answered only after every text sent before it
// has been carried out, which is how Do() knows its texts have taken effect.
#pragma once

#include "tests/support/SimClient.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class StillRobot {
  public:
    explicit StillRobot(std::vector<std::string> args = {})
        : m_sim(WithStill(std::move(args))), m_command(m_sim.Address(), 21002),
          m_telemetry(m_sim.Address(), 21001) {}

    void Do(std::initializer_list<std::string> texts) {
        for (const std::string& text : texts)
            ASSERT_TRUE(m_command.SendText(text)) << text;
        ASSERT_TRUE(m_command.Query("Wait"));
    }
    void Step(int millis) { Do({"SIM:STEP:" + std::to_string(millis)}); }
    int Variable(const std::string& name) {
        auto value = m_command.Query(name);
        EXPECT_TRUE(value) << name;
        return value ? std::stoi(*value) : -1;
    }

  protected:
    SimClient& Telemetry() { return m_telemetry; }

  private:
    static std::vector<std::string> WithStill(std::vector<std::string> args) {
        args.push_back("--still");
        return args;
    }

    SimProcess m_sim;
    SimClient m_command;
    SimClient m_telemetry;
};
