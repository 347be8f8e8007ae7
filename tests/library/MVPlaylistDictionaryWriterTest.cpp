// The playlist and item dictionaries as a save builds them (several threads, shortcuts in the
// item writer) against a plain one-thread transcription of the key table: the same values and
// the same file bytes, for items that take every branch of the table.

#include <gtest/gtest.h>

#include <filesystem>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemEditor.h"
#include "platform/MVBinaryPlistWriter.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

// An absent text and an empty one are treated alike: the key is left out.
void putText(MVValue::Dictionary& d, const std::string& key, const std::optional<std::string>& text)
{
    if (text.has_value() && !text->empty()) {
        d[key] = MVValue(*text);
    }
}

// Zero and negative numbers leave the key out, so 0 is never stored for these keys. It takes whole
// numbers only; fractional values are tested in place below.
void putPositive(MVValue::Dictionary& d, const std::string& key, int64_t number)
{
    if (number > 0) {
        d[key] = MVValue(number);
    }
}

// The item dictionary, key by key in the order of the table, from the public properties.
MVValue referenceItemDictionary(const MVPlaylistItem& item)
{
    MVValue::Dictionary d;
    // Normalised once and used twice, for "path" and for the title taken from the file name. With
    // no file the key is still written, as an empty string.
    const std::optional<MVURL> file = MVNormalizedFileURL(item.fileURL());
    d["path"] = MVValue(file.has_value() ? file->path() : std::string());
    d["originalPath"] = MVValue(item.originalURL().has_value() ? item.originalURL()->path() : std::string());
    // The title falls back in three steps: the item's own, then the last part of the file's path,
    // then a fixed text. An empty title counts as none.
    std::string title = item.title().value_or(std::string());
    if (title.empty() && file.has_value()) {
        title = file->lastPathComponent();
    }
    d["title"] = MVValue(title.empty() ? std::string("未知音频") : title);
    d["duration"] = MVValue(item.duration());
    d["playable"] = MVValue(item.isPlayable());
    d["errorMessage"] = MVValue(item.errorMessage().value_or(std::string()));
    // The flag and the path are separate: a managed item whose copy has no usable file URL still
    // gets "managed", but no "managedPath". An item that is not managed gets neither key, even if
    // it names a copy.
    if (item.isManaged()) {
        d["managed"] = MVValue(true);
        const std::optional<MVURL>& managed = item.managedURL();
        if (managed.has_value() && managed->isFileURL() && !managed->path().empty()) {
            d["managedPath"] = MVValue(managed->path());
        }
    }
    if (item.originalLocationDescriptor().has_value() && !item.originalLocationDescriptor()->isEmpty()) {
        d["originalLocationDescriptor"] = item.originalLocationDescriptor()->dictionaryValue();
    }
    putText(d, "metadataSignature", item.metadataSignature());
    // Channel 0 is a real choice, so the test is against MVNotFound and not against zero. The
    // source channel count is written only along with an index, and a negative count becomes 0.
    if (item.playbackChannelIndex() != MVNotFound) {
        d["playbackChannelIndex"] = MVValue(item.playbackChannelIndex());
        d["sourceChannelCount"] = MVValue(std::max<int64_t>(0, item.sourceChannelCount()));
    }
    putPositive(d, "sampleRate", item.sampleRate());
    // The kind depends on the depth: a kind without a bit depth is not written.
    if (item.bitDepth() > 0) {
        d["bitDepth"] = MVValue(item.bitDepth());
        if (item.bitDepthKind() != 0) {
            d["bitDepthKind"] = MVValue(item.bitDepthKind());
        }
    }
    putPositive(d, "bitRate", item.bitRate());
    putPositive(d, "channelCount", item.channelCount());
    if (!item.sourceChannelRoleKeys().empty()) {
        MVValue::Array keys;
        for (const std::string& key : item.sourceChannelRoleKeys()) {
            keys.emplace_back(key);
        }
        d["sourceChannelRoleKeys"] = MVValue(std::move(keys));
    }
    putText(d, "formatDisplayName", item.formatDisplayName());
    putText(d, "artist", item.artist());
    putText(d, "trackNote", item.trackNote());
    // Not through putPositive, whose int64_t parameter would cut 120.5 to 120. The meter
    // confidence below is tested in place for the same reason: 0.25 would become 0 and lose its
    // key.
    if (item.metadataTempo() > 0) {
        d["metadataTempo"] = MVValue(item.metadataTempo());
    }
    putText(d, "codecName", item.codecName());
    putText(d, "timecodeRange", item.timecodeRange());
    putText(d, "timecodeFrameRate", item.timecodeFrameRate());
    if (!item.finderLabelNumbers().empty()) {
        MVValue::Array labels;
        for (const int64_t label : item.finderLabelNumbers()) {
            labels.emplace_back(label);
        }
        d["finderLabelNumbers"] = MVValue(std::move(labels));
    }
    putText(d, "recordingDevice", item.recordingDevice());
    // hasBPM decides for all three keys. The confidence is written whatever its value, the
    // algorithm version only if it has text.
    if (item.hasBPM()) {
        d["bpm"] = MVValue(item.bpm());
        d["bpmConfidence"] = MVValue(item.bpmConfidence());
        putText(d, "bpmAlgorithmVersion", item.bpmAlgorithmVersion());
    }
    putPositive(d, "detectedMeterNumerator", item.detectedMeterNumerator());
    putPositive(d, "detectedMeterDenominator", item.detectedMeterDenominator());
    putPositive(d, "preferredMeterNumerator", item.preferredMeterNumerator());
    putPositive(d, "preferredMeterDenominator", item.preferredMeterDenominator());
    if (item.meterConfidence() > 0) {
        d["meterConfidence"] = MVValue(item.meterConfidence());
    }
    // Only true is stored; a missing key stands for false.
    if (item.meterWasOverridden()) {
        d["meterWasOverridden"] = MVValue(true);
    }
    return MVValue(std::move(d));
}

