// SPDX-License-Identifier: MIT
#include "panels/PanelDlg.h"

#include "audio/Audio.h"
#include "drive/DriveControl.h"
#include "pad/Gamepad.h"
#include "panels/PanelRobot.h"
#include "platform/PaintDC.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "session/SessionControl.h"
#include "view/CurrentReadout.h"
#include "view/ViewWnd.h"
#include "vision/ColorView.h"

#include <algorithm>
#include <optional>
#include <string>

// Carries a panel from set-up through its ticks to its end. OnInitDialog makes the panel and its
// window known to the drive, attaches the views and starts the ticks if SetUpPanel agrees. Each
// timer tick asks the robot's worker for a result, whose arrival is posted to the UI thread, where
// ShowResult shows it and hands it on through m_tick. Buttons and keys end in calls on g_drive. At
// the end the link must stop before the post target goes, because the worker's callback holds a
// plain pointer to it.
CPanelDlg::CPanelDlg(int templateId, DrivePanel drivePanel, const int* walkStyle, const TickPlan& plan)
    : CDialog(templateId), m_hIcon(LoadIcon(IDR_MAINFRAME)), m_plan(plan), m_drivePanel(drivePanel),
      m_walkStyle(walkStyle) {}

CPanelDlg::~CPanelDlg() {
    // No result may be posted to a panel that has gone.
    g_robot.Link().Stop();
    // The listener list holds plain pointers, so the phone remote is taken out of it before its
    // window is freed with the other members.
    if (m_remoteWnd)
        RemoveTickListener(m_remoteWnd->Remote());
    g_drive.RemoveWindow(GetSafeHwnd());
}

const MessageMapBase& CPanelDlg::ClassMessageMap() {
    static constexpr MessageMapEntry<CPanelDlg> entries[] = {
        {WM_PAINT, 0, 0, &CPanelDlg::OnPaint},
        {WM_QUERYDRAGICON, 0, 0, &CPanelDlg::OnQueryDragIcon},
        {WM_TIMER, 0, 0, &CPanelDlg::OnTimer},
        {WM_ACTIVATE, 0, 0, &CPanelDlg::OnActivate},
        {WM_DESTROY, 0, 0, &CPanelDlg::OnDestroy},
        {WM_COMMAND, BN_CLICKED, panel::kStop, &CPanelDlg::OnStop},
        {WM_COMMAND, BN_CLICKED, panel::kExit, &CPanelDlg::OnExit},
        {WM_COMMAND, STN_DBLCLK, panel::kPhoto, &CPanelDlg::OnPhotoDoubleClick},
    };
    // The posture and walk tables each share one handler, which gets the control id and looks the
    // motion up again in the same table.
    static const MessageMap<CPanelDlg> map(entries,
                                           {ButtonTable(PostureButtons(), &CPanelDlg::OnPosture),
                                            ButtonTable(WalkPadButtons(), &CPanelDlg::OnWalkPad)},
                                           &CDialog::ClassMessageMap());
    return map;
}

bool CPanelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<std::intptr_t>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<std::intptr_t>(m_hIcon));
    g_drive.SetPanel(m_drivePanel, m_walkStyle);
    g_session.SetLink(&g_robot.Link());
    g_drive.AddWindow(GetSafeHwnd());
    m_photoView.Attach(*this, panel::kPhoto);
    AttachViews();
    SetDriveKeyTips();
    // After a failed set-up neither the ticks nor the phone remote start, though the dialog still
    // counts as initialised.
    if (!SetUpPanel())
        return true;
    StartTicks();
    if (m_remoteAtStart) {
        // This creates m_remoteWnd if there is none yet, so the next line may use it whether or
        // not the remote could be turned on.
        TogglePhoneRemote();
        m_remoteWnd->PrintPairingAddress();
    }
    return true;
}

