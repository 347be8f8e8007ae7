/*
 * Holds the fixed vendor patterns and sorts metadata keys into field kinds with a base score. A
 * raw key first goes through MVRecordingDeviceNormalizedKey, the result through
 * MVRecordingDeviceFieldKindForKey, and the kind through MVRecordingDeviceBaseScoreForFieldKind.
 * The kind lookup expects a key that is already normalised and does not do it itself. The rule
 * list and the normalised token table are function-local statics, built on first use and only read
 * afterwards. Order carries meaning in both: the first matching token list decides a key's kind,
 * and specific model patterns stand before general ones.
 */
#include "media/MVRecordingDeviceVendorRules.h"

#include <utility>

#include "platform/MVText.h"

namespace {

using Entry = MVRecordingDevicePatternEntry;

// Checked before all other lists, so "device_manufacturer" is a manufacturer and not a device.
const std::vector<std::string> kManufacturerTokens = {"manufacturer", "vendor", "make", "brand", "company"};
// Stands before the model, device and package lists, so "device_serial" and
// "material_package_umid" are serials. Tokens match inside words: "uid" is also found in "uuid".
const std::vector<std::string> kSerialTokens
    = {"serial", "originator_reference", "reference", "umid", "uid", "serialnumber"};
// Stands before the device list, so "device_model" and "camera_model" are models although they
// contain a device token.
const std::vector<std::string> kModelTokens = {"model", "product_model", "device_model", "camera_model"};
// "package_name" stands here, before the package list, so such keys name a device.
const std::vector<std::string> kDeviceTokens = {"recorder", "recording_device", "audio_recorder", "device", "camera",
    "product", "descriptor", "package_name", "source_package_name", "material_package_name"};
// Reached only by keys without an earlier token: "reel_name" and "source_package_id" end here, but
// "source_package_uid" is already a serial.
const std::vector<std::string> kPackageTokens = {"package_name", "reel", "roll", "source_package", "material_package"};
// Last in line, so "recorder_software" is a device because "recorder" is found first.
const std::vector<std::string> kSoftwareTokens = {"software", "encoder", "application", "muxing", "writing"};

// A key is of the first kind whose tokens it contains.
const std::pair<const std::vector<std::string>*, MVRecordingDeviceFieldKind> kTokenKinds[] = {
    {&kManufacturerTokens, MVRecordingDeviceFieldKindManufacturer},
    {&kSerialTokens, MVRecordingDeviceFieldKindSerial},
    {&kModelTokens, MVRecordingDeviceFieldKindModel},
    {&kDeviceTokens, MVRecordingDeviceFieldKindDevice},
    {&kPackageTokens, MVRecordingDeviceFieldKindPackageOrReel},
    {&kSoftwareTokens, MVRecordingDeviceFieldKindSoftware},
};

// The order of the push_back calls is the order of the rules, so moving one changes how ties are
// decided. Patterns match case-insensitively; \b keeps short names from matching inside longer
// words.
std::vector<MVRecordingDeviceVendorRule> mv_buildRules()
{
    std::vector<MVRecordingDeviceVendorRule> rules;
    // The bare MixPre entries use a lookahead to leave suffixed models to their own entries: in
    // "MixPre-10 II" the bare pattern reaches "10", sees " II" and fails, so only the II entry
    // matches. The QD serial needs at least eight digits, with blanks or hyphens allowed before
    // each, as in "QD 1234-5678". The generic serial takes one to six letters and five or more
    // digits, so it matches that text too and stands second.
    rules.push_back({"sound_devices", "Sound Devices", {R"(sound\s*devices)", R"(sounddev(?:ices)?)", "ussdv"},
        {
            Entry{R"(\bmix\s*pre[- ]?10\s*t\b)", "MixPre-10T", "mixpre_10t"},
            Entry{R"(\bmix\s*pre[- ]?10\s*(?:ii|2)\b)", "MixPre-10 II", "mixpre_10ii"},
            Entry{R"(\bmix\s*pre[- ]?10\s*m\b)", "MixPre-10M", "mixpre_10m"},
            Entry{R"(\bmix\s*pre[- ]?10\b(?!\s*(?:ii|2|t|m)\b))", "MixPre-10", "mixpre_10"},
            Entry{R"(\bmix\s*pre[- ]?6\s*(?:ii|2)\b)", "MixPre-6 II", "mixpre_6ii"},
            Entry{R"(\bmix\s*pre[- ]?6\b(?!\s*(?:ii|2)\b))", "MixPre-6", "mixpre_6"},
            Entry{R"(\bmix\s*pre[- ]?3\s*(?:ii|2)\b)", "MixPre-3 II", "mixpre_3ii"},
            Entry{R"(\bmix\s*pre[- ]?3\b(?!\s*(?:ii|2)\b))", "MixPre-3", "mixpre_3"},
            Entry{R"(\bscorpio\b)", "Scorpio", "scorpio"},
            Entry{R"(\b888\b)", "888", "888"},
            Entry{R"(\b833\b)", "833", "833"},
            Entry{R"(\b688\b)", "688", "688"},
            Entry{R"(\b633\b)", "633", "633"},
            Entry{R"(\b664\b)", "664", "664"},
            Entry{R"(\b788t\b)", "788T", "788t"},
        },
        {
            Entry{R"(\b(QD(?:[\s-]*\d){8,})\b)", "$1", "sound_devices_qd_serial"},
            Entry{R"(\b([A-Z]{1,6}(?:[\s-]*\d){5,})\b)", "$1", "sound_devices_generic_serial"},
        }});
    // Three aliases are product names, so a text naming only the product still matches the vendor.
    // A bare "Deva" matches an alias but no model, since both Deva entries need their number. The
    // serial group includes the word itself: "Serial Number: ZX-12" is captured whole.
    rules.push_back({"zaxcom", "Zaxcom", {"zaxcom", R"(\bnova\b)", R"(\bdeva\b)", R"(\bmaxx\b)"},
        {
            Entry{R"(\bnova\b)", "Nova", std::nullopt},
            Entry{R"(\bdeva\s*24\b)", "Deva 24", std::nullopt},
            Entry{R"(\bdeva\s*5\.8\b)", "Deva 5.8", std::nullopt},
            Entry{R"(\bmaxx\b)", "Maxx", std::nullopt},
        },
        {
            Entry{R"(\b(serial(?:\s*number)?[:#\s-]*[A-Z0-9-]+)\b)", "$1", std::nullopt},
        }});
    // "F8n Pro" matches the first two entries, so the longer one stands first. The plain F8
    // pattern does not match "F8n", because there is no word boundary between "8" and "n".
    rules.push_back({"zoom", "Zoom", {R"(\bzoom\b)", R"(\bf8n?\b)", R"(\bf6\b)", R"(\bf3\b)"},
        {
            Entry{R"(\bf8n\s*pro\b)", "F8n Pro", std::nullopt},
            Entry{R"(\bf8n\b)", "F8n", std::nullopt},
            Entry{R"(\bf8\b)", "F8", std::nullopt},
            Entry{R"(\bf6\b)", "F6", std::nullopt},
            Entry{R"(\bf3\b)", "F3", std::nullopt},
        },
        {}});
    // The hyphen in DR-680 is optional, and the fixed display text gives "DR680" and "DR-680" the
    // same spelling.
    rules.push_back({"tascam", "Tascam", {R"(\btascam\b)", R"(\bdr-?680\b)", R"(\bhs-p82\b)"},
        {
            Entry{R"(\bdr-?680\b)", "DR-680", std::nullopt},
            Entry{R"(\bhs-p82\b)", "HS-P82", std::nullopt},
            Entry{R"(\bfr-av2\b)", "FR-AV2", std::nullopt},
        },
        {}});
    // "Cantar X3" and "Cantar Mini" also match the bare Cantar entry, which therefore stands last.
    rules.push_back({"aaton", "Aaton", {R"(\baaton\b)", R"(\bcantar\b)"},
        {
            Entry{R"(\bcantar\s*x3\b)", "Cantar X3", std::nullopt},
            Entry{R"(\bcantar\s*mini\b)", "Cantar Mini", std::nullopt},
            Entry{R"(\bcantar\b)", "Cantar", std::nullopt},
        },
        {}});
    // "$0" shows the matched text as the file spells it, so "pxw-z90" stays lower-case. A hyphen
    // is a word boundary, so "PXW-FS7" matches both the PXW entry and the FS7 entry.
    rules.push_back({"sony", "Sony", {R"(\bsony\b)", R"(\bpxw-)", R"(\bpmw-)", R"(\bfx[369]\b)", R"(\bfs7\b)"},
        {
            Entry{R"(\bpxw-[a-z0-9]+\b)", "$0", std::nullopt},
            Entry{R"(\bpmw-[a-z0-9]+\b)", "$0", std::nullopt},
            Entry{R"(\bfx[369]\b)", "$0", std::nullopt},
            Entry{R"(\bfs7\b)", "FS7", std::nullopt},
        },
        {}});
    // The EOS pattern needs a following word: "EOS R5" is shown whole. In "EOS C70" the last entry
    // matches "C70" as well, so the fuller name stands first. The C pattern has no alias of its
    // own; "C300" alone does not match this vendor's aliases.
    rules.push_back({"canon", "Canon", {R"(\bcanon\b)", R"(\beos\b)", R"(\bxf\d+)"},
        {
            Entry{R"(\beos\s*[a-z0-9]+\b)", "$0", std::nullopt},
            Entry{R"(\bxf\d{2,3}\b)", "$0", std::nullopt},
            Entry{R"(\bc\d{2,3}\b)", "$0", std::nullopt},
        },
        {}});
    // The "ag-" and "au-eva" aliases have no closing boundary, so they accept any model that
    // continues the prefix.
    rules.push_back({"panasonic", "Panasonic", {R"(\bpanasonic\b)", R"(\bvaricam\b)", R"(\bag-)", R"(\bau-eva)"},
        {
            Entry{R"(\bvaricam\b)", "VariCam", std::nullopt},
            Entry{R"(\bag-[a-z0-9]+\b)", "$0", std::nullopt},
            Entry{R"(\bau-eva1\b)", "AU-EVA1", std::nullopt},
        },
        {}});
    // "ALEXA Mini LF" and "ALEXA 35" also match the bare ALEXA entry, so they stand before it.
    // "ALEXA Mini" without LF matches only the bare one.
    rules.push_back({"arri", "ARRI", {R"(\barri\b)", R"(\balexa\b)", R"(\bamira\b)"},
        {
            Entry{R"(\balexa\s*mini\s*lf\b)", "ALEXA Mini LF", std::nullopt},
            Entry{R"(\balexa\s*35\b)", "ALEXA 35", std::nullopt},
            Entry{R"(\balexa\b)", "ALEXA", std::nullopt},
            Entry{R"(\bamira\b)", "AMIRA", std::nullopt},
        },
        {}});
    // The camera patterns have no closing boundary, so the 6K entry also matches "Pocket Cinema
    // Camera 6K Pro"; the Pro entry has to come first.
    rules.push_back({"blackmagic", "Blackmagic", {"blackmagic", R"(\bursa\b)", R"(pocket\s*cinema)"},
        {
            Entry{R"(\bursa\s*mini\s*pro\b)", "URSA Mini Pro", std::nullopt},
            Entry{R"(pocket\s*cinema\s*camera\s*6k\s*pro)", "Pocket Cinema Camera 6K Pro", std::nullopt},
            Entry{R"(pocket\s*cinema\s*camera\s*6k)", "Pocket Cinema Camera 6K", std::nullopt},
            Entry{R"(pocket\s*cinema\s*camera\s*4k)", "Pocket Cinema Camera 4K", std::nullopt},
        },
        {}});
    // The boundaries around "red" keep it from matching inside words such as "rendered". "raptor"
    // has none, so the alias is found in "VRAPTOR", which the model entry displays as "V-RAPTOR".
    rules.push_back({"red", "RED", {R"(\bred\b)", R"(\bkomodo\b)", "raptor", R"(\bepic\b)", R"(\bscarlet\b)"},
        {
            Entry{R"(v-?raptor)", "V-RAPTOR", std::nullopt},
            Entry{R"(\bkomodo\b)", "KOMODO", std::nullopt},
            Entry{R"(\bepic\b)", "EPIC", std::nullopt},
            Entry{R"(\bscarlet\b)", "SCARLET", std::nullopt},
        },
        {}});
    return rules;
}

// In a key, a character made of a surrogate pair therefore ends up in an underscore run like any
// symbol.
bool mv_isAlphanumericUnit(char16_t unit)
{
    // The halves of a surrogate pair belong to no class.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return false;
    }
    return MVTextIsAlphanumeric(unit);
}

} // namespace

