/*
 * Keeps the elapsed time, length, title and waveform in step with the player. Player reports,
 * seeks and the shuttle set one last known position; a repeating timer, running only while
 * playback is presented and a window is seen, turns it and the player's state into a frame that is
 * written to the views. Waveform requests run through the waveform state, which holds the raw and
 * the displayed samples, and their reports come back to the view. Gestures on the waveform travel
 * the other way, as scrubs and seeks of the player. Once termination is preparing, ticks, requests
 * and seeks are turned away.
 */
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"

#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"

#include <algorithm>
#include <cmath>

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/key/MVKeyCacheStore.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVPlaybackTimeline.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVTimeFormatter.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVPlaybackSession.h"
#include "ui/controls/MVContentFadeTransition.h"
#include "ui/controls/MVInlineEditableTextField.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/controls/MVWaveformKeyMarkers.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/controls/MVWindowVisibilityWatcher.h"
#include "ui/panels/MVControlPanelBlocks.h"

namespace {

constexpr double kNowPlayingTitleTransitionDuration = 0.24;
constexpr double kPlaybackTickSeconds = 1.0 / 30;
const char* const kNowPlayingTitleFadeKey = "MVNowPlayingTitleFade";

double clampedUnit(double value)
{
    // std::clamp would pass NaN through and turn infinity into 1; both become 0 here. Finite
    // values are cut to the range: 1.2 gives 1 and -0.3 gives 0.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// Steps of 5 %: the status line shows the loading percentage.
bool crossesStatusStep(double before, double after)
{
    // From 0.12 to 0.14 both sides floor to 2 and nothing is announced; from 0.14 to 0.16 the step
    // goes from 2 to 3. A fall across a step counts as well.
    return std::floor(20 * before) != std::floor(20 * after);
}

MVWaveformKeyResult waveformKeyResultForKeyAnalysisResult(const MVKeyAnalysisResult& result)
{
    // Copies plain values out of the analysis result, so the markers can be built from the copy
    // alone. Null segments are left out.
    MVWaveformKeyResult converted;
    converted.hasKey = result.hasKey();
    converted.hasModulation = result.hasModulation();
    for (const auto& segment : result.timelineSegments()) {
        if (segment) {
            converted.timelineSegments.push_back(
                {segment->startSeconds(), segment->endSeconds(), segment->tonicClass(), segment->isMinor()});
        }
    }
    return converted;
}

} // namespace

void MVUpdateLabelTextIfNeeded(QLabel* label, const std::optional<std::string>& text)
{
    if (label == nullptr) {
        return;
    }
    // A missing text counts as an empty one, so it clears the label instead of leaving the old
    // value there.
    const QString value = QString::fromStdString(text.value_or(std::string()));
    if (label->text() != value) {
        label->setText(value);
    }
}

// The host, termination, shuttle and session are held by reference and have to outlive the
// presenter; the player and the clock are shared. The visibility watcher is the presenter's own.
MVMainWindowTimelinePresenter::MVMainWindowTimelinePresenter(MVMainWindowTimelinePresenterHost& host,
    const MVWindowTermination& termination, const MVMainWindowTransportShuttle& shuttle,
    std::shared_ptr<MVAudioPlayer> player, const MVPlaybackSession& session, std::shared_ptr<MVInterfaceClock> clock,
    QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_shuttle(shuttle)
    , m_player(std::move(player))
    , m_session(session)
    , m_clock(std::move(clock))
    , m_visibility(std::make_unique<MVWindowVisibilityWatcher>())
    , m_waveformState(MVMainWindowWaveformState::create())
{
    connect(m_visibility.get(), &MVWindowVisibilityWatcher::visibilityChanged, this,
        &MVMainWindowTimelinePresenter::windowVisibilityDidChange);
    mv_observeWaveformChannelLayout();
}

MVMainWindowTimelinePresenter::~MVMainWindowTimelinePresenter()
{
    // The tick's callback captures a bare `this`, so the timer has to be invalidated before the
    // presenter is gone.
    stopUITimer();
}

void MVMainWindowTimelinePresenter::setTimelineViews(
    QLabel* title, QLabel* elapsed, QLabel* duration, MVWaveformView* waveform)
{
    m_titleLabel = title;
    m_timeLabel = elapsed;
    m_durationLabel = duration;
    // The old view is cut off first. Otherwise its gestures would still move the player, and
    // setting the same view twice would deliver each of its changes twice.
    if (m_waveformView) {
        disconnect(m_waveformView, nullptr, this, nullptr);
    }
    m_waveformView = waveform;
    if (waveform != nullptr) {
        waveform->setInterfaceClock(m_clock);
        const int64_t layout = MVStoredWaveformChannelLayout();
        // A view that has no samples yet gets layout 0 in place of a stored 2. Once samples are
        // rebuilt, the layout comes from the waveform state instead.
        waveform->setWaveformChannelLayout(layout == 2 ? 0 : layout);
        connect(waveform, &MVWaveformView::waveformViewChanged, this,
            [this](MVWaveformView* view) { waveformViewChanged(view); });
    }
}

void MVMainWindowTimelinePresenter::setCurrentTimeEditorField(MVInlineEditableTextField* field)
{
    m_currentTimeEditor = field;
}

void MVMainWindowTimelinePresenter::mv_observeWaveformChannelLayout()
{
    connect(&MVNotificationSignal::named(MVWaveformChannelLayoutDidChangeNotification), &MVNotificationSignal::posted,
        this, [this](const MVNotification& notification) {
            // Stays empty when the notification carries no layout or one that is not an integer;
            // the handler then reads the stored preference.
            std::optional<int64_t> layout;
            const auto found = notification.userInfo.find("layout");
            if (found != notification.userInfo.end() && found->second.integerIf() != nullptr) {
                layout = *found->second.integerIf();
            }
            waveformChannelLayoutDidChange(layout);
        });
}

// ---- The timeline ----

void MVMainWindowTimelinePresenter::mv_presentElapsedTime(double seconds)
{
    MVUpdateLabelTextIfNeeded(m_timeLabel, MVTimeFormatter::stringFromTimeInterval(seconds, true));
}

void MVMainWindowTimelinePresenter::playerDidReportPositionAtTime(double seconds)
{
    // The player's own report ends the wait that a seek began: from here on ticks may ask its
    // clock again.
    m_awaitingSeekReport = false;
    m_lastKnownPlaybackTime = seconds;
}

void MVMainWindowTimelinePresenter::playerDidChangeState(MVAudioPlayerState state)
{
    const bool unloaded = state == MVAudioPlayerStateNoMedia || state == MVAudioPlayerStateFailed;
    // While the shuttle moves the picture, the time it presented stays the last known one. The
    // views and the timer still follow the state change below.
    if (!m_shuttle.isVideoShuttleActive()) {
        // Loads, seeks and stops report once the position is where they put it.
        double position = m_player->currentTime();
        if (state == MVAudioPlayerStateFinished) {
            // Until the next load the finished track shows its full length as elapsed.
            const double duration = m_player->duration();
            position = duration > 0 ? duration : 0;
        } else if (unloaded) {
            position = 0;
        }
        playerDidReportPositionAtTime(position);
    }
    // The position has just been settled, so this refresh works from the stored value and does not
    // ask the player a second time.
    refreshPlaybackTimelineAllowPositionQuery(false, false);
    updatePlaybackTimelineTimerState();
    if (state == MVAudioPlayerStateFinished || unloaded) {
        stopWaveformLiveScrubPreview();
    }
    if (unloaded) {
        // Has to follow the refresh, which writes the length and progress to the view; the other
        // way round the cleared view would be filled in again.
        clearWaveform();
    }
}

void MVMainWindowTimelinePresenter::seekDidCommitAtTime(double seconds)
{
    m_lastKnownPlaybackTime = seconds;
    // Until the player reports, ticks show the stored target and leave the player's clock alone.
    // Without a length the flag stays down, so that nothing waits for a report.
    m_awaitingSeekReport = m_player->duration() > 0;
}

void MVMainWindowTimelinePresenter::presentShuttleTime(double seconds, double duration)
{
    m_lastKnownPlaybackTime = seconds;
    // Progress is a share of the length, 30 s of 120 s being 0.25, so without a length the
    // waveform is left as it is and only the elapsed text moves.
    if (m_waveformView && duration > 0) {
        m_waveformView->setMediaDuration(duration);
        m_waveformView->setEnabled(m_player->currentURL().has_value());
        m_waveformView->setProgress(seconds / duration);
    }
    mv_presentElapsedTime(seconds);
}

void MVMainWindowTimelinePresenter::refreshPlaybackTimeline()
{
    // Each tick checks the conditions again, so the timer also ends by itself when playback or the
    // last seen window went away without a call to updatePlaybackTimelineTimerState.
    if (!m_termination.isPreparing() && m_player->isPresentedAsPlaying() && m_host.timelineSeenOnScreen()) {
        refreshPlaybackTimelineAllowPositionQuery(true, true);
    } else {
        stopUITimer();
    }
}

void MVMainWindowTimelinePresenter::updatePlaybackTimelineTimerState()
{
    // Can be called after any change that bears on these conditions, as often as needed: starting
    // a running timer and stopping a stopped one both do nothing.
    if (!m_termination.isPreparing() && m_interfaceAssembled && m_player->isPresentedAsPlaying()
        && m_host.timelineSeenOnScreen()) {
        startUITimer();
    } else {
        stopUITimer();
    }
}

void MVMainWindowTimelinePresenter::windowVisibilityDidChange()
{
    // The update does not tell whether it started the timer; comparing before and after picks out
    // that one case, which needs a refresh at once rather than at the first tick.
    const bool wasRunning = uiTimerRunning();
    updatePlaybackTimelineTimerState();
    if (!wasRunning && uiTimerRunning()) {
        // The views still show where playback stood when they were hidden.
        refreshPlaybackTimelineAllowPositionQuery(true, true);
    }
}

void MVMainWindowTimelinePresenter::startUITimer()
{
    if (m_uiTimer != nullptr) {
        return;
    }
    m_spentUITimer.reset();
    // 1/30 s on the interface clock; the system clock's precise timer keeps within 10 ms.
    m_uiTimer = m_clock->scheduleTimer(kPlaybackTickSeconds, true, [this] { refreshPlaybackTimeline(); });
    ++m_uiTimerStarts;
}

void MVMainWindowTimelinePresenter::stopUITimer()
{
    if (m_uiTimer == nullptr) {
        return;
    }
    m_uiTimer->invalidate();
    // The tick itself may be stopping it: freed at the next start.
    m_spentUITimer = std::move(m_uiTimer);
}

void MVMainWindowTimelinePresenter::refreshPlaybackTimelineAllowPositionQuery(
    bool allowPositionQuery, bool updateNowPlayingInfo)
{
    if (m_termination.isPreparing()) {
        return;
    }
    MVPlaybackTimelineInput input;
    input.duration = m_player->duration();
    input.hasCurrentURL = m_player->currentURL().has_value();
    input.state = m_player->state();
    // While a seek is on its way, or the shuttle moves the picture, the interface's own position
    // leads: the player's clock still tells where it was.
    input.allowPositionQuery = allowPositionQuery && !m_awaitingSeekReport && !m_shuttle.isVideoShuttleActive();
    input.updateNowPlayingInfo = updateNowPlayingInfo;
    input.lastKnownPlaybackTime = m_lastKnownPlaybackTime;
    input.lastNowPlayingElapsedSecond = m_lastNowPlayingElapsedSecond;
    input.waveformIsScrubbing = m_waveformView && m_waveformView->isScrubbing();
    input.hasActiveCurrentTimeEditor = m_currentTimeEditor && m_currentTimeEditor->isEditingValue();
    // The position goes in as a callback, so the player's clock is asked only if the frame calls
    // for it, and the counter records each time that happens.
    const MVPlaybackTimelineFrame frame = MVPlaybackTimelineFrameForInput(input, [this] {
        ++m_playbackPositionQueryCount;
        return m_player->currentTime();
    });
    // Written back so that the next frame, and a seek's starting point, go on from the position
    // just shown.
    m_lastKnownPlaybackTime = frame.lastKnownPlaybackTime;
    // The view's setters redraw only for a changed value: a tick that moves nothing paints nothing.
    if (m_waveformView) {
        m_waveformView->setMediaDuration(frame.waveformMediaDuration);
        m_waveformView->setEnabled(frame.waveformEnabled);
        // The frame may leave out the progress, the elapsed text or the now-playing second, and
        // what stands is then kept. The length is written every time.
        if (frame.waveformProgress) {
            m_waveformView->setProgress(*frame.waveformProgress);
        }
    }
    if (frame.elapsedText) {
        MVUpdateLabelTextIfNeeded(m_timeLabel, frame.elapsedText);
    }
    MVUpdateLabelTextIfNeeded(m_durationLabel, frame.durationText);
    emit playbackTimelineDidRefreshAtPosition(frame.position);
    if (frame.nowPlayingElapsedSecond) {
        // Stored before the signal goes out; the next frame gets it as the second announced last.
        m_lastNowPlayingElapsedSecond = *frame.nowPlayingElapsedSecond;
        emit nowPlayingElapsedSecondDidChange();
    }
}

// ---- The now-playing title ----

void MVMainWindowTimelinePresenter::updateNowPlayingTitlePresentation(const std::string& resolvedTitle)
{
    const QString title = QString::fromStdString(resolvedTitle);
    if (!m_titleLabel) {
        return;
    }
    const QString current = m_titleLabel->text();
    if (current == title) {
        return;
    }
    QWidget* mainWindow = m_host.timelineShownMainWindow();
    // A fade needs a loaded file, some text on both sides and a label inside the presented main
    // window; in other cases the text is simply swapped. The placeholder mark must be read here,
    // before it is cleared below.
    const bool animated = mainWindow != nullptr && m_titleLabel->window() == mainWindow
        && m_player->currentURL().has_value() && !current.isEmpty() && !title.isEmpty()
        && !m_titleLabel->property(MVControlPanelPlaceholderTextProperty).toBool();
    // The panel's first text is a placeholder: the first real title replaces it without a fade.
    m_titleLabel->setProperty(MVControlPanelPlaceholderTextProperty, false);
    if (animated) {
        // A fade still running under the same key is taken away first, so quick title changes do
        // not pile up. The new one begins while the label still holds the old title.
        MVContentFadeTransition::remove(m_titleLabel, kNowPlayingTitleFadeKey);
        MVContentFadeTransition::begin(m_titleLabel, kNowPlayingTitleFadeKey, kNowPlayingTitleTransitionDuration,
            MVInterfaceAnimation::cubicBezier(0.18, 0, 0.18, 1), m_clock);
    }
    m_titleLabel->setText(title);
}

// ---- The waveform ----

void MVMainWindowTimelinePresenter::requestWaveformForURL(const std::optional<MVURL>& url, int64_t selectedChannelIndex)
{
    if (m_termination.isPreparing()) {
        return;
    }
    if (!url || !url->isFileURL()) {
        clearWaveform();
        return;
    }
    int64_t requestedLayout = 0;
    int64_t analysisLayout = 0;
    // Besides the key, this fills in two layouts: the one the samples are analysed in and the one
    // wanted on screen. They travel together through the request, because the display is derived
    // from the raw samples afterwards.
    const std::optional<std::string> key = m_waveformState->resolvedWaveformCacheKey(
        url, m_session.playingItem(), selectedChannelIndex, &requestedLayout, &analysisLayout);
    if (!key || key->empty()) {
        clearWaveform();
        return;
    }
    MVMainWindowWaveformState& state = *m_waveformState;
    // A matching request counts as usable once it has samples or progress above 0. One with
    // neither, such as a load that failed and was set back to 0, goes on below and is run again.
    if (state.hasWaveformRequest(url, selectedChannelIndex)
        && ((state.rawWaveformSamples() && !state.rawWaveformSamples()->empty())
            || state.waveformLoadingProgress() > 0)) {
        // The running or finished request is shown again, never started twice.
        presentWaveformSamples(state.rawWaveformSamples(), state.waveformAnalysisChannelLayout(), requestedLayout,
            selectedChannelIndex, state.waveformLoadingProgress());
        emit waveformLoadingStatusDidChange();
        return;
    }
    // Null samples at progress 0 take the previous waveform off the view before the new request is
    // started, so it is not shown for the wrong file or channel.
    presentWaveformSamples(nullptr, analysisLayout, requestedLayout, selectedChannelIndex, 0);
    emit waveformLoadingStatusDidChange();
    // The state hands its reports to this thread, and only those of the current request: a
    // report of a file or channel no longer asked for never lands here.
    QPointer<MVMainWindowTimelinePresenter> weak(this);
    state.runWaveformRequest(
        url, selectedChannelIndex, *key, analysisLayout, requestedLayout,
        [weak, analysisLayout, requestedLayout, selectedChannelIndex](
            const MVWaveformSamples& samples, double progress) {
            if (!weak) {
                return;
            }
            // A report without samples only moves the progress. Sent through
            // presentWaveformSamples, its null samples would replace the partial waveform already
            // on show.
            if (samples && !samples->empty()) {
                weak->presentWaveformSamples(samples, analysisLayout, requestedLayout, selectedChannelIndex, progress);
            } else {
                weak->presentWaveformLoadingProgress(progress);
            }
        },
        [weak, analysisLayout, requestedLayout](const MVWaveformSamples& samples, const std::optional<MVError>& error) {
            if (!weak) {
                return;
            }
            MVMainWindowTimelinePresenter& self = *weak;
            if (samples && !samples->empty()) {
                self.applyWaveformSamples(samples, analysisLayout, requestedLayout, 1.0, true);
                return;
            }
            // A partial waveform stays fully revealed; none leaves the placeholder.
            const MVWaveformSamples& shown = self.m_waveformState->waveformSamples();
            const double progress = shown && !shown->empty() ? 1.0 : 0.0;
            // Set directly because presentWaveformLoadingProgress refuses a value that is not
            // higher: a load that reached 0.6 and ended without samples has to fall back to 0.
            self.m_waveformState->applyWaveformLoadingProgress(progress, true);
            if (self.m_waveformView) {
                self.m_waveformView->setLoadingProgress(progress);
            }
            emit self.waveformLoadingStatusDidChange();
            if (error) {
                emit self.interfaceRefreshRequested();
            }
        });
}

void MVMainWindowTimelinePresenter::presentWaveformSamples(const MVWaveformSamples& samples, int64_t analysisLayout,
    int64_t requestedLayout, int64_t selectedChannelIndex, double progress)
{
    (void)selectedChannelIndex;
    progress = clampedUnit(progress);
    // Read before the new progress is stored, since the step test at the end needs both values.
    const double previous = m_waveformState->waveformLoadingProgress();
    m_waveformState->storeWaveformPresentationSamples(samples, analysisLayout, requestedLayout, progress);
    updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
    if (m_waveformView) {
        m_waveformView->setLoadingProgress(progress);
    }
    if (crossesStatusStep(previous, progress)) {
        emit waveformLoadingStatusDidChange();
    }
    refreshWaveformKeyModulationMarkers();
}

void MVMainWindowTimelinePresenter::presentWaveformLoadingProgress(double progress)
{
    progress = clampedUnit(progress);
    // Progress only rises on this path, and by more than 0.001 at a time: after 0.5, a report of
    // 0.5005 is dropped and one of 0.502 is shown. Repeated or late lower values therefore never
    // move the view back.
    if (progress <= m_waveformState->waveformLoadingProgress() + 0.001) {
        return;
    }
    const double previous = m_waveformState->applyWaveformLoadingProgress(progress, false);
    if (m_waveformView) {
        m_waveformView->setLoadingProgress(progress);
    }
    if (crossesStatusStep(previous, progress)) {
        emit waveformLoadingStatusDidChange();
    }
}

void MVMainWindowTimelinePresenter::applyWaveformSamples(
    const MVWaveformSamples& samples, int64_t analysisLayout, int64_t requestedLayout, double progress, bool finished)
{
    // An unfinished report without samples has nothing to show. A finished one passes even without
    // them, so that the end is recorded and the interface refreshed.
    if (m_termination.isPreparing() || (!samples && !finished)) {
        return;
    }
    presentWaveformSamples(
        samples, analysisLayout, requestedLayout, m_waveformState->waveformPlaybackChannelIndex(), progress);
    if (finished) {
        emit interfaceRefreshRequested();
    }
}

void MVMainWindowTimelinePresenter::updateDisplayedWaveformSamplesFromRawWaveformIfNeeded()
{
    // The displayed samples depend on the player's gain as well as on the raw samples, so a gain
    // change also calls for this rebuild, but not for a new analysis.
    m_waveformState->rebuildDisplayedWaveformSamples(
        MVGainControllerStateMake(m_player->isGainUnlocked(), m_player->gainDB()));
    if (m_waveformView) {
        m_waveformView->setWaveformChannelLayout(m_waveformState->displayedWaveformChannelLayout());
        m_waveformView->setWaveformSamples(m_waveformState->waveformSamples());
    }
}

void MVMainWindowTimelinePresenter::waveformChannelLayoutDidChange(std::optional<int64_t> layoutValue)
{
    const int64_t layout
        = layoutValue ? MVNormalizedWaveformChannelLayout(*layoutValue) : MVStoredWaveformChannelLayout();
    // Recorded before anything else, because the rebuild below takes no layout argument and relies
    // on the one kept in the state.
    m_waveformState->updateRequestedWaveformChannelLayout(layout);
    const std::optional<MVURL> current = m_player->currentURL();
    const MVWaveformSamples& raw = m_waveformState->rawWaveformSamples();
    if (current && current == m_waveformState->waveformURL() && raw && !raw->empty()) {
        // The analysis layout does not depend on the requested one: no new analysis.
        updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
        if (m_waveformView) {
            m_waveformView->setLoadingProgress(m_waveformState->waveformLoadingProgress());
        }
        emit interfaceRefreshRequested();
        return;
    }
    // A file is loaded but its samples are not there, or belong to another URL: the waveform is
    // asked for again. With no playing item there is no channel to name, and MVNotFound is passed.
    if (current) {
        const MVPlaylistItemPtr item = m_session.playingItem();
        requestWaveformForURL(current, item ? item->playbackChannelIndex() : MVNotFound);
        return;
    }
    if (m_waveformView) {
        m_waveformView->setWaveformChannelLayout(layout == 2 ? 0 : layout);
        m_waveformView->setWaveformSamples(nullptr);
        m_waveformView->setLoadingProgress(0);
    }
}

void MVMainWindowTimelinePresenter::clearWaveform()
{
    stopWaveformLiveScrubPreview();
    // Once the request state is dropped, a request still running is no longer the current one, so
    // its later reports cannot bring the old waveform back.
    m_waveformState->clearWaveformRequestState();
    if (m_waveformView) {
        m_waveformView->cancelInteraction();
        m_waveformView->setWaveformSamples(nullptr);
        m_waveformView->setLoadingProgress(0);
        m_waveformView->setMediaDuration(0);
        m_waveformView->setProgress(0);
        m_waveformView->setKeyModulationMarkers({});
        m_waveformView->update();
    }
    // Without this the next frame would start from the position of the track that was just cleared
    // away.
    m_lastKnownPlaybackTime = 0;
}

void MVMainWindowTimelinePresenter::refreshWaveformKeyModulationMarkers()
{
    if (!m_waveformView) {
        return;
    }
    const MVPlaylistItemPtr item = m_session.playingItem();
    // Markers are placed along the length, so they need a loaded file with a known one. The form
    // `!(x > 0)` turns away NaN as well as 0 and negative values.
    if (!m_player->currentURL() || !(m_waveformView->mediaDuration() > 0) || !item || !item->isPlayable()) {
        m_waveformView->setKeyModulationMarkers({});
        return;
    }
    // Looks in the cache and starts no analysis itself; without a result the markers are cleared
    // until a later call finds one. Signature, channel and algorithm version are part of the
    // lookup, so a result is matched by more than its file.
    const std::shared_ptr<const MVKeyAnalysisResult> result
        = MVKeyCacheStore::sharedStore().cachedResultForFileURL(item->resolvedFileURL(), item->metadataSignature(),
            item->playbackChannelIndex(), MVKeyAnalyzer::algorithmVersion());
    if (!result) {
        m_waveformView->setKeyModulationMarkers({});
        return;
    }
    const MVWaveformKeyResult converted = waveformKeyResultForKeyAnalysisResult(*result);
    m_waveformView->setKeyModulationMarkers(MVWaveformMarkersForKeyResult(&converted));
}

void MVMainWindowTimelinePresenter::commitWaveformSeekToTime(double seconds)
{
    if (m_termination.isPreparing()) {
        return;
    }
    stopWaveformLiveScrubPreview();
    const double duration = m_player->duration();
    const double viewProgress = m_waveformView ? m_waveformView->progress() : 0.0;
    // Taken before the last known time is overwritten. With a length of 200 s and playback at 50
    // s, a seek to 80 s runs from 0.25 to 0.4; one to 250 s ends at 1 and 200 s. Without a length
    // both ends are the view's own progress and the time is 0.
    const double from = duration > 0 ? clampedUnit(m_lastKnownPlaybackTime / duration) : viewProgress;
    const double to = duration > 0 ? clampedUnit(seconds / duration) : from;
    const double time = duration > 0 && std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration) : 0.0;
    m_lastKnownPlaybackTime = time;
    // Raised before the player is told to seek. If a report came during that call, raising the
    // flag afterwards would undo it and keep ticks from asking the clock.
    m_awaitingSeekReport = duration > 0;
    if (m_waveformView) {
        m_waveformView->setProgress(to);
    }
    mv_presentElapsedTime(time);
    m_player->seekToTime(time);
    if (m_waveformView) {
        m_waveformView->animateSeekTransition(from, to);
    }
    emit interfaceRefreshRequested();
}

void MVMainWindowTimelinePresenter::waveformViewChanged(MVWaveformView* view)
{
    handleWaveformInteractionRequestFromView(view != nullptr ? view : m_waveformView.data());
}

void MVMainWindowTimelinePresenter::handleWaveformInteractionRequestFromView(MVWaveformView* view)
{
    if (view == nullptr) {
        view = m_waveformView;
    }
    const double duration = m_player->duration();
    if (view == nullptr || !(duration > 0)) {
        return;
    }
    const double interaction = view->interactionTime();
    // The gesture may reach past either edge of the waveform; the time is held within the media,
    // and one that is not finite counts as the start.
    const double time = std::isfinite(interaction) ? std::clamp(interaction, 0.0, duration) : 0.0;
    auto bookkeeping = [&] {
        m_lastKnownPlaybackTime = time;
        view->setProgress(time / duration);
        mv_presentElapsedTime(time);
    };
    // Phase 2 begins a live scrub, 3 moves it and 4 releases it; any other phase is a plain seek.
    // On release the bookkeeping runs first, so the views already show the final time when the
    // refresh request goes out.
    switch (view->interactionPhase()) {
    case 2:
        beginWaveformLiveScrubAtTime(time, view->interactionVelocity());
        bookkeeping();
        break;
    case 3:
        updateWaveformLiveScrubAtTime(time, view->interactionVelocity());
        bookkeeping();
        break;
    case 4:
        bookkeeping();
        endWaveformLiveScrubAtTime(time, m_waveformLiveScrubResumePlaybackPending);
        break;
    default:
        commitWaveformSeekToTime(time);
        break;
    }
}

void MVMainWindowTimelinePresenter::beginWaveformLiveScrubAtTime(double seconds, double velocity)
{
    // Read before the preview begins, as the preview may change the player's state. The release
    // passes it back, so that a paused track is not started by scrubbing.
    m_waveformLiveScrubResumePlaybackPending = m_player->state() == MVAudioPlayerStatePlaying;
    if (!m_player->beginLiveScrubPreviewAtTime(seconds, velocity)) {
        // Abandoned silently; the release still seeks.
        m_waveformLiveScrubResumePlaybackPending = false;
        m_player->stopLiveScrubPreview();
    }
}

void MVMainWindowTimelinePresenter::updateWaveformLiveScrubAtTime(double seconds, double velocity)
{
    m_player->updateLiveScrubPreviewToTime(seconds, velocity);
}

void MVMainWindowTimelinePresenter::endWaveformLiveScrubAtTime(double seconds, bool resumePlayback)
{
    const double duration = m_player->duration();
    m_lastKnownPlaybackTime = duration > 0 && std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration) : 0.0;
    // As after a plain seek, ticks keep to the stored target until the player reports where it is.
    m_awaitingSeekReport = duration > 0;
    m_player->endLiveScrubPreviewSeekingToTime(seconds, resumePlayback);
    m_waveformLiveScrubResumePlaybackPending = false;
    emit interfaceRefreshRequested();
}

