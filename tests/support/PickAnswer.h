// SPDX-License-Identifier: MIT
// Plays the user in start-up tests: answers the pick dialog (address typed, audio ticked or not, a panel
// chosen) and leaves any panel that opens at once with Exit, noting which one it was.
#pragma once

#include "platform/Dialog.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"

#include <QTest>

#include <array>
#include <cstdint>
#include <vector>

struct PickAnswer {
    std::array<std::uint8_t, 4> address;
    int button = pick::kSimple;
    bool audio = false;
    bool pressEnter = false; // Enter in an octet field instead of the button
};

inline void AnswerModalDialog(CDialog& dialog, const PickAnswer& answer, std::vector<int>& panelsOpened) {
    if (dialog.TemplateId() != IDD_PICK) {
        panelsOpened.push_back(dialog.TemplateId());
        ClickControl(dialog, panel::kExit);
        return;
    }
    const int octets[] = {pick::kOctet1, pick::kOctet2, pick::kOctet3, pick::kOctet4};
    for (std::size_t i = 0; i < answer.address.size(); ++i)
        dialog.SetDlgItemInt(octets[i], answer.address[i], false);
    if (answer.audio)
        ClickControl(dialog, pick::kAudioEnabled);
    if (answer.pressEnter)
        QTest::keyClick(dialog.GetDlgItem(pick::kOctet2)->GetSafeHwnd(), Qt::Key_Return);
    else
        ClickControl(dialog, answer.button);
}
