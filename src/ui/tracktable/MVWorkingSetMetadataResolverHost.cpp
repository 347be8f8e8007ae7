#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

#include <algorithm>
#include <thread>

#include "tracklist/MVTrackSorting.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// For the same items in another order: where each old row went, duplicates matched by their
// order of occurrence. Empty when the two do not hold the same items.
std::vector<int> newRowsForOldRows(
    const std::vector<const MVPlaylistItem*>& oldRows, const std::vector<MVPlaylistItemPtr>& newRows)
{
    if (oldRows.size() != newRows.size()) {
        return {};
    }
    using Entry = std::pair<const MVPlaylistItem*, int>;
    std::vector<Entry> before(oldRows.size());
    std::vector<Entry> after(newRows.size());
    for (size_t row = 0; row < oldRows.size(); ++row) {
        before[row] = {oldRows[row], int(row)};
        after[row] = {newRows[row].get(), int(row)};
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<int> result(oldRows.size(), -1);
    for (size_t index = 0; index < before.size(); ++index) {
        if (before[index].first != after[index].first) {
            return {};
        }
        result[size_t(before[index].second)] = after[index].second;
    }
    return result;
}

// A copy of a large item list. Each copy of a pointer to an item is an atomic add on that item's
// count, and those are waited for one after the other; several threads copying a part each
// shorten the wait of the calling thread, which holds the list still meanwhile.
std::vector<MVPlaylistItemPtr> copiedItems(const std::vector<MVPlaylistItemPtr>& items)
{
    constexpr size_t kPartSize = 16384;
    const size_t parts = std::min<size_t>(4, (items.size() + kPartSize - 1) / kPartSize);
    if (parts <= 1) {
        return items;
    }
    std::vector<MVPlaylistItemPtr> copy(items.size());
    const size_t part = (items.size() + parts - 1) / parts;
    const auto copyPart = [&](size_t begin) {
        const size_t end = std::min(items.size(), begin + part);
        std::copy(items.begin() + std::ptrdiff_t(begin), items.begin() + std::ptrdiff_t(end),
            copy.begin() + std::ptrdiff_t(begin));
    };
    std::vector<std::thread> helpers;
    for (size_t index = 1; index < parts; ++index) {
        helpers.emplace_back(copyPart, index * part);
    }
    copyPart(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return copy;
}

} // namespace

struct MVWorkingSetMetadataResolverHost::BackgroundResort {
    uint64_t generation = 0;
    MVPlaylistPtr playlist;
    std::string column;
    MVTrackSortDirection direction = MVTrackSortDirectionNone;
    // The playlist's items when the sort began. Held until the sort is applied, so that none of
    // them is freed and the addresses below name the same items throughout.
    std::vector<MVPlaylistItemPtr> items;
    std::vector<const MVPlaylistItem*> rows; // the rows shown then
    uint64_t rowLayoutGeneration = 0;
    // Filled on the queue: where each row goes; empty when the rows are not the items.
    std::vector<int> newRowForOldRow;
    int attempts = 0;
};

MVWorkingSetMetadataResolverHost::MVWorkingSetMetadataResolverHost(
    MVPlaylistWorkingSet& workingSet, MVTrackTableModel* model, MVWorkingSetMetadataResolverHooks hooks)
    : m_workingSet(workingSet)
    , m_model(model)
    , m_hooks(std::move(hooks))
    , m_sortQueue(MVDispatchQueue::createSerial("com.morvane.player.tracktable.resort"))
    , m_alive(std::make_shared<MVWorkingSetMetadataResolverHost*>(this))
{
}

bool MVWorkingSetMetadataResolverHost::metadataResolverPreparingForTermination() const
{
    return m_hooks.preparingForTermination && m_hooks.preparingForTermination();
}

const std::vector<MVPlaylistPtr>& MVWorkingSetMetadataResolverHost::metadataResolverPlaylists() const
{
    return m_workingSet.playlists();
}

MVPlaylistPtr MVWorkingSetMetadataResolverHost::metadataResolverSelectedPlaylist() const
{
    return m_workingSet.selectedPlaylist();
}

MVPlaylistItemPtr MVWorkingSetMetadataResolverHost::metadataResolverCurrentSuccessor(
    const MVPlaylistItemPtr& item) const
{
    return m_workingSet.currentSuccessorOfTrackItem(item);
}

void MVWorkingSetMetadataResolverHost::metadataResolverRecordReplacement(
    const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement)
{
    m_workingSet.recordTrackItemReplacement(item, replacement);
}

void MVWorkingSetMetadataResolverHost::metadataResolverDidReplaceSelectedPlaylistItems(
    const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
    const std::vector<MVPlaylistItemPtr>& reload)
{
    m_workingSet.replaceVisibleTrackItems(replacements, nullptr, &reload);
    if (!reload.empty()) {
        emit shownRowsReplaced();
    }
}

bool MVWorkingSetMetadataResolverHost::metadataResolverSelectedPlaylistIsSorted() const
{
    return m_workingSet.selectedPlaylistHasActiveTrackSort();
}

void MVWorkingSetMetadataResolverHost::metadataResolverResortSelectedPlaylist()
{
    mv_resort(0);
}

void MVWorkingSetMetadataResolverHost::mv_resort(int attempts)
{
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    MVTrackSortState& sort = m_workingSet.sortState();
    const std::optional<std::string> column = sort.columnIdentifierForPlaylist(playlist.get());
    // Small playlists, and a kept visible order (which is no sort to work out), at once.
    if (!m_model || !playlist || !column || playlist->items().size() < kBackgroundResortThreshold
        || sort.visibleOrderOverrideForPlaylist(playlist.get())) {
        ++m_resortGeneration;
        mv_resortNow();
        return;
    }
    // The copy of a large playlist's items is begun on a turn of its own, not inside the merge
    // pass that asked for the re-sort.
    const uint64_t generation = ++m_resortGeneration;
    MVDispatchQueue::main()->async([alive = std::weak_ptr(m_alive), generation, attempts] {
        if (const auto host = alive.lock(); host && (*host)->m_resortGeneration == generation) {
            (*host)->mv_startBackgroundResort(generation, attempts);
        }
    });
}

void MVWorkingSetMetadataResolverHost::mv_startBackgroundResort(uint64_t generation, int attempts)
{
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    MVTrackSortState& sort = m_workingSet.sortState();
    const std::optional<std::string> column = sort.columnIdentifierForPlaylist(playlist.get());
    if (!playlist || !column || metadataResolverPreparingForTermination()) {
        return;
    }
    auto resort = std::make_shared<BackgroundResort>();
    resort->generation = generation;
    resort->attempts = attempts;
    resort->playlist = playlist;
    resort->column = *column;
    resort->direction = sort.directionForPlaylist(playlist.get());
    resort->items = copiedItems(playlist->items());
    const std::vector<MVPlaylistItemPtr>& shown = m_workingSet.visibleTrackItems();
    resort->rows.resize(shown.size());
    std::transform(shown.begin(), shown.end(), resort->rows.begin(), [](const auto& item) { return item.get(); });
    resort->rowLayoutGeneration = m_workingSet.shownRowsLayoutGeneration();
    m_sortQueue->async([resort, provider = m_workingSet.fileURLProvider(), alive = std::weak_ptr(m_alive)] {
        const std::vector<MVPlaylistItemPtr> sorted
            = MVSortedTrackItems(resort->items, resort->column, resort->direction, provider);
        resort->newRowForOldRow = newRowsForOldRows(resort->rows, sorted);
        MVDispatchQueue::main()->async([resort, alive] {
            if (const auto host = alive.lock()) {
                (*host)->mv_applyBackgroundResort(resort);
            }
        });
    });
}

void MVWorkingSetMetadataResolverHost::mv_resortNow()
{
    // Told as a re-sort, the selections follow their items as the rows move.
    m_workingSet.resortShownPlaylist();
}

void MVWorkingSetMetadataResolverHost::mv_applyBackgroundResort(const std::shared_ptr<BackgroundResort>& resort)
{
    // Whatever happens, the snapshot and the former rows are let go of on the queue: a hundred
    // thousand releases are no work for the interface thread.
    struct Release {
        MVDispatchQueuePtr queue;
        const std::shared_ptr<BackgroundResort>& resort;
        ~Release()
        {
            auto released = std::make_shared<BackgroundResort>(std::move(*resort));
            queue->async([released = std::move(released)]() mutable { released.reset(); });
        }
    } release{m_sortQueue, resort};
    if (resort->generation != m_resortGeneration || metadataResolverPreparingForTermination()) {
        return; // a newer re-sort took over
    }
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    MVTrackSortState& sort = m_workingSet.sortState();
    if (playlist != resort->playlist || sort.columnIdentifierForPlaylist(playlist.get()) != resort->column
        || sort.directionForPlaylist(playlist.get()) != resort->direction) {
        return; // another playlist or another sort: whoever changed it rebuilt the rows
    }
    if (resort->newRowForOldRow.empty()) {
        mv_resortNow(); // the rows shown are not the playlist's items: rebuilt from the items
        return;
    }
    // Tracks merged while the sort ran move with their rows to where their former selves were
    // sorted; the next re-sort (the merges ask for one) takes them to their own places.
    // Row i moves to newRowForOldRow[i] as one re-sort, so the selection and an open editor follow
    // their items; items replaced in place since the snapshot move with their rows. Refused when
    // the rows were changed otherwise meanwhile.
    if (resort->rowLayoutGeneration == m_workingSet.shownRowsLayoutGeneration()
        && m_workingSet.permuteVisibleTrackItems(resort->newRowForOldRow)) {
        ++m_backgroundResortCount;
    } else if (resort->attempts < kBackgroundResortAttempts) {
        mv_resort(resort->attempts + 1); // the rows were changed otherwise meanwhile
    } else {
        mv_resortNow();
    }
}

void MVWorkingSetMetadataResolverHost::metadataResolverDidMergeItems(
    const std::vector<std::pair<const MVPlaylist*, MVIndexSet>>& merges)
{
    m_workingSet.didMergeItems(merges);
}
