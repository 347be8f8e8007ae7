/*
 * Loads, shows and scrubs the waveform of the playing file. A request resolves a cache key, then
 * either shows again what the waveform state holds or starts a load whose progress and completion
 * come back through weak pointers. Results go into the waveform state first; the displayed samples
 * are rebuilt from the raw ones and passed to the view, which may be absent. In the other
 * direction, the view's interaction phases drive the player's live scrub preview or a plain seek.
 * Both directions share the last known playback time.
 */
#include <cmath>

#include "analysis/tonal/MVKeyAnalyzer.h"
#include "analysis/tonal/MVKeyCacheStore.h"
#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVTimeFormatter.h"
#include "ui/controls/MVWaveformView.h"

namespace {

// NaN and both infinities become 0, since clamping alone would let a NaN through; 1.7 becomes 1.
double clampedUnit(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// Steps of 5 %: the status line shows the loading percentage.
bool crossesStatusStep(double before, double after)
{
    // Going from 0.04 to 0.06 crosses a step (floors 0 and 1), from 0.06 to 0.09 does not (1 and
    // 1), which spares the label most of the small updates.
    return std::floor(20 * before) != std::floor(20 * after);
}

} // namespace

// The text is compared first so that frequent calls with the same value do not touch the label. A
// missing text clears it.
void MVUpdateLabelTextIfNeeded(QLabel* label, const std::optional<std::string>& text)
{
    if (label == nullptr) {
        return;
    }
    const QString value = QString::fromStdString(text.value_or(std::string()));
    if (label->text() != value) {
        label->setText(value);
    }
}

MVWaveformKeyResult MVWaveformKeyResultForKeyAnalysisResult(const MVKeyAnalysisResult& result)
{
    MVWaveformKeyResult converted;
    converted.hasKey = result.hasKey();
    converted.hasModulation = result.hasModulation();
    // Null segments are skipped, so the converted timeline can be shorter than the source.
    for (const auto& segment : result.timelineSegments()) {
        if (segment) {
            converted.timelineSegments.push_back(
                {segment->startSeconds(), segment->endSeconds(), segment->tonicClass(), segment->isMinor()});
        }
    }
    return converted;
}

void MVMainWindowController::mv_observeWaveformChannelLayout()
{
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    QPointer<MVMainWindowController> weak(this);
    m_waveformLayoutObservation = MVNotificationObservation(center,
        center.addObserver(MVWaveformChannelLayoutDidChangeNotification, [weak](const MVNotification& notification) {
            // A missing or non-integer layout stays empty, and the handler then reads the stored
            // preference instead.
            std::optional<int64_t> layout;
            const auto found = notification.userInfo.find("layout");
            if (found != notification.userInfo.end() && found->second.integerIf() != nullptr) {
                layout = *found->second.integerIf();
            }
            // The change is handled on the main queue, where the weak pointer is checked at the
            // time of use, since the window may have closed in between.
            MVRunOnMainQueue([weak, layout] {
                if (weak) {
                    weak->waveformChannelLayoutDidChange(layout);
                }
            });
        }));
}

// Every way out leaves the view consistent: no file or no cache key clears it, a matching request
// is shown again, and anything else empties it before loading. Only the shutdown exit leaves it
// untouched.
void MVMainWindowController::requestWaveformForURL(const std::optional<MVURL>& url, int64_t selectedChannelIndex)
{
    if (m_preparingForTermination) {
        return;
    }
    if (!url || !url->isFileURL()) {
        clearWaveform();
        return;
    }
    int64_t requestedLayout = 0;
    int64_t analysisLayout = 0;
    // Besides the key, this fills in two layouts: the one the user asked for and the one the
    // samples are analysed in. They are kept apart so that a change of display can reuse the same
    // samples.
    const std::optional<std::string> key = m_waveformState->resolvedWaveformCacheKey(
        url, currentPlaybackItem(), selectedChannelIndex, &requestedLayout, &analysisLayout);
    if (!key || key->empty()) {
        clearWaveform();
        return;
    }
    MVMainWindowWaveformState& state = *m_waveformState;
    if (state.hasWaveformRequest(url, selectedChannelIndex)
        && ((state.rawWaveformSamples() && !state.rawWaveformSamples()->empty())
            || state.waveformLoadingProgress() > 0)) {
        // The running or finished request is shown again, never started twice.
        presentWaveformSamples(state.rawWaveformSamples(), state.waveformAnalysisChannelLayout(), requestedLayout,
            selectedChannelIndex, state.waveformLoadingProgress());
        refreshPlaybackStatusLabel();
        return;
    }
    // The previous file's waveform is removed before the request starts; doing it afterwards could
    // wipe out samples delivered during the call.
    presentWaveformSamples(nullptr, analysisLayout, requestedLayout, selectedChannelIndex, 0);
    refreshPlaybackStatusLabel();
    ++m_waveformRequestCount;
    QPointer<MVMainWindowController> weak(this);
    // Copies, because the completion can run long after the caller's references have ended.
    const MVURL fileURL = *url;
    const std::string cacheKey = *key;
    state.runWaveformRequest(
        url, selectedChannelIndex, cacheKey, analysisLayout, requestedLayout,
        [weak, analysisLayout, requestedLayout, selectedChannelIndex](
            const MVWaveformSamples& samples, double progress) {
            if (!weak) {
                return;
            }
            // Progress can arrive before any samples do; then only the percentage moves and the
            // samples on show stay.
            if (samples && !samples->empty()) {
                weak->presentWaveformSamples(samples, analysisLayout, requestedLayout, selectedChannelIndex, progress);
            } else {
                weak->presentWaveformLoadingProgress(progress);
            }
        },
        [weak, fileURL, cacheKey, analysisLayout, requestedLayout](
            const MVWaveformSamples& samples, const std::optional<MVError>& error) {
            if (!weak) {
                return;
            }
            MVMainWindowController& self = *weak;
            if (samples && !samples->empty()) {
                self.applyWaveformSamples(samples, self.m_waveformState->waveformRequestIdentifier(), fileURL, cacheKey,
                    analysisLayout, requestedLayout, 1.0, true);
                return;
            }
            // A partial waveform stays fully revealed; none leaves the placeholder.
            const MVWaveformSamples& shown = self.m_waveformState->waveformSamples();
            const double progress = shown && !shown->empty() ? 1.0 : 0.0;
            self.m_waveformState->applyWaveformLoadingProgress(progress, true);
            if (self.m_waveformView) {
                self.m_waveformView->setLoadingProgress(progress);
            }
            self.refreshPlaybackStatusLabel();
            // A failure refreshes the whole interface, while an end with neither samples nor error
            // only updates the status label.
            if (error) {
                self.refreshInterface();
            }
        });
}

void MVMainWindowController::presentWaveformSamples(const MVWaveformSamples& samples, int64_t analysisLayout,
    int64_t requestedLayout, int64_t selectedChannelIndex, double progress)
{
    (void)selectedChannelIndex;
    progress = clampedUnit(progress);
    // Read before the store, which overwrites it; otherwise the step test below would compare the
    // new progress with itself.
    const double previous = m_waveformState->waveformLoadingProgress();
    // The state must hold the new raw samples before the rebuild, which derives the displayed ones
    // from it.
    m_waveformState->storeWaveformPresentationSamples(samples, analysisLayout, requestedLayout, progress);
    updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
    if (m_waveformView) {
        m_waveformView->setLoadingProgress(progress);
    }
    if (crossesStatusStep(previous, progress)) {
        refreshPlaybackStatusLabel();
    }
    refreshWaveformKeyModulationMarkers();
}

void MVMainWindowController::presentWaveformLoadingProgress(double progress)
{
    progress = clampedUnit(progress);
    // Progress only moves forward here, and by more than 0.001: from 0.5, a report of 0.5005 is
    // dropped and 0.502 is taken. A NaN has become 0 by now and is dropped as well. Going back to
    // 0 is left to presentWaveformSamples and clearWaveform.
    if (progress <= m_waveformState->waveformLoadingProgress() + 0.001) {
        return;
    }
    const double previous = m_waveformState->applyWaveformLoadingProgress(progress, false);
    if (m_waveformView) {
        m_waveformView->setLoadingProgress(progress);
    }
    if (crossesStatusStep(previous, progress)) {
        refreshPlaybackStatusLabel();
    }
}

// Missing samples are ignored while loading but presented at the end, where they empty the view.
// The request number, URL and key are accepted but not used.
void MVMainWindowController::applyWaveformSamples(const MVWaveformSamples& samples, uint64_t, const MVURL&,
    const std::string&, int64_t analysisLayout, int64_t requestedLayout, double progress, bool finished)
{
    // No termination question: the termination clean-up clears the waveform, which ends the
    // request whose completion calls this, and no request starts after it.
    if (!samples && !finished) {
        return;
    }
    presentWaveformSamples(
        samples, analysisLayout, requestedLayout, m_waveformState->waveformPlaybackChannelIndex(), progress);
    if (finished) {
        refreshInterface();
    }
}

// The displayed samples depend on the player's gain as well as on the raw ones, so this has to run
// after either changes. The raw samples stay in the state, which is why no new load is needed.
void MVMainWindowController::updateDisplayedWaveformSamplesFromRawWaveformIfNeeded()
{
    m_waveformState->rebuildDisplayedWaveformSamples(
        MVGainControllerStateMake(m_player->isGainUnlocked(), m_player->gainDB()));
    if (m_waveformView) {
        m_waveformView->setWaveformChannelLayout(m_waveformState->displayedWaveformChannelLayout());
        m_waveformView->setWaveformSamples(m_waveformState->waveformSamples());
    }
}

// Three cases follow: samples of the loaded file are rearranged in place, a loaded file without
// usable samples is requested again, and with no file only the empty view takes the layout.
void MVMainWindowController::waveformChannelLayoutDidChange(std::optional<int64_t> layoutValue)
{
    const int64_t layout
        = layoutValue ? MVNormalizedWaveformChannelLayout(*layoutValue) : MVStoredWaveformChannelLayout();
    m_waveformState->updateRequestedWaveformChannelLayout(layout);
    const std::optional<MVURL> current = m_player->currentURL();
    const MVWaveformSamples& raw = m_waveformState->rawWaveformSamples();
    if (current && current == m_waveformState->waveformURL() && raw && !raw->empty()) {
        // The analysis layout does not depend on the requested one: no new analysis.
        updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
        if (m_waveformView) {
            m_waveformView->setLoadingProgress(m_waveformState->waveformLoadingProgress());
        }
        refreshInterface();
        return;
    }
    if (current) {
        const MVPlaylistItemPtr item = currentPlaybackItem();
        // Without a playlist item there is no channel choice, which is passed on as MVNotFound.
        requestWaveformForURL(current, item ? item->playbackChannelIndex() : MVNotFound);
        return;
    }
    if (m_waveformView) {
        m_waveformView->setWaveformChannelLayout(layout == 2 ? 0 : layout);
        m_waveformView->setWaveformSamples(nullptr);
        m_waveformView->setLoadingProgress(0);
    }
}

// The preview and any drag end before the values are reset, so that an interaction with the old
// file cannot carry on over the emptied view.
void MVMainWindowController::clearWaveform()
{
    stopWaveformLiveScrubPreview();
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
    m_lastKnownPlaybackTime = 0;
}

// Markers come from a cached key analysis only; nothing is analysed here. Each exit clears them,
// so those of the previous track never remain. The view's media duration must be set first, since
// without it no markers are shown.
void MVMainWindowController::refreshWaveformKeyModulationMarkers()
{
    if (!m_waveformView) {
        return;
    }
    const MVPlaylistItemPtr item = currentPlaybackItem();
    if (!m_player->currentURL() || !(m_waveformView->mediaDuration() > 0) || !item || !item->isPlayable()) {
        m_waveformView->setKeyModulationMarkers({});
        return;
    }
    const std::shared_ptr<const MVKeyAnalysisResult> result
        = MVKeyCacheStore::sharedStore().cachedResultForFileURL(item->resolvedFileURL(), item->metadataSignature(),
            item->playbackChannelIndex(), MVKeyAnalyzer::algorithmVersion());
    if (!result) {
        m_waveformView->setKeyModulationMarkers({});
        return;
    }
    const MVWaveformKeyResult converted = MVWaveformKeyResultForKeyAnalysisResult(*result);
    m_waveformView->setKeyModulationMarkers(MVWaveformMarkersForKeyResult(&converted));
}

void MVMainWindowController::commitWaveformSeekToTime(double seconds)
{
    if (m_preparingForTermination) {
        return;
    }
    stopWaveformLiveScrubPreview();
    const double duration = m_player->duration();
    // The start of the animation is taken from the last known time, so it has to be worked out
    // before that time is overwritten below. With a duration of 200, a last time of 50 and a seek
    // to 250, the animation runs from 0.25 to 1.0 and the player seeks to 200. With no duration,
    // both ends are equal and the time is 0.
    const double viewProgress = m_waveformView ? m_waveformView->progress() : 0.0;
    const double from = duration > 0 ? clampedUnit(m_lastKnownPlaybackTime / duration) : viewProgress;
    const double to = duration > 0 ? clampedUnit(seconds / duration) : from;
    const double time = duration > 0 && std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration) : 0.0;
    m_lastKnownPlaybackTime = time;
    // Set before the seek is issued, so that a report arriving during the call already finds it.
    m_awaitingSeekReport = duration > 0;
    if (m_waveformView) {
        m_waveformView->setProgress(to);
    }
    MVUpdateLabelTextIfNeeded(m_timeLabel, MVTimeFormatter::stringFromTimeInterval(time, true));
    m_player->seekToTime(time);
    if (m_waveformView) {
        m_waveformView->animateSeekTransition(from, to);
    }
    refreshInterface();
}

