/*
 * Picks the font, alignment and insets of a table cell from its column identifier. Alignment and
 * insets start from the column catalog's metrics, and the sidebar and title columns then replace
 * some of the insets. Fonts start from the application's font and differ in size and weight, and
 * columns of digits may switch to the fixed font.
 */
#include "ui/tracktable/MVTrackCellStyle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <cmath>

#include "tracklist/MVTrackDisplayTexts.h"

bool MVFontHasEqualDigitAdvances(const QFont& font)
{
    // Digits are measured against '0' with a tolerance of 0.01 pixel: advances of 6.60 and 6.605
    // count as equal, while 6.60 and 5.80 do not and end the loop.
    const QFontMetricsF metrics(font);
    const qreal first = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - first) > 0.01) {
            return false;
        }
    }
    return true;
}

namespace {

QFont sizedFont(QFont font, int pixels, QFont::Weight weight)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

bool isMonospacedDigitColumn(std::string_view column)
{
    return MVTrackColumnUsesTechnicalCenteredLayout(column) || column == MVTrackDurationColumnIdentifier;
}

} // namespace

QFont MVFontForTableColumnIdentifier(std::string_view column)
{
    const QFont system = QGuiApplication::font();
    if (column == MVPlaylistSidebarColumnIdentifier) {
        return sizedFont(system, 13, QFont::DemiBold);
    }
    if (column == MVTrackRecordingDeviceColumnIdentifier) {
        return sizedFont(system, 11, QFont::Medium);
    }
    if (isMonospacedDigitColumn(column)) {
        // Decided once: the answer depends only on the installed fonts.
        static const bool systemDigitsAreEven = MVFontHasEqualDigitAdvances(sizedFont(system, 11, QFont::Medium));
        return sizedFont(
            systemDigitsAreEven ? system : QFontDatabase::systemFont(QFontDatabase::FixedFont), 11, QFont::Medium);
    }
    return sizedFont(system, 12, QFont::Medium);
}

int64_t MVAlignmentForTableColumnIdentifier(std::string_view column)
{
    return MVTrackTextLayoutMetricsForColumnIdentifier(column).alignment;
}

MVTrackTextLayoutMetrics MVContentInsetsForTableColumnIdentifier(std::string_view column)
{
    if (column == MVPlaylistSidebarColumnIdentifier) {
        return {MVTrackTextLayoutMetricsForColumnIdentifier(column).alignment, 0, 11, 0, 24};
    }
    // Works on a copy, so only this result changes: the title's left inset becomes 16 + 4 = 20 and
    // its other insets stay as the catalog gives them.
    MVTrackTextLayoutMetrics metrics = MVTrackTextLayoutMetricsForColumnIdentifier(column);
    if (column == MVTrackNameColumnIdentifier) {
        // The title starts after the now-playing symbol's box, moved off the rim.
        metrics.left = 16 + MVTrackNameRimClearance;
    }
    return metrics;
}
