/*
 * Runs the track search behind the search field: it builds an index, searches it on a background
 * queue, keeps the answer and the chosen row, and works out whether and where the result overlay
 * opens. Two counters keep late work out: `m_indexVersion` marks the playlists' state,
 * `m_generation` the latest query, and a finished block is compared with them on the main queue
 * before it changes anything. For display, a context is turned into a plan, and the plan into a
 * layout. The state must be owned by a `shared_ptr`, because background blocks and the click
 * monitor hold it weakly.
 */
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTableView>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/MVReturnFreedMemory.h"
#include "search/MVTrackSearchEngine.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace {

// An index of this many tracks took megabytes to build.
constexpr size_t kLargeIndexDocuments = 1000;

// The playlists as they stand, for the search queue: each record copied (its items are
// immutable and shared), so that the per-track work of a snapshot is done there, not here.
std::shared_ptr<const std::vector<MVPlaylistPtr>> frozenPlaylists(const std::vector<MVPlaylistPtr>& playlists)
{
    auto frozen = std::make_shared<std::vector<MVPlaylistPtr>>();
    frozen->reserve(playlists.size());
    for (const MVPlaylistPtr& playlist : playlists) {
        // A null playlist stays as a null entry, so each of the others keeps its position in the
        // list.
        frozen->push_back(playlist ? std::make_shared<MVPlaylist>(*playlist) : nullptr);
    }
    return frozen;
}

// Good for comparisons within one run; `std::hash` promises no equal values between runs or
// libraries, so the result must not be stored.
uint64_t hashOf(const std::string& text)
{
    return uint64_t(std::hash<std::string>{}(text));
}

// The view's bounds in global coordinates; none when it has no window or is empty.
std::optional<QRectF> screenRectOfView(const QWidget* view)
{
    if (view == nullptr || view->window() == nullptr) {
        return std::nullopt;
    }
    const QRectF rect(view->mapToGlobal(QPoint(0, 0)), QSizeF(view->size()));
    if (rect.isEmpty()) {
        return std::nullopt;
    }
    return rect;
}

// Walks up from the view to the window, the window included. The walk is needed because `isHidden`
// speaks for one widget alone: a child of a hidden parent can still answer false.
bool visibleInHierarchy(const QWidget* view, const QWidget* window)
{
    if (view == nullptr || window == nullptr || view->window() != window) {
        return false;
    }
    for (const QWidget* current = view; current != nullptr; current = current->parentWidget()) {
        if (current->isHidden()) {
            return false;
        }
        if (current == window) {
            break;
        }
    }
    return true;
}

// `isAncestorOf` does not count a widget as its own ancestor, hence the separate test for the
// container itself.
bool isInside(const QWidget* view, const QWidget* container)
{
    return view != nullptr && container != nullptr && (view == container || container->isAncestorOf(view));
}

} // namespace

// Watches presses anywhere in the application and has the state announce those outside the
// search; every event goes on to its target.
class MVTrackSearchOutsideClickMonitor : public QObject {
public:
    MVTrackSearchOutsideClickMonitor(std::weak_ptr<MVMainWindowTrackSearchState> state, QWidget* window)
        : m_state(std::move(state))
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~MVTrackSearchOutsideClickMonitor() override { stop(); }
    // No more reports; safe from inside the monitor's own report.
    void stop()
    {
        // The application object may already be gone when the monitor is destroyed at shutdown.
        if (qApp != nullptr) {
            qApp->removeEventFilter(this);
        }
        m_stopped = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt delivers a press to the native window object before the widget; the widget test
        // leaves the first of these out.
        if (m_stopped || event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) {
            return false;
        }
        // A press a widget ignores goes on to its parents as the same event: judge it once.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The address alone would not do, since a later event can be created at the same place in
        // memory; the timestamp tells the two apart.
        if (mouse == m_lastEvent && mouse->timestamp() == m_lastTimestamp) {
            return false;
        }
        m_lastEvent = mouse;
        m_lastTimestamp = mouse->timestamp();
        const std::shared_ptr<MVMainWindowTrackSearchState> state = m_state.lock();
        if (!state) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        // A press in another window, such as a dialog or a popup, counts as outside without
        // looking at its position. Within the search's own window the position decides, not the
        // widget that was hit.
        bool outside = widget->window() != m_window;
        if (!outside && m_window) {
            const QPointF point = m_window->mapFromGlobal(mouse->globalPosition());
            outside = !state->isWindowPointInsideInteractionArea(m_window, point);
        }
        if (outside) {
            emit state->pressedOutside();
        }
        return false;
    }

private:
    std::weak_ptr<MVMainWindowTrackSearchState> m_state;
    QPointer<QWidget> m_window;
    const QMouseEvent* m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
    bool m_stopped = false;
};

