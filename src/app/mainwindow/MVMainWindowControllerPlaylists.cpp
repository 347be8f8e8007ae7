#include <QTableView>
#include <algorithm>
#include <filesystem>

#include "app/mainwindow/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "library/MVTrackDisplayTitles.h"

namespace {

// A placeholder item for a file not read yet: its name as title.
MVPlaylistItemPtr makeItemForFileURL(const MVURL& url)
{
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(url.path(), error);
    return MVPlaylistItem::createWithFileURL(url, std::nullopt, 0, exists,
        exists ? std::nullopt
               : std::optional<std::string>(MVLocalizedPair("文件不存在。", "The file does not exist.")));
}

bool sameFile(const MVPlaylistItemPtr& item, const MVURL& url)
{
    return item && item->originalURL() && *item->originalURL() == url;
}

} // namespace

void MVMainWindowController::loadPlaylists()
{
    const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence();
    if (persistence && !persistence->isLoadingPlaylists()
        && persistence->playlistFileExceedsByteLimit(m_options.inlinePlaylistLoadByteLimit)) {
        // Reading and parsing a large file would hold the first frame for a long while: the
        // window starts with the Temporary playlist alone and the stored playlists follow.
        m_workingSet.loadPlaylists({}, std::nullopt);
        QPointer<MVMainWindowController> weak(this);
        persistence->loadPlaylistsAsynchronously([weak](MVPlaylistLoadOutcome outcome) {
            if (weak) {
                weak->mv_didLoadPlaylistsInBackground(std::move(outcome));
            }
        });
        return;
    }
    // A store that could not be read still gives the Temporary playlist; its error waits for
    // the window to show it as a sheet.
    m_workingSet.loadPlaylists(*m_playlistStore);
    if (const std::optional<std::string> message = m_workingSet.pendingErrorMessage()) {
        m_workingSet.clearPendingErrorMessage();
        m_errorSheets->setPendingErrorMessage(message);
        m_errorSheets->presentPendingErrorMessageIfPossible();
    }
    scheduleTrackSearchIndexBuildIfNeeded();
}

bool MVMainWindowController::isLoadingPlaylists() const
{
    const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence();
    return persistence && persistence->isLoadingPlaylists();
}

void MVMainWindowController::mv_didLoadPlaylistsInBackground(MVPlaylistLoadOutcome outcome)
{
    // Put in even when termination has begun, so that its flush writes them; the Temporary
    // playlist, the selection and the shown rows stay as they are, the stored playlists coming
    // behind what is there.
    m_workingSet.appendLoadedPlaylists(std::move(outcome.playlists), outcome.error);
    if (m_preparingForTermination) {
        return;
    }
    // Then what followed an inline load, in its order.
    if (const std::optional<std::string> message = m_workingSet.pendingErrorMessage()) {
        m_workingSet.clearPendingErrorMessage();
        m_errorSheets->setPendingErrorMessage(message);
        m_errorSheets->presentPendingErrorMessageIfPossible();
    }
    m_selection->refreshSelections();
    scheduleTrackSearchIndexBuildIfNeeded();
    mv_startManagedLibrarySync();
    m_storedMetadata->playlistsDidLoad();
    refreshInterface();
}

int64_t MVMainWindowController::temporaryPlaylistIndex() const
{
    return m_workingSet.temporaryPlaylistIndex();
}

MVPlaylistPtr MVMainWindowController::mv_temporaryPlaylist() const
{
    const int64_t index = temporaryPlaylistIndex();
    return index == MVNotFound ? nullptr : m_playlists[size_t(index)];
}

std::vector<int64_t> MVMainWindowController::appendURLsToTemporaryPlaylist(const std::vector<MVURL>& urls)
{
    std::vector<int64_t> indexes;
    MVPlaylistPtr temporary = mv_temporaryPlaylist();
    if (!temporary) {
        return indexes;
    }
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
    if (changed) {
        // A batch: the window refreshes when it ends, on this turn.
        MVPlaylistChangeBatch batch(m_workingSet);
        m_workingSet.setItems(*temporary, std::move(items));
    }
    return indexes;
}

void MVMainWindowController::openExternallyProvidedAudioURLs(
    const std::vector<MVURL>& urls, int64_t playlistSelectionAnimationMode)
{
    if (m_preparingForTermination || urls.empty()) {
        return;
    }
    if (!m_hasCompletedFullInterfaceAssembly) {
        // The panels come first; this runs once they are assembled (never polling for them).
        QPointer<MVMainWindowController> weak(this);
        performAfterFullInterfaceAssembly([weak, urls, playlistSelectionAnimationMode] {
            if (weak) {
                weak->openExternallyProvidedAudioURLs(urls, playlistSelectionAnimationMode);
            }
        });
        return;
    }
    appendExternalAudioURLsToTemporaryPlaylist(urls, true, playlistSelectionAnimationMode);
}
