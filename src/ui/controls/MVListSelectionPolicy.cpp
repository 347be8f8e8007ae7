/*
 * Chooses a selection command from one press and a snapshot of the list, and works out the rows
 * such a command leaves selected. commandForPress decides by button first, then by whether the row
 * exists, then by modifier, and hands Shift and Ctrl presses in multiple-selection lists to
 * modifierCommand. selectionAfterCommand replays the flags on a plain row set, so the outcome can
 * be had without a selection model. Nothing is stored between calls.
 */
#include "ui/controls/MVListSelectionPolicy.h"

#include <algorithm>

#include "ui/controls/MVListSelectionCoordinator.h"

namespace {

using PolicyHandling = MVListSelectionCommand::Handling;

constexpr QItemSelectionModel::SelectionFlags kPolicyRows = QItemSelectionModel::Rows;

// The sign is tested before the cast, so a row of -1 is refused before it can become a huge
// unsigned number.
bool isRowOfList(int64_t row, uint64_t count)
{
    return row >= 0 && row != MVNotFound && static_cast<uint64_t>(row) < count;
}

MVListSelectionCommand makeCommand(
    PolicyHandling handling, QItemSelectionModel::SelectionFlags flags, MVIndexSet rows, bool activates)
{
    MVListSelectionCommand made;
    made.handling = handling;
    made.flags = flags;
    made.rows = std::move(rows);
    made.activates = activates;
    return made;
}

MVListSelectionCommand modifierCommand(const MVListPress& press, const MVListSelectionState& list, bool activates)
{
    const bool shift = (press.modifiers & Qt::ShiftModifier) != 0;
    const bool ctrl = (press.modifiers & Qt::ControlModifier) != 0;
    if (!shift) {
        return makeCommand(
            PolicyHandling::AppliedAtPress, QItemSelectionModel::Toggle | kPolicyRows, {press.row}, activates);
    }
    int64_t anchor = list.anchorRow;
    if (anchor == MVNotFound) {
        anchor = list.fallbackAnchorRow;
    }
    if (anchor == MVNotFound) {
        anchor = press.row;
    }
    // Clamped only after the fallbacks, so a stale anchor still gives a range: with 5 items,
    // anchor 7 becomes 4, and a press on row 2 then selects 2, 3 and 4.
    anchor = std::max<int64_t>(std::min<int64_t>(anchor, static_cast<int64_t>(list.itemCount) - 1), 0);
    MVIndexSet range;
    for (int64_t row = std::min(anchor, press.row); row <= std::max(anchor, press.row); ++row) {
        range.insert(row);
    }
    // ClearAndSelect empties the selection before the range goes in; Select alone adds to it.
    const QItemSelectionModel::SelectionFlags flags
        = ctrl ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    return makeCommand(PolicyHandling::AppliedAtPress, flags | kPolicyRows, std::move(range), activates);
}

} // namespace

bool MVListSelectionPolicy::isModifierClick(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
}

bool MVListSelectionPolicy::columnActivates(int64_t column, int64_t notesColumn)
{
    // A negative notesColumn means there is none, so even column -1 activates then.
    return notesColumn < 0 || column != notesColumn;
}

bool MVListSelectionPolicy::releaseActivates(const MVListPress& release)
{
    // Only a release is held back; a press passes whatever its click count.
    return !(release.type == QEvent::MouseButtonRelease && release.clickCount > 1);
}

MVListSelectionCommand MVListSelectionPolicy::commandForPress(
    const MVListPress& press, const MVListSelectionState& list)
{
    const bool onRow = isRowOfList(press.row, list.itemCount);
    const bool selected = onRow && list.selection.count(press.row) != 0;
    if (press.button == Qt::RightButton) {
        if (!onRow || selected) {
            return makeCommand(PolicyHandling::Unchanged, QItemSelectionModel::NoUpdate, {}, false);
        }
        return makeCommand(
            PolicyHandling::AppliedAtPress, QItemSelectionModel::ClearAndSelect | kPolicyRows, {press.row}, false);
    }
    if (press.button != Qt::LeftButton) {
        return makeCommand(PolicyHandling::Unchanged, QItemSelectionModel::NoUpdate, {}, false);
    }
    if (!onRow) {
        // The rules add nothing: the table's own handling decides (below the rows Qt clears).
        return makeCommand(PolicyHandling::TableTracks, QItemSelectionModel::NoUpdate, {}, false);
    }
    const bool activates = columnActivates(press.column, list.notesColumn);
    if (list.allowsMultipleSelection && isModifierClick(press.modifiers)) {
        return modifierCommand(press, list, activates);
    }
    // A single selected row does not wait: it falls through to the plain press below.
    if (list.allowsMultipleSelection && selected && list.selection.size() >= 2) {
        // Kept whole so that a drag from here carries every selected row.
        return makeCommand(PolicyHandling::WaitsForReleaseOrDrag, QItemSelectionModel::NoUpdate, {}, false);
    }
    return makeCommand(
        PolicyHandling::TableTracks, QItemSelectionModel::ClearAndSelect | kPolicyRows, {press.row}, activates);
}

MVIndexSet MVListSelectionPolicy::selectionAfterCommand(
    const MVIndexSet& current, const MVListSelectionCommand& command, uint64_t itemCount)
{
    MVIndexSet selection = current;
    // Tested apart from the chain below because ClearAndSelect carries both bits: {1, 2} with rows
    // {4} is emptied first, then becomes {4}.
    if (command.flags & QItemSelectionModel::Clear) {
        selection.clear();
    }
    if (command.flags & QItemSelectionModel::Select) {
        selection.insert(command.rows.begin(), command.rows.end());
    } else if (command.flags & QItemSelectionModel::Deselect) {
        for (const int64_t row : command.rows) {
            selection.erase(row);
        }
    } else if (command.flags & QItemSelectionModel::Toggle) {
        for (const int64_t row : command.rows) {
            // erase tells whether the row was selected; only a row that was not there is inserted.
            if (!selection.erase(row)) {
                selection.insert(row);
            }
        }
    }
    // Validation covers rows kept from `current` as well as those the command names.
    return MVValidatedSelectionIndexes(selection, itemCount);
}
