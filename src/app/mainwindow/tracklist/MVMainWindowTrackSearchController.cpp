/*
 * Runs the main window's track search from the typed text to the chosen track. A change in the
 * field passes the interaction gate and goes to the shared state, which works out the answer and
 * calls back; the callback makes a presentation plan and places, shows or hides the results
 * overlay. Clicks, Return and jump requests resolve a result row against the current playlists
 * before the host loads or reveals the track. The widgets exist only after
 * `ensureTrackSearchInterfaceConfigured`, so much of the code tests for them. Work put on the main
 * queue is dropped once the controller is gone or termination has begun.
 */
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <cmath>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "platform/MVDispatch.h"
#include "search/MVTrackSearchEngine.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/mainwindow/MVTrackSearchInterface.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVPanelFrameLayout.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/searchview/MVTrackSearchResultsTableModel.h"

namespace {

constexpr int64_t kNotFound = MVTrackSearchNotFound;

// Queries and the tests for an empty field both go through the engine's normalization, so text
// that normalizes to nothing counts as no query.
std::string normalized(const std::string& text)
{
    return MVTrackSearchEngine::normalizedSearchString(text);
}

bool isInside(const QWidget* view, const QWidget* container)
{
    // `isAncestorOf` does not count a widget as its own ancestor, hence the separate comparison.
    return view != nullptr && container != nullptr && (view == container || container->isAncestorOf(view));
}

// Tells the click that ends a double click from a single click: Qt reports both releases as
// clicks.
class MVDoubleClickTracker : public QObject {
public:
    // The viewport is the parent and so the owner: the tracker needs no deletion and cannot
    // outlive what it watches.
    explicit MVDoubleClickTracker(QWidget* viewport)
        : QObject(viewport)
    {
        viewport->installEventFilter(this);
    }
    // Qt sends press, release, double-click, release. The first release finds false; the second
    // finds true, because the double-click event takes the place of the second press. The flag
    // holds until the next plain press.
    bool releaseEndsDoubleClick() const { return m_inDoubleClick; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_inDoubleClick = true;
        } else if (event->type() == QEvent::MouseButtonPress) {
            m_inDoubleClick = false;
        }
        // The events are just watched; true would keep them from the table.
        return false;
    }

private:
    bool m_inDoubleClick = false;
};

// Window moves and resizes place an open results overlay again.
class MVTrackSearchWindowGeometryObserver : public QObject {
public:
    // Belongs to the window and holds the controller weakly, since the window may outlive it.
    MVTrackSearchWindowGeometryObserver(QWidget* window, MVMainWindowTrackSearchController& search)
        : QObject(window)
        , m_search(&search)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && m_search) {
            m_search->windowGeometryDidChange();
        }
        return false;
    }

private:
    QPointer<MVMainWindowTrackSearchController> m_search;
};

} // namespace

void MVMainWindowTrackSearchController::followWindowGeometry(QWidget* window)
{
    // Each call adds another observer that lives as long as the window, so one call per window is
    // enough.
    new MVTrackSearchWindowGeometryObserver(window, *this);
}

void MVMainWindowTrackSearchController::windowGeometryDidChange()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // A hidden overlay is left alone, so moving the window does not bring up results that were
    // closed.
    if (m_state->trackSearchResultsContainerView && m_state->trackSearchResultsContainerView->isVisible()) {
        updateTrackSearchResultsPresentation();
    }
}

const std::vector<MVPlaylistPtr>& MVMainWindowTrackSearchHost::trackSearchPlaylists() const
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const std::vector<MVPlaylistPtr> kNoPlaylists;
    return kNoPlaylists;
}

