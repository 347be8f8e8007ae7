/*
 * Turns the accent theme notification into the changed signal until stop() cuts the connection.
 */
#include "app/core/MVThemeService.h"

#include "ui/controls/MVNotificationSignal.h"

MVThemeService::MVThemeService(MVThemeManager& manager, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
{
    m_managerConnection = connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification),
        &MVNotificationSignal::posted, this, [this] { emit changed(); });
}

MVThemeService::~MVThemeService()
{
    stop();
}

void MVThemeService::stop()
{
    m_stopped = true;
    // Disconnecting again does nothing, so the destructor may follow an explicit stop.
    disconnect(m_managerConnection);
}
