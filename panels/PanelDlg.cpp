// SPDX-License-Identifier: MIT
#include "panels/PanelDlg.h"

#include "audio/Audio.h"
#include "link/RobotCommand.h"
#include "platform/PaintDC.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"

CPanelDlg::CPanelDlg(int templateId) : CDialog(templateId), m_hIcon(LoadIcon(IDR_MAINFRAME)) {}

const MessageMapBase& CPanelDlg::ClassMessageMap() {
    using namespace panel;
    static constexpr MessageMapEntry<CPanelDlg> entries[] = {
        {WM_PAINT, 0, 0, &CPanelDlg::OnPaint},
        {WM_QUERYDRAGICON, 0, 0, &CPanelDlg::OnQueryDragIcon},
        {WM_TIMER, 0, 0, &CPanelDlg::OnTimer},
        {WM_COMMAND, BN_CLICKED, kExit, &CPanelDlg::OnExit},
        {WM_COMMAND, BN_CLICKED, kStop, &CPanelDlg::OnPosture},
        {WM_COMMAND, BN_CLICKED, kStand, &CPanelDlg::OnPosture},
        {WM_COMMAND, BN_CLICKED, kSit, &CPanelDlg::OnPosture},
        {WM_COMMAND, BN_CLICKED, kLie, &CPanelDlg::OnPosture},
        {WM_COMMAND, BN_CLICKED, kFwd, &CPanelDlg::OnWalkPad},
        {WM_COMMAND, BN_CLICKED, kBwd, &CPanelDlg::OnWalkPad},
        {WM_COMMAND, BN_CLICKED, kForwardLeft, &CPanelDlg::OnWalkPad},
        {WM_COMMAND, BN_CLICKED, kForwardRight, &CPanelDlg::OnWalkPad},
        {WM_COMMAND, BN_CLICKED, kBackLeft, &CPanelDlg::OnWalkPad},
        {WM_COMMAND, BN_CLICKED, kBackRight, &CPanelDlg::OnWalkPad},
        {WM_COMMAND, BN_CLICKED, kLeft, &CPanelDlg::OnWalkPad},
        {WM_COMMAND, BN_CLICKED, kRight, &CPanelDlg::OnWalkPad},
    };
    static const MessageMap<CPanelDlg> map(entries, &CDialog::ClassMessageMap());
    return map;
}

bool CPanelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<std::intptr_t>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<std::intptr_t>(m_hIcon));
    m_photoView.Attach(*this, panel::kPhoto);
    AttachViews();
    if (!SetUpPanel())
        return true;
    SetTimer(panel::kTimerId, kPanelTickMs);
    AudioStartStream();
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
    Tick();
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