MVMainWindowTrackSearchController::MVMainWindowTrackSearchController(
    MVMainWindowTrackSearchHost& host, const MVWindowTermination& termination, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_state(std::make_shared<MVMainWindowTrackSearchState>())
{
    // How a click plays a result follows the preference, whoever stores it.
    connect(&MVNotificationSignal::named(MVTrackPlaybackActivationPreferenceDidChangeNotification),
        &MVNotificationSignal::posted, this, [this] {
            if (!m_termination.isPreparing()) {
                updateTrackPlaybackActivationBehavior();
            }
        });
}

// The field may outlive the controller, so its key handler and connections are taken off here.
// QObject's own destructor would cut the connections only after this class's members are gone.
MVMainWindowTrackSearchController::~MVMainWindowTrackSearchController()
{
    m_state->removeEventMonitorIfNeeded();
    if (MVTrackSearchTextField* field = m_state->trackSearchField) {
        field->setKeyCommandHandler({});
        field->disconnect(this);
    }
}

QWidget* MVMainWindowTrackSearchController::mv_window() const
{
    return m_host.trackSearchWindow();
}

// The checks are made when the work runs, not when it is queued: the controller may go, or
// termination begin, in between.
void MVMainWindowTrackSearchController::mv_onMainQueue(std::function<void(MVMainWindowTrackSearchController&)> work)
{
    QPointer<MVMainWindowTrackSearchController> self(this);
    MVDispatchQueue::main()->async([self, work = std::move(work)] {
        if (self && !self->m_termination.isPreparing()) {
            work(*self);
        }
    });
}

// Builds the interface once; the container view marks it as done. The state creates the widgets
// first, then the field is wired, then the table gets its model, its selection handling and its
// activation.
void MVMainWindowTrackSearchController::ensureTrackSearchInterfaceConfigured()
{
    if (m_state->trackSearchContainerView) {
        return;
    }
    MVEnsureTrackSearchInterfaceConfigured(*m_state);
    MVTrackSearchTextField* field = m_state->trackSearchField;
    // A click in the field while it is being edited brings the answer back.
    connect(field, &MVTrackSearchTextField::primaryClicked, this, [this] {
        if (!m_termination.isPreparing()) {
            handleTrackSearchFieldFocus();
        }
    });
    // A second way into the search beside `textChanged`, which QLineEdit does not emit for text an
    // input method is still composing.
    connect(field, &MVTrackSearchTextField::liveInputMutated, this,
        &MVMainWindowTrackSearchController::handleTrackSearchLiveEditorMutation);
    QPointer<MVMainWindowTrackSearchController> self(this);
    // A plain callback is not cut by QObject when the controller dies, so it checks for itself;
    // with no controller it reports the key as not handled.
    field->setKeyCommandHandler([self](QKeyEvent* event) { return self && self->handleTrackSearchKey(event); });
    connect(field, &MVTrackSearchTextField::focusChanged, this, [this](bool focused) {
        if (focused) {
            controlTextDidBeginEditing();
        } else {
            controlTextDidEndEditing();
        }
    });
    // Every change of the text searches at once, whoever made it: typing, the clear button, an
    // assistive tool setting the text, the program emptying the field. The answer shown always
    // belongs to the text in the field.
    connect(field, &QLineEdit::textChanged, this, [this] {
        bool marked = false;
        const std::string resolved = resolvedTrackSearchQuery(&marked);
        // The gate goes first, so the flags already match the new text when the search is queued.
        refreshTrackSearchInteractionGate(resolved, marked);
        trackSearchQueryDidChange();
    });

    QTableView* table = m_state->trackSearchResultsTableView;
    // The model belongs to the table and may outlive the state, so it holds the state weakly and
    // falls back to a static empty list, which is safe to return by reference.
    std::weak_ptr<MVMainWindowTrackSearchState> weakState = m_state;
    m_model = new MVTrackSearchResultsTableModel(
        [weakState]() -> const std::vector<MVTrackSearchResult>& {
            static const std::vector<MVTrackSearchResult> kNone;
            const std::shared_ptr<MVMainWindowTrackSearchState> state = weakState.lock();
            return state ? state->trackSearchResults() : kNone;
        },
        table);
    // Must come before the selection is connected below: `setModel` gives the table a new
    // selection model, and a connection to an earlier one would stay silent.
    table->setModel(m_model);
    connect(m_model, &MVTrackSearchResultsTableModel::jumpRequested, this,
        &MVMainWindowTrackSearchController::handleTrackSearchResultJumpRequestForRow);
    connect(m_state.get(), &MVMainWindowTrackSearchState::resultsTableNeedsReload, this,
        &MVMainWindowTrackSearchController::mv_reloadResultsTable);
    // A press outside closes the overlay but keeps the typed text, unlike Escape.
    connect(m_state.get(), &MVMainWindowTrackSearchState::pressedOutside, this,
        [this] { hideTrackSearchResultsPreservingQuery(true); });
    // Carries the table's selection into the state, which the click and Return handlers then ask
    // for the row.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, table] {
        MVIndexSet rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
        m_state->captureSelectionFromResultsTableSelectionIndexes(rows);
        MVTrackSearchResultsTableModel::refreshCellAppearance(table);
    });
    new MVDoubleClickTracker(table->viewport());
    updateTrackPlaybackActivationBehavior();
}