MVValue referencePlaylistDictionary(const MVPlaylist& playlist)
{
    MVValue::Dictionary d;
    d["id"] = MVValue(playlist.playlistID());
    d["name"] = MVValue(playlist.name());
    d["playbackMode"] = MVValue(playlist.playbackMode());
    MVValue::Array items;
    for (const MVPlaylistItemPtr& item : playlist.items()) {
        // Empty slots are skipped without a placeholder, so later items move up by one.
        if (item) {
            items.push_back(referenceItemDictionary(*item));
        }
    }
    // Written even for a playlist without items, as an empty array.
    d["items"] = MVValue(std::move(items));
    if (playlist.isManaged()) {
        d["managed"] = MVValue(true);
        const std::optional<MVURL>& folder = playlist.managedFolderURL();
        if (folder.has_value() && folder->isFileURL() && !folder->path().empty()) {
            d["managedFolderPath"] = MVValue(folder->path());
        }
    }
    return MVValue(std::move(d));
}

// Turns an array into file bytes. On failure it returns an empty vector, so two failures would
// compare equal; the EXPECT here is what makes the test fail then.
std::vector<uint8_t> bytesOf(const MVValue::Array& array)
{
    MVResult<std::vector<uint8_t>> bytes = MVBinaryPlistSerializeArray(array);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : std::vector<uint8_t>();
}

