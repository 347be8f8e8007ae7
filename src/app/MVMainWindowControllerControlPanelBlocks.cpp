// The control panel's transport block and playback-mode block, connected to the controller's
// transport.

#include "app/MVMainWindowController.h"
#include "ui/panels/MVControlPanelTransportBlocks.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

namespace {

constexpr double kPlaybackModeBlockSymbolPointSize = 16.4;

} // namespace

void MVMainWindowController::mv_buildControlPanelTransportBlocks(QWidget* host)
{
    // The play button doubles as the mark that the blocks exist: a later call ends here, so the
    // host never gets a second set of views and no click is connected twice.
    if (host == nullptr || m_controlPanelViews.playPauseButton) {
        return;
    }
    // The hook is looked up each time the setter runs, so one installed later still takes effect
    // and a missing one leaves the text unset. The setter captures the bare controller, which must
    // outlive any copy that the blocks keep.
    const MVControlPanelHoverHelpSetter hoverHelp = [this](QWidget* view, const std::string& text) {
        if (m_refreshHooks.setHoverHelpText) {
            m_refreshHooks.setHoverHelpText(view, text);
        }
    };
    const MVControlPanelTransportBlock transport = MVMakeControlPanelTransportBlock(host, hoverHelp);
    // A hook that is set decides the symbol's size and weight; without one the mode button gets
    // 16.4 points at regular weight.
    const MVSymbolConfiguration modeConfiguration = m_refreshHooks.playbackModeButtonSymbolConfiguration
        ? m_refreshHooks.playbackModeButtonSymbolConfiguration()
        : MVSymbolConfiguration{kPlaybackModeBlockSymbolPointSize, MVSymbolWeight::Regular};
    const MVControlPanelPlaybackModeBlock mode
        = MVMakeControlPanelPlaybackModeBlock(host, modeConfiguration, hoverHelp);
    MVMainWindowControlPanelViews& views = m_controlPanelViews;
    views.transportBlock = transport.block;
    views.playbackModeHost = mode.host;
    views.previousButton = transport.previousButton;
    views.rewindSeekButton = transport.rewindSeekButton;
    views.playPauseButton = transport.playPauseButton;
    views.forwardSeekButton = transport.forwardSeekButton;
    views.nextButton = transport.nextButton;
    views.playbackModeButton = mode.button;
    // Passing the controller as the context object makes Qt drop these connections when it is
    // destroyed, so a button that lives longer cannot call into it.
    connect(transport.previousButton, &QToolButton::clicked, this, [this] { previousTrack(); });
    connect(transport.rewindSeekButton, &QToolButton::clicked, this, [this] { rewindTransportJump(); });
    connect(transport.playPauseButton, &QToolButton::clicked, this, [this] { togglePlayback(); });
    connect(transport.forwardSeekButton, &QToolButton::clicked, this, [this] { forwardTransportJump(); });
    connect(transport.nextButton, &QToolButton::clicked, this, [this] { nextTrack(); });
    connect(mode.button, &QToolButton::clicked, this, [this] { cycleSelectedPlaylistPlaybackMode(); });
}
