/*
 * Checks the tables that turn a metadata key into a score and a text into a vendor or model. A raw
 * key is first normalised, the normalised key selects a numbered field kind, and the kind selects
 * a base score. Separately, the vendor table is checked for its order, for patterns that compile
 * and for model patterns that do not overlap by accident. Several checks refer to rules by
 * position, so reordering the table affects them.
 */
#include <gtest/gtest.h>

#include "media/MVRecordingDeviceText.h"
#include "media/MVRecordingDeviceVendorRules.h"
#include "platform/MVRegex.h"

TEST(MVRecordingDeviceVendorRules, KeysNormaliseToLowerCaseWordsJoinedByUnderscores)
{
    // A run of separators becomes one underscore and those at the ends are dropped, so "  --Serial
    // No.--" gives serial_no. Capitals do not start a new word: CameraMake stays one. A key made
    // of separators alone ends up empty, just like a missing one.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"com.apple.quicktime.make", "com_apple_quicktime_make"},
        {"Originator Reference", "originator_reference"},
        {"  --Serial No.--", "serial_no"},
        {"Fabricant \u00e9", "fabricant_\u00e9"},
        {"Fabricant e\u0301", "fabricant_\u00e9"}, // composed after lower-casing
        {"CameraMake", "cameramake"},
        {"ixml:MANUFACTURER", "ixml_manufacturer"},
        {"", ""},
        {"--..//", ""},
        {std::nullopt, ""},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(MVRecordingDeviceNormalizedKey(key), expected) << key.value_or("(none)");
    }
}

TEST(MVRecordingDeviceVendorRules, FieldKindComesFromTheFirstTokenListThatHits)
{
    // The order of the lists decides when a key contains several tokens: RECORDER alone is kind 3,
    // but Recorder Serial is kind 5. Tokens are also found inside words, which is why makeup
    // counts as a make and reelname as a reel. Kind 0 is the result when no list hits, as for
    // originator without reference.
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"Device Model", 2},
        {"Recorder Serial", 5},
        {"CameraMake", 1},
        {"Reel Name", 4},
        {"Package Name", 3},
        {"Material Package Name", 3},
        {"encoded_by", 0},
        {"ENCODER", 6},
        {"writing application", 6},
        {"file_name", 7},
        {"file name", 7},
        {"file_stem", 7},
        {"major_brand", 1},
        {"compatible_brands", 1},
        {"com.apple.quicktime.make", 1},
        {"com.apple.quicktime.model", 2},
        {"originator_reference", 5},
        {"originator", 0},
        {"guid", 5},
        {"makeup", 1},
        {"reelname", 4},
        {"camera_model", 2},
        {"RECORDER", 3},
        {"title", 0},
        {"", 0},
        {"...", 0},
    };
    for (const auto& [key, kind] : cases) {
        EXPECT_EQ(MVRecordingDeviceFieldKindForKey(MVRecordingDeviceNormalizedKey(key)), kind) << key;
    }
    EXPECT_FALSE(MVRecordingDeviceNormalizedKeyContainsToken("", {"a"}));
    // Tokens are normalised like keys, so "--" becomes empty. An empty token must be skipped,
    // because it would be found in every key.
    EXPECT_FALSE(MVRecordingDeviceNormalizedKeyContainsToken("abc", {"--", ""}));
    // Source Package is compared as source_package, which is part of the key.
    EXPECT_TRUE(MVRecordingDeviceNormalizedKeyContainsToken("source_package_id", {"Source Package"}));
}

TEST(MVRecordingDeviceVendorRules, BaseScoresPerKind)
{
    // Indexed by field kind, so kind 3 has the highest score with 68 and kind 5 gets 38.
    // Renumbering the kinds means reordering this array as well.
    const int64_t expected[] = {20, 52, 58, 68, 46, 38, 20, 28};
    for (int64_t kind = 0; kind < 8; ++kind) {
        EXPECT_EQ(MVRecordingDeviceBaseScoreForFieldKind(kind), expected[kind]) << kind;
    }
    // Kinds outside 0 to 7 get the same score as kind 0.
    EXPECT_EQ(MVRecordingDeviceBaseScoreForFieldKind(-1), 20);
    EXPECT_EQ(MVRecordingDeviceBaseScoreForFieldKind(99), 20);
}

