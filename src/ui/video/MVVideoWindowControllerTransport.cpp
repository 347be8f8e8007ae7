// The video window's transport: mirroring the player in the bottom band, play/pause, volume,
// seeking with the slider (a frame preview while dragging, one seek on release), the overlay
// fades, the cursor in full screen and the 1/30 s refresh while the video plays.

#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QToolButton>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVTimeFormatter.h"
#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/video/MVVideoOverlayBand.h"
#include "ui/video/MVVideoSeekSlider.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

// The fade-out's completion counts a band at or below this alpha as gone, so a small rounding
// remainder doesn't keep it on the screen.
constexpr double kFadedOutAlpha = 0.001;

// NaN is answered first because std::clamp would hand it straight back. A negative duration is
// raised to 0, since std::clamp needs its lower bound not to exceed its upper one. In a 120 s
// video, 130 gives 120 and -3 gives 0.
double clampedTime(double seconds, double duration)
{
    if (std::isnan(seconds)) {
        return 0;
    }
    return std::clamp(seconds, 0.0, std::max(duration, 0.0));
}

QString timeText(double seconds)
{
    return QString::fromStdString(MVTimeFormatter::stringFromTimeInterval(seconds, true));
}

} // namespace

// Picks one of three sources: the shuttle's time wins over the slider's value during a drag, and
// that wins over the player's clock. The test is written as !(duration > 0) so that a NaN duration
// is refused along with zero and negative ones.
double MVVideoWindowController::mv_displayTime(const std::shared_ptr<MVAudioPlayer>& player, double duration) const
{
    if (!player || !(duration > 0)) {
        return 0;
    }
    double time = m_state.seekSliderInteractionActive ? m_seekSlider->doubleValue() : player->currentTime();
    if (m_shortcutHandler != nullptr && m_shortcutHandler->isVideoShuttleActive()) {
        time = m_shortcutHandler->videoShuttlePresentationTime();
    }
    return clampedTime(time, duration);
}

// The clamp matters for very short media: the slider's range is at least 1 s long, so in a 0.4 s
// clip a slider at 1 must still give 0.4.
double MVVideoWindowController::mv_seekTarget(const std::shared_ptr<MVAudioPlayer>& player) const
{
    return clampedTime(m_seekSlider->doubleValue(), player ? player->duration() : 0);
}

void MVVideoWindowController::refreshTransportUIFromAudioPlayer()
{
    const auto player = m_player.lock();
    const MVVideoSessionSnapshotPtr snapshot = player ? player->currentVideoSessionSnapshot() : nullptr;
    const double duration = player ? player->duration() : 0;
    const double displayTime = mv_displayTime(player, duration);

    std::string title = player ? player->displayName() : std::string();
    if (title.empty()) {
        title = MVLocalizedPair("视频", "Video");
    }
    m_seekSlider->setEnabled(snapshot != nullptr && duration > 0);
    // The range never collapses: a duration of 0, or one that is not finite, gives 0 to 1.
    m_seekSlider->setDoubleRange(0, std::max(std::isfinite(duration) ? duration : 0.0, 1.0));
    // During a drag the slider is itself the source of displayTime, and while feedback is
    // suppressed it must keep its position. Only the slider is held back; the time labels below
    // are still written.
    if (!m_state.suppressSeekSliderFeedback && !m_state.seekSliderInteractionActive) {
        m_seekSlider->setDoubleValue(displayTime);
    }
    // A volume thumb that the user is holding is left alone, or the refresh would pull it back to
    // the player's value in the middle of the drag.
    if (player && !m_volumeSlider->isSliderDown()) {
        m_volumeSlider->setDoubleValue(player->volume());
    }
    m_currentTimeLabel->setText(timeText(displayTime));
    m_durationLabel->setText(timeText(duration));
    // While the output is gone the button offers play, as the main window's does.
    const MVAudioPlayerState shownState = !player                                    ? MVAudioPlayerStateNoMedia
        : player->isAwaitingOutput() && player->state() == MVAudioPlayerStatePlaying ? MVAudioPlayerStatePaused
                                                                                     : player->state();
    refreshPlayPauseButtonForState(shownState);
    m_window->setWindowTitle(QString::fromStdString(title));
    m_titleLabel->setText(QString::fromStdString(title));
}

