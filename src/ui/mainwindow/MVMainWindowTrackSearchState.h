#pragma once

// Everything the main window knows about its track search: the views of the search row and of
// the results overlay, the index and its versions, the query generations that make late answers
// harmless, the answer shown, the selected and activated result rows and the outside-click
// monitor. Lives on the GUI thread; only index builds and query evaluation leave it, as tasks on
// its concurrent queue "com.morvane.player.search" whose answers come back on the main queue
// and are applied only when their version and generation are still current. Tasks hold the
// state weakly (and let go of it on the main queue): create it with `std::make_shared`.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "search/MVTrackSearchIndex.h"
#include "search/MVTrackSearchResult.h"
#include "ui/controls/MVListSelectionCoordinator.h"

class QLabel;
class QTableView;
class QWidget;
class MVFloatingGlassContainerView;
class MVTrackSearchTextField;
class MVWheelSmoothScrollView;
class MVTrackSearchOutsideClickMonitor;

inline constexpr int64_t MVTrackSearchNotFound = INT64_MAX;

// The row when 0 ≤ row < count, else not found.
int64_t MVTrackSearchStateSanitizedResultRow(int64_t row, int64_t count);
// Changes whenever what the results table shows changes (stable within the process).
uint64_t MVTrackSearchStateResultsSignature(
    const std::vector<MVTrackSearchResult>& results, uint64_t generation, const std::string& normalizedQuery);

// The facts a presentation decision is made from.
struct MVTrackSearchPresentationContext {
    MVTrackSearchPresentationContext(bool hasQuery, bool hasResolvedCurrentQuery, bool allowsOverlayPresentation,
        bool interactionRequestsPresentation, double availableOverlayHeight);
    bool hasQuery;
    bool hasResolvedCurrentQuery;
    bool allowsOverlayPresentation;
    bool interactionRequestsPresentation;
    double availableOverlayHeight; // never negative
};

// What to show, whether to watch outside clicks, how tall.
struct MVTrackSearchPresentationPlan {
    MVTrackSearchPresentationPlan(
        bool showOverlay, bool showResults, bool showEmptyLabel, bool installEventMonitor, double targetHeight);
    bool shouldShowOverlay;
    bool shouldShowResults;
    bool shouldShowEmptyLabel;
    bool shouldInstallEventMonitor;
    double targetHeight; // never negative
};

// Where the overlay goes (host coordinates) and the results table's size (each at least 1).
struct MVTrackSearchOverlayLayout {
    MVTrackSearchOverlayLayout(QRectF frameInHostView, double tableContentWidth, double tableContentHeight);
    QRectF frameInHostView;
    double tableContentWidth;
    double tableContentHeight;
};

// The pure geometry of the overlay, with y growing downward: the anchor's rectangle and the
// visible screen area in global coordinates.
inline constexpr double MVTrackSearchOverlayMaximumHeight = 260;
inline constexpr double MVTrackSearchOverlayMinimumHeight = 44;
inline constexpr double MVTrackSearchOverlayGap = 8;
inline constexpr double MVTrackSearchOverlayScreenMargin = 14;
inline constexpr double MVTrackSearchOverlayMinimumWidth = 420;
// Room below and above the anchor, each floored and at least 0.
double MVTrackSearchOverlayRoomBelow(const QRectF& anchor, const QRectF& visible);
double MVTrackSearchOverlayRoomAbove(const QRectF& anchor, const QRectF& visible);
double MVTrackSearchAvailableOverlayHeight(const std::optional<QRectF>& anchor, const QRectF& visible);
// The overlay's rectangle in global coordinates for a height, from the anchor's leading edge
// (its right edge in a right-to-left window).
QRectF MVTrackSearchOverlayScreenRect(const QRectF& anchor, const QRectF& visible, double height, double rowHeight,
    Qt::LayoutDirection direction = Qt::LeftToRight);
// The plan for a context, a result count and the table's row height.
MVTrackSearchPresentationPlan MVTrackSearchPresentationPlanFor(
    const MVTrackSearchPresentationContext& context, size_t resultCount, double rowHeight);

class MVMainWindowTrackSearchState : public QObject, public std::enable_shared_from_this<MVMainWindowTrackSearchState> {
    Q_OBJECT

public:
    // Evaluates a query (any thread); tests replace it to control the order answers come in.
    using Searcher
        = std::function<std::vector<MVTrackSearchResult>(const MVTrackSearchIndexPtr&, const std::string&, size_t)>;

    MVMainWindowTrackSearchState();
    ~MVMainWindowTrackSearchState() override;

    // ---- Flags ----
    bool trackSearchHasExplicitUserInteraction = false;
    bool trackSearchFocusPresentationRequested = false;
    bool trackSearchTextInputSystemPrewarmed = false;

    // ---- Views (set by the search interface builder; owned by their parents once placed) ----
    QPointer<MVTrackSearchTextField> trackSearchField;
    QPointer<QWidget> trackSearchContainerView;
    QPointer<QWidget> trackSearchBackgroundView;
    QPointer<QWidget> trackSearchIconView;
    QPointer<MVFloatingGlassContainerView> trackSearchResultsContainerView;
    QPointer<MVWheelSmoothScrollView> trackSearchResultsScrollView;
    QPointer<QTableView> trackSearchResultsTableView;
    QPointer<QLabel> trackSearchEmptyLabel;
    QPointer<QWidget> trackSearchTextInputWarmupField;
    // Space kept free at the results list's right edge (for the overlay scroller).
    QMargins trackSearchResultsContentInsets{0, 0, 18, 0};

