// SPDX-License-Identifier: MIT
#include "panels/ComplexDlg.h"

#include "drive/DriveControl.h"
#include "link/RobotCommand.h"
#include "link/StatusText.h"
#include "link/TelemetryBlock.h"
#include "link/WireFormat.h"
#include "panels/ActionsFile.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "platform/FixedText.h"
#include "platform/MessageBox.h"
#include "platform/PostedCalls.h"
#include "res/ResourceIds.h"
#include "vision/ColorMap.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

using namespace complex;

namespace {

// The robot's walk styles by slot; an empty slot is a style the list does not offer.
constexpr int kWalkStyleSlots = 48;
// The index is the slot number itself, which the list shows and the drive uses as the walk style.
// Slots not set here stay null, and FillStyleList passes over them.
constexpr std::array<const char*, kWalkStyleSlots> kWalkStyleNames = [] {
    std::array<const char*, kWalkStyleSlots> names{};
    names[0] = "In Place (6)";
    names[1] = "Slow (7)";
    names[2] = "Normal (8)";
    names[3] = "Fast (9)";
    names[17] = "Slow2";
    names[18] = "Normal2";
    names[19] = "Fast2";
    names[32] = "Bandy (16)";
    names[36] = "Small Step (20)";
    names[40] = "Bandy2 (24)";
    names[44] = "Bandy3 (28)";
    return names;
}();
constexpr const char* kStyleItemFormat = "Style %02d: %s";
// The longest item now, "Style 36: Small Step (20)", takes 25 characters and its NUL; a longer
// name has to fit in the same 32.
constexpr int kStyleItemSize = 32;
constexpr std::string_view kStyleListSource = "list Walk style";

constexpr MotionButton<HeadMove> kHeadPad[] = {
    {kLookUpLeft, HeadMove::UpLeft},       {kLookUp, HeadMove::Up},
    {kLookUpRight, HeadMove::UpRight},     {kLookLeft, HeadMove::Left},
    {kLookCentre, HeadMove::Centre},       {kLookRight, HeadMove::Right},
    {kLookDownLeft, HeadMove::DownLeft},   {kLookDown, HeadMove::Down},
    {kLookDownRight, HeadMove::DownRight},
};

// These texts go straight to the command link through OnSetting, without passing the drive owner,
// so nothing that moves the robot by the pad or the keys belongs here.
constexpr CommandButton kSettings[] = {
    {kWhiteBalanceIn, "KV_DEVCTL 1 1"},
    {kWhiteBalanceOut, "KV_DEVCTL 1 2"},
    {kWhiteBalanceFluorescent, "KV_DEVCTL 1 3"},
    {kGainLow, "KV_DEVCTL 2 1"},
    {kGainMid, "KV_DEVCTL 2 2"},
    {kGainHigh, "KV_DEVCTL 2 3"},
    {kShutterSlow, "KV_DEVCTL 3 1"},
    {kShutterMid, "KV_DEVCTL 3 2"},
    {kShutterFast, "KV_DEVCTL 3 3"},
    {kMicrophoneOmni, "KV_DEVCTL 4 1"},
    {kMicrophoneUni, "KV_DEVCTL 4 0"},
    {kRun, "RUN"},
    {kEnd, "END"},
};

// Later channels paint over earlier ones, so where several were detected the lowest number shows; 3 and 7
// are not shown.
constexpr int kPaintedChannels[] = {6, 5, 4, 2, 1, 0};

} // namespace

// The drive gets the address of g_complexWalkStyle, not its value, so a style chosen later counts
// from the next walk on.
CComplexDlg::CComplexDlg(std::string actionsFile)
    : CPanelDlg(IDD_COMPLEX, DrivePanel::Complex, &g_complexWalkStyle, kComplexPlan),
      m_actionsFile(std::move(actionsFile)) {}

CComplexDlg::~CComplexDlg() {
    // The list's texts are freed on this class's WM_DESTROY: a window still standing must go while this
    // object is still a CComplexDlg.
    DestroyWindow();
}

// The map is built once, on first use, and names the base panel's map as its parent. WM_DESTROY
// stands in both maps, so this class's OnDestroy calls the base's itself.
const MessageMapBase& CComplexDlg::ClassMessageMap() {
    static constexpr MessageMapEntry<CComplexDlg> entries[] = {
        {WM_DESTROY, 0, 0, &CComplexDlg::OnDestroy},
        {WM_COMMAND, CBN_SELCHANGE, kStyleList, &CComplexDlg::OnStyleChange},
        {WM_COMMAND, CBN_SELCHANGE, kPerformList, &CComplexDlg::OnPerform},
        {WM_COMMAND, BN_CLICKED, kRepeat, &CComplexDlg::OnRepeat},
    };
    static const MessageMap<CComplexDlg> map(
        entries,
        {ButtonTable(kHeadPad, &CComplexDlg::OnHeadPad), ButtonTable(kSettings, &CComplexDlg::OnSetting)},
        &CPanelDlg::ClassMessageMap());
    return map;
}

void CComplexDlg::AttachViews() {
    m_colorView.Attach(*this, kColorView);
    m_levelGraph.Attach(*this, kLevelGraph);
}

