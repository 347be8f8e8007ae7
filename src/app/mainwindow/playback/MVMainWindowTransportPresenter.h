#pragma once

// What the player's reports, a seek and the track table's selection touch short of the whole
// window. It hears the player's state and metadata reports itself (connected last, after the
// presenters that show them): a state alone redraws the transport (its buttons, the artwork and
// ZUNO Mode once the window was shown); an unload or a failure forgets the playing and the queued
// track; an ended track lets its successor load. Where the whole window must follow (what played
// was forgotten, nothing follows an ended track, new media's texts with no load on its way to show
// them) it asks for the window's one refresh. A seek or a finished waveform refreshes the
// timeline, the transport, the status lines and the desktop's position; a selection of the track
// table the status lines alone. GUI thread only; everything it is made with outlives it.

#include <QObject>
#include <memory>

#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "playback/MVAudioPlayerStatus.h"

class MVMainWindowAnalysisPresenter;
class MVMainWindowArtworkPresenter;
class MVMainWindowNowPlayingPresenter;
class MVMainWindowPlaybackPresenter;
class MVMainWindowTimelinePresenter;
class MVMainWindowVideoPresenter;
class MVPlaybackSession;
class MVPlaylistWorkingSet;
class MVTrackListSelection;
class MVWindowTermination;
struct MVMainWindowAppearanceState;

class MVMainWindowTransportPresenter : public QObject {
    Q_OBJECT

public:
    // What it reads: the termination, the window's record that it has been shown, ZUNO Mode,
    // the playlists, what plays and the selected playlist. What it drives: the presenters below.
    struct Sources {
        const MVWindowTermination& termination;
        const bool& windowPresented;
        const MVMainWindowAppearanceState& appearance;
        const MVPlaylistWorkingSet& workingSet;
        MVPlaybackSession& session;
        const MVTrackListSelection& selection;
    };
    struct Presenters {
        MVMainWindowPlaybackPresenter& playback;
        MVMainWindowTimelinePresenter& timeline;
        MVMainWindowControlPanelPresenter& controlPanel;
        MVMainWindowArtworkPresenter& artwork;
        MVMainWindowVideoPresenter& video;
        MVMainWindowNowPlayingPresenter& nowPlaying;
        MVMainWindowAnalysisPresenter& analysis;
    };
    MVMainWindowTransportPresenter(const Sources& sources, const Presenters& presenters, QObject* parent = nullptr);

    // What the transport reads of the playlists: the selected one, and the one it moves in (the
    // playing one, else the selected one).
    MVMainWindowControlPanelPlaylistState controlPanelPlaylistState() const;

    // ---- The player's reports ----
    void playerDidChangeState(MVAudioPlayerState state);
    // New media or new texts: a learnt length is kept with its row, a file with a picture brings
    // up the video window (one the next track brought leaves the keyboard where it is).
    void playerDidUpdateMetadata();

    // ---- Partial refreshes; none once termination began ----
    // The transport buttons and the artwork (ZUNO Mode moves only while playing).
    void refreshTransport();
    // What a seek or a waveform arriving touches: the timeline, the transport, the status lines
    // (key markers included) and the desktop's now-playing position.
    void refreshTimeline();
    // What shows the selected and the playing track's status: the analysis row's status, the
    // waveform's key markers and the status line.
    void refreshNowPlayingStatus();

signals:
    // The whole window follows (the window's one full refresh).
    void interfaceRefreshRequested();

private:
    void mv_playerDidFinishTrack();

    const Sources m_sources;
    const Presenters m_presenters;
};
