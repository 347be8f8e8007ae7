// The control panel's timeline and now-playing title: the elapsed and duration texts, the
// waveform's progress, the subtitles and the ZUNO Mode overlay follow the player on the 1/30 s
// interface timer while a track plays and once per interface refresh; the desktop's now-playing
// information is rewritten only when the whole elapsed second changes. A title change on the
// shown window cross-fades.

#include "app/MVMainWindowController.h"
#include "app/MVPlaybackTimeline.h"
#include "ui/controls/MVContentFadeTransition.h"
#include "ui/controls/MVInterfaceAnimation.h"

namespace {

constexpr double kNowPlayingTitleTransitionDuration = 0.24;
const char* const kNowPlayingTitleFadeKey = "MVNowPlayingTitleFade";

} // namespace

void MVMainWindowController::refreshPlaybackTimeline()
{
    if (!m_preparingForTermination && m_player->state() == MVAudioPlayerStatePlaying) {
        refreshPlaybackTimelineAllowPositionQuery(true, true);
    } else {
        stopUITimer();
    }
}

void MVMainWindowController::refreshPlaybackTimelineAllowPositionQuery(
    bool allowPositionQuery, bool updateNowPlayingInfo)
{
    if (m_preparingForTermination) {
        return;
    }
    MVPlaybackTimelineInput input;
    input.duration = m_player->duration();
    input.hasCurrentURL = m_player->currentURL().has_value();
    input.state = m_player->state();
    // While a seek is on its way, or the shuttle moves the picture, the interface's own position
    // leads: the player's clock still tells where it was.
    input.allowPositionQuery = allowPositionQuery && !m_awaitingSeekReport && !m_shuttle->isVideoShuttleActive();
    input.updateNowPlayingInfo = updateNowPlayingInfo;
    input.lastKnownPlaybackTime = m_lastKnownPlaybackTime;
    input.lastNowPlayingElapsedSecond = m_lastNowPlayingElapsedSecond;
    input.waveformIsScrubbing = m_waveformView && m_waveformView->isScrubbing();
    input.hasActiveCurrentTimeEditor
        = m_refreshHooks.hasActiveCurrentTimeEditor && m_refreshHooks.hasActiveCurrentTimeEditor();
    const MVPlaybackTimelineFrame frame = MVPlaybackTimelineFrameForInput(input, [this] {
        ++m_playbackPositionQueryCount;
        return m_player->currentTime();
    });
    m_lastKnownPlaybackTime = frame.lastKnownPlaybackTime;
    if (m_waveformView) {
        m_waveformView->setMediaDuration(frame.waveformMediaDuration);
        m_waveformView->setEnabled(frame.waveformEnabled);
        if (frame.waveformProgress) {
            m_waveformView->setProgress(*frame.waveformProgress);
        }
    }
    if (frame.elapsedText) {
        MVUpdateLabelTextIfNeeded(m_timeLabel, frame.elapsedText);
    }
    MVUpdateLabelTextIfNeeded(controlPanelViews().durationLabel, frame.durationText);
    emit playbackTimelineDidRefreshAtPosition(frame.position);
    if (m_refreshHooks.applyAudioReactiveSnapshot) {
        m_refreshHooks.applyAudioReactiveSnapshot(m_appearance.zunoModeEnabled
                ? std::optional<MVAudioPlayerReactiveSnapshot>(m_player->currentAudioReactiveSnapshot())
                : std::nullopt);
    }
    if (frame.nowPlayingElapsedSecond) {
        m_lastNowPlayingElapsedSecond = *frame.nowPlayingElapsedSecond;
        refreshNowPlayingInfo();
    }
}

void MVMainWindowController::updateNowPlayingTitlePresentation()
{
    const QString title = QString::fromStdString(m_resolvedNowPlayingTitle);
    if (!m_titleLabel) {
        return;
    }
    const QString current = m_titleLabel->text();
    if (current == title) {
        return;
    }
    QWidget* mainWindow = window();
    const bool animated = m_hasPresentedMainWindow && mainWindow != nullptr && mainWindow->isVisible()
        && m_titleLabel->window() == mainWindow && m_player->currentURL().has_value() && !current.isEmpty()
        && !title.isEmpty() && !m_titleLabel->property(MVControlPanelPlaceholderTextProperty).toBool();
    // The panel's first text is a placeholder: the first real title replaces it without a fade.
    m_titleLabel->setProperty(MVControlPanelPlaceholderTextProperty, false);
    if (animated) {
        MVContentFadeTransition::remove(m_titleLabel, kNowPlayingTitleFadeKey);
        MVContentFadeTransition::begin(m_titleLabel, kNowPlayingTitleFadeKey, kNowPlayingTitleTransitionDuration,
            MVInterfaceAnimation::cubicBezier(0.18, 0, 0.18, 1), m_interfaceClock);
        ++m_titleFadeCount;
    }
    m_titleLabel->setText(title);
}
