#pragma once

// The main window's control panel and transport: builds the panel into the host the window's shell
// supplies (title and analysis row, status line, toolbar grid, transport, playback mode, volume and
// gain, cover, timeline), and shows the player's state on its own controls: the transport buttons'
// enabling and the play or pause symbol, the seek steps, the playback mode, the volume and the gain
// stage, and the status line under the title. Volume, mute and the gain lock are its commands;
// playing, pausing, navigation and the playback mode belong to others, which it asks through its
// signals. The parts of the panel that others present (the title and analysis row, the timeline,
// the cover) are handed to the host as they are built. GUI thread only; the host, the termination,
// the status sources, the working set, the player, the hover help, toolbar and inline editor presenters outlive it.

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "library/MVPlaylist.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/controls/MVSymbolImages.h"

class MVAudioPlayer;
class MVInterfaceClock;
class MVMainWindowHoverHelpPresenter;
class MVMainWindowInlineEditorPresenter;
class MVMainWindowToolbarPresenter;
class MVPlaylistWorkingSet;
class MVWindowTermination;
struct MVControlPanelTimelineRow;
struct MVControlPanelTitleBlock;
struct MVInterfacePanelTextViews;

// The last symbol applied to each button whose symbol follows the state, so an unchanged
// symbol is not applied again. None and 0 at first: the first presentation applies all three.
struct MVMainWindowSymbolPresentationCache {
    std::optional<std::string> lastVolumeSymbolName;
    double lastVolumeSymbolPointSize = 0;
    std::optional<std::string> lastGainLockSymbolName;
    double lastGainLockSymbolPointSize = 0;
    bool lastGainLockSymbolUsesAccentTint = false;
    std::optional<std::string> lastPlaybackModeSymbolName;
};

// The volume the mute toggle restores: the last one above 0.0001 that the volume setter saw
// (the launch volume at construction).
struct MVMainWindowVolumeState {
    float lastNonZeroVolumeBeforeMute = 1.0f;
};

// What the transport shows of the playlists: the selected one and the one navigation moves in
// (the playing one, else the selected one).
struct MVMainWindowControlPanelPlaylistState {
    bool hasSelectedPlaylist = false;
    int64_t selectedPlaybackMode = 0;
    bool selectedPlaylistPlayable = false;
    bool navigationPlaylistPlayable = false;
};

class MVMainWindowControlPanelPresenterHost {
public:
    virtual ~MVMainWindowControlPanelPresenterHost() = default;
    // The costly part of the volume presentation (its symbol) waits for the window's first showing.
    virtual bool controlPanelWindowWasPresented() const = 0;
    // The whole window again, after a volume change or a help text that needs it.
    virtual void controlPanelRefreshInterface() = 0;
    // The window's one way to lock or unlock the gain stage.
    virtual void controlPanelApplyGainUnlocked(bool unlocked, float gainDB) = 0;
    // The parts others present, as they are built into `host`: the title, analysis row and
    // status line; the timeline row (its duration cell and row are the panel's record already);
    // the cover block, which the host builds.
    virtual void controlPanelDidBuildTitleBlock(const MVControlPanelTitleBlock& block, QWidget* host) = 0;
    virtual void controlPanelDidBuildTimelineRow(const MVControlPanelTimelineRow& row) = 0;
    virtual QWidget* controlPanelBuildCoverArtworkBlock(QWidget* host) = 0;
    // The search row, when the panel is built before the sidebar.
    virtual void controlPanelEnsureTrackSearchInterface() = 0;
};

// The status line's sources besides the hover help, the player and the working set (the selected
// playlist, whose size shows when nothing else does): the text of a running operation (none when
// none runs), whether the launch's primed title stands alone until the player says something,
// and the status with the waveform's loading percentage added. The window's is
// MVMainWindowStatusLineSources.
class MVMainWindowControlPanelStatusSources {
public:
    virtual ~MVMainWindowControlPanelStatusSources() = default;
    virtual std::optional<std::string> controlPanelOperationStatusText() const = 0;
    virtual bool controlPanelHoldsStatusPlaceholder() const = 0;
    virtual std::string controlPanelStatusWithWaveformLoading(const std::string& status) const = 0;
};

