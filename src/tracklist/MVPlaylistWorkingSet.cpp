/*
 * Keeps the playlists in memory, the rows shown for the selected one and the track remembered as
 * selected. An edit changes the model first, then the shown rows, and goes last to mv_report,
 * which tells the immediate observers and queues the change for the others. While an
 * MVPlaylistChangeBatch is open, queued changes and the row steps belonging to them wait for the
 * outermost batch to end. Items are told apart by pointer, and a replaced item is followed to its
 * successor through a record. After stop, neither rows nor changes are told any more.
 */
#include "tracklist/MVPlaylistWorkingSet.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "foundation/MVLocalization.h"
#include "tracklist/MVPlaylistDisplayName.h"

namespace {

// Overrides nothing, so the interface has to give its calls default bodies: a pure virtual
// function added there would stop this class from compiling.
class NeutralHost final : public MVPlaylistWorkingSetHost { };

} // namespace

MVPlaylistWorkingSetHost& MVPlaylistWorkingSet::neutralHost()
{
    // One object shared by every set without a host, made on first use. It must hold no state of a
    // single set. Because it stands in, m_host can be called without a null check.
    static NeutralHost host;
    return host;
}

MVPlaylistWorkingSet::MVPlaylistWorkingSet()
    : m_host(&neutralHost())
{
}

// The host is kept as a plain pointer and not owned: it has to outlive the set or be taken out
// with uninstallHost before it goes.
MVPlaylistWorkingSet::MVPlaylistWorkingSet(MVPlaylistWorkingSetHost& host)
    : m_host(&host)
{
}

// Does nothing unless the given host is the one installed, so a late call from an earlier host
// cannot throw out its replacement.
void MVPlaylistWorkingSet::uninstallHost(const MVPlaylistWorkingSetHost& host)
{
    if (m_host != &host) {
        return;
    }
    // The host is exchanged before the rows are cleared: an observer that asks the set something
    // while it hears of the reset already reaches the neutral host, not the one leaving.
    m_host = &neutralHost();
    mv_showRows({}, nullptr, RowsTold::AsReset, false);
}

// Ends all telling for good; nothing here sets m_stopped back. It may be called by an observer in
// the middle of a delivery: the loop there works on a copy of the change and tests the flag before
// going on. Edits still alter the playlists afterwards, but silently.
void MVPlaylistWorkingSet::stop()
{
    m_stopped = true;
    m_pendingChanges.clear();
    m_heldRowsChanges.clear();
}

// Built new and empty for each full load. A playlist with this identifier in the loaded list is
// skipped, so the Temporary playlist starts without tracks.
MVPlaylistPtr MVPlaylistWorkingSet::makeTemporaryPlaylist()
{
    return std::make_shared<MVPlaylist>(MVPlaylistTemporaryPlaylistID, MVTemporaryPlaylistName(), true,
        MVPlaylistPlaybackModePlayOnce, std::vector<MVPlaylistItemPtr>());
}

// Reads the store on the calling thread and hands the result to the overload below, which also
// serves playlists that were read elsewhere.
int64_t MVPlaylistWorkingSet::loadPlaylists(MVPlaylistStore& store)
{
    MVError error;
    std::vector<MVPlaylistPtr> loaded = store.loadPlaylists(&error);
    return loadPlaylists(std::move(loaded), error.domain.empty() ? std::nullopt : std::optional<MVError>(error));
}

// Replaces the whole working set: the new Temporary playlist first, then the loaded ones in their
// order. Returns the index of the Temporary playlist. The rows are left empty, so a caller that
// selects a playlist afterwards has to have its rows shown.
int64_t MVPlaylistWorkingSet::loadPlaylists(std::vector<MVPlaylistPtr> loaded, const std::optional<MVError>& error)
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
    // The remembered track and the sort states belong to the playlists just dropped, so both go
    // before anyone is told of the load.
    mv_forgetRememberedTrack();
    m_sortState.removeAll();
    mv_showRows({}, nullptr, RowsTold::AsReset, true);
    mv_reportLoad();
    return temporaryPlaylistIndex();
}

// Adds playlists read later without disturbing the ones in use: existing indexes, rows, sort
// states and the remembered track stay as they are. Where an identifier is in both, the playlist
// in memory wins. With A and B present and B and C loaded, the result is A, B, C.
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
        // The insertion into the set is also the test, so an identifier occurring twice within the
        // loaded list is taken only the first time.
        if (playlist && playlist->playlistID() != MVPlaylistTemporaryPlaylistID
            && present.insert(playlist->playlistID()).second) {
            m_playlists.push_back(std::move(playlist));
        }
    }
    mv_reportLoad();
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

// The bounds check is what lets other methods pass the result of a failed lookup straight in and
// get null back. An entry within range may itself be null, so callers test the pointer and not the
// index.
MVPlaylistPtr MVPlaylistWorkingSet::playlistAtIndex(int64_t index) const
{
    if (index < 0 || index >= int64_t(m_playlists.size())) {
        return nullptr;
    }
    return m_playlists[size_t(index)];
}

