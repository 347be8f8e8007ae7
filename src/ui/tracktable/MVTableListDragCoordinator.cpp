/*
 * Carries a drag of rows from its payload to its result, for the playlist sidebar and the track
 * table. Validation runs while the pointer moves: it answers the drop action and keeps the drop
 * indicator and the target row current. Reordering inside one table goes through the drag context,
 * whose insertion row is also updated by autoscroll steps; tracks held over a sidebar playlist are
 * copied instead and need no context there. The drop tells a copy from a move by the indicator
 * validation left behind. Clearing the dragging state drops the context and the decoded payload
 * and shows the hidden rows again.
 */
#include "ui/tracktable/MVTableListDragCoordinator.h"

#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackDragPayloads.h"

namespace {

// Half a pixel either side of a row's middle keeps the previous insertion row.
constexpr double kHysteresis = 0.5;

QString trackType()
{
    return QString::fromLatin1(MVTrackDragPasteboardType);
}

QString playlistType()
{
    return QString::fromLatin1(MVPlaylistDragPasteboardType);
}

double rowMiddle(const QTableView* table, int row)
{
    return table->rowViewportPosition(row) + table->rowHeight(row) / 2.0;
}

int rowCount(const QTableView* table)
{
    return table && table->model() ? table->model()->rowCount(table->rootIndex()) : 0;
}

// The rows the viewport shows now.
std::pair<int, int> visibleRows(const QTableView* table)
{
    const int count = rowCount(table);
    if (count == 0) {
        return {0, -1};
    }
    int first = table->rowAt(0);
    int last = table->rowAt(table->viewport()->height() - 1);
    // The pair 0 and -1 stands for no rows: loops from first to last then run zero times, so
    // callers need no check of their own.
    if (first < 0) {
        return {0, -1};
    }
    // No row lies at the bottom pixel when the rows end higher up. Three rows of 24 px in a 600 px
    // viewport give -1 here, and the last row becomes 2.
    if (last < 0) {
        last = count - 1;
    }
    return {first, last};
}

} // namespace

