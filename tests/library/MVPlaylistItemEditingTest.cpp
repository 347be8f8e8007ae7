/*
 * Checks how an item is edited and when two items count as equal. Items are not changed in place:
 * itemByApplyingEditor hands a block an editor, normalises what the block set, and returns the
 * receiver itself if nothing differs or a new item if something does. That is why many checks
 * compare raw pointers with get() and not values. Semantic equality is the looser test, used where
 * two objects must hold the same content. Both rest on the comparison helpers, which are also
 * tested directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemComparison.h"
#include "library/MVPlaylistItemEditor.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

MVURL fileURL(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string());
}

// A fully populated item on a real file, as the file intake and an analysis would leave it.
MVPlaylistItemPtr populatedItem(const fs::path& file)
{
    // The values are already in normalised form, so creating the item changes none of them and an
    // edit that sets the same value can be recognised as no change.
    MVPlaylistItemArguments a;
    a.originalURL = fileURL(file);
    a.title = "Song";
    a.duration = 12.5;
    a.playable = true;
    a.errorMessage = "";
    a.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(fileURL(file));
    a.playbackChannelIndex = 1;
    a.sourceChannelCount = 2;
    a.sampleRate = 48000;
    a.bitDepth = 24;
    a.bitDepthKind = 1;
    a.bitRate = 2304000;
    a.channelCount = 1;
    a.formatDisplayName = "WAV";
    a.artist = "Artist";
    a.metadataTempo = 128;
    a.codecName = "pcm_s24le";
    a.timecodeRange = "01:00:00:00-01:00:12:12";
    a.timecodeFrameRate = "25";
    a.finderLabelNumbers = {2, 6};
    a.recordingDevice = "Recorder";
    a.bpm = 127.9;
    a.bpmConfidence = 0.8;
    a.bpmAlgorithmVersion = "tempo-v3";
    a.detectedMeterNumerator = 4;
    a.detectedMeterDenominator = 4;
    // Both parts of the preferred meter are needed for meterWasOverridden to survive; with one of
    // them at 0 the override is dropped.
    a.preferredMeterNumerator = 3;
    a.preferredMeterDenominator = 4;
    a.meterConfidence = 0.6;
    a.meterWasOverridden = true;
    MVPlaylistItemPtr item = MVPlaylistItem::create(a);
    // The note and the role keys are set through the editor, so this helper already relies on an
    // edit that does change something.
    return item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.trackNote = "a note";
        editor.sourceChannelRoleKeys = std::vector<std::string>{"L", "R"};
    });
}

} // namespace

TEST(MVPlaylistItemEditing, UnchangedEditsReturnTheReceiverItself)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-editing");
    const fs::path file = folder / "song.wav";
    MVTest::writeFileBytes(file, std::vector<uint8_t>(100, 7));
    MVPlaylistItemPtr item = populatedItem(file);
    // The pointer checks below assume these exact values. If the note or the keys had been lost on
    // creation, the later edits would be real changes and fail for a misleading reason.
    ASSERT_EQ(item->trackNote(), std::optional<std::string>("a note"));
    ASSERT_EQ(item->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));

    // An empty block, a null block and a clone all give back the receiver, so a caller can detect
    // a change by comparing pointers.
    EXPECT_EQ(item->itemByApplyingEditor([](MVPlaylistItemEditor&) {}).get(), item.get());
    EXPECT_EQ(item->itemByApplyingEditor(nullptr).get(), item.get());
    EXPECT_EQ(item->itemByCloning().get(), item.get());
    // A distinct copy is another item with every field.
    const MVPlaylistItemPtr copy = item->itemAsDistinctCopy();
    // itemAsDistinctCopy is the way to get a separate object with the same content, which an edit
    // without changes does not provide.
    EXPECT_NE(copy.get(), item.get());
    EXPECT_TRUE(item->isSemanticallyEqualToPlaylistItem(copy.get()));
    EXPECT_EQ(copy->trackNote(), item->trackNote());
    EXPECT_EQ(copy->sourceChannelRoleKeys(), item->sourceChannelRoleKeys());
    // Values that normalise to what the item holds change nothing.
    EXPECT_EQ(item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
                      // Each value differs from the stored one before normalising and matches it
                      // afterwards: the note is trimmed to "a note" and the keys become L and R.
                      // Adding 1e-17 to 12.5 is far below the precision of a double, so the sum is
                      // 12.5 again.
                      editor.trackNote = "  a note\n";
                      editor.sampleRate = 48000;
                      editor.sourceChannelRoleKeys = std::vector<std::string>{" l", "r "};
                      editor.duration = 12.5 + 1e-17;
                  })
                  .get(),
        item.get());

    // A real change gives a new item and leaves the receiver alone.
    MVPlaylistItemPtr edited = item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.bpm = 90; });
    // The new item has a bpm of 90 while the receiver still answers 127.9, and the fields the
    // block did not touch are carried over.
    EXPECT_NE(edited.get(), item.get());
    EXPECT_EQ(edited->bpm(), 90);
    EXPECT_EQ(item->bpm(), 127.9);
    EXPECT_EQ(edited->trackNote(), item->trackNote());
    EXPECT_EQ(edited->sourceChannelRoleKeys(), item->sourceChannelRoleKeys());
}

TEST(MVPlaylistItemEditing, TrackNoteReplacement)
{
    MVPlaylistItemPtr plain
        = MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/no/such/a.wav"), "a", 1, true, std::nullopt);
    // A note of nothing but whitespace normalises to no note. The item has none already, so it
    // comes back itself.
    EXPECT_EQ(plain->itemByReplacingTrackNote(std::string(" \n\t ")).get(), plain.get());
    EXPECT_EQ(plain->itemByReplacingTrackNote(std::nullopt).get(), plain.get());

    MVPlaylistItemPtr noted = plain->itemByReplacingTrackNote(std::string("line one\r\nline two  "));
    ASSERT_NE(noted.get(), plain.get());
    // The carriage return and the line feed each become a space, which leaves two spaces in the
    // middle. The spaces at the end are trimmed.
    EXPECT_EQ(noted->trackNote(), std::optional<std::string>("line one  line two"));
    // Trimming makes this text equal to the stored note, so no new item is made. The two inner
    // spaces have to be there, since they are not collapsed.
    EXPECT_EQ(noted->itemByReplacingTrackNote(std::string("line one  line two   ")).get(), noted.get());

    // An empty string removes the note. The result is a new object, yet equal in content to the
    // item that never had one.
    MVPlaylistItemPtr cleared = noted->itemByReplacingTrackNote(std::string(""));
    EXPECT_NE(cleared.get(), noted.get());
    EXPECT_EQ(cleared->trackNote(), std::nullopt);
    EXPECT_TRUE(cleared->isSemanticallyEqualToPlaylistItem(plain));
}

TEST(MVPlaylistItemEditing, BlocksGetTheirValuesNormalised)
{
    MVPlaylistItemPtr item
        = MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/no/such/a.wav"), "a", 1, true, std::nullopt);

    // A negative tempo is no tempo: -3 becomes 0 and takes the algorithm version with it. Nothing
    // then differs from the item, so the edit returns the receiver.
    MVPlaylistItemPtr tempo = item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.bpm = -3;
        editor.bpmAlgorithmVersion = "tempo-v3";
    });
    EXPECT_FALSE(tempo->hasBPM());
    EXPECT_EQ(tempo->bpm(), 0);
    EXPECT_EQ(tempo->bpmAlgorithmVersion(), std::nullopt);
    EXPECT_EQ(tempo.get(), item.get());

    // An item cannot be managed without a managed URL, so the flag falls back to false and again
    // nothing has changed.
    MVPlaylistItemPtr managed = item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.managed = true; });
    EXPECT_FALSE(managed->isManaged());
    EXPECT_EQ(managed.get(), item.get());

    MVPlaylistItemPtr keyed = item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.sourceChannelRoleKeys = std::vector<std::string>{"L", "R"};
    });
    ASSERT_EQ(keyed->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
    // Resetting the optional and setting a list with one unusable key end the same way. CH3 is
    // generic, and a single such key discards the whole list, L included.
    EXPECT_TRUE(keyed->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.sourceChannelRoleKeys.reset(); })
                    ->sourceChannelRoleKeys()
                    .empty());
    EXPECT_TRUE(keyed
                    ->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
                        editor.sourceChannelRoleKeys = std::vector<std::string>{"L", "CH3"};
                    })
                    ->sourceChannelRoleKeys()
                    .empty());

    // The count is raised from -1 to 0. The numerator 3 has no denominator beside it, so there is
    // no complete meter and the override is not kept.
    MVPlaylistItemPtr counts = item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.channelCount = -1;
        editor.preferredMeterNumerator = 3;
        editor.meterWasOverridden = true;
    });
    EXPECT_EQ(counts->channelCount(), 0);
    EXPECT_FALSE(counts->meterWasOverridden());
}

TEST(MVPlaylistItemComparison, HelpersAndSemanticEquality)
{
    // 1.0 + 1e-17 rounds to 1.0, while a difference of 1e-10 at 100 can be represented and has to
    // count.
    EXPECT_TRUE(MVPlaylistItemDoublesEqual(1.0, 1.0 + 1e-17));
    EXPECT_FALSE(MVPlaylistItemDoublesEqual(100.0, 100.0000000001));
    // NaN equals nothing, itself included, so an item holding one could never match its own copy.
    // The normalising rules turn NaN into 0 for the tempo and the confidences.
    EXPECT_FALSE(
        MVPlaylistItemDoublesEqual(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(MVPlaylistItemStringsEqual(std::nullopt, std::nullopt));
    // An absent string and an empty one are different values.
    EXPECT_FALSE(MVPlaylistItemStringsEqual(std::nullopt, std::string()));
    // The same visible word, once with a composed letter and once with a combining accent, is
    // unequal: no Unicode normalisation takes place.
    EXPECT_FALSE(MVPlaylistItemStringsEqual(std::string("caf\u00e9"), std::string("cafe\u0301")));
    EXPECT_TRUE(MVPlaylistItemURLsEqual(MVURL::fileURLWithPath("/a/./b.wav"), MVURL::fileURLWithPath("/a/b.wav")));
    EXPECT_FALSE(MVPlaylistItemURLsEqual(MVURL::fileURLWithPath("/a/b.wav"), std::nullopt));
    EXPECT_TRUE(MVPlaylistItemURLsEqual(std::nullopt, std::nullopt));

    const MVURL url = MVURL::fileURLWithPath("/no/such/a.wav");
    // The duration is the one thing that varies between these items, so each result shows how
    // semantic equality treats doubles.
    auto withDuration
        = [&](double duration) { return MVPlaylistItem::createWithFileURL(url, "a", duration, true, std::nullopt); };
    EXPECT_TRUE(withDuration(1.0)->isSemanticallyEqualToPlaylistItem(withDuration(1.0 + 1e-17)));
    EXPECT_FALSE(withDuration(100.0)->isSemanticallyEqualToPlaylistItem(withDuration(100.0000000001)));

    MVPlaylistItemPtr noTitle = MVPlaylistItem::createWithFileURL(url, std::nullopt, 1, true, std::nullopt);
    MVPlaylistItemPtr emptyTitle = MVPlaylistItem::createWithFileURL(url, std::string(), 1, true, std::nullopt);
    // The missing title and the empty title stay distinct in the item, although a record written
    // from an empty title carries the file name.
    EXPECT_FALSE(noTitle->isSemanticallyEqualToPlaylistItem(emptyTitle));
    EXPECT_FALSE(noTitle->isSemanticallyEqualToPlaylistItem(nullptr));
    EXPECT_TRUE(noTitle->isSemanticallyEqualToPlaylistItem(noTitle));
}

// Which file gets played depends on the disk, not on the item's content. Both items come from the
// same arguments, one created before the copy is removed and one after. They answer fileURL
// differently and must still be equal.
TEST(MVPlaylistItemComparison, ItemsDifferingOnlyInWhetherTheCopyExistsAreEqual)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-editing");
    const fs::path copy = folder / "copy.wav";
    MVTest::writeFileBytes(copy, {1});
    MVPlaylistItemArguments a;
    a.originalURL = MVURL::fileURLWithPath("/no/such/source.wav");
    a.managedURL = fileURL(copy);
    a.managed = true;
    a.title = "a";
    MVPlaylistItemPtr before = MVPlaylistItem::create(a);
    // Has to be asked before the copy is removed, because afterwards the answer would be the
    // source.
    EXPECT_EQ(before->fileURL(), std::optional<MVURL>(fileURL(copy)));
    fs::remove(copy);
    MVPlaylistItemPtr after = MVPlaylistItem::create(a);
    EXPECT_EQ(after->fileURL(), a.originalURL);
    EXPECT_TRUE(before->isSemanticallyEqualToPlaylistItem(after));
}
