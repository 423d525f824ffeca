// SPDX-License-Identifier: MIT
// The phone remote's cost on the panel's tick: handing one picture and status to 0, 1 and 4 phones watching
// (the JPEG encoded once, a binary message and a status text to each), in processor time on the UI thread,
// against the remote off. The phones are loopback WebSockets in this process that draw every picture at once;
// the time they take to read is paused out. The increase over no phone follows on stderr.
#include "bench/BenchRun.h"
#include "drive/DriveControl.h"
#include "panels/PanelRobot.h"
#include "remote/PhoneRemote.h"
#include "sim/Robot.h"
#include "tests/support/PhonePairing.h"
#include "vision/CameraFrame.h"

#include <QApplication>
#include <QNetworkRequest>
#include <QTest>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kAddress = "127.0.97.1";
// Each tick waits, outside the timing, for every phone to have its picture: a fixed count keeps the run
// short.
constexpr int kTicks = 200;

RandomSource BenchRandom() {
    return [calls = 0](std::span<std::uint8_t> bytes) mutable {
        ++calls;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(calls * 5 + static_cast<int>(i));
        return true;
    };
}

// The stand-in robot's room as the panel decodes it: what the JPEG encoder meets in use.
const PhotoBuffer& RoomPicture() {
    static const PhotoBuffer picture = [] {
        sim::SimOptions options;
        options.still = true;
        sim::CRobot robot(options);
        PhotoBuffer decoded{};
        DecodeCameraFrame(decoded, robot.CameraFrame().subspan<0, kCameraFrameSize>());
        return decoded;
    }();
    return picture;
}

struct Watcher {
    Watcher(const std::string& host, const PhoneKeys& keys)
        : socket(QString::fromStdString("http://" + host)), signer(keys.key) {}
    QWebSocket socket;
    CPageSigner signer;
    int pictures = 0;
};

void TickWithPhones(benchmark::State& state, int phones, bool on) {
    CPhoneRemote remote(g_drive, BenchRandom());
    std::vector<std::unique_ptr<Watcher>> watchers;
    if (on) {
        if (!remote.TurnOn(kAddress, 0).empty()) {
            state.SkipWithError("cannot listen");
            return;
        }
        const std::string host = std::string(kAddress) + ':' + std::to_string(remote.Port());
        for (int i = 0; i < phones; ++i) {
            const auto keys = PairPhone(remote.PairingAddressFor(kAddress));
            if (!keys) {
                state.SkipWithError("cannot pair");
                return;
            }
            auto watcher = std::make_unique<Watcher>(host, *keys);
            Watcher* raw = watcher.get();
            QObject::connect(
                &raw->socket, &QWebSocket::binaryMessageReceived, [raw](const QByteArray& bytes) {
                    ++raw->pictures;
                    std::uint32_t number = 0;
                    for (int b = 0; b < 4; ++b)
                        number |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[1 + b]))
                                  << (8 * b);
                    raw->socket.sendTextMessage(
                        QString::fromStdString(raw->signer.Sign("shown " + std::to_string(number))));
                });
            QNetworkRequest request(QUrl(QString::fromStdString("ws://" + host + "/ws")));
            request.setRawHeader("Cookie", QByteArray::fromStdString(keys->cookie));
            raw->socket.open(request);
            watchers.push_back(std::move(watcher));
        }
        const auto connected = [&] {
            const auto listed = remote.Phones();
            return std::count_if(listed.begin(), listed.end(),
                                 [](const PhoneSummary& p) { return p.connected; });
        };
        if (!QTest::qWaitFor([&] { return connected() == phones; }, 5000)) {
            state.SkipWithError("phones did not connect");
            return;
        }
    }
    const PhotoBuffer& picture = RoomPicture();
    RobotStatus status{80, 420, true};
    int sent = 0;
    for (auto _ : state) {
        PanelTick tick;
        tick.picture = &picture;
        tick.lastPicture = TickClockNow();
        tick.status = status;
        remote.TakeTick(tick);
        state.PauseTiming();
        ++sent;
        (void)QTest::qWaitFor(
            [&] {
                for (const auto& watcher : watchers)
                    if (watcher->pictures < sent)
                        return false;
                return true;
            },
            2000);
        QCoreApplication::processEvents(); // the "shown" answers are read
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

struct Entry {
    const char* name;
    int phones;
    bool on;
};

constexpr Entry kEntries[] = {
    {"remote off", 0, false},
    {"no phone", 0, true},
    {"1 phone", 1, true},
    {"4 phones", 4, true},
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    for (const Entry& entry : kEntries)
        benchmark::RegisterBenchmark(
            entry.name, [entry](benchmark::State& state) { TickWithPhones(state, entry.phones, entry.on); })
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(kTicks)
            ->ComputeStatistics(kFastest, Fastest);
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    const auto none = times->find(kEntries[1].name);
    if (none == times->end())
        return 0;
    std::fprintf(stderr,
                 "\nFastest repetition in processor time per tick, and the increase over no phone:\n");
    for (const Entry& entry : kEntries)
        if (const auto found = times->find(entry.name); found != times->end())
            std::fprintf(stderr, "  %-12s %8.1f us  %+8.1f us  %6.2fx\n", entry.name, found->second / 1e3,
                         (found->second - none->second) / 1e3, found->second / none->second);
    return 0;
}
