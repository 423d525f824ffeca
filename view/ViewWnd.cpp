// SPDX-License-Identifier: MIT
#include "view/ViewWnd.h"

#include "drive/DriveControl.h"
#include "drive/DriveKeys.h"
#include "platform/Clipboard.h"
#include "platform/PaintDC.h"
#include "platform/StandardFolders.h"
#include "platform/TickClock.h"
#include "platform/WinApp.h"
#include "session/SessionControl.h"
#include "view/CommandLogText.h"
#include "view/Snapshot.h"
#include "view/TypedSettings.h"
#include "view/ViewKeys.h"
#include "vision/ViewGeometry.h"

#include <algorithm>

namespace {

// Turns each tick's results, the window's messages and its keys into a camera picture with a
// status line and a command log pane. Tick data goes to m_state and m_recording first; Refresh
// then composes the picture, and OnPaint draws from what is held, so painting fetches nothing.
// Keys pass through PreTranslateMessage, which offers them to the command line when it has the
// focus, otherwise to the drive owner and then to the view's own keys. m_zoomed must match m_zoom
// before a paint, so changes of zoom or smoothing run ZoomPicture before they invalidate. Size,
// zoom, smoothing and typed commands are kept in the application's profile.
constexpr const char* kTitlePrefix = "Velkaro View \u2014 ";
// A section of its own: [Settings] stays as the panels keep it.
constexpr const char* kViewSettingsSection = "View";
constexpr const char* kZoomEntry = "Zoom";
constexpr const char* kSmoothEntry = "Smooth";
constexpr const char* kWidthEntry = "Width";
constexpr const char* kHeightEntry = "Height";
constexpr const char* kCopiedNote = "Log copied";
constexpr std::string_view kTypedSource = "typed";
constexpr auto kNoteShown = std::chrono::seconds(10);

constexpr COLORREF kViewBackground = RGB(32, 32, 32);

// 1 to 4 zoom, 0 fits (the keypad's digits come as the same keys); -1 for any other key.
int ZoomOfKey(int key) {
    if (key >= kZoomDigitZero && key <= kZoomDigitZero + kMostZoom)
        return key - kZoomDigitZero;
    return -1;
}

// A key with the modifiers that matter to the view's keys: Control, and Shift only with Control. A key
// with Alt and no Control is none of the view's (0).
constexpr int kChordControl = 0x10000;
constexpr int kChordShift = 0x20000;
constexpr int WithControl(int key) {
    return key | kChordControl;
}
constexpr int WithControlShift(int key) {
    return key | kChordControl | kChordShift;
}
// Key 0x53 gives 0x10053 with Control, 0x30053 with Control and Shift, and plain 0x53 with Shift
// alone. Control is tested first, so Alt held together with Control is ignored.
int ChordOf(int key, int flags) {
    if ((flags & kKeyControl) != 0)
        return (flags & kKeyShift) != 0 ? WithControlShift(key) : WithControl(key);
    return (flags & kKeyAlt) != 0 ? 0 : key;
}

} // namespace

const MessageMapBase& CViewWnd::ClassMessageMap() {
    // The entries are static because the map below is built once and serves every later call.
    // Messages not listed here fall to CFrameWnd's map.
    static constexpr MessageMapEntry<CViewWnd> entries[] = {
        {WM_PAINT, 0, 0, &CViewWnd::OnPaint},
        {WM_SIZE, 0, 0, &CViewWnd::OnSize},
        {WM_ACTIVATE, 0, 0, &CViewWnd::OnActivate},
        {WM_CLOSE, 0, 0, &CViewWnd::OnClose},
        {WM_COMMAND, BN_CLICKED, kViewCopyButton, &CViewWnd::OnCopy},
    };
    static const MessageMap<CViewWnd> map(entries, &CFrameWnd::ClassMessageMap());
    return map;
}

// The timer's callback does nothing while the window is hidden, so a hidden window does not keep
// rearming it; Open starts it again through ShowStatus. m_zoomed gets its largest size here, once
// for all zooms.
CViewWnd::CViewWnd(const CCommandLog& log, CDriveControl& drive)
    : m_log(log), m_drive(drive), m_statusTimer([this] {
          if (IsOpen())
              ShowStatus();
      }),
      m_recording(&TickClockNow), m_zoomed(kMostZoomedBytes) {}

CViewWnd::~CViewWnd() {
    // A width of 0 means Build never ran, so there is no size to keep and the stored one stays as
    // it is.
    if (m_size.width > 0)
        RememberSize();
    // Comes before DestroyWindow, while the handle still names this window.
    m_drive.RemoveWindow(GetSafeHwnd());
    // The window goes while this is still a CViewWnd: its messages must not reach a half-gone object.
    DestroyWindow();
}