const std::vector<MVRecordingDeviceVendorRule>& MVRecordingDeviceVendorRules()
{
    static const std::vector<MVRecordingDeviceVendorRule> rules = mv_buildRules();
    return rules;
}

// Gives an empty string for an absent key or one made only of symbols. "--Camera  Model (v2)"
// first becomes "_camera_model_v2_" and then "camera_model_v2". The underscore belongs to the
// replaced characters itself, so a key that is already normalised comes out unchanged.
std::string MVRecordingDeviceNormalizedKey(const std::optional<std::string>& key)
{
    if (!key || key->empty()) {
        return std::string();
    }
    // NFC makes composed and decomposed spellings of an accented letter give the same key.
    const std::u16string text = MVTextNFC(MVTextUTF16FromUTF8(MVTextLowercase(*key)));
    std::u16string normalized;
    normalized.reserve(text.size());
    bool inRun = false;
    for (char16_t unit : text) {
        if (mv_isAlphanumericUnit(unit)) {
            normalized.push_back(unit);
            inRun = false;
        } else if (!inRun) {
            // Written only at the start of a run; inRun suppresses the rest until an alphanumeric
            // resets it.
            normalized.push_back(u'_');
            inRun = true;
        }
    }
    const size_t first = normalized.find_first_not_of(u'_');
    if (first == std::u16string::npos) {
        return std::string();
    }
    const size_t last = normalized.find_last_not_of(u'_');
    return MVTextUTF8FromUTF16(std::u16string_view(normalized).substr(first, last - first + 1));
}

