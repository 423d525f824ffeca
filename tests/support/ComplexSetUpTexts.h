// SPDX-License-Identifier: MIT
// The texts the Complex panel sends as it opens, in order, written out as the robot must receive them.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kComplexSetUpTexts = {
    "SET _telem_array25 25",
    "KV_DIM _telem_array25 12",
    "KV_SETVARADDR _telem_array25 0 Wait",
    "KV_SETVARADDR _telem_array25 1 Batt_Rest",
    "KV_SETVARADDR _telem_array25 2 Batt_Temp",
    "KV_SETVARADDR _telem_array25 3 Body_Temp",
    "KV_SETVARADDR _telem_array25 4 Distance",
    "KV_SETVARADDR _telem_array25 5 Pink_Ball",
};
