// SPDX-License-Identifier: MIT
#include "remote/PhoneRemote.h"

#include "platform/JpegPicture.h"
#include "remote/PageMessage.h"
#include "remote/PageText.h"
#include "remote/PhoneDrive.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string DriverLabel(const std::optional<DriveSource>& driver) {
    if (!driver)
        return {};
    switch (driver->Kind()) {
    case DriveSourceKind::Desktop:
        return "desktop";
    case DriveSourceKind::Pad:
        return "pad";
    case DriveSourceKind::Phone:
        return std::string(driver->Label());
    }
    return {};
}

// Part milliseconds are cut off: 1999 microseconds give 1.
long long Millis(std::chrono::steady_clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

} // namespace

std::string PhoneLabel(int number) {
    return "phone " + std::to_string(number);
}

CPhoneRemote::CPhoneRemote(CDriveControl& drive, RandomSource random)
    : CPhoneRemote(std::vector<ServedRobot>{{drive, {}}}, std::move(random)) {}

// Members are initialised in the order the class declares them, so m_page must stay declared
// before m_gate, whose policy is computed from it.
CPhoneRemote::CPhoneRemote(const std::vector<ServedRobot>& robots, RandomSource random)
    : m_pairing(std::move(random)), m_page(RemotePage()),
      m_gate(m_pairing, m_refusals, m_page, PageSecurityPolicy(m_page)), m_listener(*this),
      m_watchTimer([this] { Watch(TickClockNow()); }) {
    // A robot's place in this list is its index everywhere below. Robots past the limit are left
    // out.
    m_robots.reserve(std::min<std::size_t>(robots.size(), kMostServedRobots));
    for (const ServedRobot& robot : robots)
        if (m_robots.size() < kMostServedRobots)
            m_robots.push_back(Served{robot.drive, robot.address, {}, {}, {}, {}, false, {}});
    // One robot's status names none: its page offers no choice.
    std::vector<std::string> names;
    // The names count from 1, as the page's "robot" message and status.robot do, while m_robots
    // counts from 0.
    if (m_robots.size() > 1)
        for (std::size_t i = 0; i < m_robots.size(); ++i)
            names.push_back(std::to_string(i + 1) + "  " + m_robots[i].address);
    for (Served& robot : m_robots)
        robot.status.robots = names;
}

CPhoneRemote::~CPhoneRemote() {
    // TurnOff calls the drive owners, which are held by reference, so they must outlive the
    // remote.
    TurnOff();
}

std::string CPhoneRemote::TurnOn(std::string_view address, std::uint16_t port) {
    // Each start begins clean: even when listening then fails, the earlier phones and sessions are
    // gone.
    TurnOff();
    if (m_robots.empty())
        return "no robot to serve";
    std::string why = m_listener.Listen(address, port);
    if (!why.empty())
        return why;
    m_gate.SetPort(m_listener.Port());
    m_pace.Reset();
    m_watchTimer.Start(static_cast<int>(kWatchEvery.count()));
    // Noted before the window is told, so the next ShowCurrentCode does not report the same secret
    // again.
    m_shownCode = m_pairing.Secret(TickClockNow());
    Changed();
    return {};
}

void CPhoneRemote::TurnOff() {
    // Read before anything is closed, so turning off what is already off tells the window nothing.
    const bool wasOn = IsOn() || !m_phones.empty();
    // The drives are released while the entries still say which robot and source each phone has.
    for (auto& [socket, phone] : m_phones)
        DriveOf(phone).SourceGone(phone.source);
    m_listener.Close();
    m_watchTimer.Stop();
    m_phones.clear();
    // The choices must go with the sessions: phone numbers restart at 1, and a new phone 1 would
    // inherit the old one's robot.
    m_chosen.clear();
    m_pairing.Forget();
    m_refusals.Forget();
    m_shownCode.clear();
    if (wasOn)
        Changed();
}

std::string CPhoneRemote::PairingAddressFor(std::string_view host) {
    // This may draw a new secret. Noting it here keeps ShowCurrentCode from reporting a change the
    // caller already has.
    m_shownCode = m_pairing.Secret(TickClockNow());
    return PairingAddress(host, Port(), m_shownCode);
}

