// SPDX-License-Identifier: MIT
#include "panels/PanelDlg.h"

#include "audio/Audio.h"
#include "link/FailSafeStop.h"
#include "link/RobotCommand.h"
#include "platform/PaintDC.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "view/ViewWnd.h"
#include "vision/ColorView.h"

#include <algorithm>
#include <cstdio>
#include <optional>

CPanelDlg::CPanelDlg(int templateId) : CDialog(templateId), m_hIcon(LoadIcon(IDR_MAINFRAME)) {}

CPanelDlg::~CPanelDlg() = default;

const MessageMapBase& CPanelDlg::ClassMessageMap() {
    static constexpr MessageMapEntry<CPanelDlg> entries[] = {
        {WM_PAINT, 0, 0, &CPanelDlg::OnPaint},
        {WM_QUERYDRAGICON, 0, 0, &CPanelDlg::OnQueryDragIcon},
        {WM_TIMER, 0, 0, &CPanelDlg::OnTimer},
        {WM_ACTIVATE, 0, 0, &CPanelDlg::OnActivate},
        {WM_DESTROY, 0, 0, &CPanelDlg::OnDestroy},
        {WM_COMMAND, BN_CLICKED, panel::kExit, &CPanelDlg::OnExit},
        {WM_COMMAND, STN_DBLCLK, panel::kPhoto, &CPanelDlg::OnPhotoDoubleClick},
    };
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
    m_photoView.Attach(*this, panel::kPhoto);
    AttachViews();
    SetDriveKeyTips();
    if (!SetUpPanel())
        return true;
    m_lastPicture = TickClockNow();
    m_reconnect.Remember();
    SetTimer(panel::kTimerId, kPanelTickMs);
    AudioStartStream();
    if (m_remoteAtStart) {
        TogglePhoneRemote();
        if (m_remoteWnd->IsOn()) {
            std::printf("%s\n", m_remoteWnd->ShownAddress().c_str());
            std::fflush(stdout);
        }
    }
    return true;
}

void CPanelDlg::OnPaint() {
    if (!IsIconic())
        return; // the window system paints a panel that is not minimised
    CPaintDC dc(*this);
    SendMessage(WM_ICONERASEBKGND, 0, reinterpret_cast<std::intptr_t>(&dc));
    const CRect client = GetClientRect();
    const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HICON CPanelDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CPanelDlg::OnTimer(int) {
    m_phonePictureFetched = false;
    Tick();
    EndOfTick();
    if (m_remoteWnd && m_remoteWnd->IsOn()) {
        PanelTick tick;
        tick.picture = m_phonePictureFetched ? &m_phonePicture : nullptr;
        tick.arrival = m_lastPicture;
        tick.linkLost = CurrentReadout().linkLost;
        m_remoteWnd->Remote().TakeTick(tick);
    }
    if (CViewWnd* view = ShownView())
        view->EndTick(CurrentReadout());
}

void CPanelDlg::EndOfTick() {
    const TickTime now = TickClockNow();
    if (m_photoView.m_valid)
        m_lastPicture = now;

    const CReconnect::Restored restored = m_reconnect.Step(now);
    if (restored.command)
        RestoreAfterReconnect();
    if (restored.telemetry)
        AudioStartStream();

    // Driving blind: the camera has shown nothing for a while since the robot was told to walk.
    if (g_lastWalkSent && g_commandLink.IsOpen() && !g_commandLink.HasHungUp() &&
        now - std::max(m_lastPicture, *g_lastWalkSent) >= kBlindDrivingLimit)
        SendFailSafeStop();
}

CViewWnd* CPanelDlg::ShownView() const {
    return m_viewWnd && m_viewWnd->IsOpen() ? m_viewWnd.get() : nullptr;
}

bool CPanelDlg::RefreshPicture(FrameHeader* header) {
    const bool fetched = RefreshPictureForView(header);
    // The phones get the picture as decoded, before any crosshair is drawn into it.
    if (fetched && m_remoteWnd && m_remoteWnd->IsOn()) {
        m_phonePicture = *m_photoView.m_buffer;
        m_phonePictureFetched = true;
    }
    return fetched;
}

bool CPanelDlg::RefreshPictureForView(FrameHeader* header) {
    CViewWnd* view = ShownView();
    // Only the view shows the request's round trip: without it, the tick does not time it.
    if (view == nullptr)
        return m_photoView.Refresh(header);
    const auto start = std::chrono::steady_clock::now();
    const bool fetched = m_photoView.Refresh(header);
    const auto took = std::chrono::steady_clock::now() - start;
    view->TakePicture(fetched ? m_photoView.m_buffer.get() : nullptr, took, TickClockNow());
    return fetched;
}

void CPanelDlg::ShowColorMap(CColorView& view, std::span<const std::uint8_t, kColorMapSize> map,
                             std::span<const int> channels) {
    view.Clear();
    for (const int channel : channels)
        view.PaintChannel(map, channel, kChannelColours[static_cast<std::size_t>(channel)]);
    view.InvalidateRect(nullptr, false);
    if (CViewWnd* shown = ShownView())
        shown->TakeColorMap(map, channels);
}

void CPanelDlg::OnPhotoDoubleClick() {
    OpenView();
}

void CPanelDlg::OpenView() {
    const bool first = !m_viewWnd;
    if (first)
        m_viewWnd = std::make_unique<CViewWnd>(*this);
    // The last picture's time counts only while the photo view shows one: before the first, it is the
    // set-up's.
    m_viewWnd->Open(*this, m_robotAddressText,
                    m_photoView.m_valid ? std::optional<TickTime>(m_lastPicture) : std::nullopt);
    if (first) {
        SetDriveWindow(m_viewWnd->GetSafeHwnd());
        m_viewWnd->SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<std::intptr_t>(m_hIcon));
        m_viewWnd->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<std::intptr_t>(m_hIcon));
    }
}

