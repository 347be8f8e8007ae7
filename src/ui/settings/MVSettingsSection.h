#pragma once

// The settings window's sections, in sidebar order, and their sidebar texts. Menus and the
// sidebar's rows know a section by its number (0 General … 3 Shortcuts), so the numbers stay.

#include <cstdint>
#include <optional>
#include <string>

enum class MVSettingsSection : int { General = 0, View = 1, Audio = 2, Shortcuts = 3 };

inline constexpr MVSettingsSection MVSettingsOrderedSections[]
    = {MVSettingsSection::General, MVSettingsSection::View, MVSettingsSection::Audio, MVSettingsSection::Shortcuts};

inline constexpr int64_t MVSettingsSectionNumber(MVSettingsSection section)
{
    return static_cast<int64_t>(section);
}

// None for a number outside 0…3.
std::optional<MVSettingsSection> MVSettingsSectionForNumber(int64_t number);

// A value outside the sections titles as General.
std::string MVSettingsTitleForSection(MVSettingsSection section);
std::string MVSettingsSubtitleForSection(MVSettingsSection section);
