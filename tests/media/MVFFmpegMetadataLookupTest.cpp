/*
 * Checks how text found in a media file becomes a title, an artist or a tempo. Small lookups read
 * FFmpeg tag lists, XML-like blocks and "key=value" lines, and return trimmed text or nullopt. The
 * tempo resolver asks these sources in a fixed order, tags first, and turns to the loop length and
 * file name last; 0 means no tempo. The last tests cover repeated titles and the limit on text
 * length.
 */
#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavutil/dict.h>
}

#include "media/MVFFmpegDecoderSupport.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVFFmpegTempoHint.h"
#include "platform/MVText.h"

namespace {

// A tag list that frees itself; entries keep the order they were set in.
class Tags {
public:
    // AV_DICT_MULTIKEY keeps a repeated key as a further entry instead of replacing the first.
    // FFmpeg copies both strings, so the pointers need to live only for the call. An empty list
    // leaves the dictionary null, which makes an empty Tags a test of null as well.
    Tags(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        for (const auto& [key, value] : entries) {
            av_dict_set(&m_dictionary, key, value, AV_DICT_MULTIKEY);
        }
    }
    ~Tags() { av_dict_free(&m_dictionary); }
    // Two copies would free the same dictionary twice, so copying is ruled out.
    Tags(const Tags&) = delete;
    Tags& operator=(const Tags&) = delete;
    const AVDictionary* get() const { return m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

// The other sources are silenced: no XML, no line text, no number in the name, an acid tempo of 0
// and a length of 100 s that suggests no loop. A non-zero result can therefore come only from the
// tags.
double tagTempo(const Tags& stream, const Tags& container)
{
    return MVFFmpegResolvedMetadataTempo(stream.get(), container.get(), {}, std::nullopt, "x.wav", 0, 100);
}

} // namespace

TEST(MVFFmpegMetadataLookup, TrimsAndSanitises)
{
    EXPECT_EQ(MVFFmpegTrimmedMetadataString(std::string(" \u3000 Take 1\r\n")), "Take 1");
    EXPECT_EQ(MVFFmpegTrimmedMetadataString(std::string(" ")), std::nullopt);
    EXPECT_EQ(MVFFmpegTrimmedMetadataString(std::nullopt), std::nullopt);
    // The explicit length of 8 is needed because a string built from the bare literal would stop
    // at the first NUL.
    EXPECT_EQ(MVFFmpegSanitizedMetadataCandidate(std::string(" Boom\0\0 ", 8)), "Boom");
    for (const char* placeholder : {"-", "\u2014", "N/A", " na ", "Unknown", "NONE"}) {
        EXPECT_EQ(MVFFmpegSanitizedMetadataCandidate(std::string(placeholder)), std::nullopt) << placeholder;
    }
    // A placeholder must be the whole value, so a name that merely begins with "None" is kept.
    EXPECT_EQ(MVFFmpegSanitizedMetadataCandidate(std::string("Nonesuch")), "Nonesuch");
}

TEST(MVFFmpegMetadataLookup, XMLElementValues)
{
    const std::string block = "<BWFXML><TRACK_LIST>\n"
                              "<TRACK><NAME>Boom</NAME><FUNCTION attr=\"1\">\n  L \n</function></TRACK>\n"
                              "< track ><name>n/a</name></ track >\n"
                              "<TRACK><NAME_EXTRA>x</NAME_EXTRA><Name>Lav</Name></TRACK>\n"
                              "</TRACK_LIST></BWFXML>";
    // Tag names match in any case and as whole names, so NAME_EXTRA is passed over. The "n/a" of
    // the second track is dropped, which leaves two values for three tracks.
    EXPECT_EQ(MVFFmpegCapturedIXMLTagValues(block, "name"), (std::vector<std::string>{"Boom", "Lav"}));
    EXPECT_EQ(MVFFmpegFirstIXMLTagValueInBlock(block, " FUNCTION "), "L");
    EXPECT_EQ(MVFFmpegCapturedIXMLTagValues(block, "track").size(), 3u);
    EXPECT_TRUE(MVFFmpegCapturedIXMLTagValues(block, "").empty());
    EXPECT_TRUE(MVFFmpegCapturedIXMLTagValues(std::nullopt, "NAME").empty());
    // A tag name is taken literally, not as a pattern.
    EXPECT_TRUE(MVFFmpegCapturedIXMLTagValues("<a.b>x</a.b><aXb>y</aXb>", "a.b") == std::vector<std::string>{"x"});
    // The underscore counts as a word character, so \b keeps TRACK_LIST out, and the slash keeps
    // closing tags out. Three opening tags remain.
    EXPECT_EQ(MVFFmpegMatchCountInString(block, "<\\s*track\\b"), 3u);
    // A pattern that does not compile counts as no match and does not throw.
    EXPECT_EQ(MVFFmpegMatchCountInString(block, "(unclosed"), 0u);
    EXPECT_EQ(MVFFmpegMatchCountInString(std::string(), "x"), 0u);
}

TEST(MVFFmpegMetadataLookup, FirstValueForTagNamesSearchesEverySegmentPerName)
{
    // The order of the names outranks the order of the segments: "tempo" is sought in both
    // segments before "bpm" is tried, so 120 wins although 96.0 comes first.
    const std::vector<std::string> segments = {"<BPM>96.0</BPM>", "<tempo>120</tempo>"};
    EXPECT_EQ(MVFFmpegFirstValueForXMLTagNames(segments, {"tempo", "bpm"}), "120");
    // Only the first element of a segment counts; a placeholder there passes to the next segment.
    EXPECT_EQ(
        MVFFmpegFirstValueForXMLTagNames({"<tempo>n/a</tempo><tempo>90</tempo>", "<tempo>100</tempo>"}, {"tempo"}),
        "100");
    EXPECT_EQ(MVFFmpegFirstValueForXMLTagNames({}, {"tempo"}), std::nullopt);
}

TEST(MVFFmpegMetadataLookup, LinePrefixedKeys)
{
    const std::vector<std::string> keys = {"tempo", "bpm"};
    EXPECT_EQ(MVFFmpegMetadataValueForLinePrefixedKeys(std::string("Tempo: 98\nbpm=100"), keys), "98");
    // "tempo 98" has no colon or equals sign and is skipped. The value starts after the first
    // separator, so a second equals sign stays in it.
    EXPECT_EQ(MVFFmpegMetadataValueForLinePrefixedKeys(std::string("tempo 98\r\nbpm=120=x"), keys), "120=x");
    EXPECT_EQ(MVFFmpegMetadataValueForLinePrefixedKeys(std::string("bpm: 120"), keys), "120");
    // The placeholder sends the search on to the next line, and U+2028 counts as a line break.
    EXPECT_EQ(MVFFmpegMetadataValueForLinePrefixedKeys(std::string("tempo=n/a\u2028BPM = 77"), keys), "77");
    // The key must be the whole text before the separator, so neither "sTEMPO" nor an empty key
    // matches.
    EXPECT_EQ(MVFFmpegMetadataValueForLinePrefixedKeys(std::string("sTEMPO=1\n=5"), keys), std::nullopt);
    EXPECT_EQ(MVFFmpegMetadataValueForLinePrefixedKeys(std::string("tempo=1"), {}), std::nullopt);

    // The stream's comment holds no tempo, yet it hides the container's comment, so tempo=101 is
    // passed over and the description gives 99. With a null stream the container's comment is read
    // and gives 101.
    Tags stream{{"comment", "nothing here"}};
    Tags container{{"comment", "x\ntempo=101"}, {"description", "bpm=99"}};
    EXPECT_EQ(MVFFmpegMetadataValueForLinePrefixedKeysInMetadataEntries(
                  stream.get(), container.get(), {"comment", "description"}, keys),
        "99");
    EXPECT_EQ(
        MVFFmpegMetadataValueForLinePrefixedKeysInMetadataEntries(nullptr, container.get(), {"comment"}, keys), "101");
}

TEST(MVFFmpegMetadataLookup, TagListsByKeyAndToken)
{
    Tags tags{{"sort_bpm", "90"}, {"Tempo (BPM)", "124"}, {"BPM", " 128 "}};
    EXPECT_EQ(MVFFmpegMetadataValueForExactKeys(tags.get(), {"bpm"}), "128");
    // Entries are tried in the order they were set. "sort_bpm" comes first but contains an
    // excluded token, so the second entry wins over the later BPM.
    EXPECT_EQ(MVFFmpegMetadataValueForKeyTokens(tags.get(), {"tempo", "bpm"}, {"sort"}), "124");
    EXPECT_EQ(MVFFmpegMetadataValueForExactKeys(nullptr, {"bpm"}), std::nullopt);

    // Tag-list lookups only trim: a placeholder is an ordinary value there.
    Tags placeholder{{"tempo", "n/a"}};
    EXPECT_EQ(MVFFmpegMetadataValueForExactKeys(placeholder.get(), {"TEMPO"}), "n/a");
}

TEST(MVFFmpegTempoHint, TagsInStreamAndContainer)
{
    Tags none{};
    EXPECT_EQ(tagTempo(Tags{{"BPM", " 128 "}}, none), 128);
    EXPECT_EQ(tagTempo(Tags{{"bpm_confidence", "0.9"}}, none), 0);
    EXPECT_EQ(tagTempo(Tags{{"sort_bpm", "90"}, {"Tempo (BPM)", "124"}}, none), 124);
    EXPECT_EQ(tagTempo(Tags{{"bpm", "100"}}, Tags{{"TBPM", "120"}}), 100);
    // An exact key in the container beats a key in the stream that only contains "bpm". When both
    // keys are exact, as in the line above, the stream wins.
    EXPECT_EQ(tagTempo(Tags{{"my_bpm", "100"}}, Tags{{"TBPM", "120"}}), 120);
    // The first exact entry ends the tag step even when it holds no number.
    EXPECT_EQ(tagTempo(Tags{{"tempo", "fast"}, {"tbpm", "128"}}, none), 0);
    EXPECT_EQ(tagTempo(Tags{{"tempo", "n/a"}, {"my_bpm", "99"}}, none), 0);
}

TEST(MVFFmpegTempoHint, LaterSources)
{
    // XML, then bext, then acid; a placeholder XML element counts as absent.
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(
                  nullptr, nullptr, {"<BPM>96.0</BPM>", "<tempo>120</tempo>"}, std::nullopt, "a.wav", 0, 100),
        120);
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(
                  nullptr, nullptr, {"<tempo>n/a</tempo>"}, std::string("Tempo: 98\nbpm=100"), "a.wav", 0, 100),
        98);
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(nullptr, nullptr, {}, std::nullopt, "a.wav", 140, 100), 140);
    // Loops: one candidate, or the file name confirmed by a candidate.
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(nullptr, nullptr, {}, std::nullopt, "loop.wav", 0, 8.0), 120);
    // Six seconds fit both 80 and 160, and without a further hint neither is chosen. A file name
    // with 160 settles it, while 150 is not a candidate and is ignored.
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(nullptr, nullptr, {}, std::nullopt, "loop.wav", 0, 6.0), 0);
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(nullptr, nullptr, {}, std::nullopt, "/x/Groove 160bpm.wav", 0, 6.0), 160);
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(nullptr, nullptr, {}, std::nullopt, "/x/Groove 150bpm.wav", 0, 6.0), 0);
    // A length of 100 s yields no candidate, so the number in the name has nothing to confirm it.
    EXPECT_EQ(MVFFmpegResolvedMetadataTempo(nullptr, nullptr, {}, std::nullopt, "Groove 160bpm.wav", 0, 100), 0);
}

