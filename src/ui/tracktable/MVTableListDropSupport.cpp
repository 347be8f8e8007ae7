/*
 * Connects Qt's drag and drop events on the lists' viewports to the drag coordinator and draws the
 * drop indicator it decides on. Attaching a table sets up its drag options, lays a transparent
 * overlay over its viewport and installs this object as the viewport's event filter. Enter and
 * move events are validated by the coordinator, whose answer is fitted to the actions the drag
 * offers; a drop is carried out by it. The overlay keeps no indicator of its own but reads the
 * coordinator's at each paint, so a repaint must follow each call that may change it.
 */
#include "ui/tracktable/MVTableListDropSupport.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Draws the coordinator's drop indicator for one table; takes no pointer events.
class DropIndicatorOverlay : public QWidget {
public:
    // The viewport is the parent, so it owns the overlay and both share one coordinate system: row
    // positions from the table can be painted unconverted.
    DropIndicatorOverlay(QTableView* table, MVTableListDragCoordinator& coordinator)
        : QWidget(table->viewport())
        , m_table(table)
        , m_coordinator(coordinator)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(table->viewport()->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_table) {
            return;
        }
        const MVTableListDragCoordinator::DropIndicator indicator = m_coordinator.dropIndicator(m_table);
        if (indicator.row < 0) {
            return;
        }
        const int rows = m_table->model() ? m_table->model()->rowCount(m_table->rootIndex()) : 0;
        const QColor accent = palette().color(QPalette::Highlight);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (indicator.position == MVTableDropPosition::On) {
            // A line may stand at the row count, after the last row, but a highlight needs an
            // existing row.
            if (indicator.row >= rows) {
                return;
            }
            // The inset of 1 leaves room for the pen of width 2, which paints 1 to each side. A
            // row at y 48 with height 24 gives a rectangle from 49 to 71, so its outline covers 48
            // to 72 and stays inside the row.
            const QRectF row(1, m_table->rowViewportPosition(int(indicator.row)) + 1, width() - 2,
                m_table->rowHeight(int(indicator.row)) - 2);
            painter.setPen(QPen(accent, 2));
            painter.setBrush(QColor(accent.red(), accent.green(), accent.blue(), 40));
            painter.drawRoundedRect(row, 5, 5);
            return;
        }
        // A line between rows: above the row, or under the last one.
        double y = 0;
        // With three rows of height 24, unscrolled, row 3 has no position of its own, so the line
        // goes to 48 + 24 = 72. An empty table keeps y at 0.
        if (rows > 0) {
            y = indicator.row < rows ? m_table->rowViewportPosition(int(indicator.row))
                                     : m_table->rowViewportPosition(rows - 1) + m_table->rowHeight(rows - 1);
        }
        // Keeps the whole width of the line visible at the edges: above row 0 of an unscrolled
        // table, y goes from 0 to 1.
        y = std::clamp(y, 1.0, double(height() - 1));
        painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(6, y), QPointF(width() - 6, y));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawEllipse(QPointF(6, y), 3, 3);
    }

private:
    QPointer<QTableView> m_table;
    MVTableListDragCoordinator& m_coordinator;
};

// The action Qt is told: the coordinator's when the drag offers it, else one the drag offers
// (a track drag offers copy only; a reorder is still ours to make).
Qt::DropAction offeredAction(Qt::DropAction wanted, Qt::DropActions possible)
{
    // A refusal is returned before the fallback, so it never turns into an action. Move wanted
    // from a drag offering only copy becomes copy.
    if (wanted == Qt::IgnoreAction || possible.testFlag(wanted)) {
        return wanted;
    }
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
        if (possible.testFlag(action)) {
            return action;
        }
    }
    return Qt::IgnoreAction;
}

} // namespace

