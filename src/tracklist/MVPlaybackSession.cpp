/*
 * Holds the playing, queued and pending tracks as an item plus a playlist identifier, and turns
 * them into indexes only when asked. The indexes stored in an entry are hints, checked before use.
 * A playing item that loses its row can become detached: the item and a position are then held
 * apart, while the playing entry keeps only the playlist identifier. Working set changes arrive
 * through the subscription and update the entries without telling the playing observers, who are
 * told by the play and clear calls.
 */
#include "tracklist/MVPlaybackSession.h"

#include <algorithm>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVRuvuVARChannelSplit.h"

MVPlaybackSession::MVPlaybackSession(MVPlaylistWorkingSet& workingSet)
    : m_workingSet(workingSet)
    , m_subscription(
          workingSet.subscribeImmediately([this](const MVPlaylistChange& change) { mv_playlistsDidChange(change); }))
{
}

// Observers hear only of a change in what playingItem() answers, so playing the same item from
// another row is silent, and an item absent from the named playlist counts as nothing playing. The
// second playingItem() call also looks up the new row, which fills the hint that
// mv_findEntriesAgain may need later.
void MVPlaybackSession::play(const MVPlaylistItemPtr& item, const std::string& playlistID)
{
    const MVPlaylistItemPtr before = playingItem();
    mv_setPlaying(item ? Entry{item, playlistID} : Entry{}, nullptr, MVNotFound);
    if (playingItem() != before) {
        mv_tellPlayingObservers();
    }
}

// The entry gets no item, only the playlist identifier, so the playlist still resolves while the
// track index is simply the given position, which is not checked against the list.
void MVPlaybackSession::playDetached(const MVPlaylistItemPtr& item, const std::string& playlistID, int64_t position)
{
    const MVPlaylistItemPtr before = playingItem();
    mv_setPlaying(item ? Entry{nullptr, playlistID} : Entry{}, item, position);
    if (playingItem() != before) {
        mv_tellPlayingObservers();
    }
}

void MVPlaybackSession::clearPlaying()
{
    const MVPlaylistItemPtr before = playingItem();
    mv_setPlaying({}, nullptr, MVNotFound);
    if (before) {
        mv_tellPlayingObservers();
    }
}

void MVPlaybackSession::mv_setPlaying(Entry entry, MVPlaylistItemPtr detached, int64_t detachedPosition)
{
    // The arguments are copies: they may have been the playing entry's own members.
    m_playing = std::move(entry);
    m_detached = std::move(detached);
    m_detachedPosition = m_detached ? detachedPosition : MVNotFound;
}

void MVPlaybackSession::mv_tellPlayingObservers()
{
    // A copy: an observer may end its subscription while it is called.
    const auto entries = m_playingObservers->entries;
    for (const auto& [token, observer] : entries) {
        observer(MVPlaylistChange{});
    }
}

MVPlaylistChangeSubscription MVPlaybackSession::observePlaying(std::function<void()> observer)
{
    const uint64_t token = m_playingObservers->nextToken++;
    // The wrapper drops the change it is given, so that these observers can use the same
    // subscription type as observers of playlist changes.
    m_playingObservers->entries.emplace_back(
        token, [observer = std::move(observer)](const MVPlaylistChange&) { observer(); });
    return MVPlaylistChangeSubscription(m_playingObservers, token);
}

MVPlaylistItemPtr MVPlaybackSession::playingItem() const
{
    if (m_detached) {
        return m_detached;
    }
    // An item no longer where it played answers nothing, as a position that names no row did.
    return mv_trackIndex(m_playing) == MVNotFound ? nullptr : m_playing.item;
}

int64_t MVPlaybackSession::playingPlaylistIndex() const
{
    return m_playing.item || m_detached ? mv_playlistIndex(m_playing) : MVNotFound;
}

int64_t MVPlaybackSession::playingTrackIndex() const
{
    return m_detached ? m_detachedPosition : mv_trackIndex(m_playing);
}

void MVPlaybackSession::queue(const MVPlaylistItemPtr& item, const std::string& playlistID)
{
    m_queued = item ? Entry{item, playlistID} : Entry{};
}

int64_t MVPlaybackSession::queuedPlaylistIndex() const
{
    return m_queued.item ? mv_playlistIndex(m_queued) : MVNotFound;
}

int64_t MVPlaybackSession::queuedTrackIndex() const
{
    return mv_trackIndex(m_queued);
}

