#include "app/core/MVMainQueue.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVSecurityScopedAccess.h"
#include "platform/MVUserDefaults.h"

void MVMainWindowController::prepareForTerminationWithCompletion(std::function<void()> completion)
{
    if (m_termination.isPreparing()) {
        MVRunOnMainQueue(std::move(completion));
        return;
    }
    m_chrome->layout().persistCurrentWindowLayoutAsLastUsedPreference();
    m_termination.beginPreparing();
    mv_performSharedControllerShutdownCleanup();
    MVStoreLastUsedVolumeGain(m_player->volume());
    // The layout and volume just stored reach the file now, not in a coalesced write that
    // would land after the termination work (or only at exit).
    MVUserDefaults::standardUserDefaults()->synchronize();
    m_parts->errorSheets->setPendingErrorMessage(std::nullopt);
    // An edit left open at quit was never confirmed: it is dropped, not applied.
    m_parts->inlineEditors->cancelAllInlineEditing();
    if (window() != nullptr) {
        window()->hide();
    }
    m_terminationFlushErrors = flushPersistentStoresForTermination();
    auto finish = [completion = std::move(completion)] { MVRunOnMainQueue(completion); };
    if (m_options.playerShutdown) {
        m_options.playerShutdown(*m_player, std::move(finish));
    } else {
        m_player->shutdownWithCompletion(std::move(finish));
    }
}

void MVMainWindowController::mv_performSharedControllerShutdownCleanup()
{
    // The window reacts to no playlist change from here on: the working set still takes them
    // (the flush below writes them) until the core stops it.
    mv_unsubscribeFromPlaylistChanges();
    if (m_parts->analysis) {
        analysisPresenter().cancelActiveAnalysisTasks();
    }
    stopManagedLibrarySupport();
    tearDownTrackSearch();
    m_parts->trackList->stopListDragAndDrop();
    m_parts->timeline->stopUITimer();
    m_parts->errorSheets->setPendingErrorMessage(std::nullopt);
    mv_stopObservingRuntimeNotifications();
    m_parts->storedMetadata->shutdown();
    stopVideoShuttleIfNeeded();
    m_parts->video->dropVideoWindowController();
    m_parts->subtitles->closeSubtitleWindowController();
    m_parts->timeline->stopWaveformLiveScrubPreview();
    m_parts->timeline->clearWaveform();
    m_parts->artwork->clearDisplayedArtwork();
    m_parts->artwork->artworkDataCache().removeAllObjects();
    m_parts->playback->invalidatePendingLoads();
    m_parts->nowPlaying->stop();
    m_core->setPlayerListener({});
    MVReleasePersistentReadAccess();
}
