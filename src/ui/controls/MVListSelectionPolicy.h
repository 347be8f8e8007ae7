#pragma once

// The click rules of the lists (playlist sidebar, track table, settings sidebar): what one
// pointer press does to a list's selection, given as the command its QItemSelectionModel is
// to carry out. The selection model is the list's selection; these rules only choose commands.
//
// Left button, on a row of the list:
// - Ctrl (the key other systems call Command) toggles the row; Shift selects the range from the
//   anchor to the row in place of the selection; Ctrl+Shift adds that range. The command is
//   applied at the press and the table's own tracking is skipped. In a single-selection list
//   a modifier press is a plain press. Alt and Meta are no selection modifiers.
// - A plain press on a row of a selection of two rows or more changes nothing: the selection
//   waits for the release (then the row alone is selected, as by a plain click) or a drag of
//   all its rows.
// - Any other plain press selects the row alone through the table's own tracking (which also
//   moves the current index, extends by dragging and reports clicks and double clicks).
// Left button below the rows, or on a row at or past the item count: the table's own tracking,
// with no command of the rules (the table's proposals are only validated).
// Right button: on a row outside the selection it selects that row alone; inside the selection,
// or below the rows, nothing changes.
// A press in the notes column selects as any other but never activates (plays) its row, and
// the release of a second or later click of a multi-click does not activate again.
//
// The anchor of a Shift range is the list's anchor row, else the fallback (the selected
// playlist or the current track), else the pressed row; it is clamped into the list.
// Plain values: callable from any thread.

#include <QEvent>
#include <QItemSelectionModel>
#include <cstdint>

#include "platform/MVIndexSet.h"
#include "platform/MVNotFound.h"

// One pointer event on a list, as the rules see it.
struct MVListPress {
    // QEvent::MouseButtonPress (a double click's second press included, with its click
    // count), QEvent::MouseMove while a button is held, or QEvent::MouseButtonRelease.
    QEvent::Type type = QEvent::MouseButtonPress;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
    int64_t clickCount = 1;
    int64_t row = -1; // -1 below the rows
    int64_t column = -1;
};

// The list the press lands in.
struct MVListSelectionState {
    MVIndexSet selection;
    int64_t anchorRow = MVNotFound;
    int64_t fallbackAnchorRow = MVNotFound;
    uint64_t itemCount = 0;
    bool allowsMultipleSelection = true;
    // The column whose clicks never activate a row; -1 for none.
    int64_t notesColumn = -1;
};

struct MVListSelectionCommand {
    enum class Handling {
        // The table's own press handling selects; its proposals are only validated.
        TableTracks,
        // `flags` on `rows` at once; the table's own tracking does not see the press.
        AppliedAtPress,
        // Nothing changes until the release (a plain click on the row) or a drag.
        WaitsForReleaseOrDrag,
        // Nothing changes.
        Unchanged,
    };
    Handling handling = Handling::Unchanged;
    // With QItemSelectionModel::Rows whenever rows are named. For TableTracks, what the table's
    // own tracking is to do.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::NoUpdate;
    MVIndexSet rows;
    // Whether this click may activate (play) its row.
    bool activates = false;

    bool operator==(const MVListSelectionCommand&) const = default;
};

class MVListSelectionPolicy {
public:
    // Shift or Ctrl held (a selection modifier).
    static bool isModifierClick(Qt::KeyboardModifiers modifiers);
    static MVListSelectionCommand commandForPress(const MVListPress& press, const MVListSelectionState& list);
    // The rows selected after `command` is applied to `current`, kept below `itemCount`.
    static MVIndexSet selectionAfterCommand(
        const MVIndexSet& current, const MVListSelectionCommand& command, uint64_t itemCount);
    // False for the release of a second or later click: the first click has activated already.
    static bool releaseActivates(const MVListPress& release);
    // False for a click in the notes column.
    static bool columnActivates(int64_t column, int64_t notesColumn);
};