// Valid rows run from 0 to `count - 1`: of 5 results row 4 stays, while row 5 and negative rows
// become `MVTrackSearchNotFound`. With no results no row is valid.
int64_t MVTrackSearchStateSanitizedResultRow(int64_t row, int64_t count)
{
    return row >= 0 && row < count ? row : MVTrackSearchNotFound;
}

// Tells the table whether it already shows these results. The generation is mixed in, so a new
// answer normally gives a new value even when it lists the same tracks. The shifts keep equal
// texts in different fields from cancelling each other, and the `+ 1` lets index 0 contribute as
// well.
uint64_t MVTrackSearchStateResultsSignature(
    const std::vector<MVTrackSearchResult>& results, uint64_t generation, const std::string& normalizedQuery)
{
    uint64_t s = generation ^ (uint64_t(results.size()) << 7) ^ hashOf(normalizedQuery);
    for (const MVTrackSearchResult& result : results) {
        s ^= hashOf(result.playlistIdentifier());
        s ^= hashOf(result.fileURL().absoluteString()) << 1;
        s ^= hashOf(result.title()) << 3;
        s ^= uint64_t(result.playlistIndex() + 1) << 17;
        s ^= uint64_t(result.trackIndex() + 1) << 23;
    }
    return s;
}

// A negative height becomes 0, and so does NaN, because a comparison with NaN is false. The plan's
// target height is treated in the same way.
MVTrackSearchPresentationContext::MVTrackSearchPresentationContext(bool hasQuery, bool hasResolvedCurrentQuery,
    bool allowsOverlayPresentation, bool interactionRequestsPresentation, double availableOverlayHeight)
    : hasQuery(hasQuery)
    , hasResolvedCurrentQuery(hasResolvedCurrentQuery)
    , allowsOverlayPresentation(allowsOverlayPresentation)
    , interactionRequestsPresentation(interactionRequestsPresentation)
    , availableOverlayHeight(availableOverlayHeight > 0 ? availableOverlayHeight : 0)
{
}

MVTrackSearchPresentationPlan::MVTrackSearchPresentationPlan(
    bool showOverlay, bool showResults, bool showEmptyLabel, bool installEventMonitor, double targetHeight)
    : shouldShowOverlay(showOverlay)
    , shouldShowResults(showResults)
    , shouldShowEmptyLabel(showEmptyLabel)
    , shouldInstallEventMonitor(installEventMonitor)
    , targetHeight(targetHeight > 0 ? targetHeight : 0)
{
}

// The content measures at least 1 by 1, even when the insets use up the whole width.
MVTrackSearchOverlayLayout::MVTrackSearchOverlayLayout(
    QRectF frameInHostView, double tableContentWidth, double tableContentHeight)
    : frameInHostView(frameInHostView)
    , tableContentWidth(tableContentWidth > 1 ? tableContentWidth : 1)
    , tableContentHeight(tableContentHeight > 1 ? tableContentHeight : 1)
{
}

// Whole pixels left under the field after the gap and the screen margin. A field ending at 700 on
// a screen ending at 1000 leaves 300 less those two; a field near or past the edge leaves 0.
double MVTrackSearchOverlayRoomBelow(const QRectF& anchor, const QRectF& visible)
{
    return std::max(0.0,
        std::floor(visible.bottom() - anchor.bottom() - MVTrackSearchOverlayGap - MVTrackSearchOverlayScreenMargin));
}

double MVTrackSearchOverlayRoomAbove(const QRectF& anchor, const QRectF& visible)
{
    return std::max(
        0.0, std::floor(anchor.top() - visible.top() - MVTrackSearchOverlayGap - MVTrackSearchOverlayScreenMargin));
}