class MVMainWindowControlPanelPresenter : public QObject {
    Q_OBJECT

public:
    MVMainWindowControlPanelPresenter(MVMainWindowControlPanelPresenterHost& host,
        const MVMainWindowControlPanelStatusSources& statusSources, const MVWindowTermination& termination,
        const MVPlaylistWorkingSet& workingSet, std::shared_ptr<MVAudioPlayer> player,
        std::shared_ptr<MVInterfaceClock> clock, MVMainWindowHoverHelpPresenter& hoverHelp,
        MVMainWindowToolbarPresenter& toolbar, MVMainWindowInlineEditorPresenter& inlineEditors,
        QObject* parent = nullptr);
    ~MVMainWindowControlPanelPresenter() override;

    // Builds the whole panel into the host once; nothing without a host or once built.
    void configureControlPanelShellIfNeeded(QWidget* host);
    // The deferred assembly's entry: the same, found built the second time.
    void configureControlPanel(QWidget* host);
    // The panel's views; every entry null until built.
    MVMainWindowControlPanelViews& controlPanelViews() { return m_views; }
    const MVMainWindowControlPanelViews& controlPanelViews() const { return m_views; }

    // ---- Presentation ----
    // The volume, the gain stage and the transport from the player and `playlists`; the
    // symbols of the gain lock and the playback mode only when `expensive`.
    void refreshControlPanelAllowExpensivePresentationUpdates(
        const MVMainWindowControlPanelPlaylistState& playlists, bool expensive);
    // The volume slider and texts; its symbol only when `expensive`.
    void refreshVolumePresentationAllowExpensivePresentationUpdates(bool expensive);
    // The two seek buttons' symbols, labels and hover help for the stored steps (again whenever
    // the steps' preferences change).
    void updateTransportSeekButtonPresentation();
    // The gain lock is drawn again on the next refresh (a new accent or language).
    void invalidateGainLockSymbol() { m_symbolCache.lastGainLockSymbolName.reset(); }
    const MVMainWindowSymbolPresentationCache& symbolPresentationCache() const { return m_symbolCache; }
    // The transport's entries of the texts that follow the interface language.
    void addLocalizedTextViews(MVInterfacePanelTextViews& views);

    // ---- Volume and gain ----
    // The one entry for every volume change: clamped, remembered for mute and the next launch.
    void applyVolumeGain(double gain);
    void volumeChanged();
    void gainChanged();
    void toggleMute();
    void toggleGainLock();
    // The player's volume notification: another player's is ignored.
    void audioPlayerVolumeDidChange(const MVNotification& notification);
    MVMainWindowVolumeState& volumeState() { return m_volumeState; }

    // ---- The status line ----
    // The hover help's text while one shows, else a running operation's, the player's status,
    // and without one the selected playlist's size (or "Ready."). Null until built.
    void refreshPlaybackStatusLabel();
    QLabel* playbackStatusLabel() const { return m_statusLabel; }
    uint64_t playbackStatusLabelRefreshCount() const { return m_statusRefreshCount; }

signals:
    // The transport's buttons, for whoever plays and navigates.
    void previousTrackRequested();
    void rewindJumpRequested();
    void playPauseRequested();
    void forwardJumpRequested();
    void nextTrackRequested();
    void playbackModeCycleRequested();
    // A button's image was replaced (with its cross-fade).
    void buttonImageDidChange(QAbstractButton* button);

private:
    void mv_buildTransportBlocks(QWidget* host);
    void mv_setHoverHelpText(QWidget* view, const std::string& text);
    void mv_applySymbolToButton(QAbstractButton* button, const std::string& symbolName, double pointSize,
        MVSymbolWeight weight, const std::string& description, const std::optional<QColor>& tint);
    // Replaces the button's image with a 0.12 s cross-fade; nothing when it is the same image.
    void mv_transitionButton(QAbstractButton* button, const QImage& image);

    MVMainWindowControlPanelPresenterHost& m_host;
    const MVMainWindowControlPanelStatusSources& m_statusSources;
    // Once termination began the volume notifications change nothing.
    const MVWindowTermination& m_termination;
    // The status line names the selected playlist's size.
    const MVPlaylistWorkingSet& m_workingSet;
    std::shared_ptr<MVAudioPlayer> m_player;
    std::shared_ptr<MVInterfaceClock> m_clock;
    MVMainWindowHoverHelpPresenter& m_hoverHelp;
    MVMainWindowToolbarPresenter& m_toolbar;
    MVMainWindowInlineEditorPresenter& m_inlineEditors;
    MVMainWindowControlPanelViews m_views;
    MVMainWindowSymbolPresentationCache m_symbolCache;
    MVMainWindowVolumeState m_volumeState;
    QPointer<QLabel> m_statusLabel;
    uint64_t m_statusRefreshCount = 0;
};