// Wires the results table for the stored preference, at the start and again whenever the
// preference changes.
void MVMainWindowTrackSearchController::updateTrackPlaybackActivationBehavior()
{
    QTableView* table = m_state->trackSearchResultsTableView;
    if (table == nullptr) {
        return;
    }
    // The old connections go first; otherwise a second call would make one click play twice, or
    // leave both ways of playing active.
    for (const QMetaObject::Connection& connection : m_tableActivation) {
        disconnect(connection);
    }
    m_tableActivation.clear();
    // Any value other than the single click gets the double click.
    if (MVStoredTrackPlaybackActivationPreference() == MVTrackPlaybackActivationSingleClick) {
        m_tableActivation.push_back(connect(table, &QAbstractItemView::clicked, this, [this, table] {
            // The tracker has no meta-object of its own: findChild would take any child (a result
            // cell) for one.
            MVDoubleClickTracker* tracker = nullptr;
            for (QObject* child : table->viewport()->children()) {
                tracker = tracker != nullptr ? tracker : dynamic_cast<MVDoubleClickTracker*>(child);
            }
            // In single-click mode the first release has already played the row, so the release
            // that ends a double click is passed on as such and dropped. Without a tracker the
            // click counts as a single one.
            primaryActivateTrackSearchResultRow(tracker != nullptr && tracker->releaseEndsDoubleClick());
        }));
    } else {
        m_tableActivation.push_back(
            connect(table, &QAbstractItemView::doubleClicked, this, [this] { doubleClickTrackSearchResultRow(); }));
    }
}

void MVMainWindowTrackSearchController::mv_reloadResultsTable()
{
    QTableView* table = m_state->trackSearchResultsTableView;
    if (m_model == nullptr || table == nullptr) {
        return;
    }
    m_model->reload();
    // Comes after the reload, so that the cells are installed for the rows of the new answer.
    m_model->installCells(table);
}

// ---- Query texts ----

std::string MVMainWindowTrackSearchController::stableTrackSearchQueryString() const
{
    // The field's value while it is edited includes the composition, as the editor shows it.
    MVTrackSearchTextField* field = m_state->trackSearchField;
    return field == nullptr ? std::string() : field->resolvedQueryText().toStdString();
}

std::string MVMainWindowTrackSearchController::normalizedStableTrackSearchQueryString() const
{
    return normalized(stableTrackSearchQueryString());
}

// Gives the same text as `stableTrackSearchQueryString` and, if asked, whether a composition is
// under way. A null pointer skips that report; without a field the text is empty and unmarked.
std::string MVMainWindowTrackSearchController::resolvedTrackSearchQuery(bool* hasMarkedText) const
{
    MVTrackSearchTextField* field = m_state->trackSearchField;
    if (hasMarkedText != nullptr) {
        *hasMarkedText = field != nullptr && field->hasMarkedText();
    }
    return field == nullptr ? std::string() : field->resolvedQueryText().toStdString();
}

// Records whether there is a query at all. An empty field also withdraws the request to present on
// focus; a filled one leaves that request as it was, since it is made when the field gets the
// focus.
void MVMainWindowTrackSearchController::refreshTrackSearchInteractionGate(
    const std::string& resolvedQuery, bool hasMarkedText)
{
    const bool explicitInteraction
        = !normalizedStableTrackSearchQueryString().empty() || (hasMarkedText && !normalized(resolvedQuery).empty());
    m_state->trackSearchHasExplicitUserInteraction = explicitInteraction;
    if (!explicitInteraction) {
        m_state->trackSearchFocusPresentationRequested = false;
    }
}

