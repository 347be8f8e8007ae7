/*
 * Gives the settings pages their small Qt parts: a splitter with an inert divider, a scroll area
 * that moves only sideways, and helpers for fonts and wrapping labels. The scroll area compares
 * the two axes of a wheel event, then re-sends it either to the nearest scroll area among its
 * ancestors or to its own horizontal bar.
 */
#include "ui/settings/MVSettingsViews.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// A divider that takes no room and no pointer.
class NoHandle final : public QSplitterHandle {
public:
    NoHandle(Qt::Orientation orientation, QSplitter* parent)
        : QSplitterHandle(orientation, parent)
    {
        setEnabled(false);
    }
    QSize sizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override { }
};

} // namespace

MVSettingsSplitView::MVSettingsSplitView(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(0);
    setChildrenCollapsible(false);
}

QSplitterHandle* MVSettingsSplitView::createHandle()
{
    return new NoHandle(orientation(), this);
}

MVSettingsHorizontalOnlyScrollView::MVSettingsHorizontalOnlyScrollView(QWidget* parent)
    : QScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void MVSettingsHorizontalOnlyScrollView::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angles = event->angleDelta();
    // Pixel deltas win when the device reports them, otherwise the angle is used. A plain wheel
    // step with no pixels and angles (0, -120) gives dx 0 and dy 120, so it goes to the page.
    const double dx = std::abs(pixels.isNull() ? angles.x() : pixels.x());
    const double dy = std::abs(pixels.isNull() ? angles.y() : pixels.y());
    if (dy > dx) {
        // A mostly vertical gesture scrolls the page around this view.
        for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
                // The position must be in the receiver's coordinates, so it is mapped anew from
                // the global one.
                QWheelEvent forwarded(area->viewport()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                    event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                    event->inverted(), event->source());
                QApplication::sendEvent(area->viewport(), &forwarded);
                event->accept();
                return;
            }
        }
    }
    // Otherwise the strip takes it, sideways: its vertical bar is off and would swallow an
    // equal gesture.
    QWheelEvent sideways(event->position(), event->globalPosition(), QPoint(event->pixelDelta().x(), 0),
        QPoint(event->angleDelta().x(), 0), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
        event->source());
    QApplication::sendEvent(horizontalScrollBar(), &sideways);
    event->setAccepted(sideways.isAccepted());
}

QFont MVSettingsFont(int size, QFont::Weight weight, bool monospace)
{
    QFont font = monospace ? QFont(QStringLiteral("monospace")) : QFont();
    if (monospace) {
        font.setStyleHint(QFont::Monospace);
    }
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

void MVSettingsGiveWrappingWidth(QLabel* label, int width)
{
    // A text 200 pixels wide gives 201, so with `width` 520 the label may range from 201 to 520. A
    // text of 900 pixels fixes both limits at 520 and wraps.
    const int natural = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 1;
    label->setMinimumWidth(std::min(natural, width));
    label->setMaximumWidth(width);
}

MVSettingsWrappingLabel::MVSettingsWrappingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

int MVSettingsWrappingLabel::heightForWidth(int width) const
{
    // In a column 700 wide, a label limited to 520 is measured at 520.
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}
