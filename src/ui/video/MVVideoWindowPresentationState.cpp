/*
 * Changes the window's state in steps that can be repeated: a timer is stopped before its pointer
 * is cleared, so a second call does nothing, and the drag flag set by the begin call holds
 * transport refreshes back until the matching end.
 */
#include "ui/video/MVVideoWindowPresentationState.h"

void MVVideoWindowPresentationState::resetVideoSessionPresentation()
{
    appliedAspectRatio = {};
    presentedVideoMediaURL.reset();
}

void MVVideoWindowPresentationState::invalidateControlsHideTimer()
{
    if (controlsHideTimer) {
        controlsHideTimer->invalidate();
        controlsHideTimer.reset();
    }
}

void MVVideoWindowPresentationState::invalidateTransportRefreshTimer()
{
    if (transportRefreshTimer) {
        transportRefreshTimer->invalidate();
        transportRefreshTimer.reset();
    }
}

bool MVVideoWindowPresentationState::beginSeekSliderInteraction()
{
    if (seekSliderInteractionActive) {
        return false;
    }
    seekSliderInteractionActive = true;
    return true;
}

bool MVVideoWindowPresentationState::endSeekSliderInteraction()
{
    // An end without a begin returns false, so a caller can act once per drag.
    if (!seekSliderInteractionActive) {
        return false;
    }
    seekSliderInteractionActive = false;
    return true;
}

bool MVVideoWindowPresentationState::shouldRunTransportRefreshTimer(
    bool windowVisible, MVAudioPlayerState playerState) const
{
    return windowVisible && playerState == MVAudioPlayerStatePlaying && !seekSliderInteractionActive;
}
