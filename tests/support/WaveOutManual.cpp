// SPDX-License-Identifier: MIT
// The test output: written buffers wait in a queue until the test finishes them.
#include "tests/support/WaveOutManual.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace {
// Stands in for a sound device by holding each written buffer until a test finishes it. The
// constructor installs a factory that makes a ManualDevice on open, and writes put headers in its
// queue. FinishOldest or a reset takes headers out and passes them to Finish. The test's object,
// the factory and the device share one State under its mutex, so the counters and copied bytes
// outlast any single open. Finish and the close hook run with that mutex released, because they
// may call back into code that locks it.
class ManualDevice;
}

struct ManualWaveOut::State {
    mutable std::mutex mutex;
    std::condition_variable reportsDone;
    bool noDevice = false;
    std::map<int, MMRESULT> prepareFailures;
    std::map<int, MMRESULT> writeFailures;
    int prepares = 0;
    int writes = 0;
    int opens = 0;
    int closes = 0;
    int resets = 0;
    int mostOutstanding = 0;
    int reporting = 0; // finishes under way outside the lock
    std::function<void()> closeHook;
    WAVEFORMATEX format{};
    // Not owned: the opener holds the device. Null while closed, which also makes FinishOldest
    // return false.
    ManualDevice* device = nullptr;
    std::deque<WAVEHDR*> queue;
    std::vector<std::vector<std::uint8_t>> written;
};

namespace {

class ManualDevice final : public WaveOutDevice {
  public:
    ManualDevice(std::shared_ptr<ManualWaveOut::State> state, WAVEOUTPROC callback, std::uintptr_t instance)
        : WaveOutDevice(callback, instance), m_state(std::move(state)) {}

    using WaveOutDevice::Finish;

  protected:
    MMRESULT CheckPrepare(const WAVEHDR&) override {
        std::lock_guard lock(m_state->mutex);
        // The number is used up whether or not the call fails. After FailPrepare(1, r), the calls
        // look up 0, 1 and 2, and only the second returns r.
        const auto failure = m_state->prepareFailures.find(m_state->prepares++);
        return failure == m_state->prepareFailures.end() ? MMSYSERR_NOERROR : failure->second;
    }

    MMRESULT Enqueue(WAVEHDR& header) override {
        std::lock_guard lock(m_state->mutex);
        const auto failure = m_state->writeFailures.find(m_state->writes++);
        // A refused write leaves no trace in the queue or in the copied bytes, but still counts as
        // a write.
        if (failure != m_state->writeFailures.end())
            return failure->second;
        m_state->queue.push_back(&header);
        m_state->written.emplace_back(header.lpData, header.lpData + header.dwBufferLength);
        // Outstanding() is inherited from WaveOutDevice; ManualWaveOut's function of that name
        // would lock this mutex again and deadlock.
        m_state->mostOutstanding = std::max(m_state->mostOutstanding, Outstanding());
        return MMSYSERR_NOERROR;
    }

    // A reset reports every queued buffer at once, on the resetting thread.
    MMRESULT Discard() override {
        std::deque<WAVEHDR*> dropped;
        {
            std::lock_guard lock(m_state->mutex);
            ++m_state->resets;
            // Emptying the queue under the lock gives each header to one finisher only, even if
            // FinishOldest runs on another thread.
            dropped.swap(m_state->queue);
        }
        for (WAVEHDR* header : dropped)
            Finish(*header);
        return MMSYSERR_NOERROR;
    }

    // A report still under way on a test thread must end before the device goes away.
    void Stop() override {
        std::function<void()> hook;
        {
            std::unique_lock lock(m_state->mutex);
            // Waits for FinishOldest calls that already hold the device pointer. Closing from
            // inside such a report would wait forever, since its own count is still up.
            m_state->reportsDone.wait(lock, [this] { return m_state->reporting == 0; });
            m_state->device = nullptr;
            ++m_state->closes;
            // Copied so that it can run unlocked; by then IsOpen is false and this close is
            // counted.
            hook = m_state->closeHook;
        }
        if (hook)
            hook();
    }

  private:
    std::shared_ptr<ManualWaveOut::State> m_state;
};

} // namespace

ManualWaveOut::ManualWaveOut() : m_state(std::make_shared<State>()) {
    SetWaveOutFactory([state = m_state](const WAVEFORMATEX& format, WAVEOUTPROC callback,
                                        std::uintptr_t instance) -> std::unique_ptr<WaveOutDevice> {
        std::lock_guard lock(state->mutex);
        // One device at a time: a second open fails until Stop clears the pointer, and failed
        // opens are not counted.
        if (state->noDevice || state->device != nullptr)
            return nullptr;
        auto device = std::make_unique<ManualDevice>(state, callback, instance);
        state->device = device.get();
        state->format = format;
        ++state->opens;
        return device;
    });
}

ManualWaveOut::~ManualWaveOut() {
    // A device still open keeps State alive through its own shared pointer.
    SetWaveOutFactory(nullptr);
}

void ManualWaveOut::SetNoDevice(bool noDevice) {
    std::lock_guard lock(m_state->mutex);
    m_state->noDevice = noDevice;
}

void ManualWaveOut::FailPrepare(int index, MMRESULT result) {
    std::lock_guard lock(m_state->mutex);
    m_state->prepareFailures[index] = result;
}

void ManualWaveOut::FailWrite(int index, MMRESULT result) {
    std::lock_guard lock(m_state->mutex);
    m_state->writeFailures[index] = result;
}

void ManualWaveOut::OnClose(std::function<void()> hook) {
    std::lock_guard lock(m_state->mutex);
    m_state->closeHook = std::move(hook);
}

bool ManualWaveOut::IsOpen() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->device != nullptr;
}

int ManualWaveOut::Opens() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->opens;
}

int ManualWaveOut::Closes() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->closes;
}

WAVEFORMATEX ManualWaveOut::Format() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->format;
}

int ManualWaveOut::Resets() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->resets;
}

int ManualWaveOut::Outstanding() const {
    std::lock_guard lock(m_state->mutex);
    // A buffer whose report is still running is no longer counted, as it left the queue first.
    return static_cast<int>(m_state->queue.size());
}

int ManualWaveOut::MostOutstanding() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->mostOutstanding;
}

std::vector<std::vector<std::uint8_t>> ManualWaveOut::Written() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->written;
}

bool ManualWaveOut::FinishOldest() {
    ManualDevice* device = nullptr;
    WAVEHDR* header = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->device == nullptr || m_state->queue.empty())
            return false;
        device = m_state->device;
        header = m_state->queue.front();
        m_state->queue.pop_front();
        // Raised under the same lock that took the pointer, so Stop cannot slip in between and let
        // the device go.
        ++m_state->reporting;
    }
    device->Finish(*header);
    {
        std::lock_guard lock(m_state->mutex);
        --m_state->reporting;
    }
    m_state->reportsDone.notify_all();
    return true;
}

int ManualWaveOut::FinishAll() {
    int finished = 0;
    // Buffers written by a report are finished too: with two queued and one more written
    // meanwhile, the result is 3.
    while (FinishOldest())
        ++finished;
    return finished;
}