TEST(MVFFmpegTempoHint, TempoNumbers)
{
    // The first number in the text counts, with a comma or a point as the decimal mark and digits
    // of other scripts accepted. Values must lie above 0 and at most 1000, so 1000 passes and 1200
    // gives 0.
    const std::pair<const char*, double> cases[] = {
        {"128 BPM", 128},
        {"120,5", 120.5},
        {"-96", 0},
        {"1200", 0},
        {"approx. 99", 99},
        {"+90", 90},
        {"1000", 1000},
        {"0", 0},
        {"", 0},
        {"\u0661\u0662\u0660", 120},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_DOUBLE_EQ(MVFFmpegParsedMetadataTempoValue(std::string(text)), value) << text;
    }
    EXPECT_EQ(MVFFmpegParsedMetadataTempoValue(std::nullopt), 0);
}

TEST(MVFFmpegTempoHint, LoopCandidates)
{
    EXPECT_EQ(MVFFmpegLoopTempoCandidatesFromDuration(8.0), (std::vector<int>{120}));
    // The tempo is beats * 60 / seconds: in 6 s, 8 beats give 80 and 16 give 160. For 8 s, 16
    // beats give 120, while the 60 and 240 of 8 and 32 beats are not offered.
    EXPECT_EQ(MVFFmpegLoopTempoCandidatesFromDuration(6.0), (std::vector<int>{80, 160}));
    EXPECT_EQ(MVFFmpegLoopTempoCandidatesFromDuration(10.0), (std::vector<int>{96, 192}));
    // Sixteen beats in 7.99 s are about 120.15, too far from a whole number. In 8.001 s they are
    // about 119.99, which rounds to 120.
    EXPECT_TRUE(MVFFmpegLoopTempoCandidatesFromDuration(7.99).empty());
    EXPECT_EQ(MVFFmpegLoopTempoCandidatesFromDuration(8.001), (std::vector<int>{120}));
    EXPECT_TRUE(MVFFmpegLoopTempoCandidatesFromDuration(33).empty());
    EXPECT_TRUE(MVFFmpegLoopTempoCandidatesFromDuration(0).empty());
    EXPECT_TRUE(MVFFmpegLoopTempoCandidatesFromDuration(std::nan("")).empty());
    EXPECT_EQ(MVFFmpegRoundedLoopTempoCandidate(INFINITY), 0);
}

