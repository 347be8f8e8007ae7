/*
 * Checks what an item makes of the values it is created from, and how it ties itself to files on
 * disk. The signature tests write files with a known size and modification time and compare the
 * exact text. The normalisation tests pass bad numbers, labels, role keys and notes, both through
 * MVPlaylistItem::create and straight to the helper functions, so a rule can be traced from the
 * helper to the stored field. The location tests delete a managed copy to see the item fall back
 * to its source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemNormalization.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

MVURL fileURL(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string());
}

// Sets the access time and the modification time to the same instant. It returns void because
// ASSERT_EQ needs that, and a failure leaves just this helper, so the calling test goes on with
// the wrong time.
void setModificationTime(const fs::path& path, int64_t unixSeconds, int64_t nanoseconds)
{
    const timespec times[2] = {{unixSeconds, nanoseconds}, {unixSeconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Lets a test write a list of mixed kinds inline, which the overloads taking an MVValue must cope
// with.
MVValue array(std::initializer_list<MVValue> values)
{
    return MVValue(MVValue::Array(values));
}

} // namespace

// A signature is the size in bytes, the modification time in seconds since 2001-01-01 UTC with six
// decimals, and a tag, joined by bars. Here 1735689600 - 978307200 = 757382400, and 250000000 ns
// gives .250000. The fraction 0.25 is exact in binary, so the printed digits do not depend on
// rounding.
TEST(MVPlaylistItemSignature, SizeAndModificationTimeWithTheTag)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-signature");
    const fs::path file = folder / "a.wav";
    MVTest::writeFileBytes(file, std::vector<uint8_t>(1048576, 0x5A));
    // 2025-01-01 00:00:00.25 UTC.
    setModificationTime(file, 1735689600, 250000000);

    EXPECT_EQ(MVPlaylistItemResolvedMetadataSignatureForFileURL(fileURL(file)),
        std::optional<std::string>("1048576|757382400.250000|audio-metadata-v8"));
    EXPECT_EQ(MVPlaylistItem::metadataSignatureForFileURL(fileURL(file)),
        std::optional<std::string>("1048576|757382400.250000|audio-metadata-v8"));
    // A path with "." and ".." components names the same file.
    EXPECT_EQ(MVPlaylistItemResolvedMetadataSignatureForFileURL(
                  MVURL::fileURLWithPath((folder / "." / "sub" / ".." / "a.wav").string())),
        std::optional<std::string>("1048576|757382400.250000|audio-metadata-v8"));

    // A folder, a missing file, a web URL and no URL at all have no signature; the result is then
    // absent and not an empty string.
    EXPECT_EQ(
        MVPlaylistItemResolvedMetadataSignatureForFileURL(MVURL::fileURLWithPath(folder.string(), true)), std::nullopt);
    EXPECT_EQ(MVPlaylistItemResolvedMetadataSignatureForFileURL(fileURL(folder / "missing.wav")), std::nullopt);
    EXPECT_EQ(MVPlaylistItemResolvedMetadataSignatureForFileURL(MVURL::URLWithString("https://example.com/a.wav")),
        std::nullopt);
    EXPECT_EQ(MVPlaylistItemResolvedMetadataSignatureForFileURL(std::nullopt), std::nullopt);
}

TEST(MVPlaylistItemSignature, ChangesWithTheFileAndOnlyTheShortestInitializersComputeIt)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-signature");
    const fs::path file = folder / "a.wav";
    MVTest::writeFileBytes(file, std::vector<uint8_t>(10, 1));
    setModificationTime(file, 1735689600, 0);
    const std::optional<std::string> before = MVPlaylistItem::metadataSignatureForFileURL(fileURL(file));
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(*before, "10|757382400.000000|audio-metadata-v8");

    // The short form with a title, duration, playable flag and error message reads the file and
    // computes the signature itself.
    MVPlaylistItemPtr shortest = MVPlaylistItem::createWithFileURL(fileURL(file), "a", 1.0, true, std::nullopt);
    EXPECT_EQ(shortest->metadataSignature(), before);
    EXPECT_EQ(shortest->playbackChannelIndex(), MVNotFound);

    MVPlaylistItemArguments arguments;
    arguments.title = "a";
    // With an arguments value the signature is taken as given, and none was given, so it stays
    // absent although the file exists.
    MVPlaylistItemPtr longer = MVPlaylistItem::createWithFileURL(fileURL(file), arguments);
    EXPECT_EQ(longer->metadataSignature(), std::nullopt);

    // The managed copy decides when managed is asked for.
    const fs::path copy = folder / "copy.wav";
    std::filesystem::create_directories(copy.parent_path());
    // Both size and time differ from the source, 20 bytes and one second later, so the expected
    // text can belong to the copy alone.
    MVTest::writeFileBytes(copy, std::vector<uint8_t>(20, 1));
    setModificationTime(copy, 1735689601, 0);
    MVPlaylistItemPtr managed
        = MVPlaylistItem::create(fileURL(file), fileURL(copy), true, "a", 1.0, true, std::nullopt);
    EXPECT_EQ(managed->metadataSignature(), std::optional<std::string>("20|757382401.000000|audio-metadata-v8"));

    // The size stays at 10 bytes, so the changed time alone has to give a different signature.
    setModificationTime(file, 1735689700, 0);
    EXPECT_NE(MVPlaylistItem::metadataSignatureForFileURL(fileURL(file)), before);
}

TEST(MVPlaylistItemNormalization, DesignatedInitializerAppliesEveryRule)
{
    MVPlaylistItemArguments a;
    // The path is normalised on creation: "./" goes and "x/.." cancels out, which leaves
    // /music/a.wav.
    a.originalURL = MVURL::fileURLWithPath("/music/./x/../a.wav");
    a.bpm = -3;
    a.bpmAlgorithmVersion = "tempo-v2";
    // Confidences are brought into the range 0 to 1, so 1.7 becomes 1, and NaN becomes 0.
    a.bpmConfidence = 1.7;
    a.meterConfidence = std::numeric_limits<double>::quiet_NaN();
    a.sourceChannelCount = -2;
    a.sampleRate = -48000;
    a.bitDepth = 0;
    a.bitDepthKind = 2;
    a.bitRate = -1;
    a.channelCount = -6;
    // Just above the limit of 1000, and so discarded to 0 instead of being lowered to 1000.
    a.metadataTempo = 1000.5;
    a.detectedMeterNumerator = -4;
    a.preferredMeterNumerator = 3;
    // With a denominator of 0 there is no usable preferred meter, so meterWasOverridden is dropped
    // even though it is set.
    a.preferredMeterDenominator = 0;
    a.meterWasOverridden = true;
    // Kept as given: a negative channel index is not corrected the way negative counts are.
    a.playbackChannelIndex = -5;
    // The second 3 is a duplicate, and 0 and 9 lie outside the labels 1 to 7, which leaves 3, 5
    // and 7.
    a.finderLabelNumbers = {3, 5, 3, 0, 9, 7};

    MVPlaylistItemPtr item = MVPlaylistItem::create(a);
    EXPECT_EQ(item->originalURL()->path(), "/music/a.wav");
    EXPECT_FALSE(item->hasBPM());
    EXPECT_EQ(item->bpm(), 0);
    EXPECT_EQ(item->bpmAlgorithmVersion(), std::nullopt);
    EXPECT_EQ(item->bpmConfidence(), 1);
    EXPECT_EQ(item->meterConfidence(), 0);
    EXPECT_EQ(item->sourceChannelCount(), 0);
    EXPECT_EQ(item->sampleRate(), 0);
    EXPECT_EQ(item->bitDepth(), 0);
    EXPECT_EQ(item->bitDepthKind(), 0);
    EXPECT_EQ(item->bitRate(), 0);
    EXPECT_EQ(item->channelCount(), 0);
    EXPECT_EQ(item->metadataTempo(), 0);
    EXPECT_EQ(item->detectedMeterNumerator(), 0);
    EXPECT_FALSE(item->meterWasOverridden());
    EXPECT_EQ(item->playbackChannelIndex(), -5);
    EXPECT_EQ(item->finderLabelNumbers(), (std::vector<int64_t>{3, 5, 7}));
    EXPECT_TRUE(item->sourceChannelRoleKeys().empty());
    EXPECT_EQ(item->trackNote(), std::nullopt);
}

TEST(MVPlaylistItemNormalization, TempoConfidenceAndBitDepthTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double bpm;
        bool hasBPM;
        double storedBPM;
    };
    // A tempo must be finite and above zero. Anything else is stored as 0, which hasBPM reports as
    // no tempo, and the algorithm version is kept exactly when a tempo is.
    for (const Case& c :
        {Case{0, false, 0}, Case{-3, false, 0}, Case{inf, false, 0}, Case{nan, false, 0}, Case{120.5, true, 120.5}}) {
        MVPlaylistItemArguments a;
        a.originalURL = MVURL::fileURLWithPath("/a.wav");
        a.bpm = c.bpm;
        a.bpmAlgorithmVersion = "v";
        MVPlaylistItemPtr item = MVPlaylistItem::create(a);
        EXPECT_EQ(item->hasBPM(), c.hasBPM) << c.bpm;
        EXPECT_EQ(item->bpm(), c.storedBPM) << c.bpm;
        EXPECT_EQ(item->bpmAlgorithmVersion().has_value(), c.hasBPM) << c.bpm;
    }
    // Out-of-range confidences move to the nearer end, -0.2 to 0 and 1.7 to 1, while 0.4 is left
    // alone. These items have no URL, which create accepts.
    for (const auto& [given, stored] :
        std::vector<std::pair<double, double>>{{1.7, 1}, {-0.2, 0}, {nan, 0}, {0.4, 0.4}}) {
        MVPlaylistItemArguments a;
        a.bpmConfidence = given;
        a.meterConfidence = given;
        MVPlaylistItemPtr item = MVPlaylistItem::create(a);
        EXPECT_EQ(item->bpmConfidence(), stored) << given;
        EXPECT_EQ(item->meterConfidence(), stored) << given;
    }
    // The limit itself is allowed: 1000 stays 1000. Unlike a confidence, a value past the limit is
    // not pulled back but becomes 0.
    for (const auto& [given, stored] :
        std::vector<std::pair<double, double>>{{1000, 1000}, {1000.5, 0}, {-1, 0}, {inf, 0}}) {
        MVPlaylistItemArguments a;
        a.metadataTempo = given;
        EXPECT_EQ(MVPlaylistItem::create(a)->metadataTempo(), stored) << given;
    }
    // The counterpart of the case with bit depth 0: with a real depth of 32 the kind is kept.
    MVPlaylistItemArguments floatSamples;
    floatSamples.bitDepth = 32;
    floatSamples.bitDepthKind = 2;
    EXPECT_EQ(MVPlaylistItem::create(floatSamples)->bitDepthKind(), 2);

    MVPlaylistItemArguments overridden;
    overridden.preferredMeterNumerator = 3;
    overridden.preferredMeterDenominator = 4;
    overridden.meterWasOverridden = true;
    EXPECT_TRUE(MVPlaylistItem::create(overridden)->meterWasOverridden());
}

TEST(MVPlaylistItemNormalization, FinderLabels)
{
    // Text is accepted as a number where it can be read as one: "5" gives 5, and "x" is skipped
    // without spoiling the rest of the list.
    EXPECT_EQ(
        MVPlaylistItemNormalizedFinderLabelNumbers(array({3, "5", 3, 0, 9, "x", 7})), (std::vector<int64_t>{3, 5, 7}));
    // Leading whitespace and trailing words are ignored, so " 4 apples" gives 4. The real 6.9
    // loses its fraction and gives 6, and data is skipped.
    EXPECT_EQ(MVPlaylistItemNormalizedFinderLabelNumbers(array({2, 2, 8})), (std::vector<int64_t>{2}));
    EXPECT_EQ(MVPlaylistItemNormalizedFinderLabelNumbers(array({" 4 apples", 6.9, MVValue::Data{1}})),
        (std::vector<int64_t>{4, 6}));
    // The labels must come as an array. A lone 3 is not treated as a list of one.
    EXPECT_TRUE(MVPlaylistItemNormalizedFinderLabelNumbers(MVValue(MVValue::Dictionary{{"a", 1}})).empty());
    EXPECT_TRUE(MVPlaylistItemNormalizedFinderLabelNumbers(MVValue(3)).empty());
}

// Keys are trimmed, upper-cased and mapped from aliases such as FL to L. One unusable key empties
// the list, whereas a bad Finder label is merely skipped: role keys belong to channels by
// position, and leaving one out would shift those after it.
TEST(MVPlaylistItemNormalization, SourceChannelRoleKeysAreAllOrNothing)
{
    EXPECT_EQ(
        MVPlaylistItemNormalizedSourceChannelRoleKeys(array({" l ", "r\n"})), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(MVPlaylistItemNormalizedSourceChannelRoleKeys(array({"FL", "FR"})), (std::vector<std::string>{"L", "R"}));
    // Three ways to spoil a list that starts with a good key: a generic name, an empty string and
    // a number.
    EXPECT_TRUE(MVPlaylistItemNormalizedSourceChannelRoleKeys(array({"L", "CH2"})).empty());
    EXPECT_TRUE(MVPlaylistItemNormalizedSourceChannelRoleKeys(array({"L", ""})).empty());
    EXPECT_TRUE(MVPlaylistItemNormalizedSourceChannelRoleKeys(array({"L", 5})).empty());
    EXPECT_TRUE(MVPlaylistItemNormalizedSourceChannelRoleKeys(array({})).empty());
    EXPECT_TRUE(MVPlaylistItemNormalizedSourceChannelRoleKeys(MVValue("L")).empty());
    // The overload for plain strings treats an absent list like an empty one.
    EXPECT_TRUE(MVPlaylistItemNormalizedSourceChannelRoleKeys(std::optional<std::vector<std::string>>()).empty());
    EXPECT_EQ(MVPlaylistItemNormalizedSourceChannelRoleKeys(std::vector<std::string>{"l", "r", "c"}),
        (std::vector<std::string>{"L", "R", "C"}));
}

TEST(MVPlaylistItemNormalization, SourceChannelRoleKeysAreStableUnderASecondPass)
{
    // The dictionary reader stores its normalised keys without a second pass: that must be the
    // same as a second pass. Asked alternately, as a load does, every list keeps its own answer.
    const std::vector<std::vector<std::string>> lists = {{" l ", "r\n"}, {"FL", "FR", "FC", "LFE", "BL", "BR"},
        {"L", "R", "C", "LFE", "LRS", "RRS"}, {"L", "CH2"}, {"l", "r", "c"}, {}, {"W", "X", "Y", "Z"}};
    // Going through all the lists in turn, three times over, would expose an answer remembered
    // from the list before. The lists mix valid, rejected and empty ones.
    for (int round = 0; round < 3; ++round) {
        for (const std::vector<std::string>& keys : lists) {
            const std::vector<std::string> once = MVPlaylistItemNormalizedSourceChannelRoleKeys(keys);
            // Holds for rejected lists too, since an empty list normalises to an empty list.
            EXPECT_EQ(MVPlaylistItemNormalizedSourceChannelRoleKeys(once), once);
            // The same keys wrapped as values must give the same answer, so both overloads follow
            // one set of rules.
            MVValue::Array asValues(keys.begin(), keys.end());
            EXPECT_EQ(MVPlaylistItemNormalizedSourceChannelRoleKeys(MVValue(asValues)), once);
        }
    }
    // Pins a concrete answer after the loop, whose checks would also hold if each list came back
    // empty.
    EXPECT_EQ(MVPlaylistItemNormalizedSourceChannelRoleKeys(std::vector<std::string>{"FL", "FR"}),
        (std::vector<std::string>{"L", "R"}));
}

TEST(MVPlaylistItemNormalization, GenericRoleKeys)
{
    // Generic means CH followed by nothing but digits, after trimming and in either case. The last
    // entry uses an Arabic-Indic digit, so digits outside ASCII count as well.
    for (const char* generic : {"CH1", "ch12", " CH07 ", "CH\u0663"}) {
        EXPECT_TRUE(MVPlaylistItemRoleKeyLooksGeneric(generic)) << generic;
    }
    // CH without a digit, with a letter after it, or with a letter behind the digits is not
    // generic. Neither is the empty string; the list rule rejects that one separately.
    for (const char* specific : {"CH", "CHL", "CH1A", "C1", "", "L"}) {
        EXPECT_FALSE(MVPlaylistItemRoleKeyLooksGeneric(specific)) << specific;
    }
}

TEST(MVPlaylistItemNormalization, TrackNoteIsOneTrimmedLine)
{
    // Each line-breaking character becomes one space, and only then is the text trimmed at both
    // ends. That is why a carriage return plus line feed leaves two spaces.
    EXPECT_EQ(
        MVPlaylistItemNormalizedTrackNote(std::optional<std::string>("  a\nb  ")), std::optional<std::string>("a b"));
    EXPECT_EQ(MVPlaylistItemNormalizedTrackNote(std::optional<std::string>("first\r\nsecond  ")),
        std::optional<std::string>("first  second"));
    // The Unicode line separator, the next-line character and the form feed count as line breaks
    // too.
    EXPECT_EQ(MVPlaylistItemNormalizedTrackNote(std::optional<std::string>("a\u2028b\u0085c\fd")),
        std::optional<std::string>("a b c d"));
    // The ideographic space U+3000 is trimmed like ASCII whitespace. A note with nothing left
    // becomes absent, not empty.
    EXPECT_EQ(MVPlaylistItemNormalizedTrackNote(std::optional<std::string>(" \t\n\u3000 ")), std::nullopt);
    EXPECT_EQ(MVPlaylistItemNormalizedTrackNote(std::optional<std::string>()), std::nullopt);
    const MVValue number(3);
    // A value that is not text gives no note; the number 3 is not turned into "3".
    EXPECT_EQ(MVPlaylistItemNormalizedTrackNote(&number), std::nullopt);
    const MVValue text("x  y");
    // Spaces inside the note are kept as typed.
    EXPECT_EQ(MVPlaylistItemNormalizedTrackNote(&text), std::optional<std::string>("x  y"));
}

TEST(MVPlaylistItemLocations, ManagedCopyIsPlayedOnlyWhileItExists)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-item");
    const fs::path source = folder / "source.wav";
    const fs::path copy = folder / "managed" / "copy.wav";
    MVTest::writeFileBytes(source, {1, 2, 3});
    fs::create_directories(copy.parent_path());
    MVTest::writeFileBytes(copy, {1, 2, 3});

    // Managed is asked for without a URL for the copy, so the item is not managed and plays its
    // source.
    MVPlaylistItemPtr noCopy = MVPlaylistItem::create(fileURL(source), std::nullopt, true, "t", 1, true, std::nullopt);
    EXPECT_FALSE(noCopy->isManaged());
    EXPECT_EQ(noCopy->fileURL(), std::optional<MVURL>(fileURL(source)));

    MVPlaylistItemPtr managed
        = MVPlaylistItem::create(fileURL(source), fileURL(copy), true, "t", 1, true, std::nullopt);
    EXPECT_TRUE(managed->isManaged());
    EXPECT_EQ(managed->fileURL(), std::optional<MVURL>(fileURL(copy)));
    EXPECT_EQ(managed->resolvedFileURL(), std::optional<MVURL>(fileURL(copy)));

    // The same item object now answers differently, so fileURL looks at the disk when asked and
    // does not keep the choice made at creation.
    fs::remove(copy);
    EXPECT_EQ(managed->fileURL(), std::optional<MVURL>(fileURL(source)));
    EXPECT_EQ(managed->resolvedFileURL(), managed->resolvedOriginalURL());
    EXPECT_EQ(managed->resolvedOriginalURL(), std::optional<MVURL>(fileURL(source)));

    // A source that cannot be found resolves to its stored URL.
    MVPlaylistItemPtr missing = MVPlaylistItem::createWithFileURL(fileURL(folder / "gone.wav"), "g", 0, false, "gone");
    EXPECT_EQ(missing->resolvedOriginalURL(), std::optional<MVURL>(fileURL(folder / "gone.wav")));
    EXPECT_EQ(missing->metadataSignature(), std::nullopt);
}

// Creating an item merges the stored descriptor with what the file at the original URL yields, so
// what comes back need not be the descriptor passed in. The test repeats the merge on its own and
// compares the two results.
TEST(MVPlaylistItemLocations, DescriptorIsRefreshedFromTheFile)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-item");
    const fs::path source = folder / "source.wav";
    MVTest::writeFileBytes(source, {1, 2, 3});
    MVFileLocationDescriptor stored;
    stored.volumeName = "Old Disk";
    MVPlaylistItemArguments a;
    a.originalURL = fileURL(source);
    a.originalLocationDescriptor = stored;
    MVPlaylistItemPtr item = MVPlaylistItem::create(a);
    ASSERT_TRUE(item->originalLocationDescriptor().has_value());
    EXPECT_EQ(item->originalLocationDescriptor(), MVMergedFileLocationDescriptor(stored, fileURL(source)));
}