int64_t MVPlaylistWorkingSet::indexOfPlaylistWithIdentifier(const std::string& identifier) const
{
    // An empty identifier is refused here rather than matched with a playlist that happens to have
    // none.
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

// The selected playlist if its index leads to one, otherwise the Temporary playlist; still
// MVNotFound when that is absent too.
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

// Compares addresses, not tracks: another item for the same file does not match, and neither does
// an item that has since been replaced. When the same item stands in several places the first one
// is returned.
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
    // Both sides are standardised before comparing, so "/a/./b.flac" and "/a/b.flac" are the same
    // file. The wanted path is worked out once, outside the loop.
    const std::string wanted = url->URLByStandardizingPath().path();
    const auto& items = playlist->items();
    for (size_t index = 0; index < items.size(); ++index) {
        if (!items[index]) {
            continue;
        }
        // A given provider takes the place of the item's own resolution altogether; when it
        // returns nothing the item is passed over, not resolved another way.
        const std::optional<MVURL> file = fileURL ? fileURL(items[index]) : items[index]->resolvedFileURL();
        if (file && file->URLByStandardizingPath().path() == wanted) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

int64_t MVPlaylistWorkingSet::firstPlayableTrackIndexInPlaylist(const MVPlaylist* playlist)
{
    return playlist ? MVFirstPlayableTrackIndex(playlist->items()) : MVNotFound;
}

int64_t MVPlaylistWorkingSet::wrappedPlayableTrackIndexInPlaylist(
    const MVPlaylist* playlist, int64_t currentIndex, int64_t delta)
{
    return playlist ? MVWrappedPlayableTrackIndex(playlist->items(), currentIndex, delta) : MVNotFound;
}

int64_t MVPlaylistWorkingSet::randomPlayableTrackIndexInPlaylist(
    const MVPlaylist* playlist, int64_t excludedIndex, const MVRandomIndexSource& random)
{
    return playlist ? MVRandomPlayableTrackIndex(playlist->items(), excludedIndex, random) : MVNotFound;
}

namespace {
const std::vector<MVPlaylistItemPtr> kNoItems;
}

// Only the selected playlist has shown rows, which may be sorted. For another playlist its items
// in manual order stand in, here and in the row lookups below.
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

// Goes from row to item and from item to its first place in the manual order. For a playlist A, B,
// A shown unsorted, row 2 therefore gives 0, not 2; a caller that needs the exact occurrence must
// work from the row itself.
int64_t MVPlaylistWorkingSet::manualTrackIndexForVisibleRow(int64_t row, const MVPlaylist* playlist) const
{
    return indexOfTrackItem(visibleTrackItemAtRow(row, playlist).get(), playlist);
}

// The result may be smaller than the input: rows out of range are dropped, and rows holding the
// same item fall together on one index.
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
    // Doubles as the set of wanted items and the result: MVNotFound marks an item not met yet.
    // Only the first row of each is taken, so A in rows A, B, A gives row 0 alone.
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

// The playlist is remembered by identifier, so moving playlists about does not lose it; after its
// removal this gives MVNotFound.
int64_t MVPlaylistWorkingSet::selectedTrackPlaylistIndex() const
{
    if (!m_selectedTrackPlaylistID || m_selectedTrackPlaylistID->empty()) {
        return MVNotFound;
    }
    return indexOfPlaylistWithIdentifier(*m_selectedTrackPlaylistID);
}

int64_t MVPlaylistWorkingSet::selectedTrackPersistentIndex() const
{
    const MVPlaylistPtr playlist = selectedTrackPlaylist();
    // With the playlist gone there are no items to check against, so the stored number is returned
    // as it is.
    return playlist ? mv_rememberedTrackIndex(*playlist) : m_selectedTrackPersistentIndex;
}

// Tries three answers in turn: the stored index if the item or its successor is still there, then
// the place that item has moved to, then the bare stored index. It changes nothing; storing the
// result is left to the callers.
int64_t MVPlaylistWorkingSet::mv_rememberedTrackIndex(const MVPlaylist& playlist) const
{
    const std::vector<MVPlaylistItemPtr>& items = playlist.items();
    const int64_t stored = m_selectedTrackPersistentIndex;
    const bool inRange = stored >= 0 && stored < int64_t(items.size());
    if (m_selectedTrackItem) {
        const MVPlaylistItemPtr item = currentSuccessorOfTrackItem(m_selectedTrackItem);
        // The stored place is tried before the search because the search stops at the first
        // occurrence. In A, B, A with index 2 remembered, this keeps 2, where a search alone would
        // jump to 0.
        if (inRange && items[size_t(stored)] == item) {
            return stored;
        }
        if (const int64_t moved = indexOfTrackItem(item.get(), &playlist); moved != MVNotFound) {
            return moved;
        }
    }
    // The item is no longer in the list, so the position stands for it. With 4 stored and five
    // items left, whatever is now at 4 counts; with three left there is nothing to give.
    return inRange ? stored : MVNotFound;
}

void MVPlaylistWorkingSet::mv_keepRememberedTrack()
{
    // Taken again after each change of the items, so that a track replaced without a record is
    // followed from its new item on.
    const MVPlaylistPtr playlist = selectedTrackPlaylist();
    if (!playlist || !m_selectedTrackItem) {
        return;
    }
    // When no index is found the memory is left alone rather than cleared;
    // storedSelectedTrackIndexForPlaylistAtIndex does the clearing.
    if (const int64_t index = mv_rememberedTrackIndex(*playlist); index != MVNotFound) {
        mv_rememberTrackAt(*playlist, index);
    }
}

void MVPlaylistWorkingSet::mv_rememberTrackAt(const MVPlaylist& playlist, int64_t index)
{
    // The index must be within the playlist's items; it is not checked here. The item is held
    // strongly, so its replacement record cannot expire while it is the remembered one.
    m_selectedTrackPersistentIndex = index;
    m_selectedTrackItem = playlist.items()[size_t(index)];
}

void MVPlaylistWorkingSet::mv_forgetRememberedTrack()
{
    m_selectedTrackPlaylistID.reset();
    m_selectedTrackPersistentIndex = MVNotFound;
    m_selectedTrackItem.reset();
}

int64_t MVPlaylistWorkingSet::selectedTrackIndex() const
{
    const MVPlaylistPtr playlist = selectedTrackPlaylist();
    return playlist ? mv_rememberedTrackIndex(*playlist) : MVNotFound;
}

MVPlaylistItemPtr MVPlaylistWorkingSet::selectedTrack() const
{
    return trackAtIndex(selectedTrackIndex(), selectedTrackPlaylist().get());
}

// Remembers one track for the whole set, not one per playlist. An index outside the items clears
// the memory only if it belongs to this playlist, so clearing the selection in one playlist does
// not forget a track remembered in another.
void MVPlaylistWorkingSet::storeSelectedTrackIndex(int64_t trackIndex, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist) {
        return;
    }
    if (trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        if (m_selectedTrackPlaylistID == playlist->playlistID()) {
            mv_forgetRememberedTrack();
        }
        return;
    }
    m_selectedTrackPlaylistID = playlist->playlistID();
    mv_rememberTrackAt(*playlist, trackIndex);
}

// Unlike selectedTrackIndex, this updates the memory: it stores the place found, or forgets the
// track when there is none. A question about a playlist other than the remembered one changes
// nothing.
int64_t MVPlaylistWorkingSet::storedSelectedTrackIndexForPlaylistAtIndex(int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist || !m_selectedTrackPlaylistID || m_selectedTrackPlaylistID->empty()
        || *m_selectedTrackPlaylistID != playlist->playlistID()) {
        return MVNotFound;
    }
    const int64_t index = mv_rememberedTrackIndex(*playlist);
    if (index == MVNotFound) {
        mv_forgetRememberedTrack();
        return MVNotFound;
    }
    // Found again where it went, or replaced in place: remembered from here on.
    mv_rememberTrackAt(*playlist, index);
    return index;
}

MVPlaylistItemPtr MVPlaylistWorkingSet::currentPlaybackItem() const
{
    // An item the host holds apart from the playlists comes before its indexes, which are only
    // consulted when there is none.
    if (MVPlaylistItemPtr detached = m_host->workingSetCurrentPlaybackDetachedItem()) {
        return detached;
    }
    return trackAtIndexInPlaylistAtIndex(
        m_host->workingSetCurrentPlaybackTrackIndex(), m_host->workingSetCurrentPlaybackPlaylistIndex());
}

void MVPlaylistWorkingSet::showTrackItemsInOrder(std::vector<MVPlaylistItemPtr> order)
{
    // The sort state gets its copy before the order is moved into mv_showRows. It has to know the
    // order too, because later rebuilds take the rows from it.
    if (selectedPlaylistHasActiveTrackSort()) {
        m_sortState.setVisibleOrderOverride(order, selectedPlaylist().get());
    }
    mv_showRows(std::move(order), selectedPlaylist(), RowsTold::AsChanged, false);
}