// The refresh timer comes through here about 30 times a second, so the icon is drawn again only
// when the symbol differs from m_playPauseSymbol. The accessible texts are set before that early
// return and so are renewed on each call.
void MVVideoWindowController::refreshPlayPauseButtonForState(MVAudioPlayerState state)
{
    const bool playing = state == MVAudioPlayerStatePlaying;
    const std::string symbol = playing ? "pause.fill" : "play.fill";
    const std::string label = playing ? MVLocalizedPair("暂停", "Pause") : MVLocalizedPair("播放", "Play");
    m_playPauseButton->setAccessibleName(QString::fromStdString(label));
    m_playPauseButton->setAccessibleDescription(QString::fromStdString(label));
    if (symbol == m_playPauseSymbol) {
        return;
    }
    m_playPauseSymbol = symbol;
    const MVSymbolConfiguration configuration{18, MVSymbolWeight::Bold};
    const MVSymbolImage image = MVResolveCompatibleSymbolImage(
        symbol, label, &configuration, true, 0, 0, m_playPauseButton->devicePixelRatioF());
    // The tint needs an alpha channel, which this format has. A null image stays null, skips the
    // painter and leaves the button with an empty icon.
    QImage tinted = image.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!tinted.isNull()) {
        // White content tint over the picture.
        QPainter painter(&tinted);
        // SourceIn scales the white fill by the alpha already in the image, which keeps the
        // symbol's shape and soft edges. The default mode would paint a solid white rectangle.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), Qt::white);
    }
    m_playPauseButton->setIcon(QIcon(QPixmap::fromImage(tinted)));
    m_playPauseButton->setIconSize(image.size.toSize());
}

void MVVideoWindowController::togglePlayback()
{
    const auto player = m_player.lock();
    if (!player) {
        return;
    }
    if (player->state() == MVAudioPlayerStatePlaying) {
        // The completion may run after the controller is gone; the QPointer is then null and
        // nothing is touched. The refresh waits for the completion because the pause is
        // asynchronous, while the play path below refreshes at once.
        QPointer<MVVideoWindowController> self = this;
        player->pauseAsync([self] {
            if (self) {
                self->refreshFromAudioPlayer();
                self->showControlsOverlayAndScheduleHide();
            }
        });
        return;
    }
    player->play();
    refreshFromAudioPlayer();
    showControlsOverlayAndScheduleHide();
}

void MVVideoWindowController::volumeSliderChanged()
{
    const auto player = m_player.lock();
    if (!player) {
        return;
    }
    player->setVolumeLevel(MVNormalizedVolumeGain(static_cast<float>(m_volumeSlider->doubleValue())));
    // The stored preference and the slider both take the volume read back from the player, not the
    // value sent, so they agree with it even where normalising changed the number.
    MVStoreLastUsedVolumeGain(player->volume());
    m_volumeSlider->setDoubleValue(player->volume());
    showControlsOverlayAndScheduleHide();
}

void MVVideoWindowController::beginSeekSliderInteraction()
{
    const auto player = m_player.lock();
    // The state's own begin call stands last in the condition: without a player or a usable
    // duration it is not reached, and no drag is recorded.
    if (!player || !(player->duration() > 0) || !m_state.beginSeekSliderInteraction()) {
        return;
    }
    const double target = mv_seekTarget(player);
    player->beginVideoFramePreviewAtTime(target);
    m_currentTimeLabel->setText(timeText(target));
    // The refresh timer rests while the pointer holds the slider.
    updateTransportRefreshTimerState();
    showControlsOverlayAndScheduleHide();
}

