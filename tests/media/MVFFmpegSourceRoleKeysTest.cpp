/*
 * Checks how role keys such as L, LFE or LRS are found for the channels of an audio source: from
 * FFmpeg layouts, from key lists and from iXML track lists. The small cases build their input in
 * memory, with ixml turning Track entries into the document to be parsed. A set of semantic keys
 * is either complete or empty, and an empty one lets the decoder turn to its next source. One test
 * follows that choice through a real WAV file, from container and chunk probe to the decoder's
 * result. The last test repeats lookups from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "media/MVFFmpegDecoderSourceRoles.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "support/MVTestSupport.h"

namespace {

using Keys = MVRoleKeyList;

// One TRACK element. A field left empty leaves its tag out of the XML, which is how a case says
// that a track has no name, function or index.
struct Track {
    std::string name;
    std::string function;
    std::string index;
};

// Text goes in without escaping, so a value with & or < would make the document malformed. Tracks
// are written in the order given, which lets a case set document order against INTERLEAVE_INDEX.
std::string ixml(const std::vector<Track>& tracks)
{
    std::string xml = "<?xml version=\"1.0\"?><BWFXML><TRACK_LIST>";
    for (const Track& track : tracks) {
        xml += "<TRACK>";
        if (!track.index.empty()) {
            xml += "<INTERLEAVE_INDEX>" + track.index + "</INTERLEAVE_INDEX>";
        }
        if (!track.name.empty()) {
            xml += "<NAME>" + track.name + "</NAME>";
        }
        if (!track.function.empty()) {
            xml += "<FUNCTION>" + track.function + "</FUNCTION>";
        }
        xml += "</TRACK>\n";
    }
    return xml + "</TRACK_LIST></BWFXML>";
}

Keys layoutKeys(const AVChannelLayout& layout)
{
    return MVFFmpegRoleKeysForChannelLayout(&layout);
}

struct FormatContextCloser {
    // avformat_close_input takes the address of a pointer in order to null it. Here that is only
    // the local copy, which is enough because unique_ptr drops its own.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

} // namespace

TEST(MVFFmpegSourceRoleKeys, KeysOfFFmpegLayouts)
{
    const AVChannelLayout back51 = AV_CHANNEL_LAYOUT_5POINT1_BACK;
    const AVChannelLayout side51 = AV_CHANNEL_LAYOUT_5POINT1;
    EXPECT_EQ(layoutKeys(back51), (Keys{"L", "R", "C", "LFE", "LRS", "RRS"}));
    EXPECT_EQ(layoutKeys(side51), (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    // The back pair alone reads LRS and RRS, but in this six-channel set without LS and RS the
    // semantic form treats it as the side pair. Both 5.1 layouts thus end with the same keys.
    EXPECT_EQ(MVFFmpegSemanticRoleKeysOrEmpty(layoutKeys(back51), 6), (Keys{"L", "R", "C", "LFE", "LS", "RS"}));

    AVChannelLayout unspecified{};
    av_channel_layout_default(&unspecified, 2);
    // Uninit clears the whole struct, so order and channel count are set by hand afterwards; set
    // before this call, they would be lost.
    av_channel_layout_uninit(&unspecified);
    unspecified.order = AV_CHANNEL_ORDER_UNSPEC;
    unspecified.nb_channels = 2;
    EXPECT_EQ(layoutKeys(unspecified), (Keys{"CH1", "CH2"}));
    // CH1 and CH2 fill both positions but name no speaker, so they do not count as semantic keys.
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(layoutKeys(unspecified), 2).empty());

    AVChannelLayout ambisonic{};
    ambisonic.order = AV_CHANNEL_ORDER_AMBISONIC;
    ambisonic.nb_channels = 4;
    EXPECT_EQ(layoutKeys(ambisonic), (Keys{"ACN0", "ACN1", "ACN2", "ACN3"}));

    EXPECT_TRUE(MVFFmpegRoleKeysForChannelLayout(nullptr).empty());
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(AV_CHAN_WIDE_LEFT), "LW");
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(AV_CHAN_BOTTOM_FRONT_RIGHT), "RBF");
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(41), "LS");
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(62), "BR");
    // Ambisonic ids run from 1024 to 2047 and the key counts from their start: 2047 - 1024 = 1023.
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(AV_CHAN_AMBISONIC_END), "ACN1023");
    // 1023 and 2048 lie just outside the ambisonic ids, one on either side, and 18 and 28 are the
    // two ends of a gap in FFmpeg's numbering. Such ids give an empty string rather than a
    // numbered CH key.
    for (int unnamed : {-1, 18, 28, 45, 60, 63, 1023, 2048, int(AV_CHAN_UNUSED), int(AV_CHAN_UNKNOWN)}) {
        EXPECT_EQ(MVFFmpegRoleKeyForChannel(unnamed), "") << unnamed;
    }
}

TEST(MVFFmpegSourceRoleKeys, SemanticSetsAreWholeOrEmpty)
{
    // Keys are trimmed, read without regard to case and turned from FFmpeg's FL and FR into L and
    // R before the set is judged.
    EXPECT_EQ(MVFFmpegSemanticRoleKeysOrEmpty(Keys{" fl ", "fr"}, 2), (Keys{"L", "R"}));
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(Keys{"L", "CH2"}, 2).empty());
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(Keys{"L", " "}, 2).empty());
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(Keys{"L", "R"}, 3).empty());
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(Keys{}, 0).empty());
    // The MVValue form wants an array of strings: a number among them, or a bare string even for a
    // single channel, gives nothing.
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(MVValue(MVValue::Array{"L", 2}), 2).empty());
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(MVValue("L"), 1).empty());
    EXPECT_EQ(MVFFmpegSemanticRoleKeysOrEmpty(MVValue(MVValue::Array{"L", "R"}), 2), (Keys{"L", "R"}));

    // Generic means CH and then digits, after trimming and without regard to case. The last entry
    // ends in an Arabic-Indic one, so digits outside ASCII count too.
    for (const char* generic : {"CH1", " ch12 ", "CH007", "CH\u0661"}) {
        EXPECT_TRUE(MVFFmpegRoleKeyLooksGeneric(generic)) << generic;
    }
    for (const char* named : {"CH", "CHA", "C1", ""}) {
        EXPECT_FALSE(MVFFmpegRoleKeyLooksGeneric(named)) << named;
    }
}

TEST(MVFFmpegSourceRoleKeys, IXMLNamesFunctionsAndIndexes)
{
    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"L", "", ""}, {"R", "", ""}}), 2), (Keys{"L", "R"}));
    // The indexes 3, 1, 4, 2 sort the tracks to L, R, C, LFE, whatever their order in the
    // document.
    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromIXMLString(
                  ixml({{"C", "", "3"}, {"L", "", "1"}, {"LFE", "", "4"}, {"R", "", "2"}}), 4),
        (Keys{"L", "R", "C", "LFE"}));
    // The first LS and RS are the side pair. A repeat is taken as the rear pair and becomes LRS
    // and RRS instead of clashing.
    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromIXMLString(
                  ixml({{"", "LS", ""}, {"", "RS", ""}, {"", "LS", ""}, {"", "RS", ""}}), 4),
        (Keys{"LS", "RS", "LRS", "RRS"}));
    // The repeat is noticed across both elements: the NAME has already taken LS, so the LS of the
    // FUNCTION moves to the rear.
    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"Ls", "", ""}, {"", "LS", ""}}), 2), (Keys{"LS", "LRS"}));
    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"Sub", "", ""}}), 1), (Keys{"LFE"}));
    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"LF", "", ""}, {"TC", "", ""}, {"TL", "", ""}}), 3),
        (Keys{"LFE", "TFC", "LTF"}));
    // A NAME without a role leaves the choice to the FUNCTION.
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"Boom 2", "L", ""}, {"Boom L", "", ""}}), 2).empty());
    EXPECT_EQ(
        MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"Boom 2", "L", ""}, {"Lav", "Right", ""}}), 2), (Keys{"L", "R"}));
    // Track count must equal the channel count; a later segment may still supply the keys.
    const std::string three = ixml({{"L", "", ""}, {"R", "", ""}, {"C", "", ""}});
    const std::string four = ixml({{"L", "", ""}, {"R", "", ""}, {"C", "", ""}, {"LFE", "", ""}});
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysFromIXMLString(three, 4).empty());
    MVFFmpegWaveMetadataProbeResult probe;
    probe.xmlSegments = {three, four};
    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromWaveMetadataProbe(&probe, 4), (Keys{"L", "R", "C", "LFE"}));
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysFromWaveMetadataProbe(nullptr, 4).empty());
    // One track without a key empties the set.
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"L", "", ""}, {"Boom", "Boom", ""}}), 2).empty());
}

TEST(MVFFmpegSourceRoleKeys, MultiWordNamesMapToTheirSurroundKeys)
{
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("Left Surround"), true), "LS");
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("LeftSurround"), true), "LS");
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("Rear Left"), true), "LRS");
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("Top Front Centre"), true), "TFC");
    // Words that name no role are passed over, so other text may stand before the key.
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("Boom L"), true), "L");
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("Boom 2"), true), std::nullopt);
    // The flag decides about numbered names. With true the 2 is ignored and the role stands; with
    // false, as below, no key is returned and the role that was recognised goes to the out
    // parameter.
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("Ls-2"), true), "LS");
    std::string ambiguous;
    EXPECT_EQ(MVFFmpegFirstCanonicalRoleKeyInIXMLValue(std::string("Rs-2"), false, &ambiguous), std::nullopt);
    EXPECT_EQ(ambiguous, "RS");
    EXPECT_EQ(MVFFmpegIXMLRoleTokenCandidates(std::string(" Boom L ")), (std::vector<std::string>{"BOOM", "L"}));

    EXPECT_EQ(MVFFmpegSemanticRoleKeysFromIXMLString(
                  ixml({{"Left", "", ""}, {"Right", "", ""}, {"Center", "", ""}, {"LFE", "", ""},
                      {"Left Surround", "", ""}, {"Right Surround", "", ""}}),
                  6),
        (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    // A set in which two tracks claim one role is not usable.
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"Left", "", ""}, {"Left 2", "", ""}}), 2).empty());
    // LS can give way only once: the first stays LS, the second could become LRS, and the third
    // finds no key left, which empties the set.
    EXPECT_TRUE(
        MVFFmpegSemanticRoleKeysFromIXMLString(ixml({{"", "LS", ""}, {"", "LS", ""}, {"", "LS", ""}}), 3).empty());
}

TEST(MVFFmpegSourceRoleKeys, PlainSixChannelWavTakesItsKeysFromIXML)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("role-keys");
    const std::filesystem::path path = folder / "plain51.wav";
    std::vector<float> samples(6 * 4800);
    for (size_t frame = 0; frame < 4800; ++frame) {
        for (size_t channel = 0; channel < 6; ++channel) {
            // The amplitude rises from 0.1 in the first channel to 0.6 in the sixth, so the
            // channels differ and no sample reaches full scale.
            samples[frame * 6 + channel] = 0.1f * static_cast<float>(channel + 1) * std::sin(0.01f * frame);
        }
    }
    MVTest::writeWavFile(path, samples, 6, 48000, false);
    std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
    const std::string xml
        = ixml({{"L", "", ""}, {"R", "", ""}, {"C", "", ""}, {"LFE", "", ""}, {"Ls", "", ""}, {"Rs", "", ""}});
    const uint32_t size = static_cast<uint32_t>(xml.size());
    bytes.insert(bytes.end(), {'i', 'X', 'M', 'L'});
    // RIFF stores sizes with the low byte first, so the shifts go upwards from 0 to 24.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(size >> shift));
    }
    bytes.insert(bytes.end(), xml.begin(), xml.end());
    // Chunks start at even offsets. The pad byte is not counted in the size written above.
    if (size % 2) {
        bytes.push_back(0);
    }
    MVTest::writeFileBytes(path, bytes);

    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), 0);
    // From here the context is closed on every way out, also when a later ASSERT leaves the test
    // early. The parameters and layout used below point into it and need it alive.
    std::unique_ptr<AVFormatContext, FormatContextCloser> context(raw);
    ASSERT_GE(avformat_find_stream_info(context.get(), nullptr), 0);
    const AVCodecParameters* parameters = context->streams[0]->codecpar;
    ASSERT_EQ(parameters->ch_layout.nb_channels, 6);
    ASSERT_TRUE(MVFFmpegContainerLooksLikeWAVFamily(context->iformat->name, context->iformat->long_name));
    // The layout names no positions (no channel mask), so the keys come from iXML.
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(MVFFmpegRoleKeysForChannelLayout(&parameters->ch_layout), 6).empty());
    const MVFFmpegWaveMetadataProbeResult probe = MVFFmpegProbeWaveMetadataChunks(path);
    EXPECT_EQ(MVFFmpegProbeSourceRoleKeys(&parameters->ch_layout, &probe), (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    EXPECT_TRUE(MVFFmpegProbeSourceRoleKeys(&parameters->ch_layout, nullptr).empty());

    // The decoder's choice reaches the same keys through a fresh chunk probe; without a WAV
    // container it takes the preferred keys, and with nothing usable the layout's own keys.
    const AVChannelLayout& layout = parameters->ch_layout;
    MVFFmpegDecoderSourceRoles roles = MVFFmpegDecoderResolveSourceRoleKeys(layout, true, context.get(), path, {});
    EXPECT_EQ(roles.keys, (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    EXPECT_FALSE(roles.keysAreLayoutGuess);
    EXPECT_FALSE(roles.layoutIsSemantic);
    // These are FFmpeg's names for the six positions. The decoder returns them in semantic form,
    // with BL and BR as LS and RS.
    const Keys preferred = {"FL", "FR", "FC", "LFE", "BL", "BR"};
    EXPECT_EQ(MVFFmpegDecoderResolveSourceRoleKeys(layout, true, nullptr, path, preferred).keys,
        (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    // The file at path still holds its iXML, yet without a context it is not consulted. The
    // numbered keys are marked as a guess so that they are not taken for real positions.
    roles = MVFFmpegDecoderResolveSourceRoleKeys(layout, true, nullptr, path, {});
    EXPECT_EQ(roles.keys, (Keys{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}));
    EXPECT_TRUE(roles.keysAreLayoutGuess);
    AVChannelLayout unnamed{};
    unnamed.order = AV_CHANNEL_ORDER_UNSPEC;
    unnamed.nb_channels = 2;
    EXPECT_EQ(MVFFmpegDecoderResolveSourceRoleKeys(unnamed, false, nullptr, path, {}).keys, (Keys{"CH1", "CH2"}));
    // Stereo names its positions, so the layout alone gives real keys and is reported as semantic.
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    roles = MVFFmpegDecoderResolveSourceRoleKeys(stereo, false, nullptr, path, {});
    EXPECT_EQ(roles.keys, (Keys{"L", "R"}));
    EXPECT_TRUE(roles.layoutIsSemantic);
}

TEST(MVFFmpegSourceRoleKeys, ConcurrencyTablesOnFirstUseFromManyThreads)
{
    // Sorted by index the tracks read Left, LS, Right Surround, RS. The RS at index 4 is therefore
    // the repeat and becomes RRS, although it stands before Right Surround in the document.
    const std::string xml = ixml({{"", "LS", "2"}, {"", "RS", "4"}, {"Left", "", "1"}, {"Right Surround", "", "3"}});
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // No call is made before the threads start, so whatever the three functions build on first use
    // is built under contention, unless an earlier test in the same process has already used them.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                // Mismatches are only counted here and checked once on the main thread, which
                // keeps a failure from being reported up to 320 times.
                if (MVFFmpegSemanticRoleKeysFromIXMLString(xml, 4) != Keys{"L", "LS", "RS", "RRS"}
                    || MVMultichannelLayoutPresetIdentifierMatchingRoleKeys({"FL", "FR", "FC", "LFE", "BL", "BR"})
                        != "5.1"
                    || MVDisplayNameForMultichannelRoleKeyInContext("LTR", {"LTR"}, "smpte") != "Ltrs") {
                    ++failures;
                }
            }
        });
    }
    // The threads hold references to xml and failures and must end before these are destroyed. A
    // std::thread destroyed while still joinable would also terminate the process.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
