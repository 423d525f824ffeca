// SPDX-License-Identifier: MIT
// The phone remote: while on, it listens for phones, pairs them, serves them the page, hands them each
// tick's picture and status, and turns their buttons into requests to the drive owner, stopping the robot
// when a phone holding a walk goes quiet or away. Off, nothing listens and every phone is forgotten. Serving
// a team, each phone chooses one robot: it sees that robot only, and drives it through its own drive owner.
#pragma once

#include "drive/DriveControl.h"
#include "platform/IntervalTimer.h"
#include "platform/JpegPicture.h"
#include "platform/WebListener.h"
#include "remote/MotionPace.h"
#include "remote/PageMessage.h"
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

// A paired phone: its address, and whether its page is open and whether it drives the robot it chose.
struct PhoneSummary {
    int number = 0;
    bool driving = false;
    std::string address;
    bool connected = false;
    int robot = 0; // the robot its open page watches, from 0
};

// A robot the remote serves: its drive owner and the address the page and the window name it by.
struct ServedRobot {
    CDriveControl& drive;
    std::string address;
};

class CPhoneRemote : public CTickListener, private CWebHandler {
  public:
    // One robot: the page offers no choice.
    explicit CPhoneRemote(CDriveControl& drive, RandomSource random);
    // One to kMostServedRobots robots (more are left out); a phone starts on the first.
    CPhoneRemote(const std::vector<ServedRobot>& robots, RandomSource random);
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

    int RobotCount() const { return static_cast<int>(m_robots.size()); }

    // The first robot's tick.
    void TakeTick(const PanelTick& tick) override;
    // A robot's tick: its picture, status and sound go to the phones that chose it. An index out of range
    // is ignored.
    void TakeRobotTick(int robot, const PanelTick& tick);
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
        std::size_t robot = 0;
    };
    // What the phones are told of one robot, kept between its ticks.
    struct Served {
        CDriveControl& drive;
        std::string address;
        PageStatus status;
        TickTime lastStatus{};
        std::vector<TickTime> arrivals;      // of the pictures of the last second
        std::optional<TickTime> lastArrival; // the last picture, as its ticks said
        bool linkLost = false;
        std::optional<DriveSource> lastDriver;
    };

    WebRoute RouteHead(std::string_view peer, std::string_view head, bool tooLarge) override;
    void SocketOpened(WebConnection socket, std::uint64_t tag) override;
    void SocketText(WebConnection socket, std::string_view text) override;
    void SocketPong(WebConnection socket) override;
    void SocketClosed(WebConnection socket) override;

    CDriveControl& DriveOf(const Phone& phone) { return m_robots[phone.robot].drive; }
    void Release(Phone& phone, std::string_view why);
    // "robot N": the walk it held ends (the robot left stops if the phone drove it), and it sees the new one.
    void Choose(WebConnection socket, Phone& phone, std::size_t robot);
    // Forgets the choices of sessions no longer paired: at most one choice per paired phone is kept.
    void DropStaleChoices();
    // A walk, posture or kick asked for: paced, then to the drive owner; the page hears of a refusal.
    DriveResult Motion(WebConnection socket, Phone& phone, const PhoneControl& control, TickTime now);
    // Drops the phone's socket entry, stopping the robot if that phone drove it.
    void Drop(WebConnection socket);
    void CloseSocketsOf(int number);
    void Ignored(Phone& phone, std::string_view text);
    PageStatus StatusFor(Served& robot, const PanelTick& tick, TickTime now);
    // The link's state and the picture's age at now: they go on with time, and a silent robot brings no tick.
    static void AgeStatus(const Served& robot, PageStatus& status, TickTime now);
    // The picture, encoded once, to every phone of the robot not too far behind.
    void SendPicture(std::size_t robot, const PhotoBuffer& picture, TickTime arrival, TickTime now);
    void SendSound(std::size_t robot, std::span<const std::uint8_t> pcm);
    // The robot's status to every phone that chose it.
    void SendStatus(std::size_t robot);
    void SendStatusTo(WebConnection socket, const Phone& phone);
    // After a message: each robot whose driver changed tells its phones, and the window hears of it.
    void NoteDrivers();
    // Tells the window when the code to show changed: used by a pairing, or expired.
    void ShowCurrentCode(TickTime now);
    void Changed();

    std::vector<Served> m_robots;
    // Each paired phone's choice, kept over a reloaded page; only paired phones' are kept.
    std::map<int, std::size_t> m_chosen;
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
    std::uint32_t m_pictureNumber = 0;
};