MVTableListDropSupport::MVTableListDropSupport(MVTableListDragCoordinator& coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_sourceResolver([](const QDropEvent* event) -> const QObject* { return event->source(); })
{
}

MVTableListDropSupport::~MVTableListDropSupport() = default;

// Call once per table: each call adds another overlay, record and pair of connections. A null
// table is ignored.
void MVTableListDropSupport::attachTable(MVContextMenuTableView* table, bool isSidebar)
{
    if (!table) {
        return;
    }
    table->setAcceptDrops(true);
    // In a Qt scroll area the viewport receives the drag events, so it must accept drops for them
    // to reach the filter.
    table->viewport()->setAcceptDrops(true);
    table->setDropIndicatorShown(false); // the overlay draws the coordinator's indicator
    table->setAutoScroll(false); // the coordinator's autoscroller runs drags near the edges
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setManualDragLocalOperationMask(isSidebar ? Qt::MoveAction : Qt::CopyAction);
    table->setManualDragNonlocalOperationMask(isSidebar ? Qt::IgnoreAction : Qt::CopyAction);
    // release() hands the payload over as a raw pointer the coordinator no longer owns; null means
    // the rows do not drag. The lambda uses this object, which must therefore outlive the table's
    // drags.
    table->setManualDragItemsProvider([this](MVContextMenuTableView* view, const MVIndexSet& rows) -> QMimeData* {
        return m_coordinator.mimeDataForRows(view, rows).release();
    });
    table->setDragPixmapProvider([](MVContextMenuTableView* view, const MVIndexSet& rows) {
        return MVTableListDragCoordinator::dragPixmapForRows(view, rows);
    });
    connect(table, &MVContextMenuTableView::manualDragBegan, this,
        [this](MVContextMenuTableView* view, const MVIndexSet& rows) {
            m_coordinator.draggingSessionWillBegin(view, rows);
        });
    connect(table, &MVContextMenuTableView::manualDragEnded, this,
        [this](MVContextMenuTableView* view, Qt::DropAction action) {
            m_coordinator.draggingSessionDidEnd(view, action);
        });
    auto* overlay = new DropIndicatorOverlay(table, m_coordinator);
    overlay->show();
    // Qt runs the filter installed last first, so this one sees drag events before the table's own
    // handling.
    table->viewport()->installEventFilter(this);
    m_tables.push_back({table, table->viewport(), overlay});
}

QWidget* MVTableListDropSupport::dropIndicatorOverlay(const QTableView* table) const
{
    for (const Attached& attached : m_tables) {
        // The first test keeps a null argument from matching an entry whose table is gone.
        if (attached.table && attached.table.data() == static_cast<const QObject*>(table)) {
            return attached.overlay;
        }
    }
    return nullptr;
}

void MVTableListDropSupport::refreshDropIndicator(QTableView* table)
{
    if (QWidget* overlay = dropIndicatorOverlay(table)) {
        overlay->update();
    }
}

const MVTableListDropSupport::Attached* MVTableListDropSupport::mv_attachedForViewport(const QObject* viewport) const
{
    for (const Attached& attached : m_tables) {
        if (attached.table && attached.viewport && attached.viewport.data() == viewport) {
            return &attached;
        }
    }
    return nullptr;
}

// Returning true consumes a drag event, so the table's built-in drop handling does not run as
// well.
bool MVTableListDropSupport::eventFilter(QObject* watched, QEvent* event)
{
    // Only drags and the viewport's size matter; other events also arrive while a list is being
    // destroyed.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    const Attached* attached = mv_attachedForViewport(watched);
    if (!attached) {
        return QObject::eventFilter(watched, event);
    }
    MVContextMenuTableView* table = attached->view();
    switch (event->type()) {
    case QEvent::Resize:
        if (attached->overlay) {
            attached->overlay->setGeometry(table->viewport()->rect());
            // No layout manages the overlay, so it is resized by hand and kept above other
            // children of the viewport. Returning false lets the table handle the resize too.
            attached->overlay->raise();
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so the cast holds for both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!m_coordinator.tableAcceptsData(table, drag->mimeData())) {
            drag->ignore();
            return true;
        }
        // The coordinator expects window coordinates. With the viewport at (200, 60) in the
        // window, position (10, 30) becomes (210, 90).
        const QPointF location = table->viewport()->mapTo(table->window(), drag->position());
        const Qt::DropAction action
            = m_coordinator.validateDrop(table, drag->mimeData(), m_sourceResolver(drag), location);
        // Repaint before looking at the answer, since a refusal may also have changed the
        // indicator.
        refreshDropIndicator(table);
        const Qt::DropAction shown = offeredAction(action, drag->possibleActions());
        if (shown == Qt::IgnoreAction) {
            // Entering still takes the drag, so that later moves over other rows are validated.
            if (event->type() == QEvent::DragEnter) {
                drag->setDropAction(Qt::IgnoreAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        drag->setDropAction(shown);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        m_coordinator.dragLeftTable(table);
        refreshDropIndicator(table);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QPointF location = table->viewport()->mapTo(table->window(), drop->position());
        // The coordinator does the work here; the action set afterwards only reports the result to
        // the drag's source.
        const bool accepted = m_coordinator.acceptDrop(table, drop->mimeData(), m_sourceResolver(drop), location);
        refreshDropIndicator(table);
        if (accepted) {
            // A completed drop is not reported with an ignore action while the drag offers
            // another: ignore is replaced by copy, which becomes move for a sidebar drag that
            // offers only move.
            drop->setDropAction(offeredAction(
                drop->dropAction() == Qt::IgnoreAction ? Qt::CopyAction : drop->dropAction(), drop->possibleActions()));
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
