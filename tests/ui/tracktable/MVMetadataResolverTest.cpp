/*
 * Checks how probed metadata reaches playlist items, with a scripted prober, a scripted stored
 * tempo and a clock that tests move by hand. A test puts items without metadata into playlists and
 * requests them; the resolver probes on a background queue, and the results are merged into the
 * working set on the main queue, which settle keeps running until nothing is active or pending. A
 * semaphore can hold the prober, so a test can edit, move or delete tracks between the request and
 * the merge. Delayed work waits in a list and runs when advance reaches its time. The merge rules
 * for titles, channels, failures and tempo are also tested directly, by calling the resolver's
 * static functions.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "../MVUITestApplication.h"
#include "analysis/common/MVBPMCacheStore.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMountedVolumes.h"
#include "library/MVPlaylistItemEditor.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

using MVTrackTableTest::item;

namespace {

// A successful probe with fixed technical values; title and duration are what tests use to
// recognise a result.
std::shared_ptr<const MVFFmpegAudioFileInfo> probed(const std::string& title, double duration)
{
    return std::make_shared<MVFFmpegAudioFileInfo>(duration, 2, std::vector<std::string>{}, 48000, 24, 1, 2304000,
        title, std::string("Artist"), 0, "pcm_s24le", "wav", "WAV / WAVE", "WAV", std::nullopt, std::nullopt,
        std::nullopt, nullptr, false);
}

// A track before its metadata is known: not playable, with duration 0 unless given. fill runs
// after playable is cleared, so it may set any field, that one included.
MVPlaylistItemPtr fallback(const std::string& path, const std::function<void(MVPlaylistItemFields&)>& fill = {})
{
    return item(path, [&](MVPlaylistItemFields& fields) {
        fields.playable = false;
        if (fill) {
            fill(fields);
        }
    });
}

// Returns a new item and leaves base as it is; the note counts only once the new item is put into
// a playlist.
MVPlaylistItemPtr noted(const MVPlaylistItemPtr& base, const std::string& note)
{
    return base->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) { editor.trackNote = note; });
}

// The members stand in order of dependence: set uses host, model uses set and files, resolverHost
// uses set and model, and resolver uses resolverHost. Destruction runs backwards, so the resolver
// goes first.
struct MVMetadataResolverTest : ::testing::Test, MVTest::UITestApplicationFirst {
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    std::shared_ptr<MVTrackResolvedFileCache> files
        = MVTrackResolvedFileCache::create([](const MVPlaylistItem& entry) { return entry.originalURL(); });
    MVTrackTableModel model{set, files};
    bool terminating = false;
    // Counts changes of the kind ItemsMerged, which come once per merge pass, however many items
    // the pass replaced.
    int saves = 0;
    // Probes: by path; a gate holds every probe until opened.
    std::map<std::string, std::shared_ptr<const MVFFmpegAudioFileInfo>> probes;
    // Raised by the prober on the background queue and read by the test on the main thread, hence
    // atomic. It counts before the gate, so a held probe is included.
    std::atomic<int> probesStarted{0};
    // Without a gate the prober does not wait. One signal lets one probe through, and a signal
    // given before the probe arrives is not lost.
    std::shared_ptr<MVDispatchSemaphore> gate;
    // When set, only the probes of the paths it accepts wait for the gate.
    std::function<bool(const std::string&)> gatedPaths;
    // Handed out for every lookup, whatever file is asked about; empty means that no tempo is
    // stored.
    std::optional<MVStoredTempoResult> storedTempo;
    // In seconds, and changed by tests alone, so the 250 ms between two re-sorts can be checked
    // exactly.
    double now = 100;
    // Ordered by due time; a multimap, because two blocks may fall due at the same moment.
    std::multimap<double, std::function<void()>> due;
    std::unique_ptr<MVWorkingSetMetadataResolverHost> resolverHost;
    MVMetadataResolverPtr resolver;

    MVMetadataResolverTest()
    {
        host.workingSet = &set;
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        set.loadPlaylists({}, std::nullopt);
        // What asks for a save after a merge pass.
        set.addChangeObserver([this](const MVPlaylistChange& change) {
            saves += change.kind == MVPlaylistChangeKind::ItemsMerged ? 1 : 0;
        });
        MVWorkingSetMetadataResolverHooks hooks;
        hooks.preparingForTermination = [this] { return terminating; };
        resolverHost = std::make_unique<MVWorkingSetMetadataResolverHost>(set, &model, hooks);
        MVMetadataResolverConfiguration configuration;
        configuration.prober = [this](const MVURL& url) -> MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> {
            ++probesStarted;
            if (gate && (!gatedPaths || gatedPaths(url.path()))) {
                gate->wait();
            }
            const auto found = probes.find(url.path());
            if (found == probes.end()) {
                // A path without a scripted result fails with an empty text, which makes the
                // merged item carry the general message "File Missing/Damaged".
                return MVError("com.morvane.test", 1, "");
            }
            return found->second;
        };
        configuration.tempoLookup = [this](const MVURL&, const std::optional<std::string>&, int64_t, int64_t, int64_t) {
            return storedTempo;
        };
        // Records the block without running it. Nothing scheduled happens until a test calls
        // advance.
        configuration.scheduler
            = [this](double seconds, std::function<void()> block) { due.emplace(now + seconds, std::move(block)); };
        configuration.clock = [this] { return now; };
        resolver = MVMetadataResolver::create(
            *resolverHost, MVDispatchQueue::createSerial("com.morvane.player.playlists.metadata"), configuration);
    }
    ~MVMetadataResolverTest() override
    {
        if (gate) {
            // Lets go of probes that a test ended early would leave waiting, before the resolver
            // shuts down. Sixteen would not cover a test that holds forty probes, so that one
            // brings its own release.
            for (int i = 0; i < 16; ++i) {
                gate->signal();
            }
        }
        resolver->shutdown();
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    // MVNotFound as the index appends the playlist at the end. The test that deletes a playlist
    // relies on this when it removes the last index.
    MVPlaylistPtr addPlaylist(const std::string& identifier, std::vector<MVPlaylistItemPtr> items)
    {
        auto playlist = std::make_shared<MVPlaylist>(identifier, identifier, false, 0, std::move(items));
        set.insertPlaylist(playlist, MVNotFound);
        return playlist;
    }
    void select(const MVPlaylistPtr& playlist)
    {
        // The index is set first, because the model reloads whichever playlist is shown at that
        // moment.
        host.shownPlaylistIndex = set.indexOfPlaylistWithIdentifier(playlist->playlistID());
        model.reloadForSelectedPlaylist();
    }
    // The index is the row at the time of the request; tests move or remove the item afterwards to
    // see that the merge does not depend on it.
    void enqueue(const MVPlaylistItemPtr& item, const std::string& playlist, int64_t index)
    {
        resolver->enqueueMetadataResolutionForFileURL(item->originalURL(), item, playlist, index, true);
    }
    // Scheduled blocks are not waited for: a re-sort that was put off is still outstanding after
    // this returns true.
    bool settle()
    {
        return MVRunMainQueueUntil(
            [&] { return resolver->activeKeyCount() == 0 && resolver->pendingRequestCount() == 0; }, 10);
    }
    void advance(double seconds)
    {
        now += seconds;
        // The small allowance absorbs rounding: steps such as 0.1, 0.149 and 0.001 may add up to a
        // hair less than the 0.25 they stand for.
        while (!due.empty() && due.begin()->first <= now + 1e-9) {
            // Taken out and erased before it runs, because the block may schedule another one. The
            // loop then looks at the list afresh and also runs that one if it is due.
            auto block = std::move(due.begin()->second);
            due.erase(due.begin());
            block();
        }
    }
};

} // namespace

TEST_F(MVMetadataResolverTest, TwoPlaylistsHoldingOneFileGetBothItemsFromOneProbe)
{
    probes["/m/a.wav"] = probed("Probed", 3);
    const auto first = fallback("/m/a.wav");
    // The same file spelled differently. Both requests must count as one file for a single probe
    // to be enough.
    const auto second = fallback("/m/./a.wav");
    auto one = addPlaylist("p1", {first});
    auto two = addPlaylist("p2", {second});
    enqueue(first, "p1", 0);
    enqueue(second, "p2", 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(resolver->probeCount(), 1u);
    for (const auto& playlist : {one, two}) {
        ASSERT_EQ(playlist->items().size(), 1u);
        EXPECT_EQ(playlist->items()[0]->title(), "Probed");
        EXPECT_TRUE(playlist->items()[0]->isPlayable());
        EXPECT_EQ(playlist->items()[0]->codecName(), "pcm_s24le");
    }
    EXPECT_EQ(set.currentSuccessorOfTrackItem(first), one->items()[0]);
    // Two playlists changed, yet both merges belong to one pass and ask for one save.
    EXPECT_EQ(saves, 1);
}

TEST_F(MVMetadataResolverTest, ARequestWhileTheProbeRunsIsServedByIt)
{
    probes["/m/a.wav"] = probed("Probed", 3);
    gate = std::make_shared<MVDispatchSemaphore>();
    const auto first = fallback("/m/a.wav");
    const auto second = fallback("/m/a.wav");
    auto one = addPlaylist("p1", {first});
    auto two = addPlaylist("p2", {second});
    enqueue(first, "p1", 0);
    // Waits until the prober is really running. Requested any earlier, the second item could
    // simply join a probe that had not begun.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return probesStarted == 1; }, 5));
    enqueue(second, "p2", 0);
    // The first request stays pending until its result is merged, so the two are counted together.
    EXPECT_EQ(resolver->pendingRequestCount(), 2u);
    gate->signal();
    ASSERT_TRUE(settle());
    EXPECT_EQ(resolver->probeCount(), 1u);
    EXPECT_EQ(one->items()[0]->title(), "Probed");
    EXPECT_EQ(two->items()[0]->title(), "Probed");
}

TEST_F(MVMetadataResolverTest, ATrackDraggedMeanwhileIsReplacedWhereItStandsAndThatRowReloaded)
{
    probes["/m/a.wav"] = probed("Probed", 3);
    gate = std::make_shared<MVDispatchSemaphore>();
    const auto a = fallback("/m/a.wav");
    const auto b = item("/m/b.wav");
    const auto c = item("/m/c.wav");
    auto playlist = addPlaylist("p1", {a, b, c});
    select(playlist);
    enqueue(a, "p1", 0);
    playlist->setItems({b, c, a}); // dragged to the end
    // setItems changes the playlist; the shown rows follow only after this.
    set.resortShownPlaylist();
    // Created after the drag, so the signals counted below come from the merge.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    gate->signal();
    ASSERT_TRUE(settle());
    ASSERT_EQ(playlist->items().size(), 3u);
    // The untouched tracks stay the same objects; only the probed one is replaced.
    EXPECT_EQ(playlist->items()[0], b);
    EXPECT_EQ(playlist->items()[2]->title(), "Probed");
    EXPECT_EQ(set.visibleTrackItems()[2], playlist->items()[2]);
    ASSERT_EQ(changed.count(), 1);
    // First and last changed row are both 2: one row is redrawn, the one the track was dragged to.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
}

TEST_F(MVMetadataResolverTest, ASortedPlaylistShowsTheMergedTrackInItsSortedPlaceWithinAQuarterSecond)
{
    probes["/m/a.wav"] = probed("a", 50);
    probes["/m/d.wav"] = probed("d", 60);
    const auto a = fallback("/m/a.wav");
    const auto b = item("/m/b.wav", [](auto& f) { f.duration = 10; });
    const auto c = item("/m/c.wav", [](auto& f) { f.duration = 20; });
    const auto d = fallback("/m/d.wav");
    auto playlist = addPlaylist("p1", {a, b, c, d});
    set.sortState().setColumnIdentifier(MVTrackDurationColumnIdentifier, 1, playlist.get());
    select(playlist);
    // Tracks not yet probed have duration 0 and so sort to the top.
    ASSERT_EQ(set.visibleTrackItems()[0]->duration(), 0);

    enqueue(a, "p1", 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(resolver->resortCount(), 1u); // the first re-sort is at once
    // The order is now d (0), b (10), c (20), a (50).
    EXPECT_EQ(set.visibleTrackItems().back()->title(), "a");

    // The clock stands at 100.1, a tenth of a second after the first re-sort at 100.
    now += 0.1;
    enqueue(d, "p1", 3);
    ASSERT_TRUE(settle());
    EXPECT_EQ(resolver->resortCount(), 1u); // not again within 250 ms
    EXPECT_EQ(set.visibleTrackItems()[0]->title(), "d"); // shown in place meanwhile
    // 0.1 + 0.15 reaches the 0.25 s, and the postponed re-sort runs. The durations are then 10,
    // 20, 50 and 60, which puts a at row 2 and d at row 3.
    advance(0.15);
    EXPECT_EQ(resolver->resortCount(), 2u);
    EXPECT_EQ(set.visibleTrackItems()[3]->title(), "d");
    EXPECT_EQ(set.visibleTrackItems()[2]->title(), "a");
}

TEST_F(MVMetadataResolverTest, ALargeSortedPlaylistShowsTheMergedTrackInItsSortedPlaceWithinAQuarterSecond)
{
    // Large enough for the re-sort to be worked out on the background queue.
    const size_t count = MVWorkingSetMetadataResolverHost::kBackgroundResortThreshold + 100;
    // Longer than the other tracks, which last 1 to count seconds, so a and then d belong at the
    // very end.
    probes["/m/a.wav"] = probed("a", 1e5);
    probes["/m/d.wav"] = probed("d", 2e5);
    const auto a = fallback("/m/a.wav");
    const auto d = fallback("/m/d.wav");
    std::vector<MVPlaylistItemPtr> items{a};
    for (size_t index = 0; index < count; ++index) {
        items.push_back(
            item("/m/t" + std::to_string(index) + ".wav", [&](auto& f) { f.duration = double(index + 1); }));
    }
    items.push_back(d);
    auto playlist = addPlaylist("big", items);
    set.sortState().setColumnIdentifier(MVTrackDurationColumnIdentifier, 1, playlist.get());
    select(playlist);
    ASSERT_EQ(set.visibleTrackItems().size(), count + 2);
    ASSERT_EQ(set.visibleTrackItems()[0]->duration(), 0);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const auto last
        = [&](size_t fromEnd) { return set.visibleTrackItems()[set.visibleTrackItems().size() - 1 - fromEnd]; };

    enqueue(a, "big", 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(resolver->resortCount(), 1u); // the first re-sort is begun at once
    // resortCount rises when a re-sort begins. Here the order is worked out in the background, so
    // the rows have to be waited for.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return last(0)->title() == "a"; }, 10));

    now += 0.1;
    enqueue(d, "big", int64_t(count + 1));
    ASSERT_TRUE(settle());
    EXPECT_EQ(resolver->resortCount(), 1u); // not again within 250 ms of the last
    EXPECT_EQ(set.visibleTrackItems()[0]->title(), "d"); // shown in place meanwhile
    // 0.1 + 0.149 = 0.249, just short of the quarter second; the next 0.001 completes it.
    advance(0.149);
    EXPECT_EQ(resolver->resortCount(), 1u);
    advance(0.001);
    EXPECT_EQ(resolver->resortCount(), 2u);
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return last(0)->title() == "d"; }, 10));
    EXPECT_EQ(last(1)->title(), "a");
    // Both zero durations are gone from the top, which leaves the track of one second first.
    EXPECT_EQ(set.visibleTrackItems()[0]->duration(), 1);
    EXPECT_EQ(resolverHost->backgroundResortCount(), 2u);
    EXPECT_EQ(resets.count(), 0); // rows moved, never the table reloaded whole
}

TEST_F(MVMetadataResolverTest, ResultsArrivingTogetherAreMergedInOnePassWithOneSave)
{
    std::vector<MVPlaylistItemPtr> items;
    for (int index = 0; index < 50; ++index) {
        const std::string path = "/m/t" + std::to_string(index) + ".wav";
        probes[path] = probed("T" + std::to_string(index), index);
        items.push_back(fallback(path));
    }
    auto playlist = addPlaylist("p1", items);
    select(playlist);
    for (size_t index = 0; index < items.size(); ++index) {
        enqueue(items[index], "p1", int64_t(index));
    }
    // The main thread is busy while every probe finishes and queues its result.
    ASSERT_TRUE(MVWaitForBackgroundWork(30));
    // The main queue has not run since the requests, so all fifty results are waiting when the
    // first merge pass begins.
    ASSERT_EQ(resolver->probeCount(), items.size());
    ASSERT_TRUE(settle());
    // One pass, unless the machine is so slow that the pass's half-frame budget runs out.
    EXPECT_LE(resolver->mergePassCount(), 3u);
    // However many passes it took, each asked for exactly one save.
    EXPECT_EQ(uint64_t(saves), resolver->mergePassCount());
    for (size_t index = 0; index < items.size(); ++index) {
        EXPECT_EQ(playlist->items()[index]->title(), "T" + std::to_string(index));
        EXPECT_EQ(set.visibleTrackItems()[index], playlist->items()[index]);
    }
}

TEST_F(MVMetadataResolverTest, ANoteAndATempoGivenBeforeTheMergeSurviveIt)
{
    probes["/m/a.wav"] = probed("Probed", 3);
    gate = std::make_shared<MVDispatchSemaphore>();
    const auto a = fallback("/m/a.wav");
    auto playlist = addPlaylist("p1", {a});
    enqueue(a, "p1", 0);
    // Edited while the probe is held: the request was made for a, and the merge will find edited
    // in its place.
    const auto edited = noted(a, "keep me")->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.bpm = 128;
        editor.bpmConfidence = 0.9;
        editor.bpmAlgorithmVersion = "older";
        editor.preferredMeterNumerator = 3;
        editor.preferredMeterDenominator = 4;
    });
    set.replaceTrackItem(a, edited, *playlist);
    // Offered to the merge, but the 128 was set after the request and wins. Compare the test of
    // stored tempos, where the item's tempo has not changed since the request and gives way.
    storedTempo = MVStoredTempoResult{true, 90, 0.5, "current", 4, 4, 4, 4, 0.5, false};
    gate->signal();
    ASSERT_TRUE(settle());
    const auto merged = playlist->items()[0];
    EXPECT_EQ(merged->title(), "Probed");
    EXPECT_EQ(merged->trackNote(), "keep me");
    EXPECT_EQ(merged->bpm(), 128);
    EXPECT_EQ(merged->preferredMeterNumerator(), 3);
}

TEST_F(MVMetadataResolverTest, TwoRowsOfOneFileSwappedBeforeTheMergeKeepTheirOwnNotes)
{
    probes["/m/a.wav"] = probed("Probed", 3);
    gate = std::make_shared<MVDispatchSemaphore>();
    const auto x = noted(fallback("/m/a.wav"), "a");
    const auto y = noted(fallback("/m/a.wav"), "b");
    auto playlist = addPlaylist("p1", {x, y});
    enqueue(x, "p1", 0);
    enqueue(y, "p1", 1);
    // The requests named rows 0 and 1, which now hold each other's item. Matching by index or by
    // file alone would swap the notes.
    playlist->setItems({y, x});
    gate->signal();
    ASSERT_TRUE(settle());
    EXPECT_EQ(resolver->probeCount(), 1u);
    EXPECT_EQ(playlist->items()[0]->trackNote(), "b");
    EXPECT_EQ(playlist->items()[1]->trackNote(), "a");
    EXPECT_EQ(playlist->items()[0]->title(), "Probed");
    EXPECT_EQ(playlist->items()[1]->title(), "Probed");
}

TEST_F(MVMetadataResolverTest, ATrackThatIsGoneOrAPlaylistDeletedDropsTheMerge)
{
    probes["/m/a.wav"] = probed("Probed", 3);
    gate = std::make_shared<MVDispatchSemaphore>();
    const auto a = fallback("/m/a.wav");
    auto kept = addPlaylist("p1", {a, item("/m/b.wav")});
    // The same item object stands in two playlists, so that both ways of losing a target can be
    // tried with one file.
    auto deleted = addPlaylist("p2", {a});
    enqueue(a, "p1", 0);
    enqueue(a, "p2", 0);
    kept->setItems({kept->items()[1]});
    // p2 was appended last, so the last index is the one to remove.
    set.removePlaylists({int64_t(set.playlists().size()) - 1});
    gate->signal();
    ASSERT_TRUE(settle());
    EXPECT_EQ(kept->items()[0]->originalURL()->path(), "/m/b.wav");
    // The track that moved up into row 0 must not receive the result meant for a.
    EXPECT_FALSE(kept->items()[0]->title());
    // A result without any target left changes nothing, so no save is asked for either.
    EXPECT_EQ(saves, 0);
}

TEST_F(MVMetadataResolverTest, MergeRulesForTitlesChannelsAndMissingFiles)
{
    const auto url = MVURL::fileURLWithPath("/m/Artist - Song.wav");
    // A successful probe that found no title, so the title must come from the item or the file
    // name.
    MVResolvedPlaylistMetadata untitled;
    untitled.playable = true;
    // A garbled stored title gives way to the file name.
    const auto garbled = fallback(url.path(), [](auto& f) { f.title = "Ã©Ã¨Ã¢Ã®Ã´"; });
    // From "Artist - Song.wav" the part after the dash becomes the title.
    EXPECT_EQ(MVMetadataResolver::playlistItemForFileURL(url, garbled, garbled, untitled, {})->title(), "Song");

    // A channel item gets the channel title once.
    const auto channel = fallback(url.path(), [](auto& f) {
        f.title = "Base";
        f.playbackChannelIndex = 2;
        f.sourceChannelCount = 8;
    });
    const auto merged = MVMetadataResolver::playlistItemForFileURL(url, channel, channel, untitled, {});
    // The index counts from 0 and the title from 1, so index 2 of 8 reads "Channel 3/8".
    EXPECT_EQ(merged->title(), "Base \u00B7 Channel 3/8");
    EXPECT_EQ(merged->playbackChannelIndex(), 2);
    // The merged item goes through once more, as it does at a later refresh, and the suffix must
    // not be added twice.
    EXPECT_EQ(MVMetadataResolver::playlistItemForFileURL(url, merged, merged, untitled, {})->title(),
        "Base \u00B7 Channel 3/8");

    // A missing file: not playable, the decoder's text or the fallback one, the old duration kept.
    const auto timed = fallback(url.path(), [](auto& f) {
        f.duration = 7;
        f.sampleRate = 44100;
    });
    // An empty error text stands for a failure the decoder had no words for; the damaged case
    // below has a text, and that one is shown.
    const auto missing = MVMetadataResolver::resolvedMetadataForProbe(
        url, MVError("com.morvane.test", 1, ""), MVPlaylistItem::metadataSignatureForFileURL(url));
    const auto gone = MVMetadataResolver::playlistItemForFileURL(url, timed, timed, missing, {});
    EXPECT_FALSE(gone->isPlayable());
    EXPECT_EQ(gone->errorMessage(), "File Missing/Damaged");
    EXPECT_EQ(gone->duration(), 7);
    // The duration stays at 7, but the sample rate of 44100 is dropped together with the
    // signature.
    EXPECT_EQ(gone->sampleRate(), 0);
    EXPECT_FALSE(gone->metadataSignature());
    const auto damaged
        = MVMetadataResolver::resolvedMetadataForProbe(url, MVError("com.morvane.test", 2, "Bad header"), {});
    EXPECT_EQ(MVMetadataResolver::playlistItemForFileURL(url, timed, timed, damaged, {})->errorMessage(), "Bad header");
}

TEST_F(MVMetadataResolverTest, AStoredTempoOfTheCurrentVersionIsTakenWithItsMeterAndAnotherVersionIsIgnored)
{
    const auto folder = MVTest::makeTemporaryDirectory("metadata-tempo");
    const auto path = (folder / "beat.wav").string();
    MVTest::writeFileText(path, "x");
    const auto url = MVURL::fileURLWithPath(path);
    // Taken from the file on disk, which is why the file is written first. The store finds a
    // result by this signature as well as the location.
    const auto signature = MVPlaylistItem::metadataSignatureForFileURL(url);
    auto store = MVBPMCacheStore::createInDirectory(MVURL::fileURLWithPath(folder.string(), true));
    const auto lookup = MVStoredTempoLookupForStore(*store);
    const auto result = [](const std::string& version) {
        return std::make_shared<const MVBPMAnalysisResult>(true, 120, "120", 0.8, 0.7, 0.6, 0.1, std::nullopt,
            std::nullopt, 0, 3, 4, 0, 0, false, 1, version, false, std::nullopt, std::nullopt);
    };
    MVResolvedPlaylistMetadata record;
    record.playable = true;
    record.metadataSignature = signature;
    const auto withTempo = fallback(path, [](auto& f) {
        f.bpm = 99;
        f.bpmConfidence = 0.4;
        f.bpmAlgorithmVersion = "old";
    });

    // Stored under the very key looked up next, so the version alone can be what makes the lookup
    // come back empty.
    store->storeResult(result("another version"), url, signature, MVNotFound, 0, 0);
    auto found = lookup(url, signature, MVNotFound, 0, 0);
    EXPECT_FALSE(found);
    auto kept = MVMetadataResolver::playlistItemForFileURL(url, withTempo, withTempo, record, found);
    // With nothing found, the item keeps its tempo, even though that came from an old version as
    // well.
    EXPECT_EQ(kept->bpm(), 99);
    EXPECT_EQ(kept->bpmAlgorithmVersion(), "old");

    store->storeResult(result(MVBPMAnalyzer::algorithmVersion()), url, signature, MVNotFound, 0, 0);
    found = lookup(url, signature, MVNotFound, 0, 0);
    ASSERT_TRUE(found);
    // A stored result of the current version replaces the 99, the version text and the meter
    // together.
    const auto taken = MVMetadataResolver::playlistItemForFileURL(url, withTempo, withTempo, record, found);
    EXPECT_EQ(taken->bpm(), 120);
    EXPECT_EQ(taken->bpmAlgorithmVersion(), MVBPMAnalyzer::algorithmVersion());
    EXPECT_EQ(taken->detectedMeterNumerator(), 3);
    EXPECT_EQ(taken->detectedMeterDenominator(), 4);

    const auto plain = fallback(path);
    // No tempo on the item and none stored: the merge must not make one up.
    EXPECT_FALSE(MVMetadataResolver::playlistItemForFileURL(url, plain, plain, record, std::nullopt)->hasBPM());
    // The store is let go before its directory is deleted. The lookup was made from this store and
    // must not be used after this line.
    store.reset();
    std::filesystem::remove_all(folder);
}

TEST_F(MVMetadataResolverTest, AddedTracksResolveWhileARefreshOfTheLibraryIsStillProbing)
{
    // Every activation of the window scans the library; here its probes are slow (held).
    gate = std::make_shared<MVDispatchSemaphore>(0);
    // Holds the library's probes only; those of the added files pass straight through.
    gatedPaths = [](const std::string& path) { return path.rfind("/library/", 0) == 0; };
    constexpr int kLibrarySize = 40;
    std::vector<MVPlaylistItemPtr> library;
    for (int index = 0; index < kLibrarySize; ++index) {
        const std::string path = "/library/t" + std::to_string(index) + ".wav";
        probes[path] = probed("T" + std::to_string(index), 10);
        library.push_back(fallback(path));
    }
    auto stored = addPlaylist("library", library);
    resolver->refreshStoredMetadataForAllPlaylists();
    // The scan must already be stuck in a held probe when the new files arrive, or the test would
    // not show that they get past it.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return probesStarted.load() >= 1; }, 10));

    // Files handed to the running program: their rows fill in while the scan waits, not after it.
    struct Added {
        std::string path;
        std::string title;
    };
    const Added handed[] = {{"/handed/周末见.wav", "周末见"}, {"/handed/beast.ogg", "The Beast of Insanity"}};
    std::vector<MVPlaylistItemPtr> addedItems;
    for (const Added& file : handed) {
        probes[file.path] = probed(file.title, 3);
        addedItems.push_back(fallback(file.path));
    }
    auto temporary = addPlaylist("handed", addedItems);
    select(temporary);
    for (size_t index = 0; index < addedItems.size(); ++index) {
        enqueue(addedItems[index], "handed", int64_t(index));
    }
    // Whatever happens below, the held probes are let go before the fixture ends.
    struct Release {
        // Signals once per library track. The flag makes the destructor do nothing after an
        // explicit call, while an ASSERT that leaves the test early still releases the probes.
        std::shared_ptr<MVDispatchSemaphore> gate;
        bool released = false;
        void now()
        {
            for (int index = 0; !released && index < kLibrarySize; ++index) {
                gate->signal();
            }
            released = true;
        }
        ~Release() { now(); }
    } release{gate};
    // The streamed counters show on failure where the added tracks got stuck.
    ASSERT_TRUE(MVRunMainQueueUntil(
        [&] { return temporary->items()[0]->isPlayable() && temporary->items()[1]->isPlayable(); }, 5))
        << "probes started " << probesStarted.load() << ", done " << resolver->probeCount() << ", active keys "
        << resolver->activeKeyCount() << ", pending " << resolver->pendingRequestCount() << ", merge passes "
        << resolver->mergePassCount();
    for (size_t index = 0; index < addedItems.size(); ++index) {
        EXPECT_EQ(temporary->items()[index]->title(), handed[index].title);
        EXPECT_EQ(temporary->items()[index]->sampleRate(), 48000);
    }
    // The library is still waiting, so the added rows were filled in beside the scan and not after
    // it.
    EXPECT_FALSE(stored->items()[0]->isPlayable());

    // The scan goes on once its probes are let go.
    release.now();
    ASSERT_TRUE(MVRunMainQueueUntil(
        [&] {
            for (const MVPlaylistItemPtr& entry : stored->items()) {
                if (!entry->isPlayable()) {
                    return false;
                }
            }
            return true;
        },
        10));
}

TEST_F(MVMetadataResolverTest, ARefreshResolvesStaleItemsAndLeavesAMissingFileAloneUntilItReturns)
{
    const auto folder = MVTest::makeTemporaryDirectory("metadata-refresh");
    const auto path = (folder / "later.wav").string();
    const auto missing = fallback(path, [](auto& f) { f.title = "later"; });
    auto playlist = addPlaylist("p1", {missing});
    resolver->refreshStoredMetadataForAllPlaylists();
    // The failure is recorded by replacing the item, so a different object shows that the merge
    // has happened.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return playlist->items()[0] != missing; }, 10));
    const auto recorded = playlist->items()[0];
    EXPECT_FALSE(recorded->isPlayable());
    EXPECT_EQ(recorded->errorMessage(), "File Missing/Damaged");
    EXPECT_EQ(resolver->probeCount(), 1u);

    resolver->refreshStoredMetadataForAllPlaylists();
    // Nothing is expected to change, so there is no condition to wait for; the queues are run
    // empty before the counts are compared.
    ASSERT_TRUE(MVTest::settleQueues());
    EXPECT_EQ(resolver->probeCount(), 1u);
    EXPECT_EQ(playlist->items()[0], recorded);

    // The file has to exist on disk as well as in the scripted results: its return is what makes
    // the refresh probe it again.
    MVTest::writeFileText(path, "back");
    probes[path] = probed("Later", 4);
    resolver->refreshStoredMetadataForAllPlaylists();
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return playlist->items()[0]->isPlayable(); }, 10));
    EXPECT_EQ(playlist->items()[0]->title(), "Later");
    EXPECT_EQ(resolver->probeCount(), 2u);
    std::filesystem::remove_all(folder);
}

namespace {

// The volume "Disk", once mounted at one folder, now at another.
class RemountedVolume final : public MVMountedVolumeSource {
public:
    explicit RemountedVolume(std::string mountPoint)
        : m_mountPoint(std::move(mountPoint))
    {
    }
    // Always the one volume with the same identifier. Only the mount point differs from what the
    // stored item remembers, which is how a remounted disk looks.
    std::vector<MVMountedVolume> mountedVolumes() override
    {
        MVMountedVolume volume;
        volume.mountPoint = m_mountPoint;
        volume.uuid = "UUID-DISK";
        volume.name = "Disk";
        volume.fileSystemType = "ext4";
        return {volume};
    }

private:
    std::string m_mountPoint;
};

} // namespace

TEST_F(MVMetadataResolverTest, ATrackFoundElsewhereIsResolvedAtItsNewPlaceOnce)
{
    // A complete item whose stored place is gone; its volume now is mounted elsewhere.
    const auto root = std::filesystem::canonical(MVTest::makeTemporaryDirectory("metadata-moved"));
    // Applies to the whole process, so the test sets it back at its end.
    MVSetMountedVolumeSource(std::make_shared<RemountedVolume>((root / "Disk 1").string()));
    const auto moved = root / "Disk 1" / "a.wav";
    std::filesystem::create_directories(moved.parent_path());
    MVTest::writeFileText(moved, "RIFF moved");
    const auto signature = MVPlaylistItem::metadataSignatureForFileURL(MVURL::fileURLWithPath(moved.string()));
    // The designated initializer: the only one that keeps a descriptor.
    MVPlaylistItemFields fields;
    // This folder is never created, so the stored place does not exist.
    fields.originalURL = MVURL::fileURLWithPath((root / "Disk" / "a.wav").string());
    fields.playable = true;
    fields.title = "Stored";
    fields.duration = 4;
    // The signature of the file at its new place, which together with the filled-in fields makes
    // the item complete. Its outdated location is then the reason left for resolving it.
    fields.metadataSignature = signature;
    fields.sampleRate = 48000;
    fields.channelCount = 2;
    fields.bitDepth = 24;
    fields.bitDepthKind = 1;
    fields.formatDisplayName = "WAV";
    fields.codecName = "pcm_s24le";
    // Names the file by volume and relative path: the volume is found at "Disk 1", and "a.wav" is
    // appended to give the new path.
    MVFileLocationDescriptor descriptor;
    descriptor.volumeUUID = "UUID-DISK";
    descriptor.volumeName = "Disk";
    descriptor.volumeRelativePath = "a.wav";
    fields.originalLocationDescriptor = descriptor;
    const auto stored = MVPlaylistItem::create(fields);
    // Scripted for the new path alone; a probe of the old one would fail and leave the track
    // unplayable.
    probes[moved.string()] = probed("Moved", 4);
    auto playlist = addPlaylist("p1", {stored});

    resolver->refreshStoredMetadataForAllPlaylists();
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return playlist->items()[0] != stored; }, 10));
    const auto merged = playlist->items()[0];
    EXPECT_EQ(merged->originalURL()->path(), moved.string()); // it keeps the new place
    EXPECT_EQ(merged->title(), "Moved");
    EXPECT_EQ(resolver->probeCount(), 1u);

    // Stored where it is now, it is up to date: the next refresh leaves it alone.
    resolver->refreshStoredMetadataForAllPlaylists();
    ASSERT_TRUE(MVTest::settleQueues());
    // The merged item stores the new location, so the second refresh has nothing to look up or
    // probe.
    EXPECT_EQ(resolver->probeCount(), 1u);
    EXPECT_EQ(playlist->items()[0], merged);
    MVSetMountedVolumeSource(nullptr);
    std::filesystem::remove_all(root);
}

TEST_F(MVMetadataResolverTest, TerminationDuringARefreshMergesAndSavesNothingMore)
{
    probes["/m/a.wav"] = probed("Probed", 3);
    gate = std::make_shared<MVDispatchSemaphore>();
    const auto a = fallback("/m/a.wav");
    auto playlist = addPlaylist("p1", {a});
    resolver->refreshStoredMetadataForAllPlaylists();
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return probesStarted == 1; }, 10));
    terminating = true;
    resolver->shutdown();
    // The probe finishes after the shutdown, so a complete result arrives that nobody may merge
    // any more.
    gate->signal();
    ASSERT_TRUE(MVTest::settleQueues());
    // The same object as before: the playlist was not touched, not even with equal contents.
    EXPECT_EQ(playlist->items()[0], a);
    EXPECT_EQ(saves, 0);
    resolver->refreshStoredMetadataForAllPlaylists();
    enqueue(a, "p1", 0);
    // After the shutdown both a refresh and a single request are turned away at once.
    EXPECT_EQ(resolver->pendingRequestCount(), 0u);
}

TEST_F(MVMetadataResolverTest, RequestsWithoutFileOrPlaylistAreIgnored)
{
    const auto a = fallback("/m/a.wav");
    // In turn: no location, no item, an empty playlist identifier, and a location that is not a
    // file. Requests are counted as soon as they are made, so the counts can be read without
    // running the main queue.
    resolver->enqueueMetadataResolutionForFileURL(std::nullopt, a, "p1", 0, true);
    resolver->enqueueMetadataResolutionForFileURL(a->originalURL(), nullptr, "p1", 0, true);
    resolver->enqueueMetadataResolutionForFileURL(a->originalURL(), a, "", 0, true);
    resolver->enqueueMetadataResolutionForFileURL(MVURL::URLWithString("https://example.com/a.wav"), a, "p1", 0, true);
    EXPECT_EQ(resolver->pendingRequestCount(), 0u);
    EXPECT_EQ(resolver->activeKeyCount(), 0u);
}