void CPanelDlg::OnPosture(int id) {
    if (const char* text = FindCommandText(PostureButtons(), id))
        SendCommand(text);
}

void CPanelDlg::OnWalkPad(int id) {
    if (const WalkPadButton* button = FindWalkPadButton(id))
        Walk(*button);
}

void CPanelDlg::Walk(const WalkPadButton& button) {
    SendCommand(button.plainText);
}

void CPanelDlg::OnExit() {
    EndDialog(IDOK);
}

void CPanelDlg::OnDestroy() {
    if (m_viewWnd)
        m_viewWnd->StopRecording();
}

void CPanelDlg::SetDriveKeyTips() {
    for (const WalkPadButton& button : WalkPadButtons())
        if (CWnd* control = GetDlgItem(button.id))
            control->SetToolTip(DriveKeyTip(button.id, control->GetWindowText()).c_str());
    if (CWnd* stop = GetDlgItem(panel::kStop))
        stop->SetToolTip(DriveKeyTip(panel::kStop, stop->GetWindowText()).c_str());
}

bool CPanelDlg::PreTranslateMessage(const Message& message) {
    if (message.message == WM_KEYDOWN && message.id == VK_F2) {
        if (!(message.code & kKeyAutoRepeat))
            OpenView();
        return true;
    }
    if (!IsDriveKeyMessage(message.message, message.id, message.code))
        return CDialog::PreTranslateMessage(message);
    HandleDriveKey(message.id, message.message == WM_KEYDOWN, (message.code & kKeyAutoRepeat) != 0);
    return true;
}

void CPanelDlg::HandleDriveKey(int key, bool down, bool autoRepeat) {
    // The key map changes before anything is sent: a failed send's message box takes the focus.
    const DriveSend send = down ? m_driveKeys.Press(key, autoRepeat) : m_driveKeys.Release(key);
    switch (send.kind) {
    case DriveSend::Kind::Walk:
        OnWalkPad(send.button);
        break;
    case DriveSend::Kind::Stop:
        SendCommand(kStopWalkText);
        break;
    case DriveSend::Kind::Nothing:
        break;
    }
}

void CPanelDlg::TogglePhoneRemote() {
    if (m_remoteWnd && m_remoteWnd->IsOn()) {
        m_remoteWnd->TurnOff();
        return;
    }
    if (!m_remoteWnd)
        m_remoteWnd = std::make_unique<CRemoteWnd>(g_drive);
    m_remoteWnd->TurnOn(*this, m_remoteListen);
}

void CPanelDlg::HandleDriveFocusLost() {
    if (m_driveKeys.FocusLost().kind == DriveSend::Kind::Stop)
        SendFailSafeStop();
}

void CPanelDlg::OnActivate(int state) {
    if (state != WA_INACTIVE)
        return;
    const HWND taking = GetActiveWindow();
    if (taking != nullptr && taking == m_driveWindow)
        return;
    HandleDriveFocusLost();
}
