#pragma once

// The video window's bookkeeping: its two timers, the seek slider's drag and commit flags, the
// aspect ratio last applied, the media last presented and whether the renderer is attached.
// Plain state; the controller acts on it. GUI thread only.

#include <memory>
#include <optional>

#include "platform/MVURL.h"
#include "playback/MVAudioPlayerStatus.h"
#include "playback/MVVideoFrame.h"
#include "ui/controls/MVInterfaceClock.h"

class MVVideoWindowPresentationState {
public:
    std::unique_ptr<MVInterfaceTimer> controlsHideTimer;
    std::unique_ptr<MVInterfaceTimer> transportRefreshTimer;
    // A committed seek has not landed yet: transport refreshes leave the slider alone.
    bool suppressSeekSliderFeedback = false;
    // A mouse drag of the seek slider is running.
    bool seekSliderInteractionActive = false;
    MVVideoSize appliedAspectRatio;
    std::optional<MVURL> presentedVideoMediaURL;
    bool videoRendererAttached = false;

    // Forgets the applied ratio and the presented media; timers and flags stay.
    void resetVideoSessionPresentation();
    void invalidateControlsHideTimer();
    void invalidateTransportRefreshTimer();
    // False when a drag is already running; else marks one.
    bool beginSeekSliderInteraction();
    // False when no drag is running; else ends it.
    bool endSeekSliderInteraction();
    void beginSeekCommit() { suppressSeekSliderFeedback = true; }
    void finishSeekCommit() { suppressSeekSliderFeedback = false; }
    // Visible, playing (state 2) and no drag.
    bool shouldRunTransportRefreshTimer(bool windowVisible, MVAudioPlayerState playerState) const;
};