std::vector<PhoneSummary> CPhoneRemote::Phones() const {
    std::vector<PhoneSummary> phones;
    // The list follows the sessions, so a phone whose page is closed is listed too, as not
    // connected and on robot 0.
    for (const PairedPhone& paired : m_pairing.Phones()) {
        PhoneSummary summary{paired.phone, false, paired.address, false, 0};
        for (const auto& [socket, phone] : m_phones)
            if (phone.number == paired.phone) {
                const auto driver = m_robots[phone.robot].drive.Driver();
                summary.connected = true;
                // Driving is judged on the robot the phone has chosen, by comparing that drive's
                // present source with the phone's.
                summary.driving = driver && driver->SameAs(phone.source);
                summary.robot = static_cast<int>(phone.robot);
            }
        phones.push_back(summary);
    }
    return phones;
}

void CPhoneRemote::Forget(int number) {
    m_pairing.Forget(number);
    m_chosen.erase(number);
    CloseSocketsOf(number);
    Changed();
}

void CPhoneRemote::CloseSocketsOf(int number) {
    // The sockets are gathered first because Drop erases from m_phones, which would break a loop
    // over it.
    std::vector<WebConnection> sockets;
    for (const auto& [socket, phone] : m_phones)
        if (phone.number == number)
            sockets.push_back(socket);
    for (const WebConnection socket : sockets) {
        // With the entry gone before the socket closes, a SocketClosed for it finds nothing and
        // reports no second change.
        Drop(socket);
        m_listener.CloseSocket(socket);
    }
}

void CPhoneRemote::Drop(WebConnection socket) {
    const auto found = m_phones.find(socket);
    if (found == m_phones.end())
        return;
    // The drive owner is told before the erase, which destroys the source passed to it.
    DriveOf(found->second).SourceGone(found->second.source);
    m_phones.erase(found);
}

WebRoute CPhoneRemote::RouteHead(std::string_view peer, std::string_view head, bool tooLarge) {
    const TickTime now = TickClockNow();
    WebRoute route = m_gate.Route(peer, head, tooLarge, now);
    // The request just routed may have been a pairing that spent the secret, so the window learns
    // of the new one at once.
    ShowCurrentCode(now);
    return route;
}

void CPhoneRemote::SocketOpened(WebConnection socket, std::uint64_t tag) {
    // The tag is read as the phone's number, which selects its signing key, its choice and its
    // label.
    const int number = static_cast<int>(tag);
    // One socket per session: a reloaded page's new socket replaces the old one.
    CloseSocketsOf(number);
    Phone& phone = m_phones[socket];
    phone.number = number;
    phone.source = DriveSource(DriveSourceKind::Phone, number, PhoneLabel(number));
    // Both times start now; left at zero, they could make the watchdog take a new phone for a
    // silent one.
    phone.lastHeard = phone.lastPing = TickClockNow();
    // A reloaded page goes back to the robot it chose.
    DropStaleChoices();
    // The choice is restored before the first status goes out, so that status already describes
    // the right robot. Without a choice the phone stays on robot 0.
    if (const auto chosen = m_chosen.find(number);
        chosen != m_chosen.end() && chosen->second < m_robots.size())
        phone.robot = chosen->second;
    SendStatusTo(socket, phone);
    Changed();
}

void CPhoneRemote::SocketText(WebConnection socket, std::string_view text) {
    const auto found = m_phones.find(socket);
    if (found == m_phones.end())
        return;
    Phone& phone = found->second;
    const TickTime now = TickClockNow();
    // Even a message ignored below proves the socket alive. It does not prolong a held walk, which
    // takes a properly signed repeat.
    phone.lastHeard = now;
    // Open uses up the counter even if the text then fails to parse, so the same message cannot be
    // sent again.
    const auto opened = m_pairing.Open(phone.number, text);
    const auto message = opened ? ParsePageMessage(*opened) : std::nullopt;
    if (!message) {
        Ignored(phone, text);
        return;
    }
    switch (message->kind) {
    case PageMessage::Kind::Down:
        // A walk counts as held once the drive owner has sent it. After any other result the hold
        // is cleared, so the watchdog does not wait for repeats of a walk that did not start.
        if (Motion(socket, phone, message->control, now) == DriveResult::Sent)
            phone.held.Press(message->control.walk, now);
        else
            phone.held.Release();
        break;
    case PageMessage::Kind::Held:
        // A repeat just renews the hold; nothing goes to the drive owner.
        phone.held.Repeat(message->control.walk, now);
        break;
    case PageMessage::Kind::Up:
        // Letting go of an earlier button must not stop a newer walk: after down walk-fwd, down
        // turn-left, up walk-fwd, the turn goes on.
        if (phone.held.Motion() == message->control.walk)
            Release(phone, {});
        break;
    case PageMessage::Kind::Leave:
        Release(phone, {});
        break;
    case PageMessage::Kind::Tap:
        // A stop goes around Motion and its pace limit, so it cannot be turned down as too fast.
        if (message->control.kind == PhoneControl::Kind::Stop) {
            phone.held.Release();
            ApplyPhoneControl(DriveOf(phone), phone.source, message->control);
        } else {
            Motion(socket, phone, message->control, now);
        }
        break;
    case PageMessage::Kind::Shown:
        // Only a picture it was sent: "shown 4294967295" would otherwise clear every one.
        if (std::find(phone.unshown.begin(), phone.unshown.end(), message->number) != phone.unshown.end())
            std::erase_if(phone.unshown, [&](std::uint32_t sent) { return sent <= message->number; });
        break;
    case PageMessage::Kind::Listen:
        phone.listens = message->number != 0;
        break;
    case PageMessage::Kind::Robot:
        // The parser takes 1 to kMostServedRobots; a robot this remote does not serve is refused whole.
        if (message->number < 1 || message->number > m_robots.size()) {
            Ignored(phone, text);
            return;
        }
        // The page's "robot 2" is index 1 here.
        Choose(socket, phone, message->number - 1);
        break;
    }
    // Any of the messages above may have changed who drives, on this phone's robot or on the one
    // it left.
    NoteDrivers();
}

