#include "tracklist/MVPlaylistWorkingSet.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/MVLocalization.h"
#include "tracklist/MVPlaylistDisplayName.h"

MVPlaylistWorkingSet::MVPlaylistWorkingSet(MVPlaylistWorkingSetHost& host)
    : m_host(host)
{
}

MVPlaylistPtr MVPlaylistWorkingSet::makeTemporaryPlaylist()
{
    return std::make_shared<MVPlaylist>(MVPlaylistTemporaryPlaylistID, MVTemporaryPlaylistName(), true,
        MVPlaylistPlaybackModePlayOnce, std::vector<MVPlaylistItemPtr>());
}

void MVPlaylistWorkingSet::loadPlaylists(MVPlaylistStore& store)
{
    MVError error;
    std::vector<MVPlaylistPtr> loaded = store.loadPlaylists(&error);
    loadPlaylists(std::move(loaded), error.domain.empty() ? std::nullopt : std::optional<MVError>(error));
}

void MVPlaylistWorkingSet::loadPlaylists(std::vector<MVPlaylistPtr> loaded, const std::optional<MVError>& error)
{
    if (error) {
        m_pendingErrorMessage = error->localizedDescription;
    }
    m_playlists.clear();
    m_playlists.push_back(makeTemporaryPlaylist());
    for (MVPlaylistPtr& playlist : loaded) {
        // The Temporary playlist is found by its identifier, never by its flag.
        if (playlist && playlist->playlistID() != MVPlaylistTemporaryPlaylistID) {
            m_playlists.push_back(std::move(playlist));
        }
    }
    m_selectedTrackPlaylistID.reset();
    m_selectedTrackPersistentIndex = MVNotFound;
    m_sortState.removeAll();
    m_visibleTrackItems.clear();
    m_host.workingSetApplyProgrammaticPlaylistSelection({0}, 0);
    m_host.workingSetClearProgrammaticTrackSelection(0);
    m_host.workingSetInvalidateTrackSearchIndex();
}

void MVPlaylistWorkingSet::appendLoadedPlaylists(std::vector<MVPlaylistPtr> loaded, const std::optional<MVError>& error)
{
    if (error) {
        m_pendingErrorMessage = error->localizedDescription;
    }
    std::unordered_set<std::string> present;
    for (const MVPlaylistPtr& playlist : m_playlists) {
        if (playlist) {
            present.insert(playlist->playlistID());
        }
    }
    m_playlists.reserve(m_playlists.size() + loaded.size());
    for (MVPlaylistPtr& playlist : loaded) {
        if (playlist && playlist->playlistID() != MVPlaylistTemporaryPlaylistID
            && present.insert(playlist->playlistID()).second) {
            m_playlists.push_back(std::move(playlist));
        }
    }
    m_host.workingSetInvalidateTrackSearchIndex();
}

