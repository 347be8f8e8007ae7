/*
 * Checks how a timecode range, and a frame rate to show with it, are worked out from an audio
 * file's metadata. The detecting functions search two FFmpeg tag lists and a WAV chunk probe, each
 * of which may be null. A sample reference needs a sample rate and gives clock time; a timecode
 * with frames needs a frame rate, and without a usable one the start text is returned alone. The
 * later tests take the parsers and formatters one by one, largely at their limits.
 */
#include <gtest/gtest.h>

#include "media/MVFFmpegTimecode.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace {

// An FFmpeg tag list owned by the test.
class Tags {
public:
    // With flags 0 av_dict_set copies key and value, so the list does not depend on the strings
    // passed in. A key given twice keeps its last value.
    Tags(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        for (const auto& [key, value] : entries) {
            av_dict_set(&m_tags, key, value, 0);
        }
    }
    ~Tags() { av_dict_free(&m_tags); }
    // A copy would share the same dictionary and free it a second time.
    Tags(const Tags&) = delete;
    Tags& operator=(const Tags&) = delete;
    const AVDictionary* get() const { return m_tags; }

private:
    AVDictionary* m_tags = nullptr;
};

} // namespace

TEST(MVFFmpegTimecode, RangeFromTheSampleReferenceThenTheTimecodeText)
{
    // 172800000 samples / 48000 per second = 3600 s, which is 01:00:00; the duration of 10 s gives
    // the end.
    const Tags bwf{{"time_reference", "172800000"}};
    EXPECT_EQ(MVFFmpegDetectedTimecodeRange(nullptr, bwf.get(), nullptr, 48000, 10.0), "01:00:00.000 → 01:00:10.000");

    // An unusable reference falls through to the timecode text.
    for (const char* reference : {"-5", "172800000x", ""}) {
        // The three references are negative, followed by a stray letter, and empty. The range then
        // starts at 10:00:00.5, and adding 2.25 s gives 10:00:02.750.
        const Tags tags{{"time_reference", reference}, {"timecode", "10:00:00.5"}};
        EXPECT_EQ(
            MVFFmpegDetectedTimecodeRange(nullptr, tags.get(), nullptr, 48000, 2.25), "10:00:00.500 → 10:00:02.750")
            << reference;
    }
    // A sample rate of 0 makes the reference unusable, and no tag gives a frame rate to add the
    // duration with. Only the start is known, so the text comes back without an arrow.
    const Tags noRate{{"time_reference", "172800000"}, {"timecode", "01:00:00:00"}};
    EXPECT_EQ(MVFFmpegDetectedTimecodeRange(nullptr, noRate.get(), nullptr, 0, 10.0), "01:00:00:00");
    EXPECT_EQ(
        MVFFmpegDetectedTimecodeFrameRateDisplayString(nullptr, noRate.get(), nullptr, "01:00:00:00"), std::nullopt);

    const Tags nothing{{"title", "x"}};
    EXPECT_EQ(MVFFmpegDetectedTimecodeRange(nullptr, nothing.get(), nullptr, 48000, 1.0), std::nullopt);
}

TEST(MVFFmpegTimecode, DropFrameTimecodeCountsNominalFrames)
{
    const Tags tags{{"timecode", "01:00:00;00"}, {"timecode_rate", "29.97 DF"}};
    // 29.97 counts as 30 frames a second: 01:00:00;00 is frame 108000, 10 s add 300, and 108300 is
    // 01:00:10;00. The semicolon of the input is kept in the end time.
    EXPECT_EQ(MVFFmpegDetectedTimecodeRange(tags.get(), nullptr, nullptr, 48000, 10.0), "01:00:00;00 → 01:00:10;00");
    EXPECT_EQ(MVFFmpegDetectedTimecodeFrameRateDisplayString(
                  tags.get(), nullptr, nullptr, MVFFmpegDetectedTimecodeText(tags.get(), nullptr)),
        "29.97 fps DF");

    // At 24 fps frame 23 is the last; 24 is read as no frame timecode, so the text stands.
    const Tags at24{{"timecode", "01:00:00:23"}, {"framerate", "24"}};
    EXPECT_EQ(MVFFmpegDetectedTimecodeRange(at24.get(), nullptr, nullptr, 48000, 1.0), "01:00:00:23 → 01:00:01:23");
    const Tags over24{{"timecode", "01:00:00:24"}, {"framerate", "24"}};
    EXPECT_EQ(MVFFmpegDetectedTimecodeRange(over24.get(), nullptr, nullptr, 48000, 1.0), "01:00:00:24");
    const Tags at25{{"timecode", "01:00:00:24"}, {"framerate", "25"}};
    // A duration of zero still gives a range, with both ends equal.
    EXPECT_EQ(MVFFmpegDetectedTimecodeRange(at25.get(), nullptr, nullptr, 48000, 0.0), "01:00:00:24 → 01:00:00:24");
}

