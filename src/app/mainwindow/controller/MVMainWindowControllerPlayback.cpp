// The controller's side of playback: its wiring makes the playback presenter and answers what
// the presenter asks of the window (the track table's selection, the shown rows, the full
// refresh); the controller hands it the end of a track.

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"

#include <QTableView>

#include "library/MVPlaylist.h"
#include "library/MVTrackDisplayTitles.h"
#include "tracklist/MVPlaylistWorkingSet.h"

struct MVMainWindowController::Parts::PlaybackWiring final : Wiring, MVMainWindowPlaybackPresenterHost {
    explicit PlaybackWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    int64_t playbackCurrentTrackRow() const override { return m_controller.m_parts->selection->currentTrackIndex(); }

    void playbackSelectLoadedTrack(const MVPlaylistItemPtr& item, int64_t trackIndex, int64_t playlistIndex) override
    {
        MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
        const MVPlaylistPtr playlist = workingSet.playlistAtIndex(playlistIndex);
        const int64_t row = workingSet.visibleRowForTrackItem(item.get(), playlist.get());
        m_controller.m_parts->selection->applyProgrammaticTrackSelectionRow(row, trackIndex, playlistIndex);
        // The track that starts is scrolled into view, wherever it came from (a file handed
        // over, the next track).
        QTableView* table = m_controller.trackTable();
        if (table != nullptr && table->model() != nullptr && row != MVNotFound && row >= 0
            && row < table->model()->rowCount()) {
            table->scrollTo(table->model()->index(int(row), 0));
        }
    }

    void playbackApplyGainUnlocked(bool unlocked, float gainDB) override
    {
        m_controller.applyGainUnlocked(unlocked, gainDB);
    }

    void playbackDidLoad(const MVPlaylistItemPtr& item) override
    {
        m_controller.m_resolvedNowPlayingTitle = MVTrackDisplayTitleForPlaylistItem(item);
        m_controller.mv_storeLoadedDurationIfNeeded();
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
        wiring, m_termination, m_player, m_workingSet, m_playbackSession, *m_parts->timeline);
    m_parts->toolbar->setTuningForkState(m_parts->playback.get());
    // A row asked to play goes straight to the playback presenter.
    connect(m_parts->trackList.get(), &MVMainWindowTrackListPresenter::trackPlayRequested, m_parts->playback.get(),
        [playback = m_parts->playback.get()](int64_t trackIndex, int64_t playlistIndex) {
            playback->playTrackAtIndex(trackIndex, playlistIndex, true);
        });
    // A row's activation that could not play leaves the analysis row on the selected track.
    connect(m_parts->playback.get(), &MVMainWindowPlaybackPresenter::immediatePlaybackDidFail, this,
        [this] { analysisPresenter().refreshSelectedTempoTrackContextPresentation(); });
}

void MVMainWindowController::mv_playerDidFinishTrack()
{
    // The reference tone ends by itself; no track follows it. An end changes no row and no
    // selection: the panels show the stop.
    if (m_parts->playback->isTuningForkPlaybackLoaded()) {
        m_parts->video->syncVideoWindowPresentationAllowAutoShow(false);
        refreshInterface();
        return;
    }
    if (!m_parts->playback->continueAfterFinishedTrack()) {
        refreshInterface();
    }
}
