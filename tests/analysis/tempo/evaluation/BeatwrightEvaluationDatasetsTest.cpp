/*
 * Checks how dataset entries for tempo evaluation are built, either from a folder listing or from
 * a JSON manifest. Both routes read a file name for its meter, tempo and variant, keep audio files
 * and hand back a sorted list, and the manifest route first works out a path for each item.
 * Failures come back as an empty list plus an MVError, so the tests look at both. The helpers
 * write manifests into temporary folders and reduce results to key or name lists, which makes one
 * comparison cover content and order together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/tempo/evaluation/BeatwrightEvaluationDatasets.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Keys come back in iteration order, so comparing them with a vector also pins the order of the
// object. The expected lists are not alphabetical ("targetMeter" stands before "targetBPM"), so an
// object that sorts its keys would fail.
std::vector<std::string> keysOf(const BeatwrightJSON& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

std::vector<std::string> namesOf(const BeatwrightJSON& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.value("fileName", std::string("<none>")));
    }
    return names;
}

// A manifest file in a new folder; returns its URL.
MVURL writeManifest(const BeatwrightJSON& manifest, const std::string& prefix = "dataset-manifest")
{
    const fs::path folder = MVTest::makeTemporaryDirectory(prefix);
    const fs::path path = folder / "manifest.json";
    MVTest::writeFileText(path, manifest.dump());
    return MVURL::fileURLWithPath(path.string());
}

// Runs a manifest through a real file, because the function under test takes a URL and not parsed
// JSON. Callers that look only at the entries leave the error pointer null.
BeatwrightJSON entriesOf(const BeatwrightJSON& manifest, MVError* error = nullptr)
{
    return BeatwrightDatasetEntriesForManifestURL(writeManifest(manifest), error);
}

} // namespace

TEST(BeatwrightEvaluationDatasets, GroundTruthComesFromTheWholeFileName)
{
    struct Case {
        const char* name;
        int64_t meter;
        const char* display;
        double bpm;
        int64_t variant;
        int64_t hasVariant;
    };
    // In "三96.5(2).mp3" the first character gives meter 3, then come tempo 96.5 and variant 2.
    // "(0)" shows that the two variant fields are separate: the index is raised to 1, while
    // hasVariant is still 1 because the brackets are there.
    const Case cases[] = {
        {"四128.wav", 4, "4/4", 128, 1, 0},
        {"三96.5(2).mp3", 3, "3/4", 96.5, 2, 1},
        {"三120(0).wav", 3, "3/4", 120, 1, 1},
        {"四141.25(1).FLAC", 4, "4/4", 141.25, 1, 1},
        // \d takes digits of every script; they count by their value.
        {"四１２８.wav", 4, "4/4", 128, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto truth = BeatwrightParseGroundTruth(c.name);
        ASSERT_TRUE(truth.has_value());
        EXPECT_EQ(keysOf(*truth),
            (std::vector<std::string>{"targetMeter", "targetMeterDisplay", "targetBPM", "variantIndex", "hasVariant"}));
        // Number types are checked apart from the values, since JSON numbers compare equal across
        // integer and float: a tempo stored as integer 128 would pass a plain comparison.
        EXPECT_TRUE((*truth)["targetMeter"].is_number_integer());
        EXPECT_EQ((*truth)["targetMeter"], c.meter);
        EXPECT_EQ((*truth)["targetMeterDisplay"], c.display);
        EXPECT_TRUE((*truth)["targetBPM"].is_number_float());
        EXPECT_DOUBLE_EQ((*truth)["targetBPM"].get<double>(), c.bpm);
        EXPECT_EQ((*truth)["variantIndex"], c.variant);
        EXPECT_TRUE((*truth)["hasVariant"].is_number_integer());
        EXPECT_EQ((*truth)["hasVariant"], c.hasVariant);
    }
    // Each name breaks the pattern in one place: text between tempo and extension, no meter
    // character, no tempo, no extension, text before the meter, a second decimal point, or a
    // numeral that is not an accepted meter. The pattern must cover the whole name, so a partial
    // match gives no truth at all.
    for (const char* name :
        {"四128.demo.wav", "4128.wav", "四.wav", "四128", "x四128.wav", "四128.5.6.wav", "五128.wav"}) {
        EXPECT_FALSE(BeatwrightParseGroundTruth(name).has_value()) << name;
    }
}

TEST(BeatwrightEvaluationDatasets, AudioIsKnownByItsExtensionInAnyCase)
{
    EXPECT_EQ(BeatwrightAudioExtensions(),
        (std::vector<std::string>{"mp3", "wav", "flac", "m4a", "aif", "aiff", "ogg", "aac"}));
    EXPECT_TRUE(BeatwrightIsAudioURL(MVURL::fileURLWithPath("/x/B.WAV")));
    EXPECT_TRUE(BeatwrightIsAudioURL(MVURL::fileURLWithPath("/x/song.Aiff")));
    EXPECT_FALSE(BeatwrightIsAudioURL(MVURL::fileURLWithPath("/x/a.txt")));
    // A file called "wav" has no extension; the word has to follow a dot.
    EXPECT_FALSE(BeatwrightIsAudioURL(MVURL::fileURLWithPath("/x/wav")));
    EXPECT_FALSE(BeatwrightIsAudioURL(std::nullopt));
}

TEST(BeatwrightEvaluationDatasets, FolderGivesItsOwnVisibleAudioFilesOnly)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("dataset-folder");
    MVTest::writeFileText(folder / "B.WAV", "x");
    MVTest::writeFileText(folder / "a.txt", "x");
    MVTest::writeFileText(folder / ".hidden.wav", "x");
    // The subfolder holds a name that would parse perfectly, so its absence proves the listing
    // does not descend. The directory "folder.wav" has an audio extension and must be dropped for
    // being a directory.
    fs::create_directories(folder / "sub");
    MVTest::writeFileText(folder / "sub" / "四120.wav", "x");
    fs::create_directories(folder / "folder.wav");

    MVError error;
    const auto entries = BeatwrightDatasetEntriesForFolderURL(MVURL::fileURLWithPath(folder.string(), true), &error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(error.domain.empty());
    // "B.WAV" carries no meter or tempo, so the entry has the two file keys and no truth keys, not
    // even null ones.
    EXPECT_EQ(keysOf(entries[0]), (std::vector<std::string>{"filePath", "fileName"}));
    EXPECT_EQ(entries[0]["fileName"], "B.WAV");
    EXPECT_EQ(entries[0]["filePath"], (folder / "B.WAV").string());
}

TEST(BeatwrightEvaluationDatasets, FolderFailuresGiveAnEmptyListAndTheirError)
{
    MVError error;
    EXPECT_TRUE(BeatwrightDatasetEntriesForFolderURL(std::nullopt, &error).empty());
    EXPECT_EQ(error.domain, "com.morvane.beatwright");
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "无效的数据集目录。");

    // The error is reset before each call; otherwise the code left by the previous failure could
    // satisfy the next check.
    error = MVError();
    EXPECT_TRUE(BeatwrightDatasetEntriesForFolderURL(MVURL::URLWithString("https://example.org/set/"), &error).empty());
    EXPECT_EQ(error.code, 22);

    error = MVError();
    // The parent exists and the last component does not, so the system's own error comes through,
    // unlike the module's code 22 for a URL that is no local folder.
    const fs::path missing = MVTest::makeTemporaryDirectory("dataset-missing") / "nothing";
    EXPECT_TRUE(BeatwrightDatasetEntriesForFolderURL(MVURL::fileURLWithPath(missing.string(), true), &error).empty());
    EXPECT_EQ(error.domain, MVPOSIXErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
}

TEST(BeatwrightEvaluationDatasets, EntriesSortByTempoThenByNameWithDigitRunsByValue)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("dataset-sort");
    // The expected order has three levels: names without a tempo first, then rising tempo, then
    // the name. At tempo 90, 三 precedes 四, and "(2)" precedes "(10)" because 2 is less than 10;
    // comparing character by character would put "(10)" first.
    for (const char* name : {"四120.wav", "三90.wav", "track10.wav", "track2.wav", "四90(10).wav", "四90(2).wav"}) {
        MVTest::writeFileText(folder / name, "x");
    }
    const auto entries = BeatwrightDatasetEntriesForFolderURL(MVURL::fileURLWithPath(folder.string(), true));
    EXPECT_EQ(namesOf(entries),
        (std::vector<std::string>{
            "track2.wav", "track10.wav", "三90.wav", "四90(2).wav", "四90(10).wav", "四120.wav"}));

    // Sorting also has to cope with entries lacking fields. Without a tempo an entry goes before
    // 90, and of two such entries the one without a name goes before "c".
    BeatwrightJSON unsorted = BeatwrightJSON::array();
    unsorted.push_back({{"fileName", "a"}, {"targetBPM", 120.0}});
    unsorted.push_back({{"fileName", "b"}, {"targetBPM", 90.0}});
    unsorted.push_back({{"fileName", "c"}});
    unsorted.push_back(BeatwrightJSON::object());
    EXPECT_EQ(namesOf(BeatwrightSortedDatasetEntries(unsorted)), (std::vector<std::string>{"<none>", "c", "b", "a"}));
}

TEST(BeatwrightEvaluationDatasets, ManifestItemValuesOverrideTheNamesTruth)
{
    BeatwrightJSON manifest = {{"files",
        {
            {{"filePath", "/data/song.flac"}, {"targetBPM", "100"}, {"targetMeter", 3}},
            {{"filePath", "/data/四120.wav"}, {"variantIndex", 1}},
            {{"filePath", "/data/四121.wav"}, {"variantIndex", "3"}},
            {{"filePath", "/data/四122(4).wav"}, {"variantIndex", 0}},
            {{"filePath", "/data/six.wav"}, {"targetMeter", 6}, {"targetBPM", 87.5}},
            {{"filePath", "/data/x.wav"}, {"fileName", "三90.wav"}},
            {{"filePath", "/data/bad.wav"}, {"targetBPM", true}, {"targetMeter", "abc"}},
        }}};
    MVError error;
    const auto entries = entriesOf(manifest, &error);
    EXPECT_TRUE(error.domain.empty());
    ASSERT_EQ(entries.size(), 7u);
    // Looks entries up by name, because the result is sorted by tempo and does not follow the
    // manifest's order.
    const auto byName = [&](const std::string& name) {
        for (const auto& entry : entries) {
            if (entry["fileName"] == name) {
                return entry;
            }
        }
        ADD_FAILURE() << name;
        return BeatwrightJSON::object();
    };

    // "song.flac" says nothing about tempo, so its values come from the item alone: the text "100"
    // is read as a number, and the display text is derived from meter 3. No variant is given, so
    // no variant key is made up.
    const auto flac = byName("song.flac");
    EXPECT_EQ(flac["filePath"], "/data/song.flac");
    EXPECT_DOUBLE_EQ(flac["targetBPM"].get<double>(), 100);
    EXPECT_EQ(flac["targetMeter"], 3);
    EXPECT_EQ(flac["targetMeterDisplay"], "3/4");
    EXPECT_FALSE(flac.contains("variantIndex"));

    // For a variant given by the item, hasVariant tells whether the index is above 1: 1 gives 0,
    // and 3 gives 1. In the third file the item's 0 replaces the 4 from the name and is raised to
    // 1, which leaves hasVariant at 0.
    EXPECT_EQ(byName("四120.wav")["variantIndex"], 1);
    EXPECT_EQ(byName("四120.wav")["hasVariant"], 0);
    EXPECT_EQ(byName("四121.wav")["variantIndex"], 3);
    EXPECT_EQ(byName("四121.wav")["hasVariant"], 1);
    EXPECT_EQ(byName("四122(4).wav")["variantIndex"], 1);
    EXPECT_EQ(byName("四122(4).wav")["hasVariant"], 0);

    EXPECT_EQ(byName("six.wav")["targetMeter"], 6);
    // The meter number is kept as given, but the display text for 6 is "4/4"; of the meters used
    // here only 3 shows as "3/4".
    EXPECT_EQ(byName("six.wav")["targetMeterDisplay"], "4/4");
    // The truth of the item's own name, not of the file's.
    EXPECT_EQ(byName("三90.wav")["filePath"], "/data/x.wav");
    EXPECT_EQ(byName("三90.wav")["targetMeter"], 3);
    // A boolean is no number; a text that does not start with one reads as 0.
    EXPECT_FALSE(byName("bad.wav").contains("targetBPM"));
    EXPECT_EQ(byName("bad.wav")["targetMeter"], 0);
}

TEST(BeatwrightEvaluationDatasets, ManifestBaseFolderRules)
{
    const MVURL manifestURL = MVURL::fileURLWithPath("/sets/one/manifest.json");
    const BeatwrightJSON item = {{"relativePath", "a/b.wav"}};
    // A relative folder is taken from the manifest's own directory, "/sets/one", and never from
    // the working directory. An absolute folder ignores that directory, and "." and ".." steps are
    // resolved in the result.
    EXPECT_EQ(BeatwrightManifestResolvedFilePath(item, {{"folder", "audio"}}, manifestURL), "/sets/one/audio/a/b.wav");
    EXPECT_EQ(BeatwrightManifestResolvedFilePath(item, {{"folder", "/abs/./x/../y"}}, manifestURL), "/abs/y/a/b.wav");
    EXPECT_EQ(
        BeatwrightManifestResolvedFilePath(item, {{"relativeFolder", "../two"}}, manifestURL), "/sets/two/a/b.wav");
    // A relative file path and a relative path with no base folder: the item cannot be placed.
    EXPECT_FALSE(
        BeatwrightManifestResolvedFilePath({{"filePath", "x.wav"}, {"relativePath", "y.wav"}}, {}, manifestURL));
    // "filePath" comes first; an absolute one needs no base.
    EXPECT_EQ(BeatwrightManifestResolvedFilePath(
                  {{"filePath", "c.wav"}, {"relativePath", "d.wav"}}, {{"folder", "audio"}}, manifestURL),
        "/sets/one/audio/c.wav");
    // Absolute paths are normalised as well: the doubled slash collapses.
    EXPECT_EQ(BeatwrightManifestResolvedFilePath({{"filePath", "/z//c.wav"}}, {}, manifestURL), "/z/c.wav");
    // A text key whose value is not a text counts as absent.
    EXPECT_FALSE(BeatwrightManifestBasePath({{"folder", 12}}, manifestURL));

    ::setenv("MORVANE_TEST_TEMPO_SET", "/env/set/", 1);
    // Both keys are present, so the result shows that the environment variable wins over "folder".
    // The trailing slash of its value is dropped.
    const BeatwrightJSON fromVariable = {{"folderEnvironmentVariable", "MORVANE_TEST_TEMPO_SET"}, {"folder", "audio"}};
    EXPECT_EQ(BeatwrightManifestBasePath(fromVariable, manifestURL), "/env/set");
    EXPECT_EQ(BeatwrightManifestResolvedFilePath(item, fromVariable, manifestURL), "/env/set/a/b.wav");
    ::unsetenv("MORVANE_TEST_TEMPO_SET");
    // A named variable that is unset gives no base, and then no item has a path, not even an
    // absolute one; "folder" is not consulted.
    EXPECT_FALSE(BeatwrightManifestBasePath(fromVariable, manifestURL));
    EXPECT_FALSE(BeatwrightManifestResolvedFilePath({{"filePath", "/abs/x.wav"}}, fromVariable, manifestURL));
}

TEST(BeatwrightEvaluationDatasets, ManifestBesideItsAudioFolder)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("dataset-beside");
    const fs::path path = folder / "manifest.json";
    // Of the three list elements only the object yields an entry; the text and the number are
    // skipped without spoiling the rest. No audio file is created, so an entry does not depend on
    // its file existing.
    MVTest::writeFileText(path,
        BeatwrightJSON({{"folder", "audio"}, {"files", {{{"relativePath", "a/b.wav"}}, "not an item", 12}}}).dump());
    const auto entries = BeatwrightDatasetEntriesForManifestURL(MVURL::fileURLWithPath(path.string()));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["filePath"], (folder / "audio" / "a" / "b.wav").string());
    EXPECT_EQ(entries[0]["fileName"], "b.wav");

    EXPECT_TRUE(entriesOf(
        {{"folderEnvironmentVariable", "MORVANE_TEST_UNSET_VARIABLE"}, {"files", {{{"filePath", "/abs/四120.wav"}}}}})
                    .empty());
    // The audio extension filter applies to manifest items as it does to folder listings.
    EXPECT_TRUE(entriesOf({{"files", {{{"filePath", "/abs/notes.txt"}}}}}).empty());
    EXPECT_TRUE(entriesOf({{"files", "not a list"}}).empty());
}

TEST(BeatwrightEvaluationDatasets, ManifestFailures)
{
    MVError error;
    EXPECT_TRUE(BeatwrightDatasetEntriesForManifestURL(std::nullopt, &error).empty());
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "无效的数据集 manifest 路径。");

    const fs::path folder = MVTest::makeTemporaryDirectory("dataset-manifest-failures");
    error = MVError();
    EXPECT_TRUE(BeatwrightDatasetEntriesForManifestURL(MVURL::fileURLWithPath((folder / "none.json").string()), &error)
                    .empty());
    EXPECT_EQ(error.domain, MVPOSIXErrorDomain);
    EXPECT_EQ(error.code, ENOENT);

    // The text stops inside the list, so parsing fails. That is reported under another domain than
    // a missing file, which lets a caller tell the two apart.
    MVTest::writeFileText(folder / "broken.json", "{\"files\": [");
    error = MVError();
    EXPECT_TRUE(
        BeatwrightDatasetEntriesForManifestURL(MVURL::fileURLWithPath((folder / "broken.json").string()), &error)
            .empty());
    EXPECT_EQ(error.domain, MVCocoaErrorDomain);
    EXPECT_EQ(error.code, 3840);

    // An empty file and a top level that is not an object are no error.
    for (const char* text : {"", "[1, 2]"}) {
        MVTest::writeFileText(folder / "quiet.json", text);
        error = MVError();
        EXPECT_TRUE(
            BeatwrightDatasetEntriesForManifestURL(MVURL::fileURLWithPath((folder / "quiet.json").string()), &error)
                .empty());
        // An empty list alone therefore does not signal failure; the error's domain has to be
        // looked at.
        EXPECT_TRUE(error.domain.empty()) << text;
    }
}
