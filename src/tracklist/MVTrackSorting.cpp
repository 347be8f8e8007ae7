/*
 * Orders a playlist's items by a column and remembers, for each playlist identifier, the column,
 * the direction and an optional fixed order. A sort computes one text or number key per item,
 * sorts a list of positions by those keys, and then gathers the items in that order.
 * MVTrackSortState keeps three maps under the same key: setColumnIdentifier changes column and
 * direction together and drops an override that no longer belongs to them. visibleItemsForPlaylist
 * ties both halves together, answering the manual order, a matching override or a fresh sort.
 */
#include "tracklist/MVTrackSorting.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <variant>

#include "library/MVTrackDisplayTitles.h"
#include "platform/MVText.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackDisplayTexts.h"

namespace {

// Decides which key function and comparison a column gets; None leaves the list unsorted.
enum class KeyKind { None, Text, Number };

// A column listed here needs its own branch in textKey or numberKey as well, because the last
// return of each serves whatever column is left over.
KeyKind keyKindForColumn(const std::string& column)
{
    if (column == MVTrackNameColumnIdentifier || column == MVTrackArtistColumnIdentifier
        || column == MVTrackNotesColumnIdentifier || column == MVTrackFormatColumnIdentifier
        || column == MVTrackEncodingColumnIdentifier || column == MVTrackTimecodeColumnIdentifier
        || column == MVTrackSMPTEFrameRateColumnIdentifier || column == MVTrackRecordingDeviceColumnIdentifier) {
        return KeyKind::Text;
    }
    if (column == MVTrackMetadataTempoColumnIdentifier || column == MVTrackSampleRateColumnIdentifier
        || column == MVTrackQualityColumnIdentifier || column == MVTrackChannelsColumnIdentifier
        || column == MVTrackDurationColumnIdentifier || column == MVTrackFinderTagsColumnIdentifier) {
        return KeyKind::Number;
    }
    return KeyKind::None;
}

// A provider, when given, has the only say: if it answers nothing, the stored URL is not tried in
// its place.
std::optional<MVURL> fileURLFor(const MVPlaylistItem& item, const MVTrackFileURLProvider& provider)
{
    return provider ? provider(item) : MVTrackStoredFileURL(&item);
}

std::u16string textKey(const MVPlaylistItem& item, const std::string& column, const MVTrackFileURLProvider& provider)
{
    if (column == MVTrackNameColumnIdentifier) {
        return MVTrackSortComparableText(MVTrackDisplayTitle(&item, fileURLFor(item, provider)));
    }
    if (column == MVTrackArtistColumnIdentifier) {
        return MVTrackSortArtistText(item);
    }
    if (column == MVTrackNotesColumnIdentifier) {
        return MVTrackSortComparableText(item.trackNote());
    }
    if (column == MVTrackFormatColumnIdentifier) {
        return MVTrackSortFormatText(item);
    }
    if (column == MVTrackEncodingColumnIdentifier) {
        return MVTrackSortEncodingText(item);
    }
    if (column == MVTrackTimecodeColumnIdentifier) {
        return MVTrackSortComparableText(item.timecodeRange());
    }
    if (column == MVTrackSMPTEFrameRateColumnIdentifier) {
        return MVTrackSortComparableText(item.timecodeFrameRate());
    }
    // Reached for the recording device, the one text column not tested above.
    return MVTrackSortComparableText(item.recordingDevice());
}

double numberKey(const MVPlaylistItem& item, const std::string& column)
{
    if (column == MVTrackMetadataTempoColumnIdentifier) {
        return item.metadataTempo();
    }
    if (column == MVTrackSampleRateColumnIdentifier) {
        return double(item.sampleRate());
    }
    if (column == MVTrackQualityColumnIdentifier) {
        // An item with a bit depth is ranked by it, and the bit rate counts only when the depth is
        // below 1. A depth of 24 gives 24; a depth of 0 with a bit rate of 320 gives 320.
        return double(item.bitDepth() >= 1 ? item.bitDepth() : item.bitRate());
    }
    if (column == MVTrackChannelsColumnIdentifier) {
        // An item that has a playback channel index counts as one channel, whatever its channel
        // count.
        return double(item.playbackChannelIndex() == MVNotFound ? item.channelCount() : 1);
    }
    if (column == MVTrackDurationColumnIdentifier) {
        return item.duration();
    }
    // Reached for the Finder tags, the one number column not tested above.
    return double(MVTrackSortFinderTagRank(item));
}

// Non-finite numbers rank below every finite one and equal each other, so that the order is a
// strict weak ordering even with NaN durations.
int compareNumbers(double left, double right)
{
    const bool leftFinite = std::isfinite(left);
    const bool rightFinite = std::isfinite(right);
    // Exactly one finite side wins; two non-finite ones are equal, even infinity against minus
    // infinity. Such items therefore stand first when ascending and last when descending.
    if (!leftFinite || !rightFinite) {
        return leftFinite == rightFinite ? 0 : (leftFinite ? 1 : -1);
    }
    return left < right ? -1 : (left > right ? 1 : 0);
}

int compareTexts(const std::u16string& left, const std::u16string& right)
{
    // Reduced to -1, 0 or 1 because compare may return any int, and directed negates the result.
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Applied to the key comparison only. Ties are settled outside it, so that descending does not
// turn the manual order round.
int directed(int order, MVTrackSortDirection direction)
{
    return direction == MVTrackSortDirectionDescending ? -order : order;
}

// Runs body(begin, end) over [0, count) on up to `threads` threads.
void forEachChunk(size_t count, unsigned threads, const std::function<void(size_t, size_t)>& body)
{
    // hardware_concurrency may answer 0 when it does not know, so the clamp also guarantees at
    // least one thread.
    if (threads == 0) {
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    }
    constexpr size_t kMinimumChunk = 8192;
    // Allows one thread for each full 8192 items, and at least one. With 20000 items and 4 threads
    // asked for, 20000 / 8192 gives 2 threads and a chunk of 10000; below 16384 items everything
    // runs on the calling thread.
    threads = unsigned(std::min<size_t>(threads, std::max<size_t>(1, count / kMinimumChunk)));
    if (threads <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> workers;
    // Rounded up so that the chunks together cover the whole count; the min calls below keep the
    // last ones inside it.
    const size_t chunk = (count + threads - 1) / threads;
    for (unsigned thread = 1; thread < threads; ++thread) {
        const size_t begin = std::min(count, thread * chunk);
        const size_t end = std::min(count, begin + chunk);
        workers.emplace_back([&body, begin, end] { body(begin, end); });
    }
    // The calling thread takes the first chunk itself, which is why the workers start at 1.
    body(0, std::min(count, chunk));
    // The workers hold a reference to body and write into the caller's data, so all of them have
    // to finish before this returns.
    for (std::thread& worker : workers) {
        worker.join();
    }
}

} // namespace

// An absent text, an empty one and one of white space alone all give the empty key, which sorts
// before any other text when ascending. Because of the lower-casing, " Abba" and "abba" are equal
// and fall to the tie break.
std::u16string MVTrackSortComparableText(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return std::u16string();
    }
    return MVTextUTF16FromUTF8(MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(*text)));
}

