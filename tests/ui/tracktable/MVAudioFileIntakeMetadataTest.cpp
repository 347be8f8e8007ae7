// The intake's probe serves the metadata resolver: a file the intake probed is not probed again
// (only one with a stored tempo is), and every track ends with the fields it had when the
// resolver probed every new file itself.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "foundation/MVLocalization.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFileProbeTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVRuvuVARChannelSplit.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "ui/MVUITestApplication.h"
#include "ui/tracktable/MVAudioFileIntake.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

namespace fs = std::filesystem;

namespace {

// Appends into the working set's playlists and hands the requests on, as the window does.
struct Host : MVAudioFileIntakeHost {
    // Not owned. The fixture sets it to its own working set, which has to outlive every call the
    // intake makes here.
    MVPlaylistWorkingSet* set = nullptr;
    MVMetadataResolverPtr resolver;
    std::vector<MVPlaylistItemPtr> appended; // the items as the intake made them
    std::vector<MVPendingMetadataRequest> requests;

    MVPlaylistPtr intakePlaylistAtIndex(int64_t index) const override { return set->playlistAtIndex(index); }
    int64_t intakeIndexOfPlaylistWithIdentifier(const std::string& identifier) const override
    {
        return set->indexOfPlaylistWithIdentifier(identifier);
    }
    // Answering true makes the intake split poly.wav without a question, in step with the
    // MVAudioInfoShouldAutomaticallySplit branch of the hand-made route.
    bool intakeAutomaticallySplits() const override { return true; }
    void intakeSetProgressText(const std::optional<std::string>&) override { }
    void intakeShowError(const std::string&) override { }
    void intakeImportIntoManagedPlaylist(const std::vector<MVURL>&, int64_t, bool) override { }
    void intakeAppendItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items) override
    {
        // The copy comes before the move, so appended keeps pointers to the very objects the
        // intake made. The last check compares them by identity with what the playlist holds once
        // the resolver is done.
        appended = items;
        set->insertItems(playlist, int64_t(playlist.items().size()), std::move(items));
    }
    void intakeDidAppend(const MVAudioFileIntakeOutcome& outcome, bool) override
    {
        requests = outcome.requests;
        // The items are in the playlist by now, and the requests name their playlist by identifier
        // rather than by position. From here on the resolver works without the intake, so a test
        // has to wait for both.
        resolver->enqueueMetadataResolutions(outcome.requests, outcome.playlistIdentifier);
    }
};

// Sets up a working set, a resolver on top of it and an intake host that feeds the resolver.
// Members are declared in the order they depend on each other: the set takes windowHost, the model
// takes the set and the files, and the destructor runs them down in reverse.
struct MVAudioFileIntakeMetadataTest : ::testing::Test, MVTest::UITestApplicationFirst {
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-intake-metadata");
    MVTrackTableTest::Host windowHost;
    MVPlaylistWorkingSet set{windowHost};
    std::shared_ptr<MVTrackResolvedFileCache> files
        = MVTrackResolvedFileCache::create([](const MVPlaylistItem& entry) { return entry.originalURL(); });
    MVTrackTableModel model{set, files};
    std::unique_ptr<MVWorkingSetMetadataResolverHost> resolverHost;
    MVMetadataResolverPtr resolver;
    // Counts the resolver's probes alone. The intake gets a prober of its own in the test, so its
    // reads do not show up here.
    std::atomic<int> probes{0};
    std::shared_ptr<Host> intakeHost = std::make_shared<Host>();