// ---- Input ----

void MVMainWindowTrackSearchController::handleTrackSearchLiveEditorMutation()
{
    MVTrackSearchTextField* field = m_state->trackSearchField;
    // Covers edits made in the focused field; text set while the focus is elsewhere comes in
    // through `textChanged`.
    if (m_termination.isPreparing() || field == nullptr || !field->hasFocus()) {
        return;
    }
    bool marked = false;
    const std::string resolved = resolvedTrackSearchQuery(&marked);
    refreshTrackSearchInteractionGate(resolved, marked);
    trackSearchQueryDidChange();
}

void MVMainWindowTrackSearchController::trackSearchQueryDidChange()
{
    updateTrackSearchForCurrentQuery();
}

void MVMainWindowTrackSearchController::controlTextDidBeginEditing()
{
    m_fieldEditing = true;
    bool marked = false;
    const std::string resolved = resolvedTrackSearchQuery(&marked);
    refreshTrackSearchInteractionGate(resolved, marked);
    // With text in the field, the answer is brought back one turn later and only if the field
    // still has the focus then, so focus that merely passes through opens nothing. An empty field
    // takes the overlay down at once.
    if (!normalizedStableTrackSearchQueryString().empty()) {
        mv_onMainQueue([](MVMainWindowTrackSearchController& self) {
            MVTrackSearchTextField* field = self.m_state->trackSearchField;
            if (field != nullptr && field->hasFocus()) {
                self.handleTrackSearchFieldFocus();
            }
        });
    } else {
        m_state->trackSearchFocusPresentationRequested = false;
        updateTrackSearchResultsPresentation();
    }
}

void MVMainWindowTrackSearchController::controlTextDidEndEditing()
{
    // The overlay stays: Escape, an outside click or navigation closes it.
    m_fieldEditing = false;
}

// Brings the overlay back for the text in the field. Reached by a click, by the start of editing
// and by the shortcut.
void MVMainWindowTrackSearchController::handleTrackSearchFieldFocus()
{
    if (m_termination.isPreparing()) {
        return;
    }
    bool marked = false;
    const std::string resolved = resolvedTrackSearchQuery(&marked);
    refreshTrackSearchInteractionGate(resolved, marked);
    std::string focusQuery = normalizedStableTrackSearchQueryString();
    if (focusQuery.empty() && marked) {
        focusQuery = normalized(resolved);
    }
    if (focusQuery.empty()) {
        m_state->trackSearchFocusPresentationRequested = false;
        updateTrackSearchResultsPresentation();
        return;
    }
    // Requested before any search is queued, so an answer arriving later finds the request in
    // place.
    m_state->trackSearchFocusPresentationRequested = true;
    // An answer that already belongs to this query is shown again without a new search.
    if (!m_state->canReuseResolvedResultsForNormalizedQuery(focusQuery)) {
        updateTrackSearchForCurrentQuery();
    }
    // Needed for the reused answer, which has no search callback to present it.
    mv_onMainQueue([](MVMainWindowTrackSearchController& self) { self.updateTrackSearchResultsPresentation(); });
}

// The result tells the field whether the key was used up here; false leaves it to the field's
// normal handling.
bool MVMainWindowTrackSearchController::handleTrackSearchKey(QKeyEvent* event)
{
    MVTrackSearchTextField* field = m_state->trackSearchField;
    // While an input method composes, every key is its own.
    if (event == nullptr || field == nullptr || field->hasMarkedText()) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape also empties the field.
        hideTrackSearchResultsPreservingQuery(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return may fall back to the first result when no row is chosen; the clicks pass false
        // and need a chosen row.
        handleTrackSearchResultPrimaryActivationRequestForRow(
            m_state->resolvedActivatedSearchResultRowAllowingFirstResult(true));
        return true;
    default:
        return false;
    }
}

// ---- Commands ----

