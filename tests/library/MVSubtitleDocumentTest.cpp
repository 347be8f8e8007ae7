/*
 * Checks the loading of subtitle files and the search for the cue that covers a given time. Most
 * tests write a small file into a temporary folder, load it through the document class and inspect
 * either the error code or the first cues, so reading, decoding, parsing and sorting run together.
 * The lookup tests mostly build a document straight from cues, which lets them choose overlaps
 * that a file would make hard to read. The interface language is process-wide state: the test that
 * changes it sets it at its start and again at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

#include "foundation/MVLocalization.h"
#include "library/MVSubtitleDocument.h"
#include "support/MVTestSupport.h"

namespace {

// The name matters as much as the text, because its extension decides which parser the loader
// picks.
std::filesystem::path writeSubtitle(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = MVTest::makeTemporaryDirectory("morvane-subtitles") / name;
    MVTest::writeFileText(path, text);
    return path;
}

// Splits units by shifting rather than by copying memory, so the bytes do not depend on the byte
// order of the machine running the test. With the mark, U+FEFF comes out as FF FE in little-endian
// order and as FE FF in big-endian order.
std::vector<uint8_t> utf16(const std::u16string& text, bool littleEndian, bool withMark)
{
    std::vector<uint8_t> bytes;
    std::u16string all = withMark ? u"\uFEFF" + text : text;
    for (const char16_t unit : all) {
        const auto high = static_cast<uint8_t>(unit >> 8);
        const auto low = static_cast<uint8_t>(unit & 0xFF);
        bytes.push_back(littleEndian ? low : high);
        bytes.push_back(littleEndian ? high : low);
    }
    return bytes;
}

// Every sequence whole: lead bytes followed by as many continuation bytes as they announce.
bool validUTF8(const std::string& text)
{
    // The header has no step: the index moves by a whole sequence at the end of the body, and a
    // zero length has returned by then, so the loop always advances.
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits give the length: 0xE6, the lead byte of 歌, shifted right by 4 is 0xE, so
        // three bytes. A stray continuation byte such as 0x80 matches no pattern and gives 0.
        const size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6          ? 2
            : (lead >> 4) == 0xE          ? 3
            : (lead >> 3) == 0x1E         ? 4
                                          : 0;
        // This has to come before the inner loop, which reads up to i + length - 1 without
        // checking the end again.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

MVResult<std::shared_ptr<const MVSubtitleDocument>> load(const std::filesystem::path& path)
{
    return MVSubtitleDocument::documentWithFileURL(MVURL::fileURLWithPath(path.string()));
}

// Returns 0 after recording a failure when the load succeeds, so error() is not called on a good
// result and the test can carry on. This overload takes what a path cannot express: no URL at all,
// or one that names no file.
int64_t errorCode(const std::optional<MVURL>& url)
{
    const auto result = MVSubtitleDocument::documentWithFileURL(url);
    EXPECT_FALSE(result.ok());
    return result.ok() ? 0 : result.error().code;
}

int64_t errorCode(const std::filesystem::path& path)
{
    const auto result = load(path);
    EXPECT_FALSE(result.ok());
    return result.ok() ? 0 : result.error().code;
}

// One cue from 1.0 to 2.5 seconds, reused wherever a test needs content that would load under the
// right name.
const char* const kSRT = "1\n00:00:01,000 --> 00:00:02,500\nHello\n";

} // namespace

TEST(MVSubtitleDocument, RefusesWhatItCannotRead)
{
    // The content is valid SubRip, so only the extension can be the cause of the refusal.
    EXPECT_EQ(errorCode(writeSubtitle("notes.txt", kSRT)), MVSubtitleDocumentErrorUnsupportedFormat);
    EXPECT_EQ(errorCode(std::nullopt), MVSubtitleDocumentErrorUnsupportedFormat);
    // The address ends in .srt, so here it is being remote that counts and not the extension.
    EXPECT_EQ(errorCode(MVURL::URLWithString("https://example.com/a.srt")), MVSubtitleDocumentErrorUnsupportedFormat);
    EXPECT_EQ(errorCode(writeSubtitle("empty.srt", "")), MVSubtitleDocumentErrorEmptyFile);

    // Sixty-four zero bytes get past the check for an empty file and fail later, when no text can
    // be made of them.
    const std::filesystem::path nuls = MVTest::makeTemporaryDirectory("morvane-subtitles") / "nul.srt";
    MVTest::writeFileBytes(nuls, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(errorCode(nuls), MVSubtitleDocumentErrorUndecodableText);

    // The first block has two times but no arrow and the second has no times, so the text decodes
    // yet yields no cue.
    EXPECT_EQ(errorCode(writeSubtitle("no-arrows.srt", "1\n00:00:01,000 00:00:02,500\nHello\n\n2\nx\ny\n")),
        MVSubtitleDocumentErrorNoTimeline);
    // Without a blank line after WEBVTT the timing line belongs to the header block, which is
    // skipped whole.
    EXPECT_EQ(errorCode(writeSubtitle("glued.vtt", "WEBVTT\n00:01.000 --> 00:04.000\nHi\n")),
        MVSubtitleDocumentErrorNoTimeline);

    // A section without events is enough to check the rest of the error: its domain and a text to
    // show to the user.
    const auto result = load(writeSubtitle("x.ass", "[Events]\n"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, MVSubtitleDocumentErrorDomain);
    EXPECT_EQ(result.error().code, MVSubtitleDocumentErrorNoTimeline);
    EXPECT_FALSE(result.error().localizedDescription.empty());
}

TEST(MVSubtitleDocument, ErrorTextsFollowTheInterfaceLanguage)
{
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); // whatever a test before this one left
    const std::filesystem::path path = writeSubtitle("notes.txt", kSRT);
    EXPECT_EQ(load(path).error().localizedDescription, "不支持的字幕格式。");
    // The file is loaded again after the switch, so the new error takes its text under the new
    // language.
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    EXPECT_EQ(load(path).error().localizedDescription, "Unsupported subtitle format.");
    EXPECT_EQ(load(writeSubtitle("empty.srt", "")).error().localizedDescription, "Subtitle file is empty.");
    // The setting outlives this test, so leaving English here would change the error texts seen by
    // later ones.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVSubtitleDocument, ReportsTheReadErrorOfAMissingOrUnreadableFile)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-subtitles");
    const auto missing = load(folder / "missing.srt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, MVCocoaErrorDomain);
    EXPECT_EQ(missing.error().code, 260);
    // Asserted, not merely expected, since the next line dereferences the underlying error that
    // carries the system's errno.
    ASSERT_TRUE(missing.error().underlying);
    EXPECT_EQ(missing.error().underlying->code, ENOENT);

    // A folder with a subtitle extension passes the check on the name, so the failure must come
    // from the reading step.
    std::filesystem::create_directory(folder / "folder.srt");
    const auto directory = load(folder / "folder.srt");
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().domain, MVCocoaErrorDomain);

    // A FIFO would block a plain read for ever.
    ASSERT_EQ(::mkfifo((folder / "pipe.srt").c_str(), 0600), 0);
    // Nothing here opens the pipe for writing, so getting a result at all already shows that the
    // loader did not wait for data.
    const auto fifo = load(folder / "pipe.srt");
    ASSERT_FALSE(fifo.ok());
    EXPECT_EQ(fifo.error().domain, MVCocoaErrorDomain);
}

TEST(MVSubtitleDocument, RefusesFilesOverTheSizeCap)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-subtitles");
    std::string big(kSRT);
    // One byte over the cap. Padding with newlines adds no cue, which lets the same content serve
    // for the accepted case below.
    big.resize(MVSubtitleDocumentMaximumFileSize + 1, '\n');
    MVTest::writeFileText(folder / "big.srt", big);
    EXPECT_EQ(errorCode(folder / "big.srt"), MVSubtitleDocumentErrorFileTooLarge);

    // Exactly the cap is still accepted: the limit is inclusive.
    big.resize(MVSubtitleDocumentMaximumFileSize);
    MVTest::writeFileText(folder / "limit.srt", big);
    const auto limit = load(folder / "limit.srt");
    ASSERT_TRUE(limit.ok()) << limit.error().debugDescription();
    EXPECT_EQ((*limit)->cues().size(), 1u);
}

TEST(MVSubtitleDocument, AHugeCueLineKeepsItsStartAndEndsInAnEllipsis)
{
    // One cue of 15 MB in every format: parsed in one pass, kept at the cap, cut between
    // characters (a three-byte ideograph sits across the cap).
    std::string body;
    body.reserve(15 * 1024 * 1024);
    // Each round adds 13 bytes (two ideographs of three, a space, five letters, a space), so the
    // body ends at 15,728,648 bytes, 8 over the 15 MB mark. It has to stay below the file size
    // cap, or the loader would refuse the file before parsing it.
    while (body.size() < 15 * 1024 * 1024) {
        body += "歌词 lyric ";
    }
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"huge.srt", "1\n00:00:01,000 --> 00:00:04,000\n" + body + "\n"},
        {"huge.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\n" + body + "\n"},
        {"huge.lrc", "[00:01.00]" + body + "\n"},
        {"huge.ass",
            "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
            "Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,,"
                + body + "\n"},
    };
    for (const Case& c : cases) {
        const auto document = load(writeSubtitle(c.name, c.text));
        ASSERT_TRUE(document.ok()) << c.name << ": " << document.error().debugDescription();
        ASSERT_EQ((*document)->cues().size(), 1u) << c.name;
        const std::string& text = (*document)->cues()[0].text();
        // The 3 is the length of the ellipsis in UTF-8, which is added after the cut. The lower
        // bound leaves a few bytes for stepping back to a character boundary but catches a text
        // cut much too early.
        EXPECT_LE(text.size(), MVSubtitleCueMaximumTextBytes + 3) << c.name;
        EXPECT_GT(text.size(), MVSubtitleCueMaximumTextBytes - 16) << c.name;
        EXPECT_TRUE(text.starts_with("歌词 lyric 歌词")) << c.name;
        EXPECT_TRUE(text.ends_with("…")) << c.name;
        // Both ends could look right with half an ideograph left before the ellipsis; only a walk
        // over the whole text shows that.
        EXPECT_TRUE(validUTF8(text)) << c.name;
    }
}

TEST(MVSubtitleDocument, ChoosesTheParserByExtension)
{
    struct Case {
        const char* name;
        const char* text;
        const char* format;
    };
    // The samples describe the same cue in different formats, so one set of expectations serves
    // the whole table. A.SRT and a.Ssa show that case does not matter in the extension, and .irc
    // is read and reported as LRC.
    const Case cases[] = {
        {"A.SRT", kSRT, "SRT"},
        {"a.lrc", "[00:01.00]Hello", "LRC"},
        {"a.irc", "[00:01.00]Hello", "LRC"},
        {"a.vtt", "WEBVTT\n\n00:01.000 --> 00:02.500\nHello", "VTT"},
        {"a.ass", "[Events]\nDialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello", "ASS"},
        {"a.Ssa", "[Events]\nDialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello", "SSA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = load(writeSubtitle(c.name, c.text));
        ASSERT_TRUE(result.ok()) << result.error().debugDescription();
        EXPECT_EQ((*result)->formatName(), c.format);
        ASSERT_FALSE((*result)->cues().empty());
        EXPECT_DOUBLE_EQ((*result)->cues()[0].startTime(), 1.0);
        EXPECT_EQ((*result)->cues()[0].text(), "Hello");
    }
    // The content is never sniffed: SubRip text in a .lrc file has no lyrics.
    EXPECT_EQ(errorCode(writeSubtitle("wrong.lrc", kSRT)), MVSubtitleDocumentErrorNoTimeline);
}

TEST(MVSubtitleDocument, DecodesUnicodeAndLegacyBytes)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-subtitles");
    const std::u16string srt = u"1\r\n00:00:01,000 --> 00:00:02,500\r\n\u4F60\u597D Hello\r\n";
    // Used for the files without a mark. In ASCII text each UTF-16 unit has one zero byte, first
    // in big-endian order and second in little-endian order, so the bytes themselves still show
    // the order.
    const std::u16string latin = u"1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n";
    const std::u16string lyrics = u"[00:01.00]\u4F60\u597D Hello\r\n";
    struct File {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const File files[] = {
        {"le-mark.srt", utf16(srt, true, true), "\u4F60\u597D Hello"},
        {"be-mark.srt", utf16(srt, false, true), "\u4F60\u597D Hello"},
        // The mark must not hide the first time stamp of a lyrics file.
        {"le-mark.lrc", utf16(lyrics, true, true), "\u4F60\u597D Hello"},
        {"le-plain.srt", utf16(latin, true, false), "Hello"},
        {"be-plain.srt", utf16(latin, false, false), "Hello"},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        MVTest::writeFileBytes(folder / file.name, file.bytes);
        const auto result = load(folder / file.name);
        ASSERT_TRUE(result.ok()) << result.error().debugDescription();
        ASSERT_EQ((*result)->cues().size(), 1u);
        EXPECT_DOUBLE_EQ((*result)->cues()[0].startTime(), 1.0);
        EXPECT_EQ((*result)->cues()[0].text(), file.text);
    }

    // UTF-8 with its mark, a zero-width space and a no-break space; decomposed é composes.
    MVTest::writeFileText(folder / "mark.lrc", "\xEF\xBB\xBF[00:01.00]Caf\x65\xCC\x81\xE2\x80\x8B\xC2\xA0ok");
    const auto marked = load(folder / "mark.lrc");
    ASSERT_TRUE(marked.ok()) << marked.error().debugDescription();
    // The bytes 65 CC 81 (e and a combining acute) become C3 A9, the zero-width space E2 80 8B
    // disappears, and the no-break space C2 A0 turns into a plain space.
    EXPECT_EQ((*marked)->cues()[0].text(), "Caf\xC3\xA9 ok");

    // GBK bytes, as Chinese lyrics files often come: 设置 (settings).
    MVTest::writeFileText(folder / "gbk.lrc", "[00:01.00]\xC9\xE8\xD6\xC3");
    // These bytes cannot pass as UTF-8: C9 announces one continuation byte, but E8 is not one. The
    // loader has to fall back to a legacy encoding.
    const auto legacy = load(folder / "gbk.lrc");
    ASSERT_TRUE(legacy.ok()) << legacy.error().debugDescription();
    EXPECT_EQ((*legacy)->cues()[0].text(), "\u8BBE\u7F6E");
}

TEST(MVSubtitleDocument, SortsCuesByStartThenEnd)
{
    // The file order is c, b, a. Two cues start at 1 s, so the end decides between them: a ends at
    // 2 s and comes before b, which ends at 3 s.
    const auto result = load(writeSubtitle("order.srt",
        "00:00:05,000 --> 00:00:06,000\nc\n\n00:00:01,000 --> 00:00:03,000\nb\n\n"
        "00:00:01,000 --> 00:00:02,000\na\n"));
    ASSERT_TRUE(result.ok());
    const std::vector<MVSubtitleCue>& cues = (*result)->cues();
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].text(), "a");
    EXPECT_EQ(cues[1].text(), "b");
    EXPECT_EQ(cues[2].text(), "c");
}

TEST(MVSubtitleDocumentLookup, FindsTheCoveringCue)
{
    const MVSubtitleDocument document({MVSubtitleCue(1, 2, "a"), MVSubtitleCue(2, 3, "b")}, "SRT");
    struct Case {
        double time;
        int64_t index;
    };
    // Intervals include their start and exclude their end: 2.0 belongs to the second cue although
    // the first ends there, and 3.0 belongs to none. NaN and infinity must give a plain miss.
    const Case cases[] = {
        {2.0, 1},
        {1.999, 0},
        {1.0, 0},
        {3.0, MVNotFound},
        {0.5, MVNotFound},
        {-0.1, MVNotFound},
        {std::nan(""), MVNotFound},
        {std::numeric_limits<double>::infinity(), MVNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(document.cueIndexForTime(c.time), c.index);
    }
    // Set to a value that is neither a valid index nor the expected result, so the check proves
    // that a miss writes to it too.
    int64_t index = 7;
    EXPECT_EQ(document.cueForTime(5.0, &index), nullptr);
    EXPECT_EQ(index, MVNotFound);
    const MVSubtitleCue* cue = document.cueForTime(2.5, &index);
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cue->text(), "b");

    // With no cues there is nothing to search, and the lookup must still answer with a miss.
    const MVSubtitleDocument empty({}, "");
    EXPECT_EQ(empty.cueIndexForTime(0), MVNotFound);
    EXPECT_EQ(empty.formatName(), "");
}

TEST(MVSubtitleDocumentLookup, FindsOverlappingCues)
{
    // Sorted as a loaded document would be.
    const MVSubtitleDocument document(
        {MVSubtitleCue(0, 10, "long"), MVSubtitleCue(2, 3, "short"), MVSubtitleCue(4, 4, "empty"),
            MVSubtitleCue(4, 6, "middle"), MVSubtitleCue(12, 13, "after")},
        "ASS");
    struct Case {
        double time;
        int64_t index;
    };
    // Where several cues cover a time, the one that starts last wins: at 5.0 both "long" and
    // "middle" do, and the result is 3. Once the later cue is over, the search goes back to an
    // earlier one still running, so 3.0 gives 0. The cue from 4 to 4 covers no time, not even 4.0.
    const Case cases[] = {
        {5.0, 3},
        {2.5, 1},
        {3.0, 0},
        {1.0, 0},
        {4.0, 3},
        {6.0, 0},
        {9.99, 0},
        {10.0, MVNotFound},
        {12.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(document.cueIndexForTime(c.time), c.index);
    }

    // The nearest cue starting before 5 has already ended, so looking at that one alone would miss
    // the first, which runs to 10.
    const MVSubtitleDocument pair({MVSubtitleCue(0, 10, "first"), MVSubtitleCue(2, 3, "second")}, "ASS");
    EXPECT_EQ(pair.cueIndexForTime(5), 0);

    // Every time a brute-force scan finds covered is found too, and by a cue that covers it.
    std::vector<MVSubtitleCue> many;
    for (int i = 0; i < 200; ++i) {
        // Multiplying and taking the remainder scatters the cues the same way in each run. Starts
        // lie between 0 and 99.6 and lengths between 0 and 13, so no cue ends after 112.6 and the
        // scan to 115 passes them all. For i = 1 the cue runs from 94.0 to 100.0.
        const double start = (i * 7919 % 997) / 10.0;
        const double length = (i * 104729 % 131) / 10.0;
        many.emplace_back(start, start + length, "x");
    }
    // The cues are handed over out of order, and the index found is used on the original vector
    // below. That works only as long as this constructor keeps the order it is given.
    const MVSubtitleDocument unsorted(many, "ASS");
    for (double t = 0; t < 115; t += 0.05) {
        bool coveredByAny = false;
        for (const MVSubtitleCue& cue : many) {
            coveredByAny = coveredByAny || cue.covers(t);
        }
        const int64_t found = unsorted.cueIndexForTime(t);
        ASSERT_EQ(found != MVNotFound, coveredByAny) << t;
        if (found != MVNotFound) {
            ASSERT_TRUE(many[static_cast<size_t>(found)].covers(t)) << t;
        }
    }
}

TEST(MVSubtitleDocumentLookup, LastLyricLastsToTheEnd)
{
    // The first lyric ends where the second starts. The second has no successor, so it stays
    // current for any later time, even 1e12 seconds.
    const auto result = load(writeSubtitle("song.lrc", "[00:01.00]a\n[00:03.00]b"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ((*result)->cueIndexForTime(2.99), 0);
    EXPECT_EQ((*result)->cueIndexForTime(3.0), 1);
    EXPECT_EQ((*result)->cueIndexForTime(1e12), 1);
    EXPECT_EQ((*result)->cueIndexForTime(0.5), MVNotFound);
}
