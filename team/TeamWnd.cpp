// SPDX-License-Identifier: MIT
#include "team/TeamWnd.h"

#include "audio/Audio.h"
#include "drive/DriveControl.h"
#include "drive/DriveKeys.h"
#include "pad/Gamepad.h"
#include "platform/PaintDC.h"
#include "platform/WinApp.h"
#include "session/SessionRecorder.h"
#include "view/CurrentReadout.h"
#include "view/ViewKeys.h"
#include "view/ViewWnd.h"
#include "vision/ColorMap.h"
#include "vision/PanelTick.h"

#include <array>
#include <optional>

namespace {

// Drives several robots from one window. Each robot's checks and results come back as calls posted
// through m_posts: Checked settles how a tile starts, and ShowResult passes a result on to the
// sound, the tile, the view window and the remote. One index, m_selected, decides whose keys, pad,
// sound and walk speed are live, and Select moves them together. PlaceControls fills m_layout,
// which painting and click handling then read. RecordSession and UseRemote come before Open, and
// CloseDown has to end the robots' work before m_posts is destroyed.
constexpr int kStartWidth = 900;
constexpr int kStartHeight = 700;
constexpr int kLeastWidth = 480;
constexpr int kLeastHeight = 400;
constexpr COLORREF kSelectedColour = RGB(0x2A, 0x7F, 0xFF);
constexpr COLORREF kTileColour = RGB(0xC8, 0xC8, 0xC8);
constexpr COLORREF kPlaceholderColour = RGB(0x40, 0x40, 0x40);
constexpr const char* kStopCaption = "Stop";
constexpr const char* kRetryCaption = "Retry";
constexpr const char* kStopAllCaption = "Stop all";
constexpr const char* kExitCaption = "Exit";
// The session file's metadata: which requests the robots were asked.
constexpr const char* kPanelMetadata = "panel";
static_assert(kMostTeamRobots <= kMostServedRobots, "a phone may choose any robot of a team");

struct TileButton {
    int id;
};

// Two slots per robot, worked out at compile time: robot i has Stop at 2i and Retry at 2i + 1.
// Robot 1 thus gets ids 114 and 115. The table covers the largest team, so OnTileButton still
// checks that the robot exists.
constexpr std::array<TileButton, 2 * kMostTeamRobots> TileButtons() {
    std::array<TileButton, 2 * kMostTeamRobots> buttons{};
    for (int i = 0; i < kMostTeamRobots; ++i) {
        buttons[static_cast<std::size_t>(2 * i)].id = TileControlId(i, kTileStop);
        buttons[static_cast<std::size_t>(2 * i + 1)].id = TileControlId(i, kTileRetry);
    }
    return buttons;
}
constexpr std::array<TileButton, 2 * kMostTeamRobots> kTileButtons = TileButtons();

// The ids run on from kTeamSpeed, 92, and must stay below kTileIdBase, 100, or a speed button
// would share its id with a tile's control. That leaves room for eight speeds.
constexpr std::array<TileButton, kWalkSpeeds.size()> SpeedButtons() {
    std::array<TileButton, kWalkSpeeds.size()> buttons{};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i].id = kTeamSpeed + static_cast<int>(i);
    return buttons;
}
constexpr std::array<TileButton, kWalkSpeeds.size()> kSpeedButtons = SpeedButtons();

// A control that was not created is skipped, so PlaceControls can run over the speed buttons of a
// team that has none. SWP_NOZORDER makes the null insert-after argument ignored.
void Place(CFrameWnd& window, int id, const CRect& rect, bool shown) {
    if (CWnd* control = window.GetDlgItem(id)) {
        control->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER);
        control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
}

// UpdateTile comes here for every robot on every timer tick, so a text is written only when it
// differs from the one shown.
void SetText(CFrameWnd& window, int id, const std::string& text) {
    if (CWnd* control = window.GetDlgItem(id); control != nullptr && control->GetWindowText() != text)
        control->SetWindowText(text.c_str());
}

} // namespace

