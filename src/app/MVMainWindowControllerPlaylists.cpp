/*
 * Loads the playlists at start, takes file URLs into the Temporary playlist, and writes the other
 * playlists to the store. Each URL is matched against the items already in the Temporary playlist
 * or becomes a placeholder item. A changed list is set in one go and a save is scheduled through a
 * timer. The write itself runs on the persistence queue from snapshots built beforehand, so it
 * does not read the live playlists. Once termination is being prepared, URLs are no longer opened
 * and saves no longer scheduled, but a flush still writes.
 */
#include <QTableView>
#include <algorithm>
#include <filesystem>

#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "library/MVTrackDisplayTitles.h"

namespace {

// A placeholder item for a file not read yet: its name as title.
MVPlaylistItemPtr makeItemForFileURL(const MVURL& url)
{
    // With an error code the check does not throw. A path that cannot be examined counts as
    // missing, and so does a directory, since only regular files pass; the item is still created,
    // carrying the message.
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(url.path(), error);
    return MVPlaylistItem::createWithFileURL(url, std::nullopt, 0, exists,
        exists ? std::nullopt
               : std::optional<std::string>(MVLocalizedPair("文件不存在。", "The file does not exist.")));
}

// A null item, or one without an original URL, matches nothing.
bool sameFile(const MVPlaylistItemPtr& item, const MVURL& url)
{
    return item && item->originalURL() && *item->originalURL() == url;
}

} // namespace

void MVMainWindowController::loadPlaylists()
{
    // A store that could not be read still gives the Temporary playlist; its error waits for
    // the window to show it as a sheet.
    m_workingSet.loadPlaylists(*m_playlistStore);
    // The message is taken out of the working set before it is presented, so a later load does not
    // find the same error again.
    if (const std::optional<std::string> message = m_workingSet.pendingErrorMessage()) {
        m_workingSet.clearPendingErrorMessage();
        m_pendingErrorMessage = message;
        presentPendingErrorMessageIfPossible();
    }
    if (m_trackTableModel) {
        m_trackTableModel->syncVisibleRows();
    }
}

int64_t MVMainWindowController::temporaryPlaylistIndex() const
{
    return m_workingSet.temporaryPlaylistIndex();
}

MVPlaylistPtr MVMainWindowController::mv_temporaryPlaylist() const
{
    const int64_t index = temporaryPlaylistIndex();
    // The not-found value must be caught here: as a subscript it would read past the end of the
    // list.
    return index == MVNotFound ? nullptr : m_playlists[size_t(index)];
}

// Returns the position of each accepted URL, in input order. Non-file URLs are skipped, so the
// result can be shorter than the input. With three items in the playlist, a new file, the file at
// 1 and the same new file again give 3, 1, 3.
std::vector<int64_t> MVMainWindowController::appendURLsToTemporaryPlaylist(const std::vector<MVURL>& urls)
{
    std::vector<int64_t> indexes;
    MVPlaylistPtr temporary = mv_temporaryPlaylist();
    if (!temporary) {
        return indexes;
    }
    // The search runs over this working copy, which grows in the loop, so a file given twice is
    // added once.
    std::vector<MVPlaylistItemPtr> items = temporary->items();
    bool changed = false;
    for (const MVURL& url : urls) {
        if (!url.isFileURL()) {
            continue;
        }
        const auto found
            = std::find_if(items.begin(), items.end(), [&](const auto& item) { return sameFile(item, url); });
        if (found != items.end()) {
            indexes.push_back(int64_t(found - items.begin()));
            continue;
        }
        items.push_back(makeItemForFileURL(url));
        indexes.push_back(int64_t(items.size() - 1));
        changed = true;
    }
    // URLs that were all present or skipped leave the playlist untouched and schedule no save.
    if (changed) {
        temporary->setItems(std::move(items));
        if (selectedPlaylistIndex() == temporaryPlaylistIndex()) {
            refreshSelections();
        }
        schedulePlaylistPersistence();
    }
    return indexes;
}

// Adds the files and selects the Temporary playlist, but asks for no playback. False means that
// nothing was done.
bool MVMainWindowController::preloadColdLaunchExternalAudioURLsForFirstPresentation(const std::vector<MVURL>& urls)
{
    if (m_preparingForTermination || urls.empty()) {
        return false;
    }
    appendURLsToTemporaryPlaylist(urls);
    applyProgrammaticPlaylistSelectionIndexes({temporaryPlaylistIndex()}, temporaryPlaylistIndex(), true);
    return true;
}

void MVMainWindowController::prepareColdLaunchExternalAudioURLsForImmediatePlayback(const std::vector<MVURL>& urls)
{
    openExternallyProvidedAudioURLs(urls, 0);
}

void MVMainWindowController::openExternallyProvidedAudioURLs(
    const std::vector<MVURL>& urls, int64_t playlistSelectionAnimationMode)
{
    if (m_preparingForTermination || urls.empty()) {
        return;
    }
    if (!m_hasCompletedFullInterfaceAssembly) {
        // The panels come first; then this runs again on the next turn.
        scheduleDeferredInterfaceAssemblyIfNeeded();
        QPointer<MVMainWindowController> weak(this);
        // The block holds its own copy of the URLs, because the caller's reference may be gone by
        // then. Both the controller and the termination flag are checked again for the same
        // reason. If the assembly is still unfinished, the call queues itself once more.
        MVDispatchQueue::main()->async([weak, urls, playlistSelectionAnimationMode] {
            if (weak && !weak->m_preparingForTermination) {
                weak->openExternallyProvidedAudioURLs(urls, playlistSelectionAnimationMode);
            }
        });
        return;
    }
    appendExternalAudioURLsToTemporaryPlaylist(urls, true, playlistSelectionAnimationMode);
}

// MARK: - Saving

void MVMainWindowController::schedulePlaylistPersistence()
{
    if (m_preparingForTermination) {
        return;
    }
    m_playlistSaveTimer.start();
}

// Only a waiting call reports through the error argument; without waiting it is left untouched and
// a failure shows up on stderr alone.
void MVMainWindowController::mv_savePlaylistsNow(bool wait, std::optional<MVError>* error)
{
    std::vector<MVPlaylistPtr> stored;
    for (const auto& playlist : m_playlists) {
        if (!playlist->isTemporary()) {
            stored.push_back(playlist);
        }
    }
    // The items are immutable: the persistence queue builds their dictionaries while it writes.
    auto snapshots = std::make_shared<const std::vector<MVPlaylistSnapshot>>(MVPlaylist::snapshots(stored));
    // The result is shared because a save that is not waited for runs after this function has
    // returned. The store is captured as a plain pointer, so it has to outlive every queued save.
    auto result = std::make_shared<std::optional<MVError>>();
    MVPlaylistStore* store = m_playlistStore.get();
    auto save = [store, snapshots, result] {
        MVError failure;
        if (!store->savePlaylists(*snapshots, &failure)) {
            *result = failure;
            std::fprintf(stderr, "morvane: saving the playlists failed: %s\n", failure.localizedDescription.c_str());
        }
    };
    if (wait) {
        m_playlistPersistenceQueue->sync(save);
        if (error != nullptr) {
            *error = *result;
        }
    } else {
        m_playlistPersistenceQueue->async(save);
    }
}

std::optional<MVError> MVMainWindowController::flushPendingPlaylistPersistence()
{
    // Stopped first, so that the timer does not write the same state again after the flush.
    m_playlistSaveTimer.stop();
    std::optional<MVError> error;
    mv_savePlaylistsNow(true, &error);
    return error;
}
