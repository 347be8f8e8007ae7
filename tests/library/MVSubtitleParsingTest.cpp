/*
 * Checks the parsing functions on strings in memory, without files or decoding. It goes from small
 * pieces (times, integers, text cleaning, splitting into blocks) to the parsers built for SubRip,
 * WebVTT, LRC and ASS text. Malformed pieces are expected to be refused or skipped while the good
 * cues around them survive, so many samples mix both and then count what is left.
 */
#include <gtest/gtest.h>

#include <limits>

#include "library/MVSubtitleParsing.h"

namespace {

// An empty optional means that the parser has to refuse the text.
struct TimeCase {
    const char* text;
    std::optional<double> seconds;
};

// Takes a plain function pointer, so a parser with more parameters needs a wrapper such as the one
// below.
void expectTimes(const std::vector<TimeCase>& cases, std::optional<double> (*parse)(std::string_view))
{
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> parsed = parse(c.text);
        // Asserted first, so that the dereference below happens only when both sides hold a value.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_DOUBLE_EQ(*parsed, *c.seconds);
        }
    }
}

// Fixes the flag to true, which lets times without an hour part through; with false they are
// refused, as the end of the next test shows.
std::optional<double> clockTime(std::string_view text)
{
    return MVSubtitleParseClockTime(text, true);
}

} // namespace

TEST(MVSubtitleClockTime, ReadsHoursMinutesSecondsAndFractions)
{
    // Parts are added up from the right: 01:02:03,456 is 3600 + 120 + 3 + 0.456. Seconds above 59
    // are carried rather than refused, so 1:75 is 60 + 75 = 135. Spaces around the parts are
    // ignored, while a fourth part, a fourth fraction digit, an empty part or a number too large
    // to hold makes the whole time invalid.
    expectTimes(
        {
            {"01:02:03,456", 3723.456},
            {"00:01:02.5", 62.5},
            {"02:03.45", 123.45},
            {"2:3", 123.0},
            {"1:75", 135.0},
            {"00:12:34", 754.0},
            {" 00 : 01 . 5 ", 1.5},
            {"00:00:01.000", 1.0},
            {"12", std::nullopt},
            {"1:2:3:4", std::nullopt},
            {"00:01.1234", std::nullopt},
            {"00:01.", std::nullopt},
            {"-1:00", std::nullopt},
            {"00:01,2,3", std::nullopt},
            {"", std::nullopt},
            {"aa:bb", std::nullopt},
            {"1::2", std::nullopt},
            {"99999999999999999999:00", std::nullopt},
        },
        clockTime);
    // The same text is accepted in the table above, so the flag alone makes the difference.
    EXPECT_FALSE(MVSubtitleParseClockTime("02:03.45", false));
    EXPECT_DOUBLE_EQ(*MVSubtitleParseClockTime("1:02:03", false), 3723.0);
    EXPECT_DOUBLE_EQ(*MVSubtitleParseLRCTimestamp("01:02:03"), 3723.0);
}

TEST(MVSubtitleClockTime, ASSTimesNeedHoursAndCentiseconds)
{
    // Stricter than the clock times above: three parts are required, the fraction follows a point
    // and not a comma, and it has at most two digits. 0:00:01.5 still means half a second, not
    // five hundredths.
    expectTimes(
        {
            {"0:00:01.50", 1.5},
            {"0:00:01.5", 1.5},
            {"1:02:03", 3723.0},
            {"0:01:02.07", 62.07},
            {"0:00:01.500", std::nullopt},
            {"00:01.50", std::nullopt},
            {"0:00:01,50", std::nullopt},
            {"0:00:01.", std::nullopt},
            {"0:00:01.2.3", std::nullopt},
            {"", std::nullopt},
        },
        MVSubtitleParseASSClockTime);
}

TEST(MVSubtitleParseUnsignedInteger, AcceptsOneWholeNonNegativeNumber)
{
    EXPECT_EQ(MVSubtitleParseUnsignedInteger(" 42 "), 42);
    EXPECT_EQ(MVSubtitleParseUnsignedInteger("+7"), 7);
    // The sign is allowed as long as the value is not negative, so -0 passes where -3 does not.
    EXPECT_EQ(MVSubtitleParseUnsignedInteger("-0"), 0);
    EXPECT_FALSE(MVSubtitleParseUnsignedInteger("-3"));
    EXPECT_FALSE(MVSubtitleParseUnsignedInteger(""));
    EXPECT_FALSE(MVSubtitleParseUnsignedInteger("+"));
    // The whole text has to be the number; nothing is read from a valid beginning such as the 12
    // of "12ab".
    EXPECT_FALSE(MVSubtitleParseUnsignedInteger("4 2"));
    EXPECT_FALSE(MVSubtitleParseUnsignedInteger("12ab"));
    EXPECT_FALSE(MVSubtitleParseUnsignedInteger("1.5"));
}

