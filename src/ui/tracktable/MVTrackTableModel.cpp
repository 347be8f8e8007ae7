#include "ui/tracktable/MVTrackTableModel.h"

#include <QPointer>
#include <QVariantList>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVRowChanges.h"
#include "ui/tracktable/MVTrackCellStyle.h"

namespace {

// For the same items in another order: where each old row went, duplicates matched by their
// order of occurrence.
std::vector<int> newRowsForOldRows(
    const std::vector<MVPlaylistItemPtr>& oldRows, const std::vector<MVPlaylistItemPtr>& newRows)
{
    using Entry = std::pair<const MVPlaylistItem*, int>;
    std::vector<Entry> before(oldRows.size());
    std::vector<Entry> after(newRows.size());
    for (size_t row = 0; row < oldRows.size(); ++row) {
        before[row] = {oldRows[row].get(), int(row)};
        after[row] = {newRows[row].get(), int(row)};
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<int> result(oldRows.size(), -1);
    for (size_t index = 0; index < before.size(); ++index) {
        result[size_t(before[index].second)] = after[index].second;
    }
    return result;
}

// Counts a change of rows for its length.
struct ChangingRows {
    explicit ChangingRows(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~ChangingRows() { --m_depth; }
    ChangingRows(const ChangingRows&) = delete;
    ChangingRows& operator=(const ChangingRows&) = delete;
    int& m_depth;
};

Qt::Alignment qtAlignment(int64_t alignment)
{
    return Qt::AlignVCenter | (alignment == MVTrackTextAlignmentCenter ? Qt::AlignHCenter : Qt::AlignLeft);
}

} // namespace

MVTrackTableModel::MVTrackTableModel(
    MVPlaylistWorkingSet& workingSet, std::shared_ptr<MVTrackResolvedFileCache> files, QObject* parent)
    : QAbstractTableModel(parent)
    , m_workingSet(workingSet)
    , m_files(std::move(files))
    , m_rows(workingSet.visibleTrackItems())
    , m_shownPlaylist(workingSet.selectedPlaylist())
{
    m_subscription = m_workingSet.subscribe([this](const MVPlaylistChange& change) { mv_playlistsDidChange(change); });
    for (const std::string& identifier : MVAllTrackColumnIdentifiersInDisplayOrder()) {
        m_fonts.push_back(MVFontForTableColumnIdentifier(identifier));
    }
    if (m_files) {
        const QPointer<MVTrackTableModel> model(this);
        m_files->setResolutionHandler([model](const std::vector<MVPlaylistItemPtr>& items) {
            if (model) {
                model->itemsDidChange(items);
            }
        });
        const std::weak_ptr<MVTrackResolvedFileCache> files = m_files;
        m_workingSet.setFileURLProvider([files](const MVPlaylistItem& item) {
            const auto cache = files.lock();
            return cache ? cache->knownFileURLForItem(item) : MVTrackStoredFileURL(&item);
        });
    }
}

MVTrackTableModel::~MVTrackTableModel()
{
    if (m_files) {
        m_files->setResolutionHandler({});
    }
}

int MVTrackTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MVTrackTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(MVAllTrackColumnIdentifiersInDisplayOrder().size());
}

const std::string& MVTrackTableModel::columnIdentifierForSection(int section)
{
    static const std::string none;
    const auto& identifiers = MVAllTrackColumnIdentifiersInDisplayOrder();
    return section >= 0 && size_t(section) < identifiers.size() ? identifiers[size_t(section)] : none;
}

int MVTrackTableModel::sectionForColumnIdentifier(const std::string& identifier)
{
    const auto& identifiers = MVAllTrackColumnIdentifiersInDisplayOrder();
    const auto found = std::find(identifiers.begin(), identifiers.end(), identifier);
    return found == identifiers.end() ? -1 : int(found - identifiers.begin());
}

MVPlaylistItemPtr MVTrackTableModel::itemAtRow(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : nullptr;
}

void MVTrackTableModel::mv_rebuildRowLookup() const
{
    m_rowByItem.clear();
    m_rowByItem.reserve(m_rows.size());
    m_rowsHoldDuplicates = false;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        m_rowsHoldDuplicates = !m_rowByItem.emplace(m_rows[row].get(), int(row)).second || m_rowsHoldDuplicates;
    }
    m_rowLookupValid = true;
}

