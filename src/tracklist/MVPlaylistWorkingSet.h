#pragma once

// The main window's playlists in sidebar order, with a fresh Temporary playlist always at
// index 0, and one vocabulary for addressing them: playlist indexes, manual track indexes
// (positions in a playlist's own items), visible rows (positions in the order the track table
// shows) and the one remembered track selection. Items are matched by identity, never by
// value. Every lookup answers an index that names nothing with null or not-found (a negative
// index counts as not found). The sort of each playlist lives here too (MVTrackSortState), and
// so does the record of in-place item replacements, so that work begun on an item before it
// was replaced finds its successor. What plays and what is queued is MVPlaybackSession's.
//
// The working set is the one way playlists and their items change: each operation below makes
// its change, keeps the selected playlist's visible rows in step and reports one
// MVPlaylistChange to the observers (the table models, persistence, the search index, the
// window). Inside an MVPlaylistChangeBatch the reports wait until the outermost batch ends, so
// that a caller can put the selection and the playback position right before anyone looks.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "tracklist/MVPlayableTrackSearch.h"
#include "tracklist/MVPlaylistChange.h"
#include "tracklist/MVPlaylistChangeSubscription.h"
#include "tracklist/MVPlaylistWorkingSetHost.h"
#include "tracklist/MVShownRowsChange.h"
#include "tracklist/MVTrackSelection.h"
#include "tracklist/MVTrackSorting.h"

class MVPlaylistWorkingSet {
public:
    // Without a host until one is installed.
    MVPlaylistWorkingSet();
    explicit MVPlaylistWorkingSet(MVPlaylistWorkingSetHost& host);
    MVPlaylistWorkingSet(const MVPlaylistWorkingSet&) = delete;
    MVPlaylistWorkingSet& operator=(const MVPlaylistWorkingSet&) = delete;

    // The host replaces any other. Uninstalling the host installed (another one is left in
    // place) also empties the visible rows, which were that window's; nothing is shown then.
    void installHost(MVPlaylistWorkingSetHost& host) { m_host = &host; }
    void uninstallHost(const MVPlaylistWorkingSetHost& host);
    bool hasHost() const { return m_host != &neutralHost(); }
    // From here on no change is reported (the observers, immediate or not, and the host hear
    // of nothing more, and changes waiting in a batch are dropped); the playlists still change.
    void stop();
    bool isStopped() const { return m_stopped; }

    // Observers are told of each change in the order they were added. An observer may add or
    // remove observers and make further changes (those are reported after the current one).
    uint64_t addChangeObserver(MVPlaylistChangeObserver observer);
    void removeChangeObserver(uint64_t token);
    // The same, ended by the subscription (which may outlive the working set).
    [[nodiscard]] MVPlaylistChangeSubscription subscribe(MVPlaylistChangeObserver observer);
    // Changes made inside a batch that the observers have not been told of yet: what they see
    // of the playlists is ahead of what they heard.
    bool hasChangesWaitingForBatch() const { return m_batchDepth > 0 && !m_pendingChanges.empty(); }
    // The observers are being told of changes, or will be when a batch ends: whoever refreshes
    // after the changes' work finds it whole then.
    bool isTellingOrHoldingChanges() const { return m_delivering || hasChangesWaitingForBatch(); }
    // Told of each change as it is made, before the observers and even inside a batch: for
    // bookkeeping that the others read while they are told (the playback session). Such an
    // observer only records; it makes no change.
    [[nodiscard]] MVPlaylistChangeSubscription subscribeImmediately(MVPlaylistChangeObserver observer);

