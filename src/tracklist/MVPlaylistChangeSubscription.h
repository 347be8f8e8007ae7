#pragma once

// A subscription to the working set's changes that ends when it goes out of scope (or on
// `reset`). It may outlive the working set: a Qt model deleted with its parent after the set
// then just lets go. GUI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tracklist/MVPlaylistChange.h"

using MVPlaylistChangeObserver = std::function<void(const MVPlaylistChange& change)>;

// The working set's observers by token, in the order they were added.
struct MVPlaylistChangeObservers {
    std::vector<std::pair<uint64_t, MVPlaylistChangeObserver>> entries;
    uint64_t nextToken = 1;
};

class MVPlaylistChangeSubscription {
public:
    MVPlaylistChangeSubscription() = default;
    MVPlaylistChangeSubscription(std::weak_ptr<MVPlaylistChangeObservers> observers, uint64_t token);
    MVPlaylistChangeSubscription(MVPlaylistChangeSubscription&& other) noexcept;
    MVPlaylistChangeSubscription& operator=(MVPlaylistChangeSubscription&& other) noexcept;
    MVPlaylistChangeSubscription(const MVPlaylistChangeSubscription&) = delete;
    MVPlaylistChangeSubscription& operator=(const MVPlaylistChangeSubscription&) = delete;
    ~MVPlaylistChangeSubscription();

    void reset();

private:
    std::weak_ptr<MVPlaylistChangeObservers> m_observers;
    uint64_t m_token = 0;
};
