/*
 * Holds its own copy of the visible rows and changes it one step at a time, each structural step
 * inside the matching Qt begin and end calls, so that what a view asks mid-change agrees with what
 * it was told. The working set drives this through two callbacks: the shown-rows observer writes
 * the rows and emits the row signals, while the playlist subscription carries the now-playing mark
 * along and reports that the rows have followed. The item-to-row lookup is a cache that structural
 * steps invalidate and the next query rebuilds. Cell texts are not stored but worked out on
 * request.
 */
#include "ui/tracktable/MVTrackTableModel.h"

#include <QPointer>
#include <QVariantList>
#include <algorithm>
#include <utility>

#include "tracklist/MVRowChanges.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackCellStyle.h"

namespace {

// Counts a change of rows for its length.
struct ChangingRows {
    // The depth goes up here and down in the destructor, so it is balanced on each way out of a
    // scope. A count, unlike a flag, stays raised when one change runs inside another.
    explicit ChangingRows(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~ChangingRows() { --m_depth; }
    // A copy would lower the depth a second time for a single raise.
    ChangingRows(const ChangingRows&) = delete;
    ChangingRows& operator=(const ChangingRows&) = delete;
    int& m_depth;
};

// Whatever the catalog does not centre is set to the left; both cases are centred vertically.
Qt::Alignment qtAlignment(int64_t alignment)
{
    return Qt::AlignVCenter | (alignment == MVTrackTextAlignmentCenter ? Qt::AlignHCenter : Qt::AlignLeft);
}

} // namespace

// The rows and their playlist are taken in the initialiser list, before the observer is
// registered, so the first step it tells applies to rows that are already there.
MVTrackTableModel::MVTrackTableModel(
    MVPlaylistWorkingSet& workingSet, std::shared_ptr<MVTrackResolvedFileCache> files, QObject* parent)
    : QAbstractTableModel(parent)
    , m_workingSet(workingSet)
    , m_files(std::move(files))
    , m_rows(workingSet.visibleTrackItems())
    , m_shownPlaylist(workingSet.selectedPlaylist())
{
    m_subscription = m_workingSet.subscribe([this](const MVPlaylistChange& change) { mv_playlistsDidChange(change); });
    m_workingSet.setShownRowsObserver(this, [this](const MVShownRowsChange& change) { mv_followShownRows(change); });
    // One font per column in catalog order, which lets data() index this list by section instead
    // of asking for the style with each cell.
    for (const std::string& identifier : MVAllTrackColumnIdentifiersInDisplayOrder()) {
        m_fonts.push_back(MVFontForTableColumnIdentifier(identifier));
    }
    if (m_files) {
        connect(m_files.get(), &MVTrackResolvedFileCache::itemsResolved, this, &MVTrackTableModel::itemsDidChange);
        // The provider given to the working set captures neither this model nor a strong pointer
        // to the cache, so it keeps neither alive. Once the cache is gone, the place stored in the
        // item answers instead.
        const std::weak_ptr<MVTrackResolvedFileCache> files = m_files;
        m_workingSet.setFileURLProvider([files](const MVPlaylistItem& item) {
            const auto cache = files.lock();
            return cache ? cache->knownFileURLForItem(item) : MVTrackStoredFileURL(&item);
        });
    }
}

// The observer's callback captures this, so it is withdrawn before the rows it writes are
// destroyed.
MVTrackTableModel::~MVTrackTableModel()
{
    m_workingSet.removeShownRowsObserver(this);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int MVTrackTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MVTrackTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(MVAllTrackColumnIdentifiersInDisplayOrder().size());
}

// A section out of range answers an empty string, which callers test for. It is static because a
// reference is handed out.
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

// Answers null for a row outside the table, so callers need no range check of their own.
MVPlaylistItemPtr MVTrackTableModel::itemAtRow(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : nullptr;
}

// An entry already there is left as it is by emplace, so an item standing in rows 2 and 5 is found
// at row 2, and the refused insertion raises the duplicate flag. The function is const because
// queries trigger it; it writes the mutable cache alone.
void MVTrackTableModel::mv_rebuildRowLookup() const
{
    m_rowByItem.clear();
    m_rowByItem.reserve(m_rows.size());
    m_rowsHoldDuplicates = false;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // The insertion stands left of the || so that it still runs after a duplicate was seen.
        // The other way round, the items after the first duplicate would be missing from the
        // lookup.
        m_rowsHoldDuplicates = !m_rowByItem.emplace(m_rows[row].get(), int(row)).second || m_rowsHoldDuplicates;
    }
    m_rowLookupValid = true;
}

