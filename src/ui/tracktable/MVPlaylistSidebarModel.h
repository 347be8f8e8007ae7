#pragma once

// The playlist sidebar's model: one row per playlist of the working set, one column
// ("sidebar-name"): the name, the item count as trailing text, the sidebar font and insets. It
// keeps the playlists its views were told of, so a change of the list reaches them as the rows
// it removed, inserted or moved, and their selection and scroll position follow. GUI thread.

#include <QAbstractListModel>
#include <QFont>

#include "tracklist/MVPlaylistWorkingSet.h"

class MVPlaylistSidebarModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        TrailingTextRole = Qt::UserRole + 1,
        ContentInsetsRole,
    };

    explicit MVPlaylistSidebarModel(MVPlaylistWorkingSet& workingSet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Rows are dragged within the sidebar; the list coordinator turns a drop into a move.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    // The rows follow the working set's playlists (removed, inserted or moved rows, as they
    // changed; a reset only when none of the playlists shown before is left) and every row's
    // texts refresh.
    void reload();
    // One playlist's name or item count changed. Both follow the working set's changes.
    void playlistDidChange(int64_t playlistIndex);
    // The rows are the working set's playlists (no change of the list is still to reach them).
    bool showsWorkingSetPlaylists() const { return m_rows == m_workingSet.playlists(); }
    // The rows are being told anew: a view's selection that moves with them is no user's choice.
    bool isChangingRows() const { return m_changingRows > 0; }

private:
    // Tells the views how the working set's playlists differ from the rows they know.
    void mv_followPlaylists();
    void mv_moveRowsToOrder(const std::vector<MVPlaylistPtr>& order);

    MVPlaylistWorkingSet& m_workingSet;
    QFont m_font;
    // The playlists the views were told of, in their rows' order.
    std::vector<MVPlaylistPtr> m_rows;
    int m_changingRows = 0;
    MVPlaylistChangeSubscription m_subscription;
};