TEST(MVSubtitleCueText, NormalizesLineBreaksAndTrims)
{
    // Four spellings of a line break become one newline each: CR LF, a lone CR, and the
    // two-character sequences of a backslash with N or n. The CR LF pair must count once, or a
    // blank line would appear.
    EXPECT_EQ(MVSubtitleNormalizedCueText("  a\r\nb\rc\\Nd\\ne  "), "a\nb\nc\nd\ne");
    // Only the two ends are trimmed; blank lines and indentation inside the text stay.
    EXPECT_EQ(MVSubtitleNormalizedCueText("a\n\n  b"), "a\n\n  b");
    // Unicode white space at the ends goes too: ideographic space, line separator.
    EXPECT_EQ(MVSubtitleNormalizedCueText("\u3000\u4E2D\u6587\u2028"), "\u4E2D\u6587");
    EXPECT_EQ(MVSubtitleTrimmedLine("\t x y \n"), "x y");
    EXPECT_EQ(MVSubtitleTrimmedLine(""), "");

    // The start is raised to 0 and the end then to the start, so a cue never runs backwards. The
    // text shows the order of cleaning: escapes turn into newlines first and are trimmed
    // afterwards, otherwise they would remain at both ends.
    const MVSubtitleCue cue(-1, -5, " \\Nhi\\N ");
    EXPECT_EQ(cue.startTime(), 0.0);
    EXPECT_EQ(cue.endTime(), 0.0);
    EXPECT_EQ(cue.text(), "hi");
    // NaN compares false with everything, so a simple comparison with 0 might let it through; it
    // has to end up as 0 as well.
    const MVSubtitleCue nanCue(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), "x");
    EXPECT_EQ(nanCue.startTime(), 0.0);
    EXPECT_EQ(nanCue.endTime(), 0.0);
}

TEST(MVSubtitleCueText, StripsTagsOfEachFormat)
{
    // Entities are left as they are; only the tags go.
    EXPECT_EQ(MVSubtitleCueTextByStrippingInlineTags("<i>Hello</i> &amp; <b>bye</b>"), "Hello &amp; bye");
    EXPECT_EQ(MVSubtitleCueTextByStrippingInlineTags("<v Roger>Hi <00:00:01.000>there"), "Hi there");
    // A closing bracket without an opening one is ordinary text.
    EXPECT_EQ(MVSubtitleCueTextByStrippingInlineTags("a > b"), "a > b");
    EXPECT_EQ(MVSubtitleCueTextByStrippingInlineTags("keep {\\an8}braces"), "keep {\\an8}braces");
    // An opening bracket that is not closed takes the rest of the text with it, and the space
    // before it is trimmed.
    EXPECT_EQ(MVSubtitleCueTextByStrippingInlineTags("cut <here"), "cut");
    EXPECT_EQ(MVSubtitleCueTextByStrippingInlineTags("<i></i>"), "");
    // Override blocks in braces are an ASS matter, which is why the inline stripper above leaves
    // them alone. Of the escapes, \\N becomes a line break and \\h stays as written.
    EXPECT_EQ(MVSubtitleCueTextByStrippingASSTags("{\\an8}Hello, world\\Nagain"), "Hello, world\nagain");
    EXPECT_EQ(MVSubtitleCueTextByStrippingASSTags("{\\k20}La{\\k30}la\\hla"), "Lala\\hla");
}

TEST(MVSubtitleSplitIntoBlocks, BlankLinesEndBlocksOnce)
{
    // Lines holding only spaces or tabs count as blank, and several in a row make no empty block.
    // Line endings are unified, but the spaces inside a block are kept: " b " is not trimmed.
    const std::vector<std::string> blocks = MVSubtitleSplitIntoBlocks("\n\na\r\n b \n  \n\t\nc\n");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "a\n b ");
    EXPECT_EQ(blocks[1], "c");
    EXPECT_TRUE(MVSubtitleSplitIntoBlocks(" \n ").empty());
}

