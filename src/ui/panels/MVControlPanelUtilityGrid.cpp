// The control panel's 2 × 5 grid of utility slots.

#include <QAbstractButton>
#include <QEvent>
#include <QStyle>
#include <cmath>

#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVUtilityButtonsGridSlotView.h"

namespace {

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int rounded(double value)
{
    return int(std::lround(value));
}

} // namespace

MVControlPanelUtilityGridView::MVControlPanelUtilityGridView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("utilityButtonsGridView");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Unrounded and measured from the grid's own corner, left to right. Centring, rounding and
// mirroring are left to mv_placeSlots.
QRectF MVControlPanelUtilityGridView::slotFrame(int row, int column)
{
    return QRectF(column * (MVControlUtilityGridSlotSize + MVControlUtilityGridColumnSpacing),
        row * (MVControlUtilityGridSlotSize + MVControlUtilityGridRowSpacing), MVControlUtilityGridSlotSize,
        MVControlUtilityGridSlotSize);
}

QSizeF MVControlPanelUtilityGridView::preferredSize()
{
    // The far corner of the last slot is the size of the whole grid, since spacing lies only
    // between slots. For a QRectF, right() is exactly left plus width.
    const QRectF last = slotFrame(MVControlUtilityGridRows - 1, MVControlUtilityGridColumns - 1);
    return QSizeF(last.right(), last.bottom());
}

QSize MVControlPanelUtilityGridView::sizeHint() const
{
    const QSizeF size = preferredSize();
    return QSize(rounded(size.width()), rounded(size.height()));
}

// Rebuilds all slots from scratch, filling them row by row. Null entries and places past the end
// of the list become empty slots, and buttons beyond the grid's capacity are ignored.
void MVControlPanelUtilityGridView::setButtons(const std::vector<QAbstractButton*>& buttons)
{
    for (QWidget* slot : m_slots) {
        // The buttons outlive their old slots: the caller may hand the same ones again.
        if (auto* view = qobject_cast<MVUtilityButtonsGridSlotView*>(slot); view && view->contentView()) {
            // Deleting a widget deletes its children, so the button is detached first. One that is
            // not handed in again stays alive without a parent.
            view->contentView()->setParent(nullptr);
        }
        delete slot;
    }
    m_slots.clear();
    const int side = rounded(MVControlUtilityGridButtonSize);
    for (int index = 0; index < MVControlUtilityGridRows * MVControlUtilityGridColumns; ++index) {
        QAbstractButton* button = size_t(index) < buttons.size() ? buttons[size_t(index)] : nullptr;
        if (button != nullptr) {
            button->setFixedSize(side, side);
        }
        auto* slot = new MVUtilityButtonsGridSlotView(button, this);
        slot->setObjectName(QStringLiteral("utilityGridSlot%1").arg(index));
        // An empty slot keeps its place.
        QSizePolicy policy = slot->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        slot->setSizePolicy(policy);
        // A child added to a parent that is already visible stays hidden until shown.
        slot->show();
        m_slots.push_back(slot);
    }
    // No layout manages the slots and new ones cause no resize event, so they are placed by hand.
    mv_placeSlots();
}

QWidget* MVControlPanelUtilityGridView::slotView(int row, int column) const
{
    if (row < 0 || row >= MVControlUtilityGridRows || column < 0 || column >= MVControlUtilityGridColumns) {
        return nullptr;
    }
    // Row by row, as setButtons filled them: with five columns, row 1 and column 2 give index 7.
    const size_t index = size_t(row * MVControlUtilityGridColumns + column);
    // Null until setButtons has run for the first time.
    return index < m_slots.size() ? m_slots[index] : nullptr;
}

void MVControlPanelUtilityGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mv_placeSlots();
}

void MVControlPanelUtilityGridView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        mv_placeSlots();
    }
}

void MVControlPanelUtilityGridView::mv_placeSlots()
{
    // Centred in whatever size the grid was given.
    const QSizeF preferred = preferredSize();
    const double dx = (width() - preferred.width()) / 2;
    const double dy = (height() - preferred.height()) / 2;
    for (size_t index = 0; index < m_slots.size(); ++index) {
        const QRectF frame
            = slotFrame(int(index) / MVControlUtilityGridColumns, int(index) % MVControlUtilityGridColumns)
                  .translated(dx, dy);
        const int left = rounded(frame.left());
        const int top = rounded(frame.top());
        // Rounds the edges, not the width, so that errors do not add up along a row: edges at 10.4
        // and 38.8 become 10 and 39, a width of 29, though 28.4 alone would round to 28.
        const QRect placed(left, top, rounded(frame.right()) - left, rounded(frame.bottom()) - top);
        // Mirrors the slot in a right-to-left window: in a grid 200 wide, a slot 30 wide at 0
        // moves to 170.
        m_slots[index]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), placed));
    }
}
