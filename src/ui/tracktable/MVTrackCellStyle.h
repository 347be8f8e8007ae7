#pragma once

// Each track-table column's cell font, alignment and insets. GUI thread (fonts need the
// application's font).

#include <QFont>
#include <cstdint>
#include <string_view>

#include "tracklist/MVTrackColumnCatalog.h"

// Cell fonts, sizes in device-independent pixels. "Monospaced digits": the system font when its
// digits share one advance, else the fixed font.
QFont MVFontForTableColumnIdentifier(std::string_view columnIdentifier);
int64_t MVAlignmentForTableColumnIdentifier(std::string_view columnIdentifier);
MVTrackTextLayoutMetrics MVContentInsetsForTableColumnIdentifier(std::string_view columnIdentifier);
// How far the track table's first column keeps the now-playing symbol (and so the title after
// it) from the list panel's rim, which lies over the list's first pixels.
inline constexpr double MVTrackNameRimClearance = 4;
// Whether every decimal digit of the font has the same advance.
bool MVFontHasEqualDigitAdvances(const QFont& font);
