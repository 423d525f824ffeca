// SPDX-License-Identifier: MIT
#include "link/Reconnect.h"

#include "link/ChannelChecks.h"

#include <algorithm>

// Runs one state machine per channel, telemetry before command, that notices a hang-up and builds
// the replacement on a separate trial socket. The trial connects, waits out the channel's pause
// and passes its check before TakeConnection moves it into the link, so the link never carries an
// unchecked replacement. Remember has to run while the links are connected, because an Idle
// channel without a noted peer is not reconnected.
CReconnect::CReconnect(CLinkSocket& telemetry, CLinkSocket& command)
    : m_telemetry(telemetry, kTelemetryPort, std::chrono::milliseconds(0), CheckTelemetryChannel),
      m_command(command, kCommandPort, kVersionQueryPause, CheckCommandChannel) {}

void CReconnect::Remember() {
    for (Channel* channel : {&m_telemetry, &m_command}) {
        RobotAddress address{};
        // Cleared first, so that an address from an earlier connection does not outlast a link
        // that has no peer now.
        channel->peer.reset();
        if (channel->link.PeerAddress(address))
            channel->peer = address;
    }
}

CReconnect::Restored CReconnect::Step(TickTime now) {
    Restored restored;
    restored.telemetry = Step(m_telemetry, now);
    restored.command = Step(m_command, now);
    return restored;
}

bool CReconnect::Reconnecting() const {
    // Proving does not count as busy: the link already has its new connection by then.
    const auto busy = [](const Channel& channel) {
        return channel.state != State::Idle && channel.state != State::Proving;
    };
    return busy(m_telemetry) || busy(m_command);
}

void CReconnect::SetWake(int wake) {
    m_telemetry.trial.SetWake(wake);
    m_command.trial.SetWake(wake);
}

void CReconnect::TryAgainLater(Channel& channel, TickTime now) {
    // StartConnect needs a closed link, so the failed trial is closed before the wait.
    channel.trial.Close();
    channel.state = State::Waiting;
    channel.at = now + kReconnectRetry;
}

// Each state falls through to the next as soon as it may, so a connection that stands at once is
// taken in the same step.
bool CReconnect::Step(Channel& channel, TickTime now) {
    switch (channel.state) {
    case State::Proving:
        // Asked before the hang-up: a connection that gave a good reply and then closed goes to
        // Idle with its back-off reset, and the next step retries without delay. Without a good
        // reply, successive hang-ups wait 1, 2, 4, 8 and then 8 s.
        if (channel.link.HadGoodReply()) {
            channel.state = State::Idle;
            channel.backOff = kFirstBackOff;
            return false;
        }
        if (!channel.link.CheckHangUp())
            return false;
        channel.state = State::Waiting;
        channel.at = now + channel.backOff;
        channel.backOff = std::min<std::chrono::milliseconds>(2 * channel.backOff, kLongestBackOff);
        return false;
    case State::Idle:
        if (!channel.peer || !channel.link.CheckHangUp())
            return false;
        channel.state = State::Waiting;
        channel.at = now;
        [[fallthrough]];
    case State::Waiting:
        if (now < channel.at)
            return false;
        if (!channel.trial.StartConnect(*channel.peer, channel.port)) {
            TryAgainLater(channel, now);
            return false;
        }
        channel.state = State::Connecting;
        channel.at = now;
        [[fallthrough]];
    case State::Connecting:
        switch (channel.trial.PollConnect()) {
        case 0:
            if (now - channel.at >= kConnectGiveUp)
                TryAgainLater(channel, now);
            return false;
        case 1:
            break;
        default:
            TryAgainLater(channel, now);
            return false;
        }
        channel.state = State::Pausing;
        channel.at = now + channel.pauseBeforeCheck;
        [[fallthrough]];
    case State::Pausing:
        if (now < channel.at)
            return false;
        // The check reads replies on the calling thread, so this step can last until its read
        // deadlines.
        if (channel.check(channel.trial) != ChannelCheck::Passed) {
            TryAgainLater(channel, now);
            return false;
        }
        channel.link.TakeConnection(channel.trial);
        channel.state = State::Proving;
        return true;
    }
    return false;
}
