// SPDX-License-Identifier: MIT
#include "remote/RemoteWnd.h"

#include "platform/Clipboard.h"
#include "platform/Dialog.h"
#include "platform/NetworkAddresses.h"
#include "platform/PaintDC.h"
#include "platform/SystemRandom.h"
#include "platform/WinApp.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWidth = 340;
constexpr int kMargin = 10;
constexpr int kQrSide = kWidth - 2 * kMargin;
constexpr int kHeight = kQrSide + 270;
constexpr const char* kRemoteOffText = "The phone remote is off.";
constexpr int kQuietModules = 4;
constexpr CRect kQrArea{kMargin, kMargin, kMargin + kQrSide, kMargin + kQrSide};
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kDark = RGB(0, 0, 0);

std::uint16_t SettingsPort() {
    const CWinApp* app = AfxGetApp();
    const int port =
        app ? app->GetProfileInt(kRemoteSettingsSection, kRemotePortEntry, kRemotePort) : kRemotePort;
    return port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : kRemotePort;
}

} // namespace

const MessageMapBase& CRemoteWnd::ClassMessageMap() {
    static constexpr MessageMapEntry<CRemoteWnd> entries[] = {
        {WM_PAINT, 0, 0, &CRemoteWnd::OnPaint},
        {WM_COMMAND, BN_CLICKED, kRemoteOffButton, &CRemoteWnd::OnOff},
        {WM_COMMAND, CBN_SELCHANGE, kRemoteLanChoice, &CRemoteWnd::OnLanChoice},
        {WM_COMMAND, BN_CLICKED, kRemoteCopyButton, &CRemoteWnd::OnCopy},
        {WM_COMMAND, BN_CLICKED, kRemoteForgetButton, &CRemoteWnd::OnForget},
    };
    static const MessageMap<CRemoteWnd> map(entries, &CFrameWnd::ClassMessageMap());
    return map;
}

CRemoteWnd::CRemoteWnd(CDriveControl& drive) : m_remote(drive, FillSystemRandom) {
    m_remote.SetChanged([this] { Refresh(); });
}

CRemoteWnd::CRemoteWnd(const std::vector<ServedRobot>& robots) : m_remote(robots, FillSystemRandom) {
    m_remote.SetChanged([this] { Refresh(); });
}

CRemoteWnd::~CRemoteWnd() {
    m_remote.SetChanged({});
    m_remote.TurnOff();
    DestroyWindow();
}

bool CRemoteWnd::TurnOn(CWnd& owner, const RemoteListen& listen) {
    if (GetSafeHwnd() == nullptr)
        Build(owner);
    const std::uint16_t port = listen.port.value_or(SettingsPort());
    m_hosts = listen.address.empty() ? LanAddresses() : std::vector<std::string>{listen.address};
    if (m_hosts.empty())
        m_hosts.emplace_back("127.0.0.1");
    m_host = 0;
    if (CWnd* choice = GetDlgItem(kRemoteLanChoice)) {
        CComboBox box(choice->GetSafeHwnd());
        box.ResetContent();
        for (const std::string& host : m_hosts)
            box.AddString(host.c_str());
        box.SetCurSel(0);
        choice->ShowWindow(m_hosts.size() > 1 ? SW_SHOW : SW_HIDE);
    }
    m_error.clear();
    if (const std::string why = m_remote.TurnOn(listen.address, port); !why.empty()) {
        m_error = "Cannot listen on " +
                  (listen.address.empty() ? std::string("port") : listen.address + " port") + ' ' +
                  std::to_string(port) + ": " + why;
        std::fprintf(stderr, "velkaro: %s\n", m_error.c_str());
    }
    Refresh();
    ShowWindow(SW_SHOW);
    return m_error.empty();
}

void CRemoteWnd::PrintPairingAddress() const {
    if (!IsOn())
        return;
    std::printf("%s\n", m_shownAddress.c_str());
    std::fflush(stdout);
}

void CRemoteWnd::TurnOff() {
    m_remote.TurnOff();
    if (GetSafeHwnd() != nullptr)
        ShowWindow(SW_HIDE);
}

void CRemoteWnd::Build(CWnd& owner) {
    Create(kRemoteTitle, &owner, kWidth, kHeight);
    const struct {
        int id;
        ControlKind kind;
        const char* caption;
        CRect rect;
    } controls[] = {
        {kRemoteAddressCaption,
         ControlKind::Label,
         "Open on a phone, or type:",
         {kMargin, kQrSide + 14, kWidth - 90, kQrSide + 32}},
        {kRemoteCopyButton,
         ControlKind::PushButton,
         "Copy",
         {kWidth - 80, kQrSide + 8, kWidth - kMargin, kQrSide + 34}},
        {kRemoteAddressText,
         ControlKind::WrappedText,
         "",
         {kMargin, kQrSide + 38, kWidth - kMargin, kQrSide + 90}},
        {kRemoteLanChoice,
         ControlKind::DropDownList,
         "",
         {kMargin, kQrSide + 94, kWidth - kMargin, kQrSide + 120}},
        {kRemotePhoneList, ControlKind::Label, "", {kMargin, kQrSide + 124, kWidth - kMargin, kQrSide + 184}},
        {kRemotePhoneChoice,
         ControlKind::DropDownList,
         "",
         {kMargin, kQrSide + 188, kWidth - 100, kQrSide + 214}},
        {kRemoteForgetButton,
         ControlKind::PushButton,
         "Forget",
         {kWidth - 90, kQrSide + 188, kWidth - kMargin, kQrSide + 214}},
        {kRemoteError, ControlKind::Label, "", {kMargin, kQrSide + 218, kWidth - kMargin, kQrSide + 234}},
        {kRemoteOffButton,
         ControlKind::PushButton,
         "Turn Off",
         {kWidth - 100, kHeight - 34, kWidth - kMargin, kHeight - 8}},
    };
    for (const auto& control : controls)
        if (CWnd* made = CreateControl(control.kind, control.id, control.caption))
            made->SetWindowPos(nullptr, control.rect.left, control.rect.top, control.rect.Width(),
                               control.rect.Height(), SWP_NOZORDER);
}