// Both tables are static because the map is returned by reference and is used long after this
// call. Passing the base class's map as the last argument links this class's entries to those of
// CFrameWnd.
const MessageMapBase& CTeamWnd::ClassMessageMap() {
    static constexpr MessageMapEntry<CTeamWnd> entries[] = {
        {WM_PAINT, 0, 0, &CTeamWnd::OnPaint},
        {WM_SIZE, 0, 0, &CTeamWnd::OnSize},
        {WM_TIMER, 0, 0, &CTeamWnd::OnTimer},
        {WM_CLOSE, 0, 0, &CTeamWnd::OnClose},
        {WM_ACTIVATE, 0, 0, &CTeamWnd::OnActivate},
        {WM_COMMAND, BN_CLICKED, kTeamExit, &CTeamWnd::OnExit},
        {WM_COMMAND, BN_CLICKED, kTeamStopAll, &CTeamWnd::OnStopAll},
    };
    static const MessageMap<CTeamWnd> map(
        entries,
        {ButtonTable(kTileButtons, &CTeamWnd::OnTileButton), ButtonTable(kSpeedButtons, &CTeamWnd::OnSpeed)},
        &CFrameWnd::ClassMessageMap());
    return map;
}

// At least one member is needed: m_selected starts at 0, and Robot(m_selected) is indexed without
// a range check. Members past kMostTeamRobots are dropped, which keeps the tile ids within the
// button table.
CTeamWnd::CTeamWnd(const std::vector<TeamMember>& members, bool soccer) : m_soccer(soccer) {
    for (const TeamMember& member : members)
        if (m_robots.size() < kMostTeamRobots)
            m_robots.push_back(std::make_unique<CTeamRobot>(member.address, member.addressText, soccer));
}

CTeamWnd::~CTeamWnd() {
    // Every worker and check ends before the posts' target goes: nothing may post to it after.
    CloseDown(kTeamExitReason);
    // Member order alone would come too late here: members are destroyed after this body, when
    // DestroyWindow has already taken the window away.
    m_posts.reset();
    DestroyWindow();
}

// The addresses go into the options in index order, the same order in which RobotTap(i) is handed
// out, so a robot's channels and its address match by position. The taps are set once the file is
// started. A call after Open would miss the start of the first checks.
void CTeamWnd::RecordSession(const std::filesystem::path& file, bool viewableImages) {
    SessionOptions options;
    options.viewableImages = viewableImages;
    options.metadata.emplace_back(kPanelMetadata,
                                  PanelName(m_soccer ? DrivePanel::Soccer : DrivePanel::Simple));
    for (const auto& robot : m_robots)
        options.robots.push_back(robot->AddressText());
    m_session = std::make_unique<CSessionRecorder>();
    m_session->StartFile(file, options);
    for (int i = 0; i < RobotCount(); ++i)
        Robot(i).Link().SetTap(&m_session->RobotTap(i));
}

// A second call finds the window and returns true without making controls or starting checks
// again. On the first call m_posts is made before any check starts, since the checks' callbacks
// hold its bare pointer.
bool CTeamWnd::Open() {
    if (GetSafeHwnd() != nullptr)
        return true;
    if (!Create(kTeamCaption, nullptr, kStartWidth, kStartHeight))
        return false;
    SetMinClientSize(kLeastWidth, kLeastHeight);
    m_posts = std::make_unique<CPostTarget>();
    CreateControl(ControlKind::PushButton, kTeamStopAll, kStopAllCaption);
    CreateControl(ControlKind::PushButton, kTeamExit, kExitCaption);
    if (m_soccer)
        for (std::size_t i = 0; i < kWalkSpeeds.size(); ++i)
            CreateControl(ControlKind::PushLikeRadio, kTeamSpeed + static_cast<int>(i), kWalkSpeeds[i].name);
    ShowSpeed();
    for (int i = 0; i < RobotCount(); ++i) {
        // Tiles are numbered from 1, to match the digit key that selects the robot: robot index 0
        // shows 1 and is chosen with '1'.
        CreateControl(ControlKind::Label, TileControlId(i, kTileAddress),
                      (std::to_string(i + 1) + "  " + Robot(i).AddressText()).c_str());
        CreateControl(ControlKind::Label, TileControlId(i, kTileLink), "");
        CreateControl(ControlKind::Label, TileControlId(i, kTileStatus), "");
        CreateControl(ControlKind::Label, TileControlId(i, kTileDriver), "");
        CreateControl(ControlKind::PushButton, TileControlId(i, kTileStop), kStopCaption);
        CreateControl(ControlKind::PushButton, TileControlId(i, kTileRetry), kRetryCaption);
        Robot(i).Drive().AddWindow(GetSafeHwnd());
        // The outer function only posts; the inner one calls Checked when the posted call is
        // delivered. The captured pointer to m_posts stays good because CloseDown ends the checks
        // before the destructor resets it.
        Robot(i).StartChecks([posts = m_posts.get(), this, i] { posts->Post([this, i] { Checked(i); }); });
        UpdateTile(i);
    }
    // Runs after the controls exist, because Place skips an id it can't find and would leave later
    // ones unplaced.
    PlaceControls();
    SetForegroundWindow();
    SetTimer(kTeamTimerId, static_cast<int>(kTickInterval.count()));
    // ToggleRemote makes m_remoteWnd if there is none and keeps it otherwise, so the pointer is
    // not null on the line after it.
    if (m_remoteAtStart) {
        ToggleRemote();
        m_remoteWnd->PrintPairingAddress();
    }
    return true;
}