TEST(MVFFmpegTempoHint, FileNameTempo)
{
    // The number must stand before a whole word "bpm", with spaces, hyphens or underscores around
    // it allowed. The limits are exclusive, so 60 and 240 give 0 just as 330 does.
    const std::pair<const char*, int> cases[] = {
        {"Loop_128bpm.wav", 128},
        {"Loop 128 BPM.aif", 128},
        {"Loop-128-bpm", 128},
        {"120 - bpm.wav", 120},
        {"kick 95bpm_v2.wav", 95},
        {"2023bpm.wav", 0},
        {"128bpms.wav", 0},
        {"330 bpm.wav", 0},
        {"track 60 bpm.wav", 0},
        {"240 bpm.wav", 0},
        {".wav", 0},
    };
    for (const auto& [name, tempo] : cases) {
        EXPECT_EQ(MVFFmpegFilenameTempoHint(std::string("/music/") + name), tempo) << name;
    }
}

TEST(MVFFmpegMetadataLookup, RepeatedTitleTagsShowTheFirstValue)
{
    // FFmpeg hands a tag that a file carries twice (Vorbis comments) over as "first;second".
    const std::pair<const char*, const char*> cases[] = {
        {"The Beast of Insanity;Beast of Insanity", "The Beast of Insanity"},
        {"周末见;周末見", "周末见"},
        {"A;B;C", "A"},
        {"Act I; Scene 2", "Act I; Scene 2"},
        {"Love ;Hate", "Love ;Hate"},
        {";Leading", ";Leading"},
        {"Trailing;", "Trailing;"},
        {"Plain title", "Plain title"},
    };
    // A join is recognised only by a semicolon with text directly on both sides. A space next to
    // it, or nothing before or after it, marks ordinary punctuation, and the title is kept whole.
    for (const auto& [joined, shown] : cases) {
        EXPECT_EQ(MVFFmpegFirstOfJoinedTagValues(joined), shown) << joined;
        // And the name a track gets from its tags.
        const Tags tags{{"title", joined}};
        AVFormatContext* none = nullptr;
        // A zeroed stream with only its metadata set is enough here. It borrows the dictionary,
        // which Tags still owns and frees. The const_cast only undoes the const added by get().
        AVStream stream{};
        stream.metadata = const_cast<AVDictionary*>(tags.get());
        EXPECT_EQ(MVFFmpegResolvedDisplayNameForURL("/music/file.ogg", &stream, none), shown) << joined;
    }
}

