#pragma once

// How the analysis buttons write their titles: the 11.2-point semibold font, the result tests
// (a key result such as "F# / D#m · 440Hz", a loudness result such as "I:-14.2 LUFS"), the
// characters a result tints in the accent, and the title frame and intrinsic sizes of the
// tempo action button and the inline link button. Pure functions; GUI thread for the font.

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <utility>
#include <vector>

#include "services/MVThemeManager.h"

// The system font at 11.2 points, semibold (sizes are device-independent pixels).
QFont MVTempoChromeButtonFont();

// Both answer false for a disabled button or an empty title.
// Key: contains " / " and "Hz" (case-sensitive).
bool MVTempoTitleUsesKeyResultStyling(const QString& title, bool enabled);
// Loudness: contains "LUFS", "dBTP", "LRA:" or " LU".
bool MVTempoTitleUsesLoudnessResultStyling(const QString& title, bool enabled);

// A title with its colours: the base colour for the whole text and the accent over the ranges
// (UTF-16 start, length).
struct MVTempoDisplayTitle {
    QString text;
    MVThemeColor baseColor;
    MVThemeColor accentColor;
    std::vector<std::pair<int, int>> accentRanges;
};
// The plain title in `color`; a result title in `secondaryColor` with, for loudness (tested
// first), the first occurrence of each of "I:", "S:", "M:", "TP:", "LRA:" in the accent, and
// for a key every "#", "b", "♭" or "♯" after the first character that directly follows one
// of "ABCDEFGabcdefg".
MVTempoDisplayTitle MVTempoDisplayTitleFor(const QString& text, bool enabled, const MVThemeColor& color,
    const MVThemeColor& secondaryColor, const MVThemeColor& accent);

// x 8, y floor((height − h) / 2) with h = ceil(text height) at least 1, width at least 1
// (bounds width − 16); expanded to whole points. Ignores the bounds' origin.
QRectF MVTempoActionTitleFrame(QSizeF bounds, double textHeight);
// (ceil(text width) + 16, max(ceil(text height) + 6, 19)).
QSizeF MVTempoActionButtonIntrinsicSize(double textWidth, double textHeight);
// (ceil(text width) + 2, ceil(text height)).
QSizeF MVTempoInlineLinkButtonIntrinsicSize(double textWidth, double textHeight);
