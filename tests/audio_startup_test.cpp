// SPDX-License-Identifier: MIT
// The start-up sequence's audio choice on the test output: opened before the search when ticked, the message
// where no sound device opens, closed last, after both links; and a panel playing the stand-in robot's sound.
#include "app/RemoteApp.h"
#include "audio/Audio.h"
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "platform/Dialog.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/PickAnswer.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaveOutManual.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* kNoAudio = "No audio device found\nAIBO audio disabled";
constexpr const char* kNoTelemetry = "Failed to connect to AIBO (telemetry)";

class AudioStartup : public testing::Test {
  protected:
    AudioStartup() {
        SetMessageBoxInterceptor([this](const std::string& text) {
            boxes.push_back(text);
            openWhenShown.push_back(output.IsOpen());
        });
    }
    ~AudioStartup() override {
        SetMessageBoxInterceptor(nullptr);
        SetModalDialogHook(nullptr);
        AudioClose(); // the failure paths leave it open, as the program then ends
    }

    // Runs the program with the audio box ticked or not; a panel that opens is left at once with Exit.
    void Run(const std::array<std::uint8_t, 4>& address, bool audio) {
        SetModalDialogHook([this, address, audio](CDialog& dialog) {
            AnswerModalDialog(dialog, {address, pick::kSimple, audio}, panelsOpened);
        });
        CRemoteApp app("velkaro");
        EXPECT_FALSE(app.InitInstance());
    }

    // An address where no robot answers.
    static std::array<std::uint8_t, 4> Nobody() {
        SimProcess sim;
        const auto address = sim.Address();
        sim.Stop();
        return address;
    }

    ManualWaveOut output;
    std::vector<std::string> boxes;
    std::vector<bool> openWhenShown;
    std::vector<int> panelsOpened;
};

} // namespace

TEST_F(AudioStartup, WithoutASoundDeviceTheMessageComesFirstAndTheProgramGoesOn) {
    output.SetNoDevice(true);
    Run(Nobody(), true);
    EXPECT_EQ(boxes, (std::vector<std::string>{kNoAudio, kNoTelemetry}));
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_EQ(output.Opens(), 0);
}

TEST_F(AudioStartup, TickedAudioIsOpenBeforeTheRobotIsSearched) {
    Run(Nobody(), true);
    EXPECT_EQ(boxes, std::vector<std::string>{kNoTelemetry});
    EXPECT_EQ(openWhenShown, std::vector<bool>{true});
    EXPECT_EQ(output.Opens(), 1);
    // A failed connection ends the program at once, without closing the output.
    EXPECT_TRUE(AudioIsOpen());
    EXPECT_EQ(output.Closes(), 0);
}

TEST_F(AudioStartup, UntickedAudioOpensNothing) {
    Run(Nobody(), false);
    EXPECT_EQ(boxes, std::vector<std::string>{kNoTelemetry});
    EXPECT_EQ(output.Opens(), 0);
    EXPECT_FALSE(AudioIsOpen());
}

TEST_F(AudioStartup, TheOutputClosesLastAfterBothLinks) {
    std::vector<bool> linksOpenAtClose;
    output.OnClose([&] {
        linksOpenAtClose.push_back(g_telemetryLink.IsOpen());
        linksOpenAtClose.push_back(g_commandLink.IsOpen());
    });
    SimProcess sim;
    Run(sim.Address(), true);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(output.Opens(), 1);
    EXPECT_EQ(output.Closes(), 1);
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_EQ(linksOpenAtClose, (std::vector<bool>{false, false}));
}

TEST_F(AudioStartup, APanelPlaysTheRobotsMicrophonesWhileItRuns) {
    SimProcess sim;
    std::atomic<bool> running{true};
    // The output's side: buffers finish as a sound device would finish them, on a thread of their own.
    std::jthread player([&] {
        while (running.load())
            if (!output.FinishOldest())
                std::this_thread::sleep_for(1ms);
    });
    SetModalDialogHook([&](CDialog& dialog) {
        if (dialog.TemplateId() == IDD_PICK) {
            AnswerModalDialog(dialog, {sim.Address(), pick::kSimple, true}, panelsOpened);
            return;
        }
        // The robot's sound accrues in real time: tick until some has come (a few seconds at most). The
        // ticks' results are shown as the window's loop runs.
        for (int tick = 0; tick < 40 && output.Written().size() < 3; ++tick) {
            QTest::qWait(100);
            RunTimerTick(dialog, panel::kTimerId);
        }
        ClickControl(dialog, panel::kExit);
    });
    CRemoteApp app("velkaro");
    EXPECT_FALSE(app.InitInstance());
    running.store(false);
    player.join();

    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_EQ(output.Closes(), 1);
    EXPECT_EQ(g_audioQueued.load(), 0);
    const std::vector<std::vector<std::uint8_t>> written = output.Written();
    ASSERT_GE(written.size(), 3u);
    bool sound = false;
    for (const auto& buffer : written) {
        EXPECT_EQ(buffer.size(), static_cast<std::size_t>(kAudioPcmSize));
        for (std::uint8_t byte : buffer)
            sound = sound || byte != 0;
    }
    EXPECT_TRUE(sound) << "the robot's microphones were silent";
}
