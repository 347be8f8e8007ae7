#pragma once

// The table of the main window's lists (playlist sidebar, track table): the context-menu table
// that also tells what the pointer did, as the list coordination asks it. Each press records
// the clicked row and column; while a left press, drag or release is being handled, that
// event (its Qt type and modifiers and the click count) is the current event. Every selection
// the table proposes goes through its selection model's resolver (MVListSelectionModel) with
// that event; the rules the resolver applies are MVListSelectionPolicy's.
//
// Home and End (with Ctrl or without) work as in any desktop list: the first or last row becomes
// the current row and the selection, and is scrolled into view; with Shift the selection runs
// from the anchor to that row. The anchor is the row a run of such keys started from while the
// selection is still the one they made, else the current row when selected, else the row last
// selected. A row the arrows or the page keys make current is scrolled into view too. GUI
// thread.

#include <QEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/controls/MVContextMenuTableView.h"

// A left-button event: QEvent::MouseButtonPress (the second press of a double click too, with
// its click count), QEvent::MouseMove (a drag) or QEvent::MouseButtonRelease.
struct MVListTableEvent {
    QEvent::Type type = QEvent::None;
    Qt::KeyboardModifiers modifiers;
    int64_t clickCount = 0;
    QPointF position; // in the viewport
};

// The rows a selection's ranges cover.
MVIndexSet MVRowsOfSelection(const QItemSelection& selection);

// A selection model that asks its resolver for the selection each proposed change may make.
// A proposal is the selection the change would leave (rows); the resolver answers the rows to
// select. Without a resolver it behaves as Qt's.
class MVListSelectionModel : public QItemSelectionModel {
    Q_OBJECT

public:
    using Resolver = std::function<MVIndexSet(const MVIndexSet& proposed)>;
    explicit MVListSelectionModel(QAbstractItemModel* model, QObject* parent = nullptr);
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

    MVIndexSet selectedRowSet() const;

private:
    Resolver m_resolver;
    // The rows before a run of changes that extend the current part (a drag over rows).
    MVIndexSet m_committedRows;
    bool m_resolving = false;
};

class MVListTableView : public MVContextMenuTableView {
    Q_OBJECT

public:
    explicit MVListTableView(QWidget* parent = nullptr);

    // Installs an MVListSelectionModel over the model.
    void setModel(QAbstractItemModel* model) override;
    MVListSelectionModel* listSelectionModel() const;

    const std::optional<MVListTableEvent>& currentEvent() const { return m_currentEvent; }
    // The row and column of the last press; -1 when it was on none.
    int64_t clickedRow() const { return m_clickedRow; }
    int64_t clickedColumn() const { return m_clickedColumn; }
    // The row last selected: the current index when selected, else the highest selected row;
    // -1 when nothing is selected.
    int64_t selectedRow() const;

protected:
    // A list, not a grid: Home and End, with Ctrl or without, go to the first and the last row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void mv_recordPress(QMouseEvent* event, int64_t clickCount);
    template <typename Handler> void mv_handle(QMouseEvent* event, QEvent::Type type, Handler&& handler);
    // Home or End: selects the edge row (or extends to it) and shows it; false when the list has
    // no row to go to.
    bool mv_moveToEdge(bool home, bool extend);

    std::optional<MVListTableEvent> m_currentEvent;
    int64_t m_clickedRow = -1;
    int64_t m_clickedColumn = -1;
    int64_t m_clickCount = 0;
    // Where the last Home or End started, and the rows it left selected.
    QPersistentModelIndex m_keyboardAnchor;
    MVIndexSet m_keyboardSelection;
};