void CPhoneRemote::NoteDrivers() {
    bool changed = false;
    for (std::size_t i = 0; i < m_robots.size(); ++i) {
        Served& robot = m_robots[i];
        const auto driver = robot.drive.Driver();
        // The second test reads both values safely because the first has shown that both are
        // present or both absent.
        if (driver.has_value() != robot.lastDriver.has_value() ||
            (robot.lastDriver && !driver->SameAs(*robot.lastDriver))) {
            robot.lastDriver = driver;
            SendStatus(i);
            changed = true;
        }
    }
    // The window is told once, however many robots changed driver.
    if (changed)
        Changed();
}

void CPhoneRemote::Choose(WebConnection socket, Phone& phone, std::size_t robot) {
    // Choosing the same robot again leaves a held walk running.
    if (robot == phone.robot)
        return;
    // As a phone that leaves: the walk it held on the robot left ends with that robot's stop.
    Release(phone, {});
    // Pictures of the robot left no longer count as undrawn, so the new robot's next one is not
    // held back by them.
    phone.unshown.clear();
    // Release above finds the drive through phone.robot, so this must change after it.
    phone.robot = robot;
    DropStaleChoices();
    m_chosen[phone.number] = robot;
    SendStatusTo(socket, phone);
    Changed();
}

void CPhoneRemote::DropStaleChoices() {
    // A session pushed out by a newer pairing does not pass through Forget, so its choice is swept
    // out here.
    const std::vector<PairedPhone> paired = m_pairing.Phones();
    std::erase_if(m_chosen, [&](const auto& entry) {
        return std::none_of(paired.begin(), paired.end(),
                            [&](const PairedPhone& phone) { return phone.phone == entry.first; });
    });
}

void CPhoneRemote::SocketPong(WebConnection socket) {
    const auto found = m_phones.find(socket);
    // A pong shows that the socket lives but does not renew a held walk.
    if (found != m_phones.end())
        found->second.lastHeard = TickClockNow();
}

void CPhoneRemote::SocketClosed(WebConnection socket) {
    // Sockets this class dropped itself have no entry left and cause no second notice.
    if (!m_phones.contains(socket))
        return;
    Drop(socket);
    Changed();
}

DriveResult CPhoneRemote::Motion(WebConnection socket, Phone& phone, const PhoneControl& control,
                                 TickTime now) {
    const std::string_view name = PhoneControlName(control);
    // The pace is checked before the drive owner is asked. The caller sees Refused in both cases,
    // and the page is told which it was.
    if (!phone.pace.Take(now)) {
        m_listener.SendText(socket, PageRefusalText(name, "too fast"));
        return DriveResult::Refused;
    }
    const DriveResult result = ApplyPhoneControl(DriveOf(phone), phone.source, control);
    if (result == DriveResult::Refused) {
        // The driver is read after the refusal and may be absent by then; the page then reads
        // "another source drives" instead of, say, "pad drives".
        const std::string driver = DriverLabel(DriveOf(phone).Driver());
        m_listener.SendText(socket,
                            PageRefusalText(name, (driver.empty() ? "another source" : driver) + " drives"));
    } else if (result == DriveResult::Unavailable) {
        m_listener.SendText(socket, PageRefusalText(name, "not on this panel"));
    } else if (result == DriveResult::NotSent) {
        m_listener.SendText(socket, PageRefusalText(name, "not sent"));
    }
    return result;
}

