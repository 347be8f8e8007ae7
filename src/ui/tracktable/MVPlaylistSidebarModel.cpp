/*
 * Turns the working set's playlists into list rows for Qt views and passes changes on as row
 * signals. A change to the list goes through `mv_followPlaylists`, which compares the rows the
 * views know (`m_rows`) with the working set and applies removals, then reordering, then
 * insertions, each inside its begin/end pair. A change inside one playlist only refreshes its row.
 * `data` reads `m_rows`, not the working set, so the views never see a row they were not told of.
 */
#include "ui/tracktable/MVPlaylistSidebarModel.h"

#include <QVariantList>
#include <algorithm>
#include <charconv>

#include "tracklist/MVPlaylistDisplayName.h"
#include "tracklist/MVRowChanges.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackCellStyle.h"

MVPlaylistSidebarModel::MVPlaylistSidebarModel(MVPlaylistWorkingSet& workingSet, QObject* parent)
    : QAbstractListModel(parent)
    , m_workingSet(workingSet)
    , m_font(MVFontForTableColumnIdentifier(MVPlaylistSidebarColumnIdentifier))
    , m_rows(workingSet.playlists())
{
    // `ItemsMerged` refreshes no row; every other change that leaves the list alone refreshes the
    // row of its playlist.
    m_subscription = m_workingSet.subscribe([this](const MVPlaylistChange& change) {
        if (change.changesPlaylistList()) {
            mv_followPlaylists();
        } else if (change.kind != MVPlaylistChangeKind::ItemsMerged) {
            playlistDidChange(m_workingSet.indexOfPlaylistWithIdentifier(change.playlistID));
        }
    });
}

int MVPlaylistSidebarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MVPlaylistSidebarModel::data(const QModelIndex& index, int role) const
{
    // A row outside `m_rows` gives a null playlist: its texts are empty, while font, alignment and
    // insets are still answered.
    const MVPlaylistPtr playlist
        = index.isValid() && size_t(index.row()) < m_rows.size() ? m_rows[size_t(index.row())] : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        return playlist ? QString::fromStdString(MVPlaylistDisplayName(*playlist)) : QString();
    case TrailingTextRole: {
        if (!playlist) {
            return QString();
        }
        char buffer[24];
        // `to_chars` writes no terminator, so the length comes from `result.ptr`. A 64-bit count
        // has at most 20 digits and fits in the 24 bytes.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, uint64_t(playlist->items().size()));
        return QString::fromLatin1(buffer, int(result.ptr - buffer));
    }
    case Qt::FontRole:
        return m_font;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignVCenter | Qt::AlignLeft);
    case ContentInsetsRole: {
        const MVTrackTextLayoutMetrics insets
            = MVContentInsetsForTableColumnIdentifier(MVPlaylistSidebarColumnIdentifier);
        return QVariantList{insets.top, insets.left, insets.bottom, insets.right};
    }
    default:
        return {};
    }
}

void MVPlaylistSidebarModel::reload()
{
    mv_followPlaylists();
    // With no rows the last index would be row -1, so nothing is emitted.
    if (!m_rows.empty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
}

void MVPlaylistSidebarModel::playlistDidChange(int64_t playlistIndex)
{
    // The index is the working set's; the row is where the views know that playlist.
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    // Playlists are matched by pointer. One the views have not been told of yet has no row here,
    // and nothing is emitted for it.
    const auto found = playlist ? std::find(m_rows.begin(), m_rows.end(), playlist) : m_rows.end();
    if (found != m_rows.end()) {
        const QModelIndex changed = index(int(found - m_rows.begin()));
        emit dataChanged(changed, changed);
    }
}

void MVPlaylistSidebarModel::mv_followPlaylists()
{
    const std::vector<MVPlaylistPtr>& target = m_workingSet.playlists();
    if (m_rows == target) {
        return;
    }
    // Raised while the row signals go out, so that `isChangingRows` holds during them; each way
    // out below must lower it again.
    ++m_changingRows;
    const MVRowChangePlan<MVPlaylist> plan = MVPlanRowChanges(m_rows, target);
    if (plan.kept.empty()) {
        // Loaded anew: nothing the views know is left.
        beginResetModel();
        m_rows = target;
        endResetModel();
        --m_changingRows;
        return;
    }
    // Back to front, so that the row numbers of the earlier runs stay valid: with runs 1..1 and
    // 3..4, rows 3 and 4 go first and row 1 is still row 1. Both ends of a run are included.
    for (auto run = plan.removedRuns.rbegin(); run != plan.removedRuns.rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_rows.erase(m_rows.begin() + run->first, m_rows.begin() + run->second + 1);
        endRemoveRows();
    }
    if (m_rows != plan.kept) {
        mv_moveRowsToOrder(plan.kept);
    }
    // Front to back, because the runs count in the target's rows. From A C to A B C D, B goes in
    // at 1, which puts C at 2, and then D fits at 3.
    for (const auto& [first, last] : plan.insertedRuns) {
        beginInsertRows({}, first, last);
        m_rows.insert(m_rows.begin() + first, target.begin() + first, target.begin() + last + 1);
        endInsertRows();
    }
    --m_changingRows;
}

void MVPlaylistSidebarModel::mv_moveRowsToOrder(const std::vector<MVPlaylistPtr>& order)
{
    // One block moved is one move for the views; any other order a new layout.
    if (const std::optional<MVRowBlockMove> move = MVRowBlockMoveToOrder(m_rows, order)) {
        // The blocks [low, split) and [split, high) change places. `beginMoveRows` takes the
        // destination in the numbering before the move, so `high` means behind row high - 1. If it
        // refuses the move, the layout change below does the work.
        const auto [low, split, high] = *move;
        const bool moving = move->headMoves() ? beginMoveRows({}, int(low), int(split) - 1, {}, int(high))
                                              : beginMoveRows({}, int(split), int(high) - 1, {}, int(low));
        if (moving) {
            m_rows = order;
            endMoveRows();
            return;
        }
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    // Read after the signal above, since views may make persistent indexes in answer to it, and
    // before `m_rows` changes, since the old rows tell which playlist each index meant.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        const auto at = index.row() >= 0 && size_t(index.row()) < m_rows.size()
            ? std::find(order.begin(), order.end(), m_rows[size_t(index.row())])
            : order.end();
        moved.append(at == order.end() ? QModelIndex() : createIndex(int(at - order.begin()), index.column()));
    }
    m_rows = order;
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

Qt::ItemFlags MVPlaylistSidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        // The invalid index stands for the list itself; it must accept drops for those between or
        // below the rows.
        return Qt::ItemIsDropEnabled;
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}
