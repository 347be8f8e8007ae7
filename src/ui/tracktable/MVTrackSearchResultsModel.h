#pragma once

// The track search results list's rows, the least the lists need until the search interface
// brings its own: one row of 44 points per result with its title, its subtitle and the
// "Show Playlist" button (enabled only for a result that exists). GUI thread.

#include <QAbstractListModel>
#include <cstdint>
#include <string>
#include <vector>

// What the list shows of one search hit (the search interface converts its results).
struct MVTrackSearchResultRow {
    std::string title;
    std::string subtitle;
};

// What a result row shows; a row without a result shows empty texts and a disabled button.
struct MVTrackSearchResultCellContent {
    std::string title;
    std::string subtitle;
    std::string jumpButtonTitle;
    bool jumpButtonEnabled = false;
    int64_t jumpButtonTag = -1; // the row
};

class MVTrackSearchResultsModel : public QAbstractListModel {
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        JumpButtonTitleRole,
        JumpButtonEnabledRole,
    };

    explicit MVTrackSearchResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setResults(std::vector<MVTrackSearchResultRow> results);
    const std::vector<MVTrackSearchResultRow>& results() const { return m_results; }
    const MVTrackSearchResultRow* resultAtRow(int64_t row) const;
    MVTrackSearchResultCellContent cellContentForRow(int64_t row) const;

private:
    std::vector<MVTrackSearchResultRow> m_results;
};
