// The controller's side of playback: its wiring makes the playback presenter and answers what
// the presenter asks of the window (the gain stage, the error sheet, the full refresh). The
// presenter reads and sets the track table's selection itself, a row's play request reaches it
// directly, and the track list scrolls a loaded track's row into view at its word.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"

#include "library/MVPlaylist.h"
#include "library/MVTrackDisplayTitles.h"

struct MVMainWindowController::Parts::PlaybackWiring final : Wiring, MVMainWindowPlaybackPresenterHost {
    explicit PlaybackWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    void playbackApplyGainUnlocked(bool unlocked, float gainDB) override
    {
        m_controller.applyGainUnlocked(unlocked, gainDB);
    }

    void playbackDidLoad(const MVPlaylistItemPtr& item) override
    {
        m_controller.m_resolvedNowPlayingTitle = MVTrackDisplayTitleForPlaylistItem(item);
        m_controller.m_parts->playback->storeLoadedDurationIfNeeded();
        m_controller.refreshInterface();
    }

    void playbackRefreshInterface() override { m_controller.refreshInterface(); }
    void playbackShowError(const std::string& message) override { m_controller.showError(message); }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configurePlaybackPresenter()
{
    Parts::PlaybackWiring& wiring = m_parts->addWiring(std::make_unique<Parts::PlaybackWiring>(*this));
    m_parts->playback = std::make_unique<MVMainWindowPlaybackPresenter>(
        wiring, m_termination, m_player, m_workingSet, m_playbackSession, *m_parts->selection, *m_parts->timeline);
    MVMainWindowPlaybackPresenter* playback = m_parts->playback.get();
    using Playback = MVMainWindowPlaybackPresenter;
    // While set, the lengths learnt for the Temporary playlist's tracks ask for no save.
    playback->setPlaylistSaveHold(&m_playlistSavesHeld);
    m_parts->toolbar->setTuningForkState(playback);
    // A row asked to play goes straight to the playback presenter.
    MVMainWindowTrackListPresenter* trackList = m_parts->trackList.get();
    connect(trackList, &MVMainWindowTrackListPresenter::trackPlayRequested, playback, &Playback::playRequestedTrack);
    // The track that starts is scrolled into view, wherever it came from (a file handed over,
    // the next track).
    connect(playback, &Playback::loadedTrackRowSelected, trackList,
        &MVMainWindowTrackListPresenter::scrollTrackRowIntoView);
    // A row's activation that could not play leaves the analysis row on the selected track: the
    // analysis presenter follows it once made (MVMainWindowControllerAnalysis.cpp).
}
