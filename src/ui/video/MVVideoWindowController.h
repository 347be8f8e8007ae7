#pragma once

// The video window of the media the player plays: the picture, fitted with its shape kept,
// under two bands that fade in on mouse activity and out 1.35 s after it: a top band with the
// window's own close, minimise and zoom buttons and the title, and a bottom band with
// play/pause, the elapsed time, the seek slider, the duration and the volume. It follows the
// player (held weakly) and sends it transport commands; frames reach the view through the
// controller's renderer, which the player drives on its video queue.
//
// The files:
//   MVVideoWindowController.cpp           construction, geometry, presentation, window events,
//                                         preset drops, keys, closing
//   MVVideoWindowControllerTransport.cpp  the transport refresh, play/pause, volume, seeking,
//                                         the overlays' fades, the cursor and the refresh timer
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/MVAudioPlayerStatus.h"
#include "playback/MVVideoSessionSnapshot.h"
#include "services/MVKeyboardShortcut.h"
#include "ui/controls/MVAppearancePresetDrop.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/video/MVVideoWindowPresentationState.h"

class MVAudioPlayer;
class MVAccentSlider;
class MVInterfaceAnimation;
class MVDropHostingView;
class MVVideoOverlayBand;
class MVVideoRenderer;
class MVVideoSeekSlider;
class MVVideoTitleButton;
class MVVideoView;
class MVVideoWindow;
class QLabel;
class MVVideoCaptionView;
class QToolButton;
class QWidget;

inline constexpr char MVVideoWindowFrameAutosaveName[] = "MorvaneVideoWindowFrame";
inline constexpr double MVVideoControlsFadeInDuration = 0.16;
inline constexpr double MVVideoControlsFadeOutDuration = 0.28;
inline constexpr double MVVideoControlsHideDelay = 1.35;
inline constexpr double MVVideoTransportRefreshInterval = 1.0 / 30;

// What the main window offers the video window: its shortcuts and its video shuttle.
class MVVideoWindowShortcutHandler {
public:
    virtual ~MVVideoWindowShortcutHandler() = default;
    // True when the event was consumed.
    virtual bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* window) = 0;
    virtual void stopVideoShuttleIfNeeded() = 0;
    virtual bool isVideoShuttleActive() const = 0;
    virtual double videoShuttlePresentationTime() const = 0;
};

class MVVideoWindowController : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::shared_ptr<MVInterfaceClock> clock; // none: the system clock
        // The visible frame of the window's screen; none: the screen's available geometry.
        std::function<QRectF()> visibleFrameProvider;
        // Shows the warning of a failed preset import; none: a modal message box.
        MVAlertPresenter alertPresenter;
    };

    explicit MVVideoWindowController(const std::shared_ptr<MVAudioPlayer>& player);
    MVVideoWindowController(const std::shared_ptr<MVAudioPlayer>& player, Options options);
    ~MVVideoWindowController() override;

    // Held weakly: the main window outlives the controller or clears it first.
    void setShortcutCommandHandler(MVVideoWindowShortcutHandler* handler) { m_shortcutHandler = handler; }

    MVVideoWindow* window() const { return m_window; }
    MVVideoView* videoView() const { return m_videoView; }
    MVVideoOverlayBand* controlsOverlayView() const { return m_bottomBand; }
    QLabel* windowTitleLabel() const { return m_titleLabel; }
    QToolButton* playPauseButton() const { return m_playPauseButton; }
    MVVideoSeekSlider* seekSlider() const { return m_seekSlider; }
    MVAccentSlider* volumeSlider() const { return m_volumeSlider; }
    QLabel* currentTimeLabel() const { return m_currentTimeLabel; }
    QLabel* durationLabel() const { return m_durationLabel; }
    MVDropHostingView* contentView() const { return m_contentView; }
    const MVVideoWindowPresentationState& presentationState() const { return m_state; }
    // The symbol the play/pause button shows ("play.fill" or "pause.fill").
    const std::string& playPauseSymbolName() const { return m_playPauseSymbol; }

    // ---- Presentation ----
    // `activate`: the window takes the keyboard focus (a video the user opened); a video that
    // started by itself (the next track) shows without taking it.
    void showVideoWindow(bool activate = true);
    void refreshFromAudioPlayer();
    // The main window passes on each state report of the player: a committed seek that the
    // report overtook no longer holds the slider, then everything refreshes.
    void audioPlayerDidReportState();
    void refreshVideoSessionPresentationFromAudioPlayer();
    void applyVideoSessionSnapshot(const MVVideoSessionSnapshotPtr& snapshot);
    void ensureVideoRendererAttached();
    void applyAppearancePresetFromURL(const MVURL& url);
    bool handleVideoWindowShortcutKeyEvent(const MVKeyEvent& event);
    void toggleFullScreen();
    bool isFullScreen() const;
    // The window the video window first opens beside (the main window); held weakly. Without
    // one, or with a stored frame, the old rules hold. The video window stays above it: each
    // time it becomes active (a click on it) the video window, when shown, is raised over it.
    // (A window-manager transient would do the same, but openbox then minimizes the two together.)
    void setPlacementAnchor(QWidget* anchor);
    // The parts of the anchor that the window should leave in view where it cannot open beside
    // it (the list and the transport), in screen coordinates.
    void setPlacementKeepVisibleProvider(std::function<std::vector<QRect>()> provider)
    {
        m_placementKeepVisible = std::move(provider);
    }
    // The current subtitle cue; drawn over the picture while the window is full screen, where
    // no other window can show above it (laid out once per cue and size). Empty for none.
    void setSubtitleText(const std::string& text);
    MVVideoCaptionView* fullScreenCaptionView() const { return m_subtitleCaption; }

    // ---- Window events (MVVideoWindow) ----
    void windowDidResize();
    void windowDidChangeFullScreen();
    void windowDidChangeBackingProperties();
    void windowDidMoveOrResize();
    void windowWillClose();
    // Shown, hidden, minimized or restored.
    void windowDidChangeVisibility() { emit windowVisibilityDidChange(); }
    // On the screen as the user sees it: shown and not minimized.
    bool isWindowOnScreen() const;

    // ---- Transport (MVVideoWindowControllerTransport.cpp) ----
    void refreshTransportUIFromAudioPlayer();
    void togglePlayback();
    void beginSeekSliderInteraction();
    void endSeekSliderInteraction();
    void handleVideoWindowMouseActivity();
    bool isCursorHidden() const { return m_cursorHidden; }
    // The bands that exist, top first.
    std::vector<MVVideoOverlayBand*> immersiveOverlayViews() const;