    // The operations. A playlist that is not in the working set is still changed and reported
    // (work that began before it was removed may finish on it). Positions out of range are
    // left out; an operation that changes nothing reports nothing and answers false.
    bool insertItems(MVPlaylist& playlist, int64_t position, std::vector<MVPlaylistItemPtr> items);
    bool removeItems(MVPlaylist& playlist, const MVIndexSet& indexes);
    // The items at `indexes` taken out and put back as one block, in their order, at
    // `dropIndex` counted in the items as they were before the move.
    bool moveItems(MVPlaylist& playlist, const MVIndexSet& indexes, int64_t dropIndex);
    // Every item may change: a wholesale replacement of the list.
    bool setItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items);
    // The items put in before the window first shows (the cold launch's placeholders): nobody
    // is told, as nothing is shown or saved yet; the window's first presentation shows them.
    // The shown rows follow when the playlist is shown (the window's first presentation shows the
    // playlist it selects).
    void setItemsBeforePresentation(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items);
    // Items replaced where they stand, index by index (a metadata merge); each replacement is
    // recorded (recordTrackItemReplacement), so that work begun on an old item finds its successor.
    // When the playlist is shown its visible rows follow: in place, or sorted anew while a sort is
    // active (a replaced value may move its row), so nobody rebuilds them after.
    bool replaceItems(MVPlaylist& playlist, const std::vector<std::pair<int64_t, MVPlaylistItemPtr>>& replacements);
    // The metadata resolver's merges of one pass, made in place one item at a time while it
    // looks up the next (a large playlist takes many per second) with the shown rows kept by its
    // host: told as one ItemsMerged change, however many playlists they touched.
    void didMergeItems(const std::vector<std::pair<const MVPlaylist*, MVIndexSet>>& merges);
    // `count` items from `first` replaced by another run (a channel split or its collapse).
    bool replaceItemRange(MVPlaylist& playlist, int64_t first, int64_t count, std::vector<MVPlaylistItemPtr> items);
    bool insertPlaylist(MVPlaylistPtr playlist, int64_t position);
    // The Temporary playlist is never removed.
    bool removePlaylists(const MVIndexSet& indexes);
    bool movePlaylists(const MVIndexSet& indexes, int64_t dropIndex);
    bool renamePlaylist(MVPlaylist& playlist, std::string name);
    bool setPlaybackMode(MVPlaylist& playlist, MVPlaylistPlaybackMode mode);
    bool setManagedState(MVPlaylist& playlist, bool managed, const std::optional<MVURL>& folder);

    // Loading: the store's playlists (a "temporary" one left out) behind a new empty Temporary
    // playlist; the remembered selection, the sort state and the visible rows emptied; an error
    // of the store kept as the pending error message. Answers the index of the playlist the
    // window selects now, the Temporary one, with no track selected (the caller selects them
    // before the observers are told, inside a batch).
    int64_t loadPlaylists(MVPlaylistStore& store);
    int64_t loadPlaylists(std::vector<MVPlaylistPtr> loaded, const std::optional<MVError>& error);
    // The end of a load that ran in the background while the window was in use: the stored
    // playlists are appended behind those present (the Temporary playlist, with any files opened
    // meanwhile, and playlists made meanwhile), so that every index, the selection and the
    // shown rows stay as they are. A "temporary" one and identifiers present already are left
    // out; an error of the store is kept as the pending error message.
    void appendLoadedPlaylists(std::vector<MVPlaylistPtr> loaded, const std::optional<MVError>& error);
    static MVPlaylistPtr makeTemporaryPlaylist();

    const std::vector<MVPlaylistPtr>& playlists() const { return m_playlists; }
    const std::optional<std::string>& pendingErrorMessage() const { return m_pendingErrorMessage; }
    void clearPendingErrorMessage() { m_pendingErrorMessage.reset(); }

    int64_t temporaryPlaylistIndex() const;
    MVPlaylistPtr playlistAtIndex(int64_t index) const;
    // The playlist the window shows, its sidebar's selected one, as the host answers it now.
    // Not-found without a host.
    int64_t selectedPlaylistIndex() const { return m_host->workingSetSelectedPlaylistIndex(); }
    MVPlaylistPtr selectedPlaylist() const { return playlistAtIndex(selectedPlaylistIndex()); }
    int64_t indexOfPlaylistWithIdentifier(const std::string& identifier) const;
    int64_t preferredImportPlaylistIndex() const;

    static MVPlaylistItemPtr trackAtIndex(int64_t trackIndex, const MVPlaylist* playlist);
    MVPlaylistItemPtr trackAtIndexInPlaylistAtIndex(int64_t trackIndex, int64_t playlistIndex) const;
    static int64_t indexOfTrackItem(const MVPlaylistItem* item, const MVPlaylist* playlist);
    // The first item whose file path (standardised) equals the URL's.
    static int64_t indexOfTrackWithFileURL(const std::optional<MVURL>& url, const MVPlaylist* playlist,
        const std::function<std::optional<MVURL>(const MVPlaylistItemPtr&)>& fileURL = {});
    // The playable searches (MVPlayableTrackSearch) in a playlist's own order; not-found (or
    // false) without a playlist.
    static int64_t firstPlayableTrackIndexInPlaylist(const MVPlaylist* playlist);
    static int64_t wrappedPlayableTrackIndexInPlaylist(const MVPlaylist* playlist, int64_t currentIndex, int64_t delta);
    static int64_t randomPlayableTrackIndexInPlaylist(
        const MVPlaylist* playlist, int64_t excludedIndex, const MVRandomIndexSource& random);
    static bool playlistHasPlayableTracks(const MVPlaylist* playlist)
    {
        return firstPlayableTrackIndexInPlaylist(playlist) != MVNotFound;
    }

    // Visible rows: the selected playlist shows `visibleTrackItems`, any other its own items.
    const std::vector<MVPlaylistItemPtr>& visibleTrackItems() const { return m_visibleTrackItems; }
    // The shown rows change only here, and each change is told, step by step, to the one shown
    // rows observer (the track table's model), which keeps its views in step by them alone.
    // Steps made inside a batch wait with its changes (the model's views keep the rows they were
    // told until the caller's work is whole) and are told before them; an observer installed
    // replaces any other.
    void setShownRowsObserver(const void* owner, MVShownRowsObserver observer);
    // The observer set by `owner` removed (another one is left in place).
    void removeShownRowsObserver(const void* owner);
    // Steps made that the observer has not been told of yet.
    bool holdsShownRowsChanges() const { return !m_heldRowsChanges.empty(); }
    // Counts the changes of which items the rows hold and in what order; items replaced where
    // they stand do not count.
    uint64_t shownRowsLayoutGeneration() const { return m_shownRowsLayoutGeneration; }
    // The selected playlist shown in `order` (its shown items in another order: a drag in a
    // sorted view), kept while a sort is active as the sort's visible-order override, until an
    // item is replaced.
    void showTrackItemsInOrder(std::vector<MVPlaylistItemPtr> order);
    // Items replaced where they are shown (a metadata merge). `rows`, when given, are the rows the
    // replaced items stand in, each shown once; a row that holds no replaced item, or no `rows`,
    // has every row looked at (found through a lookup kept by the working set). The rows whose
    // new items are in `told` (all of them without it) are told as showing other texts.
    void replaceVisibleTrackItems(const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
        const std::vector<int>* rows = nullptr, const std::vector<MVPlaylistItemPtr>* told = nullptr);
    // The shown rows put in another order, row r going to `newRowForOldRow[r]` (a permutation of
    // as many rows as are shown, else nothing changes and the answer is false). The items are
    // moved, not copied. Told as a re-sort.
    bool permuteVisibleTrackItems(const std::vector<int>& newRowForOldRow);
    int64_t visibleTrackCountForPlaylist(const MVPlaylist* playlist) const;
    MVPlaylistItemPtr visibleTrackItemAtRow(int64_t row, const MVPlaylist* playlist) const;
    int64_t visibleRowForTrackItem(const MVPlaylistItem* item, const MVPlaylist* playlist) const;
    int64_t manualTrackIndexForVisibleRow(int64_t row, const MVPlaylist* playlist) const;
    MVIndexSet manualTrackIndexesForVisibleRows(const MVIndexSet& rows, const MVPlaylist* playlist) const;
    MVIndexSet visibleRowsForTrackItems(const std::vector<MVPlaylistItemPtr>& items, const MVPlaylist* playlist) const;

    // The remembered selection: one (playlist identifier, manual index) pair for the window. The
    // index follows its track, or its recorded successor (recordTrackItemReplacement), when the
    // playlist's items move under it (tracks added or removed above); a track replaced without a
    // record keeps the place, and a track gone leaves it to the one that took it.
    const std::optional<std::string>& selectedTrackPlaylistID() const { return m_selectedTrackPlaylistID; }
    int64_t selectedTrackPersistentIndex() const;
    int64_t selectedTrackPlaylistIndex() const;
    MVPlaylistPtr selectedTrackPlaylist() const { return playlistAtIndex(selectedTrackPlaylistIndex()); }
    int64_t selectedTrackIndex() const;
    MVPlaylistItemPtr selectedTrack() const;
    void storeSelectedTrackIndex(int64_t trackIndex, int64_t playlistIndex);
    int64_t storedSelectedTrackIndexForPlaylistAtIndex(int64_t playlistIndex);

    // The playback as the window's playback session answers it (the session keeps the queue).
    MVPlaylistItemPtr currentPlaybackItem() const;
    int64_t currentPlaybackPlaylistIndex() const { return m_host->workingSetCurrentPlaybackPlaylistIndex(); }
    int64_t currentPlaybackTrackIndex() const { return m_host->workingSetCurrentPlaybackTrackIndex(); }
    MVPlaylistItemPtr currentPlaybackDetachedItem() const { return m_host->workingSetCurrentPlaybackDetachedItem(); }

    // Sorting of the selected playlist.
    MVTrackSortState& sortState() { return m_sortState; }
    void setFileURLProvider(MVTrackFileURLProvider provider) { m_fileURLProvider = std::move(provider); }
    const MVTrackFileURLProvider& fileURLProvider() const { return m_fileURLProvider; }
    // The shown playlist's rows built anew from its items in its sort order (a value that decides
    // the order may have changed), told as a re-sort: rows that stay are laid out anew, rows that
    // came or went are inserted or removed.
    void resortShownPlaylist();
    // The same, told as the rows shown anew (one reset).
    void showShownPlaylistAnew();
    // The host shows another playlist now, or may: the rows are built anew when they were built
    // for another playlist than the one shown (the same playlist keeps its rows).
    void shownPlaylistMayHaveChanged();
    bool selectedPlaylistHasActiveTrackSort() const;
    std::optional<std::string> selectedPlaylistTrackSortColumnIdentifier() const;
    MVTrackSortDirection selectedPlaylistTrackSortDirection() const;
    // The track table's selected rows and active row (visible rows of the selected playlist)
    // named by their items, to hand to an operation that reorders the rows.
    MVTrackSelectionSnapshot trackSelectionSnapshotForVisibleRows(const MVIndexSet& rows, int64_t activeRow) const;
    // The visible rows of the selected playlist that hold the snapshot's items now (an item
    // shown fewer times than before keeps its first row; one gone leaves its row out), with the
    // manual index of the active one.
    MVTrackSelectionRows rowsForTrackSelection(const MVTrackSelectionSnapshot& selection) const;
    // The header click. Answers the rows that now hold the selection's items (the manual index
    // to remember is the new active row's), or none when no playlist is selected or the column
    // is empty.
    std::optional<MVTrackSelectionRows> toggleTrackSortForColumnIdentifier(
        const std::string& column, const MVTrackSelectionSnapshot& selection);
    // Removes the sort, the shown order optionally becoming the playlist's own (reported as
    // ItemsReset, which asks for a save). Answers the rows that now hold the selection's items,
    // or none when no playlist is selected.
    std::optional<MVTrackSelectionRows> clearTrackSortPreservingVisibleOrder(
        bool preserveOrder, const MVTrackSelectionSnapshot& selection);

    // In-place replacement: `replacement` takes the place of every occurrence of `item` in the
    // playlist (and in the visible rows), and the replacement is recorded so that work begun on
    // the old item finds its successor. Answers the manual index of the first occurrence.
    // Reported as ItemsReplaced; while a sort is active the shown rows are sorted anew.
    int64_t replaceTrackItem(const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement, MVPlaylist& playlist);
    // Records a replacement made elsewhere.
    void recordTrackItemReplacement(const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement);
    // The newest successor of the item (the item itself when it was never replaced).
    MVPlaylistItemPtr currentSuccessorOfTrackItem(const MVPlaylistItemPtr& item) const;
    size_t recordedReplacementCount() const { return m_successors.size(); }