int MVTrackTableModel::rowForItem(const MVPlaylistItem* item) const
{
    if (!item) {
        return -1;
    }
    if (!m_rowLookupValid) {
        mv_rebuildRowLookup();
    }
    const auto found = m_rowByItem.find(item);
    return found == m_rowByItem.end() ? -1 : found->second;
}

QVariant MVTrackTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columnCount()) {
        return {};
    }
    const std::string& column = columnIdentifierForSection(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const MVPlaylistItemPtr item = itemAtRow(index.row());
        if (!item) {
            return QString();
        }
        std::optional<MVURL> file;
        // Only these columns read the file's place.
        if (column == MVTrackNameColumnIdentifier || column == MVTrackFormatColumnIdentifier) {
            file = m_files ? m_files->fileURLForItem(item) : MVTrackStoredFileURL(item.get());
        }
        return QString::fromStdString(MVTrackDisplayTextForColumn(item.get(), column, file));
    }
    case Qt::EditRole:
        if (column == MVTrackNotesColumnIdentifier) {
            const MVPlaylistItemPtr item = itemAtRow(index.row());
            return QString::fromStdString(item ? item->trackNote().value_or("") : std::string());
        }
        return {};
    case Qt::FontRole:
        return m_fonts[size_t(index.column())];
    case Qt::TextAlignmentRole:
        return int(qtAlignment(MVAlignmentForTableColumnIdentifier(column)));
    case ContentInsetsRole: {
        const MVTrackTextLayoutMetrics insets = MVContentInsetsForTableColumnIdentifier(column);
        return QVariantList{insets.top, insets.left, insets.bottom, insets.right};
    }
    case ColumnIdentifierRole:
        return QString::fromStdString(column);
    case ItemIdentityRole:
        return QVariant::fromValue(quintptr(itemAtRow(index.row()).get()));
    case NowPlayingRole: {
        if (!m_nowPlayingItem) {
            return false;
        }
        const MVPlaylistPtr shown = m_shownPlaylist.lock();
        return shown && shown->playlistID() == m_nowPlayingPlaylistID && itemAtRow(index.row()) == m_nowPlayingItem;
    }
    default:
        return {};
    }
}

QVariant MVTrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const std::string& column = columnIdentifierForSection(section);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(MVLocalizedTrackColumnTitle(column));
    case ColumnIdentifierRole:
        return QString::fromStdString(column);
    case Qt::TextAlignmentRole:
        return int(qtAlignment(MVAlignmentForTableColumnIdentifier(column)));
    default:
        return {};
    }
}

