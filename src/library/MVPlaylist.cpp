/*
 * Holds a playlist's mutable record and turns it into the dictionaries and snapshots a save needs.
 * Both dictionary routes first build the item dictionaries in one shared helper, then wrap each
 * array in its playlist's own fields. Snapshots skip the helper: they pair a wrapper with an empty
 * item array and the item pointers, so the costly part can run later and elsewhere. Null playlists
 * and null items are dropped on the way out, though the record itself may hold null items.
 */
#include "library/MVPlaylist.h"

#include <algorithm>
#include <utility>

#include "foundation/MVFileLocation.h"
#include "platform/MVDispatchApply.h"
#include "platform/MVNotFound.h"

const std::string MVPlaylistTemporaryPlaylistID = "temporary";

namespace {

// Below this many items the threads cost more than they save (an item dictionary takes a few
// microseconds to build).
constexpr size_t kParallelItemCount = 256;

// The item dictionaries of every given playlist, in playlist order, missing items left out.
// All items of all playlists form one run over the threads, so that small and large
// playlists spread alike.
std::vector<MVValue::Array> itemDictionaries(const std::vector<const MVPlaylist*>& playlists)
{
    // The outer vector gets its final size here and each inner array is sized before addresses
    // into it are taken. Nothing may grow either afterwards, or the slot pointers in the work list
    // would dangle.
    std::vector<MVValue::Array> dictionaries(playlists.size());
    std::vector<std::pair<const MVPlaylistItem*, MVValue*>> work;
    size_t total = 0;
    for (const MVPlaylist* playlist : playlists) {
        total += playlist->items().size();
    }
    work.reserve(total);
    for (size_t p = 0; p < playlists.size(); ++p) {
        const std::vector<MVPlaylistItemPtr>& items = playlists[p]->items();
        // Sized by the non-null items only: for A, null, B there are two slots, A filling slot 0
        // and B slot 1, so no gap reaches the stored array.
        dictionaries[p].resize(static_cast<size_t>(
            std::count_if(items.begin(), items.end(), [](const MVPlaylistItemPtr& item) { return item != nullptr; })));
        size_t slot = 0;
        for (const MVPlaylistItemPtr& item : items) {
            if (item) {
                work.emplace_back(item.get(), &dictionaries[p][slot++]);
            }
        }
    }
    // Each index writes a slot no other index touches, so the threads need no lock and the order
    // in which they finish does not affect the result.
    const auto build = [&](size_t i) { *work[i].second = work[i].first->persistentRepresentation(); };
    if (work.size() < kParallelItemCount) {
        for (size_t i = 0; i < work.size(); ++i) {
            build(i);
        }
    } else {
        MVDispatchApply(work.size(), build);
    }
    return dictionaries;
}

} // namespace

MVPlaylist::MVPlaylist(std::string playlistID, std::string name, bool temporary, bool managed,
    const std::optional<MVURL>& managedFolderURL, MVPlaylistPlaybackMode playbackMode,
    std::vector<MVPlaylistItemPtr> items)
    : m_playlistID(std::move(playlistID))
    , m_name(std::move(name))
    , m_temporary(temporary)
    , m_managed(managed)
    , m_managedFolderURL(MVNormalizedFileURL(managedFolderURL))
    , m_items(std::move(items))
    , m_playbackMode(playbackMode)
{
}

MVPlaylist::MVPlaylist(std::string playlistID, std::string name, bool temporary, MVPlaylistPlaybackMode playbackMode,
    std::vector<MVPlaylistItemPtr> items)
    : MVPlaylist(std::move(playlistID), std::move(name), temporary, false, std::nullopt, playbackMode, std::move(items))
{
}

void MVPlaylist::setManagedFolderURL(const std::optional<MVURL>& url)
{
    m_managedFolderURL = MVNormalizedFileURL(url);
}

int64_t MVPlaylist::indexOfItem(const MVPlaylistItem* item) const
{
    // The list may hold null entries, and without this check a null argument would match the first
    // of them.
    if (!item) {
        return MVNotFound;
    }
    const auto found = std::find_if(
        m_items.begin(), m_items.end(), [item](const MVPlaylistItemPtr& entry) { return entry.get() == item; });
    return found == m_items.end() ? MVNotFound : int64_t(found - m_items.begin());
}

MVValue MVPlaylist::persistentRepresentation() const
{
    // One playlist in gives exactly one array out, even when it has no items, so front() is valid.
    return persistentRepresentationWithItems(std::move(itemDictionaries({this}).front()));
}

MVValue::Array MVPlaylist::persistentRepresentations(const std::vector<MVPlaylistPtr>& playlists)
{
    // Nulls go first because the helper dereferences every pointer it gets. Its result then lines
    // up with this list by index, not with the argument.
    std::vector<const MVPlaylist*> present;
    present.reserve(playlists.size());
    for (const MVPlaylistPtr& playlist : playlists) {
        if (playlist) {
            present.push_back(playlist.get());
        }
    }
    std::vector<MVValue::Array> items = itemDictionaries(present);
    MVValue::Array representations;
    representations.reserve(present.size());
    for (size_t p = 0; p < present.size(); ++p) {
        representations.push_back(present[p]->persistentRepresentationWithItems(std::move(items[p])));
    }
    return representations;
}

std::vector<MVPlaylistSnapshot> MVPlaylist::snapshots(const std::vector<MVPlaylistPtr>& playlists)
{
    std::vector<MVPlaylistSnapshot> snapshots;
    snapshots.reserve(playlists.size());
    for (const MVPlaylistPtr& playlist : playlists) {
        if (!playlist) {
            continue;
        }
        MVPlaylistSnapshot snapshot;
        snapshot.representation = playlist->persistentRepresentationWithItems({});
        snapshot.items.reserve(playlist->m_items.size());
        // Copying the shared pointers keeps these items alive and the list fixed, even if the
        // playlist is given other items before the snapshot is written.
        for (const MVPlaylistItemPtr& item : playlist->m_items) {
            if (item) {
                snapshot.items.push_back(item);
            }
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

MVValue MVPlaylist::persistentRepresentationWithItems(MVValue::Array items) const
{
    MVValue::Dictionary dictionary;
    dictionary["id"] = MVValue(m_playlistID);
    dictionary["name"] = MVValue(m_name);
    dictionary["playbackMode"] = MVValue(m_playbackMode);
    dictionary["items"] = MVValue(std::move(items));
    // A folder still set on an unmanaged playlist is not written, and a managed one without a
    // usable file path stores the flag alone.
    if (m_managed) {
        dictionary["managed"] = MVValue(true);
        if (m_managedFolderURL.has_value() && m_managedFolderURL->isFileURL() && !m_managedFolderURL->path().empty()) {
            dictionary["managedFolderPath"] = MVValue(m_managedFolderURL->path());
        }
    }
    return MVValue(std::move(dictionary));
}
