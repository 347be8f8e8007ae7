/*
 * Decides how a button title is coloured and how much room it takes. The two result tests classify
 * the text, MVTempoDisplayTitleFor turns their answers into a base colour and accent ranges, and
 * the last three functions turn measured text sizes into a frame or a button size. Nothing is
 * remembered between calls, so a caller asks again when the title, enabled state or colours
 * change.
 */
#include "ui/panels/MVTempoTitleStyling.h"

#include <cmath>

#include "ui/panels/MVVerticallyCenteredLabel.h"

QFont MVTempoChromeButtonFont()
{
    QFont font = MVVerticallyCenteredLabelDefaultFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

bool MVTempoTitleUsesKeyResultStyling(const QString& title, bool enabled)
{
    if (!enabled || title.isEmpty()) {
        return false;
    }
    return title.contains(QStringLiteral(" / ")) && title.contains(QStringLiteral("Hz"));
}

bool MVTempoTitleUsesLoudnessResultStyling(const QString& title, bool enabled)
{
    if (!enabled || title.isEmpty()) {
        return false;
    }
    for (const char* marker : {"LUFS", "dBTP", "LRA:", " LU"}) {
        if (title.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

MVTempoDisplayTitle MVTempoDisplayTitleFor(const QString& text, bool enabled, const MVThemeColor& color,
    const MVThemeColor& secondaryColor, const MVThemeColor& accent)
{
    MVTempoDisplayTitle title{text, color, accent, {}};
    // A disabled title fails both tests, so it keeps the plain colour and gets no accent ranges.
    const bool loudness = MVTempoTitleUsesLoudnessResultStyling(text, enabled);
    const bool key = MVTempoTitleUsesKeyResultStyling(text, enabled);
    if (!loudness && !key) {
        return title;
    }
    title.baseColor = secondaryColor;
    if (loudness) {
        for (const char* label : {"I:", "S:", "M:", "TP:", "LRA:"}) {
            const QLatin1String marker(label);
            // Only the first match counts: "I:-14.2 LUFS" yields the range (0, 2).
            const qsizetype at = text.indexOf(marker);
            if (at >= 0) {
                title.accentRanges.emplace_back(int(at), int(marker.size()));
            }
        }
        return title;
    }
    const QString letters = QStringLiteral("ABCDEFGabcdefg");
    // Starts at 1 because an accidental needs a letter before it. "F# / D#m · 440Hz" yields (1, 1)
    // and (6, 1).
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool accidental = c == u'#' || c == u'b' || c == QChar(0x266D) || c == QChar(0x266F);
        if (accidental && letters.contains(text.at(i - 1))) {
            title.accentRanges.emplace_back(int(i), 1);
        }
    }
    return title;
}

QRectF MVTempoActionTitleFrame(QSizeF bounds, double textHeight)
{
    // Bounds of 60 × 19 with a text height of 13.4 give h = 14, y = 2 and the frame (8, 2, 44,
    // 14).
    const double h = std::max(std::ceil(textHeight), 1.0);
    const double y = std::floor((bounds.height() - h) * 0.5);
    const double width = std::max(bounds.width() - 16, 1.0);
    const double left = 8;
    const double right = std::ceil(left + width);
    const double bottom = std::ceil(y + h);
    return {left, y, right - left, bottom - y};
}

QSizeF MVTempoActionButtonIntrinsicSize(double textWidth, double textHeight)
{
    // The 16 matches the 8 left free on each side by MVTempoActionTitleFrame. Text up to 13 high
    // gets the minimum height of 19.
    return {std::ceil(textWidth) + 16, std::max(std::ceil(textHeight) + 6, 19.0)};
}

QSizeF MVTempoInlineLinkButtonIntrinsicSize(double textWidth, double textHeight)
{
    return {std::ceil(textWidth) + 2, std::ceil(textHeight)};
}