std::vector<MVPlaylistItemPtr> MVListCoordinatorVisibleItemsForRows(
    const MVPlaylistWorkingSet& workingSet, const MVPlaylist* playlist, const MVIndexSet& rows)
{
    std::vector<MVPlaylistItemPtr> items;
    if (!playlist) {
        return items;
    }
    items.reserve(rows.size());
    for (const int64_t row : rows) {
        // A row without an item is skipped, so the result can be shorter than the rows and its
        // positions must not be matched with them.
        if (MVPlaylistItemPtr item = workingSet.visibleTrackItemAtRow(row, playlist)) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<MVURL> MVListCoordinatorFileURLsForRows(
    const MVPlaylistWorkingSet& workingSet, const MVPlaylist* playlist, const MVIndexSet& rows)
{
    std::vector<MVURL> urls;
    std::unordered_set<std::string> seen;
    for (const MVPlaylistItemPtr& item : MVListCoordinatorVisibleItemsForRows(workingSet, playlist, rows)) {
        const std::optional<MVURL> url = item->fileURL();
        if (!url || !url->isFileURL()) {
            continue;
        }
        MVURL standardized = url->URLByStandardizingPath();
        // Standardizing may leave no path; the URL as it was is then used, so the track is not
        // lost.
        if (standardized.path().empty()) {
            standardized = *url;
        }
        // The standardized path is the key, so a file listed in several rows is handed over once,
        // at its first place. The insertion must come before the move, which empties the URL.
        if (seen.insert(standardized.path()).second) {
            urls.push_back(std::move(standardized));
        }
    }
    return urls;
}

MVTableListDragCoordinator::MVTableListDragCoordinator(
    MVTableListDragHost& host, std::unique_ptr<MVFrameDriver> autoscrollDriver)
    : m_host(host)
    , m_pendingDriver(std::move(autoscrollDriver))
{
}

MVTableListDragCoordinator::~MVTableListDragCoordinator() = default;

bool MVTableListDragCoordinator::mv_isSidebar(const QTableView* table) const
{
    return table && table == m_host.dragHostPlaylistTable();
}

bool MVTableListDragCoordinator::mv_isTrackTable(const QTableView* table) const
{
    return table && table == m_host.dragHostTrackTable();
}

bool MVTableListDragCoordinator::mv_isOurSource(const QObject* source) const
{
    // A drag that began in another program has no source object here. For our own, the source may
    // be the table or its viewport, so both are compared.
    if (!source) {
        return false;
    }
    for (const QTableView* table : {m_host.dragHostPlaylistTable(), m_host.dragHostTrackTable()}) {
        if (table && (source == table || source == table->viewport())) {
            return true;
        }
    }
    return false;
}

QString MVTableListDragCoordinator::dragPasteboardTypeForTableView(const QTableView* table) const
{
    if (mv_isSidebar(table)) {
        return playlistType();
    }
    if (mv_isTrackTable(table)) {
        return trackType();
    }
    return {};
}

bool MVTableListDragCoordinator::tableAcceptsData(const QTableView* table, const QMimeData* data) const
{
    if (!data) {
        return false;
    }
    if (mv_isSidebar(table)) {
        // The sidebar takes playlists, to reorder them, and tracks, to copy them into a playlist;
        // the track table takes tracks only.
        return data->hasFormat(playlistType()) || data->hasFormat(trackType());
    }
    return mv_isTrackTable(table) && data->hasFormat(trackType());
}

std::unique_ptr<QMimeData> MVTableListDragCoordinator::mimeDataForRows(QTableView* table, const MVIndexSet& rows)
{
    if (rows.empty()) {
        return nullptr;
    }
    MVPlaylistWorkingSet& workingSet = m_host.dragHostWorkingSet();
    if (mv_isSidebar(table)) {
        const int64_t temporary = workingSet.temporaryPlaylistIndex();
        // One selected Temporary playlist refuses the whole drag, even when other playlists are
        // selected with it.
        if (temporary != MVNotFound && rows.count(temporary)) {
            return nullptr;
        }
        auto data = std::make_unique<QMimeData>();
        data->setData(playlistType(), QByteArray::fromStdString(MVListCoordinatorEncodedIndexSet(rows)));
        return data;
    }
    if (!mv_isTrackTable(table)) {
        return nullptr;
    }
    const int64_t playlistIndex = workingSet.selectedPlaylistIndex();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(playlistIndex);
    if (playlistIndex == MVNotFound || !playlist) {
        return nullptr;
    }
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    // The URLs are what other programs can read, while our own type carries the rows and their
    // playlist. The two may differ in number: three rows of which two share a file give two URLs
    // but still three rows.
    for (const MVURL& url : MVListCoordinatorFileURLsForRows(workingSet, playlist.get(), rows)) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(url.path())));
    }
    if (!urls.isEmpty()) {
        data->setUrls(urls);
    }
    const QByteArray payload = QByteArray::fromStdString(MVListCoordinatorEncodedTrackDragPayload(rows, playlistIndex));
    data->setData(trackType(), payload);
    // The drag's payload is known: the validations of this drag need not decode it again.
    m_decoded = DecodedTrackPayload{payload, rows, playlistIndex, -1, 0};
    return data;
}

QPixmap MVTableListDragCoordinator::dragPixmapForRows(QTableView* table, const MVIndexSet& rows)
{
    if (!table) {
        return {};
    }
    std::vector<QRect> shown;
    int height = 0;
    const int width = table->viewport()->width();
    const auto [first, last] = visibleRows(table);
    // Starts at the first dragged row that is on screen and ends at the last one; rows scrolled
    // out of sight are left out of the picture.
    for (auto row = rows.lower_bound(first); row != rows.end() && *row <= last; ++row) {
        const QRect rect(0, table->rowViewportPosition(int(*row)), width, table->rowHeight(int(*row)));
        shown.push_back(rect);
        height += rect.height();
    }
    if (shown.empty() || width <= 0 || height <= 0) {
        return {};
    }
    const qreal scale = table->devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so painting goes on in logical
    // units. A 400 × 72 picture at a ratio of 2 has 800 × 144 pixels and stays sharp.
    QPixmap pixmap(QSize(int(std::ceil(width * scale)), int(std::ceil(height * scale))));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.85);
    int y = 0;
    // The rows are stacked without the gaps between them: rows 2 and 5, each 24 px high, are drawn
    // at 0 and 24.
    for (const QRect& rect : shown) {
        painter.drawPixmap(0, y, table->viewport()->grab(rect));
        y += rect.height();
    }
    return pixmap;
}

