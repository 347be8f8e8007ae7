/*
 * Draws and colours the note editor. applyEditingAppearance derives the fill and outline from the
 * text colour, stores them and puts the text and selection colours in the palette; paintEvent then
 * draws the box from the stored colours and leaves the text to QLineEdit. A change of appearance
 * shows only after applyEditingAppearance is called again.
 */
#include "ui/tracktable/MVTrackNoteTextField.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "services/MVThemeManager.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/tracktable/MVListTableCellView.h"

namespace {

QColor rgba(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

} // namespace

// Ascent 12.4 and descent 3.2 give ceil(15.6) + 2 = 18, just the minimum; 15 and 4.3 give
// ceil(19.3) + 2 = 22.
double MVSingleLineEditorHeight(double ascent, double descent)
{
    // Qt's descent is positive: the line's full height is their sum.
    return std::max(18.0, std::ceil(ascent + std::fabs(descent)) + 2);
}

double MVSingleLineEditorHeightForFont(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return MVSingleLineEditorHeight(metrics.ascent(), metrics.descent());
}

QColor MVTrackNoteEditingTextColor(bool dark)
{
    return MVListLabelColor(dark);
}

QColor MVTrackNoteEditorFillColorForAppearance(bool dark)
{
    return dark ? rgba(1, 0.08) : rgba(1, 0.72);
}

QColor MVTrackNoteEditorStrokeColorForAppearance(bool dark)
{
    return dark ? rgba(1, 0.12) : rgba(0, 0.08);
}

// For light text `dark` has no say: white text has luminance 1, so it gets the black fill in
// either appearance.
QColor MVTrackNoteResolvedEditorFillColor(const QColor& textColor, bool dark)
{
    return MVListRelativeLuminance(textColor) >= 0.82 ? rgba(0, 0.28) : MVTrackNoteEditorFillColorForAppearance(dark);
}

QColor MVTrackNoteResolvedEditorStrokeColor(const QColor& textColor, bool dark)
{
    return MVListRelativeLuminance(textColor) >= 0.82 ? rgba(1, 0.16) : MVTrackNoteEditorStrokeColorForAppearance(dark);
}

MVTrackNoteTextField::MVTrackNoteTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("TrackNoteField"));
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    setTextMargins(4, 0, 4, 0);
    applyEditingAppearance(false);
}

void MVTrackNoteTextField::applyEditingAppearance(bool dark)
{
    m_dark = dark;
    const QColor text = MVTrackNoteEditingTextColor(dark);
    m_fill = MVTrackNoteResolvedEditorFillColor(text, dark);
    m_stroke = MVTrackNoteResolvedEditorStrokeColor(text, dark);
    QColor selection = MVQColor(MVThemeManager::sharedManager().accentSelectionColor());
    selection.setAlphaF(0.22f);
    QPalette palette = this->palette();
    // All three groups are set, so the colours stay the same when the window loses focus or the
    // field is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The box is painted by the field itself; the line edit's own panel stays clear.
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    setPalette(palette);
    update();
}

void MVTrackNoteTextField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // A 1-pixel pen is centred on its path. Inset by half a pixel, the outline of a
        // 100-pixel-wide field runs from 0.5 to 99.5 and is not cut off at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(m_stroke, 1));
        painter.setBrush(m_fill);
        painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    }
    // Runs after the block above has ended its painter, since a widget takes one active painter at
    // a time, and draws the text over the box.
    QLineEdit::paintEvent(event);
}