void CViewWnd::Open(CWnd& owner, const std::string& robotAddress,
                    std::optional<Clock::time_point> lastPictureAt, const LinkReadout& readout) {
    // Closing only hides the window, so a later Open finds it built and keeps its controls, zoom
    // and title; robotAddress counts only when there is no window yet.
    if (GetSafeHwnd() == nullptr)
        Build(owner, robotAddress);
    // Open on a window already showing must not restart the picture rate, so this is asked before
    // the window is brought forward.
    if (!IsWindowVisible())
        m_state.Restart(TickClockNow(), lastPictureAt);
    m_state.TakeReadout(readout);
    SetForegroundWindow();
    ShowStatus();
    RefreshLog();
}

// Creates the window at its default size, adds the controls, then applies the stored size. Without
// an application object the defaults set first remain.
void CViewWnd::Build(CWnd& owner, const std::string& robotAddress) {
    const ClientSize natural = ClientSizeFor(kDefaultZoom, false);
    m_zoom = kDefaultZoom;
    m_smooth = false;
    m_size = natural;
    if (const CWinApp* app = AfxGetApp()) {
        // A stored zoom outside the range would not suit the zoom buffer or the layout, so it is
        // clamped: 9 becomes 4, and -2 becomes 0, which fits the window.
        m_zoom = std::clamp(app->GetProfileInt(kViewSettingsSection, kZoomEntry, kDefaultZoom), kFitZoom,
                            kMostZoom);
        m_smooth = app->GetProfileInt(kViewSettingsSection, kSmoothEntry, 0) != 0;
        m_size = {app->GetProfileInt(kViewSettingsSection, kWidthEntry, natural.width),
                  app->GetProfileInt(kViewSettingsSection, kHeightEntry, natural.height)};
    }

    Create((kTitlePrefix + robotAddress).c_str(), &owner, natural.width, natural.height);
    m_drive.AddWindow(GetSafeHwnd());
    CreateControl(ControlKind::Label, kViewStatusLine, "");
    CreateControl(ControlKind::TextPane, kViewLogPane, "");
    CreateControl(ControlKind::PushButton, kViewCopyButton, "Copy");
    CreateControl(ControlKind::Edit, kViewCommandLine, "");
    LoadTyped();
    // The pane holds as many lines as the command log has entries.
    if (CWnd* pane = GetDlgItem(kViewLogPane))
        CTextPane(pane->GetSafeHwnd()).SetMaxLines(kCommandLogEntries);
    const ClientSize smallest = ClientSizeFor(1, false);
    SetMinClientSize(smallest.width, smallest.height);
    // The stored size is raised to what zoom 1 needs without the pane, and ResizeClamped then
    // lowers it to the work area.
    ResizeClamped(std::max(m_size.width, smallest.width), std::max(m_size.height, smallest.height));
    OnSize();
}

ViewLayout CViewWnd::Layout() const {
    const CRect client = GetClientRect();
    return LayOutView(client.Width(), client.Height(), m_logShown);
}

// Worked out afresh from the client area at each call, by the same placement as OnPaint, so it
// agrees with what is drawn.
CRect CViewWnd::PictureRect() const {
    return PlacePicture(Layout().picture, m_zoom);
}

// Everything is stored before Refresh, so the picture, status line and log show the same tick. A
// failed request still reaches m_state as a null picture, while the recording gets only real ones.
void CViewWnd::TakeTick(const PanelTick& tick) {
    m_state.TakePicture(tick.picture, tick.roundTrip, tick.lastPicture);
    if (tick.picture != nullptr)
        m_recording.TakePicture(*tick.picture);
    m_recording.TakeSound(tick.sound);
    // The fixed-size view taken by first needs the full length. A tick with a map of any other
    // length, such as an empty one, leaves the map held as it was.
    if (tick.colorMap.size() == kColorMapSize)
        m_state.TakeColorMap(tick.colorMap.first<kColorMapSize>(), tick.channels);
    m_state.TakeReadout({tick.linkLost, tick.soundQueuedMs});
    m_padStatus = tick.padStatus;
    m_padTooltip = tick.padTooltip;
    // EndTick comes after the tick's picture and sound are handed over; a note it returns is put
    // on the status line.
    if (std::string note = m_recording.EndTick(); !note.empty())
        ShowNote(std::move(note));
    Refresh();
}