void MVMainWindowController::waveformViewChanged(MVWaveformView* view)
{
    handleWaveformInteractionRequestFromView(view != nullptr ? view : m_waveformView.data());
}

void MVMainWindowController::handleWaveformInteractionRequestFromView(MVWaveformView* view)
{
    if (view == nullptr) {
        view = m_waveformView;
    }
    const double duration = m_player->duration();
    // The negated test also turns away a NaN duration, so the division in the bookkeeping below
    // has a positive divisor.
    if (view == nullptr || !(duration > 0)) {
        return;
    }
    const double interaction = view->interactionTime();
    const double time = std::isfinite(interaction) ? std::clamp(interaction, 0.0, duration) : 0.0;
    // Shared by the scrub phases only. A plain seek must not run it, because
    // commitWaveformSeekToTime still needs the old playback time as the start of its animation.
    auto bookkeeping = [&] {
        m_lastKnownPlaybackTime = time;
        view->setProgress(time / duration);
        MVUpdateLabelTextIfNeeded(m_timeLabel, MVTimeFormatter::stringFromTimeInterval(time, true));
    };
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
        // The time and progress are stored before the scrub ends, because ending it refreshes the
        // interface.
        bookkeeping();
        endWaveformLiveScrubAtTime(time, m_waveformLiveScrubResumePlaybackPending);
        break;
    default:
        commitWaveformSeekToTime(time);
        break;
    }
}

