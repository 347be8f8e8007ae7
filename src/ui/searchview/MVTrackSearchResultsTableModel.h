#pragma once

// The results table's data: one row per result of the answer shown, one column
// ("track-search-result"); the title and subtitle as display text, for accessibility. The
// cells that draw the rows are `MVTrackSearchResultCellView`s placed by `installCells`.
// GUI thread only.

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "search/MVTrackSearchResult.h"

class QTableView;

inline constexpr char MVTrackSearchResultColumnIdentifier[] = "track-search-result";

class MVTrackSearchResultsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using ResultsSource = std::function<const std::vector<MVTrackSearchResult>&()>;

    explicit MVTrackSearchResultsTableModel(ResultsSource source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The source's results changed: every row again.
    void reload();
    // One cell per row in the table (replacing older ones): title, subtitle, the jump button
    // titled "Show Playlist" whose click is announced as `jumpRequested` of its row, enabled
    // only for a row with a result.
    void installCells(QTableView* table);
    // Recolours the cells after a selection change.
    static void refreshCellAppearance(QTableView* table);

signals:
    void jumpRequested(int row);

private:
    ResultsSource m_source;
    int m_rows = 0;
};