void MVMainWindowTimelinePresenter::stopWaveformLiveScrubPreview()
{
    // Also called when no preview is running, by clearing, plain seeks and state changes. Dropping
    // the flag keeps a later release from resuming on account of an abandoned scrub.
    m_waveformLiveScrubResumePlaybackPending = false;
    m_player->stopLiveScrubPreview();
}

void MVMainWindowTimelinePresenter::finishWaveformInteractionIfNeededPreservingPlaybackState(bool preservePlaybackState)
{
    const double duration = m_player->duration();
    // Without a scrub under way, or without a length to seek in, the interaction is only dropped
    // and the position stays untouched.
    if (!m_waveformView || !(duration > 0) || !m_waveformView->isScrubbing()) {
        stopWaveformLiveScrubPreview();
        if (m_waveformView) {
            m_waveformView->cancelInteraction();
        }
        return;
    }
    const double interaction = m_waveformView->interactionTime();
    // An interaction time of 0 or less, or NaN, falls back to the view's progress: 0.25 of 120 s
    // gives 30 s. Both are read before the interaction is cancelled, which may reset them.
    double time = interaction > 0 ? interaction : m_waveformView->progress() * duration;
    time = std::isfinite(time) ? std::clamp(time, 0.0, duration) : 0.0;
    m_waveformView->cancelInteraction();
    endWaveformLiveScrubAtTime(time, preservePlaybackState);
}

std::string MVMainWindowTimelinePresenter::waveformLoadingStatusSuffix(const std::string& status) const
{
    const MVMainWindowWaveformState& state = *m_waveformState;
    const std::optional<MVURL> current = m_player->currentURL();
    const double progress = state.waveformLoadingProgress();
    // The suffix belongs only to the loaded file's own waveform, and only strictly between 0 and
    // 1; a waveform not begun, finished or of another file leaves the status as it came. A
    // progress of 0.426 reads as 43.
    if (!current || current != state.waveformURL() || !(progress > 0) || progress >= 1) {
        return status;
    }
    return MVLocalizedFormat("%@ · 波形加载 %ld%%", "%@ · Waveform %ld%%", status, long(std::llround(progress * 100)));
}
