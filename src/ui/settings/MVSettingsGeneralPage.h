#pragma once

// The General page's free functions: the strict launch-volume parse and the pop-up fillers.
// Pop-ups are QComboBoxes whose items carry their value as item data. GUI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MVURL.h"

class QComboBox;

// Valid text is one integer (optional sign, digits) with only white space around it; the
// value is clamped to 0...100 (a number too large for the integer saturates first, so it
// clamps too). "42%", "4 2", "abc" and "" are invalid.
bool MVParseStrictVolumePercent(const std::optional<std::string>& text, int64_t* result);

// 5, 10, 15, 30, 45, 60: titled with the number, the seconds as data.
void MVPopulateTransportSeekPopupButton(QComboBox* popup);
// The languages in menu order, each titled with its own name, the code as data.
void MVPopulateLanguagePopupButton(QComboBox* popup);

// The item index whose data is `value`, or -1.
int MVSettingsPopupIndexForValue(const QComboBox* popup, int64_t value);

// A folder's path for its key-value line; "-" for a folder without a path.
std::string MVSettingsDisplayPathForFolderURL(const std::optional<MVURL>& url);