void CViewWnd::Refresh() {
    // Blowing up and repainting are skipped when the picture is unchanged. The status line and log
    // go on regardless, as they can change without a picture.
    if (m_state.Compose()) {
        ZoomPicture();
        const CRect area = Layout().picture;
        // No background erase is asked for, since OnPaint fills the whole picture area itself; an
        // erase would add flicker.
        InvalidateRect(&area, false);
    }
    ShowStatus();
    RefreshLog();
}

void CViewWnd::OnPaint() {
    CPaintDC dc(*this);
    const CRect area = Layout().picture;
    // The clip keeps a picture larger than its area from painting over the status line and the log
    // pane.
    dc.IntersectClipRect(area);
    dc.FillRect(area, kViewBackground);
    const CRect picture = PlacePicture(area, m_zoom);
    if (m_state.HasPicture() && DrawsZoomed()) {
        // The negative height tells GDI that the first row is the top one. The source is already
        // m_zoom times as large, so it is drawn without further scaling.
        dc.StretchDIBits(picture, {kPictureWidth * m_zoom, -kPictureHeight * m_zoom, 32}, m_zoomed);
    } else if (m_state.HasPicture()) {
        // Reached when smoothing or fitting, where GDI does the scaling: HALFTONE averages pixels,
        // COLORONCOLOR drops or repeats them.
        dc.SetStretchBltMode(m_smooth ? HALFTONE : COLORONCOLOR);
        dc.StretchDIBits(picture, {kPictureWidth, -kPictureHeight, 32}, m_state.Shown());
    } else {
        dc.FillRect(picture, kPlaceholderColour);
    }
}

void CViewWnd::OnSize() {
    const ViewLayout layout = Layout();
    const auto place = [this](int id, const CRect& rect, bool shown) {
        // A control may not exist yet when a size message comes, so a missing one is passed over.
        if (CWnd* control = GetDlgItem(id)) {
            control->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER);
            control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        }
    };
    place(kViewStatusLine, layout.status, true);
    place(kViewLogPane, layout.log, m_logShown);
    place(kViewCopyButton, layout.copy, m_logShown);
    place(kViewCommandLine, layout.command, m_logShown);
    // The size kept is the window's without the pane, which starts hidden next time.
    if (!IsZoomed()) {
        const CRect client = GetClientRect();
        // A maximised size is not taken, so the last ordinary size is the one RememberSize writes.
        m_size = {client.Width() - layout.log.Width(), client.Height()};
    }
    ShowStatus();
    InvalidateRect(nullptr, false);
}

// Returning true keeps the key from the focused control; false lets it go on as usual. Key
// releases are offered to the drive owner too, while the view's own keys act on the press alone.
bool CViewWnd::PreTranslateMessage(const Message& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_KEYUP)
        return false;
    // Typing a command: its keys are the line's, not the view's nor driving's.
    if (const CWnd* line = GetDlgItem(kViewCommandLine); line != nullptr && line->HasFocus())
        return HandleCommandLineKey(message);
    if (m_drive.Key(message.message, message.id, message.code)) {
        // Shows at once whatever the key added to the command log, rather than at the next tick.
        RefreshLog();
        return true;
    }
    return message.message == WM_KEYDOWN && TakeViewKey(message.id, message.code);
}

bool CViewWnd::TakeViewKey(int key, int flags) {
    // Holding a key must not flick a setting to and fro: its repeats are taken and do nothing.
    const bool act = (flags & kKeyAutoRepeat) == 0;
    // The switch compares the whole chord, so a plain letter's case does not catch the same letter
    // with Control.
    const int chord = ChordOf(key, flags);
    switch (chord) {
    case WithControl(kSnapshotKey):
    case WithControlShift(kSnapshotKey):
        if (act)
            SaveSnapshot();
        return true;
    case WithControl(kRecordKey):
        if (act)
            ToggleRecording();
        return true;
    case WithControlShift(kRecordKey):
        if (act)
            g_session.Toggle();
        return true;
    case kSmoothKey:
        if (act)
            ToggleSmooth();
        return true;
    case kOverlayKey:
        if (act)
            ToggleOverlay();
        return true;
    case kLogKey:
        if (act)
            ToggleLog();
        return true;
    case kRemoteKey:
        // The key counts as taken even when no callback is set.
        if (act && m_remoteKey)
            m_remoteKey();
        return true;
    case VK_ESCAPE:
        // Needs no repeat check: a second OnClose finds no recording to stop and leaves the window
        // hidden.
        OnClose();
        return true;
    default:
        break;
    }
    // Takes the chord, not the key, so a digit with Control or Alt does not zoom. A held digit is
    // still reported as taken, though only its first press acts.
    const int zoom = ZoomOfKey(chord);
    if (zoom >= 0 && act)
        SetZoom(zoom);
    return zoom >= 0;
}

