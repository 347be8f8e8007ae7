/*
 * Checks the text that each track table cell shows for an item, including what stands in when a
 * value is missing. Items come from a test helper that takes a path and a lambda filling in just
 * the fields under test; the display functions then read them through a raw pointer. The stored
 * app language decides the decimal mark and the missing-file wording, so tests that depend on it
 * set it first and must leave a suitable one for those that follow.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "MVTrackTableTestItems.h"
#include "foundation/MVLocalization.h"
#include "tracklist/MVTrackDisplayTexts.h"

using MVTrackTableTest::item;

namespace {
// Shown by most columns for a missing value. Notes stay blank instead, and the duration has its
// own "--:--".
const std::string kDash = "\u2014";
}

TEST(MVTrackDisplayTexts, TrimmedDecimals)
{
    // At most three decimals, rounded, with trailing zeros and a bare decimal point removed:
    // 1000.0006 gives "1000.001", 48.0 gives "48".
    const std::pair<double, const char*> cases[] = {
        {44.1, "44.1"},
        {48.0, "48"},
        {120.125, "120.125"},
        {99.1234, "99.123"},
        {128.50, "128.5"},
        {0, "0"},
        {88.2, "88.2"},
        {1000.0006, "1000.001"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(MVTrimmedDecimalString(value), text) << value;
    }
}

TEST(MVTrackDisplayTexts, SampleRateQualityAndTempo)
{
    // Rates below 1000 stay in Hz, others are divided by 1000. This table expects a decimal point,
    // so the stored language must be one that writes it.
    const std::pair<int64_t, std::string> rates[]
        = {{44100, "44.1 kHz"}, {48000, "48 kHz"}, {88200, "88.2 kHz"}, {999, "999 Hz"}, {0, kDash}};
    for (const auto& [rate, text] : rates) {
        // The temporary item lives until the end of the full expression, so the raw pointer is
        // valid during the call.
        EXPECT_EQ(MVTrackDisplaySampleRate(item("/x/a.wav", [&](auto& f) { f.sampleRate = rate; }).get()), text);
    }
    // The decimal mark of the interface language.
    const std::tuple<MVAppLanguage, int64_t, std::string> localized[] = {{MVAppLanguageFrench, 44100, "44,1 kHz"},
        {MVAppLanguageRussian, 88200, "88,2 kHz"}, {MVAppLanguageSpanish, 22050, "22,05 kHz"},
        {MVAppLanguageGerman, 44100, "44,1 kHz"}, {MVAppLanguageFrench, 48000, "48 kHz"},
        {MVAppLanguageEnglish, 44100, "44.1 kHz"}, {MVAppLanguageJapanese, 44100, "44.1 kHz"}};
    // Whole values such as "48 kHz" carry no decimal mark in French either.
    for (const auto& [language, rate, text] : localized) {
        MVSetStoredAppLanguage(language);
        EXPECT_EQ(MVTrackDisplaySampleRate(item("/x/a.wav", [&](auto& f) { f.sampleRate = rate; }).get()), text)
            << language;
    }
    // The loop leaves its last language stored; this replaces it before the remaining checks.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // Rounded to whole kbps, 1500 giving 2, but a positive rate never shows as 0: 400 becomes 1.
    const std::pair<int64_t, std::string> bitRates[]
        = {{320000, "320 kbps"}, {400, "1 kbps"}, {1500, "2 kbps"}, {0, kDash}};
    for (const auto& [rate, text] : bitRates) {
        EXPECT_EQ(MVTrackDisplayQuality(item("/x/a.mp3", [&](auto& f) { f.bitRate = rate; }).get()), text);
    }
    EXPECT_EQ(MVTrackDisplayQuality(item("/x/a.wav",
                  [](auto& f) {
                      f.bitDepth = 32;
                      f.bitDepthKind = 2;
                  }).get()),
        "32-bit float");
    // A known bit depth wins over the bit rate, which is shown only when there is no depth.
    EXPECT_EQ(MVTrackDisplayQuality(item("/x/a.wav",
                  [](auto& f) {
                      f.bitDepth = 24;
                      f.bitDepthKind = 1;
                      f.bitRate = 2304000;
                  }).get()),
        "24-bit");
    EXPECT_EQ(MVTrackDisplayQuality(nullptr), kDash);
    // Tempo uses the same trimmed form, and 0 means that none is known.
    EXPECT_EQ(MVTrackDisplayMetadataTempo(item("/x/a", [](auto& f) { f.metadataTempo = 120.0; }).get()), "120");
    EXPECT_EQ(MVTrackDisplayMetadataTempo(item("/x/a", [](auto& f) { f.metadataTempo = 128.5; }).get()), "128.5");
    EXPECT_EQ(MVTrackDisplayMetadataTempo(item("/x/a", [](auto& f) { f.metadataTempo = 0; }).get()), kDash);
}

TEST(MVTrackDisplayTexts, ChannelsFromLayoutOrCount)
{
    // Role keys for six channels are recognised as a layout and shown by its name, not as "6".
    const MVPlaylistItemPtr surround = MVTrackTableTest::withRoleKeys(
        item("/x/s.wav", [](auto& f) { f.channelCount = 6; }), {"L", "R", "C", "LFE", "LS", "RS"});
    EXPECT_EQ(MVTrackDisplayChannels(surround.get()), "5.1");
    // A stereo layout still shows the plain number.
    const MVPlaylistItemPtr stereo
        = MVTrackTableTest::withRoleKeys(item("/x/st.wav", [](auto& f) { f.channelCount = 2; }), {"L", "R"});
    EXPECT_EQ(MVTrackDisplayChannels(stereo.get()), "2");
    EXPECT_EQ(MVTrackDisplayChannels(item("/x/m.wav", [](auto& f) { f.channelCount = 1; }).get()), "1");
    EXPECT_EQ(MVTrackDisplayChannels(item("/x/e.wav", [](auto& f) { f.channelCount = 8; }).get()), "8");
    // This item plays one channel of an eight-channel source, so it counts as one channel whatever
    // the source has.
    EXPECT_EQ(MVTrackDisplayChannels(item("/x/p.wav",
                  [](auto& f) {
                      f.channelCount = 8;
                      f.sourceChannelCount = 8;
                      f.playbackChannelIndex = 3;
                  }).get()),
        "1");
    EXPECT_EQ(MVTrackDisplayChannels(item("/x/z.wav").get()), kDash);
    // "mono" is turned into a number and other layout names pass through. Without a layout the
    // text is empty, not a dash, so a caller can tell that it has to use the channel count.
    EXPECT_EQ(MVTrackDisplayChannelLayoutIdentifier("mono"), "1");
    EXPECT_EQ(MVTrackDisplayChannelLayoutIdentifier("7.1.4"), "7.1.4");
    EXPECT_EQ(MVTrackDisplayChannelLayoutIdentifier(std::nullopt), "");
}

TEST(MVTrackDisplayTexts, CodecsAndFormats)
{
    // Variants of a codec share one name, surrounding white space is ignored, and an absent codec
    // gives an empty string; the dash is added by the encoding column below.
    const std::pair<std::optional<std::string>, std::string> codecs[] = {
        {"pcm_s24le", "PCM"},
        {"eac3", "E-AC-3"},
        {"aac_latm", "AAC"},
        {"  flac \n", "FLAC"},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& [codec, text] : codecs) {
        EXPECT_EQ(MVTrackCodecDisplayName(codec), text);
    }
    EXPECT_EQ(MVTrackDisplayEncoding(item("/x/a.wav").get()), kDash);
    // Without a format name the upper-cased file extension is used, and without an extension the
    // dash. A format name on the item takes precedence over both.
    const MVPlaylistItemPtr take = item("/x/take.wav");
    EXPECT_EQ(MVTrackDisplayFormat(take.get(), MVTrackStoredFileURL(take.get())), "WAV");
    const MVPlaylistItemPtr bare = item("/x/noextension");
    EXPECT_EQ(MVTrackDisplayFormat(bare.get(), MVTrackStoredFileURL(bare.get())), kDash);
    const MVPlaylistItemPtr named = item("/x/take.wav", [](auto& f) { f.formatDisplayName = "Broadcast WAV"; });
    EXPECT_EQ(MVTrackDisplayFormat(named.get(), MVTrackStoredFileURL(named.get())), "Broadcast WAV");
}

TEST(MVTrackDisplayTexts, TextFieldsDurationAndMissingFiles)
{
    // White space is trimmed first, so a field of blanks counts as missing.
    EXPECT_EQ(MVTrackDisplayArtist(item("/x/a", [](auto& f) { f.artist = "  Someone \n"; }).get()), "Someone");
    EXPECT_EQ(MVTrackDisplayArtist(item("/x/a", [](auto& f) { f.artist = "   "; }).get()), kDash);
    EXPECT_EQ(MVTrackDisplayTimecode(item("/x/a").get()), kDash);
    EXPECT_EQ(
        MVTrackDisplayRecordingDevice(item("/x/a", [](auto& f) { f.recordingDevice = "Zoom F8"; }).get()), "Zoom F8");
    // A label number without tag names gives an empty text, while an item with neither gets the
    // dash.
    EXPECT_EQ(MVTrackDisplayFinderTags(item("/x/a", [](auto& f) { f.finderLabelNumbers = {2}; }).get()), "");
    EXPECT_EQ(MVTrackDisplayFinderTags(item("/x/a").get()), kDash);
    // 3725 s = 1 h (3600) + 2 min (120) + 5 s.
    EXPECT_EQ(MVTrackDisplayDuration(item("/x/a", [](auto& f) { f.duration = 3725; }).get()), "01:02:05");
    EXPECT_EQ(MVTrackDisplayDuration(item("/x/a").get()), "--:--");
    EXPECT_EQ(MVTrackDisplayTextForColumn(item("/x/a").get(), "track-notes", std::nullopt), "");
    // Without an item the cell text is empty, even for a column that shows a dash when only the
    // value is missing.
    EXPECT_EQ(MVTrackDisplayTextForColumn(nullptr, "track-format", std::nullopt), "");

    const MVAppLanguage previous = MVStoredAppLanguage();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    // The mark needs both an unplayable item and an error message; the next item is unplayable
    // without a message and keeps its plain title.
    const MVPlaylistItemPtr missing = item("/x/Gone.wav", [](auto& f) {
        f.title = "Gone";
        f.playable = false;
        f.errorMessage = "not found";
    });
    EXPECT_EQ(MVTrackDisplayTextForColumn(missing.get(), "track-name", MVTrackStoredFileURL(missing.get())),
        "Gone (File Missing/Damaged)");
    const MVPlaylistItemPtr silent = item("/x/Quiet.wav", [](auto& f) {
        f.title = "Quiet";
        f.playable = false;
    });
    EXPECT_EQ(MVTrackDisplayTextForColumn(silent.get(), "track-name", std::nullopt), "Quiet");
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // The mark appears without a file URL too, and its brackets change with the language.
    EXPECT_EQ(MVTrackDisplayTitleWithMissingMark(missing.get(), std::nullopt), "Gone（文件丢失/损坏）");
    MVSetStoredAppLanguage(previous);
}