std::u16string MVTrackSortArtistText(const MVPlaylistItem& item)
{
    return MVTrackSortComparableText(item.artist());
}

std::u16string MVTrackSortFormatText(const MVPlaylistItem& item)
{
    return MVTrackSortComparableText(item.formatDisplayName());
}

std::u16string MVTrackSortEncodingText(const MVPlaylistItem& item)
{
    return MVTrackSortComparableText(item.codecName());
}

// The highest label number decides when an item has several: labels 2 and 6 rank as 6, and no
// labels as 0.
int64_t MVTrackSortFinderTagRank(const MVPlaylistItem& item)
{
    const auto& labels = item.finderLabelNumbers();
    return labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end());
}

std::string MVTrackSortStateKeyForPlaylist(const MVPlaylist* playlist)
{
    return playlist ? playlist->playlistID() : std::string();
}

std::vector<MVPlaylistItemPtr> MVSortedTrackItems(const std::vector<MVPlaylistItemPtr>& items,
    const std::string& column, MVTrackSortDirection direction, const MVTrackFileURLProvider& fileURL, unsigned threads)
{
    const KeyKind kind = keyKindForColumn(column);
    // Fewer than two items need no keys, so the file URL provider is not called for them.
    if (kind == KeyKind::None || direction == MVTrackSortDirectionNone || items.size() < 2) {
        return items;
    }
    const size_t count = items.size();
    // The manual position of each element: an object that occurs twice takes its later position.
    std::vector<uint32_t> manual(count);
    {
        // Sorting pairs of address and position puts equal objects side by side with their
        // positions ascending, so the last pair of a group holds the latest position. For the
        // items A, B, A, both entries of A get 2 and B gets 1; with equal keys the result is B, A,
        // A.
        std::vector<std::pair<const MVPlaylistItem*, uint32_t>> byIdentity(count);
        for (size_t index = 0; index < count; ++index) {
            byIdentity[index] = {items[index].get(), uint32_t(index)};
        }
        std::sort(byIdentity.begin(), byIdentity.end());
        for (size_t begin = 0; begin < count;) {
            size_t end = begin + 1;
            while (end < count && byIdentity[end].first == byIdentity[begin].first) {
                ++end;
            }
            for (size_t index = begin; index < end; ++index) {
                manual[byIdentity[index].second] = byIdentity[end - 1].second;
            }
            begin = end;
        }
    }
    // Positions are sorted instead of the items, so that keys and manual can be looked up by the
    // original index and no shared pointer moves during the sort.
    std::vector<uint32_t> order(count);
    for (size_t index = 0; index < count; ++index) {
        order[index] = uint32_t(index);
    }
    // std::sort does not keep equal elements in place, so ties need a rule of their own. The
    // position comes last because the entries of a repeated object share one manual value.
    const auto tieBreak = [&](uint32_t left, uint32_t right) {
        return manual[left] != manual[right] ? manual[left] < manual[right] : left < right;
    };
    if (kind == KeyKind::Text) {
        std::vector<std::u16string> keys(count);
        // The key list has its full size before the threads start and each index belongs to one
        // chunk, so the writes need no lock. For the name column the provider is called from
        // several threads at once.
        forEachChunk(count, threads, [&](size_t begin, size_t end) {
            for (size_t index = begin; index < end; ++index) {
                keys[index] = items[index] ? textKey(*items[index], column, fileURL) : std::u16string();
            }
        });
        std::sort(order.begin(), order.end(), [&](uint32_t left, uint32_t right) {
            const int compared = directed(compareTexts(keys[left], keys[right]), direction);
            return compared != 0 ? compared < 0 : tieBreak(left, right);
        });
    } else {
        std::vector<double> keys(count);
        // Number keys are built on the calling thread, whatever the threads argument says. An
        // empty pointer gets 0 here and the empty text above.
        for (size_t index = 0; index < count; ++index) {
            keys[index] = items[index] ? numberKey(*items[index], column) : 0;
        }
        std::sort(order.begin(), order.end(), [&](uint32_t left, uint32_t right) {
            const int compared = directed(compareNumbers(keys[left], keys[right]), direction);
            return compared != 0 ? compared < 0 : tieBreak(left, right);
        });
    }
    std::vector<MVPlaylistItemPtr> sorted;
    sorted.reserve(count);
    for (const uint32_t index : order) {
        sorted.push_back(items[index]);
    }
    return sorted;
}