void CPhoneRemote::Release(Phone& phone, std::string_view why) {
    phone.held.Release();
    // A line is logged when the drive owner reports true and a reason was given; the phone's own
    // release passes none. The precision in the format is needed because a string_view need not
    // end in a zero.
    if (DriveOf(phone).SourceGone(phone.source) && !why.empty())
        std::fprintf(stderr, "velkaro: %s: %.*s: stopped\n", PhoneLabel(phone.number).c_str(),
                     static_cast<int>(why.size()), why.data());
}

void CPhoneRemote::Ignored(Phone& phone, std::string_view text) {
    // The count stops at 21: messages 1 to 20 are logged, the 21st brings the closing notice, and
    // later ones return here. A new socket starts again at 0.
    if (phone.ignoredLogged > kMostIgnoredLogged)
        return;
    if (++phone.ignoredLogged > kMostIgnoredLogged) {
        std::fprintf(stderr, "velkaro: %s: further ignored messages are not logged\n",
                     PhoneLabel(phone.number).c_str());
        return;
    }
    // The phone chooses this text, so anything but printable ASCII becomes '?' and cannot break
    // the log's lines. At most 60 bytes are shown.
    std::string shown;
    for (const char c : text.substr(0, 60))
        shown += c >= ' ' && c <= '~' ? c : '?';
    std::fprintf(stderr, "velkaro: %s: ignored message \"%s\"%s\n", PhoneLabel(phone.number).c_str(),
                 shown.c_str(), text.size() > 60 ? "..." : "");
}

void CPhoneRemote::Watch(TickTime now) {
    if (!IsOn())
        return;
    // When this is false, neither silence test is applied in this pass, but pings still go out.
    const bool judge = m_pace.Judge(now);
    std::vector<WebConnection> silent;
    for (auto& [socket, phone] : m_phones) {
        if (judge && phone.held.Silent(now))
            Release(phone, "no repeat of the held walk");
        // At one ping every 2 seconds, more than 6 seconds of silence spans about three unanswered
        // pings.
        if (judge && now - phone.lastHeard > kPongSilence)
            silent.push_back(socket);
        else if (now - phone.lastPing >= kPingEvery) {
            m_listener.Ping(socket);
            phone.lastPing = now;
        }
    }
    for (const WebConnection socket : silent) {
        // Each socket is looked up again, as closing one may change m_phones through SocketClosed.
        const auto found = m_phones.find(socket);
        if (found == m_phones.end())
            continue;
        Release(found->second, "no answer to pings");
        m_listener.CloseSocket(socket);
    }
    // Ticks also set lastStatus, so this beat fills in for robots whose ticks are late or have
    // stopped.
    for (std::size_t i = 0; i < m_robots.size(); ++i)
        if (now - m_robots[i].lastStatus >= kBeatEvery)
            SendStatus(i);
    // An unused secret can expire with no request coming in; this check notices it.
    ShowCurrentCode(now);
}

PageStatus CPhoneRemote::StatusFor(Served& robot, const PanelTick& tick, TickTime now) {
    robot.lastArrival = tick.lastPicture;
    robot.linkLost = tick.linkLost;
    if (tick.picture && tick.lastPicture)
        robot.arrivals.push_back(*tick.lastPicture);
    // With arrivals kept for one second, their number is the picture rate: 25 left means 25 per
    // second. One exactly a second old is dropped.
    std::erase_if(robot.arrivals, [&](TickTime arrival) { return now - arrival >= std::chrono::seconds(1); });
    // Starting from the last status keeps battery, distance and ball through ticks that carry
    // none. A negative battery or distance becomes no value.
    PageStatus status = robot.status;
    if (tick.status) {
        status.battery = tick.status->battery >= 0 ? std::optional<int>(tick.status->battery) : std::nullopt;
        status.distance =
            tick.status->distance >= 0 ? std::optional<int>(tick.status->distance) : std::nullopt;
        status.ball = tick.status->ball;
    }
    status.picturesPerSecond = static_cast<double>(robot.arrivals.size());
    AgeStatus(robot, status, now);
    return status;
}

void CPhoneRemote::AgeStatus(const Served& robot, PageStatus& status, TickTime now) {
    // An arrival later than now would give a negative age, so it is held at 0. With no picture yet
    // there is no age at all.
    status.pictureAgeMs =
        robot.lastArrival
            ? std::optional<int>(static_cast<int>(std::max(0LL, Millis(now - *robot.lastArrival))))
            : std::nullopt;
    // A lost link comes before the picture's age, so a recent picture does not hide the loss.
    if (robot.linkLost)
        status.link = LinkState::Lost;
    else if (PictureLive(robot.lastArrival, robot.linkLost, now))
        status.link = LinkState::Live;
    else
        status.link = LinkState::Waiting;
}

