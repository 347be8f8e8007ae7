#pragma once

// What plays, what is queued to play next and what was asked to play at once, each held as the
// item itself (compared by identity) and the identifier of the playlist it belongs to, never as
// positions: rows are removed, sorted, dragged, renamed and merged under them. Where an item
// stands now is asked of the working set when someone wants to know.
//
// The session follows the working set's changes as they are made (even inside a batch), so it
// is up to date whenever anyone asks:
// - an item replaced in place (a metadata merge, a repaired location, a learnt length) hands
//   its place to its replacement, and so does a run replaced by a run of the same length;
// - a playing item whose row is removed, or replaced by a channel split or its collapse, plays
//   on detached: it stands at no row, and its position (where its row was) is where next and
//   previous count from; a detached position follows removals and range replacements above it;
// - a queued or pending item that leaves its playlist (removed, split, its playlist removed)
//   is let go.
// What follows from a change for the player (a track deleted by the user is unloaded) stays
// with the window. Whoever draws what plays (the track list's now-playing mark) observes
// `play`, `playDetached` and `clearPlaying` instead of being told by hand. GUI thread, like the
// working set.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "library/MVPlaylistItem.h"
#include "tracklist/MVPlaylistChange.h"
#include "tracklist/MVPlaylistChangeSubscription.h"

class MVPlaylistWorkingSet;

class MVPlaybackSession {
public:
    explicit MVPlaybackSession(MVPlaylistWorkingSet& workingSet);
    MVPlaybackSession(const MVPlaybackSession&) = delete;
    MVPlaybackSession& operator=(const MVPlaybackSession&) = delete;

    // Follows no more changes (the application core stops the session before the working set);
    // what it holds can still be read, and answers where it stands as the working set is.
    void stop() { m_subscription.reset(); }

    // What plays: an item standing in a playlist. A null item clears.
    void play(const MVPlaylistItemPtr& item, const std::string& playlistID);
    // An item that plays outside the list (a row gone while it opened, the reference tone):
    // `position` is where the list goes on from, not-found when nowhere.
    void playDetached(const MVPlaylistItemPtr& item, const std::string& playlistID, int64_t position);
    void clearPlaying();
    // Called after `play`, `playDetached` or `clearPlaying` changed the playing item, while the
    // subscription lives (following the working set's changes calls no one: those changes are
    // told by the working set). Observers may read the session, not change what plays.
    [[nodiscard]] MVPlaylistChangeSubscription observePlaying(std::function<void()> observer);

    // The playing item, the detached one included; null when nothing plays.
    MVPlaylistItemPtr playingItem() const;
    const MVPlaylistItemPtr& detachedItem() const { return m_detached; }
    const std::string& playingPlaylistID() const { return m_playing.playlistID; }
    // Where the playing item's playlist stands; not-found when nothing plays or it is gone.
    int64_t playingPlaylistIndex() const;
    // Where the playing item stands in its playlist's own order; for a detached item its position.
    int64_t playingTrackIndex() const;

    void queue(const MVPlaylistItemPtr& item, const std::string& playlistID);
    void clearQueue() { m_queued = {}; }
    const MVPlaylistItemPtr& queuedItem() const { return m_queued.item; }
    int64_t queuedPlaylistIndex() const;
    int64_t queuedTrackIndex() const;
    // The queued item's place, the queue emptied; none when nothing queued stands anywhere.
    std::optional<std::pair<int64_t, int64_t>> takeQueued();

    // The track asked to play at once, until its load answers.
    void setPendingImmediate(const MVPlaylistItemPtr& item, const std::string& playlistID);
    void clearPendingImmediate() { m_pending = {}; }
    int64_t pendingImmediatePlaylistIndex() const;
    int64_t pendingImmediateTrackIndex() const;

private:
    // An item and where it was last seen, so that asking again costs nothing while it stays.
    struct Entry {
        MVPlaylistItemPtr item;
        std::string playlistID;
        mutable int64_t playlistHint = MVNotFound;
        mutable int64_t trackHint = MVNotFound;
    };
    int64_t mv_playlistIndex(const Entry& entry) const;
    int64_t mv_trackIndex(const Entry& entry) const;
    void mv_playlistsDidChange(const MVPlaylistChange& change);
    // Replacements of one playlist: previous item → new item, in pairs.
    void mv_followReplacements(const MVPlaylistChange& change);
    void mv_itemsWereRemoved(const MVPlaylistChange& change);
    void mv_rangeWasReplaced(const MVPlaylistChange& change);
    // After any other change of the items: an entry no longer present follows its recorded
    // successor, else leaves (the playing one detaches where it was last seen).
    void mv_findEntriesAgain(const MVPlaylistChange& change);
    void mv_setPlaying(Entry entry, MVPlaylistItemPtr detached, int64_t detachedPosition);
    void mv_tellPlayingObservers();

    MVPlaylistWorkingSet& m_workingSet;
    Entry m_playing;
    MVPlaylistItemPtr m_detached;
    int64_t m_detachedPosition = MVNotFound;
    Entry m_queued;
    Entry m_pending;
    MVPlaylistChangeSubscription m_subscription;
    // The playing item's observers (the change they are called with is empty).
    std::shared_ptr<MVPlaylistChangeObservers> m_playingObservers = std::make_shared<MVPlaylistChangeObservers>();
};
