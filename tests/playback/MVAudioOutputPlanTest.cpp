/*
 * Follows an audio session's setup from the multichannel switch and an optional source channel
 * selection to a finished runtime state. The switch and selection give an output plan; the plan
 * shapes the decode contract and the routing preferences snapshot; the session builder joins these
 * with decoder facts and an engine. The stored preferences are shared state written through free
 * setters and read inside the functions under test, so a value has to be stored before the call
 * that should see it. The last test repeats the final step with a decoder opened on a real WAV
 * file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MVPlaybackTestSupport.h"
#include "media/MVDolbyStereoDownmix.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "playback/MVAudioPlayerRouting.h"
#include "playback/MVAudioPlayerRuntimeSessionState.h"
#include "support/MVTestSupport.h"

namespace {

using Keys = std::vector<std::string>;
// Stands for "no channel selected". Zero cannot play that part, because index 0 is a real
// selection: the table below expects it to set the plan's last flag.
constexpr int64_t kNone = MVAudioNoSelectedChannelIndex;

// The uid is the part that varies, since stored routing matrices are looked up by it. The two
// channels stay fixed, so a difference between snapshots comes from the preferences or the plan.
MVPlaybackOutputDevicePtr stereoDevice(const std::string& uid)
{
    return std::make_shared<const MVPlaybackOutputDevice>(uid, "Device",
        std::vector<MVPlaybackOutputChannel>{
            MVPlaybackOutputChannel(1, "L", "L"), MVPlaybackOutputChannel(2, "R", "R")});
}

// Builds a spec with two gains per source key, all zero except the first. Three keys give six
// gains. The key list must not be empty, because the first gain is written unconditionally.
MVAudioRoutingSpecPtr specWith(const Keys& sourceKeys, float firstGain)
{
    std::vector<float> gains(sourceKeys.size() * 2, 0.0f);
    gains[0] = firstGain;
    return MVAudioRoutingSpecCreate(uint32_t(sourceKeys.size()), 2, sourceKeys, Keys{"L", "R"}, gains.data());
}

// Supplies what the session builder needs to know about a decoder, so the builder can be tested
// without opening a file.
MVAudioPlayerDecoderFacts decoderFacts(int32_t channels, Keys keys)
{
    MVAudioPlayerDecoderFacts facts;
    facts.outputChannels = channels;
    facts.outputChannelRoleKeys = std::move(keys);
    facts.outputSampleRate = 48000;
    return facts;
}

} // namespace

TEST(MVAudioOutputPlan, PlanTableHoldsForEverySwitchAndSelection)
{
    const struct {
        bool unlocked;
        int64_t selected;
        // The first number and first flag follow the switch; the last flag follows the selection.
        // The second number is 2 for a selected channel, otherwise 1 when unlocked and 0 when
        // locked. So channel 3 with the switch off gives {0, 2, false, true}: a selection counts
        // even while locked.
        MVAudioOutputPlan plan;
    } rows[] = {
        {false, kNone, {0, 0, false, false}},
        {true, kNone, {1, 1, true, false}},
        {false, 3, {0, 2, false, true}},
        {true, 0, {1, 2, true, true}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MVAudioOutputPlanMake(row.unlocked, row.selected), row.plan) << row.unlocked << " " << row.selected;
        // The next call takes no switch argument and reads the stored one, so the row's value has
        // to be stored first.
        MVSetStoredMultichannelOutputUnlocked(row.unlocked);
        EXPECT_EQ(MVAudioPlayerCurrentOutputPlan(row.selected), row.plan) << row.unlocked << " " << row.selected;
    }
    // 12.625 is a finite binary fraction (1100.101), so the round trip can be compared exactly.
    EXPECT_EQ(MVDoubleValueForBits(MVDoubleBitsForValue(12.625)), 12.625);
    // In IEEE 754 the value 1.0 has sign 0, biased exponent 1023 (0x3FF) and a zero fraction.
    EXPECT_EQ(MVDoubleBitsForValue(1.0), 0x3FF0000000000000ull);
}

TEST(MVAudioOutputPlan, DecodeContractFollowsThePlan)
{
    // The empty third key is deliberate: index 2 exists but has no role name, which the selection
    // cases below rely on.
    const Keys keys{"L", "R", "", "LFE"};
    const auto stereo = MVAudioPlayerDecodeContractMake(kNone, keys, MVAudioOutputPlanMake(false, kNone));
    EXPECT_EQ(stereo->outputMode(), 0u);
    EXPECT_EQ(stereo->targetChannelRoleKeys(), (Keys{"L", "R"}));
    EXPECT_EQ(stereo->downmixPolicy(), 1u);
    EXPECT_FALSE(stereo->preservesSourceLayout());
    // The source keys pass through unchanged, empty entry included, although the target is plain
    // stereo.
    EXPECT_EQ(stereo->preferredSourceChannelRoleKeys(), keys);

    const auto layout = MVAudioPlayerDecodeContractMake(kNone, {}, MVAudioOutputPlanMake(true, kNone));
    EXPECT_EQ(layout->outputMode(), 1u);
    // Keeping the source layout means no target can be named in advance, so the list is empty and
    // the downmix policy is 0 instead of 1.
    EXPECT_TRUE(layout->targetChannelRoleKeys().empty());
    EXPECT_EQ(layout->downmixPolicy(), 0u);
    EXPECT_TRUE(layout->preservesSourceLayout());

    const struct {
        int64_t index;
        // Index 3 has a role and keeps it. Index 2 has an empty key, 9 lies past the four keys and
        // -1 lies before them; these three fall back to "M".
        const char* role;
    } selections[] = {{3, "LFE"}, {2, "M"}, {9, "M"}, {-1, "M"}};
    for (const auto& selection : selections) {
        const auto selected
            = MVAudioPlayerDecodeContractMake(selection.index, keys, MVAudioOutputPlanMake(true, selection.index));
        EXPECT_EQ(selected->outputMode(), 2u);
        // The index is kept as asked, not clamped: 9 stays 9 even though its role fell back.
        EXPECT_EQ(selected->selectedSourceChannelIndex(), selection.index);
        EXPECT_EQ(selected->targetChannelRoleKeys(), Keys{selection.role}) << selection.index;
    }
}

TEST(MVAudioOutputPlan, PreferencesSnapshotFreezesTheStoredRoutingForItsPlan)
{
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    MVSetStoredPreferredMultichannelOrderingStandardIdentifier("smpte");
    const Keys source{"L", "R", "C", "LFE", "LS", "RS"};
    // The matrix is stored under the pair of device uid and layout, so both must match for a
    // snapshot to find it.
    MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        "sink-a", "5.1", MVValue(MVValue::Dictionary{{"L", MVValue(MVValue::Array{2})}}));

    // Stereo routing ignores every stored preference.
    const auto stereo = MVAudioPlayerRoutingPreferencesSnapshotMake(
        stereoDevice("sink-a"), &source, 6, MVAudioOutputPlanMake(false, kNone));
    EXPECT_EQ(stereo->preferredLayoutIdentifier(), "");
    EXPECT_EQ(stereo->orderingStandardIdentifier(), "");
    EXPECT_EQ(stereo->resolvedLayoutIdentifier(), "");
    EXPECT_FALSE(stereo->storedRoutingMatrix());
    // The device is still recorded when the preferences are dropped.
    EXPECT_EQ(stereo->outputDeviceSnapshot()->uid(), "sink-a");

    const MVAudioOutputPlan plan = MVAudioOutputPlanMake(true, kNone);
    const auto multichannel = MVAudioPlayerRoutingPreferencesSnapshotMake(stereoDevice("sink-a"), &source, 6, plan);
    EXPECT_EQ(multichannel->preferredLayoutIdentifier(), "5.1");
    EXPECT_EQ(multichannel->orderingStandardIdentifier(), "smpte");
    EXPECT_EQ(multichannel->resolvedLayoutIdentifier(), "5.1");
    ASSERT_TRUE(multichannel->storedRoutingMatrix());
    EXPECT_EQ(multichannel->storedRoutingMatrix()->at("L"), std::vector<int64_t>{2});
    EXPECT_TRUE(multichannel->matchesOutputPlan(plan));
    // Selecting channel 1 changes the plan's second number from 1 to 2, so a snapshot made without
    // a selection no longer fits.
    EXPECT_FALSE(multichannel->matchesOutputPlan(MVAudioOutputPlanMake(true, 1)));

    // Under the stereo downmix the matrix comes from the virtual device, not the physical one.
    MVSetStoredPreferredMultichannelOrderingStandardIdentifier("dolby-stereo-downmix");
    const auto physicalOnly = MVAudioPlayerRoutingPreferencesSnapshotMake(stereoDevice("sink-a"), &source, 6, plan);
    // The matrix for sink-a is still stored, so its absence here shows that the lookup used
    // another uid. This check has to come before the virtual device gets a matrix of its own.
    EXPECT_FALSE(physicalOnly->storedRoutingMatrix());
    MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        MVDolbyStereoDownmixVirtualDeviceUID, "5.1", MVValue(MVValue::Dictionary{{"C", MVValue(MVValue::Array{3})}}));
    const auto downmix = MVAudioPlayerRoutingPreferencesSnapshotMake(stereoDevice("sink-a"), &source, 6, plan);
    ASSERT_TRUE(downmix->storedRoutingMatrix());
    // The matrix stored for sink-a holds just "L", so finding "C" tells which of the two was
    // loaded.
    EXPECT_EQ(downmix->storedRoutingMatrix()->count("C"), 1u);

    // Generic source keys resolve to a namespace of their own.
    const auto generic = MVAudioPlayerRoutingPreferencesSnapshotMake(stereoDevice("sink-a"), nullptr, 3, plan);
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test. The preferred layout is still 5.1 but does not decide the result.
    EXPECT_EQ(generic->resolvedLayoutIdentifier().rfind("roles-", 0), 0u) << generic->resolvedLayoutIdentifier();
}

TEST(MVAudioOutputPlan, SessionStateSanitizesItsInputsAndAdoptsTheSpec)
{
    std::unique_ptr<MVMiniAudioEngine> engine
        = MVPlaybackTest::makeEngine(2, {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight});
    ASSERT_TRUE(engine);
    const MVAudioOutputPlan plan = MVAudioOutputPlanMake(false, kNone);
    const Keys decoded{"L", "R"};
    const auto snapshot = MVAudioPlayerRoutingPreferencesSnapshotMake(stereoDevice("sink-a"), &decoded, 2, plan);
    const MVURL url = MVURL::fileURLWithPath("/music/a.flac");
    const MVAudioPlayerDecoderFacts facts = decoderFacts(2, decoded);

    // NaN needs a case of its own because it compares false with every number, so a check for
    // negative values would let it through.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -3.0}) {
        const auto state = MVAudioPlayerBuildRuntimeSessionState(
            url, "A", bad, kNone, snapshot, nullptr, &facts, engine.get(), nullptr, nullptr);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->duration(), 0.0);
    }

    // A spec whose keys do not cover the decoded channels leaves the decoded keys effective.
    const auto state = MVAudioPlayerBuildRuntimeSessionState(
        url, "", 12.5, kNone, snapshot, nullptr, &facts, engine.get(), nullptr, specWith({"X", "Y", "Z"}, 1.0f));
    ASSERT_TRUE(state);
    // Three spec keys cannot describe two decoded channels, so L and R stay in effect. The spec
    // itself is still adopted with its three sources, as checked below.
    EXPECT_EQ(state->effectiveRoutingSourceRoleKeys(), decoded);
    EXPECT_EQ(state->decodedSourceChannelCount(), 2u);
    EXPECT_EQ(state->deviceRoleKeys(), engine->deviceChannelRoleKeys());
    EXPECT_EQ(state->deviceChannelCount(), 2u);
    EXPECT_EQ(state->outputSampleRate(), 48000u);
    EXPECT_EQ(state->outputPlan(), plan);
    EXPECT_EQ(state->outputDeviceSnapshot()->uid(), "sink-a");
    ASSERT_TRUE(state->routingSpec());
    EXPECT_EQ(state->routingSpec()->sourceChannelCount, 3u);
    EXPECT_FALSE(state->matrixContext()) << "a spec was given, so no context is derived";
    // Without a contract from the decoder, the plan's contract.
    ASSERT_TRUE(state->decodeContract());
    EXPECT_EQ(state->decodeContract()->targetChannelRoleKeys(), (Keys{"L", "R"}));

    const auto matching = MVAudioPlayerBuildRuntimeSessionState(
        url, "", 1, kNone, snapshot, nullptr, &facts, engine.get(), nullptr, specWith({"LS", "RS"}, 1.0f));
    // Two keys for two channels are accepted although the names differ from the decoded ones.
    EXPECT_EQ(matching->effectiveRoutingSourceRoleKeys(), (Keys{"LS", "RS"}));
    const auto withContext = MVAudioPlayerBuildRuntimeSessionState(
        url, "", 1, kNone, snapshot, nullptr, &facts, engine.get(), nullptr, nullptr);
    EXPECT_TRUE(withContext->matrixContext());

    // Missing inputs: no state, and the routing spec is not leaked (the sanitizer would report it).
    EXPECT_FALSE(MVAudioPlayerBuildRuntimeSessionState(
        std::nullopt, "", 1, kNone, snapshot, nullptr, &facts, engine.get(), nullptr, specWith(decoded, 1.0f)));
    EXPECT_FALSE(MVAudioPlayerBuildRuntimeSessionState(
        url, "", 1, kNone, nullptr, nullptr, &facts, engine.get(), nullptr, specWith(decoded, 1.0f)));
    // The builder also accepts an opened decoder in this position, so the cast says which kind of
    // pointer is missing.
    EXPECT_FALSE(MVAudioPlayerBuildRuntimeSessionState(url, "", 1, kNone, snapshot, nullptr,
        static_cast<const MVAudioPlayerDecoderFacts*>(nullptr), engine.get(), nullptr, specWith(decoded, 1.0f)));
    EXPECT_FALSE(MVAudioPlayerBuildRuntimeSessionState(
        url, "", 1, kNone, snapshot, nullptr, &facts, nullptr, nullptr, specWith(decoded, 1.0f)));

    // The routing spec for the current session routes the decoded pair onto the device.
    MVResult<MVAudioRoutingSpecPtr> current = MVAudioPlayerBuildRoutingSpec(state->outputPlan(),
        state->routingPreferencesSnapshot().get(), &state->decodedSourceRoleKeys(), state->decodedSourceChannelCount(),
        &state->deviceRoleKeys(), state->deviceChannelCount());
    // A successful result may still hold a null spec, so both are checked before it is
    // dereferenced.
    ASSERT_TRUE(current.ok() && current.value());
    // This is the identity for two sources and two outputs: gain 1 from L to L and from R to R, 0
    // across. It is built from the decoded keys, not from the X, Y, Z spec the state was given.
    EXPECT_EQ(current.value()->matrix, (std::vector<float>{1, 0, 0, 1}));
}

TEST(MVAudioOutputPlan, SessionStateFromAnOpenedDecoder)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-session");
    const std::filesystem::path file = folder / "tone.wav";
    MVTest::writeWavFile(file, MVPlaybackTest::dc({0.1f, -0.1f}, 4800), 2, 48000, true);
    const MVAudioOutputPlan plan = MVAudioOutputPlanMake(false, kNone);
    // The source keys are empty because the file has not been opened yet, and opening it requires
    // the contract.
    const auto contract = MVAudioPlayerDecodeContractMake(kNone, {}, plan);
    MVResult<std::unique_ptr<MVFFmpegDecoder>> decoder = MVFFmpegDecoder::create(file, contract);
    ASSERT_TRUE(decoder.ok()) << decoder.error().debugDescription();
    std::unique_ptr<MVMiniAudioEngine> engine
        = MVPlaybackTest::makeEngine(2, {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight});
    ASSERT_TRUE(engine);
    const auto snapshot = MVAudioPlayerRoutingPreferencesSnapshotMake(stereoDevice("sink-a"), nullptr, 2, plan);
    const auto state = MVAudioPlayerBuildRuntimeSessionState(MVURL::fileURLWithPath(file.string()),
        (*decoder)->displayName(), (*decoder)->duration(), kNone, snapshot, &(*decoder)->sourceChannelRoleKeys(),
        decoder.value().get(), engine.get(), nullptr, nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->decodedSourceChannelCount(), 2u);
    EXPECT_EQ(state->decodedSourceRoleKeys(), (Keys{"L", "R"}));
    // The decoder brings its own contract, which the state takes over. The states built from bare
    // facts above had to derive one from the plan.
    EXPECT_EQ(state->decodeContract(), contract);
    // 4,800 frames at 48,000 per second last 0.1 s; the tolerance is one millisecond.
    EXPECT_NEAR(state->duration(), 0.1, 1e-3);
}
