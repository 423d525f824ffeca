// SPDX-License-Identifier: MIT
// The start-up sequence end to end against the stand-in robot: what the user is told, in order, and what
// is stored.
#include "app/RemoteApp.h"
#include "link/LinkSocket.h"
#include "platform/Dialog.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/PickAnswer.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSettings.h"

#include "tests/support/CaseName.h"
#include "tests/support/Loopback.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each test runs the whole of InitInstance, with a hook answering its modal dialogs and an
// interceptor collecting its message boxes, then compares the boxes and the settings file with
// exact expected values. The fixture removes the settings file first, so a test that needs a
// stored address writes one before it starts the app. A simulated robot process, a stopped one or
// a listener with a full queue plays the other end. The parameterised suites derive from the same
// fixture and differ only in their tables, one of robot faults and one of stored address texts.
class Startup : public testing::Test {
  protected:
    Startup() {
        RemoveTestSettings();
        SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
    }
    // Both callbacks outlive the test body and the interceptor holds this fixture's pointer, so
    // they must be cleared before the members they fill are destroyed.
    ~Startup() override {
        SetMessageBoxInterceptor(nullptr);
        SetModalDialogHook(nullptr);
    }

    // Runs the program; in the pick dialog the address is typed and the button pressed, and a panel that
    // opens is left at once with Exit.
    void Run(const std::array<std::uint8_t, 4>& address, int button = pick::kSimple) {
        // The address and button are captured by value because the hook stays installed after Run
        // returns. It has to be in place before InitInstance, which opens the dialogs.
        SetModalDialogHook([this, address, button](CDialog& dialog) {
            AnswerModalDialog(dialog, {address, button}, panelsOpened);
        });
        CRemoteApp app("velkaro");
        // False is expected on success as well as on failure: the panel is left from within
        // InitInstance, so no main loop has to follow.
        EXPECT_FALSE(app.InitInstance());
    }

    // Message texts in the order they were shown. Comparing the whole vector also catches an extra
    // or repeated box.
    std::vector<std::string> boxes;
    std::vector<int> panelsOpened;
};

// Runs the program up to the pick dialog, reads the four fields of the address it shows and cancels.
std::vector<std::string> AddressShownInPickDialog() {
    std::vector<std::string> shown;
    SetModalDialogHook([&](CDialog& dialog) {
        // The fields are read from first to last octet, so the result compares directly with a
        // list such as 192, 168, 0, 7.
        for (int id : {pick::kOctet1, pick::kOctet2, pick::kOctet3, pick::kOctet4})
            shown.push_back(dialog.GetDlgItemText(id));
        dialog.EndDialog(IDCANCEL);
    });
    CRemoteApp app("velkaro");
    app.InitInstance();
    SetModalDialogHook(nullptr); // it refers to this function's own list
    return shown;
}

} // namespace

TEST_F(Startup, ARobotThatPassesEveryCheckIsStoredInDottedDecimal) {
    SimProcess sim;
    Run(sim.Address());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadTestSettings(), "[Settings]\nIPADDR=" + sim.AddressText() + "\n");
}

// One way for the start-up to fail: the arguments that make the simulator misbehave and the exact
// text expected, line breaks included. The name becomes part of the test's name, so it may hold
// only letters and digits.
struct FailureCase {
    const char* name;
    std::vector<std::string> simArgs;
    const char* message;
};

class StartupFailures : public Startup, public testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailures, ShowTheirOwnMessageAndStoreNothing) {
    // An address is stored beforehand so that the last check proves a failed start leaves the old
    // one in place, and not merely that no file was created.
    WriteTestSettings("[Settings]\nIPADDR=10.0.1.5\n");
    SimProcess sim(GetParam().simArgs);
    Run(sim.Address());
    EXPECT_EQ(boxes, std::vector<std::string>{GetParam().message});
    EXPECT_TRUE(panelsOpened.empty());
    EXPECT_EQ(ReadTestSettings(), "[Settings]\nIPADDR=10.0.1.5\n");
}

