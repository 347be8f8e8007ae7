#pragma once

// The subtitle window's face: a dark translucent panel with rounded corners showing the
// current subtitle or lyric as large, centred, white semibold text, its size following the
// panel and the amount of text. A text is laid out when it or the panel's size changes, within
// fixed bounds, so that a repaint only draws lines (a cue of megabytes costs no more). A press on the panel moves the
// window; dropped files go to the owner's validator and handler (the window takes appearance presets only). GUI thread
// only.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

#include "ui/controls/MVDropHostingView.h"

inline constexpr double MVSubtitleMaximumFontSize = 88;
inline constexpr double MVSubtitleMinimumFontSize = 6;
// The most of a cue's text that is ever measured or laid out (UTF-16 units and lines): more
// than the largest panel shows at the smallest size; a longer text ends in "…".
inline constexpr qsizetype MVSubtitleMaximumShownLength = 2000;
inline constexpr qsizetype MVSubtitleMaximumShownLines = 40;

// The text cut to those bounds (at a character boundary, "…" added where it was cut).
QString MVSubtitleBoundedText(const QString& text);

// The rectangle the text may use: the bounds less 4 % of the width (4 to 24) at each side and
// 8 % of the height (3 to 18) at top and bottom, each rounded down.
QRectF MVSubtitleTextContentRect(const QRectF& bounds);

// The font size (device-independent pixels) for `text` in an area: the smaller of what the
// height allows for its non-empty lines (1.45 lines per size) and what the width allows for
// its longest line, each character 0.92 em — East Asian wide and full-width characters
// 1.09 units, about an em; 6 to 88. With `font` the widest line is also measured in the
// chosen size, which comes down a point at a time until it fits.
double MVSubtitleFontSizeForText(const QString& text, QSizeF area, const QFont* font = nullptr);

class MVSubtitleDisplayView : public MVDropHostingView {
    Q_OBJECT

public:
    explicit MVSubtitleDisplayView(QWidget* parent = nullptr);

    const QString& subtitleText() const { return m_text; }
    // An equal text does nothing; another one repaints.
    void setSubtitleText(const QString& text);
    void refreshPresentation();
    // A quiet line drawn small and dim while there is no subtitle text at all (the track has no
    // cues); empty for none. Between two cues of a track the panel stays blank.
    const QString& placeholderText() const { return m_placeholder; }
    void setPlaceholderText(const QString& text);
    // How often the view asked to be repainted (tests).
    int presentationRefreshCount() const { return m_refreshCount; }

    QRectF resolvedTextContentRect() const;
    // The semibold font of the size the current text takes.
    QFont resolvedFont() const { return m_layout.font; }
    // The lines drawn, as laid out for the current text and size: wrapped at the content width,
    // as many as fit its height, the last one elided when text is left over.
    QStringList laidOutLines() const;
    // How often the text was laid out (tests: never by a repaint).
    int layoutCount() const { return m_layoutCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Line {
        QPointF origin; // the baseline's start, relative to the content rectangle's top left
        QString text;
    };
    struct Layout {
        QFont font;
        std::vector<Line> lines;
        double height = 0; // of the lines kept
    };
    // Measures and wraps the text once per text and size, never while painting.
    void mv_layOutText();

    QString m_text;
    QString m_placeholder;
    Layout m_layout;
    QSize m_layoutSize; // the size the layout was made for
    int m_refreshCount = 0;
    int m_layoutCount = 0;
};
