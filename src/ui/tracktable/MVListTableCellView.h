#pragma once

// The cell of the playlist sidebar and of every track column but the notes, as the state a
// delegate configures and paints: a primary line (text, symbol, accent bar, tag dots) and a
// right-aligned trailing line, each an MVListTextDrawingView. The cell keeps a normal and a
// selected colour for its text, symbol and trailing text and switches between them, never
// blending, once the row's animated selection has reached the middle of its text.
//
// Also the colour rules the list cells, the note cell and the row presentation share.
// GUI thread only.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/tracktable/MVListTextDrawingView.h"

class QPainter;
class QWidget;

// Relative luminance of the colour in sRGB (alpha ignored).
double MVListRelativeLuminance(const QColor& color);
// True below 0.48.
bool MVListSelectionNeedsLightForeground(const QColor& color);
bool MVListLuminanceNeedsLightForeground(double luminance);
// The system label colours of a light or dark appearance.
QColor MVListLabelColor(bool dark);
QColor MVListSecondaryLabelColor(bool dark);
// White on a dark accent selection colour, else the label colour.
QColor MVListSelectedPrimaryTextColor(bool dark);
// White at 0.72 on a dark accent selection colour, else the secondary label colour at 0.92.
QColor MVListSelectedSecondaryTextColor(bool dark);
// 0 for a value that is not finite, else the value clamped to 0..1.
double MVClampedUnitProgress(double progress);
// The start colour at 0 or less, the end colour at 1 or more, else an sRGB blend.
QColor MVInterpolatedColor(const QColor& start, const QColor& end, double progress);
QColor MVManagedPlaylistAccentBarBaseColor();
// The main window chrome's decision for the widget (its own appearance, else the application's).
bool MVListAppearanceIsDark(const QWidget* widget);

// The colours a cell switches between, resolved once for an appearance and the current accent.
struct MVListCellColors {
    QColor normalText;
    QColor normalSymbol;
    QColor normalTrailingText;
    QColor selectedText;
    QColor selectedTrailingText;
    QColor accentBarBase;
    static MVListCellColors forAppearance(bool dark);
};

// What a cell asks of the row it is in.
struct MVListCellRowState {
    bool selected = false;
    // How far the selection shown by the row covers a point (row coordinates); none for a row
    // without animations (then a selected row counts as covered).
    std::function<double(QPointF)> textProgressForPoint;
};

class MVListTableCellView {
public:
    MVListTableCellView();

    MVListTextDrawingView& drawingView() { return m_drawingView; }
    const MVListTextDrawingView& drawingView() const { return m_drawingView; }
    const MVListTextDrawingView& trailingDrawingView() const { return m_trailingDrawingView; }

    const QString& displayText() const { return m_displayText; }
    const QString& trailingText() const { return m_trailingText; }
    const QFont& displayFont() const { return m_displayFont; }
    const MVEdgeInsets& contentInsets() const { return m_contentInsets; }
    const QColor& selectedTextColor() const { return m_selectedTextColor; }
    const QColor& selectedTrailingTextColor() const { return m_selectedTrailingTextColor; }

    // Plain stores; they reach the drawing values at the next configure or appearance update.
    void setLeadingSymbolText(const QString& text) { m_leadingSymbolText = text; }
    void setLeadingSymbolWidth(double width) { m_leadingSymbolWidth = width; }
    void setLeadingSymbolHorizontalOffset(double offset) { m_leadingSymbolOffset = offset; }
    void setShowsLeadingAccentBar(bool shows) { m_showsLeadingAccentBar = shows; }
    bool showsLeadingAccentBar() const { return m_showsLeadingAccentBar; }
    void setIndicatorColors(std::vector<QColor> colors) { m_indicatorColors = std::move(colors); }

    // Fills the cell for one row; an invalid font keeps the current one. Answers whether
    // anything drawn changed.
    bool configure(
        const QString& text, const QString& trailingText, const QFont& font, int alignment, const MVEdgeInsets& insets);
    // Recomputes the colours for the row's state; `cellRectInRow` places the cell in its row
    // (the centre of the text is what the selection must reach), `dark` is the appearance.
    // Answers whether anything drawn changed.
    bool updateAppearance(const MVListCellRowState* row, const QRectF& cellRectInRow, bool dark);
    bool updateAppearance(const MVListCellRowState* row, const QRectF& cellRectInRow, const MVListCellColors& colors);
    // 0 or 1: whether the row's selection shows in this cell now.
    static double selectionProgress(const MVListCellRowState* row, QPointF pointInRow);

    void paint(QPainter& painter, const QRectF& bounds) const;

private:
    MVListTextDrawingView m_drawingView;
    MVListTextDrawingView m_trailingDrawingView;
    QString m_displayText;
    QString m_trailingText;
    QFont m_displayFont;
    QColor m_selectedTextColor;
    QColor m_selectedSymbolColor;
    QColor m_selectedTrailingTextColor;
    int m_displayAlignment = 0;
    MVEdgeInsets m_contentInsets;
    QString m_leadingSymbolText;
    double m_leadingSymbolWidth = 0;
    double m_leadingSymbolOffset = 0;
    bool m_showsLeadingAccentBar = false;
    std::vector<QColor> m_indicatorColors;
};
