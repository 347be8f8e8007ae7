/*
 * Maps stored section numbers to sections and sections to localized sidebar texts; each text is
 * chosen again on every call.
 */
#include "ui/settings/MVSettingsSection.h"

#include "foundation/MVLocalization.h"

std::optional<MVSettingsSection> MVSettingsSectionForNumber(int64_t number)
{
    // Searching the ordered array instead of casting means a number such as 7 gives none, not an
    // enum value without a section.
    for (MVSettingsSection section : MVSettingsOrderedSections) {
        if (MVSettingsSectionNumber(section) == number) {
            return section;
        }
    }
    return std::nullopt;
}

std::string MVSettingsTitleForSection(MVSettingsSection section)
{
    switch (section) {
    case MVSettingsSection::View:
        return MVLocalizedPair("视图", "View");
    case MVSettingsSection::Audio:
        return MVLocalizedPair("音频", "Audio");
    case MVSettingsSection::Shortcuts:
        return MVLocalizedPair("快捷键", "Shortcuts");
    // General has no case of its own: it shares this branch with values outside the enum.
    default:
        return MVLocalizedPair("常规", "General");
    }
}

std::string MVSettingsSubtitleForSection(MVSettingsSection section)
{
    switch (section) {
    case MVSettingsSection::View:
        return MVLocalizedPair("主题、波形与分栏", "Theme, waveform, columns");
    case MVSettingsSection::Audio:
        return MVLocalizedPair("导入、解码与输出", "Import, decode, output");
    case MVSettingsSection::Shortcuts:
        return MVLocalizedPair("快捷操作与系统控制", "Shortcuts and system control");
    // Falls back as the title does, so both texts describe the same section.
    default:
        return MVLocalizedPair("启动、语言与存储", "Launch, language, storage");
    }
}
