#include <QTableWidget>
#include <algorithm>
#include <filesystem>

#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "library/MVTrackDisplayTitles.h"

namespace {

MVPlaylistPtr makeTemporaryPlaylist()
{
    return std::make_shared<MVPlaylist>(MVPlaylistTemporaryPlaylistID, MVLocalizedPair("临时", "Temporary"), true,
        MVPlaylistPlaybackModePlayOnce, std::vector<MVPlaylistItemPtr>{});
}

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
    MVError error;
    std::vector<MVPlaylistPtr> stored = m_playlistStore->loadPlaylists(&error);
    if (!error.domain.empty()) {
        std::fprintf(stderr, "morvane: playlists: %s\n", error.localizedDescription.c_str());
    }
    m_playlists.clear();
    m_playlists.push_back(makeTemporaryPlaylist());
    for (auto& playlist : stored) {
        if (playlist && !playlist->isTemporary()) {
            m_playlists.push_back(std::move(playlist));
        }
    }
    m_playlistSelection.validateSelectionForItemCount(m_playlists.size(), MVNotFound);
    applyProgrammaticPlaylistSelectionIndexes({0}, 0, false);
}

int64_t MVMainWindowController::temporaryPlaylistIndex() const
{
    for (size_t index = 0; index < m_playlists.size(); ++index) {
        if (m_playlists[index]->isTemporary()) {
            return int64_t(index);
        }
    }
    return MVNotFound;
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
        temporary->setItems(std::move(items));
        if (selectedPlaylistIndex() == temporaryPlaylistIndex()) {
            reloadTrackTable();
        }
        schedulePlaylistPersistence();
    }
    return indexes;
}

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

void MVMainWindowController::openExternallyProvidedAudioURLs(const std::vector<MVURL>& urls, int64_t)
{
    if (m_preparingForTermination || urls.empty()) {
        return;
    }
    if (!m_hasCompletedFullInterfaceAssembly) {
        // The panels come first; then this runs again on the next turn.
        scheduleDeferredInterfaceAssemblyIfNeeded();
        QPointer<MVMainWindowController> weak(this);
        MVDispatchQueue::main()->async([weak, urls] {
            if (weak && weak->m_hasCompletedFullInterfaceAssembly) {
                weak->openExternallyProvidedAudioURLs(urls, 0);
            }
        });
        return;
    }
    const std::vector<int64_t> indexes = appendURLsToTemporaryPlaylist(urls);
    const int64_t temporaryIndex = temporaryPlaylistIndex();
    if (selectedPlaylistIndex() != temporaryIndex) {
        applyProgrammaticPlaylistSelectionIndexes({temporaryIndex}, temporaryIndex, true);
        reloadTrackTable();
    }
    MVPlaylistPtr temporary = mv_temporaryPlaylist();
    for (int64_t index : indexes) {
        if (temporary && index < int64_t(temporary->items().size())
            && temporary->items()[size_t(index)]->isPlayable()) {
            applyProgrammaticTrackSelectionRow(index, index, temporaryIndex, true);
            playTrackAtIndex(index, temporaryIndex);
            return;
        }
    }
}

void MVMainWindowController::handleDroppedFileURLs(const std::vector<MVURL>& urls)
{
    std::vector<MVURL> audio;
    for (const MVURL& url : urls) {
        if (isAudioFileURL(url)) {
            audio.push_back(url);
        }
    }
    openExternallyProvidedAudioURLs(audio, 1);
}

// MARK: - Saving

void MVMainWindowController::schedulePlaylistPersistence()
{
    if (m_preparingForTermination) {
        return;
    }
    m_playlistSaveTimer.start();
}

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
    m_playlistSaveTimer.stop();
    std::optional<MVError> error;
    mv_savePlaylistsNow(true, &error);
    return error;
}

// MARK: - Selection

int64_t MVMainWindowController::selectedPlaylistIndex() const
{
    const int64_t active = m_playlistSelection.activeRow();
    if (active != MVNotFound) {
        return active;
    }
    return m_playlistSelection.resolvedActiveRowForSelectionIndexes(m_playlistSelection.selectionIndexes(), MVNotFound);
}