    // ---- Index and answers ----
    const std::vector<MVTrackSearchResult>& trackSearchResults() const { return m_results; }
    void setTrackSearchResults(std::vector<MVTrackSearchResult> results) { m_results = std::move(results); }
    const MVTrackSearchIndexPtr& trackSearchIndex() const { return m_index; }
    uint64_t trackSearchIndexVersion() const { return m_indexVersion; }
    uint64_t trackSearchBuiltIndexVersion() const { return m_builtIndexVersion; }
    uint64_t trackSearchQueuedIndexVersion() const { return m_queuedIndexVersion; }
    uint64_t trackSearchGeneration() const { return m_generation; }
    uint64_t trackSearchResolvedGeneration() const { return m_resolvedGeneration; }
    const std::optional<std::string>& trackSearchLastResolvedNormalizedQuery() const { return m_lastNormalizedQuery; }
    void setTrackSearchLastResolvedNormalizedQuery(std::optional<std::string> query)
    {
        m_lastNormalizedQuery = std::move(query);
    }
    const MVDispatchQueuePtr& trackSearchQueue() const { return m_queue; }
    void setSearcher(Searcher searcher) { m_searcher = std::move(searcher); }

    void invalidateTrackSearchIndexState();
    void scheduleTrackSearchIndexBuildIfNeeded(
        const std::vector<MVPlaylistPtr>& playlists, std::function<void()> completion);
    void queueSearchForQuery(const std::string& query, const std::string& normalizedQuery,
        const std::vector<MVPlaylistPtr>& playlists, size_t maximumResults, std::function<void()> completion);
    bool canReuseResolvedResultsForNormalizedQuery(const std::string& normalizedQuery) const;
    // No answer, no last query, the table marked for reload; answers of queries asked before
    // are dropped when they arrive.
    void discardAnswer();

    // ---- Result rows ----
    int64_t trackSearchSelectedResultIndex() const { return m_selectedRow; }
    int64_t trackSearchActivatedResultIndex() const { return m_activatedRow; }
    uint64_t trackSearchSelectedResultGeneration() const { return m_selectedGeneration; }
    uint64_t trackSearchActivatedResultGeneration() const { return m_activatedGeneration; }
    void captureSelectionFromResultsTableSelectionIndexes(const MVIndexSet& indexes);
    void setResolvedSearchResultRow(int64_t row, bool updatesActivation);
    int64_t resolvedSelectedSearchResultRow() const;
    int64_t resolvedActivatedSearchResultRowAllowingFirstResult(bool allowFirst) const;
    void clearResolvedSearchResultSelection();

    // ---- Results table ----
    void syncResultsTableSelectionFromState();
    bool reloadResultsTableIfNeeded();
    void markResultsTableNeedsReload() { m_presentedSignature = UINT64_MAX; }
    bool applyResultsPresentationIfNeeded();
    // Reloads counted (each announced by `resultsTableNeedsReload`).
    int resultsTableReloadCount() const { return m_reloadCount; }

    // ---- Overlay presentation ----
    // The view the overlay is placed against: the field's parent, else the search row.
    QWidget* anchorView() const;
    // The visible area of the window's screen (the window's frame where windows have no
    // position, as on Wayland); none when there is no screen.
    static QRectF visibleScreenFrameForWindow(const QWidget* window);
    MVTrackSearchPresentationContext presentationContextForWindow(QWidget* window, bool hasCompletedInterfaceAssembly,
        bool hasPresentedMainWindow, const std::string& stableNormalizedQuery) const;
    std::optional<MVTrackSearchPresentationPlan> presentationPlanForContext(
        const std::optional<MVTrackSearchPresentationContext>& context) const;
    bool isWindowPointInsideInteractionArea(QWidget* window, QPointF windowPoint) const;
    // Shows or hides the overlay for the plan; while the plan asks for it, presses anywhere in
    // the program are watched and each outside the search is announced (`pressedOutside`).
    void updateOverlayVisibilityWithPlan(const std::optional<MVTrackSearchPresentationPlan>& plan, QWidget* window,
        QWidget* hostView, QWidget* relativeView);
    void removeEventMonitorIfNeeded();
    bool hasEventMonitor() const { return m_monitor != nullptr; }
    std::optional<MVTrackSearchOverlayLayout> overlayLayoutForPlan(
        const std::optional<MVTrackSearchPresentationPlan>& plan, QWidget* window, QWidget* hostView) const;
    std::optional<MVTrackSearchOverlayLayout> overlayLayoutForTargetHeight(
        double height, QWidget* window, QWidget* hostView) const;
    double resultsRowHeight() const;

signals:
    // What the results table shows changed: its data is to be reloaded (the controller's model).
    void resultsTableNeedsReload();
    // A press landed outside the search while the overlay watched for one.
    void pressedOutside();

private:
    MVDispatchQueuePtr m_queue;
    Searcher m_searcher;
    std::vector<MVTrackSearchResult> m_results;
    MVTrackSearchIndexPtr m_index;
    uint64_t m_indexVersion = 0;
    uint64_t m_builtIndexVersion = 0;
    uint64_t m_queuedIndexVersion = 0;
    uint64_t m_generation = 0;
    uint64_t m_resolvedGeneration = 0;
    std::optional<std::string> m_lastNormalizedQuery;
    int64_t m_selectedRow = MVTrackSearchNotFound;
    int64_t m_activatedRow = MVTrackSearchNotFound;
    uint64_t m_selectedGeneration = 0;
    uint64_t m_activatedGeneration = 0;
    uint64_t m_presentedSignature = UINT64_MAX;
    int m_reloadCount = 0;
    std::unique_ptr<MVTrackSearchOutsideClickMonitor> m_monitor;
    std::unique_ptr<MVTrackSearchOutsideClickMonitor> m_retiredMonitor;
};