TEST(MVSubtitleDocumentSRT, ReadsBlocksWithOrWithoutNumbers)
{
    // Covers both a missing number line and a missing final newline.
    for (const char* text : {"1\n00:00:01,000 --> 00:00:02,500\nHello\n", "00:00:01,000 --> 00:00:02,500\nHello"}) {
        SCOPED_TRACE(text);
        const std::vector<MVSubtitleCue> cues = MVParseIntervalSubtitleBlocks(text, false);
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_DOUBLE_EQ(cues[0].startTime(), 1.0);
        EXPECT_DOUBLE_EQ(cues[0].endTime(), 2.5);
        EXPECT_EQ(cues[0].text(), "Hello");
    }
}

TEST(MVSubtitleDocumentSRT, IgnoresCoordinatesAndCleansText)
{
    // Six blocks, of which three must survive. The third ends before it starts, the fourth has no
    // timing line and the fifth is empty once its tags are gone. A zero length is no reason to
    // drop a cue, and the coordinates after the end time are ignored.
    const std::string text
        = "1\r\n00:00:01.000 --> 00:00:02.000 X1:100 X2:200 Y1:10 Y2:20\r\n<i>Tom &amp; Jerry</i>\r\n"
          "\r\n"
          "2\n00:00:03,000 --> 00:00:04,000\nfirst\\Nsecond\n\n"
          "3\n00:00:05,000 --> 00:00:04,000\nbackwards\n\n"
          "4\nno timing here\ntext\n\n"
          "5\n00:00:06,000 --> 00:00:07,000\n<b></b>\n\n"
          "00:00:08,000 --> 00:00:08,000\nzero length\n";
    const std::vector<MVSubtitleCue> cues = MVParseIntervalSubtitleBlocks(text, false);
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_DOUBLE_EQ(cues[0].startTime(), 1.0);
    EXPECT_DOUBLE_EQ(cues[0].endTime(), 2.0);
    EXPECT_EQ(cues[0].text(), "Tom &amp; Jerry");
    EXPECT_EQ(cues[1].text(), "first\nsecond");
    EXPECT_EQ(cues[2].text(), "zero length");
    EXPECT_EQ(cues[2].startTime(), cues[2].endTime());
}

TEST(MVSubtitleDocumentVTT, SkipsHeaderNotesAndStyles)
{
    // The timing line inside the NOTE block must not produce a cue: the first line decides about
    // the whole block. In the last block "intro" is a cue identifier, and the settings after the
    // end time are not part of it.
    const std::string text = "WEBVTT\n\n"
                             "NOTE a comment\n00:00.000 --> 00:09.000\n\n"
                             "STYLE\n::cue { color: red }\n\n"
                             "intro\n00:01.000 --> 00:04.000 align:start position:10%\n<v Ann>Hi</v>\n";
    const std::vector<MVSubtitleCue> cues = MVParseIntervalSubtitleBlocks(text, true);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_DOUBLE_EQ(cues[0].startTime(), 1.0);
    EXPECT_DOUBLE_EQ(cues[0].endTime(), 4.0);
    EXPECT_EQ(cues[0].text(), "Hi");

    // A cue glued to the header line goes with the header.
    EXPECT_TRUE(MVParseIntervalSubtitleBlocks("WEBVTT\n00:01.000 --> 00:04.000\nHi", true).empty());
    // SubRip mode reads no header rule: that block is a numbered cue.
    EXPECT_EQ(MVParseIntervalSubtitleBlocks("WEBVTT\n00:01.000 --> 00:04.000\nHi", false).size(), 1u);
}

