#include "ui/controls/MVContextMenuTableView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "ui/controls/MVListSelectionPolicy.h"

namespace {

constexpr double kDragThreshold = 4;

} // namespace

MVContextMenuTableView::MVContextMenuTableView(QWidget* parent)
    : QTableView(parent)
    , m_coordinator(std::make_shared<MVListSelectionCoordinator>())
{
    // A list is one stop of the window's Tab order: Tab leaves it rather than walking its cells
    // (which moved the selection, and so switched the shown playlist at each press).
    setTabKeyNavigation(false);
}

MVContextMenuTableView::~MVContextMenuTableView() = default;

void MVContextMenuTableView::setSelectionCoordinator(std::shared_ptr<MVListSelectionCoordinator> coordinator)
{
    m_coordinator = coordinator ? std::move(coordinator) : std::make_shared<MVListSelectionCoordinator>();
}

Qt::DropAction MVDropActionAllowed(Qt::DropAction action, Qt::DropActions mask)
{
    return (mask & action) ? action : Qt::IgnoreAction;
}

double MVContextMenuTableView::rowOpacity(int row) const
{
    return m_rowOpacityProvider ? m_rowOpacityProvider(row) : 1;
}

MVIndexSet MVContextMenuTableView::selectedRowIndexes() const
{
    MVIndexSet rows;
    if (selectionModel() != nullptr) {
        for (const QModelIndex& index : selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
        // A selection made by cells rather than rows still names its rows.
        for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
            rows.insert(index.row());
        }
    }
    return rows;
}