void MVPlaylistWorkingSet::replaceVisibleTrackItems(
    const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements, const std::vector<int>* rows,
    const std::vector<MVPlaylistItemPtr>* told)
{
    mv_replaceShownRows(replacements, rows, told, false);
}

// Exchanges items in the rows without moving them, then tells which rows changed. The list of
// rows, if given, is a hint of where the old items stand: if it is right nothing else is searched,
// and if any entry is wrong all the rows are walked. With no hint, the lookup finds them.
void MVPlaylistWorkingSet::mv_replaceShownRows(
    const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements, const std::vector<int>* rows,
    const std::vector<MVPlaylistItemPtr>* told, bool partOfReport)
{
    if (replacements.empty()) {
        return;
    }
    MVShownRowsChange change;
    change.kind = MVShownRowsChange::Kind::Replaced;
    const auto replaceAt = [&](size_t row) {
        const MVPlaylistItem* item = m_visibleTrackItems[row].get();
        const auto found = replacements.find(item);
        if (found == replacements.end() || !found->second) {
            return false;
        }
        // This may release the last hold on the old item. Its pointer is used below only as a key
        // and must not be followed any more.
        m_visibleTrackItems[row] = found->second;
        if (m_rowLookupValid && !m_rowsHoldDuplicates) {
            m_rowByItem.erase(item);
            // The replacement stands in another row too: the lookup is built anew when asked.
            m_rowLookupValid = m_rowByItem.emplace(found->second.get(), int(row)).second;
        } else {
            m_rowLookupValid = false;
        }
        change.rows.push_back(int(row));
        change.items.push_back(found->second);
        return true;
    };
    bool inStep = rows != nullptr;
    if (rows != nullptr) {
        for (const int row : *rows) {
            // The replacement is tried before the earlier result is looked at, so one wrong entry
            // does not keep the entries after it from being handled.
            inStep = row >= 0 && size_t(row) < m_visibleTrackItems.size() && replaceAt(size_t(row)) && inStep;
        }
    }
    if (!inStep) {
        if (!m_rowLookupValid) {
            mv_rebuildShownRowLookup();
        }
        // The lookup holds only the first row of an item, so with duplicates the others would be
        // missed; every row is walked instead. The walk also makes up for a hint that did not fit.
        if (m_rowsHoldDuplicates || rows != nullptr) {
            for (size_t row = 0; row < m_visibleTrackItems.size(); ++row) {
                replaceAt(row);
            }
        } else {
            // A large playlist takes many merges per second, a few items each: the rows are
            // found by the lookup, not by a walk over all of them.
            for (const auto& [item, replacement] : replacements) {
                if (const auto found = m_rowByItem.find(item); found != m_rowByItem.end()) {
                    replaceAt(size_t(found->second));
                }
            }
        }
    }
    if (change.rows.empty()) {
        return;
    }
    // All the replaced rows go into the change; toldRows narrows them to those whose new item the
    // caller named. With rows 2 and 5 replaced and only the item now in 5 named, rows has both and
    // toldRows has 5. Without a list the two are equal.
    if (told == nullptr) {
        change.toldRows = change.rows;
    } else {
        std::unordered_set<const MVPlaylistItem*> toldItems;
        for (const MVPlaylistItemPtr& item : *told) {
            toldItems.insert(item.get());
        }
        for (size_t index = 0; index < change.rows.size(); ++index) {
            if (toldItems.contains(change.items[index].get())) {
                change.toldRows.push_back(change.rows[index]);
            }
        }
    }
    mv_tellShownRows(std::move(change), partOfReport);
}

// Entry i of the argument is the new row of old row i: 2, 0, 1 turns A, B, C into B, C, A. Refused
// unless it is a full permutation of the shown rows, and checked to the end before a row is moved,
// so a refusal leaves them untouched.
bool MVPlaylistWorkingSet::permuteVisibleTrackItems(const std::vector<int>& newRowForOldRow)
{
    const size_t count = m_visibleTrackItems.size();
    if (newRowForOldRow.size() != count) {
        return false;
    }
    std::vector<bool> taken(count, false);
    for (const int to : newRowForOldRow) {
        if (to < 0 || size_t(to) >= count || taken[size_t(to)]) {
            return false;
        }
        taken[size_t(to)] = true;
    }
    // Moved, not copied: no reference count of a hundred thousand items is touched.
    std::vector<MVPlaylistItemPtr> permuted(count);
    for (size_t row = 0; row < count; ++row) {
        permuted[size_t(newRowForOldRow[row])] = std::move(m_visibleTrackItems[row]);
    }
    m_visibleTrackItems.swap(permuted);
    // The generation counts changes of the layout. Replacing an item within its row does not raise
    // it, since no row number shifts.
    ++m_shownRowsLayoutGeneration;
    m_rowLookupValid = false;
    MVShownRowsChange change;
    change.kind = MVShownRowsChange::Kind::Rearranged;
    change.rows = newRowForOldRow;
    mv_tellShownRows(std::move(change), false);
    return true;
}