// Counts the roomier side: with 120 below and 300 above the answer is 300, unless the maximum
// height is smaller. An anchor that is missing or empty puts no limit on the height beyond the
// maximum.
double MVTrackSearchAvailableOverlayHeight(const std::optional<QRectF>& anchor, const QRectF& visible)
{
    if (!anchor || anchor->isEmpty()) {
        return MVTrackSearchOverlayMaximumHeight;
    }
    const double room
        = std::max(MVTrackSearchOverlayRoomBelow(*anchor, visible), MVTrackSearchOverlayRoomAbove(*anchor, visible));
    return std::max(0.0, std::floor(std::min(MVTrackSearchOverlayMaximumHeight, room)));
}

// Settles the size first, then the horizontal place, then the side, because the right-to-left edge
// needs the width and the side needs the height.
QRectF MVTrackSearchOverlayScreenRect(
    const QRectF& anchor, const QRectF& visible, double height, double rowHeight, Qt::LayoutDirection direction)
{
    const double h = std::max(0.0, std::floor(height));
    const double margin = MVTrackSearchOverlayScreenMargin;
    // As wide as the field but at least the minimum width, and in any case no wider than the
    // screen less both margins, which wins over the minimum.
    const double w = std::floor(std::min(std::max({anchor.width(), MVTrackSearchOverlayMinimumWidth, 0.0}),
        std::max(0.0, std::floor(visible.width() - 2 * margin))));
    // Under the field from its leading edge: right-aligned with it in a right-to-left window.
    const double leading
        = direction == Qt::RightToLeft ? std::ceil(anchor.left() + anchor.width()) - w : std::floor(anchor.left());
    // The inner maximum keeps the upper limit from falling below the lower one on a very narrow
    // screen; the left margin wins there.
    const double x = std::min(
        std::max(leading, visible.left() + margin), std::max(visible.left() + margin, visible.right() - margin - w));
    const double below = MVTrackSearchOverlayRoomBelow(anchor, visible);
    const double above = MVTrackSearchOverlayRoomAbove(anchor, visible);
    // Enough room below means two rows and the gap, or the minimum height if that is more, but not
    // more than the overlay itself needs. For a height of 300 and rows of 30 that is at least 60
    // plus the gap.
    const double preferBelow = std::min(
        h, std::max(2 * std::max(rowHeight, 1.0) + MVTrackSearchOverlayGap, MVTrackSearchOverlayMinimumHeight));
    // Below is preferred even when there is more room above, as long as it is enough. With too
    // little room the larger side wins, and a tie goes to below.
    const bool opensBelow = below >= preferBelow || below >= above;
    const double y = opensBelow ? std::floor(anchor.bottom() + MVTrackSearchOverlayGap)
                                : std::floor(anchor.top() - MVTrackSearchOverlayGap - h);
    QRectF rect(x, y, w, h);
    // Widens the rectangle outwards to whole pixels, which can carry an edge past the visible
    // area; the block below brings it back.
    rect = QRectF(rect.toAlignedRect());
    if (!visible.isEmpty()) {
        // The size is cut before the position is moved: once the rectangle fits, correcting one
        // edge cannot push the opposite one out.
        rect.setWidth(std::min(rect.width(), visible.width()));
        rect.setHeight(std::min(rect.height(), visible.height()));
        if (rect.left() < visible.left()) {
            rect.moveLeft(visible.left());
        }
        if (rect.right() > visible.right()) {
            rect.moveLeft(visible.right() - rect.width());
        }
        if (rect.top() < visible.top()) {
            rect.moveTop(visible.top());
        }
        if (rect.bottom() > visible.bottom()) {
            rect.moveTop(visible.bottom() - rect.height());
        }
    }
    return rect;
}

// The overlay shows when all four conditions of the context hold and at least one pixel of height
// remains. The flags for the list and the empty label follow the result count alone, so they can
// be set in a plan that shows nothing; `updateOverlayVisibilityWithPlan` combines them with the
// overlay's own flag.
MVTrackSearchPresentationPlan MVTrackSearchPresentationPlanFor(
    const MVTrackSearchPresentationContext& context, size_t resultCount, double rowHeight)
{
    const bool candidate = context.hasQuery && context.hasResolvedCurrentQuery && context.allowsOverlayPresentation
        && context.interactionRequestsPresentation;
    const double rowsHeight = double(resultCount) * std::max(rowHeight, 1.0);
    double desired = 0;
    // Without results the minimum height leaves room for the empty label. Ten results with rows of
    // 30 ask for 300 plus the gap, held between the minimum and the maximum, and the room on the
    // screen then cuts that further.
    if (context.hasQuery) {
        desired = resultCount == 0 ? MVTrackSearchOverlayMinimumHeight
                                   : std::clamp(rowsHeight + MVTrackSearchOverlayGap, MVTrackSearchOverlayMinimumHeight,
                                       MVTrackSearchOverlayMaximumHeight);
    }
    const double height = std::min(context.availableOverlayHeight, desired);
    const bool show = candidate && height >= 1;
    return MVTrackSearchPresentationPlan(
        show, resultCount > 0, resultCount == 0 && context.hasQuery, show, show ? height : 0);
}

