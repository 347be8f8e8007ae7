#pragma once

// What the selection choreography asks of the rows of the sidebar and track tables: hold a
// row's selected look back, fade it in (1.12 s), reveal it from a point, refresh the visible
// rows' chrome. The table presentation implements it; without one the selection simply shows.
// GUI thread only.

#include <QPointF>
#include <QTableView>
#include <cstdint>

class MVMainWindowSelectionRowOperations {
public:
    virtual ~MVMainWindowSelectionRowOperations() = default;
    virtual void prepareSelectionFade(QTableView* table, int64_t row) = 0;
    virtual void animateSelectionFadeIn(QTableView* table, int64_t row) = 0;
    // `point` is in the row's own coordinates.
    virtual void animateSelectionReveal(QTableView* table, int64_t row, QPointF point) { }
    virtual void refreshVisibleSelectionAppearance(QTableView* table) { }
    // The fade prepared for the row will not run (the row is not selected when it would): no
    // row keeps its look held back for it.
    virtual void cancelSelectionFade(QTableView* table, int64_t row) { }
};