void MVMainWindowTrackSearchController::updateTrackSearchForCurrentQuery()
{
    const std::string resolved = resolvedTrackSearchQuery(nullptr);
    const std::string normalizedQuery = normalized(resolved);
    // An empty query drops both flags but is still handed to the state below, so it takes the
    // place of the query before it.
    if (normalizedQuery.empty()) {
        m_state->trackSearchHasExplicitUserInteraction = false;
        m_state->trackSearchFocusPresentationRequested = false;
    }
    const std::vector<MVPlaylistPtr>& playlists = m_host.trackSearchPlaylists();
    QPointer<MVMainWindowTrackSearchController> self(this);
    // The answer comes through a callback, so the controller may be gone by then. The presentation
    // reads the field again instead of relying on the query captured here.
    m_state->queueSearchForQuery(resolved, normalizedQuery, playlists, MVTrackSearchMaximumResults, [self] {
        if (self && !self->m_termination.isPreparing()) {
            self->updateTrackSearchResultsPresentation();
        }
    });
}

// Brings the overlay in line with the field: without a query it clears the selection and closes,
// otherwise the state's plan decides.
void MVMainWindowTrackSearchController::updateTrackSearchResultsPresentation()
{
    const std::string query = normalizedStableTrackSearchQueryString();
    if (query.empty()) {
        m_state->trackSearchFocusPresentationRequested = false;
        m_state->clearResolvedSearchResultSelection();
        m_state->applyResultsPresentationIfNeeded();
        updateTrackSearchResultsOverlayPresentationWithPlan(std::nullopt);
        return;
    }
    // Applied before the context and the plan are asked for, so that both start from the current
    // results.
    m_state->applyResultsPresentationIfNeeded();
    const bool assembled = m_host.trackSearchHasCompletedFullInterfaceAssembly();
    const bool presented = m_host.trackSearchHasPresentedMainWindow();
    const MVTrackSearchPresentationContext context
        = m_state->presentationContextForWindow(mv_window(), assembled, presented, query);
    const std::optional<MVTrackSearchPresentationPlan> plan = m_state->presentationPlanForContext(context);
    // The frame is set before the visibility, so an overlay that opens does so in its place.
    // Without a plan the height is 0.
    updateTrackSearchResultsOverlayFrameForHeight(plan ? plan->targetHeight : 0);
    updateTrackSearchResultsOverlayPresentationWithPlan(plan);
}

bool MVMainWindowTrackSearchController::mv_focusIsInSearch() const
{
    QWidget* window = mv_window();
    QWidget* focus = window != nullptr ? window->focusWidget() : nullptr;
    // `focusWidget` names the last focused child even while the window is inactive; `hasFocus`
    // tells whether it holds the keyboard now.
    if (focus == nullptr || !focus->hasFocus()) {
        return false;
    }
    // The overlay is tested separately, because it is placed in the host's overlay view and need
    // not be inside the search container.
    return isInside(focus, m_state->trackSearchField) || isInside(focus, m_state->trackSearchContainerView)
        || isInside(focus, m_state->trackSearchResultsContainerView);
}

// Closes the overlay, moving the focus out of the search first. Without `preserveQuery` it also
// empties the field and drops the answer.
void MVMainWindowTrackSearchController::hideTrackSearchResultsPreservingQuery(bool preserveQuery)
{
    if (mv_focusIsInSearch()) {
        QWidget* window = mv_window();
        window->setFocus(Qt::OtherFocusReason);
        // If the focus is still in the search after the window was offered it, the widget that
        // holds it gives it up.
        if (mv_focusIsInSearch() && window->focusWidget() != nullptr) {
            window->focusWidget()->clearFocus();
        }
    }
    if (!preserveQuery) {
        if (m_state->trackSearchField) {
            // Emits `textChanged` when there was text, so a search for the empty query is queued
            // before the next step discards the answer.
            m_state->trackSearchField->clear();
        }
        // An answer still being worked out for the query just cleared must not come back.
        m_state->discardAnswer();
        m_state->reloadResultsTableIfNeeded();
    }
    // Text that is kept still counts as the user's query: after a press outside with "abc" in the
    // field, the flag stays set.
    if (!preserveQuery || normalizedStableTrackSearchQueryString().empty()) {
        m_state->trackSearchHasExplicitUserInteraction = false;
    }
    m_state->trackSearchFocusPresentationRequested = false;
    m_state->clearResolvedSearchResultSelection();
    m_state->applyResultsPresentationIfNeeded();
    updateTrackSearchResultsOverlayPresentationWithPlan(std::nullopt);
}

