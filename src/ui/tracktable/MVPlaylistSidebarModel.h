#pragma once

// The playlist sidebar's model: one row per playlist of the working set, one column
// ("sidebar-name"): the name, the item count as trailing text, the sidebar font and insets.
// GUI thread.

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

    // The playlists were added, removed, moved or renamed: a new count resets, the same count
    // refreshes every row.
    void reload();
    // One playlist's name or item count changed. Both follow the working set's changes.
    void playlistDidChange(int64_t playlistIndex);

private:
    MVPlaylistWorkingSet& m_workingSet;
    QFont m_font;
    // The row count the views were last told about.
    int m_announcedCount = 0;
    MVPlaylistChangeSubscription m_subscription;
};
