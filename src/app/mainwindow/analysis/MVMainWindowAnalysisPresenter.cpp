// The analysis tasks: starting, cancelling, progress and results, and finding the track that a
// context-menu item names.

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"

#include <QAction>
#include <QMenu>

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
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
    , m_stores(MVMainWindowAnalysisStores::shared())
{
    // The stores read their files on first use: read them now, off the GUI thread, so that the
    // analysis row's lookups answer from memory. The process-wide stores live for ever.
    MVDispatchQueue::global()->async([stores = m_stores] {
        if (stores.bpm != nullptr) {
            stores.bpm->cachedResultForKey(std::string(), MVBPMAnalyzer::algorithmVersion());
        }
        if (stores.key != nullptr) {
            stores.key->cachedResultForKey(std::string(), MVKeyAnalyzer::algorithmVersion());
        }
        if (stores.loudness != nullptr) {
            stores.loudness->cachedResultForKey(std::string(), MVLoudnessAnalyzer::algorithmVersion());
        }
    });
    // The loudness button's title and help follow the metrics the preferences choose; the
    // settings may post from any thread.
    connect(&MVNotificationSignal::named(MVLoudnessDisplayPreferencesDidChangeNotification),
        &MVNotificationSignal::posted, this, [this] { mv_loudnessDisplayPreferencesDidChange(); });
}

MVMainWindowAnalysisPresenter::~MVMainWindowAnalysisPresenter()
{
    clearTempoResultContextMenus();
}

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
    if (!item) {
        return std::nullopt;
    }
    return m_trackFiles.fileURLForItem(item);
}

bool MVMainWindowAnalysisPresenter::bpmAnalysisRunning() const
{
    return mv_running(mv_tempoKind());
}

bool MVMainWindowAnalysisPresenter::keyAnalysisRunning() const
{
    return mv_running(mv_keyKind());
}

bool MVMainWindowAnalysisPresenter::loudnessAnalysisRunning() const
{
    return mv_running(mv_loudnessKind());
}

bool MVMainWindowAnalysisPresenter::bpmAnalysisRunningInPlaylist(const MVPlaylist& playlist) const
{
    return m_state.activeBPMAnalysisTask && m_state.activeBPMAnalysisPlaylistID == playlist.playlistID();
}