namespace {

// For the same items in another order: where each old row went, duplicates matched by their
// order of occurrence.
std::vector<int> MVWorkingSetNewRowsForOldRows(
    const std::vector<MVPlaylistItemPtr>& oldRows, const std::vector<MVPlaylistItemPtr>& newRows)
{
    using Entry = std::pair<const MVPlaylistItem*, int>;
    // Both lists must be of one length and hold the same items. Sorted by address and then by row,
    // equal items line up in order of occurrence: A, B, A becoming A, A, B gives 0, 2, 1.
    std::vector<Entry> before(oldRows.size());
    std::vector<Entry> after(newRows.size());
    for (size_t row = 0; row < oldRows.size(); ++row) {
        before[row] = {oldRows[row].get(), int(row)};
        after[row] = {newRows[row].get(), int(row)};
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<int> result(oldRows.size(), -1);
    for (size_t index = 0; index < before.size(); ++index) {
        result[size_t(before[index].second)] = after[index].second;
    }
    return result;
}

} // namespace

// Installs the new rows and works out how the observer's rows get there: either one reset or a
// series of removals, at most one move or rearrangement, and insertions, in this order. The row
// numbers of a step count in the rows as the steps before it left them, so the steps must be
// applied in sequence.
void MVPlaylistWorkingSet::mv_showRows(
    std::vector<MVPlaylistItemPtr> rows, const MVPlaylistPtr& playlist, RowsTold told, bool partOfReport)
{
    // The reference to the playlist is weak, so one deleted in the meantime counts as no playlist
    // here.
    const bool samePlaylist = m_visibleTrackItemsPlaylist.lock() == playlist;
    m_visibleTrackItemsPlaylist = playlist;
    // The same rows again: nothing is told and the generation and lookup stay valid. A reset is
    // exempt, since its caller wants the rows told even if they are equal.
    if (samePlaylist && told != RowsTold::AsReset && rows == m_visibleTrackItems) {
        return;
    }
    ++m_shownRowsLayoutGeneration;
    m_rowLookupValid = false;
    // With nobody listening, the comparison of old and new rows is saved.
    if (m_stopped || !m_shownRowsObserver) {
        m_visibleTrackItems = std::move(rows);
        return;
    }
    std::vector<MVShownRowsChange> steps;
    const auto reset = [&] {
        steps.clear();
        MVShownRowsChange change;
        change.kind = MVShownRowsChange::Kind::Reset;
        change.items = rows;
        change.playlist = playlist;
        steps.push_back(std::move(change));
    };
    if (!samePlaylist || told == RowsTold::AsReset) {
        reset();
    } else {
        const MVRowChangePlan<const MVPlaylistItem> plan = MVPlanRowChanges(m_visibleTrackItems, rows);
        // Each run costs the views a pass over their rows: rows changed all over are shown anew.
        constexpr size_t kMostRowRuns = 64;
        // Removed and inserted runs count together: 40 and 25 make 65, one over the limit, and the
        // rows are reset.
        if (plan.removedRuns.size() + plan.insertedRuns.size() > kMostRowRuns) {
            reset();
        } else {
            std::vector<MVPlaylistItemPtr>& shown = m_visibleTrackItems;
            // From the last run to the first, so that taking one out does not shift the numbers of
            // those still to come. With runs 1 to 2 and 5 to 5, row 5 goes first and 1 to 2 still
            // names the same rows.
            for (auto run = plan.removedRuns.rbegin(); run != plan.removedRuns.rend(); ++run) {
                MVShownRowsChange change;
                change.kind = MVShownRowsChange::Kind::Removed;
                change.first = run->first;
                change.last = run->second;
                // The member itself serves as the working copy here; the final rows overwrite it
                // below. The last row of a run is included, hence the 1 added.
                shown.erase(shown.begin() + run->first, shown.begin() + run->second + 1);
                steps.push_back(std::move(change));
            }
            // The rows left against the new rows' kept places: the same order, or a move first.
            if (shown != plan.kept) {
                // A block taken out and put back elsewhere is one move for the views; a re-sort a layout.
                const std::optional<MVRowBlockMove> move
                    = told == RowsTold::AsResort ? std::nullopt : MVRowBlockMoveToOrder(shown, plan.kept);
                // Either way one step brings the remaining rows into their new order. A re-sort
                // never looks for a block, so even a single track changing its place is told as a
                // rearrangement.
                MVShownRowsChange change;
                if (move) {
                    change.kind = MVShownRowsChange::Kind::Moved;
                    change.move = *move;
                } else {
                    change.kind = MVShownRowsChange::Kind::Rearranged;
                    change.rows = MVWorkingSetNewRowsForOldRows(shown, plan.kept);
                }
                steps.push_back(std::move(change));
            }
            // In ascending order the numbers are already those of the final rows: from A, D to A,
            // B, C, D, E the runs are 1 to 2 and 4 to 4, and row 4 is right once B and C are in.
            for (const auto& [first, last] : plan.insertedRuns) {
                MVShownRowsChange change;
                change.kind = MVShownRowsChange::Kind::Inserted;
                change.first = first;
                change.items.assign(rows.begin() + first, rows.begin() + last + 1);
                steps.push_back(std::move(change));
            }
        }
    }
    // The final rows are in place before the first step is told. An observer that asks the set
    // during a step gets the end state, not the one after that step.
    m_visibleTrackItems = std::move(rows);
    for (MVShownRowsChange& change : steps) {
        mv_tellShownRows(std::move(change), partOfReport);
    }
}

// Tells a change of the rows now or holds it back while a batch is open. One that belongs to no
// report is held as well if anything is already waiting, because its row numbers count from the
// state the waiting ones lead to.
void MVPlaylistWorkingSet::mv_tellShownRows(MVShownRowsChange change, bool partOfReport)
{
    if (m_stopped || !m_shownRowsObserver) {
        return;
    }
    if (m_batchDepth > 0 && (partOfReport || !m_pendingChanges.empty() || !m_heldRowsChanges.empty())) {
        if (change.kind == MVShownRowsChange::Kind::Reset) {
            m_heldRowsChanges.clear(); // the rows shown anew: what led there need not be told
        } else if (!m_heldRowsChanges.empty() && m_heldRowsChanges.front().kind == MVShownRowsChange::Kind::Reset) {
            // The views learn the rows anew anyway: as they are now.
            m_heldRowsChanges.front().items = m_visibleTrackItems;
            m_heldRowsChanges.front().playlist = m_visibleTrackItemsPlaylist;
            return;
        }
        m_heldRowsChanges.push_back(std::move(change));
        return;
    }
    // What was held comes before this change, for the same reason: told the other way round, the
    // row numbers would not fit.
    mv_tellHeldShownRows();
    // A copy: the observer may end itself while it is told.
    const MVShownRowsObserver observer = m_shownRowsObserver;
    observer(change);
}

void MVPlaylistWorkingSet::mv_tellHeldShownRows()
{
    while (!m_heldRowsChanges.empty() && !m_stopped && m_shownRowsObserver) {
        // The list is taken out before it is told, since an observer may cause new entries; the
        // outer loop picks those up afterwards. The observer is read again for each change, so one
        // that removes itself hears no more of them.
        std::vector<MVShownRowsChange> held = std::exchange(m_heldRowsChanges, {});
        for (const MVShownRowsChange& change : held) {
            const MVShownRowsObserver observer = m_shownRowsObserver;
            if (observer) {
                observer(change);
            }
        }
    }
    if (!m_shownRowsObserver) {
        m_heldRowsChanges.clear();
    }
}

// There is one such observer at a time, and a new one takes the place of the old. It hears only of
// later changes, not of the rows already shown, and changes held for the former one are dropped.
void MVPlaylistWorkingSet::setShownRowsObserver(const void* owner, MVShownRowsObserver observer)
{
    m_shownRowsObserverOwner = owner;
    m_shownRowsObserver = std::move(observer);
    m_heldRowsChanges.clear();
}

void MVPlaylistWorkingSet::removeShownRowsObserver(const void* owner)
{
    // The owner is compared so that a late removal by a former owner leaves the present observer
    // in place.
    if (m_shownRowsObserverOwner == owner) {
        m_shownRowsObserverOwner = nullptr;
        m_shownRowsObserver = nullptr;
        m_heldRowsChanges.clear();
    }
}

void MVPlaylistWorkingSet::mv_rebuildShownRowLookup() const
{
    m_rowByItem.clear();
    m_rowByItem.reserve(m_visibleTrackItems.size());
    m_rowsHoldDuplicates = false;
    for (size_t row = 0; row < m_visibleTrackItems.size(); ++row) {
        // The insertion stands first in the condition so that it runs for every row, even after a
        // duplicate was found. An item in several rows keeps its first one.
        m_rowsHoldDuplicates
            = !m_rowByItem.emplace(m_visibleTrackItems[row].get(), int(row)).second || m_rowsHoldDuplicates;
    }
    m_rowLookupValid = true;
}

// Asks the sort state for the rows of the selected playlist, so that sorted and manual order take
// the same path; without a selected playlist the rows become empty.
void MVPlaylistWorkingSet::mv_rebuildShownRows(RowsTold told, bool partOfReport)
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    mv_showRows(playlist ? m_sortState.visibleItemsForPlaylist(playlist.get(), m_fileURLProvider)
                         : std::vector<MVPlaylistItemPtr>(),
        playlist, told, partOfReport);
}

