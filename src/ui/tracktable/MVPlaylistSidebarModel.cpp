#include "ui/tracktable/MVPlaylistSidebarModel.h"

#include <QVariantList>
#include <charconv>

#include "tracklist/MVPlaylistDisplayName.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackCellStyle.h"

MVPlaylistSidebarModel::MVPlaylistSidebarModel(MVPlaylistWorkingSet& workingSet, QObject* parent)
    : QAbstractListModel(parent)
    , m_workingSet(workingSet)
    , m_font(MVFontForTableColumnIdentifier(MVPlaylistSidebarColumnIdentifier))
    , m_announcedCount(int(workingSet.playlists().size()))
{
    m_subscription = m_workingSet.subscribe([this](const MVPlaylistChange& change) {
        if (change.changesPlaylistList()) {
            reload();
        } else if (change.kind != MVPlaylistChangeKind::ItemsMerged) {
            playlistDidChange(m_workingSet.indexOfPlaylistWithIdentifier(change.playlistID));
        }
    });
}

int MVPlaylistSidebarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_workingSet.playlists().size());
}

QVariant MVPlaylistSidebarModel::data(const QModelIndex& index, int role) const
{
    const MVPlaylistPtr playlist = index.isValid() ? m_workingSet.playlistAtIndex(index.row()) : nullptr;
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
    // The same number of rows only changes texts: the views keep their selection and state.
    const int count = rowCount();
    if (count == m_announcedCount) {
        if (count > 0) {
            emit dataChanged(index(0), index(count - 1));
        }
        return;
    }
    beginResetModel();
    m_announcedCount = count;
    endResetModel();
}

void MVPlaylistSidebarModel::playlistDidChange(int64_t playlistIndex)
{
    if (playlistIndex >= 0 && playlistIndex < rowCount()) {
        const QModelIndex changed = index(int(playlistIndex));
        emit dataChanged(changed, changed);
    }
}

Qt::ItemFlags MVPlaylistSidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}