TEST(MVFFmpegMetadataLookup, TagTextIsBoundedOnACharacterBoundary)
{
    constexpr size_t kBound = MVFFmpegMetadataTextMaximumCharacters;
    auto repeat = [](const std::string& piece, size_t count) {
        std::string text;
        for (size_t index = 0; index < count; ++index) {
            text += piece;
        }
        return text;
    };
    // Counts the bytes that are not UTF-8 continuation bytes, those of the form 10xxxxxx. "é" has
    // two bytes and counts once.
    auto codePoints = [](const std::string& text) {
        size_t count = 0;
        for (const char byte : text) {
            count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
        }
        return count;
    };
    struct Case {
        std::string name;
        std::string text;
        size_t expectedCharacters;
    };
    // Before the bound, across it, and with the raw cut falling inside a 2-, 3- and 4-byte character.
    const std::vector<Case> cases = {
        {"short", "Night Drive", 11},
        {"exactly the bound", repeat("a", kBound), kBound},
        {"ASCII past the bound", repeat("a", 5 * kBound), kBound},
        {"two-byte", "a" + repeat("é", 3 * kBound), kBound},
        {"three-byte, raw cut inside one", "ab" + repeat("漢", 3 * kBound), kBound},
        {"four-byte, raw cut inside one", "abc" + repeat("😀", 2 * kBound), kBound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MVOptionalText decoded = MVFFmpegDecodedMetadataCString(c.text.c_str());
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(MVTextIsValidUTF8(*decoded));
        EXPECT_EQ(codePoints(*decoded), c.expectedCharacters);
        // Valid text of the right length could still be altered, so the result must also equal the
        // start of the original byte for byte.
        EXPECT_EQ(c.text.compare(0, decoded->size(), *decoded), 0) << "not a prefix of the tag";
    }

    // The lookups see the bounded text.
    const std::string longTitle = repeat("Title ", 100000);
    Tags tags({{"title", longTitle.c_str()}, {"artist", longTitle.c_str()}});
    const MVOptionalText title = MVFFmpegMetadataValueForExactKeys(tags.get(), {"title"});
    ASSERT_TRUE(title);
    // At most the bound, not exactly it, because trimming can remove a space left at the cut.
    EXPECT_LE(codePoints(*title), kBound);
    const MVOptionalText artist = MVFFmpegMetadataValueForKeyTokens(tags.get(), {"artist"}, {});
    ASSERT_TRUE(artist);
    EXPECT_LE(codePoints(*artist), kBound);

    // The limit counts characters and not bytes: 2 keeps both three-byte characters, six bytes in
    // all.
    EXPECT_EQ(MVFFmpegMetadataTextPrefix("漢字ab", 2), "漢字");
    EXPECT_EQ(MVFFmpegMetadataTextPrefix("漢字ab", 0), "");
    EXPECT_EQ(MVFFmpegMetadataTextPrefix("漢字ab", 10), "漢字ab");
}