void MVPlaylistWorkingSet::resortShownPlaylist()
{
    mv_rebuildShownRows(RowsTold::AsResort, false);
}

void MVPlaylistWorkingSet::showShownPlaylistAnew()
{
    // As a reset the rows are told in full, even when they are the same ones as before.
    mv_rebuildShownRows(RowsTold::AsReset, false);
}

void MVPlaylistWorkingSet::shownPlaylistMayHaveChanged()
{
    const MVPlaylistPtr shown = selectedPlaylist();
    // The second test catches a deleted playlist: its weak reference gives null, which equals a
    // selection of none, while its rows are still there and have to go.
    if (m_visibleTrackItemsPlaylist.lock() != shown || (!shown && !m_visibleTrackItems.empty())) {
        mv_rebuildShownRows(RowsTold::AsChanged, false);
    }
}

// Changes the items without a report: change observers hear nothing and the remembered track is
// not followed. Only the shown rows are brought in step.
void MVPlaylistWorkingSet::setItemsBeforePresentation(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items)
{
    playlist.setItems(std::move(items));
    if (&playlist == selectedPlaylist().get()) {
        mv_rebuildShownRows(RowsTold::AsChanged, false);
    }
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

// Records the selection as items with their occurrence instead of row numbers, so that
// rowsForTrackSelection can find it again after the rows were put in another order. It has to be
// taken before that change.
MVTrackSelectionSnapshot MVPlaylistWorkingSet::trackSelectionSnapshotForVisibleRows(
    const MVIndexSet& rows, int64_t activeRow) const
{
    MVTrackSelectionSnapshot snapshot;
    if (!selectedPlaylist()) {
        return snapshot;
    }
    const int64_t count = int64_t(m_visibleTrackItems.size());
    const bool activeShown = activeRow >= 0 && activeRow < count;
    // The pass ends at the highest row needed, the active one or the last selected. With row 3
    // active and rows 1 and 7 selected, rows 0 to 7 are read; with neither, last stays -1 and none
    // are.
    int64_t last = activeShown ? activeRow : -1;
    if (!rows.empty()) {
        last = std::max(last, std::min(*rows.rbegin(), count - 1));
    }
    // One pass counts each item's rows up to the last one wanted.
    std::unordered_map<const MVPlaylistItem*, int64_t> seen;
    for (int64_t row = 0; row <= last; ++row) {
        const MVPlaylistItemPtr& item = m_visibleTrackItems[size_t(row)];
        // Counts from 0 for each item: in A, B, A, row 2 is occurrence 1 of A. Rows that are not
        // selected count too, or the numbers would not match later.
        const int64_t occurrence = seen[item.get()]++;
        if (!item) {
            continue;
        }
        if (row == activeRow) {
            snapshot.active = {item, occurrence};
        }
        if (rows.contains(row)) {
            snapshot.selected.push_back({item, occurrence});
        }
    }
    return snapshot;
}

std::optional<MVTrackSelectionRows> MVPlaylistWorkingSet::toggleTrackSortForColumnIdentifier(
    const std::string& column, const MVTrackSelectionSnapshot& selection)
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (column.empty() || !playlist) {
        return std::nullopt;
    }
    m_sortState.toggleColumnIdentifier(column, playlist.get());
    mv_rebuildShownRows(RowsTold::AsResort, false);
    return rowsForTrackSelection(selection);
}

// Ends the sort and, if asked, makes the order on screen the manual one. Without the flag the rows
// fall back to the manual order kept so far. Nothing is returned when no playlist is selected.
std::optional<MVTrackSelectionRows> MVPlaylistWorkingSet::clearTrackSortPreservingVisibleOrder(
    bool preserveOrder, const MVTrackSelectionSnapshot& selection)
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (!playlist) {
        mv_showRows({}, nullptr, RowsTold::AsChanged, false);
        return std::nullopt;
    }
    // Copied before the sort is cleared, because the rebuild below replaces the shown rows.
    std::vector<MVPlaylistItemPtr> shown = m_visibleTrackItems.empty() ? playlist->items() : m_visibleTrackItems;
    m_sortState.clearForPlaylist(playlist.get());
    mv_rebuildShownRows(RowsTold::AsResort, false);
    if (preserveOrder) {
        // Comes after the clearing, since setItems rebuilds the rows through the sort state and
        // must find the playlist unsorted. If the order is already the manual one, it changes and
        // reports nothing.
        setItems(*playlist, std::move(shown));
    }
    MVTrackSelectionRows rows = rowsForTrackSelection(selection);
    // Unsorted, a row is its manual index: the active row names the very occurrence kept.
    if (rows.activeRow != MVNotFound && m_visibleTrackItems == playlist->items()) {
        // The lookup by item would give the first occurrence: with A, B, A and row 2 active it
        // says 0, and this puts it right to 2.
        rows.manualTrackIndex = rows.activeRow;
    }
    return rows;
}

// Turns a snapshot back into rows of the selected playlist as it is shown now. Selected items that
// are no longer shown are left out of the result.
MVTrackSelectionRows MVPlaylistWorkingSet::rowsForTrackSelection(const MVTrackSelectionSnapshot& selection) const
{
    MVTrackSelectionRows result;
    result.playlistIndex = selectedPlaylistIndex();
    const MVPlaylistPtr playlist = playlistAtIndex(result.playlistIndex);
    if (!playlist) {
        return result;
    }
    // One pass over the rows instead of a scan per item: a sort keeps thousands selected.
    std::unordered_map<const MVPlaylistItem*, std::vector<int64_t>> rowsOfItem;
    rowsOfItem.reserve(selection.selected.size() + 1);
    const auto want = [&rowsOfItem](const MVTrackRowReference& reference) {
        if (reference.item) {
            // Only wanted items get an entry, so the pass over the rows can skip the rest with one
            // lookup each.
            rowsOfItem.try_emplace(reference.item.get());
        }
    };
    want(selection.active);
    std::for_each(selection.selected.begin(), selection.selected.end(), want);
    for (size_t row = 0; row < m_visibleTrackItems.size(); ++row) {
        if (const auto found = rowsOfItem.find(m_visibleTrackItems[row].get()); found != rowsOfItem.end()) {
            found->second.push_back(int64_t(row));
        }
    }
    const auto rowFor = [&](const MVTrackRowReference& reference) -> int64_t {
        const auto found = reference.item ? rowsOfItem.find(reference.item.get()) : rowsOfItem.end();
        if (found == rowsOfItem.end() || found->second.empty()) {
            return MVNotFound;
        }
        // An occurrence that no longer exists falls back to the item's first row: occurrence 1 of
        // a track left only in row 4 gives 4.
        const bool present = reference.occurrence >= 0 && reference.occurrence < int64_t(found->second.size());
        return present ? found->second[size_t(reference.occurrence)] : found->second.front();
    };
    result.activeRow = rowFor(selection.active);
    for (const MVTrackRowReference& reference : selection.selected) {
        if (const int64_t row = rowFor(reference); row != MVNotFound) {
            result.rows.insert(row);
        }
    }
    result.manualTrackIndex = manualTrackIndexForVisibleRow(result.activeRow, playlist.get());
    return result;
}