TEST(MVSubtitleDocumentLRC, TimeStampsTagsAndOpenEnds)
{
    // Ordered by time, the lyrics start at 10, 12.34, 20 and 3723 s, and a line with two stamps
    // gives two cues. The indented line is ignored because its stamp is not at the very start;
    // otherwise "Hello" would end at 16 s.
    const std::vector<MVSubtitleCue> cues = MVParseLRCCues("[ti:Song]\n[ar:Someone]\nplain line\n"
                                                           "[00:12.34]Hello\n"
                                                           "[00:10.00][00:20.00]Chorus\n"
                                                           "[00:15.00]\n"
                                                           " [00:16.00]indented\n"
                                                           "[01:02:03]late\\nline\n");
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_DOUBLE_EQ(cues[0].startTime(), 10.0);
    EXPECT_DOUBLE_EQ(cues[0].endTime(), 12.34);
    EXPECT_EQ(cues[0].text(), "Chorus");
    EXPECT_DOUBLE_EQ(cues[1].startTime(), 12.34);
    EXPECT_DOUBLE_EQ(cues[1].endTime(), 20.0); // the empty stamp at 15 s does not end it
    EXPECT_EQ(cues[1].text(), "Hello");
    EXPECT_DOUBLE_EQ(cues[2].startTime(), 20.0);
    EXPECT_DOUBLE_EQ(cues[2].endTime(), 3723.0);
    EXPECT_EQ(cues[2].text(), "Chorus");
    EXPECT_DOUBLE_EQ(cues[3].startTime(), 3723.0);
    // No later stamp exists to end the last lyric, so it gets the largest double as its end.
    EXPECT_EQ(cues[3].endTime(), std::numeric_limits<double>::max());
    EXPECT_EQ(cues[3].text(), "late\nline");
}

