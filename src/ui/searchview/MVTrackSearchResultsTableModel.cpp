/*
 * Serves one row per search result to a table and fills the table with cell widgets. The row count
 * is a cached copy, while the results are fetched anew from the source callback at each use, so
 * both data() and installCells() check a row against the current size. When the results change,
 * reload() must come first and installCells() after it, because a model reset makes the view drop
 * its index widgets. A click in a cell comes back as one signal carrying the row.
 */
#include "ui/searchview/MVTrackSearchResultsTableModel.h"

#include <QTableView>

#include "foundation/MVLocalization.h"
#include "ui/searchview/MVTrackSearchResultCellView.h"

MVTrackSearchResultsTableModel::MVTrackSearchResultsTableModel(ResultsSource source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(std::move(source))
{
    m_rows = m_source ? int(m_source().size()) : 0;
}

int MVTrackSearchResultsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int MVTrackSearchResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant MVTrackSearchResultsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source || role != Qt::AccessibleTextRole) {
        return {};
    }
    const std::vector<MVTrackSearchResult>& results = m_source();
    // Until reload() runs, the cached count may exceed the current results, so a stale row gives
    // an empty value instead of a read past the end.
    if (index.row() >= int(results.size())) {
        return {};
    }
    const MVTrackSearchResult& result = results[size_t(index.row())];
    return QString::fromStdString(result.title() + "\n" + result.subtitle());
}

void MVTrackSearchResultsTableModel::reload()
{
    beginResetModel();
    m_rows = m_source ? int(m_source().size()) : 0;
    endResetModel();
}

void MVTrackSearchResultsTableModel::installCells(QTableView* table)
{
    if (table == nullptr || !m_source) {
        return;
    }
    const std::vector<MVTrackSearchResult>& results = m_source();
    const std::string jumpTitle = MVLocalizedPair("跳转到歌单", "Show Playlist");
    for (int row = 0; row < m_rows; ++row) {
        auto* cell = new MVTrackSearchResultCellView();
        cell->resize(table->columnWidth(0), table->rowHeight(row));
        const bool hasResult = row < int(results.size());
        cell->titleLabel()->setText(hasResult ? QString::fromStdString(results[size_t(row)].title()) : QString());
        cell->subtitleLabel()->setText(hasResult ? QString::fromStdString(results[size_t(row)].subtitle()) : QString());
        cell->configureJumpButtonTitle(jumpTitle);
        cell->jumpButton()->setProperty("row", row);
        cell->jumpButton()->setEnabled(hasResult);
        connect(cell->jumpButton(), &QPushButton::clicked, this, [this, row] { emit jumpRequested(row); });
        table->setIndexWidget(index(row, 0), cell);
        // Comes after setIndexWidget(), since the cell colours itself from its row's selection and
        // has no row until it sits in the table.
        cell->updateAppearanceFromCurrentState();
    }
}

void MVTrackSearchResultsTableModel::refreshCellAppearance(QTableView* table)
{
    if (table == nullptr || table->model() == nullptr) {
        return;
    }
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (auto* cell
            = qobject_cast<MVTrackSearchResultCellView*>(table->indexWidget(table->model()->index(row, 0)))) {
            cell->updateAppearanceFromCurrentState();
        }
    }
}
