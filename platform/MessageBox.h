// SPDX-License-Identifier: MIT
// The one kind of message box the program shows: modal, warning icon, one OK button, captioned with the
// application name and owned by the main window when there is one.
#pragma once

void AfxMessageBox(const char* text);