// The pointer serves as a key and is not read through. The first call after a structural change
// pays for a pass over all the rows, later ones for a single hash lookup.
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
            // Without a cache the place stored in the item itself is used. For the other columns
            // the optional stays empty, which spares them the question.
            file = m_files ? m_files->fileURLForItem(item) : MVTrackStoredFileURL(item.get());
        }
        return QString::fromStdString(MVTrackDisplayTextForColumn(item.get(), column, file));
    }
    case Qt::EditRole:
        // The editor gets the note as it is stored, not the display text, and starts empty where
        // there is no note or no item.
        if (column == MVTrackNotesColumnIdentifier) {
            const MVPlaylistItemPtr item = itemAtRow(index.row());
            return QString::fromStdString(item ? item->trackNote().value_or("") : std::string());
        }
        return {};
    case Qt::FontRole:
        // The check at the top keeps this in range: a valid index has no negative column, and
        // there is one font for each column.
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
        // The address is for comparing only: it does not keep the item alive, and it is zero for a
        // row without an item.
        return QVariant::fromValue(quintptr(itemAtRow(index.row()).get()));
    case NowPlayingRole: {
        if (!m_nowPlayingItem) {
            return false;
        }
        // A playlist that no longer exists counts as none shown, so no row carries the mark then.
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

// The rows are not read here. The working set answers with a reset step that comes back through
// mv_followShownRows, which keeps that the one way into the rows.
void MVTrackTableModel::reloadForSelectedPlaylist()
{
    m_workingSet.showShownPlaylistAnew();
}

// A Qt reset does not say where the old rows went, so the previous rows are kept until it is over
// and listeners can map them by item identity. Rows A B C that become C A answer 1 for old row 0,
// -1 for old row 1 and 0 for old row 2.
void MVTrackTableModel::mv_reset(const std::vector<MVPlaylistItemPtr>& rows, const MVPlaylistPtr& playlist)
{
    const ChangingRows changing(m_changingRows);
    // Has to be read before the shown playlist is overwritten below. No playlist is not the same
    // playlist as none before, so nothing is mapped then.
    const bool samePlaylist = playlist && playlist == m_shownPlaylist.lock();
    beginResetModel();
    const std::vector<MVPlaylistItemPtr> previous = std::exchange(m_rows, rows);
    m_shownPlaylist = playlist;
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
    // The rows of a replaced playing item were told with their new texts; the mark goes with the
    // item also where its playlist is not shown.
    if (m_nowPlayingItem && change.playlistID == m_nowPlayingPlaylistID
        && (change.kind == MVPlaylistChangeKind::ItemsReplaced || change.kind == MVPlaylistChangeKind::ItemsMerged)) {
        // The two lists run in parallel, entry for entry, and the shorter one bounds the walk.
        for (size_t index = 0; index < change.items.size() && index < change.previousItems.size(); ++index) {
            if (change.previousItems[index] == m_nowPlayingItem) {
                mv_nowPlayingItemReplaced(change.previousItems[index].get(), change.items[index]);
                // The mark now sits on the new item; going on could match that one against a later
                // pair.
                break;
            }
        }
    }
    // While the working set holds row steps back, the rows here are still behind, so they are not
    // reported as having followed.
    if (!m_workingSet.holdsShownRowsChanges()) {
        emit rowsFollowedWorkingSetChange();
    }
}

// Applies one step to the rows and tells the views. A replacement or a reset returns early, the
// one because no row changes its place, the other because mv_reset brings its own depth guard; the
// remaining kinds share the guard below.
void MVTrackTableModel::mv_followShownRows(const MVShownRowsChange& change)
{
    using Kind = MVShownRowsChange::Kind;
    if (change.kind == Kind::Replaced) {
        for (size_t index = 0; index < change.rows.size() && index < change.items.size(); ++index) {
            const int row = change.rows[index];
            if (row < 0 || size_t(row) >= m_rows.size()) {
                continue;
            }
            MVPlaylistItemPtr& held = m_rows[size_t(row)];
            // Done while the row still holds the old item, since that is what the mark is compared
            // with.
            if (m_nowPlayingItem && held == m_nowPlayingItem) {
                mv_nowPlayingItemReplaced(held.get(), change.items[index]);
            }
            // Patching the lookup is right only while each item has one row. With duplicates,
            // erasing the entry here could hide another row that still holds the same item, so the
            // whole lookup is given up.
            if (m_rowLookupValid && !m_rowsHoldDuplicates) {
                m_rowByItem.erase(held.get());
                // The replacement stands in another row too: the lookup is built anew when asked.
                m_rowLookupValid = m_rowByItem.emplace(change.items[index].get(), row).second;
            } else {
                m_rowLookupValid = false;
            }
            held = change.items[index];
        }
        // Replaced where they stand: the views learn it as new texts in those rows, not as new rows.
        mv_emitRowsChanged(change.toldRows);
        return;
    }
    if (change.kind == Kind::Reset) {
        mv_reset(change.items, change.playlist.lock());
        return;
    }
    const ChangingRows changing(m_changingRows);
    m_rowLookupValid = false;
    switch (change.kind) {
    case Kind::Removed:
        // Both ends are inclusive, as Qt wants them, while erase takes a half-open range, hence
        // the + 1: first 3 and last 5 drop three rows.
        beginRemoveRows({}, change.first, change.last);
        m_rows.erase(m_rows.begin() + change.first, m_rows.begin() + change.last + 1);
        endRemoveRows();
        break;
    case Kind::Inserted:
        // The last row is inclusive: four items inserted at row 2 are announced as rows 2 to 5.
        // The step has to bring at least one item, or the last row would come before the first.
        beginInsertRows({}, change.first, change.first + int(change.items.size()) - 1);
        m_rows.insert(m_rows.begin() + change.first, change.items.begin(), change.items.end());
        endInsertRows();
        break;
    case Kind::Moved: {
        // The step swaps two neighbouring blocks, [low, split) and [split, high), and headMoves()
        // picks the one named as moving. Qt counts the destination in the old rows, as the row the
        // block lands in front of. With low 2, split 4 and high 7, moving rows 2 to 3 before 7 or
        // rows 4 to 6 before 2 gives the same order, so one rotation serves both.
        const auto [low, split, high] = change.move;
        const bool moving = change.move.headMoves() ? beginMoveRows({}, int(low), int(split) - 1, {}, int(high))
                                                    : beginMoveRows({}, int(split), int(high) - 1, {}, int(low));
        if (moving) {
            std::rotate(m_rows.begin() + std::ptrdiff_t(low), m_rows.begin() + std::ptrdiff_t(split),
                m_rows.begin() + std::ptrdiff_t(high));
            endMoveRows();
        } else {
            // The views refuse this move: the same rows told as another layout.
            std::vector<int> newRowForOldRow(m_rows.size());
            for (size_t row = 0; row < m_rows.size(); ++row) {
                // With low 2, split 4 and high 7, old row 2 goes to 2 + 7 - 4 = 5 and old row 4 to
                // 4 - 2 = 2, while rows below 2 and from 7 on stay.
                newRowForOldRow[row] = row < low || row >= high ? int(row)
                    : row < split                               ? int(row + high - split)
                                                                : int(row - (split - low));
            }
            mv_rearrangeRows(newRowForOldRow);
        }
        break;
    }
    case Kind::Rearranged:
        mv_rearrangeRows(change.rows);
        break;
    // Both have returned before the switch; naming them covers the kinds without a default.
    case Kind::Reset:
    case Kind::Replaced:
        break;
    }
}

// The list must be a permutation of the rows. Only its length is checked here, so keeping each
// value in range and used once is up to the caller.
void MVTrackTableModel::mv_rearrangeRows(const std::vector<int>& newRowForOldRow)
{
    if (newRowForOldRow.size() != m_rows.size()) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, because views may create persistent indexes while they handle
    // it, and those have to move too.
    const QModelIndexList persistent = persistentIndexList();
    // The items are moved, not copied: no reference count of a hundred thousand items is touched.
    std::vector<MVPlaylistItemPtr> rows(m_rows.size());
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // Rows A B C with the list 2, 0, 1 become B C A.
        rows[size_t(newRowForOldRow[row])] = std::move(m_rows[row]);
    }
    m_rows.swap(rows);
    m_rowLookupValid = false;
    QModelIndexList to;
    to.reserve(persistent.size());
    // The two lists are paired by position, so an index without a new row still adds an entry, an
    // invalid one.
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
}