// CloseDown runs even when Open fails, because a recording may have been started before it. The
// reason is the signal's only if an application object exists and says it is ending; otherwise it
// is a plain exit.
void CTeamWnd::Run() {
    if (Open())
        RunModalLoop();
    CloseDown(AfxGetApp() != nullptr && AfxGetApp()->IsEnding() ? kTeamSignalReason : kTeamExitReason);
}

// Only the first call does anything. The flag is set before the work, so the destructor's call
// after Run returns at once and the reason given by Run stands.
void CTeamWnd::CloseDown(std::string_view why) {
    if (m_closedDown)
        return;
    m_closedDown = true;
    // The window may be missing here: Open can have failed, or the object can be destroyed without
    // being opened.
    if (GetSafeHwnd() != nullptr)
        KillTimer(kTeamTimerId);
    // Phones that drove give their robots' stop as they go, before the fail-safe stops.
    if (m_remoteWnd)
        m_remoteWnd->TurnOff();
    for (const auto& robot : m_robots)
        robot->CloseDown(why);
    if (m_viewWnd)
        m_viewWnd->StopRecording();
    // The taps point into the recorder, and m_session is destroyed before m_robots, so they are
    // taken off the links first. The robots have been closed down by then, with the taps still
    // set, so what they send on the way out can still be recorded.
    if (m_session) {
        for (const auto& robot : m_robots)
            robot->Link().SetTap(nullptr);
        m_session->Stop();
        m_session->WaitIdle();
    }
}

// Runs as a posted call once robot index has ended its checks. FinishChecks gets the callback that
// will post ShowResult for later results, and the state read after it tells whether the robot runs
// or failed. The controls are placed again because a failed robot shows Retry where Stop was.
void CTeamWnd::Checked(int index) {
    CTeamRobot& robot = Robot(index);
    robot.FinishChecks(
        [posts = m_posts.get(), this, index] { posts->Post([this, index] { ShowResult(index); }); });
    if (robot.State() == TeamStart::Running)
        robot.Link().SetSound(index == m_selected && AudioIsOpen());
    UpdateTile(index);
    PlaceControls();
}

// The order matters: the robot left is stopped and silenced while m_selected still names it,
// queued sound is dropped, and only then do sound and pad go to the new one. An index without a
// robot, or the one already selected, changes nothing.
void CTeamWnd::Select(int index) {
    if (index < 0 || index >= RobotCount() || index == m_selected)
        return;
    CTeamRobot& before = Robot(m_selected);
    // As a focus loss: the keys' walk of the robot left stops, and its sound is asked for no more.
    before.Drive().Deactivated(nullptr);
    if (before.State() == TeamStart::Running)
        before.Link().SetSound(false);
    // What it said and was not yet played would come out as the new robot's.
    AudioDropQueued();
    m_pcm.clear();
    m_selected = index;
    CTeamRobot& now = Robot(index);
    // A robot that is still checking or has failed is not asked for sound here; Checked asks for
    // it if the robot is selected when it starts running.
    if (now.State() == TeamStart::Running)
        now.Link().SetSound(AudioIsOpen());
    if (m_gamepad != nullptr)
        m_gamepad->SetDrive(now.Drive());
    ShowSpeed();
    InvalidateRect(nullptr, false);
}

void CTeamWnd::StopAll() {
    for (const auto& robot : m_robots)
        robot->Stop();
}

