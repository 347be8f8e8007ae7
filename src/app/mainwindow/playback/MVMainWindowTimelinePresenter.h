#pragma once

// The control panel's now-playing title and timeline, and the waveform in it. The elapsed and
// duration texts and the waveform's progress follow the player on each playback tick (the 1/30 s
// interface timer while a track plays) and on each refresh of the window, setting a view only
// when its shown value changes; the desktop's now-playing information is asked for only when the
// whole elapsed second changes. A title change on the shown window cross-fades. The waveform of
// the playing file is analysed on the waveform state's queue, off this thread; its reports land
// here for the request they were made for and are dropped once another file or channel is asked
// for. Clicks and drags on the waveform seek the player, with a live preview while scrubbing.
// Where the timeline stands (`lastKnownPlaybackTime`) is kept here: while a seek is on its way
// the interface's own position leads.
// GUI thread only; the host, the termination, the shuttle, the player and the playback session
// outlive it.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/waveform/MVWaveformTypes.h"
#include "app/mainwindow/playback/MVPlaybackPositionMemory.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerStatus.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/mainwindow/MVMainWindowWaveformState.h"

class MVAudioPlayer;
class MVInlineEditableTextField;
class MVInterfaceClock;
class MVInterfaceTimer;
class MVMainWindowTransportShuttle;
class MVPlaybackSession;
class MVWindowTermination;
class MVWindowVisibilityWatcher;

// Sets the label's text only when it differs (none is the empty text).
void MVUpdateLabelTextIfNeeded(QLabel* label, const std::optional<std::string>& text);

class MVMainWindowTimelinePresenterHost {
public:
    virtual ~MVMainWindowTimelinePresenterHost() = default;
    // The main window once it has been presented and while it shows (null otherwise): title
    // changes fade only there.
    virtual QWidget* timelineShownMainWindow() const = 0;
    // Something the tick moves can be seen: a window it feeds (the main window, the subtitle
    // window, the video window) is shown and not minimized. Nothing is drawn or timed otherwise.
    virtual bool timelineSeenOnScreen() const = 0;
};

class MVMainWindowTimelinePresenter : public QObject, public MVPlaybackPositionMemory {
    Q_OBJECT

public:
    // While the jump keys' shuttle moves the video's picture, the player's clock still tells
    // where it was: the timeline asks the shuttle.
    MVMainWindowTimelinePresenter(MVMainWindowTimelinePresenterHost& host, const MVWindowTermination& termination,
        const MVMainWindowTransportShuttle& shuttle, std::shared_ptr<MVAudioPlayer> player,
        const MVPlaybackSession& session, std::shared_ptr<MVInterfaceClock> clock, QObject* parent = nullptr);
    ~MVMainWindowTimelinePresenter() override;

    // The control panel's views, once built: the title, the two time texts and the waveform,
    // whose clicks and drags then seek.
    void setTimelineViews(QLabel* title, QLabel* elapsed, QLabel* duration, MVWaveformView* waveform);
    // The elapsed time's editor: while it edits, the elapsed text stays as typed.
    void setCurrentTimeEditorField(MVInlineEditableTextField* field);
    // The window's full interface is assembled: from then on the tick may run.
    void setInterfaceAssembled(bool assembled) { m_interfaceAssembled = assembled; }
    QLabel* nowPlayingTitleLabel() const { return m_titleLabel; }
    QLabel* playbackTimeLabel() const { return m_timeLabel; }
    MVWaveformView* waveformView() const { return m_waveformView; }
    MVMainWindowWaveformState& waveformState() { return *m_waveformState; }

    // ---- The timeline ----
    // Where the timeline stands, in seconds of the media.
    double lastKnownPlaybackTime() const override { return m_lastKnownPlaybackTime; }
    void setLastKnownPlaybackTime(double seconds) override { m_lastKnownPlaybackTime = seconds; }
    // The player reported where a load, seek or stop left it: its position leads again.
    void playerDidReportPositionAtTime(double seconds);
    // The player reported a state: the position it leaves (the full length once finished,
    // the start once unloaded or failed; the shuttle's own while it moves the picture), the
    // timeline and its tick; a finish, unload or failure ends a scrub's preview, and an unload or
    // failure clears the waveform.
    void playerDidChangeState(MVAudioPlayerState state);
    // A seek to `seconds` was handed to the player; until it reports, the timeline shows where
    // the seek goes.
    void seekDidCommitAtTime(double seconds);
    // The jump keys' shuttle shows `seconds` (of `duration`) before any seek.
    void presentShuttleTime(double seconds, double duration);
    // The playback tick: the timeline while the player plays, else the tick stops.
    void refreshPlaybackTimeline();
    // The tick runs while the player plays, the full interface is assembled, something it moves
    // can be seen and termination has not begun; stopping it from within the tick is safe.
    void updatePlaybackTimelineTimerState();
    // A window was shown, hidden, minimized or restored: the tick sleeps while nothing it moves
    // can be seen; seen again, the timeline shows where playback stands now before the first
    // frame is drawn, and the tick runs on.
    void windowVisibilityDidChange();
    void startUITimer();
    void stopUITimer();
    bool uiTimerRunning() const { return m_uiTimer != nullptr; }
    uint64_t uiTimerStartCount() const { return m_uiTimerStarts; }
    void refreshPlaybackTimelineAllowPositionQuery(bool allowPositionQuery, bool updateNowPlayingInfo);
    // The elapsed time's editor closed: its text shows where playback stands again.
    void currentTimeEditingDidFinish() { refreshPlaybackTimelineAllowPositionQuery(true, false); }
    // The player's new media: its length shows before the window's refresh reads it.
    void playerDidUpdateMetadata() { refreshPlaybackTimelineAllowPositionQuery(false, false); }
    // The whole elapsed second last handed to the now-playing information (not-found for none).
    int64_t lastNowPlayingElapsedSecond() const { return m_lastNowPlayingElapsedSecond; }
    // How often the timeline asked the player where it is. Kept because only the count tells a
    // test that a refresh while paused never reaches into the playing audio for its position.
    uint64_t playbackPositionQueryCount() const { return m_playbackPositionQueryCount; }

