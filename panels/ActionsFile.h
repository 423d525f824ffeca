// SPDX-License-Identifier: MIT
// The actions file: named command sequences for the robot's model, read into the Complex panel's Perform
// list when the panel opens, and sent piece by piece when the user performs one.
#pragma once

#include "platform/Dialog.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Named by the robot's model, looked up in the current directory, then in the settings folder: ACTIONS7.TXT
// for model 7, ACTIONS-1.TXT when the model cannot be asked.
inline constexpr const char* kActionsFileFormat = "ACTIONS%d.TXT";
inline constexpr const char* kBadActionLineMessage = "Bad line in ACTIONS*.TXT file";
// Only the first bad lines are shown, each with its two boxes; one box then counts the rest.
inline constexpr int kMostBadActionLinesShown = 5;
inline constexpr const char* kOneMoreBadActionLineMessage =
    "1 more bad line in ACTIONS*.TXT file was skipped";
inline constexpr const char* kMoreBadActionLinesFormat =
    "%d more bad lines in ACTIONS*.TXT file were skipped";
// Only a regular file is read (a named pipe or a device counts as missing), and only this much of it.
inline constexpr std::size_t kMostActionsFileBytes = 1 << 20;
inline constexpr const char* kActionsFileCutMessage =
    "ACTIONS*.TXT file is longer than 1 MiB\nThe rest of it was left unread";
inline constexpr char kActionPieceSeparator = ';';

// Appends one item per action to the list, in file order, and leaves the list with no selection. A missing
// file leaves the list empty; each of the first five bad lines shows two message boxes, the notice and then
// the line, and one box counts the bad lines after those. A file cut at its first MiB says so in one box,
// and its last, partly read line is left out with the rest.
// namedFile is the file the command line named; empty, the file is ACTIONSn.TXT in the current directory,
// or failing that in the settings folder, so that a program started from the desktop menu (whose current
// directory is the home folder) finds one kept with the settings.
//
// Ownership: each item's data is a heap copy of its command text (new[]), owned by the item, because the
// list control carries one pointer-sized value per item and nothing else. FreeActionTexts must run before
// the list's window goes; the Complex panel calls it on WM_DESTROY.
void LoadActionsFile(CComboBox performList, const std::string& namedFile = {});

// The same in two steps, so that the file is read off the UI thread: what the file for the robot's model
// holds (model -1 when it could not be asked), then the list filled and the boxes shown from it.
struct ActionsFileContents {
    struct Line {
        bool bad = false;
        std::string name; // a bad line: the line as read
        std::string text;
    };
    std::vector<Line> lines; // actions, and the bad lines that get boxes, in file order
    int badLines = 0;
    bool truncated = false;
};
ActionsFileContents ReadActionsFile(int model, const std::string& namedFile = {});
void FillPerformList(CComboBox performList, const ActionsFileContents& contents);
void FreeActionTexts(CComboBox performList);
// The command text of an item; null when the index is no item's or the item has no text.
const char* ActionTextAt(CComboBox performList, int index);

// Sends each ';'-separated piece through the drive owner, in order, the empty ones as empty texts, each whole
// however long. The command log names the action ("actions: Dance").
void SendCommandSequence(const char* text, std::string_view name = {});