// Puts the replacement in every place the item has in this playlist and returns the first of them.
// Without a replacement, or with the item itself as one, nothing changes and the item's present
// index is returned.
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
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsReplaced;
    change.playlistID = playlist.playlistID();
    // Runs before setItems, while the playlist still has its old items to compare with. A place
    // where the replacement already stood is thereby not reported as replaced.
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index] == replacement && playlist.items()[index] == item) {
            change.indexes.insert(int64_t(index));
            change.items.push_back(replacement);
            change.previousItems.push_back(item);
        }
    }
    playlist.setItems(std::move(items));
    // Recorded before anybody is told, so that an observer still holding the old item finds its
    // successor, and so does the remembered track, which mv_report looks up again.
    recordTrackItemReplacement(item, replacement);
    if (&playlist == selectedPlaylist().get()) {
        mv_replaceShownRows({{item.get(), replacement}}, nullptr, nullptr, true);
        if (selectedPlaylistHasActiveTrackSort()) {
            mv_rebuildShownRows(RowsTold::AsResort, true); // the new values may take it elsewhere
        }
    }
    mv_report(std::move(change));
    return first;
}

void MVPlaylistWorkingSet::recordTrackItemReplacement(
    const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement)
{
    if (!item || !replacement || item == replacement) {
        return;
    }
    // Keyed by address, with the old item held weakly so that the record does not keep it alive,
    // and the replacement held strongly so that the chain can be followed.
    m_successors[item.get()] = Successor{item, replacement};
    // A record is needed only while someone still holds the replaced item: work begun on it
    // (a note edit, a merge, a managed command) that must find the successor when it returns.
    if (m_successors.size() >= m_successorSweepThreshold) {
        std::erase_if(m_successors, [](const auto& entry) { return entry.second.item.expired(); });
        // The next sweep waits until the records left have doubled, but at least for 64: 100 left
        // give 200, 10 left give 64. This keeps the sweeps rare as the number grows.
        m_successorSweepThreshold = std::max<size_t>(64, m_successors.size() * 2);
    }
}

