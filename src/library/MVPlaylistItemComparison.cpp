/*
 * Compares item fields with plain equality, except that URLs are normalised first and doubles may
 * differ by a small fixed tolerance.
 */
#include "library/MVPlaylistItemComparison.h"

#include <cmath>
#include <limits>

#include "library/MVPlaylistItemNormalization.h"

bool MVPlaylistItemURLsEqual(const std::optional<MVURL>& a, const std::optional<MVURL>& b)
{
    const std::optional<MVURL> first = MVPlaylistItemNormalizedFileURL(a);
    const std::optional<MVURL> second = MVPlaylistItemNormalizedFileURL(b);
    // Tested on the normalised values, so a URL that normalises to none equals an absent one; the
    // dereferences below need both present.
    if (!first.has_value() || !second.has_value()) {
        return first.has_value() == second.has_value();
    }
    return *first == *second;
}

bool MVPlaylistItemDictionariesEqual(
    const std::optional<MVFileLocationDescriptor>& a, const std::optional<MVFileLocationDescriptor>& b)
{
    return a == b;
}

bool MVPlaylistItemStringsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a == b;
}

bool MVPlaylistItemArraysEqual(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return a == b;
}

bool MVPlaylistItemArraysEqual(const std::vector<int64_t>& a, const std::vector<int64_t>& b)
{
    return a == b;
}

// The tolerance does not scale: two different finite values of 1 or more lie at least 2^-52 apart
// and so are unequal.
bool MVPlaylistItemDoublesEqual(double a, double b)
{
    // A comparison with NaN is false, so NaN never counts as equal.
    return std::fabs(a - b) < std::numeric_limits<double>::epsilon();
}