TEST(MVSubtitleDocumentLRC, PositiveOffsetShowsLyricsSooner)
{
    struct Case {
        const char* text;
        double start;
    };
    // The offset is in milliseconds and is subtracted: 10 s with +500 gives 9.5. It affects only
    // the lines after it, and its name must be in lower case. Digits followed by other characters
    // still count, so -20x moves the start to 10.02, while text without leading digits changes
    // nothing.
    const Case cases[] = {
        {"[offset:+500]\n[00:10.00]A\n", 9.5},
        {"[offset:500]\n[00:10.00]A\n", 9.5},
        {"[offset:-500]\n[00:10.00]A\n", 10.5},
        {"[offset: -500]\n[00:10.00]A\n", 10.5},
        {"[00:10.00]A\n[offset:500]\n", 10.0},
        {"[Offset:500]\n[00:10.00]A\n", 10.0},
        {"[offset:abc]\n[00:10.00]A\n", 10.0},
        {"[offset:-20x]\n[00:10.00]A\n", 10.02},
        // Out of range or overflowing offsets are refused and the running offset stays.
        {"[offset:99999999999]\n[00:10.00]A\n", 10.0},
        {"[offset:-99999999999999999999999]\n[00:10.00]A\n", 10.0},
        {"[offset:1000]\n[offset:9223372036854775807]\n[00:10.00]A\n", 9.0},
        // A negative start is raised to 0.
        {"[offset:20000]\n[00:10.00]A\n", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<MVSubtitleCue> cues = MVParseLRCCues(c.text);
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_DOUBLE_EQ(cues[0].startTime(), c.start);
    }

    // Both stamps of one line are shifted, and the first end follows the shifted second start: 20
    // - 0.5 = 19.5.
    const std::vector<MVSubtitleCue> chorus = MVParseLRCCues("[offset:+500]\n[00:10.00][00:20.00]Chorus");
    ASSERT_EQ(chorus.size(), 2u);
    EXPECT_DOUBLE_EQ(chorus[0].startTime(), 9.5);
    EXPECT_DOUBLE_EQ(chorus[0].endTime(), 19.5);
    EXPECT_DOUBLE_EQ(chorus[1].startTime(), 19.5);
}

TEST(MVSubtitleDocumentLRC, ManyStampsShareOneLyric)
{
    // A hostile line: 100,000 stamps before a 64 KiB lyric. Copying the lyric per stamp would
    // take 6.4 GB; shared, it is held once.
    std::string line;
    // The stamps are one second apart, without padding: 61 is written as [1:1] and the last one,
    // 99,999, as [1666:39]. The minutes therefore need more than two digits.
    for (int i = 0; i < 100'000; ++i) {
        line += "[" + std::to_string(i / 60) + ":" + std::to_string(i % 60) + "]";
    }
    line += std::string(64 * 1024, 'x');
    const std::vector<MVSubtitleCue> cues = MVParseLRCCues(line);
    ASSERT_EQ(cues.size(), 100'000u);
    // Compares addresses, not contents: equal text in separate copies would fail here.
    EXPECT_EQ(&cues.front().text(), &cues.back().text());
    EXPECT_DOUBLE_EQ(cues[1].startTime(), 1.0);
    // The lyric itself is kept to the cue's cap, with an ellipsis.
    EXPECT_EQ(cues[1].text(), std::string(MVSubtitleCueMaximumTextBytes, 'x') + "…");

    // Copies made for other times share the text too.
    const MVSubtitleCue moved = cues[0].withTimes(5, 2);
    EXPECT_EQ(&moved.text(), &cues[0].text());
    EXPECT_EQ(moved.startTime(), 5.0);
    // The requested end of 2 lies before the start, so it is raised to 5, the same rule that the
    // constructor applies.
    EXPECT_EQ(moved.endTime(), 5.0);
}

TEST(MVSubtitleDocumentLRC, ResolvesEntriesInTimeOrder)
{
    const MVSubtitleCue shared(0, 0, "a");
    // The entries come in out of order, and one cue object is used for two times. The zero times
    // inside the cues are placeholders: the number beside each cue gives its start, and the next
    // entry in time order gives its end.
    const std::vector<MVSubtitleCue> cues = MVSubtitleCuesByResolvingOpenEndedLRCEntries({
        {5.0, MVSubtitleCue(0, 0, "b")},
        {1.0, shared},
        {5.0, MVSubtitleCue(0, 0, "c")},
        {7.0, MVSubtitleCue(0, 0, "  ")},
        {9.0, shared},
    });
    // Five entries give four cues, because the one at 7 s has only white space and is not
    // returned.
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_EQ(cues[0].text(), "a");
    EXPECT_DOUBLE_EQ(cues[0].endTime(), 5.0);
    // Equal times keep file order; all but the last become empty intervals.
    EXPECT_EQ(cues[1].text(), "b");
    EXPECT_DOUBLE_EQ(cues[1].endTime(), 5.0);
    EXPECT_EQ(cues[2].text(), "c");
    EXPECT_DOUBLE_EQ(cues[2].endTime(), 7.0);
    // The emptied entry still ends the lyric before it; the stamps of one lyric share its text.
    EXPECT_EQ(&cues[3].text(), &cues[0].text());
    EXPECT_EQ(cues[3].endTime(), std::numeric_limits<double>::max());
    EXPECT_TRUE(MVSubtitleCuesByResolvingOpenEndedLRCEntries({}).empty());
}

TEST(MVSubtitleDocumentASS, ReadsEventsWithAndWithoutFormat)
{
    // Only the "Hello, world" line is a valid event. The others fail one by one: a line before the
    // events section, a comment, a start with three fraction digits, an end before the start, a
    // text that is empty after its tags are removed, and a line with too few fields.
    const std::string text = "[Script Info]\nTitle: x\n\n"
                             "[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n"
                             "Dialogue: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,outside events\n"
                             "[Events]\n"
                             "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                             "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,{\\an8}Hello, world\\Nagain\n"
                             "Comment: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,a comment\n"
                             "Dialogue: 0,0:00:04.000,0:00:05.00,Default,,0,0,0,,three digits\n"
                             "Dialogue: 0,0:00:06.00,0:00:05.00,Default,,0,0,0,,backwards\n"
                             "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,{\\pos(1,2)}\n"
                             "Dialogue: 0,0:00:06.00\n";
    const std::vector<MVSubtitleCue> cues = MVParseASSCues(text);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_DOUBLE_EQ(cues[0].startTime(), 1.0);
    EXPECT_DOUBLE_EQ(cues[0].endTime(), 3.5);
    // Text is the last column, so splitting stops there and the comma inside the sentence is kept.
    EXPECT_EQ(cues[0].text(), "Hello, world\nagain");

    // The Format line decides where the columns are: with three of them, the text begins after the
    // second comma. The section name is matched without regard to case.
    const std::vector<MVSubtitleCue> shortFormat
        = MVParseASSCues("[events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,Hi, there\n");
    ASSERT_EQ(shortFormat.size(), 1u);
    EXPECT_EQ(shortFormat[0].text(), "Hi, there");

    // Without a Format line the usual ten columns are assumed: the start is second, the end third
    // and the text tenth. The first field is not read as a number, so Marked=0 does no harm.
    const std::vector<MVSubtitleCue> noFormat
        = MVParseASSCues("[Events]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a, b, c\n");
    ASSERT_EQ(noFormat.size(), 1u);
    EXPECT_EQ(noFormat[0].text(), "a, b, c");
}