void MVMainWindowController::beginWaveformLiveScrubAtTime(double seconds, double velocity)
{
    // Noted before the preview begins, since the preview may change the player's state; the
    // release uses it to decide whether to resume.
    m_waveformLiveScrubResumePlaybackPending = m_player->state() == MVAudioPlayerStatePlaying;
    if (!m_player->beginLiveScrubPreviewAtTime(seconds, velocity)) {
        // Abandoned silently; the release still seeks.
        m_waveformLiveScrubResumePlaybackPending = false;
        m_player->stopLiveScrubPreview();
    }
}

void MVMainWindowController::updateWaveformLiveScrubAtTime(double seconds, double velocity)
{
    m_player->updateLiveScrubPreviewToTime(seconds, velocity);
}

void MVMainWindowController::endWaveformLiveScrubAtTime(double seconds, bool resumePlayback)
{
    const double duration = m_player->duration();
    m_lastKnownPlaybackTime = duration > 0 && std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration) : 0.0;
    m_awaitingSeekReport = duration > 0;
    m_player->endLiveScrubPreviewSeekingToTime(seconds, resumePlayback);
    // Cleared once the player has been told whether to resume, so the answer cannot leak into the
    // next scrub.
    m_waveformLiveScrubResumePlaybackPending = false;
    refreshInterface();
}