void MVVideoWindowController::seekSliderChanged()
{
    const auto player = m_player.lock();
    if (!player || !(player->duration() > 0)) {
        return;
    }
    const double target = mv_seekTarget(player);
    // The label is written here directly, since the refresh timer that otherwise updates it rests
    // during a drag.
    m_currentTimeLabel->setText(timeText(target));
    if (m_state.seekSliderInteractionActive) {
        player->updateVideoFramePreviewToTime(target);
    } else {
        // Keyboard or accessibility: each change is a seek of its own.
        mv_commitSeek(target);
    }
    showControlsOverlayAndScheduleHide();
}

void MVVideoWindowController::endSeekSliderInteraction()
{
    const auto player = m_player.lock();
    // The drag is closed in the state before the duration is checked, so media that vanished
    // meanwhile cannot leave the interaction open. The preview is stopped on both of the paths
    // that follow.
    if (!player || !m_state.endSeekSliderInteraction()) {
        return;
    }
    player->stopVideoFramePreview();
    if (!(player->duration() > 0)) {
        // The media went away during the drag: there is nothing to seek in, and a commit
        // would never be answered, freezing the slider.
        refreshFromAudioPlayer();
        return;
    }
    // The target must be read before any refresh. The drag has already ended, so a refresh at this
    // point could write the player's old time into the slider, and the seek would go there.
    mv_commitSeek(mv_seekTarget(player));
    updateTransportRefreshTimerState();
}

void MVVideoWindowController::mv_commitSeek(double target)
{
    const auto player = m_player.lock();
    if (!player) {
        return;
    }
    // The commit is opened before the seek is sent, so that even a completion arriving at once
    // finds it open.
    m_state.beginSeekCommit();
    const uint64_t generation = ++m_seekCommitGeneration;
    QPointer<MVVideoWindowController> self = this;
    player->seekToTime(target, [self, generation] {
        if (!self) {
            return;
        }
        // With seeks 4 and 5 both under way, the completion of 4 finds the counter at 5 and leaves
        // the commit open; the completion of 5 finishes it. Both still refresh the window.
        if (generation == self->m_seekCommitGeneration) {
            self->m_state.finishSeekCommit();
        }
        self->refreshFromAudioPlayer();
        self->showControlsOverlayAndScheduleHide();
    });
}

void MVVideoWindowController::mv_retireTimer(std::unique_ptr<MVInterfaceTimer>& timer)
{
    if (!timer) {
        return;
    }
    // Stopped now, freed on the next turn of the event loop: the caller may be its handler.
    timer->invalidate();
    // The move leaves the caller's pointer null, so it can take a new timer straight away.
    m_spentTimers.push_back(std::move(timer));
    // The first queued call frees all the timers retired so far, and later ones may find the list
    // empty. With the controller as context object, Qt drops the call if the controller is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { m_spentTimers.clear(); }, Qt::QueuedConnection);
}

std::vector<MVVideoOverlayBand*> MVVideoWindowController::immersiveOverlayViews() const
{
    std::vector<MVVideoOverlayBand*> bands;
    for (MVVideoOverlayBand* band : {m_topBand, m_bottomBand}) {
        if (band != nullptr) {
            bands.push_back(band);
        }
    }
    return bands;
}

void MVVideoWindowController::handleVideoWindowMouseActivity()
{
    mv_showCursor();
    showControlsOverlayAndScheduleHide();
}

// Each call retires the pending hide timer and starts a new one, so steady activity keeps the
// bands up: with mouse moves at 0 s and 1.0 s, the fade-out begins at 2.35 s.
void MVVideoWindowController::showControlsOverlayAndScheduleHide()
{
    const std::vector<MVVideoOverlayBand*> bands = immersiveOverlayViews();
    if (bands.empty()) {
        return;
    }
    installTrafficLightButtonsIfNeeded();
    // An earlier fade-out may have hidden the bands, and a hidden widget shows nothing whatever
    // its alpha, so they are shown before the fade starts.
    for (MVVideoOverlayBand* band : bands) {
        band->show();
        band->raise();
    }
    mv_animateOverlays(1, MVVideoControlsFadeInDuration, nullptr);
    mv_retireTimer(m_state.controlsHideTimer);
    QPointer<MVVideoWindowController> self = this;
    m_state.controlsHideTimer = m_clock->scheduleTimer(MVVideoControlsHideDelay, false, [self] {
        if (self) {
            self->hideControlsOverlayIfPossible();
        }
    });
}