// Decodes the payload only when its bytes differ from those decoded last, since validation asks
// for it again and again during one drag. The reference points into m_decoded: it holds until
// another payload is decoded or the dragging state is cleared.
const MVTableListDragCoordinator::DecodedTrackPayload& MVTableListDragCoordinator::mv_decodedTrackPayload(
    const QMimeData* data)
{
    const QByteArray text = data ? data->data(trackType()) : QByteArray();
    if (!m_decoded || m_decoded->text != text) {
        DecodedTrackPayload decoded;
        decoded.text = text;
        decoded.rows = MVListCoordinatorDecodedTrackDragIndexes(
            std::string_view(text.constData(), size_t(text.size())), &decoded.sourcePlaylistIndex);
        m_decoded = std::move(decoded);
    }
    return *m_decoded;
}

// Counts the dragged rows that still lie within the visible tracks of their playlist, without
// building items: rows 2, 5 and 9 with 6 visible tracks count 2. The playlist index is written
// only once the playlist is found and there are rows; otherwise it stays not-found. The pointer
// must not be null.
int64_t MVTableListDragCoordinator::mv_copyableTrackCount(const QMimeData* data, int64_t* sourcePlaylistIndex)
{
    *sourcePlaylistIndex = MVNotFound;
    if (!data) {
        return 0;
    }
    const DecodedTrackPayload& decoded = mv_decodedTrackPayload(data);
    const MVIndexSet* rows = &decoded.rows;
    int64_t source = decoded.sourcePlaylistIndex;
    // A payload that yields no rows falls back on the standing track drag, which holds the same
    // kind of information.
    if (rows->empty() && m_context && m_context->kind == MVTableListDragKindTracks) {
        rows = &m_context->sourceIndexes;
        source = m_context->sourcePlaylistIndex;
    }
    MVPlaylistWorkingSet& workingSet = m_host.dragHostWorkingSet();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(source);
    if (!playlist || rows->empty()) {
        return 0;
    }
    const int64_t visible = std::max<int64_t>(workingSet.visibleTrackCountForPlaylist(playlist.get()), 0);
    *sourcePlaylistIndex = source;
    // The address tells where the rows came from. Only a count for the payload's own rows is
    // remembered, and only for as long as the number of visible tracks stays the same; rows taken
    // from the context are counted each time.
    if (rows == &m_decoded->rows && m_decoded->countedForVisible == visible) {
        return m_decoded->validCount;
    }
    // Rows are ascending: those below the visible count come first.
    const int64_t count = int64_t(std::distance(rows->begin(), rows->lower_bound(visible)));
    if (rows == &m_decoded->rows) {
        m_decoded->countedForVisible = visible;
        m_decoded->validCount = count;
    }
    return count;
}

std::vector<MVPlaylistItemPtr> MVTableListDragCoordinator::draggedTrackItems(
    const QMimeData* data, int64_t* sourcePlaylistIndex)
{
    int64_t ignored = MVNotFound;
    // A caller that does not want the playlist index may pass null; the value then goes to a
    // local.
    int64_t& source = sourcePlaylistIndex ? *sourcePlaylistIndex : ignored;
    source = MVNotFound;
    if (!data) {
        return {};
    }
    const DecodedTrackPayload& decoded = mv_decodedTrackPayload(data);
    MVIndexSet rows = decoded.rows;
    int64_t s = decoded.sourcePlaylistIndex;
    if (rows.empty() && m_context && m_context->kind == MVTableListDragKindTracks) {
        rows = m_context->sourceIndexes;
        s = m_context->sourcePlaylistIndex;
    }
    MVPlaylistWorkingSet& workingSet = m_host.dragHostWorkingSet();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(s);
    if (!playlist || rows.empty()) {
        return {};
    }
    // The playlist may have changed since the drag began, so the rows are checked against its
    // present visible count before items are looked up.
    const MVIndexSet kept
        = MVListCoordinatorValidatedDragIndexes(rows, workingSet.visibleTrackCountForPlaylist(playlist.get()));
    if (kept.empty()) {
        return {};
    }
    source = s;
    std::vector<MVPlaylistItemPtr> clones;
    clones.reserve(kept.size());
    for (const MVPlaylistItemPtr& item : MVListCoordinatorVisibleItemsForRows(workingSet, playlist.get(), kept)) {
        // Distinct copies are handed out, so the target playlist gets items of its own and the
        // source playlist keeps its items. An item that cannot be copied is left out.
        if (MVPlaylistItemPtr clone = item->itemAsDistinctCopy()) {
            clones.push_back(std::move(clone));
        }
    }
    return clones;
}