void CViewWnd::OnActivate(int state) {
    if (state == WA_INACTIVE)
        m_drive.Deactivated(GetActiveWindow());
}

void CViewWnd::ToggleSmooth() {
    m_smooth = !m_smooth;
    // While smoothing was on the buffer was not refilled, so it may hold an old picture; it is
    // brought up to date before the repaint.
    ZoomPicture();
    RememberLooks();
    InvalidateRect(nullptr, false);
}

void CViewWnd::ToggleOverlay() {
    m_state.SetOverlay(!m_state.Overlay());
    Refresh();
}

void CViewWnd::OnClose() {
    // Its REC is shown nowhere else: a recording does not go on unseen.
    StopRecording();
    RememberSize();
    ShowWindow(SW_HIDE);
}

// Only Enter, Up and Down are taken. Other keys return false and reach the edit control, which
// makes text of them.
bool CViewWnd::HandleCommandLineKey(const Message& message) {
    if (message.message != WM_KEYDOWN)
        return false;
    CWnd* line = GetDlgItem(kViewCommandLine);
    switch (message.id) {
    case VK_RETURN:
        SendTypedCommand();
        return true;
    case VK_UP:
        line->SetWindowText(m_typed.Older().c_str());
        return true;
    case VK_DOWN:
        line->SetWindowText(m_typed.Newer().c_str());
        return true;
    default:
        return false;
    }
}

void CViewWnd::SendTypedCommand() {
    CWnd* line = GetDlgItem(kViewCommandLine);
    const std::string text = line->GetWindowText();
    if (text.empty())
        return;
    // Through the drive owner, so that a typed walk counts for the fail-safe stops like any other.
    m_drive.SendText(DriveSource::Desktop(kTypedSource), text);
    m_typed.Add(text);
    // Saved after each command, once m_typed holds it, so the stored list includes the one just
    // sent.
    SaveTyped();
    line->SetWindowText("");
    RefreshLog();
}

void CViewWnd::LoadTyped() {
    if (CWinApp* app = AfxGetApp())
        m_typed.Load(LoadTypedCommands(*app));
}

void CViewWnd::SaveTyped() const {
    if (CWinApp* app = AfxGetApp())
        SaveTypedCommands(*app, m_typed.All());
}

void CViewWnd::OnCopy() {
    if (const CWnd* pane = GetDlgItem(kViewLogPane)) {
        SetClipboardText(CTextPane(pane->GetSafeHwnd()).GetText());
        ShowNote(kCopiedNote);
    }
}

void CViewWnd::ZoomPicture() {
    if (DrawsZoomed() && m_state.HasPicture())
        ZoomViewPicture(m_zoomed, m_state.Shown(), m_zoom);
}

void CViewWnd::SetZoom(int zoom) {
    m_zoom = zoom;
    // Runs before the resize, which can bring on a paint at the new m_zoom: the buffer must
    // already hold that zoom's picture.
    ZoomPicture();
    // Fitting follows the window, so it leaves the size alone; a whole zoom sizes the window to
    // the picture, with the pane's room if it is shown.
    if (zoom != kFitZoom) {
        const ClientSize size = ClientSizeFor(zoom, m_logShown);
        ResizeClamped(size.width, size.height);
    }
    RememberLooks();
    InvalidateRect(nullptr, false);
}

void CViewWnd::ToggleLog() {
    m_logShown = !m_logShown;
    // The pane comes beside the picture, which keeps its size while the screen has room.
    const CRect client = GetClientRect();
    const int width = client.Width() + (m_logShown ? kLogPaneWidth : -kLogPaneWidth);
    const ClientSize smallest = ClientSizeFor(1, m_logShown);
    // The minimum is set before the resize because it depends on the pane: showing it raises the
    // minimum, hiding it lowers it.
    SetMinClientSize(smallest.width, smallest.height);
    ResizeClamped(std::max(width, smallest.width), client.Height());
    // Called directly because the clamped size can equal the present one, and then no size message
    // comes although the pane must still appear or go.
    OnSize();
    RefreshLog();
}

void CViewWnd::ResizeClamped(int width, int height) {
    const CRect area = GetWorkArea();
    // An empty work area sets no limit; otherwise a width of 2600 asked for in an area 1920 wide
    // becomes 1920.
    if (area.Width() > 0 && area.Height() > 0) {
        width = std::min(width, area.Width());
        height = std::min(height, area.Height());
    }
    SetClientSize(width, height);
}

