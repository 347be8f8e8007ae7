#pragma once

// The record of the one drag between or within the main window's lists in progress.

#include <QPointF>
#include <QPointer>
#include <QTableView>

#include "ui/controls/MVListSelectionCoordinator.h"

enum MVTableListDragKind : uint64_t {
    MVTableListDragKindPlaylists = 0, // rows of the playlist sidebar
    MVTableListDragKindTracks = 1, // rows of any other table (the track table)
};

struct MVTableListDragContext {
    MVTableListDragKind kind = MVTableListDragKindTracks;
    QPointer<QTableView> tableView;
    MVIndexSet sourceIndexes;
    // Tracks: the playlist the rows belong to; not-found for playlists.
    int64_t sourcePlaylistIndex = MVNotFound;
    // Insertion row between rows (0 … row count), already clamped.
    int64_t targetDropRow = 0;
    QPointF draggingLocationInWindow;
};
