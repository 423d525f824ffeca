// SPDX-License-Identifier: MIT
#include "panels/SoccerDlg.h"

#include "audio/Audio.h"
#include "drive/DriveControl.h"
#include "link/LinkSocket.h"
#include "link/WireFormat.h"
#include "panels/PanelState.h"
#include "platform/FixedText.h"
#include "res/ResourceIds.h"
#include "vision/ColorMap.h"

#include <array>

using namespace soccer;

namespace {

struct SpeedButton {
    int id;
    int walkStyle;
};

constexpr SpeedButton kSpeeds[] = {{kHyper, 13}, {kFast, 3}, {kNormal, 2}, {kBandy, 46}};

constexpr MotionButton<Kick> kKicks[] = {
    {kHeadLeft, Kick::HeadLeft}, {kHeadRight, Kick::HeadRight}, {kHead, Kick::Head},
    {kPawLeft, Kick::PawLeft},   {kPawRight, Kick::PawRight},
};

// Red and pink, painted in this order so that pink shows where both are.
constexpr int kPaintedChannels[] = {0, 1};
constexpr COLORREF kPinkColour = kChannelColours[1];
// Red and pink: the ball is whichever of them the robot sees.
constexpr int kBallMask = (1 << 0) | (1 << 1);
// Fewer matching map pixels than this are noise, not a ball.
constexpr int kBallMinimumPixels = 25;

} // namespace

CSoccerDlg::CSoccerDlg() : CPanelDlg(IDD_SOCCER, DrivePanel::Soccer, &g_soccerWalkStyle) {}

const MessageMapBase& CSoccerDlg::ClassMessageMap() {
    static constexpr MessageMapEntry<CSoccerDlg> entries[] = {
        {WM_COMMAND, BN_CLICKED, kCrossHair, &CSoccerDlg::OnCrossHair},
    };
    static const MessageMap<CSoccerDlg> map(
        entries, {ButtonTable(kSpeeds, &CSoccerDlg::OnSpeed), ButtonTable(kKicks, &CSoccerDlg::OnKick)},
        &CPanelDlg::ClassMessageMap());
    return map;
}

void CSoccerDlg::AttachViews() {
    m_colorView.Attach(*this, kColorView);
}

bool CSoccerDlg::SetUpPanel() {
    CheckDlgButton(kCrossHair, m_crossHair ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

void CSoccerDlg::OnSpeed(int id) {
    for (const SpeedButton& speed : kSpeeds)
        if (speed.id == id)
            g_soccerWalkStyle = speed.walkStyle;
}

void CSoccerDlg::OnKick(int id) {
    if (const std::optional<Kick> kick = FindMotion<Kick>(kKicks, id))
        g_drive.KickBall(ButtonSource(KickName(*kick)), *kick);
}

void CSoccerDlg::OnCrossHair() {
    // The box has toggled itself; setting it from the flag keeps the two equal.
    m_crossHair = !m_crossHair;
    CheckDlgButton(kCrossHair, m_crossHair ? BST_CHECKED : BST_UNCHECKED);
}

void CSoccerDlg::Tick() {
    const bool pictureFetched = RefreshPicture();
    AudioPoll();

    std::array<std::uint8_t, kColorMapSize> map;
    if (g_telemetryLink.GetColorMap(map)) {
        ShowColorMap(m_colorView, map, kPaintedChannels);
        int x = 0;
        int y = 0;
        if (pictureFetched && m_crossHair && FindCentroid(map, kBallMask, x, y) > kBallMinimumPixels)
            m_photoView.DrawCrosshair(2 * x, 2 * y, kPinkColour);
    }

    if (StatusDue(g_soccerTickCount))
        ShowStatus();
}

void CSoccerDlg::ShowStatus() {
    // No result is checked: a robot that does not answer shows -1 and, for the ball, PINK.
    const int battery = g_commandLink.QueryVariable(kBatteryVariable);
    const int distance = g_commandLink.QueryVariable(kDistanceVariable);
    const bool ball = g_commandLink.QueryVariable(kBallVariable) != 0;
    std::array<char, kStatusTextSize> line;
    SetDlgItemText(panel::kStatus, FormatText(line, "Power = %d%% Distance = %dmm %s", battery, distance,
                                              ball ? "PINK" : ""));
    ReportStatus({battery, distance, ball});
}