bool MVTableListDragCoordinator::addCopiedTrackItems(const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex)
{
    MVPlaylistWorkingSet& workingSet = m_host.dragHostWorkingSet();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || items.empty()) {
        return false;
    }
    // A managed playlist takes its tracks through the host's import, whose answer is returned as
    // it is; none of the insertion and reloading below happens here for it.
    if (playlist->isManaged()) {
        return m_host.importCopiedTrackItemsToManagedPlaylist(items, playlist, playlistIndex);
    }
    // The save follows the change, told when the window has caught up.
    MVPlaylistChangeBatch batch(workingSet);
    workingSet.insertItems(*playlist, int64_t(playlist->items().size()), items);
    m_host.dragHostReloadPlaylistSidebar();
    // The track table shows the selected playlist, so it is reloaded only when the copies went
    // there; the sidebar is reloaded either way.
    if (playlistIndex == workingSet.selectedPlaylistIndex()) {
        m_host.dragHostReloadTrackTable();
        m_host.dragHostRefreshSelections();
    }
    m_host.dragHostRefreshInterface();
    return true;
}

void MVTableListDragCoordinator::ensureDragAutoscroller()
{
    if (m_autoscroller) {
        return;
    }
    // The autoscroller lives inside this coordinator, so its connection never outlives it.
    m_autoscroller = std::make_unique<MVTableDragAutoscroller>(std::move(m_pendingDriver));
    QObject::connect(m_autoscroller.get(), &MVTableDragAutoscroller::scrolled, m_autoscroller.get(),
        [this](QTableView* table, QPointF location) {
            // The pointer can rest while the rows move beneath it, so each scroll step works out
            // the insertion row again from the last location. A step for a table that no longer
            // has the drag stops the scrolling. Stopping from here is possible because the tick
            // does nothing more after its signal.
            if (!m_context || m_context->tableView != table || m_context->sourceIndexes.empty()) {
                m_autoscroller->stop();
                return;
            }
            updateDragContextTarget(&*m_context, location);
        });
}

void MVTableListDragCoordinator::mv_stopAutoscroller()
{
    if (m_autoscroller) {
        m_autoscroller->stop();
    }
}

MVTableListDragCoordinator::DropIndicator MVTableListDragCoordinator::dropIndicator(const QTableView* table) const
{
    if (mv_isSidebar(table)) {
        return m_sidebarIndicator;
    }
    if (mv_isTrackTable(table)) {
        return m_trackIndicator;
    }
    return {};
}

void MVTableListDragCoordinator::mv_setDropIndicator(QTableView* table, int64_t row, MVTableDropPosition position)
{
    DropIndicator* indicator = mv_isSidebar(table) ? &m_sidebarIndicator
        : mv_isTrackTable(table)                   ? &m_trackIndicator
                                                   : nullptr;
    if (!indicator) {
        return;
    }
    // Validation sets the indicator on nearly every pointer move; the host hears of it only when
    // row or position differ. Row -1 with position Above is the state without an indicator.
    if (indicator->row == row && indicator->position == position) {
        return;
    }
    *indicator = DropIndicator{row, position};
    m_host.dragHostDropIndicatorChanged(table);
}