// Items that take every branch of the item table: managed with and without the copy on disk,
// no title, no file name, no source at all, a web URL, paths in need of standardising, split
// channels, role keys good and bad, notes, tempi and meters in and out of range.
std::vector<MVPlaylistItemPtr> variedItems(const fs::path& folder, size_t count)
{
    fs::create_directories(folder / "managed");
    fs::create_directories(folder / "sub");
    std::vector<MVPlaylistItemPtr> items;
    for (size_t n = 0; n < count; ++n) {
        // Signed on purpose: expressions such as i * 1000 - 5000 must go below zero, where size_t
        // would wrap round to a huge number.
        const int64_t i = static_cast<int64_t>(n);
        const std::string name = "Artist " + std::to_string(i % 7) + " - Track " + std::to_string(i) + ".wav";
        const fs::path source = folder / name;
        // Items 10, 21, 32 and so on get no source file on disk.
        if (i % 11 != 10) {
            MVTest::writeFileBytes(source, std::vector<uint8_t>(static_cast<size_t>(8 + i % 5), 1));
        }
        MVPlaylistItemArguments a;
        switch (i % 9) {
        case 0:
            // Both this path and the one with the doubled slash below stand for folder / name once
            // normalised, so the reference and the writer must agree on the standard form.
            a.originalURL = MVURL::fileURLWithPath((folder / "sub" / ".." / "." / name).string());
            break;
        case 1:
            a.originalURL = MVURL::fileURLWithPath(folder.string() + "//" + name);
            break;
        case 2:
            a.originalURL = MVURL::URLWithString("https://example.com/stream/" + std::to_string(i) + ".mp3");
            break;
        case 3:
            break; // no source at all
        default:
            a.originalURL = MVURL::fileURLWithPath(source.string());
            break;
        }
        const fs::path copy = folder / "managed" / name;
        // The remainders used for source, copy and title are 9, 5 and 4, which share no factor, so
        // the kinds mix in every combination over a long enough run.
        switch (i % 5) {
        case 0:
            MVTest::writeFileBytes(copy, std::vector<uint8_t>(4, 2));
            a.managedURL = MVURL::fileURLWithPath(copy.string());
            a.managed = true;
            break;
        case 1:
            a.managedURL = MVURL::fileURLWithPath(copy.string()); // the copy is not there
            a.managed = true;
            break;
        case 2:
            a.managed = true; // no copy named: not managed
            break;
        case 3:
            a.managedURL = MVURL::fileURLWithPath(copy.string()); // a copy, but not managed
            break;
        default:
            break;
        }
        if (i % 13 == 6) {
            MVFileLocationDescriptor descriptor;
            descriptor.bookmarkData = MVValue::Data{1, 2, 3};
            descriptor.volumeName = "Disk";
            a.originalLocationDescriptor = descriptor;
        }
        switch (i % 4) {
        case 0:
            break;
        case 1:
            a.title = "";
            break;
        default:
            a.title = "Title " + std::to_string(i) + " ünïcødé 曲";
            break;
        }
        // The test for zero also keeps item 0 from dividing by zero. The other durations are
        // fractions such as 1/7 that have no short form, so any rounding on the way to the file
        // would show.
        a.duration = i % 6 == 0 ? 0.0 : 1.0 / static_cast<double>(i);
        a.playable = i % 2 == 0;
        if (i % 3 != 0) {
            a.errorMessage = i % 3 == 1 ? std::string() : "cannot decode";
        }
        if (i % 2 == 1) {
            a.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(a.originalURL);
        }
        if (i % 6 == 0) {
            // Multiples of 6 are even, so the index is 0 or 2, and the valid index 0 is covered.
            // Every second one also asks for a count of -1.
            a.playbackChannelIndex = i % 4;
            a.sourceChannelCount = i % 12 == 0 ? -1 : 6;
        } else if (i % 17 == 5) {
            a.playbackChannelIndex = -3;
        }
        a.sampleRate = i % 3 == 0 ? 0 : 44100 * (1 + i % 2);
        a.bitDepth = i % 4 == 0 ? 0 : 24;
        a.bitDepthKind = i % 3;
        // Runs from -5000 at item 0 through 0 at item 5 to 1000 at item 6, so both sides of the
        // "greater than zero" rule are met.
        a.bitRate = i * 1000 - 5000;
        a.channelCount = i % 3;
        a.formatDisplayName = i % 2 == 0 ? std::optional<std::string>("WAV") : std::optional<std::string>("");
        if (i % 5 != 4) {
            a.artist = "Artist " + std::to_string(i % 7);
        }
        a.metadataTempo = i % 4 == 0 ? 120.5 : (i % 4 == 1 ? 1000.5 : 0);
        if (i % 6 == 1) {
            a.codecName = "pcm_s24le";
            a.timecodeRange = "01:00:00:00-01:00:10:00";
            a.timecodeFrameRate = "25";
        }
        // Repeats 3 in each item and gives 0 for every ninth, to see duplicate and zero labels
        // through both writers.
        a.finderLabelNumbers = {i % 9, 3, 3};
        if (i % 9 == 4) {
            a.recordingDevice = "Field Recorder";
        }
        // Three cases by remainder: no tempo, a whole one, and a fraction that grows with the
        // index, 92.25 for item 2. The confidence of 1.7 below lies above 1 on purpose of the mix
        // of values in and out of range.
        a.bpm = i % 3 == 0 ? 0 : (i % 3 == 1 ? 128.0 : 90.25 + static_cast<double>(i));
        a.bpmConfidence = i % 2 == 0 ? 0.5 : 1.7;
        a.bpmAlgorithmVersion = i % 3 == 1 ? std::string() : "tempo-v3";
        a.detectedMeterNumerator = i % 4;
        a.detectedMeterDenominator = i % 4 == 0 ? 0 : 4;
        a.preferredMeterNumerator = i % 5 == 0 ? 3 : -1;
        a.preferredMeterDenominator = i % 5 == 0 ? 4 : 0;
        a.meterConfidence = i % 2 == 0 ? 0.25 : 0;
        a.meterWasOverridden = i % 5 == 0 || i % 7 == 0;
        MVPlaylistItemPtr item = MVPlaylistItem::create(a);
        // Role keys and the track note are set through the editor after creation, and the result
        // takes the place of the item. Remainders 0, 1 and 2 get role keys; only 2 also gets a
        // note, with outer spaces and a CRLF inside.
        if (i % 8 < 3) {
            item = item->itemByApplyingEditor([i](MVPlaylistItemEditor& editor) {
                editor.sourceChannelRoleKeys
                    = i % 8 == 0 ? std::vector<std::string>{"L", "R"} : std::vector<std::string>{"L", "CH2"};
                if (i % 8 == 2) {
                    editor.trackNote = "  first\r\nsecond  ";
                }
            });
        }
        items.push_back(item);
    }
    return items;
}

} // namespace

