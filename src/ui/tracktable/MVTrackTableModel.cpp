#include "ui/tracktable/MVTrackTableModel.h"

#include <QPointer>
#include <QVariantList>
#include <algorithm>
#include <unordered_set>

#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackDisplayTexts.h"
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
    , m_announcedRows(workingSet.visibleTrackItems())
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
    return parent.isValid() ? 0 : int(m_workingSet.visibleTrackItems().size());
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
    const auto& rows = m_workingSet.visibleTrackItems();
    return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)] : nullptr;
}

void MVTrackTableModel::mv_rebuildRowLookup() const
{
    m_rowByItem.clear();
    const auto& rows = m_workingSet.visibleTrackItems();
    m_rowByItem.reserve(rows.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        m_rowByItem.emplace(rows[row].get(), int(row));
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
    beginResetModel();
    m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
    m_announcedRows = m_workingSet.visibleTrackItems();
    ++m_rowLayoutGeneration;
    m_rowLookupValid = false;
    endResetModel();
}

void MVTrackTableModel::mv_applyRowChange(const std::function<void()>& change)
{
    // Only the announced rows count as "before": a change made earlier without telling the
    // model is announced together with this one.
    change();
    mv_announceRowChange(m_announcedRows, m_workingSet.visibleTrackItems());
}

void MVTrackTableModel::mv_playlistsDidChange(const MVPlaylistChange& change)
{
    const MVPlaylistPtr shown = m_workingSet.selectedPlaylist();
    if (change.kind == MVPlaylistChangeKind::ItemsMerged) {
        return; // the metadata resolver's host has put the rows in step (replaceVisibleItems)
    }
    if (change.kind == MVPlaylistChangeKind::ItemsReplaced) {
        // The working set replaced the shown rows where they stand: the views learn it as new
        // texts in those rows, not as new rows.
        std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr> replaced;
        for (size_t index = 0; index < change.items.size() && index < change.previousItems.size(); ++index) {
            replaced[change.previousItems[index].get()] = change.items[index];
        }
        for (MVPlaylistItemPtr& announced : m_announcedRows) {
            if (const auto found = replaced.find(announced.get()); found != replaced.end()) {
                announced = found->second;
            }
        }
        m_rowLookupValid = false;
        if (m_announcedRows == m_workingSet.visibleTrackItems()) {
            itemsDidChange(change.items);
            return;
        }
    } else if (!change.changesPlaylistList()
        && !(change.changesItems() && shown && shown->playlistID() == change.playlistID)) {
        return;
    }
    if (m_announcedRows != m_workingSet.visibleTrackItems()) {
        syncVisibleRows();
    }
}

void MVTrackTableModel::syncVisibleRows()
{
    mv_announceRowChange(m_announcedRows, m_workingSet.visibleTrackItems());
}

void MVTrackTableModel::mv_announceRowChange(
    std::vector<MVPlaylistItemPtr> before, std::vector<MVPlaylistItemPtr> after)
{
    const int lastColumn = columnCount() - 1;
    if (before == after) {
        // The same rows: their texts may have changed.
        if (!after.empty()) {
            emit dataChanged(createIndex(0, 0), createIndex(int(after.size()) - 1, lastColumn));
        }
        return;
    }
    const bool sameItems = MVTrackSortVisibleOrderOverrideMatchesManualItems(before, after);
    // Qt asks for the announcement before the change, so the rows are put back for the length
    // of it.
    m_workingSet.setVisibleTrackItems(before);
    m_rowLookupValid = false;
    if (!sameItems) {
        beginResetModel();
        m_workingSet.setVisibleTrackItems(after);
        m_announcedRows = std::move(after);
        ++m_rowLayoutGeneration;
        m_rowLookupValid = false;
        endResetModel();
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> moved;
    if (!persistent.isEmpty()) {
        moved = newRowsForOldRows(before, after);
    }
    m_workingSet.setVisibleTrackItems(after);
    m_announcedRows = std::move(after);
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
}

void MVTrackTableModel::rebuildVisibleRows()
{
    mv_applyRowChange([this] { m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist(); });
}

void MVTrackTableModel::toggleSortForSection(int section)
{
    const std::string& column = columnIdentifierForSection(section);
    if (column.empty()) {
        return;
    }
    mv_applyRowChange([this, &column] { m_workingSet.toggleTrackSortForColumnIdentifier(column); });
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void MVTrackTableModel::itemsDidChange(const std::vector<MVPlaylistItemPtr>& items)
{
    const int lastColumn = columnCount() - 1;
    for (const MVPlaylistItemPtr& item : items) {
        const int first = rowForItem(item.get());
        if (first < 0) {
            continue;
        }
        emit dataChanged(createIndex(first, 0), createIndex(first, lastColumn));
    }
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
    // In place, in one walk over the rows (a large playlist takes many merges per second). The
    // views know these rows by their new items afterwards: a later re-sort of them is a layout
    // change, not a reset.
    std::vector<MVPlaylistItemPtr>& rows = m_workingSet.mutableVisibleTrackItems();
    const bool announcedInStep = m_announcedRows.size() == rows.size();
    int first = -1;
    int last = -1;
    bool replaced = false;
    // A bit per address hash first: most rows hold no replaced item, and a bit test is much
    // cheaper than a lookup.
    constexpr size_t kFilterBits = size_t(1) << 16;
    std::vector<uint64_t> filter(kFilterBits / 64);
    const auto bit = [](const MVPlaylistItem* item) { return (reinterpret_cast<uintptr_t>(item) >> 4) % kFilterBits; };
    for (const auto& [item, replacement] : replacements) {
        filter[bit(item) / 64] |= uint64_t(1) << (bit(item) % 64);
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        const size_t rowBit = bit(rows[row].get());
        if ((filter[rowBit / 64] & (uint64_t(1) << (rowBit % 64))) == 0) {
            continue;
        }
        const auto found = replacements.find(rows[row].get());
        if (found == replacements.end() || !found->second) {
            continue;
        }
        if (announcedInStep && m_announcedRows[row] == rows[row]) {
            m_announcedRows[row] = found->second;
        }
        rows[row] = found->second;
        replaced = true;
        if (reloaded.contains(rows[row].get())) {
            first = first < 0 ? int(row) : first;
            last = int(row);
        }
    }
    if (!announcedInStep) {
        for (MVPlaylistItemPtr& announced : m_announcedRows) {
            const auto found = replacements.find(announced.get());
            if (found != replacements.end() && found->second) {
                announced = found->second;
            }
        }
    }
    if (!replaced) {
        return;
    }
    m_rowLookupValid = false;
    if (first >= 0) {
        emit dataChanged(createIndex(first, 0), createIndex(last, columnCount() - 1));
    }
}

bool MVTrackTableModel::applyRowPermutation(uint64_t rowLayoutGeneration, const std::vector<int>& newRowForOldRow)
{
    std::vector<MVPlaylistItemPtr>& rows = m_workingSet.mutableVisibleTrackItems();
    if (rowLayoutGeneration != m_rowLayoutGeneration || newRowForOldRow.size() != rows.size()
        || m_announcedRows != rows) {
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
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    permuted(rows);
    permuted(m_announcedRows);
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
    return true;
}