// Dropping the pending resume along with the preview keeps a later end of scrub from restarting
// playback on its account.
void MVMainWindowController::stopWaveformLiveScrubPreview()
{
    m_waveformLiveScrubResumePlaybackPending = false;
    m_player->stopLiveScrubPreview();
}

// Ends a drag from outside the view, at the place it had reached. If no drag is running or the
// duration is unknown, it stops the preview and cancels the interaction without seeking.
void MVMainWindowController::finishWaveformInteractionIfNeededPreservingPlaybackState(bool preservePlaybackState)
{
    const double duration = m_player->duration();
    if (!m_waveformView || !(duration > 0) || !m_waveformView->isScrubbing()) {
        stopWaveformLiveScrubPreview();
        if (m_waveformView) {
            m_waveformView->cancelInteraction();
        }
        return;
    }
    const double interaction = m_waveformView->interactionTime();
    // An interaction time that is zero, negative or NaN falls back to the view's progress: 0.25 of
    // 240 seconds gives 60. Both are read before the interaction is cancelled below.
    double time = interaction > 0 ? interaction : m_waveformView->progress() * duration;
    time = std::isfinite(time) ? std::clamp(time, 0.0, duration) : 0.0;
    m_waveformView->cancelInteraction();
    endWaveformLiveScrubAtTime(time, preservePlaybackState);
}

