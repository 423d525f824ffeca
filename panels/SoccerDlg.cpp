// SPDX-License-Identifier: MIT
#include "panels/SoccerDlg.h"

#include "drive/DriveControl.h"
#include "link/StatusText.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "res/ResourceIds.h"
#include "vision/ColorMap.h"

#include <array>

using namespace soccer;

namespace {

// Ties a speed button to the walk style it selects.
struct SpeedButton {
    int id;
    int walkStyle;
};

// The pairing goes by position in kWalkSpeeds: reordering that table would change what these
// buttons select.
constexpr SpeedButton kSpeeds[] = {{kHyper, kWalkSpeeds[0].walkStyle},
                                   {kFast, kWalkSpeeds[1].walkStyle},
                                   {kNormal, kWalkSpeeds[2].walkStyle},
                                   {kBandy, kWalkSpeeds[3].walkStyle}};

constexpr MotionButton<Kick> kKicks[] = {
    {kHeadLeft, Kick::HeadLeft}, {kHeadRight, Kick::HeadRight}, {kHead, Kick::Head},
    {kPawLeft, Kick::PawLeft},   {kPawRight, Kick::PawRight},
};

} // namespace

CSoccerDlg::CSoccerDlg() : CPanelDlg(IDD_SOCCER, DrivePanel::Soccer, &g_soccerWalkStyle, kSoccerPlan) {}

// The speed and kick buttons are handled by table, and only the cross-hair box has an entry of its
// own. The rest is left to the base panel's map.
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

// Gives the box the flag's starting value, so the first click toggles both from the same state.
bool CSoccerDlg::SetUpPanel() {
    CheckDlgButton(kCrossHair, m_crossHair ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

// Only stores the style. The robot is sent nothing here; the drive reads the new value at the next
// walk.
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

// Runs after the photo view has taken the picture, so the cross-hair is drawn over the current
// one. A result without a status leaves the last status line standing.
void CSoccerDlg::ShowTick(const TickResult& result) {
    if (result.colorMap) {
        ShowColorMap(m_colorView, *result.colorMap, kBallChannels);
        int x = 0;
        int y = 0;
        // The ball is searched for only when this result also brought a picture and the box is
        // ticked. x and y are used only if it was found, so their zeros are never drawn as a
        // position.
        if (result.picture && m_crossHair && FindBall(*result.colorMap, x, y))
            m_photoView.DrawCrosshair(x, y, kBallCrosshairColour);
    }
    if (result.status) {
        StatusText line;
        SetDlgItemText(panel::kStatus, FormatStatusLine(line, kSoccerPlan.status, *result.status));
        ReportStatus(*result.status);
    }
}