void MVMainWindowTrackSearchController::updateTrackSearchResultsOverlayPresentationWithPlan(
    const std::optional<MVTrackSearchPresentationPlan>& plan)
{
    // During termination the overlay is hidden directly, without asking the host for its views,
    // and the event monitor goes with it.
    if (m_termination.isPreparing()) {
        m_state->removeEventMonitorIfNeeded();
        if (m_state->trackSearchResultsContainerView) {
            m_state->trackSearchResultsContainerView->hide();
        }
        return;
    }
    m_state->updateOverlayVisibilityWithPlan(
        plan, mv_window(), m_host.trackSearchOverlayHostView(), m_host.trackSearchOverlayRelativeView());
}

// Places the overlay and fits the table's one managed column to it; without a layout or an overlay
// nothing changes.
void MVMainWindowTrackSearchController::updateTrackSearchResultsOverlayFrameForHeight(double height)
{
    const std::optional<MVTrackSearchOverlayLayout> layout
        = m_state->overlayLayoutForTargetHeight(height, mv_window(), m_host.trackSearchOverlayHostView());
    if (!layout || !m_state->trackSearchResultsContainerView) {
        return;
    }
    m_state->trackSearchResultsContainerView->setGeometry(MVPanelAlignedRect(layout->frameInHostView));
    QTableView* table = m_state->trackSearchResultsTableView;
    // Differences of up to half a pixel are left alone to spare a new layout. With a column of
    // 420, a width of 420.4 changes nothing, while 420.6 sets it to 421.
    if (table != nullptr && table->model() != nullptr && table->model()->columnCount() > 0
        && std::abs(table->columnWidth(0) - layout->tableContentWidth) > 0.5) {
        table->setColumnWidth(0, int(std::lround(layout->tableContentWidth)));
    }
}

void MVMainWindowTrackSearchController::dismissTrackSearchResultsOverlayPresentation()
{
    updateTrackSearchResultsOverlayPresentationWithPlan(std::nullopt);
}

void MVMainWindowTrackSearchController::removeTrackSearchEventMonitor()
{
    m_state->removeEventMonitorIfNeeded();
}

// Drops the index and, if the field holds a query, searches again, so the answer shown does not
// stay tied to the playlists as they were.
void MVMainWindowTrackSearchController::invalidateTrackSearchIndex()
{
    m_state->invalidateTrackSearchIndexState();
    if (!m_termination.isPreparing() && m_state->trackSearchField
        && !normalized(resolvedTrackSearchQuery(nullptr)).empty()) {
        updateTrackSearchForCurrentQuery();
    }
}

void MVMainWindowTrackSearchController::scheduleTrackSearchIndexBuildIfNeeded()
{
    if (m_termination.isPreparing()) {
        return;
    }
    m_state->scheduleTrackSearchIndexBuildIfNeeded(m_host.trackSearchPlaylists(), nullptr);
}

void MVMainWindowTrackSearchController::primaryActivateTrackSearchResultRow(bool secondClickOfDoubleClick)
{
    // The first click of the pair has already played the row; going on would load the track a
    // second time.
    if (secondClickOfDoubleClick) {
        return;
    }
    handleTrackSearchResultPrimaryActivationRequestForRow(
        m_state->resolvedActivatedSearchResultRowAllowingFirstResult(false));
}

void MVMainWindowTrackSearchController::doubleClickTrackSearchResultRow()
{
    handleTrackSearchResultSecondaryActivationRequestForRow(
        m_state->resolvedActivatedSearchResultRowAllowingFirstResult(false));
}

// Both kinds of activation play the result and leave the lists where they are; the jump is what
// navigates.
void MVMainWindowTrackSearchController::handleTrackSearchResultPrimaryActivationRequestForRow(int64_t row)
{
    playTrackSearchResultInPlaceAtRow(row);
}

void MVMainWindowTrackSearchController::handleTrackSearchResultSecondaryActivationRequestForRow(int64_t row)
{
    playTrackSearchResultInPlaceAtRow(row);
}

void MVMainWindowTrackSearchController::handleTrackSearchResultJumpRequestForRow(int64_t row)
{
    jumpToTrackSearchResultAtRow(row);
}

