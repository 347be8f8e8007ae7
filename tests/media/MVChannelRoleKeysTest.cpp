/*
 * Exercises the text side of channel roles: cleaning up keys, resolving aliases, recognising
 * layouts, ordering them by standard and naming them for display. Raw keys are trimmed and
 * upper-cased first, then mapped to one canonical spelling, and the layout, order and display
 * functions work on such keys. Unknown presets and standards fall back to defaults when
 * normalised, while the direct lookups return null. The tests share no state beyond the two
 * catalogs, which they only read.
 */
#include <gtest/gtest.h>

#include "media/MVChannelRoleKeys.h"
#include "media/MVMultichannelLayoutPreset.h"
#include "media/MVMultichannelOrderingStandard.h"

using Keys = MVRoleKeyList;

TEST(MVChannelRoleKeys, NormalisesAliasesAndGenericLabels)
{
    // Normalising only trims and upper-cases, giving "FL"; the alias step on the next line goes on
    // to the canonical "L".
    EXPECT_EQ(MVNormalizedRoleKey(" fl\n"), "FL");
    EXPECT_EQ(MVCanonicalSemanticRoleAlias(" fl\n"), "L");
    EXPECT_EQ(MVCanonicalSemanticRoleAlias("mono"), "M");
    EXPECT_EQ(MVCanonicalSemanticRoleAlias("LC"), "LC");
    EXPECT_EQ(MVCanonicalSemanticRoleAlias("  "), "");
    // A value that is not a string gives an empty key instead of its digits.
    EXPECT_EQ(MVNormalizedRoleKeyFromValue(MVValue(5)), "");
    EXPECT_EQ(MVNormalizedRoleKey("ch3"), "CH3");
    EXPECT_TRUE(MVRoleKeyLooksGenericChannelLabel("ch3"));
    EXPECT_TRUE(MVRoleKeyLooksGenericChannelLabel("CH\u0663")); // any decimal digit
    // The prefix alone is not a generic label, and neither is one with a letter before the digit,
    // as in the next line.
    EXPECT_FALSE(MVRoleKeyLooksGenericChannelLabel("CH"));
    EXPECT_FALSE(MVRoleKeyLooksGenericChannelLabel("CHX1"));
    EXPECT_EQ(MVGenericRoleKeyForChannelNumber(12), "CH12");
}