MVPlaylistItemPtr MVPlaylistWorkingSet::currentSuccessorOfTrackItem(const MVPlaylistItemPtr& item) const
{
    MVPlaylistItemPtr current = item;
    // Follows several replacements in a row, from A to B to C. The count bounds the walk in case
    // the records form a ring, as when an item was replaced and later put back.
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

uint64_t MVPlaylistWorkingSet::addChangeObserver(MVPlaylistChangeObserver observer)
{
    const uint64_t token = m_observers->nextToken++;
    m_observers->entries.emplace_back(token, std::move(observer));
    return token;
}

void MVPlaylistWorkingSet::removeChangeObserver(uint64_t token)
{
    // Reaches only the observers told on delivery. Immediate ones have a list and token counter of
    // their own, so their tokens must not be passed here.
    std::erase_if(m_observers->entries, [token](const auto& entry) { return entry.first == token; });
}

MVPlaylistChangeSubscription MVPlaylistWorkingSet::subscribe(MVPlaylistChangeObserver observer)
{
    return MVPlaylistChangeSubscription(m_observers, addChangeObserver(std::move(observer)));
}

// These observers are told inside mv_report, at the moment of the edit, even while a batch is
// open. The views may not have heard of the rows yet at that point.
MVPlaylistChangeSubscription MVPlaylistWorkingSet::subscribeImmediately(MVPlaylistChangeObserver observer)
{
    const uint64_t token = m_immediateObservers->nextToken++;
    m_immediateObservers->entries.emplace_back(token, std::move(observer));
    return MVPlaylistChangeSubscription(m_immediateObservers, token);
}

void MVPlaylistWorkingSet::mv_reportLoad()
{
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::PlaylistsLoaded;
    mv_report(std::move(change));
}

// The common end of the edits, called once the model and the shown rows are already changed. The
// remembered track is brought up to date first, so the observers find it at its new place.
void MVPlaylistWorkingSet::mv_report(MVPlaylistChange change)
{
    if (m_stopped) {
        return;
    }
    if (change.changesItems()) {
        mv_keepRememberedTrack();
    }
    // A copy: a subscription may end while it is told.
    const auto immediate = m_immediateObservers->entries;
    for (const auto& [token, observer] : immediate) {
        if (observer) {
            observer(change);
        }
    }
    m_pendingChanges.push_back(std::move(change));
    // Inside a batch the change stays in the queue; the destructor of the outermost batch delivers
    // it.
    if (m_batchDepth == 0) {
        mv_deliverPendingChanges(false);
    }
}

void MVPlaylistWorkingSet::mv_deliverPendingChanges(bool batchEnded)
{
    // A change made by an observer joins the queue and is delivered after the current one, so
    // every observer sees the changes in the order they were made.
    if (m_delivering) {
        // A batch opened and closed by an observer ends inside the running delivery. Its end is
        // noted here for that delivery to pass on to the host.
        m_batchEndedWhileDelivering = m_batchEndedWhileDelivering || batchEnded;
        return;
    }
    // A batch in which nothing was reported ends here, and the host is not called.
    if (m_pendingChanges.empty()) {
        return;
    }
    m_delivering = true;
    size_t next = 0;
    // An observer may stop the set: what it has not told yet is dropped.
    while (!m_stopped && next < m_pendingChanges.size()) {
        // Copied because an observer may make edits that add to the queue, and the growing vector
        // would leave a reference dangling.
        const MVPlaylistChange change = m_pendingChanges[next++];
        // The shown rows are told first: whoever hears of the change finds the rows of it.
        mv_tellHeldShownRows();
        // A copy: an observer may add or remove observers.
        const auto observers = m_observers->entries;
        for (const auto& [token, observer] : observers) {
            // Looked up in the live list, not the copy: an observer removed by one told before it
            // must not be called any more, as what it refers to may be gone.
            const auto& current = m_observers->entries;
            const bool present = std::any_of(
                current.begin(), current.end(), [token](const auto& entry) { return entry.first == token; });
            if (present && observer && !m_stopped) {
                observer(change);
            }
        }
    }
    m_pendingChanges.clear();
    // Taken back before the host is called, so that edits the host makes in its callback start a
    // delivery of their own instead of waiting in the queue.
    m_delivering = false;
    const bool ended = batchEnded || std::exchange(m_batchEndedWhileDelivering, false);
    if (!m_stopped) {
        m_host->workingSetDidDeliverChanges(ended);
    }
}

// Called after the items are set and before the report, so that the row steps are worked out
// first. A playlist that is not selected has no shown rows to update.
void MVPlaylistWorkingSet::mv_itemsDidChange(const MVPlaylist& playlist)
{
    if (&playlist == selectedPlaylist().get()) {
        mv_rebuildShownRows(RowsTold::AsChanged, true);
    }
}

bool MVPlaylistWorkingSet::insertItems(MVPlaylist& playlist, int64_t position, std::vector<MVPlaylistItemPtr> items)
{
    if (items.empty()) {
        return false;
    }
    std::vector<MVPlaylistItemPtr> all = playlist.items();
    // A position out of range is brought to the nearer end: with four items, -3 inserts at the
    // front and 9 appends.
    const int64_t at = std::clamp<int64_t>(position, 0, int64_t(all.size()));
    all.insert(all.begin() + at, items.begin(), items.end());
    playlist.setItems(std::move(all));
    mv_itemsDidChange(playlist);
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsInserted;
    change.playlistID = playlist.playlistID();
    // The reported indexes are places after the insertion: two items put in at 3 give 3 and 4.
    for (int64_t index = at; index < at + int64_t(items.size()); ++index) {
        change.indexes.insert(index);
    }
    change.items = std::move(items);
    mv_report(std::move(change));
    return true;
}

// The reported indexes are places before the removal, listed with the removed items, since neither
// can be looked up afterwards. Indexes outside the list are ignored.
bool MVPlaylistWorkingSet::removeItems(MVPlaylist& playlist, const MVIndexSet& indexes)
{
    const std::vector<MVPlaylistItemPtr>& old = playlist.items();
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsRemoved;
    change.playlistID = playlist.playlistID();
    std::vector<MVPlaylistItemPtr> kept;
    kept.reserve(old.size());
    for (size_t index = 0; index < old.size(); ++index) {
        if (indexes.contains(int64_t(index))) {
            change.indexes.insert(int64_t(index));
            change.items.push_back(old[index]);
        } else {
            kept.push_back(old[index]);
        }
    }
    if (change.indexes.empty()) {
        return false;
    }
    // The reference named old refers to the playlist's own list, so nothing may read it as the
    // former state from here on.
    playlist.setItems(std::move(kept));
    mv_itemsDidChange(playlist);
    mv_report(std::move(change));
    return true;
}

namespace {

// The list with the elements at `moving` (all below its size) put back as one block at the
// drop index less the moving elements above it, limited to the elements that remain.
template <typename T>
std::vector<T> MVWorkingSetListByMovingBlock(
    const std::vector<T>& list, const MVIndexSet& moving, int64_t dropIndex, int64_t* insertion)
{
    std::vector<T> block;
    std::vector<T> rest;
    for (size_t index = 0; index < list.size(); ++index) {
        (moving.contains(int64_t(index)) ? block : rest).push_back(list[index]);
    }
    const int64_t drop = std::max<int64_t>(dropIndex, 0);
    // The drop index counts in the list before the move, so the moving elements ahead of it are
    // subtracted. For A to E with 1 and 3 moving and a drop at 4: 4 less 2 is 2, and A, C, E
    // becomes A, C, B, D, E.
    const int64_t above = int64_t(std::count_if(moving.begin(), moving.end(), [drop](int64_t i) { return i < drop; }));
    *insertion = std::clamp<int64_t>(drop - above, 0, int64_t(rest.size()));
    rest.insert(rest.begin() + *insertion, block.begin(), block.end());
    return rest;
}

// Provides the mover's precondition: it counts every moving index below the drop, so one without
// an element would shift the target.
MVIndexSet MVWorkingSetIndexesBelow(const MVIndexSet& indexes, size_t count)
{
    MVIndexSet valid;
    for (const int64_t index : indexes) {
        if (index >= 0 && uint64_t(index) < count) {
            valid.insert(index);
        }
    }
    return valid;
}

} // namespace

// The change names the items by their places before the move, and by destination the place where
// the block starts afterwards. The block keeps the order the items had in the list.
bool MVPlaylistWorkingSet::moveItems(MVPlaylist& playlist, const MVIndexSet& indexes, int64_t dropIndex)
{
    const std::vector<MVPlaylistItemPtr>& old = playlist.items();
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsMoved;
    change.playlistID = playlist.playlistID();
    change.indexes = MVWorkingSetIndexesBelow(indexes, old.size());
    if (change.indexes.empty()) {
        return false;
    }
    for (const int64_t index : change.indexes) {
        change.items.push_back(old[size_t(index)]);
    }
    std::vector<MVPlaylistItemPtr> moved
        = MVWorkingSetListByMovingBlock(old, change.indexes, dropIndex, &change.destination);
    // A block dropped where it already stands is no change: item 1 dropped at 1 or at 2 ends in
    // the same place, and nothing is reported.
    if (moved == old) {
        return false;
    }
    playlist.setItems(std::move(moved));
    mv_itemsDidChange(playlist);
    mv_report(std::move(change));
    return true;
}

// Compares the lists pointer by pointer and reports nothing if they are equal. The change carries
// neither indexes nor items, so observers have to read the playlist again.
bool MVPlaylistWorkingSet::setItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items)
{
    if (items == playlist.items()) {
        return false;
    }
    playlist.setItems(std::move(items));
    mv_itemsDidChange(playlist);
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsReset;
    change.playlistID = playlist.playlistID();
    mv_report(std::move(change));
    return true;
}

// Replaces by place, where replaceTrackItem replaces by item. Entries that are out of range, null
// or already in place are skipped without failing the rest; the result is false only if none
// remains.
bool MVPlaylistWorkingSet::replaceItems(
    MVPlaylist& playlist, const std::vector<std::pair<int64_t, MVPlaylistItemPtr>>& replacements)
{
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsReplaced;
    change.playlistID = playlist.playlistID();
    const bool shown = &playlist == selectedPlaylist().get();
    std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr> replaced;
    for (const auto& [index, replacement] : replacements) {
        if (index < 0 || index >= int64_t(playlist.items().size()) || !replacement) {
            continue;
        }
        // Held by its own pointer, since the next step takes the item out of the list while the
        // record and the change still need it.
        const MVPlaylistItemPtr old = playlist.items()[size_t(index)];
        if (old == replacement) {
            continue;
        }
        playlist.replaceItemAtIndex(size_t(index), replacement);
        if (shown) {
            replaced[old.get()] = replacement;
        }
        recordTrackItemReplacement(old, replacement);
        change.indexes.insert(index);
        change.items.push_back(replacement);
        change.previousItems.push_back(old);
    }
    if (change.indexes.empty()) {
        return false;
    }
    if (shown) {
        mv_replaceShownRows(replaced, nullptr, nullptr, true);
        if (selectedPlaylistHasActiveTrackSort()) {
            // The new items may sort differently, so the rows are ordered again once the exchange
            // itself has been noted.
            mv_rebuildShownRows(RowsTold::AsChanged, true);
        }
    }
    mv_report(std::move(change));
    return true;
}