void MVContextMenuTableView::selectRowIndexes(const MVIndexSet& rows)
{
    if (selectionModel() == nullptr || model() == nullptr) {
        return;
    }
    QItemSelection selection;
    for (const int64_t row : rows) {
        if (row >= 0 && row < model()->rowCount()) {
            selection.select(model()->index(int(row), 0), model()->index(int(row), 0));
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MVContextMenuTableView::mv_clearPreserved()
{
    m_coordinator->setPreserveExistingSelectionDuringPrimaryPress(false);
    m_coordinator->setPreservedSelectionIndexesForPrimaryDrag(std::nullopt);
}

void MVContextMenuTableView::mousePressEvent(QMouseEvent* event)
{
    m_pending.reset();
    m_swallowRelease = false;
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const int row = rowAt(int(point.y()));
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const MVIndexSet current = selectedRowIndexes();
    const bool multiple = selectionMode() == QAbstractItemView::ExtendedSelection
        || selectionMode() == QAbstractItemView::MultiSelection;
    m_coordinator->prepareForPrimaryMouseDown(row, point, modifiers, current, multiple, 1);

    if (row >= 0 && MVListSelectionPolicy::isModifierClick(modifiers) && multiple && m_modifierHandler) {
        if (const std::optional<MVIndexSet> resolved = m_modifierHandler(this, row, modifiers, current)) {
            selectRowIndexes(*resolved);
            mv_clearPreserved();
            m_swallowRelease = true;
            return;
        }
    }
    const std::optional<MVIndexSet>& preserved = m_coordinator->preservedSelectionIndexesForPrimaryDrag();
    if (m_coordinator->preserveExistingSelectionDuringPrimaryPress() && preserved && preserved->size() >= 2
        && m_itemsProvider) {
        // Wait for the release (a plain click on the row) or a move of 4 pixels (a drag of them all).
        m_pending = PendingPress{point, *preserved, std::unique_ptr<QMouseEvent>(event->clone())};
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    mv_clearPreserved();
}

void MVContextMenuTableView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pending) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - m_pending->start;
    if (std::hypot(delta.x(), delta.y()) < kDragThreshold) {
        return;
    }
    PendingPress pending = std::move(*m_pending);
    m_pending.reset();
    QMimeData* data = m_itemsProvider ? m_itemsProvider(this, pending.rows) : nullptr;
    if (data == nullptr || data->formats().isEmpty()) {
        delete data;
        // No items: the press is the table's after all.
        QTableView::mousePressEvent(pending.press.get());
        mv_clearPreserved();
        QTableView::mouseMoveEvent(event);
        return;
    }
    mv_clearPreserved();
    m_swallowRelease = true;
    emit manualDragBegan(this, pending.rows);
    mv_runDrag(data, pending.rows);
}

void MVContextMenuTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pending) {
        // A press inside the selection that never became a drag was a plain click after all: as
        // in every desktop list, its row alone is selected and made current, and the click is
        // told. Keeping the whole selection here left a user who had selected all unable to
        // choose one row again.
        const std::unique_ptr<QMouseEvent> press = std::move(m_pending->press);
        m_pending.reset();
        m_swallowRelease = false;
        mv_clearPreserved();
        QTableView::mousePressEvent(press.get());
        QTableView::mouseReleaseEvent(event);
        mv_clearPreserved();
        return;
    }
    if (m_swallowRelease) {
        // The release of a modifier click or a drag: no click and no activation.
        m_swallowRelease = false;
        mv_clearPreserved();
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
    mv_clearPreserved();
}

void MVContextMenuTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && MVListSelectionPolicy::isModifierClick(event->modifiers())
        && m_modifierHandler) {
        // A fast second modifier click is another modifier click, not an activation.
        mousePressEvent(event);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool MVContextMenuTableView::performManualDrag(const MVIndexSet& rows)
{
    if (rows.empty() || !m_itemsProvider) {
        return false;
    }
    QMimeData* data = m_itemsProvider(this, rows);
    if (data == nullptr || data->formats().isEmpty()) {
        delete data;
        return false;
    }
    emit manualDragBegan(this, rows);
    mv_runDrag(data, rows);
    return true;
}

Qt::DropAction MVContextMenuTableView::mv_runDrag(QMimeData* data, const MVIndexSet& rows)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (m_pixmapProvider) {
        if (const QPixmap pixmap = m_pixmapProvider(this, rows); !pixmap.isNull()) {
            drag->setPixmap(pixmap);
        }
    }
    // Where the drag is now: a target in this process (inside) or none (leaving the program).
    auto inside = std::make_shared<bool>(true);
    connect(drag, &QDrag::targetChanged, this, [this, inside](QObject* target) {
        *inside = target != nullptr;
        noteDraggingContext(target != nullptr ? 1 : 2);
    });
    // Qt offers one set of actions to every destination; each side's own mask is applied to the
    // outcome, so a destination outside the program never completes an action only offered
    // inside it (a move of the rows) as far as the table is concerned.
    const Qt::DropActions offered = m_localMask | m_nonlocalMask;
    Qt::DropAction result = Qt::IgnoreAction;
    if (m_dragRunner) {
        result = m_dragRunner(drag, offered);
        drag->deleteLater();
    } else {
        const Qt::DropAction fallback = (m_nonlocalMask & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
        result = drag->exec(offered, fallback);
    }
    result = MVDropActionAllowed(result, *inside ? m_localMask : m_nonlocalMask);
    finishDrag(result);
    return result;
}

void MVContextMenuTableView::noteDraggingContext(int64_t context)
{
    m_coordinator->noteDraggingContext(context);
}

void MVContextMenuTableView::finishDrag(Qt::DropAction action)
{
    m_coordinator->finishDragSession();
    emit manualDragEnded(this, action);
}

void MVContextMenuTableView::startDrag(Qt::DropActions)
{
    // The table's own row drags are this table's drags too: the same context and end handling.
    if (model() == nullptr || selectionModel() == nullptr) {
        return;
    }
    if (m_itemsProvider) {
        // With a provider, the table's drags carry what manual drags carry.
        performManualDrag(selectedRowIndexes());
        return;
    }
    QMimeData* data = model()->mimeData(selectionModel()->selectedIndexes());
    if (data == nullptr) {
        return;
    }
    mv_runDrag(data, selectedRowIndexes());
}

QMenu* MVContextMenuTableView::menuForPosition(QPoint position, QContextMenuEvent* event)
{
    const int row = rowAt(position.y());
    m_coordinator->setLastContextMenuRow(row);
    m_coordinator->setLastInteractionRow(row);
    m_coordinator->setLastInteractionPointInTable(QPointF(position));
    m_coordinator->setPendingSelectionAnimationStyle(MVListSelectionCoordinator::AnimationNone);
    m_coordinator->setPendingModifierSelectionFade(false);
    if (row < 0) {
        return nullptr;
    }
    emit contextMenuRowChosen(this, row, event);
    return m_menu;
}

bool MVContextMenuTableView::popupContextMenuForCurrentRow()
{
    int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row < 0) {
        const MVIndexSet selected = selectedRowIndexes();
        row = selected.empty() ? -1 : int(*selected.begin());
    }
    if (row < 0 || model() == nullptr || row >= model()->rowCount(rootIndex())) {
        return false;
    }
    scrollTo(model()->index(row, 0, rootIndex()));
    // The row's rectangle across the visible columns; the menu opens below its start.
    const QRect rect = visualRect(model()->index(row, columnAt(0) < 0 ? 0 : columnAt(0), rootIndex()));
    const QPoint position(rect.left() + std::min(24, rect.width() / 2), rect.center().y());
    QMenu* menu = menuForPosition(position);
    if (menu == nullptr) {
        return false;
    }
    menu->popup(viewport()->mapToGlobal(QPoint(position.x(), rect.bottom())));
    return true;
}

bool MVContextMenuTableView::takesDeletionKey() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&MVContextMenuTableView::deletionKeyPressed))
        && !selectedRowIndexes().empty();
}

void MVContextMenuTableView::keyPressEvent(QKeyEvent* event)
{
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    if ((shiftF10 || menuKey) && popupContextMenuForCurrentRow()) {
        event->accept();
        return;
    }
    // Delete and Backspace remove the selected rows where the owner listens (it confirms first).
    const bool deletionKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (deletionKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && state() != EditingState
        && takesDeletionKey()) {
        event->accept();
        emit deletionKeyPressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void MVContextMenuTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key (the system sends it as a context menu of the keyboard): the current row's.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        popupContextMenuForCurrentRow();
        return;
    }
    QMenu* menu = menuForPosition(event->pos(), event);
    event->accept();
    if (menu != nullptr) {
        menu->popup(event->globalPos());
    }
}