// Finds the result's file in the playlist as it is now. The stored index is tried first: if the
// file is there twice, at 2 and 6, and the result was the one at 6, a plain scan would give 2. If
// a track was inserted ahead and 4 no longer matches, the scan finds the file at 5.
int64_t MVMainWindowTrackSearchController::resolvedTrackIndexForTrackSearchResult(
    const MVTrackSearchResult& result, const MVPlaylistPtr& playlist) const
{
    if (!playlist) {
        return kNotFound;
    }
    // Both sides are standardized, so two spellings of one path compare as equal.
    const MVURL wanted = result.fileURL().URLByStandardizingPath();
    const std::vector<MVPlaylistItemPtr>& items = playlist->items();
    const int64_t stored = result.trackIndex();
    if (stored >= 0 && stored < int64_t(items.size())) {
        const std::optional<MVURL> url = items[size_t(stored)]->fileURL();
        if (url && url->URLByStandardizingPath() == wanted) {
            return stored;
        }
    }
    for (size_t index = 0; index < items.size(); ++index) {
        // The host's resolved location goes first, as it may differ from the URL the item holds;
        // the item's own URL serves when the host has none.
        std::optional<MVURL> url = m_host.trackSearchResolvedFileURL(items[index]);
        if (!url) {
            url = items[index]->fileURL();
        }
        if (url && url->URLByStandardizingPath() == wanted) {
            return int64_t(index);
        }
    }
    return kNotFound;
}

// Returns true with both indexes set, or false with both not found. False with a message means the
// playlist or track is gone and the user should hear of it; false without one means the row is out
// of range, as when nothing is chosen, and callers stay silent.
bool MVMainWindowTrackSearchController::resolveTrackSearchResultAtRow(
    int64_t row, int64_t* playlistIndex, int64_t* trackIndex, std::optional<std::string>* errorMessage) const
{
    *playlistIndex = kNotFound;
    *trackIndex = kNotFound;
    errorMessage->reset();
    const std::vector<MVTrackSearchResult>& results = m_state->trackSearchResults();
    if (row < 0 || row >= int64_t(results.size())) {
        return false;
    }
    const MVTrackSearchResult& result = results[size_t(row)];
    // The identifier goes first because playlists may have been reordered since the search; the
    // stored index is the fallback. The file is still looked up in the playlist found, so a wrong
    // one without that file ends in the message.
    int64_t playlist = m_host.trackSearchIndexOfPlaylistWithIdentifier(result.playlistIdentifier());
    if (playlist == kNotFound || playlist < 0) {
        playlist = result.playlistIndex();
    }
    const MVPlaylistPtr found = m_host.trackSearchPlaylistAtIndex(playlist);
    if (!found) {
        *errorMessage
            = MVLocalizedPair("该音频所在歌单已不存在。", "The playlist for this track is no longer available.");
        return false;
    }
    const int64_t track = resolvedTrackIndexForTrackSearchResult(result, found);
    if (track == kNotFound) {
        *errorMessage = MVLocalizedPair(
            "该音频已不在当前歌单位置。", "This track is no longer available at its saved playlist location.");
        return false;
    }
    *playlistIndex = playlist;
    *trackIndex = track;
    return true;
}

// Loads the result's track without revealing it or closing the overlay.
void MVMainWindowTrackSearchController::playTrackSearchResultInPlaceAtRow(int64_t row)
{
    int64_t playlist = kNotFound;
    int64_t track = kNotFound;
    std::optional<std::string> message;
    if (!resolveTrackSearchResultAtRow(row, &playlist, &track, &message)) {
        if (message) {
            m_host.trackSearchShowError(*message);
        }
        return;
    }
    QPointer<MVMainWindowTrackSearchController> self(this);
    // The host reports the outcome through this callback, by which time the controller may be gone
    // or the window closing.
    m_host.trackSearchLoadTrack(track, playlist, [self, row](bool ok, const std::string& error) {
        if (!self || self->m_termination.isPreparing()) {
            return;
        }
        if (ok) {
            // The row is marked as chosen after a successful load, so a track that fails to play
            // does not take over the selection.
            self->m_state->setResolvedSearchResultRow(row, true);
            self->m_state->syncResultsTableSelectionFromState();
        } else {
            // The host's own error text is preferred; the general message stands in when it is
            // empty.
            self->m_host.trackSearchShowError(
                error.empty() ? MVLocalizedPair("无法播放该音频。", "Unable to play this audio file.") : error);
        }
    });
}