// The searcher is a stored function that each search copies, so the background block does not have
// to reach into the state for it.
MVMainWindowTrackSearchState::MVMainWindowTrackSearchState()
    : m_queue(MVDispatchQueue::createConcurrent("com.morvane.player.search"))
    , m_searcher([](const MVTrackSearchIndexPtr& index, const std::string& query, size_t maximum) {
        return MVTrackSearchEngine::searchIndex(index, query, maximum);
    })
{
}

MVMainWindowTrackSearchState::~MVMainWindowTrackSearchState()
{
    // The monitors go first, which takes their filters off the application before any view is
    // deleted.
    m_monitor.reset();
    m_retiredMonitor.reset();
    // Views not yet placed in a window are the state's own.
    for (QWidget* view : {static_cast<QWidget*>(trackSearchContainerView),
             static_cast<QWidget*>(trackSearchResultsContainerView.data())}) {
        if (view != nullptr && view->parentWidget() == nullptr) {
            delete view;
        }
    }
}

// To be called when the playlists change. A new index version makes a build under way worthless,
// and a new generation does the same to a running search. The old results stay in memory, but with
// the resolved generation at 0 they no longer count as the answer and cannot be reused.
void MVMainWindowTrackSearchState::invalidateTrackSearchIndexState()
{
    m_index.reset();
    ++m_indexVersion;
    m_builtIndexVersion = 0;
    m_queuedIndexVersion = 0;
    ++m_generation;
    m_resolvedGeneration = 0;
    m_lastNormalizedQuery.reset();
    clearResolvedSearchResultSelection();
    markResultsTableNeedsReload();
}

// Copies the playlists, builds the index in the background and installs it on the main queue. The
// completion runs at once when nothing has to be queued, which includes a build still under way,
// so it does not prove that an index exists.
void MVMainWindowTrackSearchState::scheduleTrackSearchIndexBuildIfNeeded(
    const std::vector<MVPlaylistPtr>& playlists, std::function<void()> completion)
{
    const uint64_t version = m_indexVersion;
    if (version == 0 || m_builtIndexVersion == version || m_queuedIndexVersion == version) {
        if (completion) {
            completion();
        }
        return;
    }
    auto frozen = frozenPlaylists(playlists);
    m_queuedIndexVersion = version;
    std::weak_ptr<MVMainWindowTrackSearchState> weak = weak_from_this();
    m_queue->async([weak, frozen, version, completion = std::move(completion)] {
        MVTrackSearchIndexPtr index = MVTrackSearchEngine::buildIndexWithPlaylists(*frozen);
        MVDispatchQueue::main()->async([weak, index, version, completion] {
            const std::shared_ptr<MVMainWindowTrackSearchState> state = weak.lock();
            if (!state) {
                return;
            }
            // A newer build may have been queued meanwhile; its mark must stay, or the same
            // version would be queued twice.
            if (state->m_queuedIndexVersion == version) {
                state->m_queuedIndexVersion = 0;
            }
            // The playlists changed during the build: the index is dropped and the completion is
            // not called.
            if (state->m_indexVersion != version) {
                return;
            }
            state->m_index = index;
            state->m_builtIndexVersion = version;
            if (index && index->documents().size() >= kLargeIndexDocuments) {
                // The index it replaced and what the build used are given back once builds calm.
                MVReturnFreedMemorySoon();
            }
            if (completion) {
                completion();
            }
        });
    });
}