std::optional<std::pair<int64_t, int64_t>> MVPlaybackSession::takeQueued()
{
    // Both indexes are read before the queue is cleared, since they are derived from the queued
    // entry. The queue is spent even when the item has lost its row.
    const int64_t playlistIndex = queuedPlaylistIndex();
    const int64_t trackIndex = queuedTrackIndex();
    clearQueue();
    if (playlistIndex == MVNotFound || trackIndex == MVNotFound) {
        return std::nullopt;
    }
    return std::make_pair(playlistIndex, trackIndex);
}

void MVPlaybackSession::setPendingImmediate(const MVPlaylistItemPtr& item, const std::string& playlistID)
{
    m_pending = item ? Entry{item, playlistID} : Entry{};
}

int64_t MVPlaybackSession::pendingImmediatePlaylistIndex() const
{
    return m_pending.item ? mv_playlistIndex(m_pending) : MVNotFound;
}

int64_t MVPlaybackSession::pendingImmediateTrackIndex() const
{
    return mv_trackIndex(m_pending);
}

int64_t MVPlaybackSession::mv_playlistIndex(const Entry& entry) const
{
    // The hint counts only if the playlist now at that index has the entry's identifier, so a
    // reordered list leads to a new search rather than to a wrong playlist.
    const MVPlaylistPtr hinted = m_workingSet.playlistAtIndex(entry.playlistHint);
    if (hinted && hinted->playlistID() == entry.playlistID) {
        return entry.playlistHint;
    }
    entry.playlistHint = m_workingSet.indexOfPlaylistWithIdentifier(entry.playlistID);
    return entry.playlistHint;
}

int64_t MVPlaybackSession::mv_trackIndex(const Entry& entry) const
{
    if (!entry.item) {
        return MVNotFound;
    }
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(mv_playlistIndex(entry));
    if (!playlist) {
        return MVNotFound;
    }
    // The row is asked for on every paint of the table: the last answer is checked before a search.
    if (MVPlaylistWorkingSet::trackAtIndex(entry.trackHint, playlist.get()) == entry.item) {
        return entry.trackHint;
    }
    const int64_t found = MVPlaylistWorkingSet::indexOfTrackItem(entry.item.get(), playlist.get());
    // A failed search leaves the old hint in place: mv_findEntriesAgain reads it as the last row
    // where the playing item was found.
    if (found != MVNotFound) {
        entry.trackHint = found;
    }
    return found;
}

void MVPlaybackSession::mv_playlistsDidChange(const MVPlaylistChange& change)
{
    using Kind = MVPlaylistChangeKind;
    switch (change.kind) {
    case Kind::ItemsReplaced:
        mv_followReplacements(change);
        break;
    case Kind::ItemsRemoved:
        mv_itemsWereRemoved(change);
        break;
    case Kind::ItemsRangeReplaced:
        mv_rangeWasReplaced(change);
        break;
    case Kind::ItemsMerged:
    case Kind::ItemsReset:
    case Kind::ItemsInserted:
    case Kind::ItemsMoved:
    case Kind::PlaylistsLoaded:
    case Kind::PlaylistsRemoved:
        mv_findEntriesAgain(change);
        break;
    default:
        break;
    }
}

namespace {

bool MVChangeConcerns(const MVPlaylistChange& change, const std::string& playlistID)
{
    return change.playlistID == playlistID
        || std::find(change.playlistIDs.begin(), change.playlistIDs.end(), playlistID) != change.playlistIDs.end();
}

} // namespace

// A detached item is left as it is, because its entry holds no item to match.
void MVPlaybackSession::mv_followReplacements(const MVPlaylistChange& change)
{
    for (Entry* entry : {&m_playing, &m_queued, &m_pending}) {
        if (!entry->item || entry->playlistID != change.playlistID) {
            continue;
        }
        for (size_t index = 0; index < change.previousItems.size() && index < change.items.size(); ++index) {
            if (change.previousItems[index] == entry->item) {
                entry->item = change.items[index];
                // One step per entry: with previous items A, B and new items B, C, going on would
                // carry an entry from A to B and then to C.
                break;
            }
        }
    }
}

