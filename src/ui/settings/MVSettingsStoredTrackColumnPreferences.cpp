/*
 * Passes the settings page's column questions and changes straight on to the track table's
 * stored-preference functions. It keeps no copy, so each read asks those functions again. The only
 * work done here is fitting types: sets become lists, and optionals are wrapped or tested.
 */
#include "ui/settings/MVSettingsStoredTrackColumnPreferences.h"

#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackColumnPreferences.h"

std::vector<std::string> MVSettingsStoredTrackColumnPreferences::optionalIdentifiersInDisplayOrder() const
{
    return MVOptionalTrackColumnIdentifiersInDisplayOrder();
}

std::set<std::string> MVSettingsStoredTrackColumnPreferences::defaultVisibleIdentifiers() const
{
    return MVDefaultVisibleOptionalTrackColumnIdentifiers();
}

std::optional<std::set<std::string>> MVSettingsStoredTrackColumnPreferences::storedVisibleIdentifiers() const
{
    return MVStoredVisibleTrackColumnIdentifiers();
}

bool MVSettingsStoredTrackColumnPreferences::setStoredVisibleIdentifiers(
    const std::optional<std::set<std::string>>& identifiers)
{
    // No value and an empty set are different: the first is passed on as an absent preference, the
    // second as a list with no columns.
    if (!identifiers) {
        return MVSetStoredVisibleTrackColumnIdentifiers(std::optional<std::vector<std::string>>());
    }
    // A set iterates in sorted order, so {"title", "album"} arrives as album, title. The list says
    // only which columns are visible; their order goes through setStoredOrderedIdentifiers.
    return MVSetStoredVisibleTrackColumnIdentifiers(
        std::optional<std::vector<std::string>>(std::vector<std::string>(identifiers->begin(), identifiers->end())));
}

std::optional<std::vector<std::string>> MVSettingsStoredTrackColumnPreferences::storedOrderedIdentifiers() const
{
    return MVStoredOrderedTrackColumnIdentifiers();
}

bool MVSettingsStoredTrackColumnPreferences::setStoredOrderedIdentifiers(const std::vector<std::string>& identifiers)
{
    return MVSetStoredOrderedTrackColumnIdentifiers(std::optional<std::vector<std::string>>(identifiers));
}

bool MVSettingsStoredTrackColumnPreferences::hasStoredWidthRatios() const
{
    return MVStoredTrackColumnWidthRatios().has_value();
}

bool MVSettingsStoredTrackColumnPreferences::resetStoredPresentationPreferences()
{
    return MVResetStoredTrackColumnPresentationPreferences();
}

std::string MVSettingsStoredTrackColumnPreferences::localizedTitle(const std::string& identifier) const
{
    return MVLocalizedTrackColumnTitle(identifier);
}

std::shared_ptr<MVSettingsTrackColumnPreferences> MVMakeStoredSettingsTrackColumnPreferences()
{
    return std::make_shared<MVSettingsStoredTrackColumnPreferences>();
}