bool MVTrackSortVisibleOrderOverrideMatchesManualItems(
    const std::vector<MVPlaylistItemPtr>& override, const std::vector<MVPlaylistItemPtr>& items)
{
    if (override.size() != items.size()) {
        return false;
    }
    // Sorted addresses are compared because equal sizes and members are not enough: A, A, B and A,
    // B, B have to differ. An item edited in place still matches, since its address stays the
    // same.
    std::vector<const MVPlaylistItem*> left(override.size());
    std::vector<const MVPlaylistItem*> right(items.size());
    std::transform(override.begin(), override.end(), left.begin(), [](const auto& item) { return item.get(); });
    std::transform(items.begin(), items.end(), right.begin(), [](const auto& item) { return item.get(); });
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}

// A playlist that is null or has no identifier gets the empty key, for which no sort is reported.
std::optional<std::string> MVTrackSortState::columnIdentifierForPlaylist(const MVPlaylist* playlist) const
{
    const auto found = m_columns.find(MVTrackSortStateKeyForPlaylist(playlist));
    if (found == m_columns.end() || found->second.empty() || found->first.empty()) {
        return std::nullopt;
    }
    return found->second;
}

MVTrackSortDirection MVTrackSortState::directionForPlaylist(const MVPlaylist* playlist) const
{
    const auto found = m_directions.find(MVTrackSortStateKeyForPlaylist(playlist));
    // A stored value outside 0 to 2 reads as no direction, so callers only meet the three named
    // ones.
    if (found == m_directions.end() || found->first.empty() || found->second < 0 || found->second > 2) {
        return MVTrackSortDirectionNone;
    }
    return found->second;
}