TEST(MVPlaylistDictionaryWriter, ItemDictionariesFollowTheKeyTableForVariedItems)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-dictionary-writer");
    // 180 is 9 * 5 * 4, so each combination of source kind, managed kind and title kind occurs
    // exactly once.
    const std::vector<MVPlaylistItemPtr> items = variedItems(folder, 180);
    MVValue::Array written;
    MVValue::Array expected;
    for (const MVPlaylistItemPtr& item : items) {
        written.push_back(item->persistentRepresentation());
        expected.push_back(referenceItemDictionary(*item));
        // Compared item by item first, so that a difference names its item; the byte comparison
        // after the loop could only say that something differs.
        EXPECT_EQ(written.back(), expected.back()) << "item " << written.size() - 1;
    }
    EXPECT_EQ(bytesOf(written), bytesOf(expected));

    // The branches were taken: a file-name title, the unknown title, a web path, a managed copy
    // that is written and one that is missing (the source written as "path").
    const auto titleOf = [&](size_t i) { return written[i].find("title")->stringValue(); };
    // Item 4 has an ordinary source, no managed copy and no title, so the file name steps in. Item
    // 12 has no source (12 % 9 is 3), a managed flag without a copy (12 % 5 is 2) and no title (12
    // % 4 is 0), which leaves the fixed text.
    EXPECT_EQ(titleOf(4), "Artist 4 - Track 4.wav");
    EXPECT_EQ(titleOf(12), "未知音频");
    // Only the path part of a web URL is stored; scheme and host are dropped.
    EXPECT_EQ(written[2].find("originalPath")->stringValue(), "/stream/2.mp3");
    EXPECT_EQ(written[0].find("path")->stringValue(), (folder / "managed" / "Artist 0 - Track 0.wav").string());
    // Item 1 names a copy that was not made, so the source is written, with its doubled slash
    // reduced to one. It still counts as managed, as the next check shows.
    EXPECT_EQ(written[1].find("path")->stringValue(), (folder / "Artist 1 - Track 1.wav").string());
    EXPECT_EQ(*written[1].find("managed"), MVValue(true));
}