void MVMainWindowTrackSearchController::jumpToTrackSearchResultAtRow(int64_t row)
{
    int64_t playlist = kNotFound;
    int64_t track = kNotFound;
    std::optional<std::string> message;
    if (!resolveTrackSearchResultAtRow(row, &playlist, &track, &message)) {
        if (message) {
            m_host.trackSearchShowError(*message);
        }
        return;
    }
    // Reveals without playing and keeps the overlay open, so the user can go on to another result.
    performTrackSearchNavigation(playlist, track, false, true);
}

// Goes to a track on the next turn of the main queue, once the click that asked for it has been
// handled. Nothing happens unless both indexes are known.
void MVMainWindowTrackSearchController::performTrackSearchNavigation(
    int64_t playlistIndex, int64_t trackIndex, bool autoPlay, bool preserveResults)
{
    if (playlistIndex == kNotFound || trackIndex == kNotFound) {
        return;
    }
    mv_onMainQueue([=](MVMainWindowTrackSearchController& self) {
        // Playing, or not keeping the results, closes the overlay but leaves the text in the
        // field.
        if (autoPlay || !preserveResults) {
            self.hideTrackSearchResultsPreservingQuery(true);
        }
        // Revealed before it is played, so the playlist and row are selected when playback is
        // asked for.
        self.m_host.trackSearchRevealTrack(trackIndex, playlistIndex);
        if (autoPlay) {
            self.m_host.trackSearchPlayTrack(trackIndex, playlistIndex);
        } else if (preserveResults) {
            // The overlay is laid out again after the reveal, as the plan depends on the window's
            // state at that time.
            self.updateTrackSearchResultsPresentation();
        }
    });
}

bool MVMainWindowTrackSearchController::canFocusTrackSearchField() const
{
    return !m_termination.isPreparing() && mv_window() != nullptr && m_state->trackSearchField;
}

void MVMainWindowTrackSearchController::focusTrackSearchFieldFromShortcut()
{
    if (!canFocusTrackSearchField()) {
        return;
    }
    m_state->trackSearchField->setFocus(Qt::ShortcutFocusReason);
    // Called explicitly because a field that already has the focus reports no change of focus, and
    // the shortcut should still bring the answer back.
    handleTrackSearchFieldFocus();
}

// Moves the initial focus off the search field. It acts only while the field is the window's focus
// widget, holds no query and has no overlay open, so a search already begun is not interrupted.
void MVMainWindowTrackSearchController::establishInitialMainWindowFirstResponderIfNeeded()
{
    QWidget* window = mv_window();
    MVTrackSearchTextField* field = m_state->trackSearchField;
    if (m_termination.isPreparing() || window == nullptr || field == nullptr || window->focusWidget() != field) {
        return;
    }
    if (!normalized(resolvedTrackSearchQuery(nullptr)).empty()
        || (m_state->trackSearchResultsContainerView && m_state->trackSearchResultsContainerView->isVisible())) {
        return;
    }
    const std::vector<QWidget*> candidates = m_host.trackSearchInitialFocusCandidates();
    for (QWidget* candidate : candidates) {
        if (candidate != nullptr) {
            candidate->setFocus(Qt::OtherFocusReason);
            // A widget may decline the focus, so the result is checked before the next candidate,
            // in the host's order, gets its turn.
            if (window->focusWidget() == candidate) {
                return;
            }
        }
    }
    // With no candidate taking it, the window is offered the focus; if the field still has it
    // after that, it is simply cleared.
    window->setFocus(Qt::OtherFocusReason);
    if (window->focusWidget() == field) {
        field->clearFocus();
    }
}

// Removes the event monitor and closes the overlay. The widgets and the connections stay; the
// destructor lets go of the field.
void MVMainWindowTrackSearchController::tearDown()
{
    removeTrackSearchEventMonitor();
    dismissTrackSearchResultsOverlayPresentation();
}