// Reports only: the caller has already put the merged items into the playlists and updated the
// shown rows.
void MVPlaylistWorkingSet::didMergeItems(const std::vector<std::pair<const MVPlaylist*, MVIndexSet>>& merges)
{
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsMerged;
    for (const auto& [playlist, indexes] : merges) {
        const size_t before = change.items.size();
        for (const int64_t index : playlist ? indexes : MVIndexSet()) {
            if (index >= 0 && index < int64_t(playlist->items().size())) {
                change.items.push_back(playlist->items()[size_t(index)]);
                // Indexes mean something for one playlist only, so they are given just when a
                // single merge was passed in. Observers therefore must not read an empty set as no
                // change; the items tell.
                if (merges.size() == 1) {
                    change.indexes.insert(index);
                }
            }
        }
        if (change.items.size() > before) {
            change.playlistIDs.push_back(playlist->playlistID());
        }
    }
    if (change.playlistIDs.empty()) {
        return;
    }
    if (change.playlistIDs.size() == 1) {
        change.playlistID = change.playlistIDs.front();
    }
    mv_report(std::move(change));
}

// Exchanges a run for another of any length: putting X in place of two items from 1 turns A, B, C,
// D into A, X, D. A count of 0 inserts and an empty list removes; both at once are refused, as is
// a run reaching past the end.
bool MVPlaylistWorkingSet::replaceItemRange(
    MVPlaylist& playlist, int64_t first, int64_t count, std::vector<MVPlaylistItemPtr> items)
{
    const std::vector<MVPlaylistItemPtr>& old = playlist.items();
    if (first < 0 || count < 0 || first + count > int64_t(old.size()) || (count == 0 && items.empty())) {
        return false;
    }
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ItemsRangeReplaced;
    change.playlistID = playlist.playlistID();
    change.destination = first;
    std::vector<MVPlaylistItemPtr> all;
    all.reserve(old.size() - size_t(count) + items.size());
    all.insert(all.end(), old.begin(), old.begin() + first);
    all.insert(all.end(), items.begin(), items.end());
    all.insert(all.end(), old.begin() + first + count, old.end());
    // Old places and old items are collected before setItems, while the reference to the former
    // list still holds. The new items start at destination.
    for (int64_t index = first; index < first + count; ++index) {
        change.indexes.insert(index);
        change.previousItems.push_back(old[size_t(index)]);
    }
    change.items = std::move(items);
    playlist.setItems(std::move(all));
    mv_itemsDidChange(playlist);
    mv_report(std::move(change));
    return true;
}

bool MVPlaylistWorkingSet::insertPlaylist(MVPlaylistPtr playlist, int64_t position)
{
    // Playlists are found by identifier, so a second one with the same identifier could not be
    // reached; it is refused.
    if (!playlist || indexOfPlaylistWithIdentifier(playlist->playlistID()) != MVNotFound) {
        return false;
    }
    const int64_t at = std::clamp<int64_t>(position, 0, int64_t(m_playlists.size()));
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::PlaylistInserted;
    change.playlistID = playlist->playlistID();
    change.indexes.insert(at);
    // The pointer is moved away here, so the identifier for the change had to be read before.
    m_playlists.insert(m_playlists.begin() + at, std::move(playlist));
    mv_report(std::move(change));
    return true;
}

bool MVPlaylistWorkingSet::removePlaylists(const MVIndexSet& indexes)
{
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::PlaylistsRemoved;
    std::vector<MVPlaylistPtr> kept;
    kept.reserve(m_playlists.size());
    for (size_t index = 0; index < m_playlists.size(); ++index) {
        const MVPlaylistPtr& playlist = m_playlists[index];
        // The Temporary playlist is kept even when its index is given, because imports and the
        // return value of a load fall back on it.
        if (indexes.contains(int64_t(index)) && playlist && playlist->playlistID() != MVPlaylistTemporaryPlaylistID) {
            change.indexes.insert(int64_t(index));
            change.playlistIDs.push_back(playlist->playlistID());
        } else {
            kept.push_back(playlist);
        }
    }
    if (change.indexes.empty()) {
        return false;
    }
    // The shown rows are not touched, even if the selected playlist was among those removed;
    // shownPlaylistMayHaveChanged clears or changes them once the selection is settled.
    m_playlists = std::move(kept);
    mv_report(std::move(change));
    return true;
}

bool MVPlaylistWorkingSet::movePlaylists(const MVIndexSet& indexes, int64_t dropIndex)
{
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::PlaylistsMoved;
    change.indexes = MVWorkingSetIndexesBelow(indexes, m_playlists.size());
    if (change.indexes.empty()) {
        return false;
    }
    for (const int64_t index : change.indexes) {
        // An empty entry gets an empty text so that the identifiers stay in step with the indexes,
        // one for one.
        change.playlistIDs.push_back(m_playlists[size_t(index)] ? m_playlists[size_t(index)]->playlistID() : "");
    }
    std::vector<MVPlaylistPtr> moved
        = MVWorkingSetListByMovingBlock(m_playlists, change.indexes, dropIndex, &change.destination);
    if (moved == m_playlists) {
        return false;
    }
    m_playlists = std::move(moved);
    mv_report(std::move(change));
    return true;
}

bool MVPlaylistWorkingSet::renamePlaylist(MVPlaylist& playlist, std::string name)
{
    // Setting the name it already has reports nothing, so observers are not set to work for no
    // change; the playback mode below is treated alike.
    if (playlist.name() == name) {
        return false;
    }
    playlist.setName(std::move(name));
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::PlaylistRenamed;
    change.playlistID = playlist.playlistID();
    mv_report(std::move(change));
    return true;
}

bool MVPlaylistWorkingSet::setPlaybackMode(MVPlaylist& playlist, MVPlaylistPlaybackMode mode)
{
    if (playlist.playbackMode() == mode) {
        return false;
    }
    playlist.setPlaybackMode(mode);
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::PlaybackModeChanged;
    change.playlistID = playlist.playlistID();
    mv_report(std::move(change));
    return true;
}

bool MVPlaylistWorkingSet::setManagedState(MVPlaylist& playlist, bool managed, const std::optional<MVURL>& folder)
{
    // Copied before the setters run. The comparison below uses what the playlist holds afterwards
    // rather than the argument, so it reports only a difference that really arrived.
    const std::optional<MVURL> before = playlist.managedFolderURL();
    const bool wasManaged = playlist.isManaged();
    playlist.setManaged(managed);
    playlist.setManagedFolderURL(folder);
    if (wasManaged == managed && before == playlist.managedFolderURL()) {
        return false;
    }
    MVPlaylistChange change;
    change.kind = MVPlaylistChangeKind::ManagedStateChanged;
    change.playlistID = playlist.playlistID();
    mv_report(std::move(change));
    return true;
}

MVPlaylistChangeBatch::MVPlaylistChangeBatch(MVPlaylistWorkingSet& workingSet)
    : m_workingSet(workingSet)
{
    // Batches may be nested: only the count matters, and the set must outlive them, as they keep a
    // plain reference.
    ++m_workingSet.m_batchDepth;
}

MVPlaylistChangeBatch::~MVPlaylistChangeBatch()
{
    if (--m_workingSet.m_batchDepth == 0) {
        // Told here as well as during delivery, because the delivery returns at once when no
        // change is waiting, and held rows would then stay untold.
        m_workingSet.mv_tellHeldShownRows();
        m_workingSet.mv_deliverPendingChanges(true);
    }
}
