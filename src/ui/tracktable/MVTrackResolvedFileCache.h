#pragma once

// Where each track's file is now, resolved once per item and off the GUI thread. Resolving an
// item's file may stat it and, when it is missing, search every mounted volume: done per cell
// painted or per comparison, that froze the window on a large playlist or an unmounted disk.
// The cache answers at once with what it knows (the resolved URL, else the stored one standing
// in) and asks its background queue for the rest; answers land on the main queue by item
// identity. The refresh scan empties it (`removeAll`), so a moved file is looked for again.
// `fileURLForItem`, `removeAll` and `itemsResolved`: GUI thread. `knownFileURLForItem`: any
// thread. Owned by its shared pointers (never given a parent).

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"

class MVTrackResolvedFileCache : public QObject, public std::enable_shared_from_this<MVTrackResolvedFileCache> {
    Q_OBJECT

public:
    // Resolves on the background queue; the item's resolvedFileURL by default.
    using Resolver = std::function<std::optional<MVURL>(const MVPlaylistItem&)>;

    static std::shared_ptr<MVTrackResolvedFileCache> create(Resolver resolver = {}, MVDispatchQueuePtr queue = nullptr);

    std::optional<MVURL> fileURLForItem(const MVPlaylistItemPtr& item);
    std::optional<MVURL> knownFileURLForItem(const MVPlaylistItem& item) const;
    bool hasResolvedItem(const MVPlaylistItem& item) const;
    void removeAll();
    size_t pendingCount() const { return m_pending.size(); }

signals:
    // Items whose resolved file differs from the stored one, once resolved (a batch at a time).
    void itemsResolved(const std::vector<MVPlaylistItemPtr>& items);

private:
    MVTrackResolvedFileCache() = default;
    void mv_scheduleBatch();
    void mv_land(uint64_t generation, std::vector<std::pair<MVPlaylistItemPtr, std::optional<MVURL>>> results);

    struct Entry {
        std::weak_ptr<const MVPlaylistItem> item;
        bool moved = false;
        std::optional<MVURL> resolved; // only when it differs from the stored URL
    };
    Resolver m_resolver;
    MVDispatchQueuePtr m_queue;
    mutable std::mutex m_mutex; // guards m_entries
    std::unordered_map<const MVPlaylistItem*, Entry> m_entries;
    std::vector<MVPlaylistItemPtr> m_pending;
    std::unordered_map<const MVPlaylistItem*, bool> m_requested;
    bool m_batchScheduled = false;
    uint64_t m_generation = 0;
    size_t m_sweepThreshold = 1024;
};
