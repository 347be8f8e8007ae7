#pragma once

// The in-memory cache of now-playing artwork: decoded pictures (or the record that a file has
// none) by artwork cache key, at most 96 entries and 32 MiB of picture bytes by default. When
// either limit is passed the least recently used entries go first. Safe from any thread: the
// artwork queue stores, the main thread reads.

#include <QImage>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

inline constexpr size_t MVArtworkCacheCountLimit = 96;
inline constexpr size_t MVArtworkCacheTotalCostLimit = 33554432; // 32 MiB

// A cached outcome: the picture, or a null image when the file has no usable one.
struct MVArtworkCacheEntry {
    QImage image;
    bool hasPicture() const { return !image.isNull(); }
};
using MVArtworkCacheEntryPtr = std::shared_ptr<const MVArtworkCacheEntry>;

class MVArtworkDataCache {
public:
    explicit MVArtworkDataCache(
        size_t countLimit = MVArtworkCacheCountLimit, size_t totalCostLimit = MVArtworkCacheTotalCostLimit);

    // The entry, made the most recently used; none when absent.
    MVArtworkCacheEntryPtr objectForKey(const std::string& key);
    // Replaces any entry under the key; then evicts the least recently used over the limits.
    void setObject(MVArtworkCacheEntryPtr entry, const std::string& key, size_t cost);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    size_t count() const;
    size_t totalCost() const;
    size_t countLimit() const { return m_countLimit; }
    size_t totalCostLimit() const { return m_totalCostLimit; }

private:
    struct Slot {
        std::string key;
        MVArtworkCacheEntryPtr entry;
        size_t cost = 0;
    };
    void mv_removeLocked(std::list<Slot>::iterator slot);

    const size_t m_countLimit;
    const size_t m_totalCostLimit;
    mutable std::mutex m_mutex;
    std::list<Slot> m_order; // most recently used first
    std::unordered_map<std::string, std::list<Slot>::iterator> m_slots;
    size_t m_totalCost = 0;
};