MVTableListDragContext* MVTableListDragCoordinator::beginDragContext(QTableView* table, const MVIndexSet& rows)
{
    if (rows.empty()) {
        m_context.reset();
        return nullptr;
    }
    MVTableListDragContext context;
    context.tableView = table;
    context.sourceIndexes = rows;
    // A table that is neither of the two gets the track kind with no playlist, a pair for which
    // the drag operation answers that nothing can be done.
    context.sourcePlaylistIndex
        = mv_isTrackTable(table) ? m_host.dragHostWorkingSet().selectedPlaylistIndex() : MVNotFound;
    context.kind = mv_isSidebar(table) ? MVTableListDragKindPlaylists : MVTableListDragKindTracks;
    // The first dragged row is the starting target, so the context holds a valid insertion row
    // before the pointer has been seen.
    context.targetDropRow = clampedDropRow(table, *rows.begin());
    m_context = std::move(context);
    // The pointer leads into m_context and dies with it: clearing the dragging state or beginning
    // another drag ends its use.
    return &*m_context;
}

void MVTableListDragCoordinator::beginDraggingState(QTableView* table, const MVIndexSet& rows)
{
    if (!table || rows.empty()) {
        return;
    }
    // The order matters: the selection must know the dragged rows before visibility is applied,
    // because that step asks it which rows to hide.
    mv_stopAutoscroller();
    beginDragContext(table, rows);
    if (MVListSelectionCoordinator* selection = m_host.dragHostSelectionCoordinator(table)) {
        selection->beginDragWithIndexes(rows, mv_isSidebar(table));
    }
    applyDraggingVisibility(table);
}

MVTableListDragContext* MVTableListDragCoordinator::dragContextForTable(
    QTableView* table, const QMimeData* data, bool createIfMissing)
{
    if (m_context) {
        // One drag stands at a time. While it belongs to another table, this one gets nothing,
        // even when asked to create a context.
        if (m_context->tableView != table) {
            return nullptr;
        }
        if (m_context->kind == MVTableListDragKindTracks && m_context->sourcePlaylistIndex != MVNotFound
            && m_context->sourcePlaylistIndex != m_host.dragHostWorkingSet().selectedPlaylistIndex()) {
            return nullptr; // the track table shows another playlist by now
        }
        return &*m_context;
    }
    if (!createIfMissing || !data) {
        return nullptr;
    }
    const QString type = dragPasteboardTypeForTableView(table);
    if (type.isEmpty()) {
        return nullptr;
    }
    if (mv_isTrackTable(table)) {
        const DecodedTrackPayload& decoded = mv_decodedTrackPayload(data);
        if (decoded.rows.empty()) {
            return nullptr;
        }
        const int64_t source = decoded.sourcePlaylistIndex;
        MVTableListDragContext* context = beginDragContext(table, decoded.rows);
        // The new context assumes the selected playlist, but the payload's row numbers belong to
        // the playlist they were dragged from, so that one takes precedence when it is known.
        if (context && source != MVNotFound) {
            context->sourcePlaylistIndex = source;
        }
        return context;
    }
    const QByteArray text = data->data(type);
    const MVIndexSet rows = MVListCoordinatorDecodedIndexSet(std::string_view(text.constData(), size_t(text.size())));
    return rows.empty() ? nullptr : beginDragContext(table, rows);
}

void MVTableListDragCoordinator::clearDragContext(QTableView* table)
{
    // The context goes only if it is this table's own, so clearing one list leaves a drag in the
    // other standing. The indicator is removed in both cases.
    if (m_context && m_context->tableView == table) {
        m_context.reset();
    }
    mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
}

int64_t MVTableListDragCoordinator::updateDragContextTarget(MVTableListDragContext* context, QPointF locationInWindow)
{
    // The table is held by a guarded pointer, which turns null if the table is destroyed during
    // the drag.
    if (!context || !context->tableView) {
        return MVNotFound;
    }
    QTableView* table = context->tableView;
    context->draggingLocationInWindow = locationInWindow;
    // The pointer proposes a row, which is then limited to what the list allows. The previous
    // target goes in as the preferred row, so it must be read before the next line overwrites it.
    const int64_t row = clampedDropRow(table, proposedDropRow(table, locationInWindow, context->targetDropRow));
    context->targetDropRow = row;
    mv_setDropIndicator(table, row, MVTableDropPosition::Above);
    return row;
}