// The pad is not owned and must outlive its use here; null takes it away. Setting the drive at
// once matters because Select passes the pad on only when the selection changes.
void CTeamWnd::SetGamepad(CGamepad* gamepad) {
    m_gamepad = gamepad;
    if (m_gamepad != nullptr)
        m_gamepad->SetDrive(Robot(m_selected).Drive());
}

void CTeamWnd::RunTick() {
    // One time is read for the whole round, so every robot's tick is measured against the same
    // instant.
    const TickTime now = TickClockNow();
    for (int i = 0; i < RobotCount(); ++i) {
        Robot(i).Tick(now);
        UpdateTile(i);
    }
}

void CTeamWnd::OnTimer(int id) {
    if (id == kTeamTimerId)
        RunTick();
}

// Runs as a posted call for a result of robot index. TakeResult may have nothing to give, and then
// the tile and picture stay as they are.
void CTeamWnd::ShowResult(int index) {
    CTeamRobot& robot = Robot(index);
    const TickTime now = TickClockNow();
    const std::unique_ptr<TickResult> result = robot.TakeResult(now);
    if (!result)
        return;
    // Only the selected robot is heard: a result of another that still carries sound drops it.
    const bool heard = index == m_selected;
    // Emptied for every result and filled by AudioPlay only for the selected robot, so sound from
    // an earlier result can't reach the view or the phones again.
    m_pcm.clear();
    if (heard)
        AudioPlay(result->sound, m_pcm);
    // The view follows m_viewRobot, not the selection: after Select it keeps showing the robot it
    // was opened for, until F2 is pressed with another one selected.
    const bool toView = index == m_viewRobot && m_viewWnd && m_viewWnd->IsOpen();
    const bool toRemote = m_remoteWnd && m_remoteWnd->IsOn();
    if (toView || toRemote) {
        const PanelTick tick = TickOf(index, *result, heard);
        if (toView)
            m_viewWnd->TakeTick(tick);
        if (toRemote)
            m_remoteWnd->Remote().TakeRobotTick(index, tick);
    }
    UpdateTile(index);
    // Only this tile's picture is repainted. The size check covers a layout that has no tile for
    // the robot yet.
    if (index < static_cast<int>(m_layout.tiles.size()))
        InvalidateRect(&m_layout.tiles[static_cast<std::size_t>(index)].picture, false);
}

PanelTick CTeamWnd::TickOf(int index, const TickResult& result, bool heard) {
    CTeamRobot& robot = Robot(index);
    PanelTick tick;
    // A bare pointer into the result, so the tick must not be used after the result is gone;
    // ShowResult keeps the result until both takers have returned.
    tick.picture = result.picture.get();
    tick.lastPicture = robot.LastPicture();
    tick.roundTrip = result.roundTrip;
    if (result.colorMap) {
        tick.colorMap = *result.colorMap;
        tick.channels = kBallChannels;
    }
    tick.status = result.status;
    if (heard)
        tick.sound = m_pcm;
    const LinkReadout readout = CurrentReadout(robot.LinkLost());
    tick.linkLost = readout.linkLost;
    tick.soundQueuedMs = readout.soundQueuedMs;
    if (m_gamepad != nullptr) {
        tick.padStatus = m_gamepad->StatusText();
        tick.padTooltip = m_gamepad->TooltipText();
    }
    return tick;
}

void CTeamWnd::UseRemote(const RemoteListen& listen, bool atStart) {
    m_remoteListen = listen;
    m_remoteAtStart = atStart;
}

// Turning the remote off keeps its window object, so the list of robots is built once. The list is
// in index order, which is what lets ShowResult name a robot to the remote by its index.
void CTeamWnd::ToggleRemote() {
    if (m_remoteWnd && m_remoteWnd->IsOn()) {
        m_remoteWnd->TurnOff();
        return;
    }
    if (!m_remoteWnd) {
        std::vector<ServedRobot> robots;
        for (const auto& robot : m_robots)
            robots.push_back({robot->Drive(), robot->AddressText()});
        m_remoteWnd = std::make_unique<CRemoteWnd>(robots);
    }
    m_remoteWnd->TurnOn(*this, m_remoteListen);
}