bool MVMainWindowAnalysisPresenter::keyAnalysisOfTrackRunning(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
{
    return mv_runningFor(mv_keyKind(), item, url);
}

bool MVMainWindowAnalysisPresenter::loudnessAnalysisOfTrackRunning(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
{
    return mv_runningFor(mv_loudnessKind(), item, url);
}

int64_t MVMainWindowAnalysisPresenter::mv_selectedPlaylistIndex() const
{
    return m_selection.selectedPlaylistIndex();
}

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
    const MVPlaylistItemPtr shown = row >= 0 && row < int64_t(rows.size()) ? rows[size_t(row)] : nullptr;
    track.trackIndex = shown ? track.playlist->indexOfItem(shown.get()) : MVNotFound;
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

// ---- The analysis kinds and their runner ----

// What the runner needs of a kind: where its run is kept in the shared state, the queue it runs
// on, the factory that makes its task, the identity key its track is known by, what it shows
// first, what redraws after a progress report, and how its result lands (its completion: stored,
// and for a tempo written onto its item). A tempo run is registered under the key of the meter it
// was asked for, its begin function's own.
template <typename Task, typename ResultPtr, typename Factory> struct MVMainWindowAnalysisPresenter::AnalysisKind {
    std::shared_ptr<Task> MVMainWindowAnalysisTaskState::*task;
    std::optional<std::string> MVMainWindowAnalysisTaskState::*itemKey;
    std::optional<std::string> MVMainWindowAnalysisTaskState::*phaseText;
    double MVMainWindowAnalysisTaskState::*progress;
    Factory MVMainWindowAnalysisTaskFactory::*make;
    std::string (*identityKey)(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);
    MVDispatchQueuePtr MVMainWindowControllerQueues::*queue;
    std::string (*startingPhase)();
    void (MVMainWindowAnalysisPresenter::*progressed)();
    void (MVMainWindowAnalysisPresenter::*completion)(
        const std::shared_ptr<Task>& task, const ResultPtr& result, const std::optional<MVError>& error);
};

const MVMainWindowAnalysisPresenter::TempoKind& MVMainWindowAnalysisPresenter::mv_tempoKind()
{
    static const TempoKind kind{
        .task = &MVMainWindowAnalysisTaskState::activeBPMAnalysisTask,
        .itemKey = &MVMainWindowAnalysisTaskState::activeBPMAnalysisItemKey,
        .phaseText = &MVMainWindowAnalysisTaskState::activeBPMAnalysisPhaseText,
        .progress = &MVMainWindowAnalysisTaskState::activeBPMAnalysisProgress,
        .make = &MVMainWindowAnalysisTaskFactory::makeTempoTask,
        .identityKey = MVBPMItemIdentityKey,
        .queue = &MVMainWindowControllerQueues::bpmAnalysisQueue,
        .startingPhase = [] { return MVLocalizedPair("BPM 分析", "BPM analysis"); },
        .progressed = &MVMainWindowAnalysisPresenter::mv_tempoDidProgress,
        .completion = &MVMainWindowAnalysisPresenter::mv_tempoCompletion,
    };
    return kind;
}

const MVMainWindowAnalysisPresenter::KeyKind& MVMainWindowAnalysisPresenter::mv_keyKind()
{
    static const KeyKind kind{
        .task = &MVMainWindowAnalysisTaskState::activeKeyAnalysisTask,
        .itemKey = &MVMainWindowAnalysisTaskState::activeKeyAnalysisItemKey,
        .phaseText = &MVMainWindowAnalysisTaskState::activeKeyAnalysisPhaseText,
        .progress = &MVMainWindowAnalysisTaskState::activeKeyAnalysisProgress,
        .make = &MVMainWindowAnalysisTaskFactory::makeKeyTask,
        .identityKey = MVKeyItemIdentityKey,
        .queue = &MVMainWindowControllerQueues::keyAnalysisQueue,
        .startingPhase = [] { return MVLocalizedPair("读取文件信息", "Reading file metadata"); },
        .progressed = &MVMainWindowAnalysisPresenter::refreshBPMMeterButton,
        .completion = &MVMainWindowAnalysisPresenter::mv_keyCompletion,
    };
    return kind;
}

const MVMainWindowAnalysisPresenter::LoudnessKind& MVMainWindowAnalysisPresenter::mv_loudnessKind()
{
    static const LoudnessKind kind{
        .task = &MVMainWindowAnalysisTaskState::activeLoudnessAnalysisTask,
        .itemKey = &MVMainWindowAnalysisTaskState::activeLoudnessAnalysisItemKey,
        .phaseText = &MVMainWindowAnalysisTaskState::activeLoudnessAnalysisPhaseText,
        .progress = &MVMainWindowAnalysisTaskState::activeLoudnessAnalysisProgress,
        .make = &MVMainWindowAnalysisTaskFactory::makeLoudnessTask,
        .identityKey = MVLoudnessItemIdentityKey,
        .queue = &MVMainWindowControllerQueues::loudnessAnalysisQueue,
        .startingPhase = [] { return MVLocalizedPair("读取文件信息", "Reading file metadata"); },
        .progressed = &MVMainWindowAnalysisPresenter::refreshBPMMeterButton,
        .completion = &MVMainWindowAnalysisPresenter::mv_loudnessCompletion,
    };
    return kind;
}

// Makes the kind's task with handlers that bring its reports to the main queue (a progress report
// only while no delivery waits, the newest taking the place of older ones) and drop them unless
// the task is still the kind's active one; registers it under `itemKey`. Not started: the caller
// records what else its kind shows, then starts it (mv_launchRun). None when the factory made none.
template <typename Task, typename ResultPtr, typename Factory, typename Make>
std::shared_ptr<Task> MVMainWindowAnalysisPresenter::mv_startRun(
    const AnalysisKind<Task, ResultPtr, Factory>& kind, const std::string& itemKey, Make&& make)
{
    auto holder = std::make_shared<std::weak_ptr<Task>>();
    QPointer<MVMainWindowAnalysisPresenter> self(this);
    // `kind` is one of the function-local statics above: it outlives every task.
    const AnalysisKind<Task, ResultPtr, Factory>* fields = &kind;
    auto mailbox = std::make_shared<MVAnalysisProgressMailbox>();
    auto progress = [self, holder, fields, mailbox](double fraction, const std::string& phase) {
        if (!mailbox->offer(fraction, phase)) {
            return; // the delivery already waiting takes this report
        }
        MVRunOnMainQueue([self, holder, fields, mailbox] {
            const auto [newestFraction, newestPhase] = mailbox->take();
            if (!self || self->m_termination.isPreparing()) {
                return;
            }
            MVMainWindowAnalysisTaskState& state = self->m_state;
            const auto task = holder->lock();
            if (!task || state.*fields->task != task) {
                return;
            }
            state.*fields->progress = newestFraction;
            state.*fields->phaseText = newestPhase;
            (self.data()->*fields->progressed)();
        });
    };
    auto completion = [self, holder, fields](ResultPtr result, std::optional<MVError> error) {
        MVRunOnMainQueue([self, holder, fields, result, error] {
            if (self) {
                (self.data()->*fields->completion)(holder->lock(), result, error);
            }
        });
    };
    std::shared_ptr<Task> task = make(std::move(progress), std::move(completion));
    if (!task) {
        return nullptr;
    }
    *holder = task;
    m_state.*kind.task = task;
    m_state.*kind.itemKey = itemKey;
    m_state.*kind.progress = 0;
    m_state.*kind.phaseText = kind.startingPhase();
    return task;
}

template <typename Task, typename ResultPtr, typename Factory>
void MVMainWindowAnalysisPresenter::mv_launchRun(
    const AnalysisKind<Task, ResultPtr, Factory>& kind, const std::shared_ptr<Task>& task)
{
    task->startOnQueue(m_queues.*kind.queue);
}

template <typename Task, typename ResultPtr, typename Factory>
void MVMainWindowAnalysisPresenter::mv_cancelRun(const AnalysisKind<Task, ResultPtr, Factory>& kind)
{
    MVMainWindowAnalysisTaskState& state = m_state;
    if (state.*kind.task) {
        (state.*kind.task)->cancel();
    }
    (state.*kind.task).reset();
    (state.*kind.itemKey).reset();
    (state.*kind.phaseText).reset();
    state.*kind.progress = 0;
}

template <typename Task, typename ResultPtr, typename Factory>
bool MVMainWindowAnalysisPresenter::mv_runIsActive(
    const AnalysisKind<Task, ResultPtr, Factory>& kind, const std::shared_ptr<Task>& task) const
{
    return task && m_state.*kind.task == task;
}

// A key and a loudness run start the same way.
template <typename Task, typename ResultPtr, typename Factory>
void MVMainWindowAnalysisPresenter::mv_beginTonalAnalysis(
    const AnalysisKind<Task, ResultPtr, Factory>& kind, const MVPlaylistItemPtr& item, const std::string& displayName)
{
    const Factory& make = m_factory.*kind.make;
    if (!item || !item->isPlayable() || !make) {
        return;
    }
    mv_cancelRun(kind);
    const std::optional<MVURL> url = fileURLForItem(item);
    const auto task = mv_startRun(kind, kind.identityKey(item, url), [&](auto progress, auto completion) {
        return make(url, item->metadataSignature(), item->playbackChannelIndex(), displayName, std::move(progress),
            std::move(completion));
    });
    if (!task) {
        return;
    }
    refreshBPMMeterButton();
    mv_launchRun(kind, task);
}

template <typename Task, typename ResultPtr, typename Factory>
bool MVMainWindowAnalysisPresenter::mv_running(const AnalysisKind<Task, ResultPtr, Factory>& kind) const
{
    return !(m_state.*kind.itemKey).value_or(std::string()).empty();
}

template <typename Task, typename ResultPtr, typename Factory>
bool MVMainWindowAnalysisPresenter::mv_runningFor(const AnalysisKind<Task, ResultPtr, Factory>& kind,
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
{
    const std::string key = kind.identityKey(item, url);
    return !key.empty() && key == m_state.*kind.itemKey;
}

// ---- Commands ----

void MVMainWindowAnalysisPresenter::analyzeTempoForSelectedTrack(QObject*)
{
    if (m_termination.isPreparing() || bpmAnalysisRunning()) {
        return;
    }
    const auto track = mv_selectedTrack();
    if (!track || !track->item->isPlayable() || track->trackIndex == MVNotFound) {
        return;
    }
    beginTempoAnalysisForTrackItem(track->item, MVTrackDisplayTitleForPlaylistItem(track->item), track->playlistIndex,
        track->item->preferredMeterNumerator(), track->item->preferredMeterDenominator());
}

void MVMainWindowAnalysisPresenter::analyzeKeyForSelectedTrack(QObject*)
{
    mv_analyzeSelectedTrack(&MVMainWindowAnalysisPresenter::beginKeyAnalysisForTrackItem);
}

void MVMainWindowAnalysisPresenter::analyzeLoudnessForSelectedTrack(QObject*)
{
    mv_analyzeSelectedTrack(&MVMainWindowAnalysisPresenter::beginLoudnessAnalysisForTrackItem);
}

void MVMainWindowAnalysisPresenter::mv_analyzeSelectedTrack(TonalBegin begin)
{
    if (m_termination.isPreparing()) {
        return;
    }
    const auto track = mv_selectedTrack();
    if (track && track->item->isPlayable()) {
        (this->*begin)(track->item, MVTrackDisplayTitleForPlaylistItem(track->item));
    }
}

// A context whose row cannot be found starts nothing: its track may be gone, and what stands
// at the stale row is another track.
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
    int64_t numerator = item->preferredMeterNumerator();
    int64_t denominator = item->preferredMeterDenominator();
    if (context) {
        numerator = context->value(QStringLiteral("preferredMeterNumerator")).toLongLong();
        denominator = context->value(QStringLiteral("preferredMeterDenominator")).toLongLong();
    }
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    const int64_t trackIndex = playlistIndex == mv_selectedPlaylistIndex()
        ? m_workingSet.manualTrackIndexForVisibleRow(row, playlist.get())
        : row;
    if (!validIndex(trackIndex, playlist)) {
        return;
    }
    beginTempoAnalysisForTrackItem(
        item, resolvedDisplayNameForAnalysisContext(context, item), playlistIndex, numerator, denominator);
}

void MVMainWindowAnalysisPresenter::analyzeKeyForContextTrack(QObject* sender)
{
    mv_analyzeContextTrack(sender, &MVMainWindowAnalysisPresenter::beginKeyAnalysisForTrackItem);
}

void MVMainWindowAnalysisPresenter::analyzeLoudnessForContextTrack(QObject* sender)
{
    mv_analyzeContextTrack(sender, &MVMainWindowAnalysisPresenter::beginLoudnessAnalysisForTrackItem);
}

void MVMainWindowAnalysisPresenter::mv_analyzeContextTrack(QObject* sender, TonalBegin begin)
{
    if (m_termination.isPreparing()) {
        return;
    }
    const std::optional<QVariantMap> context = trackActionContextFromSender(sender);
    int64_t row = MVNotFound;
    const MVPlaylistItemPtr item = resolvedTrackItemForAnalysisContext(context, nullptr, &row);
    if (item && item->isPlayable() && row != MVNotFound) {
        (this->*begin)(item, resolvedDisplayNameForAnalysisContext(context, item));
    }
}

// ---- Starting ----

void MVMainWindowAnalysisPresenter::beginTempoAnalysisForTrackItem(const MVPlaylistItemPtr& item,
    const std::string& displayName, int64_t playlistIndex, int64_t meterNumerator, int64_t meterDenominator)
{
    const TempoKind& kind = mv_tempoKind();
    const auto& make = m_factory.*kind.make;
    if (!item || !item->isPlayable() || !make) {
        return;
    }
    MVMainWindowAnalysisTaskState& state = m_state;
    cancelActiveBPMAnalysisTask();
    state.bpmStatusOverrideItemKey.reset();
    state.bpmStatusOverrideText.reset();

    const std::optional<MVURL> url = fileURLForItem(item);
    // Registered under the meter asked for, which a meter change makes differ from the item's.
    const std::string key = MVBPMCacheKeyForFileURL(
        url, item->metadataSignature(), item->playbackChannelIndex(), meterNumerator, meterDenominator);
    const MVBPMAnalysisTaskPtr task = mv_startRun(kind, key, [&](auto progress, auto completion) {
        return make(url, item->metadataSignature(), item->playbackChannelIndex(), meterNumerator, meterDenominator,
            displayName, std::move(progress), std::move(completion));
    });
    if (!task) {
        return;
    }
    state.activeBPMAnalysisDisplayName = displayName;
    state.activeBPMAnalysisItem = item;
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    state.activeBPMAnalysisPlaylistID = playlist ? playlist->playlistID() : std::string();

    const MVBPMAnalysisResultPtr cached = MVCachedTempoAnalysisResultForTrack(item, url, m_stores.bpm);
    state.activeBPMAnalysisMeterButtonTitle
        = MVPlannedMeterDisplayTitleForTrack(item, meterNumerator, meterDenominator, cached);
    state.activeBPMAnalysisMeterButtonToolTip
        = MVPlannedMeterDisplayToolTipForTrack(item, meterNumerator, meterDenominator, cached);
    mv_analysisDidChange();
    mv_launchRun(kind, task);
}

void MVMainWindowAnalysisPresenter::beginKeyAnalysisForTrackItem(
    const MVPlaylistItemPtr& item, const std::string& displayName)
{
    mv_beginTonalAnalysis(mv_keyKind(), item, displayName);
}

void MVMainWindowAnalysisPresenter::beginLoudnessAnalysisForTrackItem(
    const MVPlaylistItemPtr& item, const std::string& displayName)
{
    mv_beginTonalAnalysis(mv_loudnessKind(), item, displayName);
}

// ---- Cancelling ----

void MVMainWindowAnalysisPresenter::cancelActiveBPMAnalysisTask()
{
    mv_cancelRun(mv_tempoKind());
    MVMainWindowAnalysisTaskState& state = m_state;
    state.activeBPMAnalysisDisplayName.reset();
    state.activeBPMAnalysisItem.reset();
    state.activeBPMAnalysisPlaylistID.clear();
    state.activeBPMAnalysisMeterButtonTitle.reset();
    state.activeBPMAnalysisMeterButtonToolTip.reset();
}

void MVMainWindowAnalysisPresenter::cancelActiveKeyAnalysisTask()
{
    mv_cancelRun(mv_keyKind());
}

void MVMainWindowAnalysisPresenter::cancelActiveLoudnessAnalysisTask()
{
    mv_cancelRun(mv_loudnessKind());
}

void MVMainWindowAnalysisPresenter::cancelActiveAnalysisTasks()
{
    cancelActiveBPMAnalysisTask();
    cancelActiveKeyAnalysisTask();
    cancelActiveLoudnessAnalysisTask();
}

// ---- Reports ----

void MVMainWindowAnalysisPresenter::mv_tempoDidProgress()
{
    mv_analysisDidChange();
}

int64_t MVMainWindowAnalysisPresenter::mv_currentIndexOfAnalysedItem(const MVPlaylistPtr& playlist,
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, const std::optional<std::string>& signature,
    int64_t channel) const
{
    if (!playlist) {
        return MVNotFound;
    }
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
        if (candidate && candidate->playbackChannelIndex() == channel && candidate->metadataSignature() == signature
            && MVKeyItemIdentityKey(candidate, fileURLForItem(candidate)) == wanted) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

void MVMainWindowAnalysisPresenter::mv_tempoCompletion(
    const MVBPMAnalysisTaskPtr& task, const MVBPMAnalysisResultPtr& result, const std::optional<MVError>& error)
{
    MVMainWindowAnalysisTaskState& state = m_state;
    if (!mv_runIsActive(mv_tempoKind(), task)) {
        return;
    }
    const MVPlaylistItemPtr analysed = state.activeBPMAnalysisItem;
    const std::string playlistID = state.activeBPMAnalysisPlaylistID;
    cancelActiveBPMAnalysisTask();

    // The track is found where it stands now, never by the indexes recorded at the start: rows
    // inserted or removed meanwhile would make them name another track.
    const int64_t playlistIndex = m_workingSet.indexOfPlaylistWithIdentifier(playlistID);
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    const int64_t trackIndex = mv_currentIndexOfAnalysedItem(
        playlist, analysed, task->fileURL(), task->metadataSignature(), task->playbackChannelIndex());
    if (trackIndex == MVNotFound) {
        mv_analysisDidChange();
        return;
    }
    if (error || !result) {
        const std::string text = error ? error->localizedDescription : std::string();
        m_errors.showError(text.empty() ? MVLocalizedPair("BPM 分析失败。", "BPM analysis failed.") : text);
        refreshBPMMeterButton();
        return;
    }
    if (m_stores.bpm != nullptr) {
        m_stores.bpm->storeResult(result, task->fileURL(), task->metadataSignature(), task->playbackChannelIndex(),
            result->preferredMeterNumerator(), result->preferredMeterDenominator());
    }
    applyBPMAnalysisResult(result, trackIndex, playlistIndex, true);
    state.bpmStatusOverrideItemKey = MVBPMCacheKeyForFileURL(task->fileURL(), task->metadataSignature(),
        task->playbackChannelIndex(), result->preferredMeterNumerator(), result->preferredMeterDenominator());
    state.bpmStatusOverrideText = result->hasBPM()
        ? MVAnalysisDisplayTempoStatusString(true, result->bpm(), result->confidence(), result->tempoDriftSuspected())
        : MVAnalysisDisplayTempoStatusString(false, 0, 0, false);
    mv_analysisDidChange();
}

void MVMainWindowAnalysisPresenter::mv_keyCompletion(
    const MVKeyAnalysisTaskPtr& task, const MVKeyAnalysisResultPtr& result, const std::optional<MVError>& error)
{
    if (!mv_runIsActive(mv_keyKind(), task)) {
        return;
    }
    cancelActiveKeyAnalysisTask();
    if (error) {
        if (!error->isUserCancelled()) {
            m_errors.showError(error->localizedDescription.empty()
                    ? MVLocalizedPair("KEY 分析失败。", "Key analysis failed.")
                    : error->localizedDescription);
        }
    } else if (result && m_stores.key != nullptr) {
        m_stores.key->storeResult(result, task->fileURL(), task->metadataSignature(), task->playbackChannelIndex());
    }
    mv_analysisDidChange(KeyResults::Changed);
}

void MVMainWindowAnalysisPresenter::mv_loudnessCompletion(const MVLoudnessAnalysisTaskPtr& task,
    const MVLoudnessAnalysisResultPtr& result, const std::optional<MVError>& error)
{
    if (!mv_runIsActive(mv_loudnessKind(), task)) {
        return;
    }
    cancelActiveLoudnessAnalysisTask();
    if (error) {
        if (!error->isUserCancelled()) {
            m_errors.showError(error->localizedDescription.empty()
                    ? MVLocalizedPair("响度测量失败。", "Loudness analysis failed.")
                    : error->localizedDescription);
        }
    } else if (result && result->hasMeasurement()) {
        if (m_stores.loudness != nullptr) {
            m_stores.loudness->storeResult(
                result, task->fileURL(), task->metadataSignature(), task->playbackChannelIndex());
        }
    } else {
        m_errors.showError(
            MVLocalizedPair("没有得到可靠的响度结果。", "No reliable loudness result could be derived."));
    }
    mv_analysisDidChange();
}

// ---- Writing a result onto its item ----

void MVMainWindowAnalysisPresenter::applyBPMAnalysisResult(
    const MVBPMAnalysisResultPtr& result, int64_t trackIndex, int64_t playlistIndex, bool preserveSelection)
{
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(trackIndex, playlist.get());
    if (!playlist || !item || !result) {
        return;
    }
    const MVPlaylistItemPtr updated = item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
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
    MVPlaylistChangeBatch batch(m_workingSet);
    m_workingSet.replaceItems(*playlist, {{trackIndex, replacement}});
    if (!preserveSelection || playlistIndex != mv_selectedPlaylistIndex()) {
        return;
    }
    // The shown rows hold the replacement already; the table's model redraws its row itself when
    // the batch ends. The analysed row keeps the selection it has: a result never takes the
    // selection from a track the user chose while the analysis ran.
    const std::vector<MVPlaylistItemPtr>& rows = m_workingSet.visibleTrackItems();
    const int64_t current = m_selection.currentTrackIndex();
    if (current >= 0 && current < int64_t(rows.size()) && rows[size_t(current)] == replacement) {
        m_selection.setCurrentTrackIndex(current);
        m_selection.applyProgrammaticTrackSelectionRow(current, trackIndex, playlistIndex);
    }
}

// ---- The track a context names ----

std::optional<QVariantMap> MVMainWindowAnalysisPresenter::trackActionContextFromSender(QObject* sender)
{
    const auto* action = qobject_cast<QAction*>(sender);
    if (action == nullptr || action->data().typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return action->data().toMap();
}

MVPlaylistItemPtr MVMainWindowAnalysisPresenter::resolvedTrackItemForAnalysisContext(
    const std::optional<QVariantMap>& context, int64_t* playlistIndexOut, int64_t* rowOut)
{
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
    MVPlaylistItemPtr item = selected ? m_workingSet.visibleTrackItemAtRow(row, playlist.get())
                                      : MVPlaylistWorkingSet::trackAtIndex(row, playlist.get());
    if (context && playlist) {
        const QVariant pathValue = context->value(QStringLiteral("filePath"));
        const std::string path
            = pathValue.typeId() == QMetaType::QString ? pathValue.toString().toStdString() : std::string();
        const int64_t channel = number("playbackChannelIndex");
        const auto matches = [&](const MVPlaylistItemPtr& candidate) {
            if (!candidate || path.empty() || candidate->playbackChannelIndex() != channel) {
                return false;
            }
            return MVTrackContextFilePathForURL(fileURLForItem(candidate)) == path;
        };
        if (!matches(item)) {
            row = MVNotFound;
            const auto& items = playlist->items();
            for (size_t index = 0; index < items.size(); ++index) {
                if (matches(items[index])) {
                    item = items[index];
                    row = selected ? m_workingSet.visibleRowForTrackItem(item.get(), playlist.get()) : int64_t(index);
                    break;
                }
            }
        }
    }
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
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty()) {
            return name.toString().toStdString();
        }
    }
    return MVTrackDisplayTitleForPlaylistItem(item);
}