int64_t MVPlaylistWorkingSet::temporaryPlaylistIndex() const
{
    for (size_t index = 0; index < m_playlists.size(); ++index) {
        if (m_playlists[index] && m_playlists[index]->playlistID() == MVPlaylistTemporaryPlaylistID) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

MVPlaylistPtr MVPlaylistWorkingSet::playlistAtIndex(int64_t index) const
{
    if (index < 0 || index >= int64_t(m_playlists.size())) {
        return nullptr;
    }
    return m_playlists[size_t(index)];
}

int64_t MVPlaylistWorkingSet::indexOfPlaylistWithIdentifier(const std::string& identifier) const
{
    if (identifier.empty()) {
        return MVNotFound;
    }
    for (size_t index = 0; index < m_playlists.size(); ++index) {
        if (m_playlists[index] && m_playlists[index]->playlistID() == identifier) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

int64_t MVPlaylistWorkingSet::preferredImportPlaylistIndex() const
{
    const int64_t selected = selectedPlaylistIndex();
    return playlistAtIndex(selected) ? selected : temporaryPlaylistIndex();
}

MVPlaylistItemPtr MVPlaylistWorkingSet::trackAtIndex(int64_t trackIndex, const MVPlaylist* playlist)
{
    if (!playlist || trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        return nullptr;
    }
    return playlist->items()[size_t(trackIndex)];
}

MVPlaylistItemPtr MVPlaylistWorkingSet::trackAtIndexInPlaylistAtIndex(int64_t trackIndex, int64_t playlistIndex) const
{
    return trackAtIndex(trackIndex, playlistAtIndex(playlistIndex).get());
}

int64_t MVPlaylistWorkingSet::indexOfTrackItem(const MVPlaylistItem* item, const MVPlaylist* playlist)
{
    if (!item || !playlist) {
        return MVNotFound;
    }
    const auto& items = playlist->items();
    const auto found = std::find_if(
        items.begin(), items.end(), [item](const MVPlaylistItemPtr& entry) { return entry.get() == item; });
    return found == items.end() ? MVNotFound : int64_t(found - items.begin());
}

int64_t MVPlaylistWorkingSet::indexOfTrackWithFileURL(const std::optional<MVURL>& url, const MVPlaylist* playlist,
    const std::function<std::optional<MVURL>(const MVPlaylistItemPtr&)>& fileURL)
{
    if (!url || !playlist) {
        return MVNotFound;
    }
    const std::string wanted = url->URLByStandardizingPath().path();
    const auto& items = playlist->items();
    for (size_t index = 0; index < items.size(); ++index) {
        if (!items[index]) {
            continue;
        }
        const std::optional<MVURL> file = fileURL ? fileURL(items[index]) : items[index]->resolvedFileURL();
        if (file && file->URLByStandardizingPath().path() == wanted) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

int64_t MVPlaylistWorkingSet::firstPlayableTrackIndexInPlaylist(const MVPlaylist* playlist)
{
    if (!playlist) {
        return MVNotFound;
    }
    const auto& items = playlist->items();
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index] && items[index]->isPlayable()) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

namespace {
const std::vector<MVPlaylistItemPtr> kNoItems;
}

int64_t MVPlaylistWorkingSet::visibleTrackCountForPlaylist(const MVPlaylist* playlist) const
{
    if (!playlist) {
        return 0;
    }
    return int64_t(playlist == selectedPlaylist().get() ? m_visibleTrackItems.size() : playlist->items().size());
}

MVPlaylistItemPtr MVPlaylistWorkingSet::visibleTrackItemAtRow(int64_t row, const MVPlaylist* playlist) const
{
    if (!playlist) {
        return nullptr;
    }
    const auto& rows = playlist == selectedPlaylist().get() ? m_visibleTrackItems : playlist->items();
    if (row < 0 || row >= int64_t(rows.size())) {
        return nullptr;
    }
    return rows[size_t(row)];
}

int64_t MVPlaylistWorkingSet::visibleRowForTrackItem(const MVPlaylistItem* item, const MVPlaylist* playlist) const
{
    if (!item || !playlist) {
        return MVNotFound;
    }
    const auto& rows = playlist == selectedPlaylist().get() ? m_visibleTrackItems : playlist->items();
    const auto found = std::find_if(
        rows.begin(), rows.end(), [item](const MVPlaylistItemPtr& entry) { return entry.get() == item; });
    return found == rows.end() ? MVNotFound : int64_t(found - rows.begin());
}

int64_t MVPlaylistWorkingSet::manualTrackIndexForVisibleRow(int64_t row, const MVPlaylist* playlist) const
{
    return indexOfTrackItem(visibleTrackItemAtRow(row, playlist).get(), playlist);
}

MVIndexSet MVPlaylistWorkingSet::manualTrackIndexesForVisibleRows(
    const MVIndexSet& rows, const MVPlaylist* playlist) const
{
    MVIndexSet result;
    for (const int64_t row : rows) {
        const int64_t index = manualTrackIndexForVisibleRow(row, playlist);
        if (index != MVNotFound) {
            result.insert(index);
        }
    }
    return result;
}

MVIndexSet MVPlaylistWorkingSet::visibleRowsForTrackItems(
    const std::vector<MVPlaylistItemPtr>& items, const MVPlaylist* playlist) const
{
    MVIndexSet result;
    if (!playlist || items.empty()) {
        return result;
    }
    // One pass over the rows instead of a scan per item: a sort keeps thousands selected.
    const auto& rows = playlist == selectedPlaylist().get() ? m_visibleTrackItems : playlist->items();
    std::unordered_map<const MVPlaylistItem*, int64_t> firstRow;
    firstRow.reserve(items.size());
    for (const MVPlaylistItemPtr& item : items) {
        if (item) {
            firstRow.emplace(item.get(), MVNotFound);
        }
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto found = firstRow.find(rows[row].get());
        if (found != firstRow.end() && found->second == MVNotFound) {
            found->second = int64_t(row);
        }
    }
    for (const auto& entry : firstRow) {
        if (entry.second != MVNotFound) {
            result.insert(entry.second);
        }
    }
    return result;
}

int64_t MVPlaylistWorkingSet::selectedTrackPlaylistIndex() const
{
    if (!m_selectedTrackPlaylistID || m_selectedTrackPlaylistID->empty()) {
        return MVNotFound;
    }
    return indexOfPlaylistWithIdentifier(*m_selectedTrackPlaylistID);
}

int64_t MVPlaylistWorkingSet::selectedTrackIndex() const
{
    const MVPlaylistPtr playlist = selectedTrackPlaylist();
    if (!playlist || m_selectedTrackPersistentIndex < 0
        || m_selectedTrackPersistentIndex >= int64_t(playlist->items().size())) {
        return MVNotFound;
    }
    return m_selectedTrackPersistentIndex;
}

MVPlaylistItemPtr MVPlaylistWorkingSet::selectedTrack() const
{
    return trackAtIndex(selectedTrackIndex(), selectedTrackPlaylist().get());
}

void MVPlaylistWorkingSet::storeSelectedTrackIndex(int64_t trackIndex, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist) {
        return;
    }
    if (trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        if (m_selectedTrackPlaylistID == playlist->playlistID()) {
            m_selectedTrackPlaylistID.reset();
            m_selectedTrackPersistentIndex = MVNotFound;
        }
        return;
    }
    m_selectedTrackPlaylistID = playlist->playlistID();
    m_selectedTrackPersistentIndex = trackIndex;
}

int64_t MVPlaylistWorkingSet::storedSelectedTrackIndexForPlaylistAtIndex(int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist || !m_selectedTrackPlaylistID || m_selectedTrackPlaylistID->empty()
        || *m_selectedTrackPlaylistID != playlist->playlistID()) {
        return MVNotFound;
    }
    if (m_selectedTrackPersistentIndex < 0 || m_selectedTrackPersistentIndex >= int64_t(playlist->items().size())) {
        m_selectedTrackPlaylistID.reset();
        m_selectedTrackPersistentIndex = MVNotFound;
        return MVNotFound;
    }
    return m_selectedTrackPersistentIndex;
}

void MVPlaylistWorkingSet::setQueuedPlayback(int64_t playlistIndex, int64_t trackIndex)
{
    m_queuedPlaybackPlaylistIndex = playlistIndex;
    m_queuedPlaybackTrackIndex = trackIndex;
}

bool MVPlaylistWorkingSet::playQueuedTrackIfAvailable()
{
    const int64_t playlistIndex = m_queuedPlaybackPlaylistIndex;
    const int64_t trackIndex = m_queuedPlaybackTrackIndex;
    const MVPlaylistItemPtr item = trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex);
    clearQueuedPlaybackTrack();
    if (!item) {
        return false;
    }
    m_host.workingSetLoadTrack(trackIndex, playlistIndex);
    return true;
}

MVPlaylistItemPtr MVPlaylistWorkingSet::currentPlaybackItem() const
{
    if (MVPlaylistItemPtr detached = m_host.workingSetCurrentPlaybackDetachedItem()) {
        return detached;
    }
    return trackAtIndexInPlaylistAtIndex(
        m_host.workingSetCurrentPlaybackTrackIndex(), m_host.workingSetCurrentPlaybackPlaylistIndex());
}

void MVPlaylistWorkingSet::rebuildVisibleTrackItemsForSelectedPlaylist()
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    m_visibleTrackItems = playlist ? m_sortState.visibleItemsForPlaylist(playlist.get(), m_fileURLProvider)
                                   : std::vector<MVPlaylistItemPtr>();
}

bool MVPlaylistWorkingSet::selectedPlaylistHasActiveTrackSort() const
{
    return m_sortState.playlistHasActiveSort(selectedPlaylist().get());
}

std::optional<std::string> MVPlaylistWorkingSet::selectedPlaylistTrackSortColumnIdentifier() const
{
    return m_sortState.columnIdentifierForPlaylist(selectedPlaylist().get());
}

MVTrackSortDirection MVPlaylistWorkingSet::selectedPlaylistTrackSortDirection() const
{
    return m_sortState.directionForPlaylist(selectedPlaylist().get());
}

bool MVPlaylistWorkingSet::toggleTrackSortForColumnIdentifier(const std::string& column)
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (column.empty() || !playlist) {
        return false;
    }
    m_sortState.toggleColumnIdentifier(column, playlist.get());
    const MVPlaylistItemPtr active = visibleTrackItemAtRow(m_host.workingSetCurrentTrackRow(), playlist.get());
    std::vector<MVPlaylistItemPtr> selected;
    for (const int64_t row : m_host.workingSetSelectedTrackRows()) {
        if (MVPlaylistItemPtr item = visibleTrackItemAtRow(row, playlist.get())) {
            selected.push_back(std::move(item));
        }
    }
    rebuildVisibleTrackItemsForSelectedPlaylist();
    mv_restoreTrackSelection(active, selected, playlist.get(), MVNotFound);
    return true;
}