    MVAudioFileIntakeMetadataTest()
    {
        // windowHost has to exist before the set that is built on it, so the link back can be made
        // only here.
        windowHost.workingSet = &set;
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        set.loadPlaylists({}, std::nullopt);
        resolverHost
            = std::make_unique<MVWorkingSetMetadataResolverHost>(set, &model, MVWorkingSetMetadataResolverHooks{});
        MVMetadataResolverConfiguration configuration;
        // Wraps the real decoder, so the files are truly read and the count is all that is added.
        // It captures this, which ties the resolver's work to the fixture's lifetime.
        configuration.prober = [this](const MVURL& url) {
            ++probes;
            return MVFFmpegDecoder::audioFileInfoForURL(url);
        };
        // One file was analysed before: its stored tempo applies to its new track.
        configuration.tempoLookup = [](const MVURL& url, const std::optional<std::string>&, int64_t, int64_t,
                                        int64_t) -> std::optional<MVStoredTempoResult> {
            if (url.lastPathComponent() != "analysed.wav") {
                return std::nullopt;
            }
            // The 124 comes back at the end of the test as the bpm of the track for analysed.wav.
            return MVStoredTempoResult{true, 124, 0.75, "current", 4, 4, 0, 0, 0.5, false};
        };
        resolver = MVMetadataResolver::create(
            *resolverHost, MVDispatchQueue::createSerial("com.morvane.player.playlists.metadata"), configuration);
        intakeHost->set = &set;
        intakeHost->resolver = resolver;
    }
    ~MVAudioFileIntakeMetadataTest() override
    {
        // Has to come before the members are destroyed: the resolver's prober counts into probes,
        // and the resolver works on resolverHost.
        resolver->shutdown();
        // The language is a stored setting that outlives the fixture. Left at English, it would
        // carry over into whichever test runs next.
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    MVPlaylistPtr addPlaylist(const std::string& identifier)
    {
        auto playlist
            = std::make_shared<MVPlaylist>(identifier, identifier, false, 0, std::vector<MVPlaylistItemPtr>{});
        set.insertPlaylist(playlist, MVNotFound);
        return playlist;
    }
    // Waits for both counts, since a request can still be pending while no key is active, and the
    // other way round. The result is false when the time runs out, so callers assert it.
    bool settle()
    {
        return MVRunMainQueueUntil(
            [&] { return resolver->activeKeyCount() == 0 && resolver->pendingRequestCount() == 0; }, 20);
    }
};

} // namespace