// Matches anywhere in the key, not by whole words: "make" is found in "maker_note". An empty token
// list gives false.
bool MVRecordingDeviceNormalizedKeyContainsToken(std::string_view normalizedKey, const std::vector<std::string>& tokens)
{
    if (normalizedKey.empty()) {
        return false;
    }
    for (const std::string& token : tokens) {
        const std::string normalizedToken = MVRecordingDeviceNormalizedKey(token);
        // An empty token must be skipped, since searching for an empty string succeeds in every
        // key.
        if (!normalizedToken.empty() && normalizedKey.find(normalizedToken) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The first list with a match decides, even when a later list has a longer token. The key has to
// be normalised already: the tokens are lower-case, so "Model" would not be found and the result
// would be Other.
MVRecordingDeviceFieldKind MVRecordingDeviceFieldKindForKey(std::string_view normalizedKey)
{
    if (normalizedKey.empty()) {
        return MVRecordingDeviceFieldKindOther;
    }
    // Every probe asks this for each of its fields: the tokens are normalised once, not per key.
    static const std::vector<std::pair<std::vector<std::string>, MVRecordingDeviceFieldKind>> normalizedKinds = [] {
        // Keeps the order of kTokenKinds, which the lookup below relies on. The result is cached
        // for good, so the first call must come after this file's token vectors are constructed,
        // not from another file's static initialiser.
        std::vector<std::pair<std::vector<std::string>, MVRecordingDeviceFieldKind>> kinds;
        for (const auto& [tokens, kind] : kTokenKinds) {
            std::vector<std::string> normalized;
            for (const std::string& token : *tokens) {
                std::string one = MVRecordingDeviceNormalizedKey(token);
                if (!one.empty()) {
                    normalized.push_back(std::move(one));
                }
            }
            kinds.emplace_back(std::move(normalized), kind);
        }
        return kinds;
    }();
    for (const auto& [tokens, kind] : normalizedKinds) {
        for (const std::string& token : tokens) {
            if (normalizedKey.find(token) != std::string_view::npos) {
                return kind;
            }
        }
    }
    // Whole keys are compared here, unlike the tokens above, so "original_file_name" stays Other.
    if (normalizedKey == "file_name" || normalizedKey == "file_stem") {
        return MVRecordingDeviceFieldKindFileName;
    }
    return MVRecordingDeviceFieldKindOther;
}

// Device keys weigh most and file names least among the listed kinds. Software has no case and
// shares 20 with Other, as does any number outside the enumeration. The ranking differs from the
// lookup order: "device_model" is found as a model and gets 58, not the 68 of a device.
int64_t MVRecordingDeviceBaseScoreForFieldKind(int64_t kind)
{
    switch (kind) {
    case MVRecordingDeviceFieldKindManufacturer:
        return 52;
    case MVRecordingDeviceFieldKindSerial:
        return 38;
    case MVRecordingDeviceFieldKindModel:
        return 58;
    case MVRecordingDeviceFieldKindDevice:
        return 68;
    case MVRecordingDeviceFieldKindPackageOrReel:
        return 46;
    case MVRecordingDeviceFieldKindFileName:
        return 28;
    default:
        return 20;
    }
}