void CRemoteWnd::Refresh() {
    if (GetSafeHwnd() == nullptr)
        return;
    const std::string address = m_remote.IsOn() && m_host < m_hosts.size()
                                    ? m_remote.PairingAddressFor(m_hosts[m_host])
                                    : std::string();
    if (address != m_shownAddress) {
        m_shownAddress = address;
        m_qr = address.empty() ? std::nullopt : EncodeQr(address);
        InvalidateRect(&kQrArea, false);
    }
    if (CWnd* text = GetDlgItem(kRemoteAddressText))
        if (const std::string shown = m_remote.IsOn() ? address : kRemoteOffText;
            text->GetWindowText() != shown)
            text->SetWindowText(shown.c_str()); // unchanged, so that a selection stays
    if (CWnd* copy = GetDlgItem(kRemoteCopyButton))
        copy->EnableWindow(m_remote.IsOn());
    RefreshPhones();
    if (CWnd* error = GetDlgItem(kRemoteError))
        error->SetWindowText(m_error.c_str());
    if (CWnd* off = GetDlgItem(kRemoteOffButton))
        off->EnableWindow(m_remote.IsOn());
}

void CRemoteWnd::RefreshPhones() {
    std::string phones = "Phones:";
    const auto paired = m_remote.Phones();
    if (paired.empty())
        phones += " none";
    std::vector<int> listed;
    for (const PhoneSummary& phone : paired) {
        phones += '\n' + PhoneLabel(phone.number) + " at " + phone.address + ": " +
                  (phone.driving     ? "driving"
                   : phone.connected ? "watching"
                                     : "page closed");
        // With a team, which robot, by its tile's number: "driving robot 2". Its address would not fit.
        if (phone.connected && m_remote.RobotCount() > 1)
            phones += " robot " + std::to_string(phone.robot + 1);
        listed.push_back(phone.number);
    }
    if (CWnd* list = GetDlgItem(kRemotePhoneList))
        list->SetWindowText(phones.c_str());
    if (CWnd* choice = GetDlgItem(kRemotePhoneChoice); choice && listed != m_listedPhones) {
        CComboBox box(choice->GetSafeHwnd());
        const int picked = box.GetCurSel();
        const int kept = picked >= 0 && static_cast<std::size_t>(picked) < m_listedPhones.size()
                             ? m_listedPhones[static_cast<std::size_t>(picked)]
                             : 0;
        box.ResetContent();
        int select = 0;
        for (std::size_t i = 0; i < paired.size(); ++i) {
            box.AddString((PhoneLabel(paired[i].number) + " at " + paired[i].address).c_str());
            if (paired[i].number == kept)
                select = static_cast<int>(i);
        }
        box.SetCurSel(listed.empty() ? -1 : select);
        m_listedPhones = listed;
    }
    if (CWnd* forget = GetDlgItem(kRemoteForgetButton))
        forget->EnableWindow(!listed.empty());
}

void CRemoteWnd::OnCopy() {
    if (m_remote.IsOn() && !m_shownAddress.empty())
        SetClipboardText(m_shownAddress);
}

void CRemoteWnd::OnForget() {
    CWnd* choice = GetDlgItem(kRemotePhoneChoice);
    if (choice == nullptr)
        return;
    const int picked = CComboBox(choice->GetSafeHwnd()).GetCurSel();
    if (picked >= 0 && static_cast<std::size_t>(picked) < m_listedPhones.size())
        m_remote.Forget(m_listedPhones[static_cast<std::size_t>(picked)]);
}

void CRemoteWnd::OnPaint() {
    CPaintDC dc(*this);
    dc.FillRect(kQrArea, kLight);
    if (!m_qr)
        return;
    const int modules = m_qr->width + 2 * kQuietModules;
    const int size = std::max(1, kQrSide / modules);
    const int left = kQrArea.left + (kQrSide - size * modules) / 2 + kQuietModules * size;
    const int top = kQrArea.top + (kQrSide - size * modules) / 2 + kQuietModules * size;
    for (int y = 0; y < m_qr->width; ++y)
        for (int x = 0; x < m_qr->width; ++x)
            if (m_qr->Dark(x, y))
                dc.FillRect(
                    CRect{left + x * size, top + y * size, left + (x + 1) * size, top + (y + 1) * size},
                    kDark);
}

void CRemoteWnd::OnOff() {
    TurnOff();
}

void CRemoteWnd::OnLanChoice() {
    if (CWnd* choice = GetDlgItem(kRemoteLanChoice)) {
        const int picked = CComboBox(choice->GetSafeHwnd()).GetCurSel();
        if (picked >= 0 && static_cast<std::size_t>(picked) < m_hosts.size())
            m_host = static_cast<std::size_t>(picked);
    }
    Refresh();
}
