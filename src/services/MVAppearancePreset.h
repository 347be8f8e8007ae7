#pragma once

// Appearance presets (".morvanetheme"): JSON files that carry the whole look of the interface
// (theme mode, custom text tone, material opacities, shadow depth, accent and surface colours).
// Writes the current settings or the built-in defaults, applies a file field by field to the
// stored preferences and the theme manager, and imports files into the preset folder
// (MVAppearancePresetsDirectoryURL), where "Default.morvanetheme" is rewritten whenever the
// folder is prepared.
//
// No state of its own. Main thread only, like the theme manager it drives.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "services/MVThemeManager.h"

extern const std::string MVAppearancePresetFileExtension; // "morvanetheme"
extern const std::string MVAppearancePresetFormatIdentifier; // "com.morvane.appearance-preset"
extern const std::string MVAppearancePresetErrorDomain; // "MVAppearancePresetErrorDomain"

class MVAppearancePreset {
public:
    MVAppearancePreset() = delete;

    static nlohmann::json currentPresetDictionary();
    static nlohmann::json defaultPresetDictionary();
    static MVURL presetLibraryDirectoryURL();
    static MVURL defaultPresetFileURL();
    static bool ensurePresetLibraryReady(MVError* error = nullptr);
    static bool writeCurrentPresetToURL(const std::optional<MVURL>& url, MVError* error = nullptr);
    static bool writeDefaultPresetToURL(const std::optional<MVURL>& url, MVError* error = nullptr);
    // Applies every readable field; error 1 or 2 (nothing changed) for a refused file, error 3
    // when the file has no usable field.
    static bool applyPresetAtURL(const std::optional<MVURL>& url, MVError* error = nullptr);
    static bool isAppearancePresetFileURL(const std::optional<MVURL>& url);
    // Copies a valid file into the folder under a free name (a file already there stays put).
    static MVResult<MVURL> storeImportedPresetAtURL(const std::optional<MVURL>& url);
    static MVResult<MVURL> importAndApplyPresetAtURL(const std::optional<MVURL>& url);
};

// Writer texts.
std::string MVAppearancePresetThemeModeString(int64_t mode); // "followSystem", "light", "dark", "custom"
std::string MVAppearancePresetCustomTextToneString(int64_t tone); // "light" for 1, else "dark"
nlohmann::json MVAppearancePresetColorObject(const MVThemeColor& color); // {"hex", "colorSpace": "sRGB"}
std::string MVAppearancePresetHexStringFromColor(const MVThemeColor& color); // "#EB3961"
double MVAppearancePresetClampUnit(double value); // 0..1, not finite → 0
MVError MVAppearancePresetError(int64_t code, const std::string& message);

// Readers.
MVResult<nlohmann::json> MVAppearancePresetValidatedRootDictionaryAtURL(const std::optional<MVURL>& url);
const nlohmann::json& MVAppearancePresetValidatedAppearanceDictionaryFromRoot(const nlohmann::json& root);
// The first known field whose value the preset cannot mean (a colour "#ZZZZZZ", a theme "purple",
// an opacity 5.0, a shadow -3), described; nothing when every known field is usable. A file with
// one is refused (error 4) before anything is copied or applied.
std::optional<std::string> MVAppearancePresetInvalidFieldDescription(const nlohmann::json& appearance);
bool MVAppearancePresetIsBuiltinDefaultRootDictionary(const nlohmann::json& root);
// Lenient field readers; none means "skip the field".
std::optional<int64_t> MVAppearancePresetThemeModeFromValue(const nlohmann::json& value);
std::optional<int64_t> MVAppearancePresetCustomTextToneFromValue(const nlohmann::json& value);
// Numbers, "35%"-style texts; 1 < value ≤ 100 reads as a percentage; a percent text above
// 100 % clamps to 1 rather than being divided twice.
std::optional<double> MVAppearancePresetUnitValueFromValue(const nlohmann::json& value);
// "#RRGGBB" or "RRGGBB" text, or an object whose "hex" is such a text.
std::optional<MVThemeColor> MVAppearancePresetColorFromValue(const nlohmann::json& value);

std::string MVAppearancePresetFilenameFromPresetURL(const MVURL& url);
MVURL MVAppearancePresetUniqueLibraryURLForFilename(const MVURL& folder, const std::string& filename);
