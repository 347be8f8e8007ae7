/*
 * Checks that a playlist row for a multi-channel file can be replaced by one row per channel and
 * joined back again, while selection, playback and queue follow the rows that move. The fixture
 * ties a host, a working set and a playback session together, and a stub prober decides from the
 * file name what each file contains. A toggle takes the host's selection, rewrites the playlist
 * through the working set and returns a new selection, which the host applies itself. Before the
 * first toggle a test loads the playlist, marks it as shown and resorts it, because selection rows
 * are rows of the shown playlist.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MVTrackTableTestHost.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVRuvuVARChannelTitle.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVRuvuVARChannelSplit.h"

namespace {

// Only the channel count, the candidate flag, the role keys and the display name vary. The fixed
// 48000 is the sample rate that split items are later expected to carry.
std::shared_ptr<const MVFFmpegAudioFileInfo> probeInfo(
    int64_t channels, bool candidate, std::vector<std::string> roleKeys = {}, std::string displayName = "")
{
    return std::make_shared<MVFFmpegAudioFileInfo>(12.5, channels, std::move(roleKeys), 48000, 24,
        MVFFmpegBitDepthKindInteger, 9216000, std::move(displayName), std::nullopt, 0, "pcm_s24le", "wav",
        "WAV / WAVE (Waveform Audio)", "WAV", std::nullopt, std::nullopt, std::nullopt, nullptr, candidate);
}

// The window: its track selection as plain values, which a split hands in and takes back.
struct SplitHost : MVTrackTableTest::Host, MVRuvuVARSplitHost {
    int tempoCancels = 0;
    int replacements = 0;
    // MVNotFound stands for no active row.
    int64_t currentRow = MVNotFound;
    MVIndexSet selectedRows;
    void splitCancelTempoAnalysisForPlaylist(const MVPlaylist&) override { ++tempoCancels; }

    // Must be taken before the playlist changes, since it ties the row numbers to the rows as they
    // are visible now.
    MVTrackSelectionSnapshot selection(const MVPlaylistWorkingSet& set) const
    {
        return set.trackSelectionSnapshotForVisibleRows(selectedRows, currentRow);
    }
    // Applies the outcome of a toggle the way a window would. Without a returned selection the
    // rows stay as they were; the message is nullopt when the toggle succeeded.
    std::optional<std::string> take(const MVRuvuVARToggle& toggle)
    {
        replacements += toggle.replacement.replaced ? 1 : 0;
        if (const auto& rows = toggle.replacement.selection) {
            selectedRows = rows->rows;
            currentRow = rows->activeRow;
        }
        return toggle.message;
    }
};

// Member order matters: the set is built on the host and the session on the set, so each must
// outlive the one declared after it.
struct MVRuvuVARChannelSplitTest : ::testing::Test {
    SplitHost host;
    MVPlaylistWorkingSet set{host};
    MVPlaybackSession session{set};
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-split");
    // What the prober reports for "poly" files. A test may assign another value, even after its
    // playlist is built, and the next probe uses it.
    std::shared_ptr<const MVFFmpegAudioFileInfo> eight = probeInfo(8, true);
    MVAudioFileProber prober;

    MVRuvuVARChannelSplitTest()
    {
        // The host is constructed before the set exists, so the link back can only be made here.
        host.workingSet = &set;
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        // Captures the fixture rather than a copy of the info, which is why reassigning `eight`
        // takes effect. The answer depends on the name's prefix alone; the file content is not
        // read.
        prober = [this](const MVURL& url) -> MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> {
            const std::string name = url.lastPathComponent();
            if (name.starts_with("poly")) {
                return eight;
            }
            if (name.starts_with("surround")) {
                return probeInfo(6, false, {"L", "R", "C", "LFE", "Ls", "Rs"});
            }
            if (name.starts_with("mono")) {
                return probeInfo(1, false);
            }
            // Reached by the plain "t0.mp3" tracks as well as by "broken.wav"; the text comes back
            // as the message of the toggle.
            return MVError{"test", 1, "unreadable"};
        };
    }
    // Leaves a fixed language behind, not the one that was stored before the test.
    ~MVRuvuVARChannelSplitTest() override { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }

    // Builds an item over a real file in the temporary folder, written once per name. `fill` runs
    // last, so it can override the title and the playable flag.
    MVPlaylistItemPtr file(const std::string& name, const std::function<void(MVPlaylistItemFields&)>& fill = {})
    {
        const auto path = folder / name;
        if (!std::filesystem::exists(path)) {
            MVTest::writeFileText(path, "RIFF");
        }
        MVPlaylistItemFields fields;
        fields.playable = true;
        fields.title = name;
        if (fill) {
            fill(fields);
        }
        return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), fields);
    }
    // A playlist of plain tracks "t0" … with the 8-channel file at `polyIndex`, selected.
    MVPlaylistPtr playlistWithPolyAt(int64_t polyIndex, int64_t count)
    {
        std::vector<MVPlaylistItemPtr> items;
        for (int64_t index = 0; index < count; ++index) {
            // Tempo and meter are set on the 8-channel item so that a test can see them dropped by
            // the split.
            items.push_back(index == polyIndex ? file("poly.wav",
                                [](MVPlaylistItemFields& fields) {
                                    fields.bpm = 120;
                                    fields.preferredMeterNumerator = 3;
                                    fields.preferredMeterDenominator = 4;
                                })
                                               : file("t" + std::to_string(index) + ".mp3"));
        }
        auto playlist = std::make_shared<MVPlaylist>("p", "P", false, 0, std::move(items));
        set.loadPlaylists({playlist}, std::nullopt);
        // The loaded playlist is addressed as index 1 throughout; index 0 is a different one.
        host.shownPlaylistIndex = 1;
        set.resortShownPlaylist();
        return playlist;
    }
    std::optional<std::string> toggle(int64_t index)
    {
        // The selection argument is evaluated before the call, so it describes the rows as they
        // were before the replacement.
        return host.take(MVToggleRuvuVARExpansion(set, host, 1, index, prober, host.selection(set)));
    }
};

} // namespace

TEST(MVRuvuVARChannelTitle, JoinsTheBaseAndTheChannelInEveryForm)
{
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    // The channel index is zero-based and shown one-based: index 2 of 8 reads "3/8".
    EXPECT_EQ(MVDisplayTitleForRuvuVARChannel("Take", 2, 8), "Take \u00B7 Channel 3/8");
    // An empty base gets a placeholder name, and a channel count of 0 leaves out the "/n" part.
    EXPECT_EQ(MVDisplayTitleForRuvuVARChannel("", 0, 0), "Unknown Audio \u00B7 Channel 1");
    // The folder sync titles its channel tracks by the same rule.
    EXPECT_EQ(MVPlaylistFolderSyncDisplayTitleForRuvuVARChannel("Take", 2, 8), "Take \u00B7 Channel 3/8");
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    EXPECT_EQ(MVDisplayTitleForRuvuVARChannel("Take", 0, 8), "Take \u00B7 轨道 1/8");
}

TEST(MVRuvuVARChannelSplit, ProbePredicatesSeparateIndependentTracksFromSpeakerLayouts)
{
    // `semantic`: the channels are named by role. `manageable`: the user may split the file by
    // hand. `automatic`: it may be split without asking.
    struct Case {
        std::shared_ptr<const MVFFmpegAudioFileInfo> info;
        bool semantic, manageable, automatic;
    };
    // The candidate flag needs at least two channels to count. Role keys count only when there is
    // one per channel, so six channels with two keys are not semantic. A fully named layout stays
    // manual even with the flag set, and four unnamed channels without it cannot be split.
    const std::vector<Case> cases{
        {nullptr, false, false, false},
        {probeInfo(1, true), false, false, false},
        {probeInfo(2, true), false, true, true},
        {probeInfo(8, true), false, true, true},
        {probeInfo(6, false, {"L", "R", "C", "LFE", "Ls", "Rs"}), true, true, false},
        {probeInfo(6, true, {"L", "R", "C", "LFE", "Ls", "Rs"}), true, true, false},
        {probeInfo(6, false, {"L", "R"}), false, false, false},
        {probeInfo(4, false), false, false, false},
        // A plain stereo file is one recording: nothing to split. Beyond two speakers there is.
        {probeInfo(2, false, {"L", "R"}), true, false, false},
        {probeInfo(3, false, {"L", "R", "C"}), true, true, false},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(MVAudioInfoHasSemanticChannelRoleKeys(cases[index].info.get()), cases[index].semantic);
        EXPECT_EQ(MVAudioInfoSupportsChannelSplitManagement(cases[index].info.get()), cases[index].manageable);
        EXPECT_EQ(MVAudioInfoShouldAutomaticallySplit(cases[index].info.get()), cases[index].automatic);
    }
}

TEST(MVRuvuVARChannelSplit, DetachedPlaybackIndexFollowsTheReplacement)
{
    // One item at index 5 becomes eight. Indexes before it stay, and later ones move by 8 - 1 = 7,
    // so 9 becomes 16. With only 16 items in the list, 16 is past the end and the answer is
    // MVNotFound.
    const MVTrackRange range{5, 1};
    EXPECT_EQ(MVResolvedDetachedPlaybackIndexAfterReplacingRange(range, 8, MVNotFound, 5, 20), MVNotFound);
    EXPECT_EQ(MVResolvedDetachedPlaybackIndexAfterReplacingRange(range, 8, 3, 5, 20), 3);
    EXPECT_EQ(MVResolvedDetachedPlaybackIndexAfterReplacingRange(range, 8, 5, 5, 20), 5);
    EXPECT_EQ(MVResolvedDetachedPlaybackIndexAfterReplacingRange(range, 8, 9, 5, 20), 16);
    EXPECT_EQ(MVResolvedDetachedPlaybackIndexAfterReplacingRange(range, 8, 9, 5, 16), MVNotFound);
}

TEST_F(MVRuvuVARChannelSplitTest, SplittingRowFiveInsertsEightChannelsAndDropsTempoAndMeter)
{
    auto playlist = playlistWithPolyAt(5, 10);
    // Kept because the playlist drops this object in the split, and its successor is asked for
    // below.
    const MVPlaylistItemPtr whole = playlist->items()[5];
    EXPECT_EQ(MVRuvuVARContextMenuTitle(whole, 5, *playlist, prober), "Split Channels");
    EXPECT_EQ(toggle(5), std::nullopt);
    // 10 rows - 1 replaced + 8 channels = 17.
    ASSERT_EQ(playlist->items().size(), 17u);
    for (int64_t channel = 0; channel < 8; ++channel) {
        const MVPlaylistItemPtr& item = playlist->items()[size_t(5 + channel)];
        // The item was titled "poly.wav", yet its channels are titled from "poly", without the
        // extension.
        EXPECT_EQ(item->title(), "poly \u00B7 Channel " + std::to_string(channel + 1) + "/8");
        EXPECT_EQ(item->playbackChannelIndex(), channel);
        EXPECT_EQ(item->sourceChannelCount(), 8);
        // The whole file had a tempo of 120 and a 3/4 meter; 0 means unset on the channel items.
        EXPECT_EQ(item->bpm(), 0);
        EXPECT_EQ(item->preferredMeterNumerator(), 0);
        EXPECT_EQ(item->sampleRate(), 48000);
    }
    // Row 6 has moved by seven to row 13.
    EXPECT_EQ(playlist->items()[13]->title(), "t6.mp3");
    EXPECT_EQ(host.tempoCancels, 1);
    EXPECT_EQ(host.replacements, 1);
    // Work begun on the whole-file item finds channel 1.
    EXPECT_EQ(set.currentSuccessorOfTrackItem(whole), playlist->items()[5]);
    // Row 8 is the fourth channel. An item that is already a channel is offered the way back.
    EXPECT_EQ(MVRuvuVARContextMenuTitle(playlist->items()[8], 8, *playlist, prober), "Collapse Channel Split");
}

TEST_F(MVRuvuVARChannelSplitTest, ThePlaylistCommandsSplitAndCollapseWhilePlaybackFollows)
{
    auto playlist = playlistWithPolyAt(1, 3);
    // The callback fails the test if a toggle is ever treated as a deletion.
    MVPlaylistCommands commands(set, session, [] { ADD_FAILURE() << "nothing is deleted"; });
    int changes = 0;
    const MVPlaylistChangeSubscription subscription = set.subscribe([&](const MVPlaylistChange&) { ++changes; });
    session.play(playlist->items()[2], "p");
    EXPECT_EQ(host.take(commands.toggleChannelSplit(1, 1, host, prober, host.selection(set))), std::nullopt);
    ASSERT_EQ(playlist->items().size(), 10u);
    // Subscribers hear of a split as a single change, not as one removal and eight insertions.
    EXPECT_EQ(changes, 1);
    // The playing track sat behind the split row: 2 + 7 = 9. The collapse below takes it back to
    // 2.
    EXPECT_EQ(session.playingTrackIndex(), 9);
    EXPECT_EQ(host.take(commands.toggleChannelSplit(1, 4, host, prober, host.selection(set))), std::nullopt)
        << "from any channel";
    ASSERT_EQ(playlist->items().size(), 3u);
    EXPECT_EQ(playlist->items()[1]->playbackChannelIndex(), MVNotFound);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(session.playingTrackIndex(), 2);
    // Row 0 is "t0.mp3", which the prober cannot read. Its error text is passed on as it is.
    EXPECT_EQ(host.take(commands.toggleChannelSplit(1, 0, host, prober, host.selection(set))), "unreadable");
}

TEST_F(MVRuvuVARChannelSplitTest, CollapsingFromAnyChannelGivesOneItemAndKeepsEveryNote)
{
    auto playlist = playlistWithPolyAt(2, 4);
    ASSERT_EQ(toggle(2), std::nullopt);
    auto items = playlist->items();
    // Replacing a note yields a new item and leaves the old one alone, so the edited list has to
    // be put back with setItems. The notes sit on channels 1, 3 and 5.
    items[2] = items[2]->itemByReplacingTrackNote("kick");
    items[4] = items[4]->itemByReplacingTrackNote("snare");
    items[6] = items[6]->itemByReplacingTrackNote("kick");
    playlist->setItems(items);
    EXPECT_EQ(toggle(5), std::nullopt); // channel 4 of 8
    ASSERT_EQ(playlist->items().size(), 4u);
    const MVPlaylistItemPtr collapsed = playlist->items()[2];
    EXPECT_EQ(collapsed->title(), "poly");
    EXPECT_EQ(collapsed->playbackChannelIndex(), MVNotFound);
    EXPECT_EQ(collapsed->sourceChannelCount(), 0);
    // Notes are joined in channel order and a repeated one is kept once: kick, snare, kick gives
    // "kick / snare".
    EXPECT_EQ(collapsed->trackNote(), "kick / snare");
}

TEST_F(MVRuvuVARChannelSplitTest, ARunBrokenByAnotherTrackCollapsesInTwoPieces)
{
    auto playlist = playlistWithPolyAt(0, 2);
    ASSERT_EQ(toggle(0), std::nullopt);
    auto items = playlist->items(); // ch1..ch8, t1
    std::rotate(items.begin() + 4, items.begin() + 8, items.end()); // ch1..ch4, t1, ch5..ch8
    playlist->setItems(items);
    // The run is found from any row inside it: row 2 lies in rows 0 to 3, row 6 in the run
    // starting at 5. Row 4 holds t1, which is no channel, so it has no run.
    EXPECT_EQ(MVContiguousExpandedRuvuVARRange(2, items).length, 4);
    EXPECT_EQ(MVContiguousExpandedRuvuVARRange(6, items).location, 5);
    EXPECT_EQ(MVContiguousExpandedRuvuVARRange(4, items).location, MVNotFound);
    // Only the run around the toggled row collapses: 9 rows become 6, with the remaining channels
    // at rows 2 to 5. The second toggle leaves 3 rows, two of them whole-file items of the same
    // file.
    ASSERT_EQ(toggle(1), std::nullopt);
    ASSERT_EQ(playlist->items().size(), 6u);
    ASSERT_EQ(toggle(3), std::nullopt);
    ASSERT_EQ(playlist->items().size(), 3u);
    EXPECT_EQ(playlist->items()[0]->playbackChannelIndex(), MVNotFound);
    EXPECT_EQ(playlist->items()[2]->playbackChannelIndex(), MVNotFound);
}

TEST_F(MVRuvuVARChannelSplitTest, SelectionPlaybackAndQueueFollowTheirItems)
{
    auto playlist = playlistWithPolyAt(3, 9);
    // Split row 3 of a 4-channel file while rows 3 and 7 are selected.
    eight = probeInfo(4, true);
    const MVPlaylistItemPtr seventh = playlist->items()[7];
    host.selectedRows = {3, 7};
    host.currentRow = 7;
    session.play(playlist->items()[8], "p");
    session.queue(playlist->items()[6], "p");
    const MVPlaylistItemPtr queued = playlist->items()[6];
    ASSERT_EQ(toggle(3), std::nullopt);
    // Row 3 becomes the first channel, still at row 3. Row 7 moves by 4 - 1 = 3.
    EXPECT_EQ(host.selectedRows, (MVIndexSet{3, 10}));
    EXPECT_EQ(host.currentRow, 10);
    EXPECT_EQ(playlist->items()[10], seventh);
    EXPECT_EQ(session.playingTrackIndex(), 11); // shifted by n − 1
    // The playing item is still in the list, so only its index changes and nothing is detached.
    EXPECT_EQ(session.detachedItem(), nullptr);
    EXPECT_EQ(session.queuedTrackIndex(), 9);
    EXPECT_EQ(playlist->items()[9], queued);

    // Splitting the queued track clears the queue.
    eight = probeInfo(8, true);
    auto again = playlistWithPolyAt(2, 4);
    session.queue(again->items()[2], "p");
    ASSERT_EQ(toggle(2), std::nullopt);
    // The queued item is no longer in the list, and the queue is not handed on to its first
    // channel.
    EXPECT_EQ(session.queuedTrackIndex(), MVNotFound);
    EXPECT_EQ(again->items().size(), 11u);
}

TEST_F(MVRuvuVARChannelSplitTest, SplittingThePlayingItemDetachesIt)
{
    auto playlist = playlistWithPolyAt(1, 3);
    // Held so that the detached item can be compared by identity after the playlist has let go of
    // it.
    const MVPlaylistItemPtr whole = playlist->items()[1];
    session.play(whole, "p");
    ASSERT_EQ(toggle(1), std::nullopt);
    // The index points at the first channel, which took row 1, while the detached item remains the
    // whole file that was playing.
    EXPECT_EQ(session.playingTrackIndex(), 1);
    EXPECT_EQ(session.detachedItem(), whole);
    // Collapsing later keeps the detached item and points at the collapsed one.
    ASSERT_EQ(toggle(4), std::nullopt);
    EXPECT_EQ(session.playingTrackIndex(), 1);
    EXPECT_EQ(session.detachedItem(), whole);
}

TEST_F(MVRuvuVARChannelSplitTest, UnsplittableFilesGetNoEntryAndAMessage)
{
    auto playlist = std::make_shared<MVPlaylist>(
        "p", "P", false, 0, std::vector<MVPlaylistItemPtr>{file("mono.wav"), file("broken.wav"), file("surround.wav")});
    set.loadPlaylists({playlist}, std::nullopt);
    host.shownPlaylistIndex = 1;
    set.resortShownPlaylist();
    // No title means that the context menu shows no entry.
    EXPECT_EQ(MVRuvuVARContextMenuTitle(playlist->items()[0], 0, *playlist, prober), std::nullopt);
    EXPECT_EQ(toggle(0), "This file does not currently support channel split management.");
    EXPECT_EQ(toggle(1), "unreadable");
    // A 5.1 file with every channel named splits by hand into six items.
    EXPECT_EQ(MVRuvuVARContextMenuTitle(playlist->items()[2], 2, *playlist, prober), "Split Channels");
    // The stub does not flag this file as a candidate; its six role keys for six channels are what
    // allow the split.
    ASSERT_EQ(toggle(2), std::nullopt);
    // 3 - 1 + 6 = 8 rows, with the channels at rows 2 to 7.
    EXPECT_EQ(playlist->items().size(), 8u);
    EXPECT_EQ(playlist->items()[7]->title(), "surround \u00B7 Channel 6/6");
    // A channel item keeps the role keys of the whole source, not just its own.
    EXPECT_EQ(playlist->items()[7]->sourceChannelRoleKeys().size(), 6u);
}

TEST_F(MVRuvuVARChannelSplitTest, TheSelectionComesBackByItemAlsoForATrackListedTwice)
{
    // a is listed twice, around the 4-channel file; the second a is active and remembered.
    eight = probeInfo(4, true);
    const MVPlaylistItemPtr a = file("a.mp3");
    const MVPlaylistItemPtr b = file("b.mp3");
    const MVPlaylistItemPtr poly = file("poly.wav");
    // Rows 0 and 3 hold the same object, so looking an item up by pointer alone could not tell
    // which of the two was selected.
    auto playlist = std::make_shared<MVPlaylist>("p", "P", false, 0, std::vector{a, poly, b, a});
    set.loadPlaylists({playlist}, std::nullopt);
    host.shownPlaylistIndex = 1;
    set.resortShownPlaylist();
    host.selectedRows = {1, 3};
    host.currentRow = 3;
    set.storeSelectedTrackIndex(3, 1);

    // Called directly instead of through toggle(), so that the result can be examined before the
    // host applies it.
    const MVRuvuVARToggle split = MVToggleRuvuVARExpansion(set, host, 1, 1, prober, host.selection(set));
    ASSERT_EQ(playlist->items().size(), 7u); // a ch1 ch2 ch3 ch4 b a
    ASSERT_TRUE(split.replacement.selection);
    EXPECT_EQ(split.replacement.selection->rows, (MVIndexSet{1, 6}))
        << "the split file's first channel and the second a";
    EXPECT_EQ(split.replacement.selection->activeRow, 6);
    EXPECT_EQ(split.replacement.selection->playlistIndex, 1);
    // The remembered index moves with its row, 3 + 3 = 6, and does not fall back to the first a at
    // row 0.
    EXPECT_EQ(set.selectedTrackIndex(), 6) << "the remembered a is the second one still";
    EXPECT_EQ(split.replacement.selection->manualTrackIndex, 6);
    host.take(split);

    // Collapsing from the third channel while it is active: the collapsed item takes its place.
    host.selectedRows = {3, 0};
    host.currentRow = 3;
    ASSERT_EQ(toggle(3), std::nullopt);
    ASSERT_EQ(playlist->items().size(), 4u);
    EXPECT_EQ(host.selectedRows, (MVIndexSet{0, 1}));
    EXPECT_EQ(host.currentRow, 1);
    EXPECT_EQ(playlist->items()[0], a);

    // Another playlist shown: the split answers no selection for the window to apply.
    host.shownPlaylistIndex = 0;
    set.resortShownPlaylist();
    // The playlist is rewritten although it is not shown, so `replaced` is true while the
    // selection stays empty.
    const MVRuvuVARToggle hidden = MVToggleRuvuVARExpansion(set, host, 1, 1, prober, host.selection(set));
    EXPECT_TRUE(hidden.replacement.replaced);
    EXPECT_FALSE(hidden.replacement.selection);
    EXPECT_EQ(playlist->items().size(), 7u);
}
