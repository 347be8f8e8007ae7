/*
 * Forwards row animations of a selection to the table's MVListCellDelegate, which is looked up
 * anew on each call, so nothing is kept between calls and a replaced delegate is picked up.
 * Without such a delegate a call does nothing.
 */
#include "app/mainwindow/tracklist/MVListCellSelectionRowOperations.h"

#include "ui/tracktable/MVListCellDelegate.h"

MVListCellDelegate* MVListCellSelectionRowOperations::cellDelegate(QTableView* table)
{
    return table != nullptr ? qobject_cast<MVListCellDelegate*>(table->itemDelegate()) : nullptr;
}

void MVListCellSelectionRowOperations::prepareSelectionFade(QTableView* table, int64_t row)
{
    // The delegate takes an int, so a row that is negative or too large is dropped here; the cast
    // would otherwise name a different row.
    if (MVListCellDelegate* cells = cellDelegate(table); cells && row >= 0 && row <= INT32_MAX) {
        cells->prepareSelectionFade(int(row));
    }
}

void MVListCellSelectionRowOperations::animateSelectionFadeIn(QTableView* table, int64_t row)
{
    if (MVListCellDelegate* cells = cellDelegate(table); cells && row >= 0 && row <= INT32_MAX) {
        cells->animateSelectionFade(int(row));
    }
}

void MVListCellSelectionRowOperations::animateSelectionReveal(QTableView* table, int64_t row, QPointF point)
{
    if (MVListCellDelegate* cells = cellDelegate(table); cells && row >= 0 && row <= INT32_MAX) {
        cells->animateSelectionReveal(int(row), point);
    }
}

void MVListCellSelectionRowOperations::refreshVisibleSelectionAppearance(QTableView* table)
{
    if (MVListCellDelegate* cells = cellDelegate(table)) {
        cells->refreshVisibleSelectionAppearance();
    }
}

void MVListCellSelectionRowOperations::cancelSelectionFade(QTableView* table, int64_t)
{
    // The row is not used: the delegate is asked to release its holds without naming one.
    if (MVListCellDelegate* cells = cellDelegate(table)) {
        cells->releaseSelectionHolds();
    }
}