TEST(MVRecordingDeviceVendorRules, ElevenRulesInOrderEveryPatternCompiles)
{
    const auto& rules = MVRecordingDeviceVendorRules();
    // Both calls must return the same table, not a fresh copy.
    EXPECT_EQ(&rules, &MVRecordingDeviceVendorRules());
    std::vector<std::string> identifiers;
    // Counts each pattern where it occurs, repeats included, so it can only overstate how many
    // cache entries the table needs.
    size_t patternCount = 0;
    for (const MVRecordingDeviceVendorRule& rule : rules) {
        identifiers.push_back(rule.identifier);
        for (const std::string& alias : rule.aliasPatterns) {
            EXPECT_NE(MVRecordingDeviceCompiledRegex(alias), nullptr) << alias;
            ++patternCount;
        }
        // Pointers let one loop walk both lists without copying them.
        for (const auto* list : {&rule.modelPatterns, &rule.serialPatterns}) {
            for (const MVRecordingDevicePatternEntry& entry : *list) {
                EXPECT_NE(MVRecordingDeviceCompiledRegex(entry.pattern), nullptr) << entry.pattern;
                EXPECT_FALSE(entry.display.empty());
                ++patternCount;
            }
        }
    }
    // Compares names and order together, so adding, removing or moving a vendor has to be repeated
    // here.
    EXPECT_EQ(identifiers,
        (std::vector<std::string>{"sound_devices", "zaxcom", "zoom", "tascam", "aaton", "sony", "canon", "panasonic",
            "arri", "blackmagic", "red"}));
    EXPECT_EQ(rules[0].displayVendorName, "Sound Devices");
    EXPECT_EQ(rules[8].displayVendorName, "ARRI");
    EXPECT_EQ(rules[0].modelPatterns.size(), 15u);
    EXPECT_EQ(rules[0].serialPatterns.size(), 2u);
    EXPECT_EQ(rules[1].serialPatterns.size(), 1u);
    // Only the first two rules, sound_devices and zaxcom, carry serial patterns.
    for (size_t index = 2; index < rules.size(); ++index) {
        EXPECT_TRUE(rules[index].serialPatterns.empty()) << rules[index].identifier;
    }
    // Every pattern of the table fits the shared cache at once.
    EXPECT_LT(patternCount, 256u);
}

TEST(MVRecordingDeviceVendorRules, PlainMixPreModelsDoNotMatchTheirVariants)
{
    const auto& soundDevices = MVRecordingDeviceVendorRules()[0];
    // Collects the identifiers of all matching entries in table order instead of stopping at the
    // first, so an unwanted second match makes the comparison fail. An entry without an identifier
    // shows up as an empty string.
    auto matchingIdentifiers = [&](const std::string& text) {
        std::vector<std::string> found;
        for (const MVRecordingDevicePatternEntry& entry : soundDevices.modelPatterns) {
            if (MVRecordingDeviceValueMatchesRegex(text, entry.pattern)) {
                found.push_back(entry.identifier.value_or(""));
            }
        }
        return found;
    };
    // The plain MixPre-10 pattern must stay silent here, although its name is the beginning of
    // this text.
    EXPECT_EQ(matchingIdentifiers("MixPre-10 II"), std::vector<std::string>{"mixpre_10ii"});
    EXPECT_EQ(matchingIdentifiers("mixpre 10T"), std::vector<std::string>{"mixpre_10t"});
    EXPECT_EQ(matchingIdentifiers("MIXPRE-10M"), std::vector<std::string>{"mixpre_10m"});
    EXPECT_EQ(matchingIdentifiers("MixPre-10"), std::vector<std::string>{"mixpre_10"});
    // A 2 after the model number counts as the II variant, and the space inside Mix Pre is
    // accepted.
    EXPECT_EQ(matchingIdentifiers("Mix Pre-6 2"), std::vector<std::string>{"mixpre_6ii"});
    EXPECT_EQ(matchingIdentifiers("MixPre-3"), std::vector<std::string>{"mixpre_3"});
    // Two separate entries may match one text; both are reported, scorpio first.
    EXPECT_EQ(matchingIdentifiers("Scorpio 888"), (std::vector<std::string>{"scorpio", "888"}));
}
