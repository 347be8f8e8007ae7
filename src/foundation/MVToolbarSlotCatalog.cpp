/*
 * Keeps the toolbar's slot assignment and answers name and symbol lookups from one constant table.
 * Assignments from the preference store or from a caller pass through the same normalisation, so
 * readers and the setter deal in complete lists of known identifiers. The setter compares, stores
 * and then notifies, in that order. The table also defines which identifiers are known, so lookups
 * and validation follow its rows.
 */
#include "foundation/MVToolbarSlotCatalog.h"

#include <algorithm>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferencePattern.h"

// These texts are repeated in kCatalog, and the catalog rows decide what normalisation accepts.
// Changing a text in one place only would turn that identifier into "none", as would a stored
// assignment that still holds the old text.
const std::string MVToolbarItemIdentifierNone = "none";
const std::string MVToolbarItemIdentifierZUNOMode = "zunoMode";
const std::string MVToolbarItemIdentifierVideoWindow = "videoWindow";
const std::string MVToolbarItemIdentifierTuningFork = "tuningFork";
const std::string MVToolbarItemIdentifierMatrixRouting = "matrixRouting";
const std::string MVToolbarItemIdentifierAppearanceMode = "appearanceMode";
const std::string MVToolbarItemIdentifierSettings = "settings";

const std::string MVToolbarConfigurationDidChangeNotification = "MVToolbarConfigurationDidChangeNotification";
const std::string MVToolbarConfigurationDidChangeNotificationUserInfoSlotsKey = "slots";

namespace {

const char* const MVToolbarSlotIdentifiersDefaultsKey = "toolbarSlotIdentifiers";

// The fields point at string literals, so a row owns nothing and the table can be constexpr.
struct CatalogItem {
    const char* identifier;
    const char* chineseName;
    const char* englishName;
    const char* symbolName;
};

// Catalog order. The video window's active symbol is chosen in MVToolbarSymbolName.
constexpr CatalogItem kCatalog[] = {
    {"none", "无", "None", ""},
    {"zunoMode", "ZUNO 模式", "ZUNO Mode", "sparkles"},
    {"videoWindow", "视频窗", "Video Window", "play.rectangle.fill"},
    {"tuningFork", "音叉", "Tuning Fork", "tuningfork"},
    {"matrixRouting", "矩阵", "Matrix", "square.grid.3x3.fill"},
    {"appearanceMode", "主题", "Theme", "circle.lefthalf.filled"},
    {"settings", "设置", "Settings", "gearshape.fill"},
};
constexpr const char* kActiveVideoWindowSymbolName = "play.rectangle.on.rectangle.fill";

const CatalogItem& catalogItem(const std::string& identifier)
{
    for (const CatalogItem& item : kCatalog) {
        if (identifier == item.identifier) {
            return item;
        }
    }
    // The fallback for an unknown identifier is the first row, so "none" must stay at the top of
    // kCatalog.
    return kCatalog[0];
}

// The match is exact and case-sensitive: "Settings" is not known, "settings" is.
bool isCatalogIdentifier(const std::string& identifier)
{
    const std::vector<std::string>& all = MVToolbarAllSupportedItemIdentifiers();
    return std::find(all.begin(), all.end(), identifier) != all.end();
}

// Normalises a walk over the elements of an assignment; `textOf` gives each element's text, or
// nullptr for an element that is not a text.
template <typename Elements, typename TextOf>
std::vector<std::string> normalized(const Elements& elements, TextOf textOf)
{
    const std::vector<std::string> defaults = MVDefaultToolbarSlotIdentifiers();
    if (elements.empty()) {
        return defaults;
    }
    std::vector<std::string> result;
    result.reserve(MVToolbarSlotCount);
    for (const auto& element : elements) {
        if (result.size() >= MVToolbarSlotCount) {
            break;
        }
        const std::string* text = textOf(element);
        // A skipped element uses up no position, so later ones move forward. For example,
        // ["settings", 5, "bogus"] yields "settings", "none", and the defaults for positions 2 to
        // 9 follow. "settings" then appears at both 0 and 9, since duplicates are kept.
        if (text == nullptr) {
            continue;
        }
        result.push_back(isCatalogIdentifier(*text) ? *text : MVToolbarItemIdentifierNone);
    }
    while (result.size() < MVToolbarSlotCount) {
        // The current size is the index of the next free position, so each gap takes the default
        // of its own slot. The default list must hold at least MVToolbarSlotCount entries, or this
        // would read past its end.
        result.push_back(defaults[result.size()]);
    }
    return result;
}

MVValue arrayValue(const std::vector<std::string>& identifiers)
{
    MVValue::Array array;
    array.reserve(identifiers.size());
    for (const std::string& identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return MVValue(std::move(array));
}

} // namespace

const std::vector<std::string>& MVToolbarAllSupportedItemIdentifiers()
{
    // Derived from kCatalog, so a new row there becomes an accepted identifier without a change
    // here.
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> list;
        for (const CatalogItem& item : kCatalog) {
            list.emplace_back(item.identifier);
        }
        return list;
    }();
    return identifiers;
}