TEST(MVFFmpegTimecode, RateAndFlagFromCommentLinesXMLAndBext)
{
    // The rate stands on the second line of the comment, under a key with a letter in front. The
    // bext description below is read the same way with another letter.
    const Tags comment{{"comment", "sTAPE=1\ndFRAMERATE=25\n"}};
    EXPECT_EQ(MVFFmpegDetectedTimecodeRateValue(nullptr, comment.get(), nullptr), "25");

    MVFFmpegWaveMetadataProbeResult wave;
    wave.xmlSegments = {"<BWFXML><SPEED><TIMECODE_RATE>30000/1001</TIMECODE_RATE>"
                        "<TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED></BWFXML>"};
    EXPECT_EQ(MVFFmpegDetectedTimecodeRateValue(nullptr, nullptr, &wave), "30000/1001");
    EXPECT_EQ(MVFFmpegDetectedTimecodeFlagValue(nullptr, nullptr, &wave), "NDF");
    // The NDF flag outweighs the semicolon in the timecode, so no DF is added.
    EXPECT_EQ(MVFFmpegDetectedTimecodeFrameRateDisplayString(nullptr, nullptr, &wave, "00:00:00;00"), "29.97 fps");

    MVFFmpegWaveMetadataProbeResult bext;
    bext.bextDescription = "zSPEED=23.976ND\nzTAKE=3";
    EXPECT_EQ(MVFFmpegDetectedTimecodeRateValue(nullptr, nullptr, &bext), "23.976ND");
    // The raw value keeps its ND suffix, while the display uses only the number. A missing
    // timecode is no obstacle.
    EXPECT_EQ(MVFFmpegDetectedTimecodeFrameRateDisplayString(nullptr, nullptr, &bext, std::nullopt), "23.976 fps");
}

TEST(MVFFmpegTimecode, FrameRateDisplay)
{
    struct Case {
        const char* rate;
        const char* flag; // nullptr: none
        const char* timecode;
        std::optional<std::string> expected;
    };
    // A separate flag decides first, then a semicolon in the timecode, which even overrides NDF
    // inside the rate text. At 25 fps the semicolon has no effect, since DF belongs to rates such
    // as 29.97 and 59.94. A rate that is no number is shown as it stands, except n/a, which counts
    // as absent.
    const Case cases[] = {
        {"30000/1001", nullptr, "00:00:00;00", "29.97 fps DF"},
        {"30000/1001", nullptr, "00:00:00:00", "29.97 fps"},
        {"29.97 NDF", nullptr, "00:00:00;00", "29.97 fps DF"},
        {"29.97", "NDF", "00:00:00;00", "29.97 fps"},
        {"29.97", "DROP FRAME", "00:00:00:00", "29.97 fps DF"},
        {"25", nullptr, "00:00:00;00", "25 fps"},
        {"59.94", nullptr, "00:00:00;00", "59.94 fps DF"},
        {"NTSC", nullptr, "00:00:00:00", "NTSC fps"},
        {"n/a", nullptr, "00:00:00:00", std::nullopt},
        {"29.97 NON DROP FRAME", nullptr, "00:00:00:00", "29.97 fps"},
    };
    for (const Case& c : cases) {
        const Tags tags{{"timecode_rate", c.rate}};
        // av_dict_set treats a null value as a request to delete, so a case without a flag gets an
        // empty text here and its list is then not passed at all.
        const Tags flagTags{{"drop_frame", c.flag != nullptr ? c.flag : ""}};
        const AVDictionary* container = c.flag != nullptr ? flagTags.get() : nullptr;
        EXPECT_EQ(
            MVFFmpegDetectedTimecodeFrameRateDisplayString(tags.get(), container, nullptr, c.timecode), c.expected)
            << c.rate << " / " << (c.flag ? c.flag : "-") << " / " << c.timecode;
    }
}

