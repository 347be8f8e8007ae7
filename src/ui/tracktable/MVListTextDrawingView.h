#pragma once

// One line of list text drawn by hand, as a value: the text truncated at its end and centred
// vertically in the bounds shrunk by the insets, and up to three decorations: a leading symbol
// (the now-playing mark), a leading accent bar (a managed playlist) and a row of overlapping
// tag dots. A table of 100,000 rows keeps no widget per cell: the cell delegate keeps a few of
// these values and paints them.
//
// Every setter answers whether the value changed; an equal value changes nothing, so a pass
// that sets the same colours again repaints nothing. Coordinates are Qt's (y grows down);
// sizes are device-independent pixels. GUI thread only.

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

// Insets in the order top, left, bottom, right.
struct MVEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const MVEdgeInsets&) const = default;
};

// The font of list text that has no font of its own: the system font, 13 pixels, regular.
QFont MVListDefaultFont();

class MVListTextDrawingView {
public:
    MVListTextDrawingView();

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    const QColor& textColor() const { return m_textColor; }
    const QString& leadingSymbolText() const { return m_leadingSymbolText; }
    const QColor& leadingSymbolColor() const { return m_leadingSymbolColor; }
    double leadingSymbolWidth() const { return m_leadingSymbolWidth; }
    double leadingSymbolHorizontalOffset() const { return m_leadingSymbolHorizontalOffset; }
    const std::optional<QColor>& leadingAccentBarColor() const { return m_leadingAccentBarColor; }
    double leadingAccentBarWidth() const { return m_leadingAccentBarWidth; }
    const std::vector<QColor>& indicatorColors() const { return m_indicatorColors; }
    double indicatorDiameter() const { return m_indicatorDiameter; }
    double indicatorSpacing() const { return m_indicatorSpacing; }
    // The horizontal part of a Qt alignment.
    int alignment() const { return m_alignment; }
    const MVEdgeInsets& textInsets() const { return m_textInsets; }

    bool setText(const QString& text);
    // An invalid font or colour is ignored: the current one stays.
    bool setFont(const QFont& font);
    bool setTextColor(const QColor& color);
    bool setLeadingSymbolText(const QString& text);
    bool setLeadingSymbolColor(const QColor& color);
    bool setLeadingSymbolWidth(double width);
    bool setLeadingSymbolHorizontalOffset(double offset);
    // None removes the bar.
    bool setLeadingAccentBarColor(const std::optional<QColor>& color);
    bool setLeadingAccentBarWidth(double width);
    bool setAlignment(int alignment);
    bool setIndicatorColors(const std::vector<QColor>& colors);
    bool setIndicatorDiameter(double diameter);
    bool setIndicatorSpacing(double spacing);
    bool setTextInsets(const MVEdgeInsets& insets);

    // The bounds shrunk by the insets; the text and the dots use it.
    QRectF contentRect(const QRectF& bounds) const;
    // Draws everything into `bounds`: bar, symbol, dots, text (in that order). A right-to-left
    // painter mirrors the parts across the bounds; a text whose first strong character reads
    // left to right keeps its order there.
    void paint(QPainter& painter, const QRectF& bounds) const;

    // Where the parts go, for the painter and for tests, from the leading (left) edge; none when
    // the part is not drawn.
    std::optional<QRectF> accentBarRect(const QRectF& bounds) const;
    std::optional<QRectF> leadingSymbolBox(const QRectF& bounds) const;
    std::optional<QRectF> textRect(const QRectF& bounds) const;
    // The text as drawn: one line, elided at its end.
    QString displayedText(const QRectF& bounds) const;

private:
    // The last line laid out, so that painting the same cell again shapes no text.
    struct Layout {
        QString text;
        QFont font;
        double width = -1;
        QString elided;
        // Shaped once; painting it again lays nothing out.
        QStaticText shaped;
        double advance = 0;
        double ascent = 0;
        double lineHeight = 0;
    };
    const Layout& mv_layout(double width) const;

    mutable Layout m_layout;
    QString m_text;
    QFont m_font;
    QColor m_textColor;
    QString m_leadingSymbolText;
    QColor m_leadingSymbolColor;
    double m_leadingSymbolWidth = 0;
    double m_leadingSymbolHorizontalOffset = 0;
    std::optional<QColor> m_leadingAccentBarColor;
    double m_leadingAccentBarWidth = 0;
    std::vector<QColor> m_indicatorColors;
    double m_indicatorDiameter = 8;
    double m_indicatorSpacing = 4;
    int m_alignment = 0;
    MVEdgeInsets m_textInsets;
};

// The dot squares of a row of tag dots in `rect`, first colour first; empty when nothing is
// drawn. The diameter is at least 4; neighbouring left edges are max(2, min(spacing, d − 1))
// apart; the row is centred on whole pixels and may extend beyond `rect`.
std::vector<QRectF> MVStackedFinderTagIndicatorRects(size_t count, double diameter, double spacing, const QRectF& rect);
// Draws them from the last colour to the first, each filled and outlined in white at 0.98.
void MVDrawStackedFinderTagIndicators(
    QPainter& painter, const std::vector<QColor>& colors, double diameter, double spacing, const QRectF& rect);