void CViewWnd::SaveSnapshot() {
    if (!m_state.HasPicture()) {
        ShowNote(SnapshotNote({{}, {}, "no picture yet"}));
        return;
    }
    ColorBuffer map;
    // The map is painted only when there is one, and otherwise a null pointer is passed. The
    // picture goes out as decoded, so the overlay on screen is not in it.
    if (m_state.HasColorMap())
        m_state.PaintColorMap(map);
    ShowNote(SnapshotNote(::SaveSnapshot(PicturesFolder(), std::chrono::system_clock::now(),
                                         m_state.Picture(), m_state.HasColorMap() ? &map : nullptr)));
}

void CViewWnd::ToggleRecording() {
    if (m_recording.Recording()) {
        StopRecording();
        return;
    }
    m_recording.Start(MoviesFolder() / kRecordingFolder, m_state.Readout().soundQueuedMs.has_value());
    // A recording that could not start leaves its reason in Failure, which this brings to the
    // status line.
    ShowStatus();
}

void CViewWnd::StopRecording() {
    if (!m_recording.Recording())
        return;
    m_recording.Stop();
    ShowStatus();
}

void CViewWnd::ShowNote(std::string note) {
    m_note = std::move(note);
    m_noteUntil = TickClockNow() + kNoteShown;
    ShowStatus();
}

// Rebuilds the whole line at each call: recording, session, link readouts and controller, then a
// second line if there is a recording failure or a note still due. A note past m_noteUntil is left
// out, not cleared.
void CViewWnd::ShowStatus() {
    const Clock::time_point now = TickClockNow();
    m_status.Clear();
    // First, where the narrowest window still shows it.
    m_recording.AddStatus(m_status);
    if (const std::string session = g_session.StatusText(); !session.empty())
        m_status.Add("%s", session.c_str());
    m_state.AddStatus(now, m_status);
    if (!m_padStatus.empty())
        m_status.Add("%s", m_padStatus.c_str());
    const bool noted = !m_note.empty() && now < m_noteUntil;
    if (noted || !m_recording.Failure().empty())
        m_status.NewLine();
    if (!m_recording.Failure().empty())
        m_status.Add("%s", m_recording.Failure().c_str());
    if (noted)
        m_status.Add("%s", m_note.c_str());
    if (CWnd* status = GetDlgItem(kViewStatusLine))
        ShowStatusLine(*status, m_status, m_padTooltip);
    // Again at the moment the line stops saying "Live", else a tick's time from now.
    Clock::duration next = kTickInterval;
    // The extra millisecond puts the next call past the moment "Live" ends, and rounding up keeps
    // it from coming early: with 120.4 ms left the wait is 122 ms, unless kTickInterval is
    // shorter.
    if (const std::optional<Clock::time_point> until = m_state.LiveUntil(now))
        next = std::min(next, *until - now + std::chrono::milliseconds(1));
    m_statusTimer.Start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next).count()));
}

void CViewWnd::RefreshLog() {
    CWnd* control = GetDlgItem(kViewLogPane);
    // While the pane is hidden entries are not copied and m_logShownUpTo stands still, so
    // ToggleLog's call catches up on those the log still holds.
    if (!m_logShown || control == nullptr || m_log.NextSequence() == m_logShownUpTo)
        return;
    CTextPane pane(control->GetSafeHwnd());
    std::array<char, kLogLineSize> line;
    for (const LoggedCommand& entry : m_log.From(m_logShownUpTo)) {
        pane.AppendLine(FormatLogLine(entry, line));
        // Appending entry 41 makes this 42, where the next call begins, so no entry is added
        // twice.
        m_logShownUpTo = entry.sequence + 1;
    }
}

std::string CViewWnd::LogText() const {
    const CWnd* pane = GetDlgItem(kViewLogPane);
    return pane != nullptr ? CTextPane(pane->GetSafeHwnd()).GetText() : std::string();
}

// Writes m_size, not the window's present size, so it also works from the destructor and does not
// store a maximised size.
void CViewWnd::RememberSize() const {
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kViewSettingsSection, kWidthEntry, m_size.width);
        app->WriteProfileInt(kViewSettingsSection, kHeightEntry, m_size.height);
    }
}

void CViewWnd::RememberLooks() const {
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kViewSettingsSection, kZoomEntry, m_zoom);
        app->WriteProfileInt(kViewSettingsSection, kSmoothEntry, m_smooth ? 1 : 0);
    }
}