// Many playlists at once: the item dictionaries are built on several threads and must come
// out in place, and the file bytes must be those of the one-thread writer.
TEST(MVPlaylistDictionaryWriter, ConcurrencyAllPlaylistsAtOnceWriteTheSameBytes)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-dictionary-writer");
    const std::vector<MVPlaylistItemPtr> items = variedItems(folder, 700);
    // Forty items and an empty slot at position 7 make 41 entries, of which 40 must be written, in
    // the same order.
    std::vector<MVPlaylistItemPtr> withGap(items.begin(), items.begin() + 40);
    withGap.insert(withGap.begin() + 7, nullptr);
    // The same item objects at other positions, so a dictionary that ends up in the wrong slot
    // shows as a difference.
    std::vector<MVPlaylistItemPtr> reversed(items.rbegin(), items.rend());

    std::vector<MVPlaylistPtr> playlists;
    playlists.push_back(std::make_shared<MVPlaylist>("all", "All", false, MVPlaylistPlaybackModeShuffle, items));
    playlists.push_back(std::make_shared<MVPlaylist>(
        "empty", "Empty", false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>()));
    // An empty slot among the playlists is dropped too, which shifts the rest: "gap" is entry 3
    // here but 2 in the output, and "reversed" is 5 here but 4 there.
    playlists.push_back(nullptr);
    playlists.push_back(std::make_shared<MVPlaylist>("gap", "With a gap", false, true,
        MVURL::fileURLWithPath((folder / "managed").string(), true), MVPlaylistPlaybackModeRepeatOne, withGap));
    playlists.push_back(std::make_shared<MVPlaylist>("few", "Few", false, MVPlaylistPlaybackModePlayOnce,
        std::vector<MVPlaylistItemPtr>(items.begin() + 100, items.begin() + 103)));
    playlists.push_back(std::make_shared<MVPlaylist>("reversed", "Reversed", false, 9, reversed));

    MVValue::Array expected;
    for (const MVPlaylistPtr& playlist : playlists) {
        if (playlist) {
            expected.push_back(referencePlaylistDictionary(*playlist));
        }
    }
    const MVValue::Array written = MVPlaylist::persistentRepresentations(playlists);
    // An ASSERT, because the loop below indexes both arrays: six entries less the empty one make
    // five.
    ASSERT_EQ(written.size(), 5u);
    for (size_t p = 0; p < written.size(); ++p) {
        EXPECT_EQ(written[p], expected[p]) << "playlist " << p;
    }
    EXPECT_EQ(written[2].find("items")->arrayIf()->size(), 40u);
    EXPECT_EQ(bytesOf(written), bytesOf(expected));

    // One playlist alone (large enough to use the threads too).
    EXPECT_EQ(playlists[5]->persistentRepresentation(), expected[4]);

    // Nothing is remembered between saves: a managed copy that disappears is no longer written
    // as the file to play.
    fs::remove(folder / "managed" / "Artist 0 - Track 0.wav");
    // Item 0 had its managed copy as "path" until the copy was removed; now the source must
    // appear, normalised from "sub/.././". The reference is built again below because the earlier
    // one still names the copy.
    const MVValue::Array afterwards = MVPlaylist::persistentRepresentations({playlists[0]});
    EXPECT_EQ(afterwards[0].find("items")->arrayIf()->front().find("path")->stringValue(),
        (folder / "Artist 0 - Track 0.wav").string());
    EXPECT_EQ(afterwards[0], referencePlaylistDictionary(*playlists[0]));
}