int64_t MVTableListDragCoordinator::proposedDropRow(
    const QTableView* table, QPointF locationInWindow, int64_t preferredDropRow) const
{
    const int n = rowCount(table);
    if (n == 0) {
        return 0;
    }
    const double y = table->viewport()->mapFrom(table->window(), locationInWindow).y();
    int64_t result;
    // A pointer above the first row's middle inserts at 0, and one at or below the last row's
    // middle inserts after the last row. These two checks also cover pointers outside the
    // viewport.
    if (rowMiddle(table, 0) > y) {
        result = 0;
    } else if (y >= rowMiddle(table, n - 1)) {
        result = n;
    } else {
        // Finds the first row whose middle lies below the pointer, which is the row to insert
        // before. With middles at 12, 36 and 60 and the pointer at 40, the search tries row 1,
        // then row 2, and ends at 2.
        int lo = 0;
        int hi = n;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (y >= rowMiddle(table, mid)) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        result = lo;
    }
    if (preferredDropRow != MVNotFound && std::abs(preferredDropRow - result) == 1) {
        const int row = int(std::clamp<int64_t>(preferredDropRow, 0, n - 1));
        if (std::abs(y - rowMiddle(table, row)) < kHysteresis) {
            return preferredDropRow;
        }
    }
    return result;
}

int64_t MVTableListDragCoordinator::clampedDropRow(const QTableView* table, int64_t row)
{
    MVPlaylistWorkingSet& workingSet = m_host.dragHostWorkingSet();
    if (mv_isSidebar(table)) {
        // Nothing lands in front of the Temporary playlist at index 0.
        return std::min<int64_t>(std::max<int64_t>(row, 1), int64_t(workingSet.playlists().size()));
    }
    if (mv_isTrackTable(table)) {
        // Any row from 0 to the number of items is allowed, the last meaning behind every track.
        // Without a selected playlist only 0 remains.
        const MVPlaylistPtr playlist = workingSet.selectedPlaylist();
        const int64_t count = playlist ? int64_t(playlist->items().size()) : 0;
        return std::min<int64_t>(std::max<int64_t>(row, 0), count);
    }
    return row;
}

int64_t MVTableListDragCoordinator::adjustedDropDestination(const MVIndexSet& rows, int64_t dropRow)
{
    // Gives the index of the moved block once the dragged rows are taken out: each dragged row in
    // front of the insertion row shifts it up by one. Rows 1 and 3 dropped at 5 land at 5 − 2 = 3.
    const int64_t before = int64_t(std::distance(rows.begin(), rows.lower_bound(std::max<int64_t>(dropRow, 0))));
    return dropRow - before;
}

bool MVTableListDragCoordinator::isNoOpMove(const MVIndexSet& rows, int64_t dropRow, int64_t totalItemCount)
{
    // Numbers that do not fit the list count as a move that changes nothing, so stale rows never
    // lead to a real one.
    if (rows.empty() || totalItemCount < 0 || dropRow < 0 || dropRow > totalItemCount
        || *rows.rbegin() >= totalItemCount) {
        return true;
    }
    const int64_t first = *rows.begin();
    // A connected block stays put at any insertion row from its start to just behind it: rows 2
    // and 3 dropped at 2, 3 or 4 all come to 2. Rows 1 and 3 dropped at 1 also come to their first
    // row, but the move closes the gap between them and so is a real one.
    const bool contiguous = *rows.rbegin() - first + 1 == int64_t(rows.size());
    return adjustedDropDestination(rows, dropRow) == first && contiguous;
}

int64_t MVTableListDragCoordinator::totalItemCount(const MVTableListDragContext& context)
{
    MVPlaylistWorkingSet& workingSet = m_host.dragHostWorkingSet();
    if (context.kind == MVTableListDragKindTracks) {
        const MVPlaylistPtr playlist = workingSet.playlistAtIndex(context.sourcePlaylistIndex);
        return playlist ? int64_t(playlist->items().size()) : 0;
    }
    return int64_t(workingSet.playlists().size());
}

