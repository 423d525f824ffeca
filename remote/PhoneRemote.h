// SPDX-License-Identifier: MIT
// The phone remote: while on, it listens for phones, pairs them, serves them the page, hands them each
// tick's picture and status, and turns their buttons into requests to the drive owner, stopping the robot
// when a phone holding a walk goes quiet or away. Off, nothing listens and every phone is forgotten.
#pragma once

#include "drive/DriveControl.h"
#include "platform/IntervalTimer.h"
#include "platform/JpegPicture.h"
#include "platform/WebListener.h"
#include "remote/MotionPace.h"
#include "remote/PageStatus.h"
#include "remote/Pairing.h"
#include "remote/PhoneControls.h"
#include "remote/PhoneWatch.h"
#include "remote/RefusalLimit.h"
#include "remote/RemoteGate.h"
#include "vision/PanelTick.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint16_t kRemotePort = 8421;
inline constexpr std::chrono::seconds kPingEvery{2};
inline constexpr std::chrono::seconds kPongSilence{6};
// The page calls its link lost after a second without a message: the desktop speaks at least this often.
inline constexpr std::chrono::milliseconds kBeatEvery{400};
// A phone with this many pictures sent and not yet drawn gets no more until it draws one; nor does one whose
// socket still holds more unsent bytes than the picture, whatever its page claims to have drawn.
inline constexpr std::size_t kMostUnshownPictures = 2;
inline constexpr int kJpegQuality = 85;
inline constexpr int kMostIgnoredLogged = 20;

// "phone 1": how the page, the window and the command log name a phone.
std::string PhoneLabel(int number);

// A paired phone: its address, and whether its page is open and whether it drives.
struct PhoneSummary {
    int number = 0;
    bool driving = false;
    std::string address;
    bool connected = false;
};

class CPhoneRemote : public CTickListener, private CWebHandler {
  public:
    explicit CPhoneRemote(CDriveControl& drive, RandomSource random);
    ~CPhoneRemote();

    // address: one IPv4 address to listen on, or empty for every one. Empty on success, else why not.
    std::string TurnOn(std::string_view address, std::uint16_t port);
    // Forgets every phone and session; a phone driving a walk stops the robot first.
    void TurnOff();
    bool IsOn() const { return m_listener.Listening(); }
    std::uint16_t Port() const { return m_listener.Port(); }

    // The address a phone opens to pair, with host the address it reaches this machine at.
    std::string PairingAddressFor(std::string_view host);
    std::vector<PhoneSummary> Phones() const;
    // The phone's session ends and its page closes; it pairs again to come back.
    void Forget(int number);
    // Called after a phone came, went, or started or stopped driving, and when the pairing code changed.
    void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    void TakeTick(const PanelTick& tick) override;
    // PCM the desktop plays (a tick's sound): to every phone that listens.
    void TakeSound(std::span<const std::uint8_t> pcm);
    // The watchdog's check; its timer calls it every kWatchEvery.
    void Watch(TickTime now);

  private:
    struct Phone {
        int number = 0;
        DriveSource source;
        CHeldWalk held;
        TickTime lastHeard{};
        TickTime lastPing{};
        std::vector<std::uint32_t> unshown;
        bool listens = false;
        int ignoredLogged = 0;
        CMotionPace pace;
    };

    WebRoute RouteHead(std::string_view peer, std::string_view head, bool tooLarge) override;
    void SocketOpened(WebConnection socket, std::uint64_t tag) override;
    void SocketText(WebConnection socket, std::string_view text) override;
    void SocketPong(WebConnection socket) override;
    void SocketClosed(WebConnection socket) override;

    void Release(Phone& phone, std::string_view why);
    // A walk, posture or kick asked for: paced, then to the drive owner; the page hears of a refusal.
    DriveResult Motion(WebConnection socket, Phone& phone, const PhoneControl& control, TickTime now);
    // Drops the phone's socket entry, stopping the robot if that phone drove it.
    void Drop(WebConnection socket);
    void CloseSocketsOf(int number);
    void Ignored(Phone& phone, std::string_view text);
    PageStatus StatusFor(const PanelTick& tick, TickTime now);
    // The link's state and the picture's age at now: they go on with time, and a silent robot brings no tick.
    void AgeStatus(PageStatus& status, TickTime now) const;
    // The picture, encoded once, to every phone not too far behind.
    void SendPicture(const PhotoBuffer& picture, TickTime arrival, TickTime now);
    void SendStatus();
    // Tells the window when the code to show changed: used by a pairing, or expired.
    void ShowCurrentCode(TickTime now);
    void Changed();

    CDriveControl& m_drive;
    CPairing m_pairing;
    CRefusalLimit m_refusals;
    std::string m_page;
    CRemoteGate m_gate;
    CWebListener m_listener;
    CIntervalTimer m_watchTimer;
    CWatchPace m_pace;
    CJpegEncoder m_jpeg{kJpegQuality};
    std::map<WebConnection, Phone> m_phones;
    std::function<void()> m_changed;
    std::string m_shownCode;
    PageStatus m_status;
    TickTime m_lastStatus{};
    std::vector<TickTime> m_arrivals;      // of the pictures of the last second
    std::optional<TickTime> m_lastArrival; // the panel's last picture, as its ticks said
    bool m_linkLost = false;
    std::uint32_t m_pictureNumber = 0;
    std::optional<DriveSource> m_lastDriver;
};