Qt::ItemFlags MVTrackTableModel::flags(const QModelIndex& index) const
{
    // Rows are dragged within the table (the list coordinator turns a drop into a move); a drop
    // below the last row lands on no index.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (columnIdentifierForSection(index.column()) == MVTrackNotesColumnIdentifier) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

Qt::DropActions MVTrackTableModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions MVTrackTableModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

void MVTrackTableModel::reloadForSelectedPlaylist()
{
    m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
    mv_reset(m_workingSet.visibleTrackItems());
}

void MVTrackTableModel::mv_reset(std::vector<MVPlaylistItemPtr> rows)
{
    const ChangingRows changing(m_changingRows);
    const MVPlaylistPtr shown = m_workingSet.selectedPlaylist();
    const bool samePlaylist = shown && shown == m_shownPlaylist.lock();
    beginResetModel();
    const std::vector<MVPlaylistItemPtr> previous = std::exchange(m_rows, std::move(rows));
    m_shownPlaylist = shown;
    ++m_rowLayoutGeneration;
    m_rowLookupValid = false;
    endResetModel();
    if (samePlaylist && !previous.empty()) {
        emit rowsRearranged([this, &previous](int row) {
            return row >= 0 && size_t(row) < previous.size() ? rowForItem(previous[size_t(row)].get()) : -1;
        });
    }
}

void MVTrackTableModel::mv_playlistsDidChange(const MVPlaylistChange& change)
{
    mv_followPlaylistChange(change);
    if (!m_syncWaitsForBatch) {
        emit rowsFollowedWorkingSetChange();
    }
}

void MVTrackTableModel::mv_followPlaylistChange(const MVPlaylistChange& change)
{
    if (m_nowPlayingItem && change.playlistID == m_nowPlayingPlaylistID
        && (change.kind == MVPlaylistChangeKind::ItemsReplaced || change.kind == MVPlaylistChangeKind::ItemsMerged)) {
        for (size_t index = 0; index < change.items.size() && index < change.previousItems.size(); ++index) {
            if (change.previousItems[index] == m_nowPlayingItem) {
                mv_nowPlayingItemReplaced(change.previousItems[index].get(), change.items[index]);
                break;
            }
        }
    }
    const MVPlaylistPtr shown = m_workingSet.selectedPlaylist();
    const bool ofShown = shown && shown->playlistID() == change.playlistID;
    if (change.kind == MVPlaylistChangeKind::ItemsMerged && !m_syncWaitsForBatch) {
        return; // the metadata resolver's host has put the rows in step (replaceVisibleItems)
    }
    if (change.kind == MVPlaylistChangeKind::ItemsReplaced && ofShown && shown == m_shownPlaylist.lock()) {
        // Replaced where they stand: the views learn it as new texts in those rows, not as new rows.
        std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr> replaced;
        for (size_t index = 0; index < change.items.size() && index < change.previousItems.size(); ++index) {
            replaced[change.previousItems[index].get()] = change.items[index];
        }
        std::vector<int> changedRows;
        for (size_t row = 0; row < m_rows.size(); ++row) {
            if (const auto found = replaced.find(m_rows[row].get()); found != replaced.end()) {
                m_rows[row] = found->second;
                changedRows.push_back(int(row));
            }
        }
        if (!changedRows.empty()) {
            m_rowLookupValid = false;
            mv_emitRowsChanged(changedRows);
        }
    } else if (!change.changesPlaylistList() && !(change.changesItems() && ofShown) && !m_syncWaitsForBatch) {
        return;
    }
    syncVisibleRows();
}

void MVTrackTableModel::syncVisibleRows()
{
    mv_syncVisibleRows(false);
}

void MVTrackTableModel::mv_syncVisibleRows(bool sorting)
{
    // Inside a batch the rows may hold changes the model hears of only when it ends (an item
    // replaced in place would look removed and inserted): the rows follow then.
    if (m_workingSet.hasChangesWaitingForBatch()) {
        m_syncWaitsForBatch = true;
        return;
    }
    m_syncWaitsForBatch = false;
    mv_announceRows(m_workingSet.visibleTrackItems(), sorting);
}

void MVTrackTableModel::refreshAllRowTexts()
{
    if (!m_rows.empty()) {
        emit dataChanged(createIndex(0, 0), createIndex(int(m_rows.size()) - 1, columnCount() - 1));
    }
}

void MVTrackTableModel::mv_emitRowsChanged(const std::vector<int>& rows)
{
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const int lastColumn = columnCount() - 1;
    for (size_t index = 0; index < sorted.size();) {
        size_t end = index + 1;
        while (end < sorted.size() && sorted[end] == sorted[end - 1] + 1) {
            ++end;
        }
        emit dataChanged(createIndex(sorted[index], 0), createIndex(sorted[end - 1], lastColumn));
        index = end;
    }
}

void MVTrackTableModel::mv_announceRows(const std::vector<MVPlaylistItemPtr>& target, bool sorting)
{
    if (m_workingSet.selectedPlaylist() != m_shownPlaylist.lock()) {
        mv_reset(target);
        return;
    }
    if (m_rows == target) {
        return;
    }
    const ChangingRows changing(m_changingRows);
    const MVRowChangePlan<const MVPlaylistItem> plan = MVPlanRowChanges(m_rows, target);
    // Each run costs the views a pass over their rows: rows changed all over are shown anew.
    constexpr size_t kMostRowRuns = 64;
    if (plan.removedRuns.size() + plan.insertedRuns.size() > kMostRowRuns) {
        mv_reset(target);
        return;
    }
    for (auto run = plan.removedRuns.rbegin(); run != plan.removedRuns.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_rows.erase(m_rows.begin() + run->first, m_rows.begin() + run->second + 1);
        ++m_rowLayoutGeneration;
        m_rowLookupValid = false;
        endRemoveRows();
    }
    // The rows left against the target's kept places: the same order, or a move first.
    if (m_rows != plan.kept) {
        mv_reorderRows(plan.kept, sorting);
    }
    for (const auto& [first, last] : plan.insertedRuns) {
        beginInsertRows({}, first, last);
        m_rows.insert(m_rows.begin() + first, target.begin() + first, target.begin() + last + 1);
        ++m_rowLayoutGeneration;
        m_rowLookupValid = false;
        endInsertRows();
    }
}

void MVTrackTableModel::mv_reorderRows(const std::vector<MVPlaylistItemPtr>& target, bool sorting)
{
    // A block taken out and put back elsewhere is one move for the views; a re-sort a layout.
    if (const std::optional<MVRowBlockMove> move = sorting ? std::nullopt : MVRowBlockMoveToOrder(m_rows, target)) {
        const auto [low, split, high] = *move;
        const bool moving = move->headMoves() ? beginMoveRows({}, int(low), int(split) - 1, {}, int(high))
                                              : beginMoveRows({}, int(split), int(high) - 1, {}, int(low));
        if (moving) {
            std::rotate(m_rows.begin() + std::ptrdiff_t(low), m_rows.begin() + std::ptrdiff_t(split),
                m_rows.begin() + std::ptrdiff_t(high));
            ++m_rowLayoutGeneration;
            m_rowLookupValid = false;
            endMoveRows();
            return;
        }
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> moved;
    if (!persistent.isEmpty()) {
        moved = newRowsForOldRows(m_rows, target);
    }
    const std::vector<MVPlaylistItemPtr> previous = std::exchange(m_rows, target);
    ++m_rowLayoutGeneration;
    m_rowLookupValid = false;
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        const int row = index.row() >= 0 && size_t(index.row()) < moved.size() ? moved[size_t(index.row())] : -1;
        to.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    changePersistentIndexList(persistent, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit rowsRearranged([this, &previous, &moved](int row) {
        if (row < 0 || size_t(row) >= previous.size()) {
            return -1;
        }
        return moved.empty() ? rowForItem(previous[size_t(row)].get()) : moved[size_t(row)];
    });
}

void MVTrackTableModel::rebuildVisibleRows()
{
    m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
    mv_syncVisibleRows(true);
}

std::optional<MVTrackSelectionRows> MVTrackTableModel::toggleSortForSection(
    int section, const MVTrackSelectionSnapshot& selection)
{
    const std::string& column = columnIdentifierForSection(section);
    if (column.empty()) {
        return std::nullopt;
    }
    std::optional<MVTrackSelectionRows> rows = m_workingSet.toggleTrackSortForColumnIdentifier(column, selection);
    mv_syncVisibleRows(true);
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    return rows;
}

void MVTrackTableModel::itemsDidChange(const std::vector<MVPlaylistItemPtr>& items)
{
    std::vector<int> rows;
    for (const MVPlaylistItemPtr& item : items) {
        if (const int row = rowForItem(item.get()); row >= 0) {
            rows.push_back(row);
        }
    }
    mv_emitRowsChanged(rows);
}

std::vector<int> MVTrackTableModel::mv_nowPlayingRows() const
{
    const MVPlaylistPtr shown = m_shownPlaylist.lock();
    if (!m_nowPlayingItem || !shown || shown->playlistID() != m_nowPlayingPlaylistID) {
        return {};
    }
    if (!m_rowLookupValid) {
        mv_rebuildRowLookup();
    }
    std::vector<int> rows;
    if (m_rowsHoldDuplicates) {
        for (size_t row = 0; row < m_rows.size(); ++row) {
            if (m_rows[row] == m_nowPlayingItem) {
                rows.push_back(int(row));
            }
        }
    } else if (const int row = rowForItem(m_nowPlayingItem.get()); row >= 0) {
        rows.push_back(row);
    }
    return rows;
}

void MVTrackTableModel::mv_nowPlayingItemReplaced(const MVPlaylistItem* item, const MVPlaylistItemPtr& replacement)
{
    // Its rows are told for the new texts; the mark needs no notice of its own.
    if (replacement && m_nowPlayingItem.get() == item) {
        m_nowPlayingItem = replacement;
    }
}

void MVTrackTableModel::setNowPlayingItem(const MVPlaylistItemPtr& item, const std::string& playlistID)
{
    const std::string id = item ? playlistID : std::string();
    if (item == m_nowPlayingItem && id == m_nowPlayingPlaylistID) {
        return;
    }
    // What plays was replaced where it stands (the playback session hears of it before this
    // model does): the rows are told once, for the new texts, when the model follows.
    if (item && m_nowPlayingItem && id == m_nowPlayingPlaylistID
        && m_workingSet.currentSuccessorOfTrackItem(m_nowPlayingItem) == item) {
        m_nowPlayingItem = item;
        return;
    }
    std::vector<int> rows = mv_nowPlayingRows();
    m_nowPlayingItem = item;
    m_nowPlayingPlaylistID = id;
    const std::vector<int> gained = mv_nowPlayingRows();
    rows.insert(rows.end(), gained.begin(), gained.end());
    mv_emitRowsChanged(rows);
}

void MVTrackTableModel::refreshColumnTitles()
{
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void MVTrackTableModel::replaceVisibleItems(
    const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
    const std::vector<MVPlaylistItemPtr>& reload)
{
    if (replacements.empty()) {
        return;
    }
    std::unordered_set<const MVPlaylistItem*> reloaded;
    for (const MVPlaylistItemPtr& item : reload) {
        reloaded.insert(item.get());
    }
    // A large playlist takes many merges per second, a few items each: the rows are found by
    // the lookup, kept in step, rather than by a walk over all of them. The views know these
    // rows by their new items afterwards: a later re-sort of them is a layout change.
    const std::vector<MVPlaylistItemPtr>& shown = m_workingSet.visibleTrackItems();
    if (!m_rowLookupValid) {
        mv_rebuildRowLookup();
    }
    std::vector<int> changedRows;
    // The rows of this model that were replaced, to hand the working set when its rows are the
    // same: it replaces its own there, without a walk over all of them.
    std::vector<int> replacedRows;
    // The working set's rows can be ahead of this model's (a selection refreshed before the
    // table is reloaded): its own rows must still follow, or its selected track is lost.
    bool shownInStep = m_shownPlaylist.lock() == m_workingSet.selectedPlaylist() && m_rows.size() == shown.size();
    if (m_rowsHoldDuplicates) {
        for (size_t row = 0; row < m_rows.size(); ++row) {
            const auto found = replacements.find(m_rows[row].get());
            if (found != replacements.end() && found->second) {
                m_rows[row] = found->second;
                if (reloaded.contains(m_rows[row].get())) {
                    changedRows.push_back(int(row));
                }
            }
        }
        m_rowLookupValid = false;
        shownInStep = false;
    } else {
        for (const auto& [item, replacement] : replacements) {
            const auto found = m_rowByItem.find(item);
            if (found == m_rowByItem.end() || !replacement) {
                continue;
            }
            const int row = found->second;
            m_rowByItem.erase(found);
            m_rows[size_t(row)] = replacement;
            if (!m_rowByItem.emplace(replacement.get(), row).second) {
                m_rowLookupValid = false; // the replacement stands in another row too
            }
            if (size_t(row) < shown.size() && shown[size_t(row)].get() == item) {
                replacedRows.push_back(row);
            } else {
                shownInStep = false;
            }
            if (reloaded.contains(replacement.get())) {
                changedRows.push_back(row);
            }
        }
    }
    if (m_nowPlayingItem) {
        if (const auto found = replacements.find(m_nowPlayingItem.get()); found != replacements.end()) {
            mv_nowPlayingItemReplaced(found->first, found->second);
        }
    }
    m_workingSet.replaceVisibleTrackItems(replacements, shownInStep ? &replacedRows : nullptr);
    mv_emitRowsChanged(changedRows);
}

bool MVTrackTableModel::applyRowPermutation(uint64_t rowLayoutGeneration, const std::vector<int>& newRowForOldRow)
{
    const std::vector<MVPlaylistItemPtr>& rows = m_workingSet.visibleTrackItems();
    if (rowLayoutGeneration != m_rowLayoutGeneration || newRowForOldRow.size() != rows.size() || m_rows != rows) {
        return false;
    }
    // The items are moved, not copied: no reference count of a hundred thousand items is touched.
    const auto permuted = [&](std::vector<MVPlaylistItemPtr>& from) {
        std::vector<MVPlaylistItemPtr> to(from.size());
        for (size_t row = 0; row < from.size(); ++row) {
            to[size_t(newRowForOldRow[row])] = std::move(from[row]);
        }
        from.swap(to);
    };
    const ChangingRows changing(m_changingRows);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    // The working set refuses what is no permutation: this model's rows stay as its own then.
    if (m_workingSet.permuteVisibleTrackItems(newRowForOldRow)) {
        permuted(m_rows);
    }
    ++m_rowLayoutGeneration;
    m_rowLookupValid = false;
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        const int row = index.row() >= 0 && size_t(index.row()) < newRowForOldRow.size()
            ? newRowForOldRow[size_t(index.row())]
            : -1;
        to.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    changePersistentIndexList(persistent, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit rowsRearranged([&newRowForOldRow](int row) {
        return row >= 0 && size_t(row) < newRowForOldRow.size() ? newRowForOldRow[size_t(row)] : -1;
    });
    return true;
}