// The position in this list is the slot index. Its length must stay equal to MVToolbarSlotCount,
// because an empty assignment returns it as it is, with no padding or cutting.
std::vector<std::string> MVDefaultToolbarSlotIdentifiers()
{
    return {
        MVToolbarItemIdentifierZUNOMode,
        MVToolbarItemIdentifierVideoWindow,
        MVToolbarItemIdentifierNone,
        MVToolbarItemIdentifierNone,
        MVToolbarItemIdentifierNone,
        MVToolbarItemIdentifierNone,
        MVToolbarItemIdentifierTuningFork,
        MVToolbarItemIdentifierMatrixRouting,
        MVToolbarItemIdentifierAppearanceMode,
        MVToolbarItemIdentifierSettings,
    };
}

std::vector<std::string> MVNormalizedToolbarSlotIdentifiers(const MVValue& value)
{
    const MVValue::Array* array = value.arrayIf();
    if (array == nullptr) {
        return MVDefaultToolbarSlotIdentifiers();
    }
    return normalized(*array, [](const MVValue& element) { return element.stringIf(); });
}

std::vector<std::string> MVNormalizedToolbarSlotIdentifiers(const std::vector<std::string>& identifiers)
{
    // The lambda takes the element by reference, so the pointer it returns refers to the caller's
    // vector and not to a temporary.
    return normalized(identifiers, [](const std::string& element) { return &element; });
}

std::vector<std::string> MVStoredToolbarSlotIdentifiers()
{
    const std::optional<MVValue> stored = MVAppUserDefaults().objectForKey(MVToolbarSlotIdentifiersDefaultsKey);
    if (!stored || !stored->isArray()) {
        return MVDefaultToolbarSlotIdentifiers();
    }
    return MVNormalizedToolbarSlotIdentifiers(*stored);
}

bool MVSetStoredToolbarSlotIdentifiers(const MVValue& value)
{
    const std::vector<std::string> slotIdentifiers = MVNormalizedToolbarSlotIdentifiers(value);
    // Both sides are normalised, so a proposal that differs only in dropped or replaced elements
    // counts as unchanged. With nothing stored, proposing the default returns false and writes
    // nothing.
    if (slotIdentifiers == MVStoredToolbarSlotIdentifiers()) {
        return false;
    }
    MVAppUserDefaults().setObject(MVToolbarSlotIdentifiersDefaultsKey, arrayValue(slotIdentifiers));
    // Posted after the write, so that an observer reading the stored assignment back finds the new
    // one, matching the array it receives.
    MVPostStoredPreferenceChange(MVToolbarConfigurationDidChangeNotification,
        {{MVToolbarConfigurationDidChangeNotificationUserInfoSlotsKey, arrayValue(slotIdentifiers)}});
    return true;
}

bool MVSetStoredToolbarSlotIdentifiers(const std::vector<std::string>& identifiers)
{
    // Converting to an MVValue selects the other overload, so both setters share one path. An
    // empty list therefore stores the default assignment and does not clear the toolbar.
    return MVSetStoredToolbarSlotIdentifiers(arrayValue(identifiers));
}

std::string MVToolbarDisplayName(const std::string& identifier)
{
    const CatalogItem& item = catalogItem(identifier);
    return MVLocalizedPair(item.chineseName, item.englishName);
}

std::string MVToolbarSymbolName(const std::string& identifier, bool active, bool enabled)
{
    // The name does not change with the enabled state.
    if (identifier == MVToolbarItemIdentifierVideoWindow && active) {
        // An inactive video window falls through to its catalog symbol, "play.rectangle.fill".
        return kActiveVideoWindowSymbolName;
    }
    return catalogItem(identifier).symbolName;
}

std::string MVToolbarAccessibilityLabel(const std::string& identifier)
{
    return MVToolbarDisplayName(identifier);
}
