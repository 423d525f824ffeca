// SPDX-License-Identifier: MIT
// The Complex panel: walk styles that start the robot walking, a head pad, camera and microphone settings,
// programme start and stop, named sequences from the actions file, six-channel colour detection with the
// level graph, and the robot's telemetry block read every tick.
#pragma once

#include "panels/PanelDlg.h"
#include "vision/ColorLevelGraph.h"
#include "vision/ColorView.h"

#include <string>

inline constexpr const char* kTelemetrySetupFailedMessage = "Error: failed to initialize telemetry array";

class CComplexDlg : public CPanelDlg {
  public:
    // actionsFile: the actions file to read, as the command line named it; empty to look it up.
    explicit CComplexDlg(std::string actionsFile = {});
    ~CComplexDlg() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    CColorView m_colorView;
    CColorLevelGraph m_levelGraph;

  protected:
    void AttachViews() override;
    bool SetUpPanel() override;
    void ShowTick(const TickResult& result) override;

    void OnHeadPad(int id);
    void OnSetting(int id);
    void OnStyleChange();
    void OnPerform();
    void OnRepeat();
    void OnDestroy();

  private:
    void FillStyleList();

    std::string m_actionsFile;
};
