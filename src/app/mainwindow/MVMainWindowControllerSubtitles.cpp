// The controller's side of the subtitles: it makes the subtitle presenter, connects it to the
// refreshes, the error sheet and the video window, answers what the presenter asks of the
// window (MVMainWindowSubtitleHost), and sorts dropped files into audio and subtitles.

#include <QPointer>

#include "app/mainwindow/MVMainWindowController.h"
#include "foundation/MVFileLocation.h"
#include "library/MVSubtitleAssociationStore.h"
#include "ui/video/MVVideoWindowController.h"

void MVMainWindowController::mv_configureSubtitlePresenter()
{
    MVAlertPresenter alerts;
    if (m_options.alertPresenter) {
        alerts = m_options.alertPresenter;
    }
    m_subtitles = std::make_unique<MVMainWindowSubtitlePresenter>(static_cast<MVMainWindowSubtitleHost&>(*this),
        m_player, m_queues.subtitleQueue, MVSubtitleAssociationStore::sharedStore(), std::move(alerts));
    MVMainWindowSubtitlePresenter* subtitles = m_subtitles.get();
    connect(this, &MVMainWindowController::nowPlayingTitleDidRefresh, subtitles,
        [subtitles] { subtitles->syncSubtitleSessionWithCurrentPlaybackItemForce(false); });
    connect(m_timeline.get(), &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition, subtitles,
        &MVMainWindowSubtitlePresenter::refreshSubtitlePresentationForPlaybackTime);
    connect(subtitles, &MVMainWindowSubtitlePresenter::errorOccurred, this,
        [this](const std::string& message) { showError(message); });
    // A full-screen video covers the subtitle window: the video window draws the cue itself.
    connect(subtitles, &MVMainWindowSubtitlePresenter::presentedSubtitleText, this, [this](const std::string& text) {
        if (MVVideoWindowController* video = m_video->videoWindowController()) {
            video->setSubtitleText(text);
        }
    });
}

bool MVMainWindowController::isSubtitleFileURL(const MVURL& url)
{
    return MVMainWindowSubtitlePresenter::isSubtitleFileURL(url);
}

// ---- What the presenter asks of the window ----

MVPlaylistItemPtr MVMainWindowController::subtitlePlayingItem() const
{
    return m_playbackSession.playingItem();
}

MVPlaylistItemPtr MVMainWindowController::subtitleSelectedItem() const
{
    return m_workingSet.visibleTrackItemAtRow(m_selection->currentTrackIndex(), m_workingSet.selectedPlaylist().get());
}

double MVMainWindowController::subtitleLastKnownPlaybackTime() const
{
    return m_timeline->lastKnownPlaybackTime();
}

QWidget* MVMainWindowController::subtitleAnchorWindow() const
{
    return window();
}

bool MVMainWindowController::subtitlePreparingForTermination() const
{
    return m_preparingForTermination;
}

bool MVMainWindowController::subtitleOpenedAudioIsIn(std::function<void()> retry)
{
    if (!m_hasCompletedFullInterfaceAssembly) {
        scheduleDeferredInterfaceAssemblyIfNeeded();
        if (retry) {
            retry();
        }
        return false;
    }
    // The audio opened alongside may still be on its way into the Temporary playlist.
    if (m_audioIntake && m_audioIntake->isRunning()) {
        m_audioIntake->performAfterRunningIntake(std::move(retry));
        return false;
    }
    return true;
}

MVPlaylistItemPtr MVMainWindowController::subtitleOpenedAudioItem(const std::vector<MVURL>& audioURLs) const
{
    const MVPlaylistPtr temporary = m_workingSet.playlistAtIndex(m_workingSet.temporaryPlaylistIndex());
    if (!temporary) {
        return nullptr;
    }
    for (const MVURL& audio : audioURLs) {
        const std::string key = MVNormalizedPathKeyForURL(audio);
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

// ---- Drops ----

void MVMainWindowController::handleDroppedFileURLs(const std::vector<MVURL>& urls)
{
    if (m_preparingForTermination || urls.empty()) {
        return;
    }
    std::vector<MVURL> subtitles;
    std::vector<MVURL> audio;
    for (const MVURL& url : urls) {
        if (isSubtitleFileURL(url)) {
            subtitles.push_back(url);
        } else if (isAudioFileURL(url)) {
            audio.push_back(url);
        }
    }
    if (!audio.empty() && m_audioIntake) {
        m_audioIntake->addAudioURLs(audio, m_workingSet.preferredImportPlaylistIndex(), true);
    }
    if (!subtitles.empty()) {
        // Only the first subtitle of a drop; after the drop's own handling has finished.
        QPointer<MVMainWindowController> weak(this);
        const MVURL first = subtitles.front();
        MVDispatchQueue::main()->async([weak, first] {
            if (!weak || weak->m_preparingForTermination) {
                return;
            }
            // Once the dropped audio is in (the intake works in the background).
            auto import = [weak, first] {
                if (weak) {
                    weak->m_subtitles->importSubtitleFileURLForCurrentContext(first);
                }
            };
            if (weak->m_audioIntake) {
                weak->m_audioIntake->performAfterRunningIntake(std::move(import));
            } else {
                import();
            }
        });
    }
}