bool MVTrackSortState::playlistHasActiveSort(const MVPlaylist* playlist) const
{
    return directionForPlaylist(playlist) != MVTrackSortDirectionNone && columnIdentifierForPlaylist(playlist);
}

void MVTrackSortState::setColumnIdentifier(
    const std::optional<std::string>& column, MVTrackSortDirection direction, const MVPlaylist* playlist)
{
    const std::string key = MVTrackSortStateKeyForPlaylist(playlist);
    if (key.empty()) {
        return;
    }
    const auto previousColumn = m_columns.find(key);
    const auto previousDirection = m_directions.find(key);
    if (direction != 0 && column && !column->empty()) {
        // Has to be worked out before the maps are written: the iterators point at the stored
        // entries, and after the assignment they would show the new values.
        const bool changed = previousColumn == m_columns.end() || previousColumn->second != *column
            || previousDirection == m_directions.end() || previousDirection->second != direction;
        m_columns[key] = *column;
        m_directions[key] = direction;
        if (changed) {
            // The override is an order made for the old column or direction. Setting the same pair
            // again keeps it.
            m_overrides.erase(key);
        }
        return;
    }
    m_columns.erase(key);
    m_directions.erase(key);
    m_overrides.erase(key);
}

// The pointer leads into the map and is valid only until this playlist's override is replaced or
// removed.
const std::vector<MVPlaylistItemPtr>* MVTrackSortState::visibleOrderOverrideForPlaylist(
    const MVPlaylist* playlist) const
{
    const auto found = m_overrides.find(MVTrackSortStateKeyForPlaylist(playlist));
    return found == m_overrides.end() || found->first.empty() ? nullptr : &found->second;
}

void MVTrackSortState::setVisibleOrderOverride(
    std::optional<std::vector<MVPlaylistItemPtr>> items, const MVPlaylist* playlist)
{
    const std::string key = MVTrackSortStateKeyForPlaylist(playlist);
    if (key.empty()) {
        return;
    }
    if (!items || items->empty()) {
        m_overrides.erase(key);
        return;
    }
    m_overrides[key] = std::move(*items);
}

void MVTrackSortState::removeAll()
{
    m_columns.clear();
    m_directions.clear();
    m_overrides.clear();
}

MVTrackSortDirection MVTrackSortState::toggleColumnIdentifier(const std::string& column, const MVPlaylist* playlist)
{
    if (column.empty() || !playlist) {
        return directionForPlaylist(playlist);
    }
    std::optional<std::string> newColumn = column;
    MVTrackSortDirection newDirection = MVTrackSortDirectionDescending;
    // An absent column does not equal any text, so a playlist without an active column starts
    // descending, just as with a change of column.
    if (columnIdentifierForPlaylist(playlist) == column) {
        const MVTrackSortDirection current = directionForPlaylist(playlist);
        if (current == MVTrackSortDirectionDescending) {
            newDirection = MVTrackSortDirectionAscending;
        } else if (current == MVTrackSortDirectionAscending) {
            newColumn.reset();
            newDirection = MVTrackSortDirectionNone;
        }
    }
    setColumnIdentifier(newColumn, newDirection, playlist);
    // Read back instead of returning newDirection: for a playlist without an identifier nothing
    // was stored, and the answer is then no direction.
    return directionForPlaylist(playlist);
}

std::vector<MVPlaylistItemPtr> MVTrackSortState::visibleItemsForPlaylist(
    const MVPlaylist* playlist, const MVTrackFileURLProvider& fileURL)
{
    if (!playlist) {
        return {};
    }
    // A reference to the playlist's own list; every return below hands out a copy, so the caller
    // may reorder it freely.
    const std::vector<MVPlaylistItemPtr>& items = playlist->items();
    const std::optional<std::string> column = columnIdentifierForPlaylist(playlist);
    const MVTrackSortDirection direction = directionForPlaylist(playlist);
    if (direction == MVTrackSortDirectionNone || !column) {
        return items;
    }
    if (const std::vector<MVPlaylistItemPtr>* override = visibleOrderOverrideForPlaylist(playlist)) {
        // Items added or removed since the override was set make it fail here. It is then erased
        // and the column sort takes over, and later calls do not compare it again.
        if (MVTrackSortVisibleOrderOverrideMatchesManualItems(*override, items)) {
            return *override;
        }
        m_overrides.erase(MVTrackSortStateKeyForPlaylist(playlist));
    }
    // The result is not stored, so each call without an override sorts anew.
    return MVSortedTrackItems(items, *column, direction, fileURL);
}
