/*
 * Turns the appearance settings into a JSON preset file and back. Writing gathers stored
 * preferences and theme colours, or fixed defaults, into one root object and saves it. Reading
 * parses a file, checks its format and every appearance field it recognises, and only then passes
 * values one by one to the preference setters and the shared theme manager. An import first
 * refreshes the preset library, then validates the source, copies it in unless it already lies
 * there, and applies the stored file. The parsers that apply values also serve in validation, so
 * the two must be changed together.
 */
#include "services/MVAppearancePreset.h"

#include <charconv>
#include <cmath>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVText.h"
#include "services/MVPresetFileSupport.h"

const std::string MVAppearancePresetFileExtension = "morvanetheme";
// Written into each preset and compared exactly on reading, so changing it makes files that carry
// the old text fail with error code 2.
const std::string MVAppearancePresetFormatIdentifier = "com.morvane.appearance-preset";
const std::string MVAppearancePresetErrorDomain = "MVAppearancePresetErrorDomain";

namespace {

const char* const kImportedFallbackBase = "Imported Preset";
// Written by presetObject and tested by MVAppearancePresetIsBuiltinDefaultRootDictionary. Both
// sides must agree, or a default preset would be applied with the fixed colours in its file
// instead of resetting the stored ones.
const char* const kBuiltinDefaultKind = "builtin-default";

// Trimmed, lower-cased, without "-" and "_".
std::string foldedName(const std::string& text)
{
    std::string folded;
    for (char c : MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(text))) {
        if (c != '-' && c != '_') {
            folded += c;
        }
    }
    return folded;
}

// A whole decimal number, independent of the process locale.
std::optional<double> parseDecimal(std::string_view text)
{
    // std::from_chars does not accept a leading plus sign, so it is removed by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check makes the whole text count: "0.5x" and "0,5" both parse a prefix successfully
    // but stop early, and are refused.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// True for JSON integers and floats. Booleans and numbers written as text are not numbers here, so
// true is never read as 1.
bool isPlainNumber(const nlohmann::json& value)
{
    return value.is_number();
}

nlohmann::json presetObject(const char* name, bool builtin)
{
    nlohmann::json preset = {{"name", name}, {"createdAt", MVPresetCreatedAtTimestamp()}};
    if (builtin) {
        preset["kind"] = kBuiltinDefaultKind;
    }
    return preset;
}

// Each inner list is a pair that starts with a string, which makes nlohmann::json build an object
// and not an array. Both arguments are taken by value, so callers can move large parts in.
nlohmann::json rootObject(nlohmann::json preset, nlohmann::json appearance)
{
    return nlohmann::json{{"format", MVAppearancePresetFormatIdentifier}, {"formatVersion", 1},
        {"createdBy", MVPresetCreatedByObject()}, {"preset", std::move(preset)}, {"appearance", std::move(appearance)}};
}

// Fails with code 1 and the caller's message when there is no URL or it is not a file URL;
// otherwise the result is that of the file write. The error parameter may be null and is left
// untouched on success.
bool writeRoot(const std::optional<MVURL>& url, const nlohmann::json& root, const char* invalidMessage, MVError* error)
{
    std::optional<MVError> failure;
    if (!url || !url->isFileURL()) {
        failure = MVAppearancePresetError(1, invalidMessage);
    } else {
        failure = MVPresetWriteJSONFile(url->path(), root);
    }
    if (failure && error != nullptr) {
        *error = *failure;
    }
    return !failure;
}

} // namespace

// Counterpart of MVAppearancePresetThemeModeFromValue: the four names written here read back as 0
// to 3. Modes outside 1 to 3 are written as "followSystem".
std::string MVAppearancePresetThemeModeString(int64_t mode)
{
    switch (mode) {
    case 1:
        return "light";
    case 2:
        return "dark";
    case 3:
        return "custom";
    default:
        return "followSystem";
    }
}

// Tone 1 is light and every other number is dark, the same split that
// MVAppearancePresetCustomTextToneFromValue makes for numbers.
std::string MVAppearancePresetCustomTextToneString(int64_t tone)
{
    return tone == 1 ? "light" : "dark";
}

