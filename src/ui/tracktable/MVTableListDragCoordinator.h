#pragma once

// The drag and drop between the main window's two lists: playlists reordered in the sidebar,
// tracks reordered in the track table, tracks dropped on a sidebar row copied into that
// playlist. A drag carries row numbers (and for tracks their playlist's index and the tracks'
// files as URLs, which other programs take as copies); the drop side looks the tracks up again
// in the working set. Only drags that one of our two tables started are taken: another program
// can offer our types, but never moves or copies rows. The dragged payload is decoded once per
// drag, and tracks are cloned only when the drop is accepted. GUI thread only.

#include <QByteArray>
#include <QMimeData>
#include <QPixmap>
#include <memory>
#include <optional>

#include "ui/tracktable/MVTableDragAutoscroller.h"
#include "ui/tracktable/MVTableListDragContext.h"
#include "ui/tracktable/MVTableListDragHost.h"

class MVPlaylistWorkingSet;

// The items shown at `rows` of `playlist`, in row order; rows that show nothing are skipped.
std::vector<MVPlaylistItemPtr> MVListCoordinatorVisibleItemsForRows(
    const MVPlaylistWorkingSet& workingSet, const MVPlaylist* playlist, const MVIndexSet& rows);
// Their files, standardized, each once, in the order of first appearance.
std::vector<MVURL> MVListCoordinatorFileURLsForRows(
    const MVPlaylistWorkingSet& workingSet, const MVPlaylist* playlist, const MVIndexSet& rows);

class MVTableListDragCoordinator {
public:
    // None: the autoscroller ticks on a timer at the screen's refresh rate.
    explicit MVTableListDragCoordinator(
        MVTableListDragHost& host, std::unique_ptr<MVFrameDriver> autoscrollDriver = nullptr);
    ~MVTableListDragCoordinator();
    MVTableListDragCoordinator(const MVTableListDragCoordinator&) = delete;
    MVTableListDragCoordinator& operator=(const MVTableListDragCoordinator&) = delete;

    // What a drag of `rows` carries, or none when those rows do not drag (the search results,
    // the Temporary playlist among sidebar rows, tracks with no playlist shown).
    std::unique_ptr<QMimeData> mimeDataForRows(QTableView* table, const MVIndexSet& rows);
    // The dragged rows as the table paints them, one under the other.
    static QPixmap dragPixmapForRows(QTableView* table, const MVIndexSet& rows);

    // `source` is the drag's source (QDropEvent::source()); the location is in the table's
    // window coordinates. Validation answers the action to show (Qt::IgnoreAction: none).
    Qt::DropAction validateDrop(
        QTableView* table, const QMimeData* data, const QObject* source, QPointF locationInWindow);
    bool acceptDrop(QTableView* table, const QMimeData* data, const QObject* source, QPointF locationInWindow);

    void draggingSessionWillBegin(QTableView* table, const MVIndexSet& rows) { beginDraggingState(table, rows); }
    void draggingSessionDidEnd(QTableView* table, Qt::DropAction operation);
    // The pointer left the table during a drag: its indicator goes until the next validation.
    void dragLeftTable(QTableView* table);
    // Stops everything; part of the main window's shutdown.
    void stop();

    QString dragPasteboardTypeForTableView(const QTableView* table) const;
    // The types a table takes: the sidebar both, the track table tracks only.
    bool tableAcceptsData(const QTableView* table, const QMimeData* data) const;

    void beginDraggingState(QTableView* table, const MVIndexSet& rows);
    void clearDraggingState(QTableView* table);
    void restoreStableSelectionPresentationForVisibleRows(QTableView* table);
    void applyDraggingVisibility(QTableView* table);

    // The tracks a drop would copy (clones), and the playlist they come from.
    std::vector<MVPlaylistItemPtr> draggedTrackItems(const QMimeData* data, int64_t* sourcePlaylistIndex);
    bool addCopiedTrackItems(const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex);

    MVTableListDragContext* beginDragContext(QTableView* table, const MVIndexSet& rows);
    MVTableListDragContext* dragContextForTable(QTableView* table, const QMimeData* data, bool createIfMissing);
    void clearDragContext(QTableView* table);
    int64_t updateDragContextTarget(MVTableListDragContext* context, QPointF locationInWindow);
    int64_t proposedDropRow(const QTableView* table, QPointF locationInWindow, int64_t preferredDropRow) const;
    int64_t clampedDropRow(const QTableView* table, int64_t row);
    static int64_t adjustedDropDestination(const MVIndexSet& rows, int64_t dropRow);
    static bool isNoOpMove(const MVIndexSet& rows, int64_t dropRow, int64_t totalItemCount);
    Qt::DropAction dragOperation(const MVTableListDragContext* context, int64_t dropRow);
    int64_t totalItemCount(const MVTableListDragContext& context);

    const MVTableListDragContext* dragContext() const { return m_context ? &*m_context : nullptr; }
    MVTableDragAutoscroller* dragAutoscroller() const { return m_autoscroller.get(); }
    void ensureDragAutoscroller();

    // The drop indicator a table shows: row −1 for none.
    struct DropIndicator {
        int64_t row = -1;
        MVTableDropPosition position = MVTableDropPosition::Above;
    };
    DropIndicator dropIndicator(const QTableView* table) const;

private:
    // A track payload decoded once per drag.
    struct DecodedTrackPayload {
        QByteArray text;
        MVIndexSet rows;
        int64_t sourcePlaylistIndex = MVNotFound;
        // The rows below this visible count, counted once.
        int64_t countedForVisible = -1;
        int64_t validCount = 0;
    };
    const DecodedTrackPayload& mv_decodedTrackPayload(const QMimeData* data);
    bool mv_isOurSource(const QObject* source) const;
    bool mv_isSidebar(const QTableView* table) const;
    bool mv_isTrackTable(const QTableView* table) const;
    void mv_setDropIndicator(QTableView* table, int64_t row, MVTableDropPosition position);
    void mv_stopAutoscroller();
    // Rows whose tracks a drop over the sidebar would copy, without cloning them.
    int64_t mv_copyableTrackCount(const QMimeData* data, int64_t* sourcePlaylistIndex);

    MVTableListDragHost& m_host;
    std::unique_ptr<MVFrameDriver> m_pendingDriver;
    std::unique_ptr<MVTableDragAutoscroller> m_autoscroller;
    std::optional<MVTableListDragContext> m_context;
    std::optional<DecodedTrackPayload> m_decoded;
    DropIndicator m_sidebarIndicator;
    DropIndicator m_trackIndicator;
};
