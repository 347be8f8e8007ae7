/*
 * Checks how playlist items and playlists turn into dictionary records and back. Records are built
 * as MVValue dictionaries and fed to MVPlaylistItem::itemFromDictionary, which fills in defaults,
 * tolerates some values of another kind and reports through an out flag what it could not keep.
 * persistentRepresentation goes the other way and leaves out keys that have nothing to say. The
 * round-trip test joins both directions and compares by semantic equality, since reading gives a
 * new object. Tests that need real file sizes write into a temporary directory; the others use
 * paths that are not expected to exist.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemDictionary.h"
#include "library/MVPlaylistItemEditor.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

MVURL fileURL(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string());
}

// Taking an initializer list lets a test write a record inline, with each literal converted to
// MVValue in place.
MVValue dictionary(std::initializer_list<std::pair<const std::string, MVValue>> entries)
{
    return MVValue(MVValue::Dictionary(entries));
}

} // namespace

// Each reader also accepts some kinds beyond its own and falls back on the rest. The bool and
// integer readers fall back to the default the caller passes, the string reader to no value, and
// the double reader, which takes no default, to 0.0.
TEST(MVPlaylistItemDictionary, TypedReaders)
{
    const MVValue text120("120");
    const MVValue yes("YES");
    const MVValue no("no");
    const MVValue real(2.9);
    const MVValue data(MVValue::Data{1});
    EXPECT_EQ(MVPlaylistItemStringValue(&text120), std::optional<std::string>("120"));
    EXPECT_EQ(MVPlaylistItemStringValue(&real), std::nullopt);
    EXPECT_EQ(MVPlaylistItemStringValue(nullptr), std::nullopt);
    // The defaults are the opposite of the expected answers, so a reader that ignored the text and
    // fell back would fail here.
    EXPECT_TRUE(MVPlaylistItemBoolValue(&yes, false));
    EXPECT_FALSE(MVPlaylistItemBoolValue(&no, true));
    EXPECT_TRUE(MVPlaylistItemBoolValue(&data, true));
    EXPECT_FALSE(MVPlaylistItemBoolValue(nullptr, false));
    EXPECT_EQ(MVPlaylistItemIntegerValue(&text120, 7), 120);
    // The fraction is dropped, not rounded: 2.9 gives 2. Data has no integer reading, so the next
    // line gets the default 7.
    EXPECT_EQ(MVPlaylistItemIntegerValue(&real, 7), 2);
    EXPECT_EQ(MVPlaylistItemIntegerValue(&data, 7), 7);
    EXPECT_EQ(MVPlaylistItemDoubleValue(&text120), 120.0);
    EXPECT_EQ(MVPlaylistItemDoubleValue(&data), 0.0);
}

TEST(MVPlaylistItemDictionary, ReaderDefaultsAndTolerance)
{
    // "managedPath" without "managed" reads as managed; "managed" false keeps the copy's URL.
    MVPlaylistItemPtr managed = MVPlaylistItem::itemFromDictionary(
        dictionary({{"path", "/x/copy.flac"}, {"originalPath", "/x/y.flac"}, {"managedPath", "/lib/copy.flac"}}));
    ASSERT_TRUE(managed);
    EXPECT_TRUE(managed->isManaged());
    EXPECT_EQ(managed->managedURL()->path(), "/lib/copy.flac");
    // No title is stored, so a file name stands in: the copy's name for this managed item, the
    // original's name (y.flac) for the unmanaged one below.
    EXPECT_EQ(managed->title(), std::optional<std::string>("copy.flac"));
    EXPECT_TRUE(managed->isPlayable());
    // A record that names no channel reads as MVNotFound, because 0 would be a real channel index.
    EXPECT_EQ(managed->playbackChannelIndex(), MVNotFound);
    EXPECT_EQ(managed->errorMessage(), std::nullopt);

    MVPlaylistItemPtr unmanaged = MVPlaylistItem::itemFromDictionary(
        dictionary({{"originalPath", "/x/y.flac"}, {"managedPath", "/lib/copy.flac"}, {"managed", false}}));
    ASSERT_TRUE(unmanaged);
    EXPECT_FALSE(unmanaged->isManaged());
    EXPECT_EQ(unmanaged->managedURL()->path(), "/lib/copy.flac");
    EXPECT_EQ(unmanaged->title(), std::optional<std::string>("y.flac"));

    // An empty "originalPath" counts as missing, so the original URL comes from "path". The
    // signature stays absent because there is no file at that path to compute it from.
    MVPlaylistItemPtr fromPath
        = MVPlaylistItem::itemFromDictionary(dictionary({{"originalPath", ""}, {"path", "/x/y.flac"}}));
    ASSERT_TRUE(fromPath);
    EXPECT_EQ(fromPath->originalURL(), std::optional<MVURL>(MVURL::fileURLWithPath("/x/y.flac")));
    EXPECT_EQ(fromPath->metadataSignature(), std::nullopt);

    // Numbers and booleans stored as text are still understood: "120" becomes 120.0 and "NO"
    // becomes false, although playable defaults to true.
    MVPlaylistItemPtr tempo = MVPlaylistItem::itemFromDictionary(
        dictionary({{"path", "/x/y.flac"}, {"bpm", "120"}, {"bpmAlgorithmVersion", "v1"}, {"playable", "NO"}}));
    ASSERT_TRUE(tempo);
    EXPECT_TRUE(tempo->hasBPM());
    EXPECT_EQ(tempo->bpm(), 120.0);
    EXPECT_EQ(tempo->bpmAlgorithmVersion(), std::optional<std::string>("v1"));
    EXPECT_FALSE(tempo->isPlayable());

    // The algorithm version describes a tempo, so it is dropped when the stored bpm of 0 means
    // there is none.
    MVPlaylistItemPtr noTempo = MVPlaylistItem::itemFromDictionary(
        dictionary({{"path", "/x/y.flac"}, {"bpm", 0}, {"bpmAlgorithmVersion", "v1"}}));
    EXPECT_FALSE(noTempo->hasBPM());
    EXPECT_EQ(noTempo->bpmAlgorithmVersion(), std::nullopt);

    // One record with several faults still gives an item. The repeated label 2 is kept once and 8
    // is out of range, the generic key CH1 empties the role list, the line break in the note
    // becomes a space, the numeric title gives way to the file name, and "3.5" is parsed as a
    // duration.
    MVPlaylistItemPtr lists = MVPlaylistItem::itemFromDictionary(dictionary({{"path", "/x/y.flac"},
        {"finderLabelNumbers", MVValue::Array{2, 2, 8}}, {"sourceChannelRoleKeys", MVValue::Array{"CH1"}},
        {"trackNote", "first line\nsecond line"}, {"title", 42}, {"duration", "3.5"}, {"unknownKey", "ignored"}}));
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->finderLabelNumbers(), (std::vector<int64_t>{2}));
    EXPECT_TRUE(lists->sourceChannelRoleKeys().empty());
    EXPECT_EQ(lists->trackNote(), std::optional<std::string>("first line second line"));
    EXPECT_EQ(lists->title(), std::optional<std::string>("y.flac"));
    EXPECT_EQ(lists->duration(), 3.5);

    MVPlaylistItemPtr keyed = MVPlaylistItem::itemFromDictionary(
        dictionary({{"path", "/x/y.flac"}, {"sourceChannelRoleKeys", MVValue::Array{"l", "r"}}}));
    EXPECT_EQ(keyed->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));

    // An item needs a usable location. A value that is not a dictionary, two empty paths, and a
    // path that is a number with no "originalPath" beside it are all refused with a null item.
    EXPECT_FALSE(MVPlaylistItem::itemFromDictionary(MVValue("/x/y.flac")));
    EXPECT_FALSE(MVPlaylistItem::itemFromDictionary(dictionary({{"path", ""}, {"originalPath", ""}})));
    EXPECT_FALSE(MVPlaylistItem::itemFromDictionary(dictionary({{"path", 5}})));
}

// What the reader tells a store about a record it cannot keep as stored: a value of another kind
// than the writer's, a key no writer writes, a record it refuses. Values of the writer's kinds,
// and numbers of another numeric kind that keep their value, are kept as stored.
TEST(MVPlaylistItemDictionary, TellsWhenARecordHoldsWhatTheItemCannotKeep)
{
    // One key put into an otherwise valid record, and whether the reader must then report that the
    // item cannot hold the record as stored.
    struct Case {
        const char* key;
        MVValue value;
        bool incomplete;
    };
    // The first group loses nothing: the integer 3 is the same duration as 3.0, and 48000.0 is a
    // whole sample rate. In the second group something would be lost on the next write, such as
    // the half in 44100.5, the text form of "3.5", or the unknown descriptor key "shelf".
    const Case cases[] = {
        {"title", "Song", false},
        {"duration", 3, false},
        {"duration", 3.25, false},
        {"playable", 1, false},
        {"sampleRate", 48000.0, false},
        {"finderLabelNumbers", MVValue::Array{2, 3.0}, false},
        {"sourceChannelRoleKeys", MVValue::Array{"L", "R"}, false},
        {"originalLocationDescriptor", MVValue::Dictionary{{"volumeName", "Music"}, {"bookmarkData", MVValue::Data{1}}},
            false},
        {"path", 42, true},
        {"title", 42, true},
        {"trackNote", MVValue::Array{"cue"}, true},
        {"duration", "3.5", true},
        {"playable", "NO", true},
        {"sampleRate", 44100.5, true},
        {"bpm", MVValue::Dictionary{}, true},
        {"finderLabelNumbers", MVValue::Array{"2"}, true},
        {"finderLabelNumbers", 2, true},
        {"sourceChannelRoleKeys", MVValue::Array{1}, true},
        {"originalLocationDescriptor", MVValue::Dictionary{{"volumeName", 7}}, true},
        {"originalLocationDescriptor", MVValue::Dictionary{{"shelf", "3"}}, true},
        {"originalLocationDescriptor", "Music", true},
        {"rating", 5, true},
    };
    // Keys repeat in the table, so the trace adds the case's position, counted from 0. A failure
    // for the duration "3.5" is reported as case 11.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ", case " + std::to_string(number++));
        // The valid "originalPath" keeps the record readable whatever the case adds. Even the case
        // with "path" set to 42 must give an item and differ just in the flag.
        MVValue::Dictionary stored{{"originalPath", "/x/y.flac"}};
        stored[c.key] = c.value;
        // Reset for each case, so that a true left by an earlier one cannot pass for this one's
        // answer.
        bool incomplete = false;
        EXPECT_TRUE(MVPlaylistItem::itemFromDictionary(MVValue(stored), nullptr, &incomplete));
        EXPECT_EQ(incomplete, c.incomplete);
    }
    // A refused record must set the flag too, so a caller can tell from the flag alone that the
    // stored data was not taken over.
    for (const MVValue& refused : {MVValue("/x/y.flac"), dictionary({{"path", 5}})}) {
        bool incomplete = false;
        EXPECT_FALSE(MVPlaylistItem::itemFromDictionary(refused, nullptr, &incomplete));
        EXPECT_TRUE(incomplete);
    }
}

// An empty stored signature counts as missing. The record has a "managedPath" and no "managed"
// key, so it reads as managed and the copy is the file that gets measured.
TEST(MVPlaylistItemDictionary, MissingSignatureIsComputedFromTheFileThatDefaultsComeFrom)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-dictionary");
    // The sizes differ, 5 bytes against 9, so the signature shows which of the two files was used.
    MVTest::writeFileBytes(folder / "source.wav", std::vector<uint8_t>(5, 1));
    MVTest::writeFileBytes(folder / "copy.wav", std::vector<uint8_t>(9, 1));
    MVPlaylistItemPtr item
        = MVPlaylistItem::itemFromDictionary(dictionary({{"originalPath", (folder / "source.wav").string()},
            {"managedPath", (folder / "copy.wav").string()}, {"metadataSignature", ""}}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->metadataSignature(), MVPlaylistItem::metadataSignatureForFileURL(fileURL(folder / "copy.wav")));
    // A signature starts with the file size, so "9|" proves the copy was read even if both files
    // have the same modification time.
    EXPECT_TRUE(item->metadataSignature()->starts_with("9|"));
}

TEST(MVPlaylistItemDictionary, WrittenKeys)
{
    MVPlaylistItemArguments a;
    a.originalURL = MVURL::fileURLWithPath("/Music/a.wav");
    // An empty title is written as the file name, so the record below holds "a.wav".
    a.title = "";
    a.duration = 2;
    a.playable = true;
    // A kind without a bit depth means nothing, so "bitDepthKind" must be missing from the record
    // although it is set to 2 here.
    a.bitDepth = 0;
    a.bitDepthKind = 2;
    a.bpmConfidence = 0.5;
    MVValue written = MVPlaylistItem::create(a)->persistentRepresentation();
    const MVValue::Dictionary& d = *written.dictionaryIf();
    EXPECT_EQ(d.at("title"), MVValue("a.wav"));
    EXPECT_EQ(d.at("path"), MVValue("/Music/a.wav"));
    // Without a managed copy, "path" and "originalPath" name the same file. "errorMessage" is
    // written even when there is no error, as an empty string.
    EXPECT_EQ(d.at("originalPath"), MVValue("/Music/a.wav"));
    EXPECT_EQ(d.at("errorMessage"), MVValue(""));
    EXPECT_EQ(d.at("duration"), MVValue(2.0));
    EXPECT_EQ(d.at("playable"), MVValue(true));
    // Keys at their default are left out instead of being written as 0 or false. The bpmConfidence
    // of 0.5 was set, yet its key is absent too in a record without a bpm.
    for (const char* absent : {"managed", "managedPath", "playbackChannelIndex", "sourceChannelCount", "bitDepthKind",
             "bpm", "bpmConfidence", "metadataSignature", "trackNote", "finderLabelNumbers"}) {
        EXPECT_EQ(d.count(absent), 0u) << absent;
    }

    // Channel 0 is a valid choice and must be written. A writer that skipped zeros here would turn
    // a one-channel item back into a whole-file item on reading.
    MVPlaylistItemArguments channel;
    channel.originalURL = MVURL::fileURLWithPath("/Music/b.wav");
    channel.playbackChannelIndex = 0;
    channel.sourceChannelCount = 4;
    const MVValue split = MVPlaylistItem::create(channel)->persistentRepresentation();
    EXPECT_EQ(*split.find("playbackChannelIndex"), MVValue(0));
    EXPECT_EQ(*split.find("sourceChannelCount"), MVValue(4));

    // With neither a title nor a URL there is no file name to fall back on, so a fixed placeholder
    // title is written.
    MVPlaylistItemArguments nothing;
    EXPECT_EQ(*MVPlaylistItem::create(nothing)->persistentRepresentation().find("title"), MVValue("未知音频"));
}

TEST(MVPlaylistItemDictionary, WritingThenReadingGivesASemanticallyEqualItem)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-dictionary");
    const fs::path source = folder / "Artist - Song.wav";
    const fs::path copy = folder / "managed" / "Artist - Song.wav";
    MVTest::writeFileBytes(source, std::vector<uint8_t>(64, 3));
    std::filesystem::create_directories(copy.parent_path());
    MVTest::writeFileBytes(copy, std::vector<uint8_t>(64, 3));

    // The fields get values away from their defaults, so a key that the writer or the reader
    // forgets makes the two items unequal. The duration of 1/3 has no exact decimal form and would
    // expose a detour through rounded text.
    MVPlaylistItemArguments a;
    a.originalURL = fileURL(source);
    a.managedURL = fileURL(copy);
    a.managed = true;
    a.title = "Song";
    a.duration = 1.0 / 3.0;
    a.playable = false;
    a.errorMessage = "cannot decode";
    a.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(fileURL(copy));
    a.playbackChannelIndex = 2;
    a.sourceChannelCount = 6;
    a.sampleRate = 96000;
    a.bitDepth = 32;
    a.bitDepthKind = 2;
    a.bitRate = 1;
    a.channelCount = 1;
    a.formatDisplayName = "WAV";
    a.artist = "Artist";
    a.metadataTempo = 99.5;
    a.codecName = "pcm_f32le";
    a.timecodeRange = "00:00:00:00-00:00:01:00";
    a.timecodeFrameRate = "29.97";
    a.finderLabelNumbers = {7, 1};
    a.recordingDevice = "Field Recorder";
    a.bpm = 133.25;
    a.bpmConfidence = 0.75;
    a.bpmAlgorithmVersion = "v9";
    a.detectedMeterNumerator = 6;
    a.detectedMeterDenominator = 8;
    a.preferredMeterNumerator = 3;
    a.preferredMeterDenominator = 4;
    a.meterConfidence = 0.25;
    a.meterWasOverridden = true;
    MVPlaylistItemPtr item = MVPlaylistItem::create(a)->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.trackNote = "note";
        editor.sourceChannelRoleKeys = std::vector<std::string>{"L", "R", "C", "LFE", "LS", "RS"};
    });
    // Guards the comparison below. Had normalisation rejected the keys, both items would hold an
    // empty list and be equal without testing anything.
    ASSERT_EQ(item->sourceChannelRoleKeys().size(), 6u);

    bool incomplete = false;
    MVPlaylistItemPtr back = MVPlaylistItem::itemFromDictionary(item->persistentRepresentation(), nullptr, &incomplete);
    ASSERT_TRUE(back);
    EXPECT_TRUE(item->isSemanticallyEqualToPlaylistItem(back));
    EXPECT_FALSE(incomplete) << "the program's own record counts as one the reader cannot keep";
    // For a managed item whose copy exists, "path" names the copy and not the source.
    EXPECT_EQ(*item->persistentRepresentation().find("path"), MVValue(copy.string()));

    // A plain whole-file item too.
    MVPlaylistItemPtr plain = MVPlaylistItem::create(fileURL(source), std::nullopt, false, "t", 3, true, std::string());
    EXPECT_TRUE(plain->isSemanticallyEqualToPlaylistItem(
        MVPlaylistItem::itemFromDictionary(plain->persistentRepresentation())));
}

TEST(MVPlaylistDictionary, PlaylistRecordAndItsDictionary)
{
    MVPlaylistItemPtr item
        = MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/m/a.wav"), "a", 1, true, std::nullopt);
    MVPlaylist managed("id-1", "Mix", true, true, std::nullopt, MVPlaylistPlaybackModeShuffle, {item});
    const MVValue written = managed.persistentRepresentation();
    EXPECT_EQ(*written.find("id"), MVValue("id-1"));
    EXPECT_EQ(*written.find("name"), MVValue("Mix"));
    // The mode is stored as its number, which is 2 for shuffle.
    EXPECT_EQ(*written.find("playbackMode"), MVValue(2));
    EXPECT_EQ(*written.find("managed"), MVValue(true));
    // A managed playlist without a folder writes no "managedFolderPath"; the key appears further
    // down, once a folder has been set.
    EXPECT_EQ(written.find("managedFolderPath"), nullptr);
    EXPECT_EQ(written.find("temporary"), nullptr);
    ASSERT_EQ(written.find("items")->arrayIf()->size(), 1u);
    EXPECT_EQ(written.find("items")->arrayIf()->front(), item->persistentRepresentation());

    // The folder path is normalised when set: the doubled slash and the "." component go, and the
    // record then holds the same cleaned path.
    managed.setManagedFolderURL(MVURL::fileURLWithPath("/lib//Playlists/./Mix", true));
    EXPECT_EQ(managed.managedFolderURL()->path(), "/lib/Playlists/Mix");
    EXPECT_EQ(*managed.persistentRepresentation().find("managedFolderPath"), MVValue("/lib/Playlists/Mix"));

    // The mode 7 is neither rejected nor replaced by a default; it is held and written back as
    // given.
    MVPlaylist plain("temporary", "Temporary", true, 7, {});
    EXPECT_FALSE(plain.isManaged());
    EXPECT_EQ(plain.playbackMode(), 7);
    const MVValue plainWritten = plain.persistentRepresentation();
    EXPECT_EQ(plainWritten.find("managed"), nullptr);
    EXPECT_EQ(*plainWritten.find("playbackMode"), MVValue(7));
    EXPECT_TRUE(plainWritten.find("items")->arrayIf()->empty());
}
