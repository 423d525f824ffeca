// SPDX-License-Identifier: MIT
// Command texts: log, carry out, and answer variable queries.
#include "sim/CommandSession.h"

#include "sim/CommandText.h"
#include "sim/Replay.h"
#include "sim/Robot.h"

#include <algorithm>
#include <string>

namespace sim {

// Takes one text at a time from the front of the client's input, logs it, parses it with
// ParseCommand and hands the result to the robot, unless it is a variable query. A query goes to
// the replay first if there is one, and the robot's own variable supplies the value when no
// recorded reply comes back. Robot, options and log are held by reference and must outlive the
// session.
CCommandSession::CCommandSession(CRobot& robot, const SimOptions& options, CCommandLog& log, int connection,
                                 CReplay* replay)
    : m_robot(robot), m_options(options), m_log(log), m_connection(connection), m_replay(replay) {}

StepResult CCommandSession::Step(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& reply) {
    auto nul = std::find(input.begin(), input.end(), std::uint8_t{0});
    std::size_t length = static_cast<std::size_t>(nul - input.begin());
    // "RUN" and its NUL give length 3 and consumed 4, so that the NUL is not left in front of the
    // next text.
    std::size_t consumed = length + 1;
    if (nul == input.end()) {
        if (input.size() < kMaxCommandText)
            return {};
        length = consumed = kMaxCommandText;
    }
    std::string text(reinterpret_cast<const char*>(input.data()), length);
    m_log.Write(m_connection, text);

    Command command = ParseCommand(text);
    auto* query = std::get_if<QueryCommand>(&command);
    if (!query) {
        m_robot.Carry(command);
        return {consumed, false};
    }
    if (m_replay != nullptr)
        if (const ReplayReply* recorded = m_replay->Query(text + '\0')) {
            reply = recorded->bytes;
            StepResult result{consumed, false};
            result.close = recorded->hungUp && reply.empty();
            result.closeAfterReply = recorded->hungUp;
            return result;
        }
    // The query has been logged and still counts as consumed; just the answer is left out.
    if (m_options.Has(Fault::CommandSilent))
        return {consumed, false};
    std::string echo = m_options.Has(Fault::BadEcho) ? text.substr(0, text.size() / 2) : text;
    std::string value = std::to_string(m_robot.Variable(query->name));
    reply.insert(reply.end(), echo.begin(), echo.end());
    reply.push_back(0);
    reply.insert(reply.end(), value.begin(), value.end());
    reply.push_back(0);
    return {consumed, false};
}

} // namespace sim