void MVVideoWindowController::hideControlsOverlayIfPossible()
{
    // This usually runs inside that timer's own handler, so the timer is retired and not destroyed
    // here, which would free the closure being executed.
    mv_retireTimer(m_state.controlsHideTimer);
    const std::vector<MVVideoOverlayBand*> bands = immersiveOverlayViews();
    const bool allHidden
        = std::all_of(bands.begin(), bands.end(), [](MVVideoOverlayBand* band) { return band->isHidden(); });
    if (bands.empty() || allHidden) {
        return;
    }
    QPointer<MVVideoWindowController> self = this;
    mv_animateOverlays(0, MVVideoControlsFadeOutDuration, [self] {
        if (!self) {
            return;
        }
        bool everyBandHidden = true;
        for (MVVideoOverlayBand* band : self->immersiveOverlayViews()) {
            if (band->overlayAlpha() <= kFadedOutAlpha) {
                band->hide();
            }
            everyBandHidden = everyBandHidden && band->isHidden();
        }
        // The cursor goes only after the last band has gone, so it doesn't vanish while controls
        // are still in view.
        if (everyBandHidden) {
            self->hideCursorIfNativeFullScreenAndIdle();
        }
    });
}

void MVVideoWindowController::mv_animateOverlays(double target, double duration, std::function<void()> completion)
{
    // A new fade takes over from wherever the bands are; the one it replaces never completes.
    std::vector<std::pair<QPointer<MVVideoOverlayBand>, double>> bands;
    for (MVVideoOverlayBand* band : immersiveOverlayViews()) {
        bands.emplace_back(band, band->overlayAlpha());
    }
    m_overlayFade->start(
        0, 1, duration, MVInterfaceAnimation::cubicBezier(0.42, 0, 0.58, 1),
        [bands, target](double progress) {
            for (const auto& [band, start] : bands) {
                if (band) {
                    band->setOverlayAlpha(start + (target - start) * progress);
                }
            }
        },
        std::move(completion));
}

void MVVideoWindowController::hideCursorIfNativeFullScreenAndIdle()
{
    if (!isFullScreen() || m_cursorHidden) {
        return;
    }
    // The flag pairs this with mv_showCursor, which restores the cursor only if it was hidden
    // here.
    m_cursorHidden = true;
    m_window->setCursor(Qt::BlankCursor);
}

void MVVideoWindowController::mv_showCursor()
{
    if (!m_cursorHidden) {
        return;
    }
    m_cursorHidden = false;
    if (m_window != nullptr) {
        m_window->unsetCursor();
    }
}

// Call this after a change in playback, visibility or dragging; it starts or retires the timer to
// match and may be called repeatedly.
void MVVideoWindowController::updateTransportRefreshTimerState()
{
    const auto player = m_player.lock();
    const bool shouldRun = player && m_window != nullptr
        && m_state.shouldRunTransportRefreshTimer(m_window->isVisible(), player->state());
    if (!shouldRun) {
        mv_retireTimer(m_state.transportRefreshTimer);
        return;
    }
    // A valid timer is kept, since scheduling again on each call would keep putting off its next
    // tick.
    if (m_state.transportRefreshTimer && m_state.transportRefreshTimer->isValid()) {
        return;
    }
    QPointer<MVVideoWindowController> self = this;
    m_state.transportRefreshTimer = m_clock->scheduleTimer(MVVideoTransportRefreshInterval, true, [self] {
        if (self) {
            self->refreshTransportUIFromAudioPlayer();
        }
    });
}