// Runs inside OnInitDialog, after the views are attached and before the ticks start. Returning
// false keeps the timer and the robot's worker from being started.
bool CComplexDlg::SetUpPanel() {
    FillStyleList();
    // The robot and the file are waited for off the UI thread; the boxes come on it, in their order.
    ActionsFileContents actions;
    // The lambda fills the local by reference, and the list is filled from it once the call is
    // over.
    RunOffUiThread(
        [&] { actions = ReadActionsFile(g_commandLink.QueryVariable(kModelVariable), m_actionsFile); });
    FillPerformList(GetComboBox(kPerformList), actions);
    bool arraySet = false;
    // The array has to be set up before true is returned, because the ticks that read the
    // telemetry block start right after that.
    RunOffUiThread([&] {
        arraySet = g_commandLink.SetupTelemetryArray(kTelemetryArray, TelemetryNames(), kTelemetryBlockSize);
    });
    if (!arraySet) {
        AfxMessageBox(kTelemetrySetupFailedMessage);
        EndDialog(IDCANCEL);
        return false;
    }
    return true;
}

void CComplexDlg::FillStyleList() {
    CComboBox list = GetComboBox(kStyleList);
    // Stays CB_ERR when the current style's slot has no name; the list then shows no selection.
    int current = CB_ERR;
    for (int slot = 0; slot < kWalkStyleSlots; ++slot) {
        const char* name = kWalkStyleNames[static_cast<std::size_t>(slot)];
        if (name == nullptr)
            continue;
        std::array<char, kStyleItemSize> item;
        const int index = list.AddString(FormatText(item, kStyleItemFormat, slot, name));
        // An item's index is not its slot, since empty slots are left out: slot 17 follows slot 3
        // directly. The slot therefore travels as item data, and OnStyleChange reads it back from
        // there.
        list.SetItemData(index, static_cast<std::uintptr_t>(slot));
        if (slot == g_complexWalkStyle)
            current = index;
    }
    list.SetCurSel(current);
}

void CComplexDlg::OnHeadPad(int id) {
    if (const std::optional<HeadMove> move = FindMotion<HeadMove>(kHeadPad, id))
        g_drive.Look(ButtonSource(HeadMoveName(*move)), *move);
}

void CComplexDlg::OnSetting(int id) {
    if (const char* text = FindCommandText(kSettings, id))
        SendCommand(g_commandLink, text);
}

void CComplexDlg::OnStyleChange() {
    const CComboBox list = GetComboBox(kStyleList);
    const int index = list.GetCurSel();
    // With nothing selected the index is negative, and the style stays as it was.
    if (index < 0)
        return;
    const std::uintptr_t slot = list.GetItemData(index);
    // The value is unsigned, so an error result of -1 becomes a huge number and is turned away
    // here as well.
    if (slot >= kWalkStyleSlots)
        return;
    // Set before the walk is asked for, because the drive reads the style through the pointer it
    // was given.
    g_complexWalkStyle = static_cast<int>(slot);
    // A new style starts the robot walking straight ahead in it at once.
    g_drive.Walk(DriveSource::Desktop(kStyleListSource), WalkMotion::Fwd);
}

// Repeat is enabled by the first choice from the list. Choosing a sequence and repeating it then
// share one path, so both send whatever is selected at that moment.
void CComplexDlg::OnPerform() {
    if (CWnd* repeat = GetDlgItem(kRepeat))
        repeat->EnableWindow(true);
    OnRepeat();
}

void CComplexDlg::OnRepeat() {
    const CComboBox list = GetComboBox(kPerformList);
    // Without a text for the selection nothing is sent. The item's visible name goes along with
    // the sequence.
    if (const char* text = ActionTextAt(list, list.GetCurSel()))
        SendCommandSequence(text, list.GetLBText(list.GetCurSel()));
}

void CComplexDlg::OnDestroy() {
    // The base goes first: it stops the ticks before this panel's own data is freed.
    CPanelDlg::OnDestroy();
    FreeActionTexts(GetComboBox(kPerformList));
}

// Picture, colour map and telemetry block are looked at separately, since a result may bring one
// without the others. ReportStatus and ShowColorMap also fill the tick that ShowResult hands to
// the listeners afterwards.
void CComplexDlg::ShowTick(const TickResult& result) {
    if (result.picture)
        m_levelGraph.SetLevels(result.header);
    if (result.colorMap)
        ShowColorMap(m_colorView, *result.colorMap, kPaintedChannels);
    // Without a block the labels keep the values of the last one that came.
    if (!result.block)
        return;
    const TelemetryBlock& block = *result.block;
    // An empty text clears the label once the value is no longer above zero.
    SetDlgItemText(kWait, ValueOf(block, TelemetryValue::Wait) > 0 ? kWaitText : "");
    StatusText power;
    SetDlgItemText(panel::kStatus, FormatPowerLine(power, block));
    SetDlgItemInt(kDistance, ValueOf(block, TelemetryValue::Distance), true);
    SetDlgItemText(kPink, ValueOf(block, TelemetryValue::PinkBall) != 0 ? kPinkText : "");
    ReportStatus(StatusOfBlock(block));
}
