// The analysis tasks: starting, cancelling, progress and results, and finding the track that a
// context-menu item names.

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"

#include <QAction>
#include <QMenu>

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "app/core/MVMainQueue.h"
#include "app/mainwindow/analysis/MVAnalysisProgressMailbox.h"
#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVDispatch.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"

namespace {

// The playlist is tested first because its size is read through the pointer, so a null playlist
// gives false. With three items, 0 to 2 pass and 3 fails; an empty playlist accepts no index.
bool validIndex(int64_t index, const MVPlaylistPtr& playlist)
{
    return playlist && index != MVNotFound && index >= 0 && index < int64_t(playlist->items().size());
}

} // namespace

MVMainWindowAnalysisPresenter::MVMainWindowAnalysisPresenter(MVMainWindowAnalysisPresenterHost& host,
    const MVWindowTermination& termination, MVPlaylistWorkingSet& workingSet, MVTrackListSelection& selection,
    const MVPlaybackSession& playback, MVTrackResolvedFileCache& trackFiles, MVMainWindowControllerQueues queues,
    MVMainWindowErrorSheetPresenter& errors, MVMainWindowHoverHelpPresenter& hoverHelp,
    std::shared_ptr<MVInterfaceClock> clock, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_workingSet(workingSet)
    , m_selection(selection)
    , m_playback(playback)
    , m_trackFiles(trackFiles)
    , m_queues(std::move(queues))
    , m_errors(errors)
    , m_hoverHelp(hoverHelp)
    , m_clock(std::move(clock))
    , m_window(window)
    , m_factory(MVMainWindowAnalysisTaskFactory::standard())
    , m_stores(MVSharedAnalysisStores())
{
    // The stores read their files on first use: read them now, off the GUI thread, so that the
    // analysis row's lookups answer from memory. The process-wide stores live for ever.
    MVDispatchQueue::global()->async([stores = m_stores] {
        // The lookup is made only to have each store load its file, and its result is dropped. A
        // kind without a store is skipped. The closure holds its own copy of the stores and no
        // pointer to the presenter, so it may still be running when the presenter is destroyed.
        MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() {
            if (typename Kind::Store* store = MVAnalysisStoreOf<Kind>(stores)) {
                store->cachedResultForKey(std::string(), Kind::algorithmVersion());
            }
        });
    });
    // The loudness button's title and help follow the metrics the preferences choose; the
    // settings may post from any thread.
    connect(&MVNotificationSignal::named(MVLoudnessDisplayPreferencesDidChangeNotification),
        &MVNotificationSignal::posted, this, [this] { mv_loudnessDisplayPreferencesDidChange(); });
}

MVMainWindowAnalysisPresenter::~MVMainWindowAnalysisPresenter()
{
    // No run is cancelled explicitly here. The handlers made in mv_startRun hold a QPointer, which
    // reads null once this object is gone, so a report that reaches the main queue later does
    // nothing.
    clearTempoResultContextMenus();
}

// Runs in this object's thread even when the signal is posted from another one, because the
// connection names `this` as its context; the same context ends the connection with the object.
// The status is redrawn before the signal goes out, so receivers find it up to date.
void MVMainWindowAnalysisPresenter::mv_loudnessDisplayPreferencesDidChange()
{
    if (m_termination.isPreparing()) {
        return;
    }
    refreshStatusPresentation();
    emit loudnessDisplayDidChange();
}

MVPlaylistPtr MVMainWindowAnalysisPresenter::mv_playlistAtIndex(int64_t index) const
{
    return m_workingSet.playlistAtIndex(index);
}

std::optional<MVURL> MVMainWindowAnalysisPresenter::fileURLForItem(const MVPlaylistItemPtr& item) const
{
    // A null item is answered here and never reaches the file cache.
    if (!item) {
        return std::nullopt;
    }
    return m_trackFiles.fileURLForItem(item);
}

bool MVMainWindowAnalysisPresenter::bpmAnalysisRunning() const
{
    return mv_running<MVTempoAnalysisKind>();
}

bool MVMainWindowAnalysisPresenter::keyAnalysisRunning() const
{
    return mv_running<MVKeyAnalysisKind>();
}

bool MVMainWindowAnalysisPresenter::loudnessAnalysisRunning() const
{
    return mv_running<MVLoudnessAnalysisKind>();
}

bool MVMainWindowAnalysisPresenter::bpmAnalysisRunningInPlaylist(const MVPlaylist& playlist) const
{
    const MVAnalysisRun<MVTempoAnalysisKind>& run = m_state.run<MVTempoAnalysisKind>();
    // The task is tested first because a cleared run's extras name no playlist worth comparing.
    // Matching by identifier and not by index keeps the answer right when playlists are added,
    // removed or moved during the run.
    return run.task && run.extras.playlistID == playlist.playlistID();
}

