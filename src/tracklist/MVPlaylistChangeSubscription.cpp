/*
 * Ties one observer's entry, found by its token, to the life of a movable object. Moving hands the
 * token on, leaving 0, which stands for no entry since tokens count from 1.
 */
#include "tracklist/MVPlaylistChangeSubscription.h"

MVPlaylistChangeSubscription::MVPlaylistChangeSubscription(
    std::weak_ptr<MVPlaylistChangeObservers> observers, uint64_t token)
    : m_observers(std::move(observers))
    , m_token(token)
{
}

MVPlaylistChangeSubscription::MVPlaylistChangeSubscription(MVPlaylistChangeSubscription&& other) noexcept
    : m_observers(std::move(other.m_observers))
    , m_token(std::exchange(other.m_token, 0))
{
}

MVPlaylistChangeSubscription& MVPlaylistChangeSubscription::operator=(MVPlaylistChangeSubscription&& other) noexcept
{
    if (this != &other) {
        // The entry held so far is erased first; once its token is overwritten nothing could
        // remove it.
        reset();
        m_observers = std::move(other.m_observers);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

MVPlaylistChangeSubscription::~MVPlaylistChangeSubscription()
{
    reset();
}

void MVPlaylistChangeSubscription::reset()
{
    if (const auto observers = m_observers.lock(); observers && m_token != 0) {
        std::erase_if(observers->entries, [token = m_token](const auto& entry) { return entry.first == token; });
    }
    m_observers.reset();
    m_token = 0;
}
