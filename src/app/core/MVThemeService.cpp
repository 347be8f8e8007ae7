#include "app/core/MVThemeService.h"

#include <utility>

MVThemeService::MVThemeService(MVThemeManager& manager, MVNotificationCenter& center)
    : m_manager(manager)
    , m_center(center)
{
}

MVThemeService::~MVThemeService()
{
    stop();
}

MVNotificationObservation MVThemeService::observeChanges(MVNotificationCenter::Observer observer)
{
    if (m_stopped || !observer) {
        return {};
    }
    const MVNotificationCenter::Token token
        = m_center.addObserver(MVAccentThemeDidChangeNotification, std::move(observer));
    // Tokens are never reused: removing one its owner already removed does nothing.
    m_tokens.push_back(token);
    return MVNotificationObservation(m_center, token);
}

void MVThemeService::stop()
{
    m_stopped = true;
    for (const MVNotificationCenter::Token token : std::exchange(m_tokens, {})) {
        m_center.removeObserver(token);
    }
}
