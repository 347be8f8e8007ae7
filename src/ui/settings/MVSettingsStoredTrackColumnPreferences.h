#pragma once

// The column block's preferences backed by the track table's stored column preferences (the
// user-defaults keys and their change notification), so a change made on the View page is the
// one the track table reads and announces. GUI thread.

#include <memory>

#include "ui/settings/MVSettingsViewPage.h"

class MVSettingsStoredTrackColumnPreferences final : public MVSettingsTrackColumnPreferences {
public:
    std::vector<std::string> optionalIdentifiersInDisplayOrder() const override;
    std::set<std::string> defaultVisibleIdentifiers() const override;
    std::optional<std::set<std::string>> storedVisibleIdentifiers() const override;
    bool setStoredVisibleIdentifiers(const std::optional<std::set<std::string>>& identifiers) override;
    std::optional<std::vector<std::string>> storedOrderedIdentifiers() const override;
    bool setStoredOrderedIdentifiers(const std::vector<std::string>& identifiers) override;
    bool hasStoredWidthRatios() const override;
    bool resetStoredPresentationPreferences() override;
    std::string localizedTitle(const std::string& identifier) const override;
};

std::shared_ptr<MVSettingsTrackColumnPreferences> MVMakeStoredSettingsTrackColumnPreferences();
