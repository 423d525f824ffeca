// SPDX-License-Identifier: MIT
// A wave output for tests: it plays nothing and keeps a copy of what was written; the test reports buffers
// finished by hand, from whichever thread it likes. While a ManualWaveOut exists, waveOutOpen opens it.
#pragma once

#include "platform/WaveOut.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ManualWaveOut {
  public:
    ManualWaveOut();
    ~ManualWaveOut();
    ManualWaveOut(const ManualWaveOut&) = delete;
    ManualWaveOut& operator=(const ManualWaveOut&) = delete;

    // Opens fail as if the machine had no sound device.
    void SetNoDevice(bool noDevice);
    // The preparation or write with this number (from 0, counted over this object's life) fails with result.
    void FailPrepare(int index, MMRESULT result);
    void FailWrite(int index, MMRESULT result);
    // Runs on the closing thread as the output closes, so a test can see what else was done by then.
    void OnClose(std::function<void()> hook);

    bool IsOpen() const;
    int Opens() const;
    int Closes() const;
    // Resets so far; each reports every buffer outstanding then finished.
    int Resets() const;
    WAVEFORMATEX Format() const; // of the last open
    // Buffers written and not yet finished by the test.
    int Outstanding() const;
    // The most buffers that were ever outstanding at once.
    int MostOutstanding() const;
    // Every buffer's bytes in the order written, kept after it is finished and after the output is closed.
    std::vector<std::vector<std::uint8_t>> Written() const;

    // Reports the oldest outstanding buffer finished, on the calling thread; false when none is outstanding.
    bool FinishOldest();
    // Finishes buffers until none is outstanding; the result is how many.
    int FinishAll();

    struct State;

  private:
    std::shared_ptr<State> m_state;
};