void CPhoneRemote::TakeTick(const PanelTick& tick) {
    TakeRobotTick(0, tick);
}

void CPhoneRemote::TakeRobotTick(int robot, const PanelTick& tick) {
    // The range is checked before the index becomes unsigned, where a negative one would turn into
    // a huge number.
    if (!IsOn() || robot < 0 || robot >= RobotCount())
        return;
    const auto index = static_cast<std::size_t>(robot);
    const TickTime now = TickClockNow();
    m_robots[index].status = StatusFor(m_robots[index], tick, now);
    if (tick.picture && tick.lastPicture && !m_phones.empty()) {
        // All robots share one count, so a number names one picture whichever robot it came from.
        // A phone sees gaps, since it does not get every picture.
        ++m_pictureNumber;
        SendPicture(index, *tick.picture, *tick.lastPicture, now);
    }
    SendSound(index, tick.sound);
    SendStatus(index);
}

void CPhoneRemote::SendPicture(std::size_t robot, const PhotoBuffer& picture, TickTime arrival,
                               TickTime now) {
    const auto ready = [robot](const Phone& phone) {
        return phone.robot == robot && phone.unshown.size() < kMostUnshownPictures;
    };
    // Asked before encoding, so no JPEG is made when no phone can take it.
    if (std::none_of(m_phones.begin(), m_phones.end(),
                     [&](const auto& entry) { return ready(entry.second); }))
        return;
    const std::span<const std::uint8_t> jpeg = m_jpeg.Encode(picture, kPictureWidth, kPictureHeight);
    if (jpeg.empty())
        return;
    const double wallNow =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The arrival is on the steady clock and the page is given wall time, so the age is
    // subtracted: 40 ms old at 10000 gives 9960.
    const double decodedMs = wallNow - static_cast<double>(std::max(0LL, Millis(now - arrival)));
    const std::vector<std::uint8_t> message = PictureMessage(m_pictureNumber, decodedMs, jpeg);
    for (auto& [socket, phone] : m_phones) {
        // The unsent bytes are checked as well, since the list of undrawn pictures relies on what
        // the page reports.
        if (!ready(phone) || m_listener.Unsent(socket) >= message.size())
            continue;
        m_listener.SendBinary(socket, message);
        // Stays listed until the phone reports this picture or a later one as drawn.
        phone.unshown.push_back(m_pictureNumber);
    }
}

void CPhoneRemote::SendSound(std::size_t robot, std::span<const std::uint8_t> pcm) {
    if (pcm.empty())
        return;
    std::vector<std::uint8_t> message;
    for (auto& [socket, phone] : m_phones) {
        if (!phone.listens || phone.robot != robot)
            continue;
        // Built for the first listener and shared by the rest, so with nobody listening nothing is
        // copied.
        if (message.empty()) {
            message.reserve(pcm.size() + 1);
            message.push_back(kSoundMessage);
            message.insert(message.end(), pcm.begin(), pcm.end());
        }
        m_listener.SendBinary(socket, message);
    }
}

void CPhoneRemote::SendStatus(std::size_t robot) {
    // Set even when no phone watches the robot, so Watch does not repeat this on every pass.
    m_robots[robot].lastStatus = TickClockNow();
    for (auto& [socket, phone] : m_phones)
        if (phone.robot == robot)
            SendStatusTo(socket, phone);
}

void CPhoneRemote::SendStatusTo(WebConnection socket, const Phone& phone) {
    // One status serves all the robot's phones: "you" and the robot number are overwritten before
    // each send, so they hold the last phone's values afterwards.
    Served& robot = m_robots[phone.robot];
    AgeStatus(robot, robot.status, TickClockNow());
    robot.status.driver = DriverLabel(robot.drive.Driver());
    robot.status.panel = std::string(PanelName(robot.drive.Panel()));
    robot.status.you = PhoneLabel(phone.number);
    robot.status.robot = static_cast<int>(phone.robot) + 1;
    m_listener.SendText(socket, PageStatusText(robot.status));
}

void CPhoneRemote::ShowCurrentCode(TickTime now) {
    // Secret itself replaces an expired secret, so asking is enough to bring about the change
    // reported here.
    if (m_pairing.Secret(now) != m_shownCode) {
        m_shownCode = m_pairing.Secret(now);
        Changed();
    }
}

void CPhoneRemote::Changed() {
    // Calling an empty std::function would throw.
    if (m_changed)
        m_changed();
}
