#pragma once

// The table of every list that needs a context menu, modifier clicks resolved by its owner, or
// dragging of a whole multi-selection. Pointer state lives in its MVListSelectionCoordinator.
//
// A press on a row of a preserved multi-selection (two rows or more) waits, without a nested
// event loop: a release without a drag is a plain click on that row (it alone is selected and
// current, the click is told); a move of
// 4 pixels starts a QDrag with the items provider's data for the whole selection; a provider
// that gives nothing hands the press to the standard handling. Which press is which is
// MVListSelectionPolicy's; Shift and Ctrl clicks go to the modifier selection handler first,
// with Qt's modifiers (Ctrl is the key other systems call Command). The drag's context comes from
// `QDrag::targetChanged`: a target in this process is context 1, none is 2. Qt offers one set of
// actions to every destination, so the local mask judges a drop inside the program and the
// non-local mask a drop outside it: an action the side's mask does not offer ends as none.
// GUI thread only.

#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>

#include "ui/controls/MVListSelectionCoordinator.h"

// The action when `mask` allows it, else none.
Qt::DropAction MVDropActionAllowed(Qt::DropAction action, Qt::DropActions mask);

class MVContextMenuTableView : public QTableView {
    Q_OBJECT

public:
    using ModifierSelectionHandler = std::function<std::optional<MVIndexSet>(
        MVContextMenuTableView*, int row, Qt::KeyboardModifiers modifiers, const MVIndexSet& current)>;
    // The dragged data for the selected rows; none or an empty one means no items.
    using DragItemsProvider = std::function<QMimeData*(MVContextMenuTableView*, const MVIndexSet& rows)>;

    explicit MVContextMenuTableView(QWidget* parent = nullptr);
    ~MVContextMenuTableView() override;

    // Never none: setting none installs a private coordinator.
    MVListSelectionCoordinator& selectionCoordinator() const { return *m_coordinator; }
    void setSelectionCoordinator(std::shared_ptr<MVListSelectionCoordinator> coordinator);

    QMenu* contextualMenu() const { return m_menu; }
    void setContextualMenu(QMenu* menu) { m_menu = menu; }
    void setModifierSelectionHandler(ModifierSelectionHandler handler) { m_modifierHandler = std::move(handler); }
    Qt::DropActions manualDragLocalOperationMask() const { return m_localMask; }
    void setManualDragLocalOperationMask(Qt::DropActions mask) { m_localMask = mask; }
    Qt::DropActions manualDragNonlocalOperationMask() const { return m_nonlocalMask; }
    void setManualDragNonlocalOperationMask(Qt::DropActions mask) { m_nonlocalMask = mask; }
    void setManualDragItemsProvider(DragItemsProvider provider) { m_itemsProvider = std::move(provider); }
    // The picture a drag of `rows` shows; none or a null one: no picture, the drag pointer alone.
    using DragPixmapProvider = std::function<QPixmap(MVContextMenuTableView*, const MVIndexSet& rows)>;
    void setDragPixmapProvider(DragPixmapProvider provider) { m_pixmapProvider = std::move(provider); }

    // The menu for a context click at `position` (viewport coordinates); none below the rows.
    QMenu* menuForPosition(QPoint position, QContextMenuEvent* event = nullptr);
    // Shift+F10 and the Menu key: the current row's menu (else the first selected row's), opened
    // at the row as a click there would; false without such a row or menu.
    bool popupContextMenuForCurrentRow();
    // Whether Delete would be taken now: rows are selected and the owner listens.
    bool takesDeletionKey() const;
    // How opaque a row is drawn (1 by default); the separators skip nearly transparent rows.
    virtual double rowOpacity(int row) const;
    // Who answers rowOpacity (the row presentations hide dragged rows through it); none: 1.
    void setRowOpacityProvider(std::function<double(int row)> provider) { m_rowOpacityProvider = std::move(provider); }
    MVIndexSet selectedRowIndexes() const;
    void selectRowIndexes(const MVIndexSet& rows);
    bool isAwaitingManualDrag() const { return m_pending.has_value(); }

    // Runs a drag of `rows` now (the provider's data), as a move past 4 pixels does.
    bool performManualDrag(const MVIndexSet& rows);
    // The drag's context, as the QDrag reports its target: 1 inside the program, 2 leaving it.
    void noteDraggingContext(int64_t context);
    // A drag the table started ended with `action`.
    void finishDrag(Qt::DropAction action);
    // Replaces QDrag::exec (tests give a runner that decides the outcome without a drag).
    using DragRunner = std::function<Qt::DropAction(QDrag*, Qt::DropActions)>;
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

signals:
    // A context click (or the menu key) landed on `row`, before its menu is handed out; the
    // receivers select what the menu acts on.
    void contextMenuRowChosen(MVContextMenuTableView* table, int row, QContextMenuEvent* event);
    // Delete or Backspace with rows selected, while something listens (the key is taken then).
    void deletionKeyPressed();
    // A drag of the table's own rows begins (its data made), and ends with what was done.
    void manualDragBegan(MVContextMenuTableView* table, const MVIndexSet& rows);
    void manualDragEnded(MVContextMenuTableView* table, Qt::DropAction action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    struct PendingPress {
        QPointF start;
        MVIndexSet rows;
        std::unique_ptr<QMouseEvent> press;
    };
    void mv_clearPreserved();
    Qt::DropAction mv_runDrag(QMimeData* data, const MVIndexSet& rows);

    std::shared_ptr<MVListSelectionCoordinator> m_coordinator;
    QPointer<QMenu> m_menu;
    ModifierSelectionHandler m_modifierHandler;
    Qt::DropActions m_localMask = Qt::MoveAction;
    Qt::DropActions m_nonlocalMask = Qt::IgnoreAction;
    DragItemsProvider m_itemsProvider;
    DragRunner m_dragRunner;
    std::function<double(int)> m_rowOpacityProvider;
    DragPixmapProvider m_pixmapProvider;
    std::optional<PendingPress> m_pending;
    bool m_swallowRelease = false;
};