// Unlike normal playback, the shuttle moves the progress without asking whether the view is being
// scrubbed. An unknown duration changes nothing, which also avoids dividing by zero.
void MVMainWindowController::presentWaveformShuttleTime(double seconds, double duration)
{
    if (m_waveformView && duration > 0) {
        m_waveformView->setMediaDuration(duration);
        m_waveformView->setEnabled(m_player->currentURL().has_value());
        m_waveformView->setProgress(seconds / duration);
    }
}

void MVMainWindowController::presentWaveformPlaybackTime(double seconds, double duration)
{
    if (!m_waveformView) {
        return;
    }
    m_waveformView->setMediaDuration(duration);
    m_waveformView->setEnabled(m_player->currentURL().has_value() && duration > 0);
    // During a drag the pointer owns the position; playback reports would pull it back. Duration
    // and enabled state are updated all the same.
    if (!m_waveformView->isScrubbing()) {
        m_waveformView->setProgress(duration > 0 ? seconds / duration : 0);
    }
}

std::string MVMainWindowController::mv_waveformLoadingStatusSuffix(const std::string& status) const
{
    const MVMainWindowWaveformState& state = *m_waveformState;
    const std::optional<MVURL> current = m_player->currentURL();
    const double progress = state.waveformLoadingProgress();
    // The percentage is added only while the loaded file's own waveform is partly done; at 0, at 1
    // or for another file's waveform the status comes back unchanged.
    if (!current || current != state.waveformURL() || !(progress > 0) || progress >= 1) {
        return status;
    }
    // Rounded to the nearest whole percent, so 0.426 reads 43 and 0.996 already reads 100.
    return MVLocalizedFormat("%@ · 波形加载 %ld%%", "%@ · Waveform %ld%%", status, long(std::llround(progress * 100)));
}