// The table follows the connection's stages. Several faults share a message: four end in the
// telemetry connection text, two in the flakey one and three in the r-code one, so the case name
// is what tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Startup, StartupFailures,
    testing::Values(
        FailureCase{"NoTelemetryPort", {"--fault", "no-telemetry"}, "Failed to connect to AIBO (telemetry)"},
        FailureCase{
            "HelloWrongMagic", {"--fault", "hello-bad-magic"}, "Failed to connect to AIBO (telemetry)"},
        FailureCase{"HelloCutShort", {"--fault", "hello-short"}, "Failed to connect to AIBO (telemetry)"},
        FailureCase{"HelloMinor50", {"--hello-minor", "50"}, "Failed to connect to AIBO (telemetry)"},
        FailureCase{"PingWrongMagic", {"--fault", "ping-bad-magic"}, "Telemetry connection flakey"},
        FailureCase{"PingSilent", {"--fault", "ping-silent"}, "Telemetry connection flakey"},
        FailureCase{
            "QuillonStick", {"--stick-kind", "1"}, "This is a Quillon stick\nPlease use Sternvue instead"},
        FailureCase{"Version250",
                    {"--var", "KV_Version=250"},
                    "Failed to connect to AIBO (r-code)\nProbably not an RCODE/PMS stick\n"},
        FailureCase{"NoCommandPort",
                    {"--fault", "no-command"},
                    "Failed to connect to AIBO (r-code)\nProbably not an RCODE/PMS stick\n"},
        FailureCase{"CommandsUnanswered",
                    {"--fault", "command-silent"},
                    "Failed to connect to AIBO (r-code)\nProbably not an RCODE/PMS stick\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, NoRobotAtTheAddress) {
    SimProcess sim;
    // The address is taken while the simulator runs and used after it has stopped, so it is one
    // where nothing listens any more.
    const auto address = sim.Address();
    sim.Stop();
    Run(address);
    EXPECT_EQ(boxes, std::vector<std::string>{"Failed to connect to AIBO (telemetry)"});
    EXPECT_EQ(ReadTestSettings(), "");
}

// A host that drops connection attempts, as a firewall or a powered-off robot behind a bridge does: a
// listener whose backlog is full, so that the kernel drops every further attempt.
class DroppingHost {
  public:
    // Takes the first free address in a range picked by process id, so that test programs running
    // in parallel seldom meet: process 1234 gives 1234 % 250 + 1 = 235 and starts at 127.3.235.1.
    // An address that can't be bound yields -1 and the loop tries the next last octet.
    DroppingHost() {
        for (int last = 1; last < 250 && m_listener == -1; ++last) {
            m_address = {127, 3, static_cast<std::uint8_t>(1 + getpid() % 250),
                         static_cast<std::uint8_t>(last)};
            // With a backlog of 0 Linux still queues one finished connection. Nothing here calls
            // accept, so that place is never freed.
            m_listener = ListenOnLoopback(m_address, kTelemetryPort, 0);
        }
        // Four attempts are more than the queue holds. They are non-blocking because those the
        // kernel drops would otherwise hold up the constructor.
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(kTelemetryPort);
            // The octets are already in network order, so they are copied as bytes without a
            // conversion.
            std::copy(m_address.begin(), m_address.end(),
                      reinterpret_cast<std::uint8_t*>(&peer.sin_addr.s_addr));
            ::connect(filler, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        }
    }
    ~DroppingHost() {
        for (const int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    const RobotAddress& Address() const { return m_address; }

  private:
    RobotAddress m_address{};
    int m_listener = -1;
    // Kept open for the object's lifetime, since the queue has to stay full while the program
    // tries to connect.
    std::array<int, 4> m_fillers{};
};

TEST_F(Startup, AHostThatDropsConnectionAttemptsIsGivenUpAfterTheBound) {
    DroppingHost host;
    const auto start = std::chrono::steady_clock::now();
    Run(host.Address());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(boxes, std::vector<std::string>{"Failed to connect to AIBO (telemetry)"});
    // The lower bound shows that the attempt really went unanswered, as a refused connection would
    // fail at once. The upper one leaves five seconds for the rest of the start-up on a slow
    // machine.
    EXPECT_GE(took, kConnectBound);
    EXPECT_LT(took, kConnectBound + std::chrono::seconds(5));
}

TEST_F(Startup, EscapeInThePickDialogEndsWithoutAWordOrAConnection) {
    WriteTestSettings("[Settings]\nIPADDR=192.168.0.7\n");
    std::vector<std::string> shown;
    SetModalDialogHook([&](CDialog& dialog) {
        for (int id : {pick::kOctet1, pick::kOctet2, pick::kOctet3, pick::kOctet4})
            shown.push_back(dialog.GetDlgItemText(id));
        // A real key press goes through the dialog's own key handling, which a direct EndDialog
        // call would bypass.
        QTest::keyClick(dialog.GetSafeHwnd(), Qt::Key_Escape);
    });
    CRemoteApp app("velkaro");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(shown, (std::vector<std::string>{"192", "168", "0", "7"}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadTestSettings(), "[Settings]\nIPADDR=192.168.0.7\n");
}

// The address text in the settings file and the four fields the dialog must then show. A null text
// means that no file is written at all.
struct StoredCase {
    const char* stored;
    std::vector<std::string> shown;
};

class StoredAddresses : public Startup, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredAddresses, FillThePickDialog) {
    if (GetParam().stored != nullptr)
        WriteTestSettings(std::string("[Settings]\nIPADDR=") + GetParam().stored + "\n");
    const std::vector<std::string> shown = AddressShownInPickDialog();
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Startup, StoredAddresses,
                         testing::Values(StoredCase{nullptr, {"10", "0", "1", "100"}},
                                         StoredCase{"300.1.2.3", {"44", "1", "2", "3"}},
                                         StoredCase{"1.2.3", {"10", "0", "1", "100"}},
                                         StoredCase{"1.2.3 .4", {"10", "0", "1", "100"}},
                                         StoredCase{"10.0.1.5:80", {"10", "0", "1", "5"}}),
                         NameFrom<&StoredCase::stored>());

// --- Holds: the stored address comes from the user's own file, as written ----------------------------------

INSTANTIATE_TEST_SUITE_P(StartupHandEdited, StoredAddresses,
                         testing::Values(StoredCase{"10.0.1.5,x", {"10", "0", "1", "5"}},
                                         StoredCase{"10.0.1.5, 7, 8", {"10", "0", "1", "5"}},
                                         StoredCase{"10,0.1.5", {"10", "0", "1", "100"}},
                                         StoredCase{"10.0.1.5,", {"10", "0", "1", "5"}}),
                         NameFrom<&StoredCase::stored>());

TEST_F(Startup, NoOrganisationOrSystemFileStandsInForTheUsersOwn) {
    const std::filesystem::path home = std::filesystem::path(TestSettingsFile()).parent_path().parent_path();
    QTemporaryDir system;
    // This path applies to the whole process and affects only QSettings objects created later, so
    // it is set before the app exists.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
    const std::filesystem::path systemHome = system.path().toStdString();
    std::filesystem::create_directories(systemHome / "Kovalin Example");
    for (const std::filesystem::path& file :
         {home / "Kovalin Example.conf", systemHome / "Kovalin Example.conf",
          systemHome / "Kovalin Example" / "velkaro.conf"})
        std::ofstream(file) << "[Settings]\nIPADDR=10.9.8.7\n";

    const std::vector<std::string> shown = AddressShownInPickDialog();
    // This file lies in the settings folder the other tests share, so it is removed by hand, while
    // the system files go with their temporary folder.
    std::filesystem::remove(home / "Kovalin Example.conf");
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "0", "1", "100"}));
}