Qt::DropAction MVTableListDragCoordinator::dragOperation(const MVTableListDragContext* context, int64_t dropRow)
{
    if (!context || context->sourceIndexes.empty()) {
        return Qt::IgnoreAction;
    }
    if (context->kind == MVTableListDragKindTracks && context->sourcePlaylistIndex == MVNotFound) {
        return Qt::IgnoreAction;
    }
    if (isNoOpMove(context->sourceIndexes, dropRow, totalItemCount(*context))) {
        return Qt::IgnoreAction;
    }
    return Qt::MoveAction;
}

Qt::DropAction MVTableListDragCoordinator::validateDrop(
    QTableView* table, const QMimeData* data, const QObject* source, QPointF locationInWindow)
{
    // Another program may offer our types: only drags our own tables started are taken.
    if (!table || !mv_isOurSource(source) || !tableAcceptsData(table, data)) {
        mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
        return Qt::IgnoreAction;
    }
    if (mv_isSidebar(table) && data->hasFormat(trackType())) {
        int64_t sourcePlaylist = MVNotFound;
        const int64_t tracks = mv_copyableTrackCount(data, &sourcePlaylist);
        // The row under the pointer counts here, not a gap between rows, because the tracks go
        // into a playlist. Below the last playlist it is -1 and no copy is offered.
        const int row = table->rowAt(int(table->viewport()->mapFrom(table->window(), locationInWindow).y()));
        const bool possible = tracks > 0 && row >= 0 && m_host.dragHostWorkingSet().playlistAtIndex(row) != nullptr
            && row != sourcePlaylist;
        // The autoscroller may still be running for the track table the drag came from; over a
        // copy target the scrolling ends.
        mv_stopAutoscroller();
        if (possible) {
            mv_setDropIndicator(table, row, MVTableDropPosition::On);
            return Qt::CopyAction;
        }
        mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
        return Qt::IgnoreAction;
    }
    MVTableListDragContext* context = dragContextForTable(table, data, true);
    if (!context || context->sourceIndexes.empty()) {
        mv_stopAutoscroller();
        mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
        return Qt::IgnoreAction;
    }
    // The update only sets the velocity and may start the driver; it does not scroll by itself.
    // The target row below is therefore worked out for the rows as they are shown now, and later
    // scroll steps correct it.
    ensureDragAutoscroller();
    m_autoscroller->updateForDraggingLocationInWindow(locationInWindow, table);
    const int64_t row = updateDragContextTarget(context, locationInWindow);
    return dragOperation(context, row);
}

bool MVTableListDragCoordinator::acceptDrop(
    QTableView* table, const QMimeData* data, const QObject* source, QPointF locationInWindow)
{
    if (!table || !mv_isOurSource(source) || !tableAcceptsData(table, data)) {
        mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
        return false;
    }
    // Taken by value, because the indicator is reset before its row is used. The copy goes to the
    // playlist that was highlighted last, not to one looked up again from the drop location.
    const DropIndicator indicator = dropIndicator(table);
    if (mv_isSidebar(table) && indicator.position == MVTableDropPosition::On && data->hasFormat(trackType())) {
        int64_t sourcePlaylist = MVNotFound;
        const std::vector<MVPlaylistItemPtr> tracks = draggedTrackItems(data, &sourcePlaylist);
        mv_stopAutoscroller();
        mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
        // The source playlist is compared once more, so tracks are not copied into the playlist
        // they come from.
        if (!tracks.empty() && indicator.row >= 0 && indicator.row != sourcePlaylist) {
            return addCopiedTrackItems(tracks, indicator.row);
        }
        return false;
    }
    // A drop never creates a context: without one left by the start of the drag or by validation,
    // it is refused.
    MVTableListDragContext* context = dragContextForTable(table, data, false);
    if (!context || context->sourceIndexes.empty()) {
        mv_stopAutoscroller();
        mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
        return false;
    }
    mv_stopAutoscroller();
    // The row is worked out again for the final location, as the pointer or the list may have
    // moved since the last validation.
    const int64_t row = updateDragContextTarget(context, locationInWindow);
    if (dragOperation(context, row) == Qt::IgnoreAction) {
        clearDraggingState(table);
        return true; // a move that changes nothing
    }
    // The rows are copied because clearing the dragging state destroys the context they live in;
    // the playlist index below is saved for the same reason.
    const MVIndexSet rows = context->sourceIndexes;
    if (context->kind == MVTableListDragKindPlaylists) {
        // The drag ends before the lists change, so the hidden rows are shown while their numbers
        // still fit. The host receives the insertion row in the numbering from before the move,
        // not the adjusted destination.
        clearDraggingState(m_host.dragHostPlaylistTable());
        m_host.movePlaylistsAtIndexes(rows, row);
        return true;
    }
    if (context->kind == MVTableListDragKindTracks) {
        const int64_t playlistIndex = context->sourcePlaylistIndex;
        if (playlistIndex == MVNotFound) {
            return false;
        }
        clearDraggingState(m_host.dragHostTrackTable());
        m_host.moveTracksAtIndexes(rows, playlistIndex, row);
        return true;
    }
    return false;
}