// Starts a search that makes all earlier ones obsolete. The answer comes later on the main queue,
// except for an empty normalized query, which is answered with no results before this returns. A
// search overtaken by a newer generation ends without calling its completion.
void MVMainWindowTrackSearchState::queueSearchForQuery(const std::string& query, const std::string& normalizedQuery,
    const std::vector<MVPlaylistPtr>& playlists, size_t maximumResults, std::function<void()> completion)
{
    const uint64_t generation = ++m_generation;
    // The generation was already raised, so a search still running cannot bring its results back
    // after the field was cleared.
    if (normalizedQuery.empty()) {
        m_results.clear();
        m_resolvedGeneration = generation;
        m_lastNormalizedQuery = normalizedQuery;
        clearResolvedSearchResultSelection();
        markResultsTableNeedsReload();
        if (completion) {
            completion();
        }
        return;
    }
    const uint64_t version = m_indexVersion;
    // An index counts only when it was built for the current version. Otherwise the playlists are
    // copied and the search builds its own; with a usable index that copying is spared.
    const bool usable = m_index != nullptr && m_builtIndexVersion == version;
    MVTrackSearchIndexPtr index = usable ? m_index : nullptr;
    auto frozen = usable ? std::make_shared<const std::vector<MVPlaylistPtr>>() : frozenPlaylists(playlists);
    std::weak_ptr<MVMainWindowTrackSearchState> weak = weak_from_this();
    m_queue->async([weak, index, frozen, query, normalizedQuery, maximumResults, generation, version,
                       searcher = m_searcher, completion = std::move(completion)] {
        const MVTrackSearchIndexPtr used = index ? index : MVTrackSearchEngine::buildIndexWithPlaylists(*frozen);
        auto results = std::make_shared<std::vector<MVTrackSearchResult>>(searcher(used, query, maximumResults));
        MVDispatchQueue::main()->async([weak, used, results, normalizedQuery, generation, version, completion] {
            const std::shared_ptr<MVMainWindowTrackSearchState> state = weak.lock();
            // Searches can finish in another order than they were started, so only the latest may
            // deliver. An index that an overtaken search built is dropped with it.
            if (!state || state->m_generation != generation) {
                return;
            }
            // Keeps the index this search had to build, so the next one need not build it again,
            // provided the playlists are unchanged and no other build has delivered first. The
            // queued mark is cleared because that version is now covered.
            if (!state->m_index && state->m_indexVersion == version && state->m_builtIndexVersion != version) {
                state->m_index = used;
                state->m_builtIndexVersion = version;
                if (state->m_queuedIndexVersion == version) {
                    state->m_queuedIndexVersion = 0;
                }
            }
            state->m_results = *results;
            state->m_resolvedGeneration = generation;
            state->m_lastNormalizedQuery = normalizedQuery;
            state->markResultsTableNeedsReload();
            const int64_t count = int64_t(state->m_results.size());
            // The row number is carried over to the new answer, not the track: with row 4 chosen,
            // an answer of 6 results keeps row 4, one of 3 results has no selection.
            const int64_t selected = MVTrackSearchStateSanitizedResultRow(state->m_selectedRow, count);
            int64_t activated = MVTrackSearchStateSanitizedResultRow(state->m_activatedRow, count);
            state->m_selectedRow = selected;
            state->m_selectedGeneration = selected == MVTrackSearchNotFound ? 0 : generation;
            // An activated row that no longer exists falls back to the selected one. Both are
            // stamped with this generation, without which the getters would ignore them.
            if (activated == MVTrackSearchNotFound) {
                activated = selected;
            }
            state->m_activatedRow = activated;
            state->m_activatedGeneration = activated == MVTrackSearchNotFound ? 0 : generation;
            if (completion) {
                completion();
            }
        });
    });
}

// True when the latest search has been answered and was for this same text. After an invalidation
// or a discarded answer there is no stored text, so it is false even for an empty query.
bool MVMainWindowTrackSearchState::canReuseResolvedResultsForNormalizedQuery(const std::string& normalizedQuery) const
{
    return m_resolvedGeneration == m_generation && m_lastNormalizedQuery && *m_lastNormalizedQuery == normalizedQuery;
}

// Leaves an empty answer that counts as resolved, and stops a running search from delivering.
// Because the query is forgotten, asking the same text again starts a new search.
void MVMainWindowTrackSearchState::discardAnswer()
{
    m_resolvedGeneration = ++m_generation;
    m_results.clear();
    m_lastNormalizedQuery.reset();
    markResultsTableNeedsReload();
}