bool MVMainWindowAnalysisPresenter::keyAnalysisOfTrackRunning(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
{
    return mv_runningFor<MVKeyAnalysisKind>(item, url);
}

bool MVMainWindowAnalysisPresenter::loudnessAnalysisOfTrackRunning(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
{
    return mv_runningFor<MVLoudnessAnalysisKind>(item, url);
}

int64_t MVMainWindowAnalysisPresenter::mv_selectedPlaylistIndex() const
{
    return m_selection.selectedPlaylistIndex();
}

// Gives a track only when both the playlist and the active row resolve, so a caller that gets a
// value can use its playlist and item without null tests.
std::optional<MVMainWindowAnalysisPresenter::SelectedTrack> MVMainWindowAnalysisPresenter::mv_selectedTrack() const
{
    SelectedTrack track;
    track.playlistIndex = mv_selectedPlaylistIndex();
    track.playlist = mv_playlistAtIndex(track.playlistIndex);
    if (!track.playlist) {
        return std::nullopt;
    }
    // The table's active row of the shown rows (the selected playlist's) shows the selected track;
    // it stands at its own index in the playlist's order.
    const std::vector<MVPlaylistItemPtr>& rows = m_workingSet.visibleTrackItems();
    const int64_t row = m_selection.currentTrackIndex();
    // A negative row, or one past the shown rows, becomes a null item here instead of an invalid
    // subscript.
    const MVPlaylistItemPtr shown = row >= 0 && row < int64_t(rows.size()) ? rows[size_t(row)] : nullptr;
    // Shown rows and the playlist's order can differ. If shown row 0 holds the playlist's fifth
    // item, trackIndex becomes 4, not 0.
    track.trackIndex = shown ? track.playlist->indexOfItem(shown.get()) : MVNotFound;
    // The item is read back through the index just found, so trackIndex and item describe the same
    // entry of the playlist.
    track.item = MVPlaylistWorkingSet::trackAtIndex(track.trackIndex, track.playlist.get());
    if (!track.item) {
        return std::nullopt;
    }
    return track;
}

MVPlaylistItemPtr MVMainWindowAnalysisPresenter::mv_selectedItem() const
{
    const auto track = mv_selectedTrack();
    return track ? track->item : nullptr;
}

// ---- The runner ----

// Makes the kind's task with handlers that bring its reports to the main queue (a progress report
// only while no delivery waits, the newest taking the place of older ones) and drop them unless
// the task is still the kind's active one; registers it under `itemKey`. Not started: the caller
// records what else its kind shows, then starts it (mv_launchRun). None when the factory made none.
template <typename Kind, typename Make>
std::shared_ptr<typename Kind::Task> MVMainWindowAnalysisPresenter::mv_startRun(const std::string& itemKey, Make&& make)
{
    using Task = typename Kind::Task;
    // The handlers are needed to make the task, so they cannot capture it; they share this holder,
    // which is filled once the task exists. It is weak so that a task owning its handlers does not
    // keep itself alive through them.
    auto holder = std::make_shared<std::weak_ptr<Task>>();
    // The handlers may outlive the presenter, so they carry a guarded pointer and test it only
    // inside the closures that run on the main queue.
    QPointer<MVMainWindowAnalysisPresenter> self(this);
    auto mailbox = std::make_shared<MVAnalysisProgressMailbox>();
    auto progress = [self, holder, mailbox](double fraction, const std::string& phase) {
        // If reports of 0.1, 0.2 and 0.3 arrive before the main queue gets to run, the first
        // schedules a delivery, the other two only update the mailbox, and the single delivery
        // shows 0.3.
        if (!mailbox->offer(fraction, phase)) {
            return; // the delivery already waiting takes this report
        }
        MVRunOnMainQueue([self, holder, mailbox] {
            // The mailbox is emptied before any test, so that a delivery which is then dropped
            // still lets the next report schedule a new one.
            const auto [newestFraction, newestPhase] = mailbox->take();
            if (!self || self->m_termination.isPreparing()) {
                return;
            }
            MVAnalysisRun<Kind>& run = self->m_state.template run<Kind>();
            const auto task = holder->lock();
            // The null test is needed beside the comparison: when the task is gone and no run is
            // registered, both pointers are null and would compare equal. The comparison itself
            // drops reports of a task that a newer run has replaced.
            if (!task || run.task != task) {
                return;
            }
            run.progress = newestFraction;
            run.phaseText = newestPhase;
            self->template mv_didProgress<Kind>();
        });
    };
    // A completion does not pass through the mailbox, so no progress report can take its place. If
    // the task is already gone, a null pointer is handed on, and the active-run test at the top of
    // the kind's completion method decides what happens.
    auto completion = [self, holder](typename Kind::ResultPtr result, std::optional<MVError> error) {
        MVRunOnMainQueue([self, holder, result, error] {
            if (self) {
                self->template mv_completion<Kind>(holder->lock(), result, error);
            }
        });
    };
    // When the factory makes nothing, the state is left untouched. The callers have cancelled the
    // kind's earlier run by then, so no run stays registered.
    std::shared_ptr<Task> task = make(std::move(progress), std::move(completion));
    if (!task) {
        return nullptr;
    }
    *holder = task;
    // The run is registered before the task starts, so even its first report finds itself active.
    // The kind's extras are not written here; they are still as mv_cancelRun reset them until the
    // caller fills them.
    MVAnalysisRun<Kind>& run = m_state.run<Kind>();
    run.task = task;
    run.itemKey = itemKey;
    run.progress = 0;
    run.phaseText = Kind::startingPhase();
    return task;
}

template <typename Kind>
void MVMainWindowAnalysisPresenter::mv_launchRun(const std::shared_ptr<typename Kind::Task>& task)
{
    // Must come last in a start: from here on reports can arrive, and they count on the run and
    // its extras being complete.
    task->startOnQueue(m_queues.analysisQueue(MVAnalysisKindIndex<Kind>));
}

// Clears everything the run kept, its kind's own fields too.
template <typename Kind> void MVMainWindowAnalysisPresenter::mv_cancelRun()
{
    // Harmless when the kind has no run. It redraws nothing, so a caller that wants the change
    // seen must refresh afterwards.
    MVAnalysisRun<Kind>& run = m_state.run<Kind>();
    if (run.task) {
        run.task->cancel();
    }
    // Forgetting the task is what silences it: a report already queued for the main thread no
    // longer matches run.task and is dropped, even if the task was too far along to stop.
    run = MVAnalysisRun<Kind>();
}

// A tempo report redraws the status text too; the others only the row.
template <typename Kind> void MVMainWindowAnalysisPresenter::mv_didProgress()
{
    if constexpr (Kind::kStoredBesideItem) {
        refreshBPMMeterButton();
    } else {
        mv_analysisDidChange();
    }
}

template <typename Kind>
void MVMainWindowAnalysisPresenter::mv_completion(const std::shared_ptr<typename Kind::Task>& task,
    const typename Kind::ResultPtr& result, const std::optional<MVError>& error)
{
    // The choice has to be made at compile time. mv_tempoCompletion takes the tempo task and
    // result types, so that call would not compile if it were instantiated for another kind.
    if constexpr (Kind::kStoredBesideItem) {
        mv_storedResultCompletion<Kind>(task, result, error);
    } else {
        mv_tempoCompletion(task, result, error);
    }
}

// A run of a kind stored beside the item: the item's file, signature and channel, registered
// under its identity key.
template <typename Kind>
void MVMainWindowAnalysisPresenter::mv_beginStoredAnalysis(
    const MVPlaylistItemPtr& item, const std::string& displayName)
{
    const typename Kind::MakeTask& make = m_factory.maker<Kind>();
    // Everything that can refuse the request is tested before the cancel below, so an unplayable
    // item or an absent maker leaves a run in progress alone.
    if (!item || !item->isPlayable() || !make) {
        return;
    }
    // A kind has one run at a time; a new request replaces the one under way instead of waiting
    // for it.
    mv_cancelRun<Kind>();
    const std::optional<MVURL> url = fileURLForItem(item);
    // Capturing by reference is sound because mv_startRun calls this before it returns and does
    // not keep it.
    const auto task = mv_startRun<Kind>(Kind::identityKey(item, url), [&](auto progress, auto completion) {
        return make(url, item->metadataSignature(), item->playbackChannelIndex(), displayName, std::move(progress),
            std::move(completion));
    });
    if (!task) {
        return;
    }
    // Comes after the registration, so the redraw already sees the run, and before the launch, so
    // the starting phase is shown ahead of any progress.
    refreshBPMMeterButton();
    mv_launchRun<Kind>(task);
}

// Stores what the kind can store; a failure (not a cancel) or a result it cannot store is said.
template <typename Kind>
void MVMainWindowAnalysisPresenter::mv_storedResultCompletion(const std::shared_ptr<typename Kind::Task>& task,
    const typename Kind::ResultPtr& result, const std::optional<MVError>& error)
{
    // Drops the late completion of a run that was cancelled or replaced. Without this, the cancel
    // below would end the newer run.
    if (!mv_runIsActive<Kind>(task)) {
        return;
    }
    // Ends the run before anything is shown, so the refresh at the end no longer finds it active.
    // The task can still be read below because the caller's shared pointer keeps it alive.
    mv_cancelRun<Kind>();
    if (error) {
        if (!error->isUserCancelled()) {
            // The error's own text is preferred, and the kind's general text stands in when that
            // is empty.
            m_errors.showError(error->localizedDescription.empty() ? Kind::failureText() : error->localizedDescription);
        }
    } else if (Kind::resultIsStorable(result)) {
        // The result is filed under the URL, signature and channel the task was made with, which
        // describe what was analysed even if the item has been edited since.
        if (typename Kind::Store* store = MVAnalysisStoreOf<Kind>(m_stores)) {
            store->storeResult(result, task->fileURL(), task->metadataSignature(), task->playbackChannelIndex());
        }
    } else if (const std::optional<std::string> text = Kind::unstorableResultText()) {
        m_errors.showError(*text);
    }
    // Reached after success, failure and cancel alike, because the row must stop showing a run in
    // each case. Whether key results count as changed depends on the kind alone, not on the
    // outcome.
    mv_analysisDidChange(Kind::kChangesKeyResults ? KeyResults::Changed : KeyResults::Unchanged);
}

// ---- Each kind by its index ----

bool MVMainWindowAnalysisPresenter::analysisOfKindRunning(size_t kind) const
{
    // Turns a runtime index into a kind's type by trying each kind. The index is compared first,
    // so only the matching kind's run is looked at, and an index that no kind has gives false.
    return MVMainWindowAnalysisKinds::any(
        [&]<typename Kind>() { return MVAnalysisKindIndex<Kind> == kind && mv_running<Kind>(); });
}

bool MVMainWindowAnalysisPresenter::analysisOfKindRunningForTrack(
    size_t kind, const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
{
    return MVMainWindowAnalysisKinds::any([&]<typename Kind>() {
        if (MVAnalysisKindIndex<Kind> != kind) {
            return false;
        }
        // The tempo kind has its own test, which goes by the item alone, so `url` plays no part
        // for it.
        if constexpr (Kind::kStoredBesideItem) {
            return mv_runningFor<Kind>(item, url);
        } else {
            return tempoAnalysisOfTrackRunning(item);
        }
    });
}

bool MVMainWindowAnalysisPresenter::trackHasResultOfKind(
    size_t kind, const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
{
    return MVMainWindowAnalysisKinds::any([&]<typename Kind>() {
        return MVAnalysisKindIndex<Kind> == kind && Kind::hasResult(item, url, MVAnalysisStoreOf<Kind>(m_stores));
    });
}

void MVMainWindowAnalysisPresenter::analyzeSelectedTrackOfKind(size_t kind)
{
    MVMainWindowAnalysisKinds::forKind(kind, [&]<typename Kind>() {
        if constexpr (Kind::kStoredBesideItem) {
            // Only this branch needs the termination test; the tempo command in the other branch
            // makes its own. A running analysis of the same kind does not block the request, since
            // mv_beginStoredAnalysis replaces it.
            if (m_termination.isPreparing()) {
                return;
            }
            const auto track = mv_selectedTrack();
            if (track && track->item->isPlayable()) {
                mv_beginStoredAnalysis<Kind>(track->item, MVTrackDisplayTitleForPlaylistItem(track->item));
            }
        } else {
            analyzeTempoForSelectedTrack();
        }
    });
}

// A context whose row cannot be found starts nothing: its track may be gone, and what stands
// at the stale row is another track.
void MVMainWindowAnalysisPresenter::analyzeContextTrackOfKind(size_t kind, QObject* sender)
{
    MVMainWindowAnalysisKinds::forKind(kind, [&]<typename Kind>() {
        if constexpr (Kind::kStoredBesideItem) {
            if (m_termination.isPreparing()) {
                return;
            }
            const std::optional<QVariantMap> context = trackActionContextFromSender(sender);
            int64_t row = MVNotFound;
            const MVPlaylistItemPtr item = resolvedTrackItemForAnalysisContext(context, nullptr, &row);
            // The row is tested as well as the item, because the resolver can return the item at a
            // stale row together with MVNotFound.
            if (item && item->isPlayable() && row != MVNotFound) {
                mv_beginStoredAnalysis<Kind>(item, resolvedDisplayNameForAnalysisContext(context, item));
            }
        } else {
            analyzeTempoForContextTrack(sender);
        }
    });
}

void MVMainWindowAnalysisPresenter::performAnalysisCommand(MVMenuAction action)
{
    const MVIndexedAnalysisKindCommand* entry = MVAnalysisKindCommandForAction(action);
    // An action that belongs to no kind, or whose entry has nothing to perform, is ignored.
    if (entry != nullptr && entry->command.perform != nullptr) {
        entry->command.perform(*this);
    }
}

// ---- Commands ----

void MVMainWindowAnalysisPresenter::analyzeTempoForSelectedTrack(QObject*)
{
    // While a tempo run is active this command does nothing, unlike the context-menu one, which
    // replaces the run through beginTempoAnalysisForTrackItem.
    if (m_termination.isPreparing() || bpmAnalysisRunning()) {
        return;
    }
    const auto track = mv_selectedTrack();
    if (!track || !track->item->isPlayable() || track->trackIndex == MVNotFound) {
        return;
    }
    // The item's own preferred meter is passed on, so the run is registered under the key that the
    // item has already.
    beginTempoAnalysisForTrackItem(track->item, MVTrackDisplayTitleForPlaylistItem(track->item), track->playlistIndex,
        track->item->preferredMeterNumerator(), track->item->preferredMeterDenominator());
}

void MVMainWindowAnalysisPresenter::analyzeKeyForSelectedTrack(QObject*)
{
    analyzeSelectedTrackOfKind(MVAnalysisKindIndex<MVKeyAnalysisKind>);
}

void MVMainWindowAnalysisPresenter::analyzeLoudnessForSelectedTrack(QObject*)
{
    analyzeSelectedTrackOfKind(MVAnalysisKindIndex<MVLoudnessAnalysisKind>);
}

void MVMainWindowAnalysisPresenter::analyzeTempoForContextTrack(QObject* sender)
{
    if (m_termination.isPreparing()) {
        return;
    }
    const std::optional<QVariantMap> context = trackActionContextFromSender(sender);
    int64_t playlistIndex = MVNotFound;
    int64_t row = MVNotFound;
    const MVPlaylistItemPtr item = resolvedTrackItemForAnalysisContext(context, &playlistIndex, &row);
    if (!item || !item->isPlayable() || row == MVNotFound) {
        return;
    }
    // The item's meter is only the default. A context brings the meter chosen in its menu and
    // replaces both numbers together; a value missing from the map reads as 0.
    int64_t numerator = item->preferredMeterNumerator();
    int64_t denominator = item->preferredMeterDenominator();
    if (context) {
        numerator = context->value(QStringLiteral("preferredMeterNumerator")).toLongLong();
        denominator = context->value(QStringLiteral("preferredMeterDenominator")).toLongLong();
    }
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    // A row of the selected playlist counts the shown rows, while in another playlist it is the
    // playlist's own index. If shown row 1 is the playlist's item 6, the first case gives 6 and
    // the second leaves the number as it is.
    const int64_t trackIndex = playlistIndex == mv_selectedPlaylistIndex()
        ? m_workingSet.manualTrackIndexForVisibleRow(row, playlist.get())
        : row;
    // The index serves only as a check that the row still maps to an entry. It is not passed on,
    // since the run remembers the item and the playlist's identifier instead.
    if (!validIndex(trackIndex, playlist)) {
        return;
    }
    beginTempoAnalysisForTrackItem(
        item, resolvedDisplayNameForAnalysisContext(context, item), playlistIndex, numerator, denominator);
}

void MVMainWindowAnalysisPresenter::analyzeKeyForContextTrack(QObject* sender)
{
    analyzeContextTrackOfKind(MVAnalysisKindIndex<MVKeyAnalysisKind>, sender);
}

void MVMainWindowAnalysisPresenter::analyzeLoudnessForContextTrack(QObject* sender)
{
    analyzeContextTrackOfKind(MVAnalysisKindIndex<MVLoudnessAnalysisKind>, sender);
}

// ---- Starting ----

void MVMainWindowAnalysisPresenter::beginTempoAnalysisForTrackItem(const MVPlaylistItemPtr& item,
    const std::string& displayName, int64_t playlistIndex, int64_t meterNumerator, int64_t meterDenominator)
{
    const MVTempoAnalysisKind::MakeTask& make = m_factory.maker<MVTempoAnalysisKind>();
    // As for the other kinds, refusals come before the cancel, so they do not disturb a tempo run
    // in progress.
    if (!item || !item->isPlayable() || !make) {
        return;
    }
    MVMainWindowAnalysisTaskState& state = m_state;
    cancelActiveBPMAnalysisTask();
    // Drops the status text left by the previous result, so that it does not stand beside the new
    // run. mv_tempoCompletion sets both fields again on success.
    state.bpmStatusOverrideItemKey.reset();
    state.bpmStatusOverrideText.reset();

    const std::optional<MVURL> url = fileURLForItem(item);
    // Registered under the meter asked for, which a meter change makes differ from the item's.
    const std::string key = MVBPMCacheKeyForFileURL(
        url, item->metadataSignature(), item->playbackChannelIndex(), meterNumerator, meterDenominator);
    // The task and the key get the same meter. For an item that prefers 4/4 and is asked for in
    // 3/4, both carry 3 and 4, while the item keeps 4/4 until a result is applied.
    const MVBPMAnalysisTaskPtr task = mv_startRun<MVTempoAnalysisKind>(key, [&](auto progress, auto completion) {
        return make(url, item->metadataSignature(), item->playbackChannelIndex(), meterNumerator, meterDenominator,
            displayName, std::move(progress), std::move(completion));
    });
    if (!task) {
        return;
    }
    // Filled between mv_startRun and mv_launchRun: earlier, the cancel would have wiped it, and
    // later, a report could find it incomplete.
    MVTempoAnalysisKind::RunExtras& run = state.run<MVTempoAnalysisKind>().extras;
    run.displayName = displayName;
    run.item = item;
    // The identifier is kept instead of the index, so that the completion can find the playlist
    // after others have been added or removed. It stays empty when the index names no playlist.
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    run.playlistID = playlist ? playlist->playlistID() : std::string();

    // A result stored earlier, if there is one, feeds the planned title and tooltip. Both are
    // worked out once here and kept in the run, so they stay the same while it lasts.
    const MVBPMAnalysisResultPtr cached
        = MVTempoAnalysisKind::cachedResult(item, url, MVAnalysisStoreOf<MVTempoAnalysisKind>(m_stores));
    run.meterButtonTitle = MVPlannedMeterDisplayTitleForTrack(item, meterNumerator, meterDenominator, cached);
    run.meterButtonToolTip = MVPlannedMeterDisplayToolTipForTrack(item, meterNumerator, meterDenominator, cached);
    // The redraw waits until every extra is set, because it may show any of them.
    mv_analysisDidChange();
    mv_launchRun<MVTempoAnalysisKind>(task);
}

// ---- Cancelling ----

void MVMainWindowAnalysisPresenter::cancelActiveBPMAnalysisTask()
{
    mv_cancelRun<MVTempoAnalysisKind>();
}

void MVMainWindowAnalysisPresenter::cancelActiveKeyAnalysisTask()
{
    mv_cancelRun<MVKeyAnalysisKind>();
}

void MVMainWindowAnalysisPresenter::cancelActiveAnalysisTasks()
{
    MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() { mv_cancelRun<Kind>(); });
}

// ---- Reports ----

int64_t MVMainWindowAnalysisPresenter::mv_currentIndexOfAnalysedItem(const MVPlaylistPtr& playlist,
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, const std::optional<std::string>& signature,
    int64_t channel) const
{
    if (!playlist) {
        return MVNotFound;
    }
    // Identity is tried first because it is exact: when a playlist holds the same file twice, the
    // search below could only give the first of the two.
    const int64_t byIdentity = playlist->indexOfItem(item.get());
    if (byIdentity != MVNotFound) {
        return byIdentity;
    }
    // The item may have been replaced by an edit of another field (a title, a repaired path):
    // the same file, signature and channel is still the analysed track.
    const std::string wanted = MVKeyCacheKeyForFileURL(url, signature, channel);
    const auto& items = playlist->items();
    for (size_t index = 0; index < items.size(); ++index) {
        const MVPlaylistItemPtr& candidate = items[index];
        // The channel and signature are compared first, as they need no file lookup. Once they are
        // equal, the two keys can differ only through the file. A null entry is passed over, and
        // the first match wins.
        if (candidate && candidate->playbackChannelIndex() == channel && candidate->metadataSignature() == signature
            && MVKeyCacheKeyForFileURL(fileURLForItem(candidate), signature, channel) == wanted) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

void MVMainWindowAnalysisPresenter::mv_tempoCompletion(
    const MVBPMAnalysisTaskPtr& task, const MVBPMAnalysisResultPtr& result, const std::optional<MVError>& error)
{
    MVMainWindowAnalysisTaskState& state = m_state;
    // A completion of a cancelled or replaced run ends here, before it can touch the run that is
    // active now.
    if (!mv_runIsActive<MVTempoAnalysisKind>(task)) {
        return;
    }
    // Both values are copied before the cancel, which resets the extras they live in.
    const MVPlaylistItemPtr analysed = state.run<MVTempoAnalysisKind>().extras.item;
    const std::string playlistID = state.run<MVTempoAnalysisKind>().extras.playlistID;
    cancelActiveBPMAnalysisTask();

    // The track is found where it stands now, never by the indexes recorded at the start: rows
    // inserted or removed meanwhile would make them name another track.
    const int64_t playlistIndex = m_workingSet.indexOfPlaylistWithIdentifier(playlistID);
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    const int64_t trackIndex = mv_currentIndexOfAnalysedItem(
        playlist, analysed, task->fileURL(), task->metadataSignature(), task->playbackChannelIndex());
    // The playlist or the track was removed during the run. Nothing is stored or reported, not
    // even an error, and only the ended run is redrawn.
    if (trackIndex == MVNotFound) {
        mv_analysisDidChange();
        return;
    }
    // A completion with neither error nor result counts as a failure and gets the general text, as
    // does an error whose description is empty.
    if (error || !result) {
        const std::string text = error ? error->localizedDescription : std::string();
        m_errors.showError(text.empty() ? MVLocalizedPair("BPM 分析失败。", "BPM analysis failed.") : text);
        refreshBPMMeterButton();
        return;
    }
    // Filed under the meter the result carries, which need not be the one the run was registered
    // with.
    if (MVBPMCacheStore* store = MVAnalysisStoreOf<MVTempoAnalysisKind>(m_stores)) {
        store->storeResult(result, task->fileURL(), task->metadataSignature(), task->playbackChannelIndex(),
            result->preferredMeterNumerator(), result->preferredMeterDenominator());
    }
    applyBPMAnalysisResult(result, trackIndex, playlistIndex, true);
    // Built from the same preferred meter that applyBPMAnalysisResult has just written onto the
    // item, so this key matches the item as it now stands. The override therefore belongs to this
    // track and meter only.
    state.bpmStatusOverrideItemKey = MVBPMCacheKeyForFileURL(task->fileURL(), task->metadataSignature(),
        task->playbackChannelIndex(), result->preferredMeterNumerator(), result->preferredMeterDenominator());
    state.bpmStatusOverrideText = result->hasBPM()
        ? MVAnalysisDisplayTempoStatusString(true, result->bpm(), result->confidence(), result->tempoDriftSuspected())
        : MVAnalysisDisplayTempoStatusString(false, 0, 0, false);
    mv_analysisDidChange();
}

// ---- Writing a result onto its item ----

void MVMainWindowAnalysisPresenter::applyBPMAnalysisResult(
    const MVBPMAnalysisResultPtr& result, int64_t trackIndex, int64_t playlistIndex, bool preserveSelection)
{
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(trackIndex, playlist.get());
    // The indexes are resolved again here, so a wrong pair changes nothing.
    if (!playlist || !item || !result) {
        return;
    }
    const MVPlaylistItemPtr updated = item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
        // Without a tempo the item gets 0 and no algorithm version, so an older value does not
        // survive; a result of 128 writes 128 with its version. The confidence and meter fields
        // are copied in both cases.
        editor.bpm = result->hasBPM() ? result->bpm() : 0;
        editor.bpmConfidence = result->confidence();
        editor.bpmAlgorithmVersion
            = result->hasBPM() ? std::optional<std::string>(result->algorithmVersion()) : std::nullopt;
        editor.detectedMeterNumerator = result->detectedMeterNumerator();
        editor.detectedMeterDenominator = result->detectedMeterDenominator();
        editor.preferredMeterNumerator = result->preferredMeterNumerator();
        editor.preferredMeterDenominator = result->preferredMeterDenominator();
        editor.meterConfidence = result->meterConfidence();
        editor.meterWasOverridden = result->meterWasOverridden();
    });
    mv_replaceItemAndPresent(trackIndex, playlistIndex, updated, preserveSelection);
}

void MVMainWindowAnalysisPresenter::mv_replaceItemAndPresent(
    int64_t trackIndex, int64_t playlistIndex, const MVPlaylistItemPtr& replacement, bool preserveSelection)
{
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    if (!validIndex(trackIndex, playlist) || !replacement) {
        return;
    }
    // The batch lasts until the method returns, by whichever path, so the replacement and the
    // selection work below fall within the same change.
    MVPlaylistChangeBatch batch(m_workingSet);
    m_workingSet.replaceItems(*playlist, {{trackIndex, replacement}});
    // In a playlist that is not selected, the item is still replaced, but there is no shown
    // selection to keep.
    if (!preserveSelection || playlistIndex != mv_selectedPlaylistIndex()) {
        return;
    }
    // The shown rows hold the replacement already; the table's model redraws its row itself when
    // the batch ends. The analysed row keeps the selection it has: a result never takes the
    // selection from a track the user chose while the analysis ran.
    const std::vector<MVPlaylistItemPtr>& rows = m_workingSet.visibleTrackItems();
    const int64_t current = m_selection.currentTrackIndex();
    // Compares with the replacement itself, so it holds only when the active row shows the
    // analysed track. If the user has moved to row 5 while the track of row 2 was analysed,
    // rows[5] is another item and the selection is left alone.
    if (current >= 0 && current < int64_t(rows.size()) && rows[size_t(current)] == replacement) {
        m_selection.setCurrentTrackIndex(current);
        // Takes both positions of the track: `current` counts the shown rows, and `trackIndex` is
        // its place in the playlist's order.
        m_selection.applyProgrammaticTrackSelectionRow(current, trackIndex, playlistIndex);
    }
}

// ---- The track a context names ----

std::optional<QVariantMap> MVMainWindowAnalysisPresenter::trackActionContextFromSender(QObject* sender)
{
    const auto* action = qobject_cast<QAction*>(sender);
    // The cast gives null for a null sender or one that is not an action. Without a map the
    // callers get no context, and the resolver falls back to the selected playlist and the row
    // last used for a context menu.
    if (action == nullptr || action->data().typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return action->data().toMap();
}

MVPlaylistItemPtr MVMainWindowAnalysisPresenter::resolvedTrackItemForAnalysisContext(
    const std::optional<QVariantMap>& context, int64_t* playlistIndexOut, int64_t* rowOut)
{
    // A missing or non-numeric entry becomes MVNotFound and not 0, which would name the first
    // track. It reads through `context`, so it may be called only when there is one.
    const auto number = [&](const char* key) -> int64_t {
        bool ok = false;
        const qlonglong value = context->value(QString::fromLatin1(key)).toLongLong(&ok);
        return ok ? int64_t(value) : MVNotFound;
    };
    const int64_t selectedPlaylistIndex = mv_selectedPlaylistIndex();
    const int64_t playlistIndex = context ? number("playlistIndex") : selectedPlaylistIndex;
    int64_t row = context ? number("trackIndex") : m_host.analysisPresenterLastContextMenuTrackRow();
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    const bool selected = playlist && playlistIndex == selectedPlaylistIndex;
    // `row` is read in the same way as in analyzeTempoForContextTrack: a shown row for the
    // selected playlist, the playlist's own index for another.
    MVPlaylistItemPtr item = selected ? m_workingSet.visibleTrackItemAtRow(row, playlist.get())
                                      : MVPlaylistWorkingSet::trackAtIndex(row, playlist.get());
    // The context's row was recorded earlier and the list may have changed since, so the item
    // found there must still have the recorded file path and channel. Without a context there is
    // nothing to check against, and the row is taken as it is.
    if (context && playlist) {
        const QVariant pathValue = context->value(QStringLiteral("filePath"));
        const std::string path
            = pathValue.typeId() == QMetaType::QString ? pathValue.toString().toStdString() : std::string();
        const int64_t channel = number("playbackChannelIndex");
        const auto matches = [&](const MVPlaylistItemPtr& candidate) {
            // An empty path matches nothing, so a context without a usable path always ends with
            // row MVNotFound.
            if (!candidate || path.empty() || candidate->playbackChannelIndex() != channel) {
                return false;
            }
            return MVTrackContextFilePathForURL(fileURLForItem(candidate)) == path;
        };
        if (!matches(item)) {
            // Set before the search, so it stands if nothing matches. `item` is not cleared in
            // that case and is still whatever was at the old row, which is why callers must test
            // the row too.
            row = MVNotFound;
            const auto& items = playlist->items();
            for (size_t index = 0; index < items.size(); ++index) {
                if (matches(items[index])) {
                    item = items[index];
                    // The search runs in the playlist's order, so the index has to be turned back
                    // into a shown row for the selected playlist. If the context says row 2 of
                    // another playlist and the file now stands at 4, the caller gets that item and
                    // row 4.
                    row = selected ? m_workingSet.visibleRowForTrackItem(item.get(), playlist.get()) : int64_t(index);
                    break;
                }
            }
        }
    }
    // Either output may be null when the caller has no use for it.
    if (playlistIndexOut != nullptr) {
        *playlistIndexOut = playlistIndex;
    }
    if (rowOut != nullptr) {
        *rowOut = row;
    }
    return item;
}

std::string MVMainWindowAnalysisPresenter::resolvedDisplayNameForAnalysisContext(
    const std::optional<QVariantMap>& context, const MVPlaylistItemPtr& item) const
{
    if (context) {
        const QVariant name = context->value(QStringLiteral("displayName"));
        // The context's name is used only if it is a non-empty string; otherwise the title comes
        // from the item.
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty()) {
            return name.toString().toStdString();
        }
    }
    return MVTrackDisplayTitleForPlaylistItem(item);
}
