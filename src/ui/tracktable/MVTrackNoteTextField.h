#pragma once

// The editor of the track table's "track-notes" column: a frameless one-line QLineEdit with
// centred text that, while it edits, shows as a small rounded box (corners of 4 pixels, a
// translucent fill and a 1-pixel outline) and styles its selection in the accent colour at
// 0.22. The colours follow the text colour: a light text (a dark appearance) gets a darkening
// box with a faint light outline, a dark text the appearance's nearly white box.
// GUI thread only.

#include <QColor>
#include <QFont>
#include <QLineEdit>

// max(18, ceil(ascent + descent) + 2); the font's own metrics, or the 13-pixel system font's.
double MVSingleLineEditorHeight(double ascent, double descent);
double MVSingleLineEditorHeightForFont(const QFont& font);
// The system label colour.
QColor MVTrackNoteEditingTextColor(bool dark);
// Dark: white at 0.08; light: white at 0.72.
QColor MVTrackNoteEditorFillColorForAppearance(bool dark);
// Dark: white at 0.12; light: black at 0.08.
QColor MVTrackNoteEditorStrokeColorForAppearance(bool dark);
// A text colour of relative luminance 0.82 or more: black at 0.28; else the appearance's fill.
QColor MVTrackNoteResolvedEditorFillColor(const QColor& textColor, bool dark);
// A text colour of relative luminance 0.82 or more: white at 0.16; else the appearance's outline.
QColor MVTrackNoteResolvedEditorStrokeColor(const QColor& textColor, bool dark);

class MVTrackNoteTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit MVTrackNoteTextField(QWidget* parent = nullptr);

    // Colours for the appearance: the editing text colour, the box and the selection.
    void applyEditingAppearance(bool dark);
    bool isDarkAppearance() const { return m_dark; }
    const QColor& boxFillColor() const { return m_fill; }
    const QColor& boxStrokeColor() const { return m_stroke; }
    static constexpr double cornerRadius = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dark = false;
    QColor m_fill;
    QColor m_stroke;
};