    // ---- The now-playing title ----
    // Shows the title; a change on the shown window cross-fades (never the first real title
    // replacing the panel's placeholder).
    void updateNowPlayingTitlePresentation(const std::string& title);

    // ---- The waveform ----
    void requestWaveformForURL(const std::optional<MVURL>& url, int64_t selectedChannelIndex);
    void presentWaveformSamples(const MVWaveformSamples& samples, int64_t analysisLayout, int64_t requestedLayout,
        int64_t selectedChannelIndex, double progress);
    void presentWaveformLoadingProgress(double progress);
    void applyWaveformSamples(const MVWaveformSamples& samples, int64_t analysisLayout, int64_t requestedLayout,
        double progress, bool finished);
    // The shown samples again from the analysed ones (after a gain or layout change).
    void updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
    // The layout from the notification, else the stored one.
    void waveformChannelLayoutDidChange(std::optional<int64_t> layout);
    void clearWaveform();
    // The key timeline of the playing item's stored key result, none without one.
    void refreshWaveformKeyModulationMarkers();
    void commitWaveformSeekToTime(double seconds);
    void waveformViewChanged(MVWaveformView* view);
    void handleWaveformInteractionRequestFromView(MVWaveformView* view);
    void beginWaveformLiveScrubAtTime(double seconds, double velocity);
    void updateWaveformLiveScrubAtTime(double seconds, double velocity);
    void endWaveformLiveScrubAtTime(double seconds, bool resumePlayback);
    void stopWaveformLiveScrubPreview();
    // A scrub cut short (the window lost the keyboard) ends where it was last reported.
    void finishWaveformInteractionIfNeededPreservingPlaybackState(bool preservePlaybackState);
    // A scrub begun while playing resumes playback on release.
    bool waveformLiveScrubResumePlaybackPending() const { return m_waveformLiveScrubResumePlaybackPending; }
    // The status text with the loading percentage while the playing file's waveform loads.
    std::string waveformLoadingStatusSuffix(const std::string& status) const;

signals:
    // The timeline stands at `seconds` of the media after its refresh.
    void playbackTimelineDidRefreshAtPosition(double seconds);
    // The whole elapsed second changed: the desktop's now-playing information is due.
    void nowPlayingElapsedSecondDidChange();
    // The waveform's loading crossed a step of the status line's percentage.
    void waveformLoadingStatusDidChange();
    // A seek, a finished waveform or a failed analysis changes more than the timeline.
    void interfaceRefreshRequested();

private:
    void mv_observeWaveformChannelLayout();
    void mv_presentElapsedTime(double seconds);

    MVMainWindowTimelinePresenterHost& m_host;
    // Once termination began nothing is refreshed, requested or sought.
    const MVWindowTermination& m_termination;
    const MVMainWindowTransportShuttle& m_shuttle;
    std::shared_ptr<MVAudioPlayer> m_player;
    const MVPlaybackSession& m_session;
    std::shared_ptr<MVInterfaceClock> m_clock;
    std::unique_ptr<MVInterfaceTimer> m_uiTimer;
    std::unique_ptr<MVInterfaceTimer> m_spentUITimer;
    // Windows shown, hidden, minimized or restored start and stop the tick.
    std::unique_ptr<MVWindowVisibilityWatcher> m_visibility;
    uint64_t m_uiTimerStarts = 0;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_durationLabel;
    QPointer<MVInlineEditableTextField> m_currentTimeEditor;
    bool m_interfaceAssembled = false;
    QPointer<MVWaveformView> m_waveformView;
    std::shared_ptr<MVMainWindowWaveformState> m_waveformState;

    double m_lastKnownPlaybackTime = 0;
    // A seek was asked for and the player has not reported since.
    bool m_awaitingSeekReport = false;
    int64_t m_lastNowPlayingElapsedSecond = MVNotFound;
    uint64_t m_playbackPositionQueryCount = 0;
    bool m_waveformLiveScrubResumePlaybackPending = false;
};
