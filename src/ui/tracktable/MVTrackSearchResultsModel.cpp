/*
 * Serves search results to a Qt view as a flat, read-only list. data turns an index into a row
 * number and reads the text and button roles from cellContentForRow, which gets its row through
 * the range check in resultAtRow. Rows change only as a whole, through setResults.
 */
#include "ui/tracktable/MVTrackSearchResultsModel.h"

#include <QSize>

#include "foundation/MVLocalization.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

MVTrackSearchResultsModel::MVTrackSearchResultsModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int MVTrackSearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

void MVTrackSearchResultsModel::setResults(std::vector<MVTrackSearchResultRow> results)
{
    // The swap has to sit between the two reset calls so that views drop their old indexes.
    // Pointers from resultAtRow do not outlive it.
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

const MVTrackSearchResultRow* MVTrackSearchResultsModel::resultAtRow(int64_t row) const
{
    return row >= 0 && row < int64_t(m_results.size()) ? &m_results[size_t(row)] : nullptr;
}

MVTrackSearchResultCellContent MVTrackSearchResultsModel::cellContentForRow(int64_t row) const
{
    MVTrackSearchResultCellContent content;
    const MVTrackSearchResultRow* result = resultAtRow(row);
    if (result != nullptr) {
        content.title = result->title;
        content.subtitle = result->subtitle;
    }
    // Filled in for a missing row too, which gets empty texts and a disabled button.
    content.jumpButtonTitle = MVLocalizedPair("跳转到歌单", "Show Playlist");
    content.jumpButtonEnabled = result != nullptr;
    content.jumpButtonTag = row;
    return content;
}

QVariant MVTrackSearchResultsModel::data(const QModelIndex& index, int role) const
{
    // An invalid index becomes -1, which resultAtRow rejects.
    const int64_t row = index.isValid() ? index.row() : -1;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(cellContentForRow(row).title);
    case SubtitleRole:
        return QString::fromStdString(cellContentForRow(row).subtitle);
    case JumpButtonTitleRole:
        return QString::fromStdString(cellContentForRow(row).jumpButtonTitle);
    case JumpButtonEnabledRole:
        return cellContentForRow(row).jumpButtonEnabled;
    case Qt::SizeHintRole:
        return QSize(0, MVTrackSearchResultRowHeight);
    default:
        return {};
    }
}