bool MVPlaylistWorkingSet::clearTrackSortPreservingVisibleOrder(bool preserveOrder)
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (!playlist) {
        m_visibleTrackItems.clear();
        return false;
    }
    std::vector<MVPlaylistItemPtr> shown = m_visibleTrackItems.empty() ? playlist->items() : m_visibleTrackItems;
    const MVPlaylistItemPtr active = visibleTrackItemAtRow(m_host.workingSetCurrentTrackRow(), playlist.get());
    std::vector<MVPlaylistItemPtr> selected;
    for (const int64_t row : m_host.workingSetSelectedTrackRows()) {
        if (MVPlaylistItemPtr item = visibleTrackItemAtRow(row, playlist.get())) {
            selected.push_back(std::move(item));
        }
    }
    m_sortState.clearForPlaylist(playlist.get());
    if (preserveOrder) {
        playlist->setItems(std::move(shown));
    }
    rebuildVisibleTrackItemsForSelectedPlaylist();
    mv_restoreTrackSelection(active, selected, playlist.get(), indexOfTrackItem(active.get(), playlist.get()));
    return preserveOrder;
}

void MVPlaylistWorkingSet::mv_restoreTrackSelection(const MVPlaylistItemPtr& active,
    const std::vector<MVPlaylistItemPtr>& selected, const MVPlaylist* playlist, int64_t manualIndex)
{
    const int64_t activeRow = visibleRowForTrackItem(active.get(), playlist);
    MVIndexSet rows = visibleRowsForTrackItems(selected, playlist);
    if (manualIndex == MVNotFound) {
        manualIndex = manualTrackIndexForVisibleRow(activeRow, playlist);
    }
    const int64_t playlistIndex = selectedPlaylistIndex();
    m_host.workingSetApplyTrackSelection(rows, activeRow, manualIndex, playlistIndex);
}