// The first index of the set is taken; an empty set clears both the selected and the activated
// row.
void MVMainWindowTrackSearchState::captureSelectionFromResultsTableSelectionIndexes(const MVIndexSet& indexes)
{
    setResolvedSearchResultRow(indexes.empty() ? MVTrackSearchNotFound : *indexes.begin(), true);
}

// The row is stored together with the current generation, so it loses its validity by itself when
// a new query starts. A row out of range is stored as none, with generation 0.
void MVMainWindowTrackSearchState::setResolvedSearchResultRow(int64_t row, bool updatesActivation)
{
    const int64_t sanitized = MVTrackSearchStateSanitizedResultRow(row, int64_t(m_results.size()));
    const uint64_t generation = sanitized == MVTrackSearchNotFound ? 0 : m_generation;
    m_selectedRow = sanitized;
    m_selectedGeneration = generation;
    if (updatesActivation) {
        m_activatedRow = sanitized;
        m_activatedGeneration = generation;
    }
}

// Checked again against the results at hand, since they can have been replaced or cleared after
// the row was stored.
int64_t MVMainWindowTrackSearchState::resolvedSelectedSearchResultRow() const
{
    if (m_selectedGeneration != m_generation) {
        return MVTrackSearchNotFound;
    }
    return MVTrackSearchStateSanitizedResultRow(m_selectedRow, int64_t(m_results.size()));
}

// Tries the activated row, then the selected one, then row 0 if allowed; each step is reached only
// when the one before gave nothing.
int64_t MVMainWindowTrackSearchState::resolvedActivatedSearchResultRowAllowingFirstResult(bool allowFirst) const
{
    int64_t row = m_activatedGeneration == m_generation
        ? MVTrackSearchStateSanitizedResultRow(m_activatedRow, int64_t(m_results.size()))
        : MVTrackSearchNotFound;
    if (row == MVTrackSearchNotFound) {
        row = resolvedSelectedSearchResultRow();
    }
    if (row == MVTrackSearchNotFound && allowFirst && !m_results.empty()) {
        row = 0;
    }
    return row;
}

void MVMainWindowTrackSearchState::clearResolvedSearchResultSelection()
{
    m_selectedRow = MVTrackSearchNotFound;
    m_activatedRow = MVTrackSearchNotFound;
    m_selectedGeneration = 0;
    m_activatedGeneration = 0;
}