// Texts that a state doesn't set stay empty and are written as such, so a retry clears the failure
// text and a failure clears the link text.
void CTeamWnd::UpdateTile(int index) {
    if (GetSafeHwnd() == nullptr)
        return;
    CTeamRobot& robot = Robot(index);
    std::string link, status, driver;
    switch (robot.State()) {
    case TeamStart::Checking:
        link = kCheckingText;
        break;
    case TeamStart::Failed:
        status = robot.FailureText();
        break;
    case TeamStart::Running:
        link = robot.LinkText(TickClockNow());
        status = robot.StatusLine();
        driver = robot.DriverText();
        break;
    }
    // The failure texts run over lines; the tile has one for them.
    for (char& c : status)
        if (c == '\n')
            c = ' ';
    SetText(*this, TileControlId(index, kTileLink), link);
    SetText(*this, TileControlId(index, kTileStatus), status);
    SetText(*this, TileControlId(index, kTileDriver), driver);
}

void CTeamWnd::PlaceControls() {
    if (GetSafeHwnd() == nullptr)
        return;
    m_layout = LayoutTeam(GetClientRect(), RobotCount());
    Place(*this, kTeamStopAll, m_layout.stopAll, true);
    Place(*this, kTeamExit, m_layout.exit, true);
    // Without soccer these buttons were never created, and Place passes over them.
    for (std::size_t i = 0; i < m_layout.speeds.size(); ++i)
        Place(*this, kTeamSpeed + static_cast<int>(i), m_layout.speeds[i], m_soccer);
    for (int i = 0; i < RobotCount(); ++i) {
        const TileLayout& tile = m_layout.tiles[static_cast<std::size_t>(i)];
        Place(*this, TileControlId(i, kTileAddress), tile.lines[0], true);
        Place(*this, TileControlId(i, kTileLink), tile.lines[1], true);
        Place(*this, TileControlId(i, kTileStatus), tile.lines[2], true);
        Place(*this, TileControlId(i, kTileDriver), tile.lines[3], true);
        // Stop and Retry share one rectangle, so exactly one of them may be shown: Retry for a
        // failed robot, Stop in the other states.
        const bool failed = Robot(i).State() == TeamStart::Failed;
        Place(*this, TileControlId(i, kTileStop), tile.button, !failed);
        Place(*this, TileControlId(i, kTileRetry), tile.button, failed);
    }
    InvalidateRect(nullptr, false);
}

void CTeamWnd::OnSize() {
    PlaceControls();
}

// Paints what is not a control: background, selection frame and pictures. The loop is bounded by
// the layout too, since a paint may come before PlaceControls has filled it.
void CTeamWnd::OnPaint() {
    CPaintDC dc(*this);
    dc.FillRect(GetClientRect(), kTileColour);
    dc.SetStretchBltMode(HALFTONE);
    for (int i = 0; i < RobotCount() && i < static_cast<int>(m_layout.tiles.size()); ++i) {
        const TileLayout& tile = m_layout.tiles[static_cast<std::size_t>(i)];
        if (i == m_selected) {
            const CRect& f = tile.frame;
            dc.FillRect({f.left, f.top, f.right, f.top + kTileBorder}, kSelectedColour);
            dc.FillRect({f.left, f.bottom - kTileBorder, f.right, f.bottom}, kSelectedColour);
            dc.FillRect({f.left, f.top, f.left + kTileBorder, f.bottom}, kSelectedColour);
            dc.FillRect({f.right - kTileBorder, f.top, f.right, f.bottom}, kSelectedColour);
        }
        const CTeamRobot& robot = Robot(i);
        if (robot.HasPicture())
            dc.StretchDIBits(tile.picture, {kPictureWidth, kPictureHeight, 24}, *robot.Picture());
        else
            dc.FillRect(tile.picture, kPlaceholderColour);
    }
}

// Ends the loop without destroying the window, so Run goes on to CloseDown while the window handle
// still exists.
void CTeamWnd::OnClose() {
    EndModalLoop(IDCANCEL);
}

void CTeamWnd::OnExit() {
    EndModalLoop(IDOK);
}

void CTeamWnd::OnStopAll() {
    StopAll();
}

// The id is taken apart as TileControlId built it. For 115, (115 - 100) / 10 gives robot 1 and the
// remainder 5 is kTileRetry; 104 gives robot 0 and 4, its Stop.
void CTeamWnd::OnTileButton(int id) {
    const int index = (id - kTileIdBase) / kTileIdStride;
    if (index < 0 || index >= RobotCount())
        return;
    if ((id - kTileIdBase) % kTileIdStride == kTileRetry) {
        // Checks are started again only from Failed, so a Retry click that arrives in another
        // state just refreshes the tile.
        if (Robot(index).State() == TeamStart::Failed)
            Robot(index).StartChecks(
                [posts = m_posts.get(), this, index] { posts->Post([this, index] { Checked(index); }); });
        UpdateTile(index);
        PlaceControls();
        return;
    }
    Robot(index).Stop();
}