void MVMainWindowController::setSelectedPlaylistIndex(int64_t index)
{
    m_playlistSelection.setActiveRow(index);
}

int64_t MVMainWindowController::currentTrackIndex() const
{
    const int64_t active = m_trackSelection.activeRow();
    if (active != MVNotFound) {
        return active;
    }
    return m_trackSelection.resolvedActiveRowForSelectionIndexes(m_trackSelection.selectionIndexes(), MVNotFound);
}

void MVMainWindowController::setCurrentTrackIndex(int64_t index)
{
    m_trackSelection.setActiveRow(index);
}

int64_t MVMainWindowController::applyProgrammaticPlaylistSelectionIndexes(
    const MVIndexSet& indexes, int64_t activeRow, bool mirror)
{
    const MVIndexSet valid = MVValidatedSelectionIndexes(indexes, m_playlists.size());
    const int64_t active = valid.count(activeRow) != 0
        ? activeRow
        : m_playlistSelection.resolvedActiveRowForSelectionIndexes(valid, MVNotFound);
    m_playlistSelection.recordAppliedSelectionIndexes(valid, active);
    if (mirror && m_sidebarTable) {
        const QSignalBlocker blocker(m_sidebarTable);
        m_sidebarTable->clearSelection();
        for (int64_t row : valid) {
            m_sidebarTable->selectRow(int(row));
        }
    }
    setSelectedPlaylistIndex(valid.empty() ? MVNotFound : active);
    return selectedPlaylistIndex();
}

void MVMainWindowController::applyProgrammaticTrackSelectionRow(
    int64_t row, int64_t trackIndex, int64_t playlistIndex, bool mirror)
{
    const bool validRow = row != MVNotFound && row >= 0;
    const int64_t visibleCount = [&]() -> int64_t {
        const int64_t selected = selectedPlaylistIndex();
        return selected != MVNotFound && selected < int64_t(m_playlists.size())
            ? int64_t(m_playlists[size_t(selected)]->items().size())
            : 0;
    }();
    const MVIndexSet valid = validRow ? MVValidatedSelectionIndexes({row}, uint64_t(visibleCount)) : MVIndexSet{};
    const int64_t active = valid.empty() ? MVNotFound : row;
    m_trackSelection.recordAppliedSelectionIndexes(valid, active);
    m_trackSelection.setActiveRow(active);
    if (mirror && m_trackTable) {
        const QSignalBlocker blocker(m_trackTable);
        m_trackTable->clearSelection();
        if (active != MVNotFound) {
            m_trackTable->selectRow(int(active));
        }
    }
    // The table shows tracks in playlist order, so a row is its track.
    if (trackIndex == MVNotFound && active != MVNotFound && playlistIndex != MVNotFound) {
        trackIndex = active;
    }
    if (playlistIndex != MVNotFound && playlistIndex < int64_t(m_playlists.size())) {
        const std::string& identifier = m_playlists[size_t(playlistIndex)]->playlistID();
        if (trackIndex == MVNotFound) {
            m_selectedTrackIndexByPlaylistID.erase(identifier);
        } else {
            m_selectedTrackIndexByPlaylistID[identifier] = trackIndex;
        }
    }
}

void MVMainWindowController::clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t playlistIndex, bool mirror)
{
    applyProgrammaticTrackSelectionRow(MVNotFound, MVNotFound, playlistIndex, mirror);
}

int64_t MVMainWindowController::selectedTrackIndexForPlaylistAtIndex(int64_t playlistIndex) const
{
    if (playlistIndex < 0 || playlistIndex >= int64_t(m_playlists.size())) {
        return MVNotFound;
    }
    const auto found = m_selectedTrackIndexByPlaylistID.find(m_playlists[size_t(playlistIndex)]->playlistID());
    return found == m_selectedTrackIndexByPlaylistID.end() ? MVNotFound : found->second;
}

void MVMainWindowController::mv_playlistClicked(int row)
{
    if (applyProgrammaticPlaylistSelectionIndexes({row}, row, false) == MVNotFound) {
        return;
    }
    const int64_t remembered = selectedTrackIndexForPlaylistAtIndex(row);
    applyProgrammaticTrackSelectionRow(remembered, remembered, row, false);
    reloadTrackTable();
}