double MVAppearancePresetClampUnit(double value)
{
    // std::clamp would let NaN through, and rounding NaN to an integer gives no defined value.
    // Infinity also becomes 0 here, not 1.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

// Gives "#RRGGBB" and leaves out alpha. A component of 0.5 becomes 127.5, rounds to 128 and is
// written as "80". Values read from such a text are multiples of 1/255, so they produce the same
// digits when written again.
std::string MVAppearancePresetHexStringFromColor(const MVThemeColor& color)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (double component : {color.red, color.green, color.blue}) {
        const long long byte = std::llround(MVAppearancePresetClampUnit(component) * 255.0);
        text += kDigits[(byte >> 4) & 0xF];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// The object form that MVAppearancePresetColorFromValue accepts; that parser looks at "hex" only.
nlohmann::json MVAppearancePresetColorObject(const MVThemeColor& color)
{
    return nlohmann::json{{"hex", MVAppearancePresetHexStringFromColor(color)}, {"colorSpace", "sRGB"}};
}

MVError MVAppearancePresetError(int64_t code, const std::string& message)
{
    MVError error(MVAppearancePresetErrorDomain, code, message);
    error.userInfo["NSLocalizedDescription"] = MVValue(message);
    return error;
}

// Reads the stored settings at the time of the call. The two solid colours are those of the
// current appearance only, so a preset carries one set and not a light and a dark one.
nlohmann::json MVAppearancePreset::currentPresetDictionary()
{
    MVThemeManager& theme = MVThemeManager::sharedManager();
    nlohmann::json appearance = {
        {"interfaceTheme", MVAppearancePresetThemeModeString(MVStoredInterfaceThemeMode())},
        {"customTextTone", MVAppearancePresetCustomTextToneString(MVStoredInterfaceCustomTextTone())},
        {"windowMaterialOpacity", MVStoredWindowMaterialOpacity()},
        {"floatingBlockMaterialOpacity", MVStoredFloatingBlockMaterialOpacity()},
        {"floatingBlockShadowDepth", MVStoredFloatingBlockShadowDepth()},
        {"accentColor", MVAppearancePresetColorObject(theme.storedAccentColor())},
        {"backgroundSolidColor",
            MVAppearancePresetColorObject(theme.storedBackgroundSolidColorForAppearance(MVThemeAppearance::Current))},
        {"floatingBlockSolidColor",
            MVAppearancePresetColorObject(
                theme.storedFloatingBlockSolidColorForAppearance(MVThemeAppearance::Current))},
    };
    return rootObject(presetObject("Morvane Appearance Preset", false), std::move(appearance));
}

// The solid colours written here are the light defaults, but the "builtin-default" kind makes
// applyPresetAtURL ignore them and reset the stored colours. Their values matter to whoever reads
// the file, not to applying it.
nlohmann::json MVAppearancePreset::defaultPresetDictionary()
{
    MVThemeManager& theme = MVThemeManager::sharedManager();
    nlohmann::json appearance = {
        {"interfaceTheme", "followSystem"},
        {"customTextTone", "dark"},
        {"windowMaterialOpacity", 0},
        {"floatingBlockMaterialOpacity", 0},
        {"floatingBlockShadowDepth", 0.5},
        {"accentColor", MVAppearancePresetColorObject(MVThemeManager::defaultAccentColor())},
        {"backgroundSolidColor",
            MVAppearancePresetColorObject(theme.defaultBackgroundSolidColorForAppearance(MVThemeAppearance::Light))},
        {"floatingBlockSolidColor",
            MVAppearancePresetColorObject(theme.defaultFloatingBlockSolidColorForAppearance(MVThemeAppearance::Light))},
    };
    return rootObject(presetObject("Default", true), std::move(appearance));
}

MVURL MVAppearancePreset::presetLibraryDirectoryURL()
{
    return MVAppearancePresetsDirectoryURL();
}

MVURL MVAppearancePreset::defaultPresetFileURL()
{
    return presetLibraryDirectoryURL().URLByAppendingPathComponent("Default." + MVAppearancePresetFileExtension, false);
}

// Creates the folder first, because the default preset is written into it. The default file is
// written on every call, with no test for an existing one, so its content follows
// defaultPresetDictionary.
bool MVAppearancePreset::ensurePresetLibraryReady(MVError* error)
{
    if (!MVEnsureDirectoryExistsAtURL(presetLibraryDirectoryURL(), false, error)) {
        return false;
    }
    return writeDefaultPresetToURL(defaultPresetFileURL(), error);
}

bool MVAppearancePreset::writeCurrentPresetToURL(const std::optional<MVURL>& url, MVError* error)
{
    return writeRoot(url, currentPresetDictionary(), "The preset destination is not a valid local file.", error);
}

bool MVAppearancePreset::writeDefaultPresetToURL(const std::optional<MVURL>& url, MVError* error)
{
    return writeRoot(
        url, defaultPresetDictionary(), "The default preset destination is not a valid local file.", error);
}

// Judges by the extension alone, ignoring case; the content is checked only by
// MVAppearancePresetValidatedRootDictionaryAtURL.
bool MVAppearancePreset::isAppearancePresetFileURL(const std::optional<MVURL>& url)
{
    return url && url->isFileURL() && MVTextLowercase(url->pathExtension()) == MVAppearancePresetFileExtension;
}

// Error codes: 1 for a bad URL or a file that is not a JSON object, 2 for a foreign format, 4 for
// an invalid field. A failed read passes its own error on. On success the caller owns the parsed
// root.
MVResult<nlohmann::json> MVAppearancePresetValidatedRootDictionaryAtURL(const std::optional<MVURL>& url)
{
    if (!url || !url->isFileURL()) {
        return MVAppearancePresetError(1, "The preset file is not a valid local file.");
    }
    MVResult<std::string> text = MVPresetReadFile(url->path());
    if (!text) {
        return text.error();
    }
    std::optional<nlohmann::json> root = MVPresetParseJSON(*text);
    if (!root || !root->is_object()) {
        return MVAppearancePresetError(1, "The preset file must contain a JSON object.");
    }
    // A file without "format" is accepted, but one that has it must match exactly. The string test
    // has to come first, since get_ref throws on another type.
    if (const auto format = root->find("format"); format != root->end()) {
        if (!format->is_string() || format->get_ref<const std::string&>() != MVAppearancePresetFormatIdentifier) {
            return MVAppearancePresetError(2, "This is not a Morvane appearance preset.");
        }
    }
    // One bad field rejects the whole file here, before any setter has run, so a preset is not
    // applied halfway because of a value that cannot be read.
    if (std::optional<std::string> invalid
        = MVAppearancePresetInvalidFieldDescription(MVAppearancePresetValidatedAppearanceDictionaryFromRoot(*root))) {
        return MVAppearancePresetError(4, *invalid);
    }
    return std::move(*root);
}

namespace {

// A proportion as a preset writes it: 0…1, a whole percent 2…100, or a text "35%". A fraction
// above 1 (5.0, 1.5) or a negative value says nothing a user meant.
bool mv_isPlausibleUnitValue(const nlohmann::json& value)
{
    if (value.is_string()) {
        std::string text = MVTextTrimmingWhitespaceAndNewlines(value.get<std::string>());
        const bool percent = !text.empty() && text.back() == '%';
        if (percent) {
            text.pop_back();
        }
        const std::optional<double> number = parseDecimal(MVTextTrimmingWhitespaceAndNewlines(text));
        if (!number || *number < 0.0) {
            return false;
        }
        // With a percent sign anything from 0 to 100 passes, so "0.5%" is fine and "150%" is not.
        // Without it, "0.35" and "35" pass but "1.5" does not, as it is neither a fraction up to 1
        // nor a whole percent.
        return percent ? *number <= 100.0 : *number <= 1.0 || (*number <= 100.0 && std::floor(*number) == *number);
    }
    if (!value.is_number()) {
        return false;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < 0.0 || number > 100.0) {
        return false;
    }
    // Above 1 the JSON type decides: 35 is stored as an integer and passes, while 1.5 and 35.0 are
    // stored as floats and do not.
    return number <= 1.0 || value.is_number_integer() || value.is_number_unsigned();
}

} // namespace

// Returns a message for the first field that cannot be used, or nothing when all are fine. Missing
// and unknown fields are no error, so a preset may set just a few values.
std::optional<std::string> MVAppearancePresetInvalidFieldDescription(const nlohmann::json& appearance)
{
    if (!appearance.is_object()) {
        return std::nullopt;
    }
    // dump() writes the value as JSON, so text keeps its quotes: The preset's "interfaceTheme"
    // value "blue" is not valid.
    const auto describe = [](const char* key, const nlohmann::json& value) {
        return "The preset's \"" + std::string(key) + "\" value " + value.dump() + " is not valid.";
    };
    // A null pointer means the key is absent. A key holding JSON null gives a valid pointer, which
    // is why the colour check below tests is_null itself.
    const auto find = [&appearance](const char* key) -> const nlohmann::json* {
        const auto found = appearance.find(key);
        return found == appearance.end() ? nullptr : &*found;
    };
    if (const nlohmann::json* value = find("interfaceTheme"); value && !MVAppearancePresetThemeModeFromValue(*value)) {
        return describe("interfaceTheme", *value);
    }
    if (const nlohmann::json* value = find("customTextTone");
        value && !MVAppearancePresetCustomTextToneFromValue(*value)) {
        return describe("customTextTone", *value);
    }
    for (const char* key : {"windowMaterialOpacity", "floatingBlockMaterialOpacity", "floatingBlockShadowDepth"}) {
        if (const nlohmann::json* value = find(key); value && !mv_isPlausibleUnitValue(*value)) {
            return describe(key, *value);
        }
    }
    // A null colour is let through and has no effect later: the colour parser returns nothing for
    // it, so applyPresetAtURL skips the field.
    for (const char* key : {"accentColor", "backgroundSolidColor", "floatingBlockSolidColor"}) {
        if (const nlohmann::json* value = find(key);
            value && !value->is_null() && !MVAppearancePresetColorFromValue(*value)) {
            return describe(key, *value);
        }
    }
    return std::nullopt;
}

// Falls back to the root itself, so a flat file with the fields at top level works too. The result
// refers into the argument and must not outlive it.
const nlohmann::json& MVAppearancePresetValidatedAppearanceDictionaryFromRoot(const nlohmann::json& root)
{
    if (const auto appearance = root.find("appearance"); appearance != root.end() && appearance->is_object()) {
        return *appearance;
    }
    return root;
}

bool MVAppearancePresetIsBuiltinDefaultRootDictionary(const nlohmann::json& root)
{
    const auto preset = root.find("preset");
    if (preset == root.end() || !preset->is_object()) {
        return false;
    }
    const auto kind = preset->find("kind");
    return kind != preset->end() && kind->is_string() && kind->get_ref<const std::string&>() == kBuiltinDefaultKind;
}

// Accepts a number or a name and returns nothing for other types or unknown names. Numbers lose
// their fraction, so 2.7 counts as 2, and then pass through MVNormalizedInterfaceThemeMode; no
// number is reported as invalid.
std::optional<int64_t> MVAppearancePresetThemeModeFromValue(const nlohmann::json& value)
{
    if (isPlainNumber(value)) {
        const double number = value.get<double>();
        return MVNormalizedInterfaceThemeMode(std::isfinite(number) ? static_cast<int64_t>(number) : 0);
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string name = foldedName(value.get<std::string>());
    if (name == "followsystem" || name == "system" || name == "auto") {
        return 0;
    }
    if (name == "light") {
        return 1;
    }
    if (name == "dark") {
        return 2;
    }
    if (name == "custom") {
        return 3;
    }
    return std::nullopt;
}

// A number always gives a result: 1 is light, anything else dark. Text must match one of the
// listed names after folding, so "Light-Text" gives 1 and "grey" gives nothing.
std::optional<int64_t> MVAppearancePresetCustomTextToneFromValue(const nlohmann::json& value)
{
    if (isPlainNumber(value)) {
        const double number = value.get<double>();
        return std::isfinite(number) && static_cast<int64_t>(number) == 1 ? 1 : 0;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string name = foldedName(value.get<std::string>());
    if (name == "light" || name == "lighttext" || name == "lightfont") {
        return 1;
    }
    if (name == "dark" || name == "darktext" || name == "darkfont") {
        return 0;
    }
    return std::nullopt;
}

// Brings each accepted spelling to 0…1: 0.35, 35, "35" and "35%" all give 0.35. It is more lenient
// than mv_isPlausibleUnitValue, clamping what that check refuses, so files must pass validation
// first.
std::optional<double> MVAppearancePresetUnitValueFromValue(const nlohmann::json& value)
{
    double number = 0;
    bool percent = false;
    if (isPlainNumber(value)) {
        number = value.get<double>();
    } else if (value.is_string()) {
        std::string text = MVTextTrimmingWhitespaceAndNewlines(value.get<std::string>());
        // The percent sign is removed before parsing because parseDecimal refuses trailing
        // characters; the second trim allows "35 %".
        if (!text.empty() && text.back() == '%') {
            text.pop_back();
            text = MVTextTrimmingWhitespaceAndNewlines(text);
            percent = true;
        }
        const std::optional<double> parsed = parseDecimal(text);
        if (!parsed) {
            return std::nullopt;
        }
        number = percent ? *parsed / 100.0 : *parsed;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    // A plain 35 means 35 %; a text that already said "%" is not divided a second time.
    if (!percent && number > 1.0 && number <= 100.0) {
        number /= 100.0;
    }
    return std::clamp(number, 0.0, 1.0);
}

// Takes "#RRGGBB" with or without "#", in either case, or an object with such a text under "hex".
// Short forms and forms with alpha fail the length test. For example "#ff8000" gives red 1, green
// 128/255 and blue 0; alpha is always 1.
std::optional<MVThemeColor> MVAppearancePresetColorFromValue(const nlohmann::json& value)
{
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_object() && value.contains("hex") && value["hex"].is_string()) {
        text = value["hex"].get<std::string>();
    } else {
        return std::nullopt;
    }
    text = MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(text));
    if (!text.empty() && text.front() == '#') {
        text.erase(0, 1);
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    unsigned int rgb = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
    // Six characters need not be six digits: "12345G" parses up to the G, so the end position must
    // be compared too.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return MVThemeColor{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

// Reads and validates the file, then stores each field it finds; absent fields keep their present
// setting. Returns false with the validation error, or with code 3 when there was nothing to
// apply.
bool MVAppearancePreset::applyPresetAtURL(const std::optional<MVURL>& url, MVError* error)
{
    MVResult<nlohmann::json> root = MVAppearancePresetValidatedRootDictionaryAtURL(url);
    if (!root) {
        if (error != nullptr) {
            *error = root.error();
        }
        return false;
    }
    // This refers into root, as do the pointers from field below, so root must stay alive and
    // unchanged until the end of the method.
    const nlohmann::json& appearance = MVAppearancePresetValidatedAppearanceDictionaryFromRoot(*root);
    const bool builtin = MVAppearancePresetIsBuiltinDefaultRootDictionary(*root);
    const auto field = [&appearance](const char* key) -> const nlohmann::json* {
        const auto found = appearance.find(key);
        return found == appearance.end() ? nullptr : &*found;
    };
    MVThemeManager& theme = MVThemeManager::sharedManager();
    int applied = 0;
    if (const nlohmann::json* value = field("interfaceTheme")) {
        if (std::optional<int64_t> mode = MVAppearancePresetThemeModeFromValue(*value)) {
            MVSetStoredInterfaceThemeMode(*mode);
            ++applied;
        }
    }
    if (const nlohmann::json* value = field("customTextTone")) {
        if (std::optional<int64_t> tone = MVAppearancePresetCustomTextToneFromValue(*value)) {
            MVSetStoredInterfaceCustomTextTone(*tone);
            ++applied;
        }
    }
    // The three settings share one parser and one setter signature, so a further proportion needs
    // a row here, and its key in MVAppearancePresetInvalidFieldDescription to be validated.
    const std::pair<const char*, bool (*)(double)> units[] = {
        {"windowMaterialOpacity", &MVSetStoredWindowMaterialOpacity},
        {"floatingBlockMaterialOpacity", &MVSetStoredFloatingBlockMaterialOpacity},
        {"floatingBlockShadowDepth", &MVSetStoredFloatingBlockShadowDepth},
    };
    for (const auto& [key, setter] : units) {
        if (const nlohmann::json* value = field(key)) {
            if (std::optional<double> unit = MVAppearancePresetUnitValueFromValue(*value)) {
                setter(*unit);
                ++applied;
            }
        }
    }
    if (const nlohmann::json* value = field("accentColor")) {
        if (std::optional<MVThemeColor> color = MVAppearancePresetColorFromValue(*value)) {
            theme.setStoredAccentColor(color);
            ++applied;
        }
    }
    // The built-in default clears the stored solid colours so that the theme's own defaults take
    // over; storing the file's light values would pin them. The two resets count as applied, so
    // this kind of preset never ends in the error below.
    if (builtin) {
        theme.resetStoredBackgroundSolidColor();
        theme.resetStoredFloatingBlockSolidColor();
        applied += 2;
    } else {
        if (const nlohmann::json* value = field("backgroundSolidColor")) {
            if (std::optional<MVThemeColor> color = MVAppearancePresetColorFromValue(*value)) {
                theme.setStoredBackgroundSolidColor(color);
                ++applied;
            }
        }
        if (const nlohmann::json* value = field("floatingBlockSolidColor")) {
            if (std::optional<MVThemeColor> color = MVAppearancePresetColorFromValue(*value)) {
                theme.setStoredFloatingBlockSolidColor(color);
                ++applied;
            }
        }
    }
    // Reached by a valid JSON object with no usable field, such as {} or one whose only known
    // fields are null colours.
    if (applied == 0) {
        if (error != nullptr) {
            *error = MVAppearancePresetError(3, "The preset does not contain any supported appearance fields.");
        }
        return false;
    }
    return true;
}

std::string MVAppearancePresetFilenameFromPresetURL(const MVURL& url)
{
    return MVPresetFilenameFromURL(url, kImportedFallbackBase, MVAppearancePresetFileExtension);
}

MVURL MVAppearancePresetUniqueLibraryURLForFilename(const MVURL& folder, const std::string& filename)
{
    return MVPresetUniqueLibraryURLForFilename(
        folder, filename, kImportedFallbackBase, MVAppearancePresetFileExtension);
}

// Returns where the preset lies in the library. The library is prepared before the source is read,
// so the default file is rewritten first even when the source turns out to be invalid or is that
// very file.
MVResult<MVURL> MVAppearancePreset::storeImportedPresetAtURL(const std::optional<MVURL>& url)
{
    MVError error;
    if (!ensurePresetLibraryReady(&error)) {
        return error;
    }
    MVResult<nlohmann::json> root = MVAppearancePresetValidatedRootDictionaryAtURL(url);
    if (!root) {
        return root.error();
    }
    const MVURL folder = presetLibraryDirectoryURL();
    // A preset already in the library is returned as it is, not copied under a second name.
    // Dereferencing url is allowed here because the validation above fails for an empty one.
    if (MVPresetURLLiesInsideFolder(*url, folder)) {
        return url->URLByStandardizingPath();
    }
    const MVURL destination
        = MVAppearancePresetUniqueLibraryURLForFilename(folder, MVAppearancePresetFilenameFromPresetURL(*url));
    if (std::optional<MVError> failure = MVPresetCopyFile(url->path(), destination.path())) {
        return *failure;
    }
    return destination;
}

// Applies the stored file, not the source, so it is read and validated once more. If applying
// fails, the error is returned and the stored file stays in the library.
MVResult<MVURL> MVAppearancePreset::importAndApplyPresetAtURL(const std::optional<MVURL>& url)
{
    MVResult<MVURL> stored = storeImportedPresetAtURL(url);
    if (!stored) {
        return stored;
    }
    MVError error;
    if (!applyPresetAtURL(*stored, &error)) {
        return error;
    }
    return stored;
}