// Carries the state's row into the table, the opposite way to
// `captureSelectionFromResultsTableSelectionIndexes`. A row the table's model does not have is
// treated as no selection.
void MVMainWindowTrackSearchState::syncResultsTableSelectionFromState()
{
    QTableView* table = trackSearchResultsTableView;
    if (table == nullptr || table->selectionModel() == nullptr || table->model() == nullptr) {
        return;
    }
    const int64_t row = resolvedSelectedSearchResultRow();
    MVIndexSet wanted;
    if (row != MVTrackSearchNotFound && row < table->model()->rowCount()) {
        wanted.insert(row);
    }
    MVIndexSet current;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        current.insert(index.row());
    }
    // Leaving an equal selection alone avoids selection signals, which could otherwise lead back
    // into the state.
    if (current == wanted) {
        return;
    }
    if (wanted.empty()) {
        table->selectionModel()->clearSelection();
    } else {
        table->selectionModel()->select(table->model()->index(int(*wanted.begin()), 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// Asks for a reload only when the signature differs from the last one presented. That value is
// stored before the signal, so a slot that calls back in here with unchanged results does not
// start a second reload.
bool MVMainWindowTrackSearchState::reloadResultsTableIfNeeded()
{
    if (!trackSearchResultsTableView) {
        return false;
    }
    const uint64_t signature
        = MVTrackSearchStateResultsSignature(m_results, m_resolvedGeneration, m_lastNormalizedQuery.value_or(""));
    if (signature == m_presentedSignature) {
        return false;
    }
    m_presentedSignature = signature;
    ++m_reloadCount;
    emit resultsTableNeedsReload();
    return true;
}

// The reload comes first, because the selection can only be set on rows the table's model already
// has.
bool MVMainWindowTrackSearchState::applyResultsPresentationIfNeeded()
{
    const bool reloaded = reloadResultsTableIfNeeded();
    syncResultsTableSelectionFromState();
    return reloaded;
}

// The overlay is aligned to the widget around the text field; a field without a parent leaves the
// container view to stand in.
QWidget* MVMainWindowTrackSearchState::anchorView() const
{
    if (trackSearchField && trackSearchField->parentWidget() != nullptr) {
        return trackSearchField->parentWidget();
    }
    return trackSearchContainerView;
}

QRectF MVMainWindowTrackSearchState::visibleScreenFrameForWindow(const QWidget* window)
{
    // Where the platform gives windows no position (Wayland), the window's own frame stands in.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && window != nullptr) {
        return QRectF(window->frameGeometry());
    }
    // A window without a screen uses the primary one; with no screen at all the rectangle is
    // empty.
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen == nullptr ? QRectF() : QRectF(screen->availableGeometry());
}

// At least 1, also before the table exists, so that heights computed from it do not collapse to 0.
double MVMainWindowTrackSearchState::resultsRowHeight() const
{
    if (!trackSearchResultsTableView) {
        return 1;
    }
    return std::max(1.0, double(trackSearchResultsTableView->verticalHeader()->defaultSectionSize()));
}

// Gathers what the plan needs from the widgets and the search state. An empty query gives a
// context that forbids everything, whatever the focus or the window. Otherwise permission (window
// ready, the user has acted, anchor visible) is kept apart from interest (focus requested, field
// being edited, focus in the overlay), and the plan needs both.
MVTrackSearchPresentationContext MVMainWindowTrackSearchState::presentationContextForWindow(QWidget* window,
    bool hasCompletedInterfaceAssembly, bool hasPresentedMainWindow, const std::string& stableNormalizedQuery) const
{
    if (stableNormalizedQuery.empty()) {
        return MVTrackSearchPresentationContext(false, false, false, false, 0);
    }
    const bool resolved = m_resolvedGeneration == m_generation;
    const bool editing = trackSearchField && trackSearchField->hasFocus();
    // This is the window's remembered focus widget, which stays set while another window is
    // active, unlike `hasFocus` on the field.
    QWidget* focus = window != nullptr ? window->focusWidget() : nullptr;
    const bool focusInOverlay = focus != nullptr && isInside(focus, trackSearchResultsContainerView);
    QWidget* anchor = anchorView();
    const bool anchorVisible = visibleInHierarchy(anchor, window);
    const bool allows = hasCompletedInterfaceAssembly && hasPresentedMainWindow && trackSearchHasExplicitUserInteraction
        && anchorVisible;
    const bool interaction = trackSearchFocusPresentationRequested || editing || focusInOverlay;
    // The maximum stays in force when the anchor has no usable place on the screen.
    double available = MVTrackSearchOverlayMaximumHeight;
    if (window != nullptr && anchor != nullptr) {
        if (const std::optional<QRectF> rect = screenRectOfView(anchor)) {
            available = MVTrackSearchAvailableOverlayHeight(rect, visibleScreenFrameForWindow(window));
        }
    }
    return MVTrackSearchPresentationContext(true, resolved, allows, interaction, available);
}

std::optional<MVTrackSearchPresentationPlan> MVMainWindowTrackSearchState::presentationPlanForContext(
    const std::optional<MVTrackSearchPresentationContext>& context) const
{
    if (!context) {
        return std::nullopt;
    }
    return MVTrackSearchPresentationPlanFor(*context, m_results.size(), resultsRowHeight());
}

// The field's container and the overlay together form the area. The point goes through global
// coordinates, so it does not matter which parent either of them has.
bool MVMainWindowTrackSearchState::isWindowPointInsideInteractionArea(QWidget* window, QPointF windowPoint) const
{
    for (QWidget* candidate : {static_cast<QWidget*>(trackSearchContainerView),
             static_cast<QWidget*>(trackSearchResultsContainerView.data())}) {
        // A hidden overlay keeps its old frame, which must not swallow presses; hence hidden
        // candidates are passed over.
        if (candidate == nullptr || candidate->window() == nullptr || candidate->isHidden() || window == nullptr) {
            continue;
        }
        const QPointF local = candidate->mapFromGlobal(window->mapToGlobal(windowPoint));
        if (QRectF(candidate->rect()).contains(local)) {
            return true;
        }
    }
    return false;
}

// Brings the views in line with the plan; no plan, no window or no action by the user yet means
// hidden. Showing and hiding also start and stop the watch for outside presses, so the monitor is
// active only while the overlay is wanted.
void MVMainWindowTrackSearchState::updateOverlayVisibilityWithPlan(
    const std::optional<MVTrackSearchPresentationPlan>& plan, QWidget* window, QWidget* hostView, QWidget* relativeView)
{
    const bool show = plan && plan->shouldShowOverlay && window != nullptr && trackSearchHasExplicitUserInteraction;
    // The list and the empty label are settled before the container appears, so it does not open
    // with the content of the last answer's kind.
    if (trackSearchResultsScrollView) {
        trackSearchResultsScrollView->setHidden(!(show && plan->shouldShowResults));
    }
    if (trackSearchEmptyLabel) {
        trackSearchEmptyLabel->setHidden(!(show && plan->shouldShowEmptyLabel));
    }
    if (!show) {
        if (trackSearchResultsContainerView) {
            trackSearchResultsContainerView->hide();
        }
        removeEventMonitorIfNeeded();
        return;
    }
    if (trackSearchResultsContainerView && hostView != nullptr) {
        // Changing the parent hides a widget and moves it to the parent's origin, so `show` has to
        // follow. It is skipped when the host is already the parent, to spare a visible overlay
        // that.
        if (trackSearchResultsContainerView->parentWidget() != hostView) {
            trackSearchResultsContainerView->setParent(hostView);
        }
        // Above the relative view, and above every other view of the host too.
        (void)relativeView;
        trackSearchResultsContainerView->raise();
        trackSearchResultsContainerView->show();
    }
    // A monitor already running is kept, so repeated updates do not stack up filters on the
    // application.
    if (plan->shouldInstallEventMonitor && !m_monitor) {
        m_monitor = std::make_unique<MVTrackSearchOutsideClickMonitor>(weak_from_this(), window);
    }
}

void MVMainWindowTrackSearchState::removeEventMonitorIfNeeded()
{
    if (!m_monitor) {
        return;
    }
    // The monitor may be reporting right now (an outside click hides the overlay): it stops at
    // once and is freed at the next removal or with the state.
    m_monitor->stop();
    // This assignment frees the monitor retired the time before, so at most one retired monitor is
    // held.
    m_retiredMonitor = std::move(m_monitor);
}

// Computes the overlay's place in screen coordinates, where the room around the field is known,
// then moves it into the host view. There is no layout without a positive height, a window, a host
// and an anchor that has a size.
std::optional<MVTrackSearchOverlayLayout> MVMainWindowTrackSearchState::overlayLayoutForPlan(
    const std::optional<MVTrackSearchPresentationPlan>& plan, QWidget* window, QWidget* hostView) const
{
    if (!plan || !(plan->targetHeight > 0) || window == nullptr || hostView == nullptr) {
        return std::nullopt;
    }
    const std::optional<QRectF> anchor = screenRectOfView(anchorView());
    if (!anchor) {
        return std::nullopt;
    }
    const QRectF visible = visibleScreenFrameForWindow(window);
    const QRectF screenRect = MVTrackSearchOverlayScreenRect(
        *anchor, visible, plan->targetHeight, resultsRowHeight(), window->layoutDirection());
    // Only the corner needs converting, as the two coordinate systems share one scale.
    const QPointF origin = hostView->mapFromGlobal(screenRect.topLeft());
    const QRectF frame(origin, screenRect.size());
    const double contentWidth = std::floor(
        screenRect.width() - trackSearchResultsContentInsets.left() - trackSearchResultsContentInsets.right());
    const double height = std::max(0.0, std::floor(plan->targetHeight));
    // The content fills at least the planned height: 3 rows of 30 in a height of 120 give 120,
    // while 20 rows give 600 and have to be scrolled.
    const double contentHeight = std::max(std::ceil(double(m_results.size()) * resultsRowHeight()), height);
    return MVTrackSearchOverlayLayout(frame, std::max(1.0, contentWidth), contentHeight);
}

// The flags passed here do not matter, as the layout reads only the plan's height. Written as a
// negated comparison, the test turns away NaN as well as 0 and negative heights.
std::optional<MVTrackSearchOverlayLayout> MVMainWindowTrackSearchState::overlayLayoutForTargetHeight(
    double height, QWidget* window, QWidget* hostView) const
{
    if (!(height > 0)) {
        return std::nullopt;
    }
    return overlayLayoutForPlan(MVTrackSearchPresentationPlan(true, true, false, false, height), window, hostView);
}
