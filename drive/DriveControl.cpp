// SPDX-License-Identifier: MIT
#include "drive/DriveControl.h"

#include "link/LinkSocket.h"
#include "link/RobotCommand.h"
#include "platform/MessageBox.h"
#include "platform/Wnd.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr std::string_view kKeyLabel = "key ";
constexpr std::string_view kFocusLostReason = "focus lost";
constexpr std::string_view kBlindReason = "blind driving";

DriveSource KeySource(int key) {
    std::array<char, kKeyLabel.size() + 1> label;
    std::copy(kKeyLabel.begin(), kKeyLabel.end(), label.begin());
    label.back() = static_cast<char>(key);
    return DriveSource::Desktop({label.data(), label.size()});
}

} // namespace

CDriveControl::CDriveControl(CLinkSocket& link) : m_link(link) {}

void CDriveControl::SetPanel(DrivePanel panel, const int* walkStyle) {
    m_panel = panel;
    m_walkStyle = walkStyle;
}

DriveResult CDriveControl::Walk(const DriveSource& source, WalkMotion motion) {
    if (!MayMove(source))
        return DriveResult::Refused;
    const std::optional<int> style = m_walkStyle ? std::optional<int>(*m_walkStyle) : std::nullopt;
    return Send(source, WalkText(motion, style).data());
}

DriveResult CDriveControl::Stop(const DriveSource& source) {
    return Send(source, kStopWalkText);
}

DriveResult CDriveControl::Pose(const DriveSource& source, Posture posture) {
    if (!MayMove(source))
        return DriveResult::Refused;
    return Send(source, PostureText(posture));
}

DriveResult CDriveControl::KickBall(const DriveSource& source, Kick kick) {
    if (m_panel != DrivePanel::Soccer)
        return DriveResult::Unavailable;
    if (!MayMove(source))
        return DriveResult::Refused;
    return Send(source, KickText(kick));
}

DriveResult CDriveControl::Look(const DriveSource& source, HeadMove move) {
    if (m_panel != DrivePanel::Complex)
        return DriveResult::Unavailable;
    if (!MayMove(source))
        return DriveResult::Refused;
    return Send(source, HeadMoveText(move).data());
}

DriveResult CDriveControl::SendText(const DriveSource& source, std::string_view text) {
    if (MotionOf(text) == Motion::Walking && !MayMove(source))
        return DriveResult::Refused;
    // The link sends up to a text's terminating zero: one within it would cut the text short.
    const std::string whole(text.substr(0, text.find('\0')));
    return Send(source, whole.c_str());
}

bool CDriveControl::SourceGone(const DriveSource& source) {
    return Walking() && m_driver.SameAs(source) && SendFailSafe(source.Label());
}

bool CDriveControl::FailSafeStop(std::string_view why) {
    return Walking() && SendFailSafe(why);
}

void CDriveControl::EndTick(TickTime now, TickTime lastPicture) {
    // A link that is down gets its stop from the next text that reaches the robot, not from here.
    if (const std::optional<TickTime> due = BlindStopDue(lastPicture);
        due && now >= *due && m_link.IsOpen() && !m_link.HasHungUp())
        SendFailSafe(kBlindReason);
}

std::optional<TickTime> CDriveControl::BlindStopDue(TickTime lastPicture) const {
    if (!m_lastWalk)
        return std::nullopt;
    // Counted from the later of the two: a walk started after a quiet spell is not stopped at once.
    return std::max(lastPicture, *m_lastWalk) + kBlindDrivingLimit;
}

bool CDriveControl::Key(unsigned message, int key, int flags) {
    if (!IsDriveKeyMessage(message, key, flags))
        return false;
    const bool down = message == WM_KEYDOWN;
    const bool autoRepeat = (flags & kKeyAutoRepeat) != 0;
    // The key map changes before anything is sent: a failed send's message box takes the focus.
    const DriveSend send = down ? m_keys.Press(key, autoRepeat) : m_keys.Release(key, autoRepeat);
    switch (send.kind) {
    case DriveSend::Kind::Walk:
        Walk(KeySource(send.key), send.motion);
        break;
    case DriveSend::Kind::Stop:
        // X stops outright; a released key stops only a robot it left walking, so that it never follows
        // a fail-safe stop with a second one.
        if (down || Walking())
            Stop(KeySource(send.key));
        break;
    case DriveSend::Kind::Nothing:
        break;
    }
    return true;
}

void CDriveControl::AddWindow(HWND window) {
    if (window != nullptr && std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
        m_windows.push_back(window);
}

void CDriveControl::RemoveWindow(HWND window) {
    std::erase(m_windows, window);
}

void CDriveControl::Deactivated(HWND taking) {
    if (taking != nullptr && std::find(m_windows.begin(), m_windows.end(), taking) != m_windows.end())
        return;
    KeysFocusLost();
}

bool CDriveControl::DesktopActive() const {
    const HWND active = GetActiveWindow();
    return active != nullptr && std::find(m_windows.begin(), m_windows.end(), active) != m_windows.end();
}

std::optional<DriveSource> CDriveControl::Driver() const {
    if (!Walking())
        return std::nullopt;
    return m_driver;
}

void CDriveControl::Reset() {
    m_lastWalk.reset();
    m_driver = {};
    m_keys = {};
    m_windows.clear();
}

bool CDriveControl::MayMove(const DriveSource& source) const {
    // The desktop always acts at once; another source waits while someone else has the robot walking.
    return source.Kind() == DriveSourceKind::Desktop || !Walking() || m_driver.SameAs(source);
}

DriveResult CDriveControl::Send(const DriveSource& source, const char* text) {
    if (!m_link.SendText(text, source.Label())) {
        if (source.Kind() == DriveSourceKind::Desktop)
            AfxMessageBox(kSendFailedMessage);
        return DriveResult::NotSent;
    }
    Note(source, text);
    return DriveResult::Sent;
}

bool CDriveControl::SendFailSafe(std::string_view why) {
    if (!m_link.SendText(kStopWalkText, why))
        return false;
    Note(DriveSource::Desktop(why), kStopWalkText);
    return true;
}

void CDriveControl::Note(const DriveSource& source, std::string_view text) {
    switch (MotionOf(text)) {
    case Motion::Walking:
        m_lastWalk = TickClockNow();
        m_driver = source;
        break;
    case Motion::Halting:
        m_lastWalk.reset();
        break;
    case Motion::None:
        break;
    }
}

void CDriveControl::KeysFocusLost() {
    if (m_keys.FocusLost().kind == DriveSend::Kind::Stop && Walking())
        SendFailSafe(kFocusLostReason);
}