signals:
    // The window came on the screen or left it (shown, closed, minimized, restored); the main
    // window's video command and toolbar slot follow it.
    void windowVisibilityDidChange();

private:
    // Its own steps: the window's geometry, the transport and the overlays.
    void updateWindowFrameForVideoContentSize(MVVideoSize size);
    void updateVideoPresentationGeometry();
    void installTrafficLightButtonsIfNeeded();
    void refreshPlayPauseButtonForState(MVAudioPlayerState state);
    void volumeSliderChanged();
    void seekSliderChanged();
    void showControlsOverlayAndScheduleHide();
    void hideControlsOverlayIfPossible();
    void hideCursorIfNativeFullScreenAndIdle();
    void updateTransportRefreshTimerState();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mv_layout();
    void mv_layoutSubtitleCaption();
    void mv_buildWindow();
    void mv_buildControls();
    void mv_restoreWindowFrame();
    void mv_placeBesideAnchor();
    void mv_saveWindowFrame() const;
    QRectF mv_visibleFrame() const;
    double mv_displayTime(const std::shared_ptr<MVAudioPlayer>& player, double duration) const;
    double mv_seekTarget(const std::shared_ptr<MVAudioPlayer>& player) const;
    void mv_commitSeek(double target);
    void mv_animateOverlays(double target, double duration, std::function<void()> completion);
    void mv_showCursor();
    void mv_retireTimer(std::unique_ptr<MVInterfaceTimer>& timer);

    std::weak_ptr<MVAudioPlayer> m_player;
    std::shared_ptr<MVInterfaceClock> m_clock;
    std::function<QRectF()> m_visibleFrameProvider;
    MVAlertPresenter m_alertPresenter;
    MVVideoWindowShortcutHandler* m_shortcutHandler = nullptr;
    MVVideoWindowPresentationState m_state;
    std::shared_ptr<MVVideoRenderer> m_renderer;

    MVVideoWindow* m_window = nullptr;
    MVDropHostingView* m_contentView = nullptr;
    MVVideoView* m_videoView = nullptr;
    MVVideoOverlayBand* m_topBand = nullptr;
    QWidget* m_trafficLightHost = nullptr;
    std::vector<MVVideoTitleButton*> m_titleButtons;
    QLabel* m_titleLabel = nullptr;
    MVVideoOverlayBand* m_bottomBand = nullptr;
    QToolButton* m_playPauseButton = nullptr;
    MVVideoSeekSlider* m_seekSlider = nullptr;
    QLabel* m_currentTimeLabel = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLabel* m_volumeIcon = nullptr;
    MVAccentSlider* m_volumeSlider = nullptr;
    std::string m_playPauseSymbol;
    MVVideoCaptionView* m_subtitleCaption = nullptr;
    QPointer<QWidget> m_placementAnchor;
    std::function<std::vector<QRect>()> m_placementKeepVisible;

    std::unique_ptr<MVInterfaceAnimation> m_overlayFade;
    // Timers stopped, perhaps from inside their own handler; freed on the next event loop turn.
    std::vector<std::unique_ptr<MVInterfaceTimer>> m_spentTimers;
    bool m_cursorHidden = false;
    bool m_hasShownWindow = false;
    bool m_restoredFrame = false;
    // Counts the seeks committed from the slider; a completion of an older one does nothing.
    uint64_t m_seekCommitGeneration = 0;
};