void CPanelDlg::OnPaint() {
    if (!IsIconic())
        return; // the window system paints a panel that is not minimised
    CPaintDC dc(*this);
    SendMessage(WM_ICONERASEBKGND, 0, reinterpret_cast<std::intptr_t>(&dc));
    const CRect client = GetClientRect();
    // Centres the icon, with an odd remainder rounded up: a client width of 37 and an icon of 32
    // give (37 - 32 + 1) / 2 = 3.
    const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HICON CPanelDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CPanelDlg::StartTicks() {
    // Until the first picture comes, the start of the ticks stands in for its time, so OnTimer has
    // a time to hand to EndTick. m_pictureShown tells the two cases apart.
    m_lastPicture = TickClockNow();
    m_posts = std::make_unique<CPostTarget>();
    // The worker's callback does nothing but post; ShowResult itself runs as a posted call, so it
    // can touch the windows and m_tick without a lock.
    g_robot.Link().Start(m_plan, [posts = m_posts.get(), this] { posts->Post([this] { ShowResult(); }); });
    SetTimer(panel::kTimerId, kPanelTickMs);
    g_robot.Link().SetSound(AudioIsOpen());
}

void CPanelDlg::OnTimer(int) {
    // Skipped while the last tick's requests are still out: a slow robot gets no queue of ticks.
    g_robot.Link().StartTick();
    // Checked here, every tick, whether or not the robot's tick has come back: a silent robot sends none.
    g_drive.EndTick(TickClockNow(), m_lastPicture);
}

void CPanelDlg::ShowResult() {
    // A posted call may find no result waiting; it then changes nothing, and the tick is not
    // counted.
    const std::unique_ptr<TickResult> result = g_robot.Link().TakeResult();
    if (!result)
        return;
    // Cleared before ShowTick, which puts the colour map and the status into it; HandTickOn adds
    // the rest.
    m_tick = {};
    m_photoView.Show(result->picture.get());
    if (result->picture) {
        m_lastPicture = TickClockNow();
        m_pictureShown = true;
    }
    m_linkLost = result->linkLost;
    // Has to come before HandTickOn, which passes m_tickSound to the listeners.
    AudioPlay(result->sound, m_tickSound);
    ShowTick(*result);
    ++m_ticksShown;
    HandTickOn(*result);
}

void CPanelDlg::HandTickOn(const TickResult& result) {
    // This points into the result, which ShowResult frees when it returns. m_tick is emptied at
    // the end of this method so that the pointer does not outlast the picture.
    m_tick.picture = result.picture.get();
    // Left unset before the first picture, when m_lastPicture is only the time the ticks started.
    if (m_pictureShown)
        m_tick.lastPicture = m_lastPicture;
    m_tick.roundTrip = result.roundTrip;
    m_tick.sound = m_tickSound;
    const LinkReadout readout = CurrentReadout(m_linkLost);
    m_tick.linkLost = readout.linkLost;
    m_tick.soundQueuedMs = readout.soundQueuedMs;
    if (m_gamepad != nullptr) {
        m_tick.padStatus = m_gamepad->StatusText();
        m_tick.padTooltip = m_gamepad->TooltipText();
    }
    // A listener must not add or remove listeners from within TakeTick, as that would invalidate
    // this loop.
    for (CTickListener* listener : m_listeners)
        listener->TakeTick(m_tick);
    if (CViewWnd* view = ShownView())
        view->TakeTick(m_tick);
    m_tick = {};
}

// Adding a listener twice has no further effect, so it gets each tick once. The pointer is not
// owned: the listener must be removed before it goes.
void CPanelDlg::AddTickListener(CTickListener& listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), &listener) == m_listeners.end())
        m_listeners.push_back(&listener);
}

// Removing a listener that is not in the list does nothing, so the destructor can do it whether
// the remote is on or off.
void CPanelDlg::RemoveTickListener(CTickListener& listener) {
    std::erase(m_listeners, &listener);
}

// Turning the remote off keeps its window object, and the next turn-on uses it again. The listener
// is added only if TurnOn succeeds, so a failed start leaves the list unchanged.
void CPanelDlg::TogglePhoneRemote() {
    if (m_remoteWnd && m_remoteWnd->IsOn()) {
        m_remoteWnd->TurnOff();
        RemoveTickListener(m_remoteWnd->Remote());
        return;
    }
    if (!m_remoteWnd)
        m_remoteWnd = std::make_unique<CRemoteWnd>(g_drive);
    if (m_remoteWnd->TurnOn(*this, m_remoteListen))
        AddTickListener(m_remoteWnd->Remote());
}