void CTeamWnd::OnSpeed(int id) {
    // An id below kTeamSpeed would turn into a huge unsigned number here, so the single comparison
    // with the size rejects both ends.
    const auto speed = static_cast<std::size_t>(id - kTeamSpeed);
    // Like the panel's: nothing is sent; the robot's next walk or turn carries it.
    if (speed < kWalkSpeeds.size())
        Robot(m_selected).SetWalkStyle(kWalkSpeeds[speed].walkStyle);
    ShowSpeed();
}

// The buttons are set from the robot's own walk style, not from the click. A style that matches no
// entry leaves them all unchecked.
void CTeamWnd::ShowSpeed() {
    const int walkStyle = Robot(m_selected).WalkStyle();
    for (std::size_t i = 0; i < kWalkSpeeds.size(); ++i)
        if (CWnd* button = GetDlgItem(kTeamSpeed + static_cast<int>(i)))
            button->SetCheck(kWalkSpeeds[i].walkStyle == walkStyle ? BST_CHECKED : BST_UNCHECKED);
}

void CTeamWnd::OnActivate(int state) {
    if (state == WA_INACTIVE)
        Robot(m_selected).Drive().Deactivated(GetActiveWindow());
}

// Only the left button press is taken over; other messages go to the base class. The click is
// looked up in the layout last placed, and Select ignores a result that names no robot.
LRESULT CTeamWnd::DefWindowProc(const Message& message, bool& handled) {
    if (message.message != WM_LBUTTONDOWN)
        return CFrameWnd::DefWindowProc(message, handled);
    handled = true;
    Select(TileAt(m_layout, PointX(message.param), PointY(message.param)));
    return 0;
}

void CTeamWnd::OpenView() {
    // A view is tied at construction to one robot's log and drive, so another selection needs a
    // new one. Recording is stopped before the old window goes. For the same robot the existing
    // view is opened again.
    if (m_viewWnd && m_viewRobot != m_selected) {
        m_viewWnd->StopRecording();
        m_viewWnd->DestroyWindow();
        m_viewWnd.reset();
    }
    CTeamRobot& robot = Robot(m_selected);
    if (!m_viewWnd) {
        m_viewWnd = std::make_unique<CViewWnd>(robot.Link().Log(), robot.Drive());
        m_viewWnd->SetRemoteKey([this] { ToggleRemote(); });
        m_viewRobot = m_selected;
    }
    m_viewWnd->Open(*this, robot.AddressText(), robot.LastPicture(), CurrentReadout(robot.LinkLost()));
}

// Returning true keeps a key from going any further. The window's own keys are tried first, and
// what is left goes to the selected robot's drive.
bool CTeamWnd::PreTranslateMessage(const Message& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_KEYUP)
        return false;
    // Auto-repeat counts as no press, yet the branches below still take the key: holding Space
    // stops the robots once, and neither the repeats nor the release reach a focused button, which
    // Space would click.
    const bool press = message.message == WM_KEYDOWN && !(message.code & kKeyAutoRepeat);
    const bool plain = (message.code & (kKeyControl | kKeyAlt)) == 0;
    // With three robots '1' to '3' are taken here, while '4' falls through to the drive keys.
    if (plain && message.id >= '1' && message.id < '1' + RobotCount()) {
        if (press)
            Select(message.id - '1');
        return true;
    }
    if (plain && message.id == VK_SPACE) {
        if (press)
            StopAll();
        return true;
    }
    if (message.id == VK_F2) {
        if (press)
            OpenView();
        return true;
    }
    if (plain && message.id == kRemoteKey) {
        if (press)
            ToggleRemote();
        return true;
    }
    CTeamRobot& robot = Robot(m_selected);
    // A robot that is not running takes no text; its keys do nothing else either.
    if (robot.State() != TeamStart::Running)
        return IsDriveKeyMessage(message.message, message.id, message.code);
    const bool taken = robot.Drive().Key(message.message, message.id, message.code);
    if (taken)
        UpdateTile(m_selected);
    return taken;
}
