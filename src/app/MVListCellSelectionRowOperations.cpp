/*
 * Forwards selection effects for a table's rows to the cell delegate set on that table. Each
 * operation looks the delegate up first and does nothing when the table is null or its delegate is
 * of another type.
 */
#include "app/MVListCellSelectionRowOperations.h"

#include "ui/tracktable/MVListCellDelegate.h"

MVListCellDelegate* MVListCellSelectionRowOperations::cellDelegate(QTableView* table)
{
    return table != nullptr ? qobject_cast<MVListCellDelegate*>(table->itemDelegate()) : nullptr;
}

void MVListCellSelectionRowOperations::prepareSelectionFade(QTableWidget* table, int64_t row)
{
    // Rows arrive as 64-bit values but the delegate takes an int, so the range is tested before
    // the cast: -1 and 2147483648 are ignored instead of reaching the delegate as a wrong row.
    if (MVListCellDelegate* cells = cellDelegate(table); cells && row >= 0 && row <= INT32_MAX) {
        cells->prepareSelectionFade(int(row));
    }
}

void MVListCellSelectionRowOperations::animateSelectionFadeIn(QTableWidget* table, int64_t row)
{
    if (MVListCellDelegate* cells = cellDelegate(table); cells && row >= 0 && row <= INT32_MAX) {
        cells->animateSelectionFade(int(row));
    }
}

void MVListCellSelectionRowOperations::animateSelectionReveal(QTableWidget* table, int64_t row, QPointF point)
{
    if (MVListCellDelegate* cells = cellDelegate(table); cells && row >= 0 && row <= INT32_MAX) {
        cells->animateSelectionReveal(int(row), point);
    }
}

void MVListCellSelectionRowOperations::refreshVisibleSelectionAppearance(QTableWidget* table)
{
    if (MVListCellDelegate* cells = cellDelegate(table)) {
        cells->refreshVisibleSelectionAppearance();
    }
}
