// The lists' click rules: each press and the list it lands in give one command for the
// list's QItemSelectionModel, and the selection it leaves.

#include <gtest/gtest.h>

#include <QStandardItemModel>

#include "ui/controls/MVListSelectionPolicy.h"

namespace {

using Handling = MVListSelectionCommand::Handling;
using Flags = QItemSelectionModel::SelectionFlags;

constexpr int64_t kNone = MVNotFound;
constexpr Qt::KeyboardModifiers kPlain = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// A column other than the 0 used by the ordinary presses, so the activation rule for the notes
// column can be told apart from the selection rule.
constexpr int64_t kNotes = 3;

// Includes both ends, as a Shift range does: range(7, 9) is 7, 8 and 9.
MVIndexSet range(int64_t first, int64_t last)
{
    MVIndexSet set;
    for (int64_t row = first; row <= last; ++row) {
        set.insert(row);
    }
    return set;
}

// The Rows flag extends a selection to all columns of a row. Expected flags are compared for
// equality, so it has to be part of them.
Flags rows(QItemSelectionModel::SelectionFlag flag)
{
    return flag | QItemSelectionModel::Rows;
}

} // namespace

TEST(MVListSelectionPolicy, PressesBecomeSelectionCommands)
{
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int64_t row;
        int64_t column;
        int64_t clickCount;
        MVIndexSet selection;
        int64_t anchor;
        // Takes the place of a missing anchor; an existing anchor has precedence.
        int64_t fallbackAnchor;
        bool multiple;
        // Says who carries the command out and when. In this table plain left presses are left to
        // the table, those with a selection modifier and right clicks that select are applied at
        // the press, and a plain press inside a multi-selection waits.
        Handling handling;
        Flags flags;
        // The rows handed to the selection model, which are not the resulting selection: Ctrl on
        // row 5 with row 1 selected passes {5} and leaves {1, 5}.
        MVIndexSet commandRows;
        // Tells whether the press may open the row. It is false for right clicks, for the notes
        // column and for presses that have to wait, even where a row gets selected.
        bool activates;
        MVIndexSet after; // the selection the command leaves
    };
    // Goes with an empty row set in these cases: the command asks for no change and the selection
    // stays as it was.
    const Flags none = QItemSelectionModel::NoUpdate;
    // Ctrl+Shift from anchor 3 to row 7 uses Select, so {0, 9} stays and 3 to 7 are added; Shift
    // alone uses ClearAndSelect and leaves 3 to 7. An anchor of 20 in a list of 10 is moved to the
    // last row, 9, so Shift on row 7 takes 7 to 9. The plain press on row 2 of {1, 2, 3} must not
    // select at once, or a drag of the three rows could not start from it.
    const Case cases[] = {
        {"plain click selects the row alone", Qt::LeftButton, kPlain, 4, 0, 1, {1, 2}, 1, kNone, true,
            Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {4}, true, {4}},
        {"plain click on the only selected row", Qt::LeftButton, kPlain, 2, 0, 1, {2}, 2, kNone, true,
            Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {2}, true, {2}},
        {"ctrl adds an unselected row", Qt::LeftButton, kCtrl, 5, 0, 1, {1}, 1, kNone, true, Handling::AppliedAtPress,
            rows(QItemSelectionModel::Toggle), {5}, true, {1, 5}},
        {"ctrl removes a selected row", Qt::LeftButton, kCtrl, 2, 0, 1, {1, 2, 3}, 1, kNone, true,
            Handling::AppliedAtPress, rows(QItemSelectionModel::Toggle), {2}, true, {1, 3}},
        {"shift ranges from the anchor in place of the selection", Qt::LeftButton, kShift, 7, 0, 1, {0, 9}, 3, kNone,
            true, Handling::AppliedAtPress, rows(QItemSelectionModel::ClearAndSelect), range(3, 7), true, range(3, 7)},
        {"shift upwards", Qt::LeftButton, kShift, 1, 0, 1, {4}, 4, kNone, true, Handling::AppliedAtPress,
            rows(QItemSelectionModel::ClearAndSelect), range(1, 4), true, range(1, 4)},
        {"shift without an anchor ranges from the fallback", Qt::LeftButton, kShift, 4, 0, 1, {}, kNone, 1, true,
            Handling::AppliedAtPress, rows(QItemSelectionModel::ClearAndSelect), range(1, 4), true, range(1, 4)},
        {"shift without anchor or fallback selects the row", Qt::LeftButton, kShift, 4, 0, 1, {}, kNone, kNone, true,
            Handling::AppliedAtPress, rows(QItemSelectionModel::ClearAndSelect), {4}, true, {4}},
        {"shift from an anchor past the end", Qt::LeftButton, kShift, 7, 0, 1, {}, 20, kNone, true,
            Handling::AppliedAtPress, rows(QItemSelectionModel::ClearAndSelect), range(7, 9), true, range(7, 9)},
        {"ctrl+shift adds the range", Qt::LeftButton, kCtrlShift, 7, 0, 1, {0, 9}, 3, kNone, true,
            Handling::AppliedAtPress, rows(QItemSelectionModel::Select), range(3, 7), true, {0, 3, 4, 5, 6, 7, 9}},
        {"plain press inside a multi-selection waits", Qt::LeftButton, kPlain, 2, 0, 1, {1, 2, 3}, 1, kNone, true,
            Handling::WaitsForReleaseOrDrag, none, {}, false, {1, 2, 3}},
        {"plain press outside a multi-selection", Qt::LeftButton, kPlain, 6, 0, 1, {1, 2, 3}, 1, kNone, true,
            Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {6}, true, {6}},
        {"ctrl inside a multi-selection still toggles", Qt::LeftButton, kCtrl, 2, 0, 1, {1, 2, 3}, 1, kNone, true,
            Handling::AppliedAtPress, rows(QItemSelectionModel::Toggle), {2}, true, {1, 3}},
        {"modifiers in a single-selection list are a plain press", Qt::LeftButton, kCtrl, 5, 0, 1, {1}, 1, kNone, false,
            Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {5}, true, {5}},
        {"alt and meta are no selection modifiers", Qt::LeftButton, Qt::AltModifier | Qt::MetaModifier, 5, 0, 1, {1}, 1,
            kNone, true, Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {5}, true, {5}},
        {"modifier press past the rows is the table's", Qt::LeftButton, kShift, 10, 0, 1, {1}, 1, kNone, true,
            Handling::TableTracks, none, {}, false, {1}},
        {"press below the rows is the table's", Qt::LeftButton, kPlain, -1, -1, 1, {1, 2}, 1, kNone, true,
            Handling::TableTracks, none, {}, false, {1, 2}},
        {"double click selects the row and may activate it", Qt::LeftButton, kPlain, 4, 0, 2, {1}, 1, kNone, true,
            Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {4}, true, {4}},
        {"the notes column selects but never activates", Qt::LeftButton, kPlain, 4, kNotes, 1, {1}, 1, kNone, true,
            Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {4}, false, {4}},
        {"a double click in the notes column never activates", Qt::LeftButton, kPlain, 4, kNotes, 2, {}, kNone, kNone,
            true, Handling::TableTracks, rows(QItemSelectionModel::ClearAndSelect), {4}, false, {4}},
        {"right click outside the selection selects the row alone", Qt::RightButton, kPlain, 6, 0, 1, {1, 2}, 1, kNone,
            true, Handling::AppliedAtPress, rows(QItemSelectionModel::ClearAndSelect), {6}, false, {6}},
        {"right click inside the selection keeps it", Qt::RightButton, kPlain, 2, 0, 1, {1, 2}, 1, kNone, true,
            Handling::Unchanged, none, {}, false, {1, 2}},
        {"right click below the rows changes nothing", Qt::RightButton, kPlain, -1, -1, 1, {1, 2}, 1, kNone, true,
            Handling::Unchanged, none, {}, false, {1, 2}},
        {"right click with ctrl is still a right click", Qt::RightButton, kCtrl, 2, 0, 1, {1, 2}, 1, kNone, true,
            Handling::Unchanged, none, {}, false, {1, 2}},
        {"middle button changes nothing", Qt::MiddleButton, kPlain, 6, 0, 1, {1}, 1, kNone, true, Handling::Unchanged,
            none, {}, false, {1}},
    };
    for (const Case& c : cases) {
        MVListPress press;
        press.button = c.button;
        press.modifiers = c.modifiers;
        press.row = c.row;
        press.column = c.column;
        press.clickCount = c.clickCount;
        MVListSelectionState list;
        list.selection = c.selection;
        list.anchorRow = c.anchor;
        list.fallbackAnchorRow = c.fallbackAnchor;
        // The rows run from 0 to 9, so a press on row 10 is the first one past the end and row 9
        // is where an anchor that is too large ends up.
        list.itemCount = 10;
        list.allowsMultipleSelection = c.multiple;
        list.notesColumn = kNotes;
        const MVListSelectionCommand command = MVListSelectionPolicy::commandForPress(press, list);
        EXPECT_EQ(command.handling, c.handling) << c.name;
        EXPECT_EQ(command.flags, c.flags) << c.name;
        EXPECT_EQ(command.rows, c.commandRows) << c.name;
        EXPECT_EQ(command.activates, c.activates) << c.name;
        // Applies the flags to the row set without a Qt model, so the expected selection can be
        // checked for each case, including those that leave it unchanged.
        EXPECT_EQ(MVListSelectionPolicy::selectionAfterCommand(c.selection, command, list.itemCount), c.after)
            << c.name;
    }
}

