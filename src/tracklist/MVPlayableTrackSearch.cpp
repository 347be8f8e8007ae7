/*
 * Each search answers an index into the given list, or MVNotFound, and all of them judge a row by
 * one test: index in bounds, pointer set, item playable. The first and wrapped searches stop at
 * the first hit, while the random one gathers every playable index before it draws. Nothing is
 * kept between calls except the default source's engine.
 */
#include "tracklist/MVPlayableTrackSearch.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <random>

#include "platform/MVNotFound.h"

namespace {

bool isPlayableAt(const std::vector<MVPlaylistItemPtr>& items, int64_t index)
{
    return index >= 0 && index < int64_t(items.size()) && items[size_t(index)] && items[size_t(index)]->isPlayable();
}

} // namespace

MVRandomIndexSource MVDefaultRandomIndexSource()
{
    // Both statics are shared by all copies of the returned function, so the engine is seeded once
    // and its state must change only under the lock.
    return [](uint64_t count) -> uint64_t {
        static std::mutex mutex;
        static std::mt19937_64 engine{std::random_device{}()};
        std::lock_guard<std::mutex> lock(mutex);
        return std::uniform_int_distribution<uint64_t>(0, count - 1)(engine);
    };
}

int64_t MVFirstPlayableTrackIndex(const std::vector<MVPlaylistItemPtr>& items)
{
    for (size_t index = 0; index < items.size(); ++index) {
        if (isPlayableAt(items, int64_t(index))) {
            return int64_t(index);
        }
    }
    return MVNotFound;
}

int64_t MVWrappedPlayableTrackIndex(const std::vector<MVPlaylistItemPtr>& items, int64_t currentIndex, int64_t delta)
{
    const int64_t count = int64_t(items.size());
    if (count == 0) {
        return MVNotFound;
    }
    // The delta gives only a direction: -3 and -1 both step back one row, and 0 goes forward.
    const int64_t step = delta < 0 ? -1 : 1;
    int64_t candidate;
    if (currentIndex == MVNotFound) {
        candidate = step < 0 ? count - 1 : 0;
    } else {
        // A current index outside the list still wraps into it.
        candidate = ((currentIndex % count) + count) % count;
        // Adding count keeps a step back from row 0 in range: with five rows, (0 - 1 + 5) % 5
        // gives 4.
        candidate = (candidate + step + count) % count;
    }
    for (int64_t tried = 0; tried < count; ++tried) {
        if (isPlayableAt(items, candidate)) {
            return candidate;
        }
        candidate = (candidate + step + count) % count;
    }
    return MVNotFound;
}

int64_t MVRandomPlayableTrackIndex(
    const std::vector<MVPlaylistItemPtr>& items, int64_t excludedIndex, const MVRandomIndexSource& random)
{
    std::vector<int64_t> playable;
    for (size_t index = 0; index < items.size(); ++index) {
        if (isPlayableAt(items, int64_t(index))) {
            playable.push_back(int64_t(index));
        }
    }
    if (playable.empty()) {
        return MVNotFound;
    }
    if (playable.size() == 1) {
        return playable.front();
    }
    std::vector<int64_t> candidates;
    std::copy_if(playable.begin(), playable.end(), std::back_inserter(candidates),
        [&](int64_t index) { return excludedIndex == MVNotFound || index != excludedIndex; });
    if (candidates.empty()) {
        candidates = playable;
    }
    const MVRandomIndexSource& source = random ? random : MVDefaultRandomIndexSource();
    const uint64_t pick = source(candidates.size());
    // The clamp keeps a caller's source that returns count or more inside the list.
    return candidates[size_t(std::min<uint64_t>(pick, candidates.size() - 1))];
}