TEST(MVChannelRoleKeys, CanonicalisesSourceLayouts)
{
    // With no side pair in the list, the back pair BL/BR takes the side keys LS/RS, which makes
    // this the 5.1 preset.
    EXPECT_EQ(MVCanonicalSourceRoleKeysForSemanticLayout({"FL", "FR", "FC", "LFE", "BL", "BR"}, 6),
        (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    // A rear pair without a side pair is not enough for that renaming: with LTF and RTF in the
    // list the keys come back unchanged.
    const Keys noPreset = {"L", "R", "C", "LFE", "LRS", "RRS", "LTF", "RTF"};
    EXPECT_EQ(MVCanonicalSourceRoleKeysForSemanticLayout(noPreset, 8), noPreset);
    // A channel count that disagrees with the list, 3 against two keys, still lets the aliases
    // resolve; nothing is padded. The next case shows that a count of 0 does not stop the back
    // pair from being renamed.
    EXPECT_EQ(MVCanonicalSourceRoleKeysForSemanticLayout({"fl", "FR"}, 3), (Keys{"L", "R"}));
    EXPECT_EQ(MVCanonicalSourceRoleKeysForSemanticLayout({"FL", "FR", "FC", "LFE", "BL", "BR"}, 0),
        (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    // A 7.1 back pair next to a side pair stays where it is.
    EXPECT_EQ(MVCanonicalSourceRoleKeysForSemanticLayout({"L", "R", "C", "LFE", "BL", "BR", "SL", "SR"}, 8),
        (Keys{"L", "R", "C", "LFE", "LRS", "RRS", "LS", "RS"}));
    EXPECT_TRUE(MVCanonicalSourceRoleKeysForSemanticLayout({}, 0).empty());
}

TEST(MVChannelRoleKeys, MatchesPresetsAsSets)
{
    // Order does not matter, so {"R", "L"} is stereo, but duplicates do: {"L", "L"} has two
    // entries and matches nothing. A lone "C" is not mono; only "M" is. Aliases are resolved
    // before matching, as the FL to BR row shows.
    const std::pair<Keys, std::string> cases[] = {
        {{"R", "L"}, "stereo"},
        {{"L", "R", "LFE"}, "2.1"},
        {{"C"}, ""},
        {{"M"}, "mono"},
        {{}, ""},
        {{"L", "L"}, ""},
        {{"FL", "FR", "FC", "LFE", "BL", "BR"}, "5.1"},
        {{"L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS"}, "7.1"},
    };
    for (const auto& [keys, identifier] : cases) {
        EXPECT_EQ(MVMultichannelLayoutPresetIdentifierMatchingRoleKeys(keys), identifier);
    }
    // The count of 2 fits stereo, yet the repeated key still rules out a match.
    EXPECT_EQ(MVLayoutPresetIdentifierMatchingCanonicalRoleKeys({"L", "L"}, 2), "");
}

TEST(MVChannelRoleKeys, CatalogsAndLookups)
{
    const auto& presets = MVSupportedMultichannelLayoutPresets();
    // Asserted, not just expected, because the lines below index up to presets[13].
    ASSERT_EQ(presets.size(), 14u);
    // Each call must return a reference to the same catalog, so entries can be compared by pointer
    // as done below.
    EXPECT_EQ(&presets, &MVSupportedMultichannelLayoutPresets());
    EXPECT_EQ(presets[13]->identifier(), "9.1.6");
    EXPECT_EQ(presets[13]->roleKeys().size(), 16u);
    EXPECT_EQ(presets[6]->detailText(), "L / C / R / LFE / Lss / Rss / Lrs / Rrs");
    EXPECT_EQ(MVDefaultMultichannelLayoutPresetIdentifier(), "stereo");
    EXPECT_EQ(MVMultichannelLayoutPresetWithIdentifier(" 5.1\n"), presets[3]);
    EXPECT_EQ(MVMultichannelLayoutPresetWithIdentifier("5.2"), nullptr);
    EXPECT_EQ(MVNormalizedMultichannelLayoutPresetIdentifier("bogus"), "stereo");

    ASSERT_EQ(MVSupportedMultichannelOrderingStandards().size(), 6u);
    EXPECT_EQ(MVNormalizedMultichannelOrderingStandardIdentifier("ITU"), "itu");
    EXPECT_EQ(MVNormalizedMultichannelOrderingStandardIdentifier(" Dolby-Stereo-Downmix "), "dolby-stereo-downmix");
    // The lookup reports an unknown standard as null, while normalising the same text on the next
    // line gives the default "itu".
    EXPECT_EQ(MVMultichannelOrderingStandardWithIdentifier("legacy"), nullptr);
    EXPECT_EQ(MVNormalizedMultichannelOrderingStandardIdentifier("legacy"), "itu");
}

TEST(MVChannelRoleKeys, OrdersLayoutsByStandard)
{
    const Keys fiveOne = MVMultichannelLayoutPresetWithIdentifier("5.1")->roleKeys();
    // The same six keys change places with the standard: smpte puts C between L and R and moves
    // LFE to the end. An unknown standard, two checks down, gives the itu order.
    EXPECT_EQ(MVOrderedRoleKeysForMultichannelLayout(fiveOne, "smpte"), (Keys{"L", "C", "R", "LS", "RS", "LFE"}));
    EXPECT_EQ(MVOrderedRoleKeysForMultichannelLayout(fiveOne, "itu"), (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    EXPECT_EQ(MVOrderedRoleKeysForMultichannelLayout(fiveOne, "whatever"), (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    EXPECT_EQ(
        MVOrderedRoleKeysForMultichannelLayout(MVMultichannelLayoutPresetWithIdentifier("9.1.6")->roleKeys(), "dolby"),
        (Keys{"L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LW", "RW", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR"}));
    // "r" normalises to "R" and merges with the later "R", so four inputs give three keys. LC
    // comes first in the input but lands after L and R.
    EXPECT_EQ(MVOrderedRoleKeysForMultichannelLayout({"LC", "r", "L", "R"}, "itu"), (Keys{"L", "R", "LC"}));
    EXPECT_TRUE(MVOrderedRoleKeysForMultichannelLayout({" "}, "itu").empty());
}

TEST(MVChannelRoleKeys, ListFormsAndPredicates)
{
    // One mixed input runs through three list forms, each stricter than the one before, to show
    // what each keeps.
    const MVValue mixed(MVValue::Array{"L", 5, " r\n", "", "l"});
    // The device form keeps one slot per input, so the number and the empty string become "" and
    // later keys stay at their channel index.
    EXPECT_EQ(MVNormalizedDeviceRoleKeyArrayPreservingOrder(mixed), (Keys{"L", "", "R", "", "L"}));
    // This form drops the blank slots but keeps the repeated "L"; the next one removes the repeat
    // as well.
    EXPECT_EQ(MVNormalizedRoleKeyArrayPreservingOrder(mixed), (Keys{"L", "R", "L"}));
    EXPECT_EQ(MVNormalizedRoleKeyArray(mixed), (Keys{"L", "R"}));
    EXPECT_TRUE(MVNormalizedRoleKeyArray(MVValue("L")).empty());

    EXPECT_TRUE(MVRoleKeyArrayContainsRearSurroundRoles({"L", "RRS"}));
    EXPECT_TRUE(MVRoleKeyArrayContainsGenericChannelLabels({"L", "ch2"}));
    EXPECT_FALSE(MVRoleKeyArrayContainsGenericChannelLabels(MVValue(MVValue::Array{1, "L"})));
    EXPECT_TRUE(MVRoleKeyArrayMatchesDefaultGenericSequence({"CH1", " ch2 "}, 2));
    EXPECT_FALSE(MVRoleKeyArrayMatchesDefaultGenericSequence({"CH1", "CH3"}, 2));
    // The number 2 in the second slot does not stand for "CH2", so the sequence is broken.
    EXPECT_FALSE(MVRoleKeyArrayMatchesDefaultGenericSequence(MVValue(MVValue::Array{"CH1", 2}), 2));
    // An empty list never counts as the default sequence, even though its size equals the count of
    // 0.
    EXPECT_FALSE(MVRoleKeyArrayMatchesDefaultGenericSequence(Keys{}, 0));
    // A blank entry beside a real role is tolerated, but one generic label or one value that is
    // not a string spoils the whole list, as the next two checks show.
    EXPECT_TRUE(MVSourceRoleKeysCarryExplicitSemanticLayout({"L", ""}));
    EXPECT_FALSE(MVSourceRoleKeysCarryExplicitSemanticLayout({"L", "CH2"}));
    EXPECT_FALSE(MVSourceRoleKeysCarryExplicitSemanticLayout(MVValue(MVValue::Array{"L", 3})));
}

TEST(MVChannelRoleKeys, DisplayNames)
{
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKey("RRS"), "Rrs");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKey("m"), "Mono");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKey("RS"), "Rs");
    // Keys without a special display form come back as they are, as "ACN0" does too.
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKey("LC"), "LC");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKey("ACN0"), "ACN0");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKey(" "), "");
    const Keys sevenOne = {"L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LTR"};
    // The name of one key depends on the standard: LTR reads "Ltr" with none given, "Ltrs" under
    // smpte and "Ltb" under audiovivid. The standard is trimmed and matched without regard to
    // case.
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKeyInContext("LTR", sevenOne, ""), "Ltr");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKeyInContext("LTR", sevenOne, " SMPTE "), "Ltrs");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKeyInContext("LTR", sevenOne, "audiovivid"), "Ltb");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKeyInContext("LS", sevenOne, "legacy"), "Lss");
    // Without a rear pair in the context LS is shown as "Ls"; the 7.1 context above made it "Lss".
    // Under audiovivid it is "Lss" either way.
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKeyInContext("LS", {"L", "R", "LS", "RS"}, "itu"), "Ls");
    EXPECT_EQ(MVDisplayNameForMultichannelRoleKeyInContext("LS", {"L", "R", "LS", "RS"}, "audiovivid"), "Lss");
    EXPECT_EQ(MVDisplayNamesForMultichannelRoleKeysInContext({"l", "R", "LS", "RS", "LRS", "RRS"}, "smpte"),
        (Keys{"L", "R", "Lss", "Rss", "Lrs", "Rrs"}));
    EXPECT_TRUE(MVDisplayNamesForMultichannelRoleKeysInContext({}, "smpte").empty());
}
