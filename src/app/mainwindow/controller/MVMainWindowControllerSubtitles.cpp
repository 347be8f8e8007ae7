// The subtitles' wiring: the controller makes the subtitle presenter and connects it to the
// refreshes, the error sheet and the video window; the wiring answers what the presenter asks of
// the window (MVMainWindowSubtitleHost). Dropped files are sorted into audio and subtitles here.

#include <QPointer>

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "foundation/MVFileLocation.h"
#include "library/MVPlaylist.h"
#include "library/MVSubtitleAssociationStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "tracklist/MVAudioFileTypes.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/video/MVVideoWindowController.h"

// Answers the subtitle presenter from the controller's playback session, working set and intake.
// It keeps a plain reference to the controller, which must outlive it.
struct MVMainWindowController::Parts::SubtitleWiring final : Wiring, MVMainWindowSubtitleHost {
    explicit SubtitleWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    MVPlaylistItemPtr subtitlePlayingItem() const override { return m_controller.m_playbackSession.playingItem(); }
    MVPlaylistItemPtr subtitleSelectedItem() const override
    {
        // The current track index is a row among the visible tracks, so it is resolved against the
        // selected playlist's visible rows and not used as a position in the playlist's full item
        // list.
        const MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
        return workingSet.visibleTrackItemAtRow(
            m_controller.m_parts->selection->currentTrackIndex(), workingSet.selectedPlaylist().get());
    }
    QWidget* subtitleAnchorWindow() const override { return m_controller.window(); }
    // True means the caller may go on now; false means the opened audio cannot be looked up yet.
    // Before the interface is assembled, retry is called from inside this function, ahead of the
    // return. While an intake is running, retry is handed to it to be called afterwards.
    bool subtitleOpenedAudioIsIn(std::function<void()> retry) override
    {
        if (!m_controller.m_hasCompletedFullInterfaceAssembly) {
            m_controller.scheduleDeferredInterfaceAssemblyIfNeeded();
            if (retry) {
                retry();
            }
            return false;
        }
        // The audio opened alongside may still be on its way into the Temporary playlist.
        MVMainWindowAudioIntakePresenter* intake = m_controller.m_parts->audioIntake.get();
        if (intake && intake->isRunning()) {
            intake->performAfterRunningIntake(std::move(retry));
            return false;
        }
        return true;
    }
    MVPlaylistItemPtr subtitleOpenedAudioItem(const std::vector<MVURL>& audioURLs) const override
    {
        const MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
        const MVPlaylistPtr temporary = workingSet.playlistAtIndex(workingSet.temporaryPlaylistIndex());
        if (!temporary) {
            return nullptr;
        }
        // The order of the URLs decides, not that of the playlist: for URLs {A, B} and a playlist
        // holding B then A, the item for A is returned. Paths are compared by their normalized
        // keys, so different spellings that normalize alike still match.
        for (const MVURL& audio : audioURLs) {
            const std::string key = MVNormalizedPathKeyForURL(audio);
            // An empty key would match an item whose own key is also empty, so such a URL is
            // passed over.
            if (key.empty()) {
                continue;
            }
            for (const MVPlaylistItemPtr& item : temporary->items()) {
                if (MVNormalizedPathKeyForURL(item->originalURL()) == key) {
                    return item;
                }
            }
        }
        return nullptr;
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureSubtitlePresenter()
{
    MVAlertPresenter alerts;
    if (m_options.alertPresenter) {
        alerts = m_options.alertPresenter;
    }
    Parts::SubtitleWiring& wiring = m_parts->addWiring(std::make_unique<Parts::SubtitleWiring>(*this));
    // The timeline is dereferenced here and the video presenter is connected below, so both must
    // have been made before this function runs.
    m_parts->subtitles = std::make_unique<MVMainWindowSubtitlePresenter>(wiring, m_termination, m_player,
        *m_parts->timeline, m_queues.subtitleQueue, MVSubtitleAssociationStore::sharedStore(), std::move(alerts));
    MVMainWindowSubtitlePresenter* subtitles = m_parts->subtitles.get();
    // With the presenter as the context object, Qt drops this connection when the presenter is
    // destroyed, so the captured raw pointer is not used after that.
    connect(this, &MVMainWindowController::nowPlayingTitleDidRefresh, subtitles,
        [subtitles] { subtitles->syncSubtitleSessionWithCurrentPlaybackItemForce(false); });
    connect(m_parts->timeline.get(), &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition, subtitles,
        &MVMainWindowSubtitlePresenter::refreshSubtitlePresentationForPlaybackTime);
    connect(subtitles, &MVMainWindowSubtitlePresenter::errorOccurred, this,
        [this](const std::string& message) { showError(message); });
    connect(subtitles, &MVMainWindowSubtitlePresenter::presentedSubtitleText, m_parts->video.get(),
        &MVMainWindowVideoPresenter::showSubtitleText);
}

bool MVMainWindowController::isSubtitleFileURL(const MVURL& url)
{
    return MVMainWindowSubtitlePresenter::isSubtitleFileURL(url);
}

// ---- Drops ----

void MVMainWindowController::handleDroppedFileURLs(const std::vector<MVURL>& urls)
{
    if (m_termination.isPreparing() || urls.empty()) {
        return;
    }
    std::vector<MVURL> subtitles;
    std::vector<MVURL> audio;
    for (const MVURL& url : urls) {
        // The subtitle test comes first, so a file that passes both tests counts as a subtitle. A
        // drop of two subtitles, one audio file and one file of neither kind leaves two entries in
        // subtitles and one in audio; the last file is ignored.
        if (MVMainWindowSubtitlePresenter::isSubtitleFileURL(url)) {
            subtitles.push_back(url);
        } else if (MVIsAudioFileURL(url)) {
            audio.push_back(url);
        }
    }
    // The audio is handed over before the subtitle work is queued, so that work can wait for this
    // intake and find the new track in place.
    if (!audio.empty() && m_parts->audioIntake) {
        m_parts->audioIntake->addAudioURLs(audio, m_workingSet.preferredImportPlaylistIndex(), true);
    }
    if (!subtitles.empty()) {
        // Only the first subtitle of a drop; after the drop's own handling has finished.
        QPointer<MVMainWindowController> weak(this);
        const MVURL first = subtitles.front();
        MVDispatchQueue::main()->async([weak, first] {
            // The controller may have been destroyed, or termination may have begun, between the
            // drop and this later turn of the main queue.
            if (!weak || weak->m_termination.isPreparing()) {
                return;
            }
            // Once the dropped audio is in (the intake works in the background).
            auto import = [weak, first] {
                // Checked again because the intake may run this much later, when the controller
                // can already be gone.
                if (weak) {
                    weak->m_parts->subtitles->importSubtitleFileURLForCurrentContext(first);
                }
            };
            if (weak->m_parts->audioIntake) {
                weak->m_parts->audioIntake->performAfterRunningIntake(std::move(import));
            } else {
                import();
            }
        });
    }
}