void MVPlaybackSession::mv_itemsWereRemoved(const MVPlaylistChange& change)
{
    const auto removedBelow = [&change](int64_t index) {
        return int64_t(std::count_if(
            change.indexes.begin(), change.indexes.end(), [index](int64_t removed) { return removed < index; }));
    };
    // This must come before the playing row is detached below; the other way round, the position
    // computed there would be lowered twice. With a detached position of 7 and rows 2, 5 and 7
    // removed, two lie below it and it becomes 5.
    if (m_detached && m_playing.playlistID == change.playlistID && m_detachedPosition != MVNotFound) {
        m_detachedPosition -= removedBelow(m_detachedPosition);
    }
    if (m_playing.item && m_playing.playlistID == change.playlistID && mv_trackIndex(m_playing) == MVNotFound) {
        // Where its row stood among the rows that remain.
        int64_t position = MVNotFound;
        size_t offset = 0;
        // Indexes and items are read in parallel, the indexes as they were before the removal. For
        // a playing row 5 with rows 2 and 5 removed, one removed row lies below, so the position
        // is 4. An item not listed is still detached, with no position.
        for (const int64_t index : change.indexes) {
            if (offset < change.items.size() && change.items[offset++] == m_playing.item) {
                position = index - removedBelow(index);
                break;
            }
        }
        mv_setPlaying(Entry{nullptr, m_playing.playlistID}, m_playing.item, position);
    }
    // Queued and pending entries have no detached form, so one without a row is emptied.
    for (Entry* entry : {&m_queued, &m_pending}) {
        if (entry->item && entry->playlistID == change.playlistID && mv_trackIndex(*entry) == MVNotFound) {
            *entry = {};
        }
    }
}

void MVPlaybackSession::mv_rangeWasReplaced(const MVPlaylistChange& change)
{
    const MVPlaylistPtr playlist
        = m_workingSet.playlistAtIndex(m_workingSet.indexOfPlaylistWithIdentifier(change.playlistID));
    const MVTrackRange range{change.destination, int64_t(change.previousItems.size())};
    const auto inRange = [&change](const MVPlaylistItemPtr& item) {
        return std::find(change.previousItems.begin(), change.previousItems.end(), item) != change.previousItems.end();
    };
    if (m_playing.playlistID == change.playlistID) {
        if (m_detached) {
            // The player keeps the file it opened: its place is the first of the new run.
            m_detachedPosition = MVResolvedDetachedPlaybackIndexAfterReplacingRange(range, int64_t(change.items.size()),
                m_detachedPosition, change.destination, playlist ? int64_t(playlist->items().size()) : 0);
        } else if (m_playing.item && inRange(m_playing.item)) {
            // Even a one-to-one replacement detaches the playing item. A playing item outside the
            // range needs nothing here: its row is searched for again when next asked for.
            mv_setPlaying(Entry{nullptr, m_playing.playlistID}, m_playing.item, change.destination);
        }
    }
    // A queued item not yet opened becomes its one-to-one replacement; split otherwise, it leaves.
    if (change.items.size() == change.previousItems.size()) {
        // This cannot switch the playing track: if its item was in the range, its entry was
        // emptied above.
        mv_followReplacements(change);
        return;
    }
    for (Entry* entry : {&m_queued, &m_pending}) {
        if (entry->item && entry->playlistID == change.playlistID && inRange(entry->item)) {
            *entry = {};
        }
    }
}

void MVPlaybackSession::mv_findEntriesAgain(const MVPlaylistChange& change)
{
    // After a load, entries are checked whatever playlist identifiers the change carries.
    const bool everyPlaylist = change.kind == MVPlaylistChangeKind::PlaylistsLoaded;
    for (Entry* entry : {&m_playing, &m_queued, &m_pending}) {
        if (!entry->item || (!everyPlaylist && !MVChangeConcerns(change, entry->playlistID))) {
            continue;
        }
        if (mv_trackIndex(*entry) != MVNotFound) {
            continue;
        }
        // Replaced in place (a merge, a moved managed folder): its successor takes its place.
        const MVPlaylistItemPtr successor = m_workingSet.currentSuccessorOfTrackItem(entry->item);
        if (successor && successor != entry->item) {
            const MVPlaylistItemPtr previous = entry->item;
            // The successor is tried in the entry itself because mv_trackIndex searches by entry.
            // If it has no row either, the old item is put back, so that a playing track is
            // detached as the item it was.
            entry->item = successor;
            if (mv_trackIndex(*entry) != MVNotFound) {
                continue;
            }
            entry->item = previous;
        }
        // Once detached, playingItem() goes on answering the same item; with the playlist gone,
        // the entry stays as it is but playingItem() answers null.
        if (entry == &m_playing) {
            // Its playlist gone, the window decides; its row gone, it plays on where it was.
            if (mv_playlistIndex(m_playing) != MVNotFound) {
                mv_setPlaying(Entry{nullptr, m_playing.playlistID}, m_playing.item, m_playing.trackHint);
            }
        } else {
            *entry = {};
        }
    }
}
