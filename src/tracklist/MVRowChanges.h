#pragma once

// How a model's rows (shared objects, matched by identity) become a new list, planned the way
// the views take it: runs of rows removed, the rows left put in the new order (one block moved,
// or a new layout), then runs of rows inserted. The track table and the playlist sidebar tell
// their changes so (the working set plans its shown rows' changes with it). Header-only: the rows' type is each
// model's.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename T> struct MVRowChangePlan {
    using Run = std::pair<int, int>; // first and last row
    // In the old rows, ascending: remove them from the last run up.
    std::vector<Run> removedRuns;
    // The new list without its inserted places: the order the rows left must take.
    std::vector<std::shared_ptr<T>> kept;
    // In the new list, ascending: insert them from the first run down.
    std::vector<Run> insertedRuns;
};

// Rows whose object the target holds fewer times are removed (an object's first rows stay); what
// the target holds more often is inserted (the object's last places in it).
template <typename T>
MVRowChangePlan<T> MVPlanRowChanges(
    const std::vector<std::shared_ptr<T>>& rows, const std::vector<std::shared_ptr<T>>& target)
{
    using Run = typename MVRowChangePlan<T>::Run;
    const auto extend = [](std::vector<Run>& runs, int row) {
        if (!runs.empty() && runs.back().second == row - 1) {
            runs.back().second = row;
        } else {
            runs.emplace_back(row, row);
        }
    };
    MVRowChangePlan<T> plan;
    std::unordered_map<const T*, int64_t> wanted;
    wanted.reserve(target.size());
    for (const std::shared_ptr<T>& object : target) {
        ++wanted[object.get()];
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        if (const auto found = wanted.find(rows[row].get()); found != wanted.end() && found->second > 0) {
            --found->second;
        } else {
            extend(plan.removedRuns, int(row));
        }
    }
    std::vector<bool> inserted(target.size());
    for (size_t place = target.size(); place-- > 0;) {
        int64_t& more = wanted[target[place].get()];
        if (more > 0) {
            --more;
            inserted[place] = true;
        }
    }
    plan.kept.reserve(target.size());
    for (size_t place = 0; place < target.size(); ++place) {
        if (inserted[place]) {
            extend(plan.insertedRuns, int(place));
        } else {
            plan.kept.push_back(target[place]);
        }
    }
    return plan;
}

// The rows [low, high) that differ from `target`, when the change is one block taken out and put
// back elsewhere: they turn around `split` (target[low] was rows[split]). The smaller side is the
// block that moved.
struct MVRowBlockMove {
    size_t low = 0;
    size_t split = 0;
    size_t high = 0;
    bool headMoves() const { return split - low <= high - split; }
};

template <typename T>
std::optional<MVRowBlockMove> MVRowBlockMoveToOrder(
    const std::vector<std::shared_ptr<T>>& rows, const std::vector<std::shared_ptr<T>>& target)
{
    size_t low = 0;
    while (low < rows.size() && rows[low] == target[low]) {
        ++low;
    }
    size_t high = rows.size();
    while (high > low && rows[high - 1] == target[high - 1]) {
        --high;
    }
    if (low == high) {
        return std::nullopt;
    }
    const auto begin = rows.begin();
    const auto turn = std::find(begin + std::ptrdiff_t(low) + 1, begin + std::ptrdiff_t(high), target[low]);
    const size_t split = size_t(turn - begin);
    if (turn == begin + std::ptrdiff_t(high)
        || !std::equal(
            begin + std::ptrdiff_t(split), begin + std::ptrdiff_t(high), target.begin() + std::ptrdiff_t(low))
        || !std::equal(begin + std::ptrdiff_t(low), begin + std::ptrdiff_t(split),
            target.begin() + std::ptrdiff_t(low + high - split))) {
        return std::nullopt;
    }
    return MVRowBlockMove{low, split, high};
}