CViewWnd* CPanelDlg::ShownView() const {
    return m_viewWnd && m_viewWnd->IsOpen() ? m_viewWnd.get() : nullptr;
}

// To be called from within ShowTick: ShowResult empties m_tick just before that and hands it on
// just after. Each channel number is used as an index into kChannelColours, so it must lie within
// that table.
void CPanelDlg::ShowColorMap(CColorView& view, const ColorMapBytes& map, std::span<const int> channels) {
    view.Clear();
    for (const int channel : channels)
        view.PaintChannel(map, channel, kChannelColours[static_cast<std::size_t>(channel)]);
    // Repainted without erasing the background first.
    view.InvalidateRect(nullptr, false);
    m_tick.colorMap = map;
    m_tick.channels = channels;
}

void CPanelDlg::OnPhotoDoubleClick() {
    OpenView();
}

// The window object is made on the first call and kept; later calls open the same one again with
// the current address, picture time and link state.
void CPanelDlg::OpenView() {
    const bool first = !m_viewWnd;
    if (first)
        m_viewWnd = std::make_unique<CViewWnd>(g_commandLog, g_drive);
    // The last picture's time counts only once the panel has shown one: before the first, it is the
    // set-up's.
    m_viewWnd->Open(*this, m_robotAddressText,
                    m_pictureShown ? std::optional<TickTime>(m_lastPicture) : std::nullopt,
                    CurrentReadout(m_linkLost));
    // The remote key and the icons are set only once, after the first Open.
    if (first) {
        m_viewWnd->SetRemoteKey([this] { TogglePhoneRemote(); });
        m_viewWnd->SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<std::intptr_t>(m_hIcon));
        m_viewWnd->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<std::intptr_t>(m_hIcon));
    }
}

void CPanelDlg::OnStop() {
    g_drive.Stop(ButtonSource("Stop"));
}

void CPanelDlg::OnPosture(int id) {
    if (const std::optional<Posture> posture = FindMotion(PostureButtons(), id))
        g_drive.Pose(ButtonSource(PostureName(*posture)), *posture);
}

void CPanelDlg::OnWalkPad(int id) {
    if (const std::optional<WalkMotion> motion = FindMotion(WalkPadButtons(), id))
        g_drive.Walk(ButtonSource(WalkMotionName(*motion)), *motion);
}

void CPanelDlg::OnExit() {
    EndDialog(IDOK);
}

void CPanelDlg::OnDestroy() {
    // No tick's result is shown in a window that has gone, also one handed over just before.
    g_robot.Link().Stop();
    // Only after the link has stopped, since its callback still points to this object.
    m_posts.reset();
    if (m_viewWnd)
        m_viewWnd->StopRecording();
    g_drive.RemoveWindow(GetSafeHwnd());
}

// A control missing from the panel's template is skipped. The tip is made from the button's own
// text, so it has to be read from the control here.
void CPanelDlg::SetDriveKeyTips() {
    for (const MotionButton<WalkMotion>& button : WalkPadButtons())
        if (CWnd* control = GetDlgItem(button.id))
            control->SetToolTip(DriveKeyTip(button.meaning, control->GetWindowText()).c_str());
    if (CWnd* stop = GetDlgItem(panel::kStop))
        stop->SetToolTip(StopKeyTip(stop->GetWindowText()).c_str());
}

bool CPanelDlg::PreTranslateMessage(const Message& message) {
    if (message.message == WM_KEYDOWN && message.id == VK_F2) {
        // A held F2 opens the view once. Its repeats are still swallowed below, so neither the
        // drive nor the dialog sees them.
        if (!(message.code & kKeyAutoRepeat))
            OpenView();
        return true;
    }
    // The drive is asked first, and a key it takes never reaches the dialog's own key handling.
    return g_drive.Key(message.message, message.id, message.code) || CDialog::PreTranslateMessage(message);
}

void CPanelDlg::OnActivate(int state) {
    // The drive is told which window is active now, so it can tell a change to another window from
    // the loss of all of them.
    if (state == WA_INACTIVE)
        g_drive.Deactivated(GetActiveWindow());
}