void MVTableListDragCoordinator::draggingSessionDidEnd(QTableView* table, Qt::DropAction operation)
{
    (void)operation;
    // This also runs after a successful drop, which has often cleared everything already; the
    // clearing then finds no standing drag and does not refresh the selections again.
    mv_stopAutoscroller();
    clearDraggingState(table);
}

void MVTableListDragCoordinator::dragLeftTable(QTableView* table)
{
    // The autoscroller goes on: a pointer above or below the list still carries it along.
    mv_setDropIndicator(table, -1, MVTableDropPosition::Above);
}

void MVTableListDragCoordinator::stop()
{
    // Both lists are cleared, since either may hold the drag or an indicator.
    mv_stopAutoscroller();
    clearDraggingState(m_host.dragHostPlaylistTable());
    clearDraggingState(m_host.dragHostTrackTable());
}

void MVTableListDragCoordinator::clearDraggingState(QTableView* table)
{
    if (!table) {
        return;
    }
    MVListSelectionCoordinator* selection = m_host.dragHostSelectionCoordinator(table);
    // A drop clears the drag and the session's end comes after it: only a drag still standing
    // has selections to put back, so the lists are refreshed once per drag.
    const bool dragStood
        = (m_context && m_context->tableView == table) || (selection && !selection->draggingIndexes().empty());
    // Whether a drag stood had to be settled above, as the next steps erase the signs of it. The
    // session is finished before visibility is applied, because that step reads the selection's
    // dragged rows.
    if (selection) {
        selection->finishDragSession();
    }
    clearDragContext(table);
    m_decoded.reset();
    applyDraggingVisibility(table);
    // The selections are refreshed first and the rows' settled look comes last, so it is restored
    // for the selection that finally stands.
    if (dragStood) {
        m_host.dragHostRefreshSelections();
    }
    restoreStableSelectionPresentationForVisibleRows(table);
}

void MVTableListDragCoordinator::applyDraggingVisibility(QTableView* table)
{
    if (!table) {
        return;
    }
    const MVListSelectionCoordinator* selection = m_host.dragHostSelectionCoordinator(table);
    const MVIndexSet none;
    // Without a selection coordinator no row counts as dragged, so every visible row is shown.
    const MVIndexSet& dragged = selection ? selection->draggingIndexes() : none;
    const auto [first, last] = visibleRows(table);
    for (int row = first; row <= last; ++row) {
        // Each visible row is told its state, hidden or not, so the same pass serves the start and
        // the end of a drag. Rows outside the viewport are not touched.
        m_host.dragHostSetRowHiddenDuringDrag(table, row, dragged.count(row) > 0);
    }
}

void MVTableListDragCoordinator::restoreStableSelectionPresentationForVisibleRows(QTableView* table)
{
    if (!table || rowCount(table) == 0) {
        return;
    }
    const auto [first, last] = visibleRows(table);
    for (int row = first; row <= last; ++row) {
        m_host.dragHostRestoreSelectionPresentation(table, row);
    }
}
