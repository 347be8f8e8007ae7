#pragma once

// The selection choreography's row operations carried out by the list delegate's row
// presentations: a table whose item delegate is an MVListCellDelegate fades, reveals and
// refreshes its rows through it; any other table is left alone (its selection simply shows).
// GUI thread only.

#include "app/mainwindow/tracklist/MVMainWindowSelectionRowOperations.h"

class MVListCellDelegate;

class MVListCellSelectionRowOperations final : public MVMainWindowSelectionRowOperations {
public:
    static MVListCellDelegate* cellDelegate(QTableView* table);

    void prepareSelectionFade(QTableView* table, int64_t row) override;
    void animateSelectionFadeIn(QTableView* table, int64_t row) override;
    void animateSelectionReveal(QTableView* table, int64_t row, QPointF point) override;
    void refreshVisibleSelectionAppearance(QTableView* table) override;
    void cancelSelectionFade(QTableView* table, int64_t row) override;
};