TEST(MVListSelectionPolicy, CommandsCarriedOutByAQItemSelectionModelLeaveTheSameRows)
{
    // The command is meant for Qt's selection model: carried out there, it selects what the
    // rules say, including the ranges of Shift and Ctrl+Shift.
    QStandardItemModel model(10, 3);
    QItemSelectionModel selection(&model);
    // Starts each case from exactly the given rows. Without the clear, rows left by the previous
    // case would mix with them.
    const auto select = [&](const MVIndexSet& rows) {
        selection.clearSelection();
        for (const int64_t row : rows) {
            selection.select(model.index(int(row), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };
    // selectedRows reports a row just when all its columns are selected, so a command that covered
    // a single cell would not show up here.
    const auto selected = [&] {
        MVIndexSet rows;
        for (const QModelIndex& index : selection.selectedRows()) {
            rows.insert(index.row());
        }
        return rows;
    };
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int64_t row;
        MVIndexSet before;
    };
    // With the anchor at 3, these cases should leave {1, 2, 5}, {1}, 3 to 7, {0, 3, 4, 5, 6, 7, 9}
    // and {4}. Together they exercise toggling on, toggling off, replacing and adding.
    const Case cases[]
        = {{kCtrl, 5, {1, 2}}, {kCtrl, 2, {1, 2}}, {kShift, 7, {0, 9}}, {kCtrlShift, 7, {0, 9}}, {kPlain, 4, {1}}};
    for (const Case& c : cases) {
        select(c.before);
        MVListPress press;
        press.modifiers = c.modifiers;
        press.row = c.row;
        MVListSelectionState list;
        list.selection = c.before;
        list.anchorRow = 3;
        list.itemCount = 10;
        const MVListSelectionCommand command = MVListSelectionPolicy::commandForPress(press, list);
        QItemSelection rows;
        for (const int64_t row : command.rows) {
            // Each row becomes a range over columns 0 to 2, the full width of the model, so that
            // the range already covers what the Rows flag asks for.
            rows.select(model.index(int(row), 0), model.index(int(row), 2));
        }
        selection.select(rows, command.flags);
        // The left side is read back from Qt's model and the right side is computed from the same
        // command, so the two ways of applying the flags must agree.
        EXPECT_EQ(selected(), MVListSelectionPolicy::selectionAfterCommand(c.before, command, 10))
            << int(c.modifiers) << " row " << c.row;
    }
}

TEST(MVListSelectionPolicy, ReleasesAndColumnsThatActivate)
{
    MVListPress release;
    // The type has to be set to a release here; the press further down keeps its default type and
    // is treated differently.
    release.type = QEvent::MouseButtonRelease;
    release.clickCount = 1;
    EXPECT_TRUE(MVListSelectionPolicy::releaseActivates(release));
    // The first release of a double click has count 1 and the second has count 2. Accepting both
    // would activate the row twice.
    release.clickCount = 2;
    EXPECT_FALSE(MVListSelectionPolicy::releaseActivates(release)) << "the second click of a double click";
    release.clickCount = 3;
    EXPECT_FALSE(MVListSelectionPolicy::releaseActivates(release));
    MVListPress press;
    press.clickCount = 2;
    // The click count matters for releases alone, so a press with count 2 passes. This lets the
    // double click itself activate the row.
    EXPECT_TRUE(MVListSelectionPolicy::releaseActivates(press)) << "a press is no release";

    EXPECT_TRUE(MVListSelectionPolicy::columnActivates(0, kNotes));
    EXPECT_FALSE(MVListSelectionPolicy::columnActivates(kNotes, kNotes));
    // With -1 no real column matches the notes column, so column 3 activates like the others.
    EXPECT_TRUE(MVListSelectionPolicy::columnActivates(kNotes, -1)) << "a list without a notes column";
}