// Sends the same eight files through one resolver twice, first with hand-made requests that make
// it probe each file, then through the intake, and compares the two playlists track by track.
TEST_F(MVAudioFileIntakeMetadataTest, ProbedFilesAreNotProbedAgainAndEndWithTheFieldsOfTheirOwnProbe)
{
    struct Case {
        std::string name;
        MVProbeTest::WaveSpec spec;
        bool intakeProbes = true; // a damaged file is not probed into its item
    };
    std::vector<Case> cases(8);
    // Has no tags, so its title has to come from the file name: "Artist - Tone" ends as "Tone".
    cases[0] = {"Artist - Tone.wav", {}};
    cases[1].name = "tagged.wav";
    cases[1].spec.infoTags = {{"INAM", "Tagged Title"}, {"IART", "Someone"}};
    cases[2].name = "float mono.wav";
    cases[2].spec.channels = 1;
    cases[2].spec.bits = 32;
    cases[2].spec.floatingPoint = true;
    cases[3].name = "surround.wav";
    cases[3].spec.channels = 6;
    cases[3].spec.extensible = true;
    // 0x3F has six bits set, one for each channel. The file has more channels than stereo and yet
    // stays one track, as the item count below shows.
    cases[3].spec.channelMask = 0x3F;
    cases[4].name = "poly.wav"; // split into one track per channel
    cases[4].spec.channels = 4;
    cases[4].spec.chnaTrackCount = 4;
    cases[5].name = "slate.wav";
    cases[5].spec.bits = 24;
    cases[5].spec.timeReference = 48000 * 3600;
    cases[6] = {"analysed.wav", {}};
    cases[7] = {"damaged.wav", {}, false};
    std::vector<MVURL> urls;
    for (const Case& test : cases) {
        MVProbeTest::Bytes bytes = MVProbeTest::waveBytes(test.spec);
        if (!test.intakeProbes) {
            bytes.resize(20); // "RIFF", a size and "WAVE" and then nothing
        }
        MVTest::writeFileBytes(folder / test.name, bytes);
        urls.push_back(MVURL::fileURLWithPath((folder / test.name).string()));
    }

    // As before: the items made from the intake's probe as it stands, each file probed by the
    // resolver and merged.
    const MVPlaylistPtr before = addPlaylist("before");
    std::vector<MVPlaylistItemPtr> items;
    std::vector<MVPendingMetadataRequest> requests;
    for (const MVURL& url : urls) {
        const auto probe = MVFFmpegDecoder::audioFileInfoForURL(url);
        // A failed probe becomes null, which the split test and the whole-file item both take.
        // damaged.wav therefore still gets one item, and info is dereferenced only in the split
        // branch.
        const std::shared_ptr<const MVFFmpegAudioFileInfo> info = probe.ok() ? probe.value() : nullptr;
        std::vector<MVPlaylistItemPtr> made;
        if (MVAudioInfoShouldAutomaticallySplit(info.get())) {
            for (int64_t channel = 0; channel < info->channelCount(); ++channel) {
                made.push_back(MVAudioIntakeChannelItem(url, *info, channel));
            }
        } else {
            made.push_back(MVAudioIntakeWholeFileItem(url, info.get()));
        }
        for (MVPlaylistItemPtr& item : made) {
            // The size is read before the push, so it is the index this item is about to get. The
            // request also has to copy the pointer before the next line moves it away. The probed
            // flag is not set here, which leaves the probing to the resolver.
            requests.push_back({url, item, int64_t(items.size())});
            items.push_back(std::move(item));
        }
    }
    // Seven files give one item each and poly.wav gives four: 7 + 4 = 11, or 8 + 3. Tracks 4 to 7
    // are the channels of poly.wav, slate.wav is 8, analysed.wav 9 and damaged.wav 10, the
    // positions the last checks use.
    ASSERT_EQ(items.size(), cases.size() + 3);
    set.insertItems(*before, 0, items);
    resolver->enqueueMetadataResolutions(requests, "before");
    ASSERT_TRUE(settle());
    // Eleven requests but eight probes: the four channels of poly.wav share a single one.
    EXPECT_EQ(probes.load(), int(cases.size()));

    // Now: the intake makes the items, the resolver probes only the damaged file and the one
    // with a stored tempo.
    const MVPlaylistPtr after = addPlaylist("after");
    probes = 0;
    const auto intake = MVAudioFileIntake::create(intakeHost, MVDefaultAudioFileProber());
    bool done = false;
    MVAudioFileIntake::Request request;
    request.urls = urls;
    request.playlistIndex = set.indexOfPlaylistWithIdentifier("after");
    request.completion = [&](const auto&) { done = true; };
    intake->addAudioURLs(std::move(request));
    // The intake comes first, then the resolver. Before the requests are handed over the resolver
    // is idle, and settle would return at once.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 20));
    ASSERT_TRUE(settle());
    EXPECT_EQ(probes.load(), 2);

    // These two are fatal because the loop below uses one index for both playlists, the requests
    // and the appended items.
    ASSERT_EQ(after->items().size(), before->items().size());
    ASSERT_EQ(intakeHost->requests.size(), before->items().size());
    for (size_t index = 0; index < before->items().size(); ++index) {
        const MVPlaylistItemPtr& was = before->items()[index];
        const MVPlaylistItemPtr& now = after->items()[index];
        SCOPED_TRACE(was->title().value_or("?"));
        EXPECT_EQ(now->title(), was->title());
        EXPECT_EQ(now->duration(), was->duration());
        EXPECT_EQ(now->isPlayable(), was->isPlayable());
        EXPECT_EQ(now->errorMessage(), was->errorMessage());
        EXPECT_EQ(now->artist(), was->artist());
        EXPECT_EQ(now->channelCount(), was->channelCount());
        EXPECT_EQ(now->sourceChannelRoleKeys(), was->sourceChannelRoleKeys());
        EXPECT_EQ(now->timecodeRange(), was->timecodeRange());
        EXPECT_EQ(now->bpm(), was->bpm());
        // Compares the stored form as a whole, which also catches differences in fields not named
        // above.
        EXPECT_TRUE(now->persistentRepresentation() == was->persistentRepresentation());
        EXPECT_TRUE(now->isSemanticallyEqualToPlaylistItem(was));
        // The items the intake made are the tracks' final ones, but for the stored tempo's and
        // the damaged file's.
        const std::string file = now->originalURL()->lastPathComponent();
        EXPECT_EQ(intakeHost->requests[index].probed, file != "damaged.wav");
        // Compares pointers, not contents: true means the resolver left the intake's object in
        // place, false that it put a new item there.
        EXPECT_EQ(intakeHost->appended[index] == now, file != "damaged.wav" && file != "analysed.wav");
    }
    // What the merge of a probe brings beyond the intake's own fields is there.
    EXPECT_EQ(after->items()[1]->title(), "Tagged Title");
    EXPECT_EQ(after->items()[1]->artist(), "Someone");
    EXPECT_EQ(after->items()[0]->title(), "Tone");
    EXPECT_EQ(after->items()[4]->playbackChannelIndex(), 0);
    EXPECT_EQ(after->items()[9]->bpm(), 124);
    EXPECT_FALSE(after->items()[10]->isPlayable());
}
