/*
 * Starts, toggles and follows playback for the main window. A play request records its playlist
 * and track as the playback identity, opens the file asynchronously and starts it from the main
 * queue, unless a newer request has come in. The player's reports return through two handlers: one
 * stores a newly learned duration on the playlist item, the other updates the status and decides
 * whether the interface timer runs. A count of opens in flight, shared with the completions, lets
 * a caller wait for them.
 */
#include "app/MVMainWindowController.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVTrackDisplayTitles.h"

namespace {

constexpr int kInterfaceTimerMilliseconds = 33; // 1/30 s

} // namespace

MVAudioPlayerState MVMainWindowController::currentAudioPlayerState() const
{
    return m_player->state();
}

// True means that an open was started, not that sound is playing; a later failure is not reported
// to the caller. Indexes and the file are checked before any state changes, so a refused request
// leaves the current identity alone.
bool MVMainWindowController::playTrackAtIndex(int64_t trackIndex, int64_t playlistIndex)
{
    if (m_preparingForTermination || playlistIndex < 0 || playlistIndex >= int64_t(m_playlists.size())) {
        return false;
    }
    const auto& items = m_playlists[size_t(playlistIndex)]->items();
    if (trackIndex < 0 || trackIndex >= int64_t(items.size())) {
        return false;
    }
    const MVPlaylistItemPtr item = items[size_t(trackIndex)];
    const std::optional<MVURL> url = item->resolvedFileURL();
    if (!url) {
        return false;
    }
    // Identity and title are set before the file is open, so the window shows the new track while
    // it loads.
    m_currentPlaybackPlaylistIndex = playlistIndex;
    m_currentPlaybackTrackIndex = trackIndex;
    m_resolvedNowPlayingTitle = MVTrackDisplayTitleForPlaylistItem(item);
    updateNowPlayingTitlePresentation();
    // Each request takes a new number and its completion compares it. If requests 4 and 5 overlap,
    // the completion of 4 finds 5 and does not call play(), whichever open finishes first.
    const uint64_t generation = ++m_openGeneration;
    QPointer<MVMainWindowController> weak(this);
    // The counter is held by shared pointer so that a completion can lower it even after the
    // controller is gone; the decrement therefore comes before the check of the weak pointer.
    std::shared_ptr<int> inFlight = m_opensInFlight;
    ++*inFlight;
    m_player->openURLAsync(url, item->playbackChannelIndex(), std::nullopt,
        [weak, generation, inFlight](bool ok, const std::optional<MVError>&) {
            MVRunOnMainQueue([weak, generation, ok, inFlight] {
                --*inFlight;
                // A later request or the shutdown supersedes this one.
                if (!weak || weak->m_preparingForTermination || generation != weak->m_openGeneration || !ok) {
                    return;
                }
                weak->m_player->play();
            });
        });
    return true;
}

void MVMainWindowController::togglePlayback()
{
    if (m_preparingForTermination) {
        return;
    }
    // With no media loaded there is nothing to toggle, so a track is opened instead, the first one
    // if none is current. An empty or unselected playlist is turned away by the range checks in
    // playTrackAtIndex.
    if (m_player->state() == MVAudioPlayerStateNoMedia) {
        const int64_t playlist = selectedPlaylistIndex();
        const int64_t track = currentTrackIndex();
        playTrackAtIndex(track == MVNotFound ? 0 : track, playlist);
        return;
    }
    m_player->togglePlayback();
}

void MVMainWindowController::mv_trackActivated(int row)
{
    const int64_t playlist = selectedPlaylistIndex();
    applyProgrammaticTrackSelectionRow(row, row, playlist, false);
    playTrackAtIndex(row, playlist);
}

void MVMainWindowController::mv_playerDidUpdateMetadata()
{
    // The loaded track's length, once known, is kept with its row.
    const double duration = m_player->duration();
    if (duration > 0 && m_currentPlaybackPlaylistIndex != MVNotFound
        && m_currentPlaybackPlaylistIndex < int64_t(m_playlists.size())) {
        const MVPlaylistPtr& playlist = m_playlists[size_t(m_currentPlaybackPlaylistIndex)];
        std::vector<MVPlaylistItemPtr> items = playlist->items();
        const int64_t track = m_currentPlaybackTrackIndex;
        // Only an unknown duration is filled in, and a NaN counts as unknown because of the
        // negated comparison. The URLs must match because the playback identity already names the
        // new track while the player may still hold the previous file.
        if (track >= 0 && track < int64_t(items.size()) && !(items[size_t(track)]->duration() > 0)
            && items[size_t(track)]->resolvedFileURL() == m_player->currentURL()) {
            // The item is replaced by an edited one in a copy of the list, which is then handed
            // back whole through setItems.
            items[size_t(track)] = items[size_t(track)]->itemByApplyingEditor(
                [duration](MVPlaylistItemEditor& editor) { editor.duration = duration; });
            playlist->setItems(std::move(items));
            if (m_currentPlaybackPlaylistIndex == selectedPlaylistIndex()) {
                reloadTrackTable();
            }
            // Temporary playlists get the duration too, but no save is scheduled for them.
            if (!playlist->isTemporary()) {
                schedulePlaylistPersistence();
            }
        }
    }
    const std::string name = m_player->displayName();
    if (!name.empty() && m_primedTitle && m_resolvedNowPlayingTitle.empty()) {
        m_resolvedNowPlayingTitle = name;
    }
    refreshPlaybackTimeline();
}

void MVMainWindowController::mv_playerDidChangeState(MVAudioPlayerState state, const std::string& message)
{
    m_lastPlayerState = state;
    m_lastPlayerMessage = message;
    if (!message.empty()) {
        m_suppressColdLaunchPlaybackStatusPlaceholder = false;
    }
    mv_updateStatusLine();
    refreshPlaybackTimeline();
    updatePlaybackTimelineTimerState();
}

// Can be called after any change of state: the start and the stop below do nothing when the timer
// is already as wanted.
void MVMainWindowController::updatePlaybackTimelineTimerState()
{
    if (!m_preparingForTermination && m_hasCompletedFullInterfaceAssembly
        && m_player->state() == MVAudioPlayerStatePlaying) {
        startUITimer();
    } else {
        stopUITimer();
    }
}

void MVMainWindowController::startUITimer()
{
    if (m_uiTimer != nullptr) {
        return;
    }
    m_uiTimer = new QTimer(this);
    // A precise timer keeps the 1/30 s pace within its 10 ms tolerance.
    m_uiTimer->setTimerType(Qt::PreciseTimer);
    m_uiTimer->setInterval(kInterfaceTimerMilliseconds);
    connect(m_uiTimer, &QTimer::timeout, this, [this] { refreshPlaybackTimeline(); });
    m_uiTimer->start();
    ++m_uiTimerStarts;
}

void MVMainWindowController::stopUITimer()
{
    if (m_uiTimer == nullptr) {
        return;
    }
    m_uiTimer->stop();
    // Deletion waits for the event loop, so a stop reached from the timer's own timeout does not
    // destroy it during its signal. The pointer is cleared at once, so the next start makes a new
    // timer.
    m_uiTimer->deleteLater();
    m_uiTimer = nullptr;
}

// Keeps running the main queue instead of blocking, because the completions lower the counter
// there and a blocked queue would never reach zero. After the timeout it returns even if opens
// remain.
void MVMainWindowController::mv_waitForOpensInFlight(double timeoutSeconds)
{
    if (*m_opensInFlight > 0) {
        MVRunMainQueueUntil([inFlight = m_opensInFlight] { return *inFlight <= 0; }, timeoutSeconds);
    }
}