private:
    friend class MVPlaylistChangeBatch;
    // Answers as a window with nothing selected.
    static MVPlaylistWorkingSetHost& neutralHost();
    void mv_report(MVPlaylistChange change);
    void mv_reportLoad();
    void mv_deliverPendingChanges(bool batchEnded);
    // After a change of the playlist's items: the visible rows follow when it is shown.
    void mv_itemsDidChange(const MVPlaylist& playlist);
    // How the rows are told when they are built anew.
    enum class RowsTold { AsChanged, AsResort, AsReset };
    // The rows of the selected playlist built from its items (in its sort order) and shown.
    void mv_rebuildShownRows(RowsTold told, bool partOfReport);
    // `rows` (of `playlist`) become the shown rows: the steps from the old ones are planned and
    // told. A re-sort moves its rows as a layout change even where one block moved.
    void mv_showRows(
        std::vector<MVPlaylistItemPtr> rows, const MVPlaylistPtr& playlist, RowsTold told, bool partOfReport);
    // Rows replaced in place (old item to new), the rows found by the lookup; the rows of `told`
    // items (every replaced row without it) told as showing other texts.
    void mv_replaceShownRows(const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
        const std::vector<int>* rows, const std::vector<MVPlaylistItemPtr>* told, bool partOfReport);
    // Tells the step now, or holds it while a batch lasts (`partOfReport`: a change will be
    // reported with it, else it waits only behind what waits already).
    void mv_tellShownRows(MVShownRowsChange change, bool partOfReport);
    void mv_tellHeldShownRows();
    void mv_rebuildShownRowLookup() const;
    // The remembered track's index in `playlist` (its own): see selectedTrackPersistentIndex.
    int64_t mv_rememberedTrackIndex(const MVPlaylist& playlist) const;
    // The remembered index and track, taken where the track is now.
    void mv_keepRememberedTrack();
    // `index` (in range) and its track, in the remembered track's playlist.
    void mv_rememberTrackAt(const MVPlaylist& playlist, int64_t index);
    void mv_forgetRememberedTrack();

    MVPlaylistWorkingSetHost* m_host;
    bool m_stopped = false;
    std::vector<MVPlaylistPtr> m_playlists;
    std::optional<std::string> m_selectedTrackPlaylistID;
    int64_t m_selectedTrackPersistentIndex = MVNotFound;
    // The track stored with the index, to find it (or what replaced it) again after the items
    // moved; held, so that its replacements stay recorded.
    MVPlaylistItemPtr m_selectedTrackItem;
    std::vector<MVPlaylistItemPtr> m_visibleTrackItems;
    // The playlist the rows were built for.
    std::weak_ptr<MVPlaylist> m_visibleTrackItemsPlaylist;
    MVShownRowsObserver m_shownRowsObserver;
    const void* m_shownRowsObserverOwner = nullptr;
    std::vector<MVShownRowsChange> m_heldRowsChanges;
    uint64_t m_shownRowsLayoutGeneration = 0;
    // Item identity to first shown row; built on demand after the rows change, kept in step by
    // replacements while no item stands in two rows.
    mutable std::unordered_map<const MVPlaylistItem*, int> m_rowByItem;
    mutable bool m_rowLookupValid = false;
    mutable bool m_rowsHoldDuplicates = false;
    std::optional<std::string> m_pendingErrorMessage;
    MVTrackSortState m_sortState;
    MVTrackFileURLProvider m_fileURLProvider;
    struct Successor {
        std::weak_ptr<const MVPlaylistItem> item; // the replaced one; expired: nobody waits for it
        MVPlaylistItemPtr replacement;
    };
    std::unordered_map<const MVPlaylistItem*, Successor> m_successors;
    size_t m_successorSweepThreshold = 64;
    std::shared_ptr<MVPlaylistChangeObservers> m_observers = std::make_shared<MVPlaylistChangeObservers>();
    std::shared_ptr<MVPlaylistChangeObservers> m_immediateObservers = std::make_shared<MVPlaylistChangeObservers>();
    std::vector<MVPlaylistChange> m_pendingChanges;
    int m_batchDepth = 0;
    bool m_delivering = false;
    // A batch ended while the changes were being told: the host hears of it when they all are.
    bool m_batchEndedWhileDelivering = false;
};

// Holds the working set's reports back while it lives (batches nest); each change is still
// reported on its own, in order, when the outermost batch ends.
class MVPlaylistChangeBatch {
public:
    explicit MVPlaylistChangeBatch(MVPlaylistWorkingSet& workingSet);
    ~MVPlaylistChangeBatch();
    MVPlaylistChangeBatch(const MVPlaylistChangeBatch&) = delete;
    MVPlaylistChangeBatch& operator=(const MVPlaylistChangeBatch&) = delete;

private:
    MVPlaylistWorkingSet& m_workingSet;
};