// An empty table has no last row to name, so nothing is told.
void MVTrackTableModel::refreshAllRowTexts()
{
    if (!m_rows.empty()) {
        emit dataChanged(createIndex(0, 0), createIndex(int(m_rows.size()) - 1, columnCount() - 1));
    }
}

// Takes rows in any order and with repeats, and joins neighbours into one notice: 7, 3, 4, 3 gives
// one for rows 3 to 4 and one for row 7. An empty list tells nothing.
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

std::optional<MVTrackSelectionRows> MVTrackTableModel::toggleSortForSection(
    int section, const MVTrackSelectionSnapshot& selection)
{
    const std::string& column = columnIdentifierForSection(section);
    if (column.empty()) {
        return std::nullopt;
    }
    std::optional<MVTrackSelectionRows> rows = m_workingSet.toggleTrackSortForColumnIdentifier(column, selection);
    // All sections are told, since the column sorted before may be another one.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    return rows;
}

// Items without a row here drop out, so a caller may pass items of playlists that are not shown.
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
    // Not left to rowForItem, because the duplicate flag is read first and is right only for a
    // valid lookup.
    if (!m_rowLookupValid) {
        mv_rebuildRowLookup();
    }
    std::vector<int> rows;
    if (m_rowsHoldDuplicates) {
        // The lookup knows just the first row of a repeated item, so the rows are walked to find
        // them all.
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

// The same replacement can arrive twice, with the row step and with the playlist change. After the
// first the mark no longer holds the old item, so the second does nothing.
void MVTrackTableModel::mv_nowPlayingItemReplaced(const MVPlaylistItem* item, const MVPlaylistItemPtr& replacement)
{
    // Its rows are told for the new texts; the mark needs no notice of its own.
    if (replacement && m_nowPlayingItem.get() == item) {
        m_nowPlayingItem = replacement;
    }
}

void MVTrackTableModel::setNowPlayingItem(const MVPlaylistItemPtr& item, const std::string& playlistID)
{
    // Without an item the playlist is dropped too, so that nothing playing has a single form to
    // compare with.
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
    // The rows that lose the mark can be found only before the members change, those that gain it
    // only afterwards. They are told together: a mark going from row 2 to row 3 makes one notice.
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

// Nothing is written to the rows here; the replacement comes back from the working set as a step
// of its own.
void MVTrackTableModel::replaceVisibleItems(
    const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
    const std::vector<MVPlaylistItemPtr>& reload)
{
    m_workingSet.replaceVisibleTrackItems(replacements, nullptr, &reload);
}
