/*
 * Cross-checks the channel role table against FFmpeg's own channel names and against hand-written
 * expected values. For channel numbers and for device positions alike, the tests take the short
 * name, look up the role key it should give, and pass that key to one helper that checks its
 * stereo fold gains and BS.1770 weight. Further tests check whole layouts, where a surround pair's
 * weight depends on which other pairs are present, and keys that have no row. Gains and weights
 * are compared exactly, so the expected literals must be the same doubles as in the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "media/MVChannelRoleKeys.h"
#include "media/MVChannelRoleTable.h"
#include "media/MVFFmpegLegacyStereoMix.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVAudioTypes.h"

namespace {

using Keys = MVRoleKeyList;

// The square root of one half, about -3 dB, so a channel sent to both sides keeps its total power:
// g * g + g * g = 1.
constexpr double g = 0.70710678118654757;

// FFmpeg's own short name of a channel (av_channel_name), "" when it has none of its own.
std::string ffmpegName(int channel)
{
    char name[64] = {};
    if (av_channel_name(name, sizeof name, static_cast<AVChannel>(channel)) < 0) {
        return {};
    }
    const std::string text = name;
    // FFmpeg makes up a "USR" name with the number for an identifier it does not know, so that
    // prefix means there is no real name.
    return text.starts_with("USR") ? std::string() : text;
}

// The role key of every speaker FFmpeg names, by FFmpeg's name for it.
const std::map<std::string, std::string> kKeyByFFmpegName = {
    {"FL", "L"},
    {"FR", "R"},
    {"FC", "C"},
    {"LFE", "LFE"},
    {"BL", "LRS"},
    {"BR", "RRS"},
    {"FLC", "LC"},
    {"FRC", "RC"},
    {"BC", "BC"},
    {"SL", "LS"},
    {"SR", "RS"},
    {"TC", "TMC"},
    {"TFL", "LTF"},
    {"TFC", "TFC"},
    {"TFR", "RTF"},
    {"TBL", "LTR"},
    {"TBC", "TRC"},
    {"TBR", "RTR"},
    {"DL", "DL"},
    {"DR", "DR"},
    {"WL", "LW"},
    {"WR", "RW"},
    {"SDL", "LSD"},
    {"SDR", "RSD"},
    {"LFE2", "LFE2"},
    {"TSL", "LTM"},
    {"TSR", "RTM"},
    {"BFC", "CBF"},
    {"BFL", "LBF"},
    {"BFR", "RBF"},
};

// Fold gains and BS.1770 weight every produced key must have.
struct RoleFacts {
    // Gains into the left and right output, then the loudness weight of the key taken alone,
    // without a layout around it.
    double left;
    double right;
    double weight;
};

const std::map<std::string, RoleFacts> kFactsByKey = {
    {"M", {1.0, 1.0, 1.0}},
    {"L", {1.0, 0.0, 1.0}},
    {"R", {0.0, 1.0, 1.0}},
    {"C", {g, g, 1.0}},
    {"LFE", {0.5, 0.5, 0.0}},
    {"LFE2", {0.5, 0.5, 1.0}},
    {"LRS", {g, 0.0, 1.0}},
    {"RRS", {0.0, g, 1.0}},
    {"LC", {g, 0.0, 1.0}},
    {"RC", {0.0, g, 1.0}},
    {"BC", {g, g, 1.0}},
    {"LS", {g, 0.0, 1.41}},
    {"RS", {0.0, g, 1.41}},
    {"TMC", {g, g, 1.0}},
    {"LTF", {g, 0.0, 1.0}},
    {"TFC", {g, g, 1.0}},
    {"RTF", {0.0, g, 1.0}},
    {"LTR", {g, 0.0, 1.0}},
    {"TRC", {g, g, 1.0}},
    {"RTR", {0.0, g, 1.0}},
    {"DL", {g, 0.0, 1.0}},
    {"DR", {0.0, g, 1.0}},
    {"LW", {g, 0.0, 1.41}},
    {"RW", {0.0, g, 1.41}},
    {"LSD", {g, 0.0, 1.0}},
    {"RSD", {0.0, g, 1.0}},
    {"LTM", {g, 0.0, 1.0}},
    {"RTM", {0.0, g, 1.0}},
    {"CBF", {g, g, 1.0}},
    {"LBF", {g, 0.0, 1.0}},
    {"RBF", {0.0, g, 1.0}},
};

// Checks one key against its row through every function that reads it. A failed ASSERT returns
// only from this helper, so the calling loop goes on to its next channel.
void expectFacts(const std::string& key)
{
    SCOPED_TRACE(key);
    const auto facts = kFactsByKey.find(key);
    // Stops here when the key is missing, because the code below dereferences the iterator.
    ASSERT_NE(facts, kFactsByKey.end()) << "a produced key without fold gains and weight";
    const std::optional<MVStereoFoldGains> gains = MVStereoFoldGainsForRoleKey(key);
    ASSERT_TRUE(gains.has_value());
    EXPECT_EQ(gains->left, facts->second.left);
    EXPECT_EQ(gains->right, facts->second.right);
    // The decoder's fold reads the same row.
    double left = -1.0;
    // Both outputs start at -1.0, a gain no row uses, so a value the function left unwritten shows
    // up as a mismatch.
    double right = -1.0;
    ASSERT_TRUE(MVFFmpegLegacyStereoMixGainsForRoleKey(key, &left, &right));
    EXPECT_EQ(left, facts->second.left);
    EXPECT_EQ(right, facts->second.right);
    EXPECT_EQ(MVBS1770ChannelWeightForRoleKey(key), facts->second.weight);
}

// Turns an FFmpeg layout description into role keys. EXPECT is used because ASSERT does not
// compile in a function that returns a value.
Keys keysOfLayout(const char* description)
{
    AVChannelLayout layout{};
    EXPECT_EQ(av_channel_layout_from_string(&layout, description), 0) << description;
    Keys keys = MVFFmpegRoleKeysForChannelLayout(&layout);
    // FFmpeg layouts can own memory, so the layout is released here, after the keys have been read
    // from it.
    av_channel_layout_uninit(&layout);
    return keys;
}

} // namespace

TEST(MVChannelRoleTable, EveryFFmpegChannelHasTheKeyOfItsFFmpegName)
{
    std::set<std::string> named;
    // Starts at -1, FFmpeg's value for no channel, and runs through 63, so unnamed numbers in
    // between are covered as well.
    for (int channel = -1; channel < 64; ++channel) {
        const std::string name = ffmpegName(channel);
        SCOPED_TRACE(std::to_string(channel) + " " + name);
        const std::string key = MVRoleKeyForFFmpegChannel(channel);
        EXPECT_EQ(MVFFmpegRoleKeyForChannel(channel), key);
        // The test for a negative number is needed because FFmpeg does give -1 a name, "NONE",
        // which is not a speaker.
        if (name.empty() || channel < 0) {
            // Identifiers this FFmpeg release does not name: the later releases' side surround,
            // top surround and binaural pairs are known by number.
            const std::map<int, std::string> byNumber
                = {{41, "LS"}, {42, "RS"}, {43, "LTM"}, {44, "RTM"}, {61, "BL"}, {62, "BR"}};
            const auto known = byNumber.find(channel);
            EXPECT_EQ(key, known == byNumber.end() ? std::string() : known->second);
            // Skips the fold check, because these keys may be empty or, like "BL", have no row
            // until their alias is resolved.
            continue;
        }
        const auto expected = kKeyByFFmpegName.find(name);
        ASSERT_NE(expected, kKeyByFFmpegName.end()) << "FFmpeg names a speaker the table does not know";
        EXPECT_EQ(key, expected->second);
        expectFacts(key);
        named.insert(name);
    }
    // Each collected name was found in the map, so equal sizes prove that every map entry was
    // reached. An entry FFmpeg no longer names would make the set smaller.
    EXPECT_EQ(named.size(), kKeyByFFmpegName.size());
    // The binaural pair reaches the fold through the alias table.
    EXPECT_EQ(MVCanonicalSemanticRoleAlias("BL"), "LRS");
    EXPECT_EQ(MVCanonicalSemanticRoleAlias("BR"), "RRS");

    char name[64] = {};
    av_channel_name(name, sizeof name, static_cast<AVChannel>(AV_CHAN_AMBISONIC_BASE + 1));
    EXPECT_STREQ(name, "AMBI1");
    // Ambisonic channels are numbered from the base, so base + 1 is component 1. One past the end
    // of that range gives no key.
    EXPECT_EQ(MVRoleKeyForFFmpegChannel(AV_CHAN_AMBISONIC_BASE + 1), "ACN1");
    EXPECT_EQ(MVRoleKeyForFFmpegChannel(AV_CHAN_AMBISONIC_END + 1), "");
}

TEST(MVChannelRoleTable, EveryDevicePositionHasTheKeyOfTheSameFFmpegSpeaker)
{
    // The engine's column differs from the snapshot's on purpose for these positions only.
    const std::map<MVAudioChannel, std::string> engineDiffers = {
        {MVAudioChannelPosition::FrontLeftCenter, "LW"},
        {MVAudioChannelPosition::FrontRightCenter, "RW"},
        {MVAudioChannelPosition::TopCenter, "TFC"},
        {MVAudioChannelPosition::TopBackCenter, ""},
    };
    for (MVAudioChannel position = 0; position < MVAudioChannelPosition::Count; ++position) {
        // The positions' short names, which FFmpeg gives the same speakers.
        static const char* const kShortNames[] = {"NONE", "MONO", "FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC",
            "BC", "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};
        // The array is indexed by position, so its order must follow the position numbers.
        // Positions past its end are named from Aux0 upwards: Aux0 + 2 becomes "AUX2".
        const std::string shortName = position < std::size(kShortNames)
            ? kShortNames[position]
            : "AUX" + std::to_string(position - MVAudioChannelPosition::Aux0);
        SCOPED_TRACE(shortName);
        if (position != MVAudioChannelPosition::None) {
            EXPECT_EQ(MVAudioChannelFromName(shortName), std::optional<MVAudioChannel>(position));
        }
        const std::string device = MVDeviceRoleKeyForAudioChannel(position);
        const std::string engine = MVEngineRoleKeyForAudioChannel(position);
        EXPECT_EQ(MVRoleKeyForAudioChannel(position), device);
        // Neither the empty position nor the auxiliary ones stand for a speaker, so both columns
        // must be blank and there is nothing to look up in FFmpeg.
        if (position == MVAudioChannelPosition::None || position >= MVAudioChannelPosition::Aux0) {
            EXPECT_EQ(device, "");
            EXPECT_EQ(engine, "");
            continue;
        }
        // Mono is handled apart because FFmpeg has no single channel called "MONO"; the key is
        // compared directly.
        if (position == MVAudioChannelPosition::Mono) {
            EXPECT_EQ(device, "M");
        } else {
            const AVChannel channel = av_channel_from_string(shortName.c_str());
            // FFmpeg answers an unknown name with a negative value, which must not go on to the
            // key lookup as if it were a channel.
            ASSERT_GE(static_cast<int>(channel), 0) << "FFmpeg does not know the position's name";
            EXPECT_EQ(device, MVRoleKeyForFFmpegChannel(channel));
        }
        expectFacts(device);
        const auto differs = engineDiffers.find(position);
        EXPECT_EQ(engine, differs == engineDiffers.end() ? device : differs->second);
        // The engine column is blank for TopBackCenter, and a blank key has no row, so it must not
        // reach the helper.
        if (!engine.empty()) {
            expectFacts(engine);
        }
    }
}

TEST(MVChannelRoleTable, LayoutsWeighTheirSurroundPairWhateverFFmpegCallsIt)
{
    // The back pair of "5.1" is renamed to LS and RS, while "5.0" and "quad" keep LRS and RRS.
    // Both spellings must weigh 1.41 as long as no side pair is present.
    const struct {
        const char* layout;
        Keys keys;
        std::vector<double> weights;
    } cases[] = {
        {"5.0", {"L", "R", "C", "LRS", "RRS"}, {1, 1, 1, 1.41, 1.41}},
        {"5.0(side)", {"L", "R", "C", "LS", "RS"}, {1, 1, 1, 1.41, 1.41}},
        {"5.1", {"L", "R", "C", "LFE", "LS", "RS"}, {1, 1, 1, 0, 1.41, 1.41}},
        {"5.1(side)", {"L", "R", "C", "LFE", "LS", "RS"}, {1, 1, 1, 0, 1.41, 1.41}},
        {"quad", {"L", "R", "LRS", "RRS"}, {1, 1, 1.41, 1.41}},
        {"quad(side)", {"L", "R", "LS", "RS"}, {1, 1, 1.41, 1.41}},
        {"6.1(back)", {"L", "R", "C", "LFE", "LRS", "RRS", "BC"}, {1, 1, 1, 0, 1.41, 1.41, 1}},
        // With a side pair present the back pair is the rear surround pair of BS.1770's
        // larger layouts, at weight 1.
        {"7.1", {"L", "R", "C", "LFE", "LRS", "RRS", "LS", "RS"}, {1, 1, 1, 0, 1, 1, 1.41, 1.41}},
        {"7.1(wide)", {"L", "R", "C", "LFE", "LRS", "RRS", "LC", "RC"}, {1, 1, 1, 0, 1.41, 1.41, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // The expected number of keys also serves as the channel count, so a layout that yields
        // another number of keys fails in the comparison below.
        const Keys semantic = MVFFmpegSemanticRoleKeysOrEmpty(keysOfLayout(c.layout), c.keys.size());
        EXPECT_EQ(semantic, c.keys);
        std::vector<double> weights;
        for (const std::string& key : semantic) {
            // The whole key list goes in with each key, since LRS alone cannot tell whether a side
            // pair is present.
            weights.push_back(MVBS1770ChannelWeightForRoleKeyInLayout(key, semantic));
        }
        EXPECT_EQ(weights, c.weights);
    }
    // One channel selected out of its layout keeps the weight it has there.
    const Keys fiveZero = {"L", "R", "C", "LRS", "RRS"};
    const Keys sevenOne = {"L", "R", "C", "LFE", "LRS", "RRS", "LS", "RS"};
    // The same key gives two answers: 1.41 in fiveZero, where it is the only surround pair, and
    // 1.0 in sevenOne, which also has LS and RS.
    EXPECT_EQ(MVBS1770ChannelWeightForRoleKeyInLayout("LRS", fiveZero), 1.41);
    EXPECT_EQ(MVBS1770ChannelWeightForRoleKeyInLayout("LRS", sevenOne), 1.0);
    // fiveZero has no LFE at all, so the weight of 0 comes from the key itself and not from its
    // place in the list.
    EXPECT_EQ(MVBS1770ChannelWeightForRoleKeyInLayout("LFE", fiveZero), 0.0);
}

TEST(MVChannelRoleTable, KeysWithoutARowHaveNoFoldGainsAndWeighOne)
{
    // The table lookup neither resolves aliases nor changes case, so "BL" and "l" miss although
    // their canonical forms have rows. Callers must canonicalise first, or the key gets no gains
    // and the default weight of 1.0.
    for (const char* key : {"", "CH3", "X", "BL", "l"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(MVStereoFoldGainsForRoleKey(key).has_value());
        EXPECT_EQ(MVBS1770ChannelWeightForRoleKey(key), 1.0);
    }
    // Ambisonic components: W to both sides, Y left and inverted right, the rest nothing.
    const auto w = MVStereoFoldGainsForRoleKey("ACN0");
    const auto y = MVStereoFoldGainsForRoleKey("ACN1");
    const auto z = MVStereoFoldGainsForRoleKey("ACN2");
    // Checks that all three are present before they are dereferenced below.
    ASSERT_TRUE(w && y && z);
    EXPECT_EQ(w->left, g);
    EXPECT_EQ(w->right, g);
    EXPECT_EQ(y->left, g);
    EXPECT_EQ(y->right, -g);
    // Zero gains are not the same as no gains: ACN2 is a known component that adds nothing to the
    // fold, while an unknown key returns nullopt.
    EXPECT_EQ(z->left, 0.0);
    EXPECT_EQ(z->right, 0.0);
}