int64_t MVPlaylistWorkingSet::replaceTrackItem(
    const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement, MVPlaylist& playlist)
{
    if (!item || !replacement || item == replacement) {
        return indexOfTrackItem(item.get(), &playlist);
    }
    std::vector<MVPlaylistItemPtr> items = playlist.items();
    int64_t first = MVNotFound;
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index] == item) {
            items[index] = replacement;
            first = first == MVNotFound ? int64_t(index) : first;
        }
    }
    if (first == MVNotFound) {
        return MVNotFound;
    }
    playlist.setItems(std::move(items));
    if (&playlist == selectedPlaylist().get()) {
        std::replace(m_visibleTrackItems.begin(), m_visibleTrackItems.end(), item, replacement);
    }
    recordTrackItemReplacement(item, replacement);
    return first;
}

void MVPlaylistWorkingSet::recordTrackItemReplacement(
    const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement)
{
    if (!item || !replacement || item == replacement) {
        return;
    }
    m_successors[item.get()] = Successor{item, replacement};
    // A record is needed only while someone still holds the replaced item: work begun on it
    // (a note edit, a merge, a managed command) that must find the successor when it returns.
    if (m_successors.size() >= m_successorSweepThreshold) {
        std::erase_if(m_successors, [](const auto& entry) { return entry.second.item.expired(); });
        m_successorSweepThreshold = std::max<size_t>(64, m_successors.size() * 2);
    }
}

MVPlaylistItemPtr MVPlaylistWorkingSet::currentSuccessorOfTrackItem(const MVPlaylistItemPtr& item) const
{
    MVPlaylistItemPtr current = item;
    for (size_t steps = 0; current && steps <= m_successors.size(); ++steps) {
        const auto found = m_successors.find(current.get());
        // An expired record belonged to another item that lived at the same address.
        if (found == m_successors.end() || found->second.item.expired()
            || found->second.item.lock().get() != current.get()) {
            break;
        }
        current = found->second.replacement;
    }
    return current;
}
