// SPDX-License-Identifier: MIT
// The "Velkaro Remote" window: turning the phone remote on and off, the pairing QR code and its whole address
// as text to read, select or copy, the LAN address it names when there are several, the paired phones with
// their addresses (each one can be forgotten), which robot of a team each one watches or drives, and what
// stopped it from listening. It owns the remote itself, so that closing the panel turns it off.
#pragma once

#include "platform/FrameWnd.h"
#include "platform/QrCode.h"
#include "remote/PhoneRemote.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kRemoteTitle = "Velkaro Remote";
inline constexpr const char* kRemoteSettingsSection = "Remote";
inline constexpr const char* kRemotePortEntry = "Port";

inline constexpr int kRemoteAddressText = 200;
inline constexpr int kRemoteLanChoice = 201;
inline constexpr int kRemotePhoneList = 202;
inline constexpr int kRemoteError = 203;
inline constexpr int kRemoteOffButton = 204;
inline constexpr int kRemoteCopyButton = 205;
inline constexpr int kRemotePhoneChoice = 206;
inline constexpr int kRemoteForgetButton = 207;
inline constexpr int kRemoteAddressCaption = 208;

// Where to listen: one address and port from the command line, or every IPv4 address on the port of the
// settings file.
struct RemoteListen {
    std::string address; // empty: every IPv4 address
    std::optional<std::uint16_t> port;
};

class CRemoteWnd : public CFrameWnd {
  public:
    explicit CRemoteWnd(CDriveControl& drive);
    // A team's robots, in the team's order.
    explicit CRemoteWnd(const std::vector<ServedRobot>& robots);
    ~CRemoteWnd() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    // Listens and shows the window above owner; false when it could not listen (the window says why, and
    // stderr too).
    bool TurnOn(CWnd& owner, const RemoteListen& listen);
    // --remote: the pairing address on stdout, for whoever started the program; nothing while off.
    void PrintPairingAddress() const;
    // Forgets every phone and hides the window.
    void TurnOff();
    bool IsOn() const { return m_remote.IsOn(); }
    CPhoneRemote& Remote() { return m_remote; }
    // The pairing address the window shows.
    const std::string& ShownAddress() const { return m_shownAddress; }
    const std::string& ErrorText() const { return m_error; }

  private:
    void Build(CWnd& owner);
    void Refresh();
    void OnPaint();
    void OnOff();
    void OnLanChoice();
    void OnCopy();
    void OnForget();
    void RefreshPhones();

    CPhoneRemote m_remote;
    std::vector<std::string> m_hosts;
    std::size_t m_host = 0;
    std::string m_shownAddress;
    std::optional<QrModules> m_qr;
    std::vector<int> m_listedPhones; // the phone choice's entries, in order
    std::string m_error;
};
