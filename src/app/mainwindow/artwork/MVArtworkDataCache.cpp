/*
 * Keeps a list of slots in order of use and a map from key to list position. List iterators
 * survive a splice, so a lookup can move its slot to the front without touching the map. One mutex
 * keeps list, map and cost sum in step.
 */
#include "app/mainwindow/artwork/MVArtworkDataCache.h"

MVArtworkDataCache::MVArtworkDataCache(size_t countLimit, size_t totalCostLimit)
    : m_countLimit(countLimit)
    , m_totalCostLimit(totalCostLimit)
{
}

MVArtworkCacheEntryPtr MVArtworkDataCache::objectForKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(key);
    if (found == m_slots.end()) {
        return nullptr;
    }
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->entry;
}

void MVArtworkDataCache::setObject(MVArtworkCacheEntryPtr entry, const std::string& key, size_t cost)
{
    // Handled before locking, because removeObjectForKey takes the same non-recursive mutex.
    if (!entry) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    if (const auto found = m_slots.find(key); found != m_slots.end()) {
        mv_removeLocked(found->second);
    }
    m_order.push_front(Slot{key, std::move(entry), cost});
    m_slots[key] = m_order.begin();
    m_totalCost += cost;
    // A limit of 0 means no limit. An entry costlier than the whole cost limit evicts everything,
    // itself included.
    while (!m_order.empty()
        && ((m_countLimit > 0 && m_order.size() > m_countLimit)
            || (m_totalCostLimit > 0 && m_totalCost > m_totalCostLimit))) {
        mv_removeLocked(std::prev(m_order.end()));
    }
}

void MVArtworkDataCache::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_slots.find(key); found != m_slots.end()) {
        mv_removeLocked(found->second);
    }
}

void MVArtworkDataCache::removeAllObjects()
{
    std::lock_guard lock(m_mutex);
    m_order.clear();
    m_slots.clear();
    m_totalCost = 0;
}

size_t MVArtworkDataCache::count() const
{
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

size_t MVArtworkDataCache::totalCost() const
{
    std::lock_guard lock(m_mutex);
    return m_totalCost;
}

// The caller holds the mutex. The list node goes last because it owns the key used for the map.
void MVArtworkDataCache::mv_removeLocked(std::list<Slot>::iterator slot)
{
    m_totalCost -= slot->cost;
    m_slots.erase(slot->key);
    m_order.erase(slot);
}
