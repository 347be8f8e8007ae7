#include "ui/tracktable/MVPlaylistSidebarModel.h"

#include <QVariantList>
#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "tracklist/MVPlaylistDisplayName.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackCellStyle.h"

MVPlaylistSidebarModel::MVPlaylistSidebarModel(MVPlaylistWorkingSet& workingSet, QObject* parent)
    : QAbstractListModel(parent)
    , m_workingSet(workingSet)
    , m_font(MVFontForTableColumnIdentifier(MVPlaylistSidebarColumnIdentifier))
    , m_rows(workingSet.playlists())
{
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
    if (!m_rows.empty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
}

void MVPlaylistSidebarModel::playlistDidChange(int64_t playlistIndex)
{
    // The index is the working set's; the row is where the views know that playlist.
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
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
    ++m_changingRows;
    const std::unordered_set<const MVPlaylist*> wanted = [&] {
        std::unordered_set<const MVPlaylist*> set;
        for (const MVPlaylistPtr& playlist : target) {
            set.insert(playlist.get());
        }
        return set;
    }();
    if (std::none_of(m_rows.begin(), m_rows.end(), [&](const MVPlaylistPtr& row) { return wanted.count(row.get()); })) {
        // Loaded anew: nothing the views know is left.
        beginResetModel();
        m_rows = target;
        endResetModel();
        --m_changingRows;
        return;
    }
    // The playlists that left, from the last row up, a run of neighbours at a time.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (wanted.count(m_rows[size_t(row)].get()) != 0) {
            continue;
        }
        const int last = row;
        while (row > 0 && wanted.count(m_rows[size_t(row) - 1].get()) == 0) {
            --row;
        }
        beginRemoveRows({}, row, last);
        m_rows.erase(m_rows.begin() + row, m_rows.begin() + last + 1);
        endRemoveRows();
    }
    // The ones that stay, in their new order.
    const std::unordered_set<const MVPlaylist*> known = [&] {
        std::unordered_set<const MVPlaylist*> set;
        for (const MVPlaylistPtr& playlist : m_rows) {
            set.insert(playlist.get());
        }
        return set;
    }();
    std::vector<MVPlaylistPtr> kept;
    for (const MVPlaylistPtr& playlist : target) {
        if (known.count(playlist.get()) != 0) {
            kept.push_back(playlist);
        }
    }
    if (kept != m_rows) {
        mv_moveRowsToOrder(kept);
    }
    // The new ones, where they stand, a run of neighbours at a time.
    for (size_t row = 0; row < target.size(); ++row) {
        if (row < m_rows.size() && m_rows[row] == target[row]) {
            continue;
        }
        size_t end = row;
        while (end < target.size() && known.count(target[end].get()) == 0) {
            ++end;
        }
        beginInsertRows({}, int(row), int(end) - 1);
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(row), target.begin() + std::ptrdiff_t(row),
            target.begin() + std::ptrdiff_t(end));
        endInsertRows();
        row = end - 1;
    }
    --m_changingRows;
}

void MVPlaylistSidebarModel::mv_moveRowsToOrder(const std::vector<MVPlaylistPtr>& order)
{
    // The rows that differ; one block moved within them is one move, anything else a new layout.
    size_t first = 0;
    while (m_rows[first] == order[first]) {
        ++first;
    }
    size_t last = m_rows.size() - 1;
    while (m_rows[last] == order[last]) {
        --last;
    }
    const auto span = [&](const std::vector<MVPlaylistPtr>& rows) {
        return std::vector<MVPlaylistPtr>(
            rows.begin() + std::ptrdiff_t(first), rows.begin() + std::ptrdiff_t(last) + 1);
    };
    std::vector<MVPlaylistPtr> rotated = span(m_rows);
    std::rotate(rotated.begin(), std::find(rotated.begin(), rotated.end(), order[first]), rotated.end());
    if (rotated == span(order)) {
        // The first `head` rows of the span go to its end, or the others to its start.
        const int head = int(std::find(m_rows.begin() + std::ptrdiff_t(first), m_rows.end(), order[first])
            - (m_rows.begin() + std::ptrdiff_t(first)));
        const int length = int(last - first) + 1;
        const bool moving = head <= length - head
            ? beginMoveRows({}, int(first), int(first) + head - 1, {}, int(last) + 1)
            : beginMoveRows({}, int(first) + head, int(last), {}, int(first));
        if (moving) {
            m_rows = order;
            endMoveRows();
            return;
        }
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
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
        return Qt::ItemIsDropEnabled;
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}