TEST(MVFFmpegTimecode, ParsingAndFormatting)
{
    double seconds = -1;
    // Outer blanks are dropped and a comma works as the decimal point: 10 * 3600 + 0.5 = 36000.5.
    EXPECT_TRUE(MVFFmpegParseWallClockTimecodeString(" 10:00:00,5 ", &seconds));
    EXPECT_DOUBLE_EQ(seconds, 36000.5);
    // Timecodes with a frame field are refused here, so that frames are never read as part of the
    // seconds.
    EXPECT_FALSE(MVFFmpegParseWallClockTimecodeString("01:00:00;00", &seconds));
    EXPECT_FALSE(MVFFmpegParseWallClockTimecodeString("01:00:00:00", &seconds));
    EXPECT_FALSE(MVFFmpegParseWallClockTimecodeString("-1:00:00", &seconds));
    EXPECT_FALSE(MVFFmpegParseWallClockTimecodeString("01:00:inf", &seconds));

    int64_t frames = 0;
    std::string separator;
    EXPECT_TRUE(MVFFmpegParseFrameTimecodeString("01:00:00;00", 30, &frames, &separator));
    // One hour at 30 frames a second: 3600 * 30 = 108000.
    EXPECT_EQ(frames, 108000);
    EXPECT_EQ(separator, ";");
    EXPECT_FALSE(MVFFmpegParseFrameTimecodeString("1:00:00:00", 30, &frames, nullptr)); // 10 characters
    EXPECT_FALSE(MVFFmpegParseFrameTimecodeString("01:00:00:00", 0, &frames, nullptr));
    // These hours would need about 1.08e21 frames, far beyond int64_t, and are refused instead of
    // wrapping round.
    EXPECT_FALSE(MVFFmpegParseFrameTimecodeString("9999999999999999:00:00:00", 30, &frames, nullptr));
    EXPECT_TRUE(MVFFmpegParseFrameTimecodeString("00:75:99:01", 25, &frames, nullptr)); // fields are not capped at 59
    EXPECT_EQ(frames, (75 * 60 + 99) * 25 + 1);

    // 90061 s are 25 h, 1 min and 1 s. Hours do not wrap at 24, and the 0.0004 s vanish in
    // rounding to milliseconds.
    EXPECT_EQ(MVFFmpegFormattedClockTimecodeFromSeconds(90061.0004), "25:01:01.000");
    EXPECT_EQ(MVFFmpegFormattedClockTimecodeFromSeconds(-3), "00:00:00.000");
    // 108299 is one frame short of 01:00:10:00. Without a separator a colon is used.
    EXPECT_EQ(MVFFmpegFormattedFrameTimecodeFromFrames(108299, 30, std::nullopt), "01:00:09:29");
    // Negative frames count as zero, and a rate of 0 must not lead to a division.
    EXPECT_EQ(MVFFmpegFormattedFrameTimecodeFromFrames(-4, 0, ";"), "00:00:00;00");

    EXPECT_EQ(MVFFmpegTimecodeRangeFromSampleReference("48000", 0, 1), std::nullopt);
    // A negative duration counts as zero, so the end never comes before the start.
    EXPECT_EQ(MVFFmpegTimecodeRangeFromSampleReference("48000", 48000, -2), "00:00:01.000 → 00:00:01.000");
}

TEST(MVFFmpegTimecode, RateTextsAndNumbers)
{
    const MVFFmpegParsedTimecodeRate ntsc = MVFFmpegParseTimecodeRateMetadataValue("30000 / 1001");
    EXPECT_TRUE(ntsc.hasRate);
    EXPECT_NEAR(ntsc.rate, 29.97002997, 1e-8);
    EXPECT_FALSE(ntsc.hasDropFrameHint);
    const MVFFmpegParsedTimecodeRate df = MVFFmpegParseTimecodeRateMetadataValue("29.97 DF");
    EXPECT_DOUBLE_EQ(df.rate, 29.97);
    EXPECT_TRUE(df.hasDropFrameHint);
    EXPECT_TRUE(df.dropFrame);
    // In a rate the comma ends the number, unlike in the clock times above, where it is a decimal
    // point.
    EXPECT_DOUBLE_EQ(MVFFmpegParseTimecodeRateMetadataValue("29,97").rate, 29);
    EXPECT_FALSE(MVFFmpegParseTimecodeRateMetadataValue("n/a").hasRate);

    EXPECT_EQ(MVFFmpegNominalFramesPerSecondFromMetadataValue("23.98"), 24);
    EXPECT_EQ(MVFFmpegNominalFramesPerSecondFromMetadataValue("29.97"), 30);
    EXPECT_EQ(MVFFmpegNominalFramesPerSecondFromMetadataValue("48"), 48);
    // 0 means that there is no nominal rate; MVFFmpegParseFrameTimecodeString refuses that value.
    EXPECT_EQ(MVFFmpegNominalFramesPerSecondFromMetadataValue("12.5"), 0);
    EXPECT_EQ(MVFFmpegNominalFramesPerSecondFromMetadataValue(std::nullopt), 0);

    bool drop = false;
    // The result tells whether a hint was found, the out parameter which one. NON-DROP FRAME also
    // contains DROP FRAME, so the longer form has to win.
    EXPECT_TRUE(MVFFmpegResolveDropFrameHintFromString("NON-DROP FRAME", &drop));
    EXPECT_FALSE(drop);
    EXPECT_TRUE(MVFFmpegResolveDropFrameHintFromString("29.97-df", &drop));
    EXPECT_TRUE(drop);
    EXPECT_FALSE(MVFFmpegResolveDropFrameHintFromString("29.97", &drop));

    double value = 0;
    EXPECT_TRUE(MVFFmpegScanDouble(" 30000/1001 ", &value));
    // Beyond plain numbers and fractions, the scan refuses division by zero, nan and trailing
    // text, so a caller gets a finite value or none.
    EXPECT_FALSE(MVFFmpegScanDouble("1/0", &value));
    EXPECT_FALSE(MVFFmpegScanDouble("nan", &value));
    EXPECT_FALSE(MVFFmpegScanDouble("12abc", &value));
    EXPECT_TRUE(MVFFmpegScanDouble("-2.5e1", &value));
    EXPECT_DOUBLE_EQ(value, -25);

    EXPECT_EQ(MVFFmpegFormattedTrimmedDecimalString(25), "25");
    // Three decimals are kept at most and trailing zeros go: 29.970 becomes 29.97.
    EXPECT_EQ(MVFFmpegFormattedTrimmedDecimalString(29.97002997), "29.97");
    EXPECT_EQ(MVFFmpegFormattedTrimmedDecimalString(23.976), "23.976");
}
