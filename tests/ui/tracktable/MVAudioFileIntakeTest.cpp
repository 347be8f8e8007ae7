/*
 * Drives the audio file intake through a recording host, from the URLs handed over to the tracks
 * appended and the outcome reported. The fixture replaces the decoder with a prober that answers
 * by file name, so small text files can stand for any channel layout. Most tests start a request,
 * run the main queue until its completion is called, and then read what the host recorded. Where a
 * question is held open, the test changes the playlists before it replies. The rest check the
 * helpers for types, normalising, placeholders and parallel work directly, and two tests bring
 * their own prober to control the timing of the probes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/MVLocalization.h"
#include "library/MVPlaylistItemEditor.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVAudioFileTypes.h"
#include "ui/MVUITestApplication.h"
#include "ui/tracktable/MVAudioFileIntake.h"

namespace {

// Channel count, candidate flag and role keys are what the tests vary. The rest is fixed, and the
// 48000 is the sample rate a later test looks for on a probed item.
std::shared_ptr<const MVFFmpegAudioFileInfo> probeInfo(
    int64_t channels, bool candidate, std::vector<std::string> roleKeys = {})
{
    return std::make_shared<MVFFmpegAudioFileInfo>(30, channels, std::move(roleKeys), 48000, 24,
        MVFFmpegBitDepthKindInteger, 0, "", std::nullopt, 0, "pcm_s24le", "wav", "WAV", "WAV", std::nullopt,
        std::nullopt, std::nullopt, nullptr, candidate);
}

// Keeps the playlists in a plain vector, whose positions are the playlist indexes, and records
// each call for the tests to read.
struct IntakeHost : MVAudioFileIntakeHost {
    std::vector<MVPlaylistPtr> playlists;
    std::vector<std::string> errors;
    std::vector<std::optional<std::string>> progress;
    std::vector<MVAudioFileIntakeOutcome> outcomes;
    std::vector<std::string> questions;
    // Replies held back while answerAtOnce is false. The intake's batch stays open until the test
    // calls one, which gives the test time to change the playlists.
    std::vector<std::function<void(bool)>> pendingAnswers;
    bool answerAtOnce = true;
    bool answer = true;
    std::vector<std::vector<MVURL>> managedImports;

    MVPlaylistPtr intakePlaylistAtIndex(int64_t index) const override
    {
        // An index outside the vector, negative ones included, gives null instead of reading past
        // it.
        return index >= 0 && index < int64_t(playlists.size()) ? playlists[size_t(index)] : nullptr;
    }
    int64_t intakeIndexOfPlaylistWithIdentifier(const std::string& identifier) const override
    {
        // Searches the present order on each call, so a playlist is still found after a test has
        // moved it.
        for (size_t index = 0; index < playlists.size(); ++index) {
            if (playlists[index]->playlistID() == identifier) {
                return int64_t(index);
            }
        }
        return MVNotFound;
    }
    void intakeAskToSplit(const MVFFmpegAudioFileInfo&, const MVURL& url, std::function<void(bool)> reply) override
    {
        questions.push_back(url.lastPathComponent());
        if (answerAtOnce) {
            reply(answer);
        } else {
            pendingAnswers.push_back(std::move(reply));
        }
    }
    void intakeSetProgressText(const std::optional<std::string>& text) override { progress.push_back(text); }
    void intakeShowError(const std::string& message) override { errors.push_back(message); }
    void intakeImportIntoManagedPlaylist(const std::vector<MVURL>& urls, int64_t, bool) override
    {
        managedImports.push_back(urls);
    }
    void intakeAppendItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items) override
    {
        // Starts from the items the playlist holds at this moment, so tracks added or edited since
        // the request began are kept.
        std::vector<MVPlaylistItemPtr> all = playlist.items();
        all.insert(all.end(), items.begin(), items.end());
        playlist.setItems(std::move(all));
    }
    void intakeDidAppend(const MVAudioFileIntakeOutcome& outcome, bool) override { outcomes.push_back(outcome); }
};

struct MVAudioFileIntakeTest : ::testing::Test, MVTest::UITestApplicationFirst {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-intake");
    std::shared_ptr<IntakeHost> host = std::make_shared<IntakeHost>();
    std::atomic<int> probes{0}; // the batch's files are probed side by side
    std::shared_ptr<MVAudioFileIntake> intake;

    MVAudioFileIntakeTest()
    {
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        // With automatic splitting off, a splittable file leads to a question, which most split
        // tests count on. The test that turns it on does so itself.
        MVSetStoredAutomaticallySplitRuvuVAR(false);
        // The start of the name decides the answer and the content is not looked at. A new kind of
        // file needs a new prefix here.
        intake = MVAudioFileIntake::create(
            host, [this](const MVURL& url) -> MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> {
                ++probes;
                const std::string name = url.lastPathComponent();
                if (name.starts_with("poly")) {
                    return probeInfo(8, true);
                }
                if (name.starts_with("zero")) {
                    // Flagged as a candidate in spite of having no channels, so the flag alone
                    // must not be enough to ask about a split.
                    return probeInfo(0, true);
                }
                if (name.starts_with("surround")) {
                    // Six channels with named roles and no candidate flag: a real layout, which
                    // stays one track.
                    return probeInfo(6, false, {"L", "R", "C", "LFE", "Ls", "Rs"});
                }
                if (name.starts_with("mono")) {
                    return probeInfo(1, false);
                }
                return MVError{"test", 1, "unreadable"};
            });
        // Index 0 is the temporary playlist and index 1 an ordinary one, the default for run and
        // titles.
        host->playlists
            = {std::make_shared<MVPlaylist>("temporary", "Temporary", true, 0, std::vector<MVPlaylistItemPtr>{}),
                std::make_shared<MVPlaylist>("p", "P", false, 0, std::vector<MVPlaylistItemPtr>{})};
    }
    ~MVAudioFileIntakeTest() override { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }

    // Writes a real file, because normalising drops paths at which no file exists.
    MVURL touch(const std::string& name)
    {
        MVTest::writeFileText(folder / name, "data");
        return MVURL::fileURLWithPath((folder / name).string());
    }
    // Starts one request and waits for it. The completion writes to a local variable by reference,
    // so run must not return before it was called. A failed wait ends run but not the calling
    // test, since ASSERT_TRUE returns from the current function alone.
    void run(std::vector<MVURL> urls, int64_t playlist = 1, bool skipPresent = false)
    {
        bool done = false;
        MVAudioFileIntake::Request request;
        request.urls = std::move(urls);
        request.playlistIndex = playlist;
        request.skipFilesAlreadyInPlaylist = skipPresent;
        request.completion = [&](const auto&) { done = true; };
        intake->addAudioURLs(std::move(request));
        ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 10));
    }
    std::vector<std::string> titles(int64_t playlist = 1)
    {
        std::vector<std::string> result;
        for (const auto& item : host->playlists[size_t(playlist)]->items()) {
            result.push_back(item->title().value_or(""));
        }
        return result;
    }
};

} // namespace

TEST_F(MVAudioFileIntakeTest, NormalisingKeepsEachFileOnceAndSkipsWhatIsNoFile)
{
    const MVURL a = touch("a.mp3");
    const MVURL video = touch("x.mkv");
    touch("notes.xyzzy");
    std::filesystem::create_directory(folder / "album.flac");
    // Seven URLs go in and two come out. Dropped are the web address, the missing file, the folder
    // that is named like an audio file, the unknown extension and the second spelling of a.mp3
    // through ".". The video stays, and the order is that of the input.
    const std::vector<MVURL> normalized = MVNormalizedAudioFileURLsFromURLs(
        {a, *MVURL::URLWithString("https://e.com/b.mp3"), MVURL::fileURLWithPath((folder / "missing.mp3").string()),
            MVURL::fileURLWithPath((folder / "album.flac").string()), video,
            MVURL::fileURLWithPath((folder / "." / "a.mp3").string()),
            MVURL::fileURLWithPath((folder / "notes.xyzzy").string())});
    ASSERT_EQ(normalized.size(), 2u);
    EXPECT_EQ(normalized[0].lastPathComponent(), "a.mp3");
    EXPECT_EQ(normalized[1].lastPathComponent(), "x.mkv");
}

TEST_F(MVAudioFileIntakeTest, TypeTestsUseTheMimeDatabaseAndTheProgramsLists)
{
    EXPECT_TRUE(MVTypeIdentifierConformsToAudio("audio/mpeg"));
    EXPECT_TRUE(MVTypeIdentifierConformsToAudio("audio/x-wav"));
    EXPECT_FALSE(MVTypeIdentifierConformsToAudio("video/mp4"));
    EXPECT_FALSE(MVTypeIdentifierConformsToAudio(""));
    EXPECT_TRUE(MVTypeIdentifierConformsToVideo("video/x-matroska"));
    EXPECT_TRUE(MVTypeIdentifierConformsToWaveContainerAudio("audio/x-wav"));
    EXPECT_FALSE(MVTypeIdentifierConformsToWaveContainerAudio("audio/flac"));
    EXPECT_TRUE(MVFilenameExtensionConformsToAudio("OGG"));
    EXPECT_FALSE(MVFilenameExtensionConformsToAudio("txt"));
    EXPECT_FALSE(MVFilenameExtensionConformsToAudio(""));
    // Upper case and surrounding white space, here a blank and a line break, do not keep an
    // extension from matching.
    EXPECT_TRUE(MVFilenameExtensionIsSupportedVideo(" WebM\n"));
    EXPECT_TRUE(MVFilenameExtensionIsSupportedPlayableMedia("flac"));
    EXPECT_FALSE(MVFilenameExtensionIsSupportedPlayableMedia("srt"));
    struct Case {
        const char* name;
        bool routed;
    };
    // The extension decides, in either case: .BWF is routed like .wav, while .w64 is not, although
    // its name looks related.
    for (const Case& c : {Case{"a.wav", true}, Case{"a.BWF", true}, Case{"a.rf64", true}, Case{"a.bw64", true},
             Case{"a.w64", false}, Case{"a.mp3", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MVPlaylistFileURLMayRequireRuvuVARAwareImportRouting(touch(c.name)), c.routed);
    }
    EXPECT_FALSE(MVPlaylistFileURLMayRequireRuvuVARAwareImportRouting(std::nullopt));
}

TEST_F(MVAudioFileIntakeTest, NothingImportableShowsTheMessageAndLeavesThePlaylist)
{
    std::filesystem::create_directory(folder / "folder");
    // The completion is called even when nothing can be imported, or run would fail here. The host
    // gets an error message but no outcome.
    run({MVURL::fileURLWithPath((folder / "folder").string())});
    EXPECT_EQ(host->errors, std::vector<std::string>{"No importable audio files were detected."});
    EXPECT_TRUE(host->playlists[1]->items().empty());
    EXPECT_TRUE(host->outcomes.empty());
}

TEST_F(MVAudioFileIntakeTest, AddingToAnOrdinaryPlaylistAddsAgainAndProbesOnlyWAVFiles)
{
    const MVURL song = touch("Artist - Song.mp3");
    run({song});
    // The song is already in the playlist and is added again, since run does not ask to skip files
    // that are present.
    run({song, touch("mono.wav")});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Song", "Song", "mono"}));
    // Three files were handed over in two runs, and mono.wav alone was probed.
    EXPECT_EQ(probes.load(), 1);
    ASSERT_EQ(host->outcomes.size(), 2u);
    // The second batch starts behind the one track already there. Its requests carry positions in
    // the playlist, not in the batch: mono.wav is second in the batch and has target 1 + 1 = 2.
    EXPECT_EQ(host->outcomes[1].startIndex, 1);
    EXPECT_EQ(host->outcomes[1].insertedCount, 2);
    ASSERT_EQ(host->outcomes[1].requests.size(), 2u);
    EXPECT_EQ(host->outcomes[1].requests[1].targetIndex, 2);
    // The probed WAV file carries its facts; the MP3 only its location.
    EXPECT_EQ(host->playlists[1]->items()[2]->sampleRate(), 48000);
    // A sample rate of 0 marks a track whose file has not been read yet, and it is part of what
    // makes it count as a placeholder.
    EXPECT_EQ(host->playlists[1]->items()[1]->sampleRate(), 0);
    EXPECT_TRUE(MVPlaylistItemLooksLikeLightweightImportPlaceholder(host->playlists[1]->items()[1].get()));
    EXPECT_TRUE(host->errors.empty());
}

TEST_F(MVAudioFileIntakeTest, SplitAtImportMakesOneItemPerChannel)
{
    run({touch("poly.wav"), touch("zero.wav"), touch("surround.wav")});
    // Only the candidate is asked about: zero channels and a named layout are not offered.
    EXPECT_EQ(host->questions, std::vector<std::string>{"poly.wav"});
    const auto& items = host->playlists[1]->items();
    // Eight channels of poly.wav and one whole-file track each for the other two: 8 + 1 + 1 = 10.
    ASSERT_EQ(items.size(), 10u);
    for (int64_t channel = 0; channel < 8; ++channel) {
        // Channel indexes count from 0 and titles from 1, so channel 0 is "Channel 1/8" and
        // channel 7 is "Channel 8/8".
        EXPECT_EQ(items[size_t(channel)]->title(), "poly \u00B7 Channel " + std::to_string(channel + 1) + "/8");
        EXPECT_EQ(items[size_t(channel)]->playbackChannelIndex(), channel);
        EXPECT_EQ(items[size_t(channel)]->sourceChannelCount(), 8);
    }
    // MVNotFound as the playback channel means that the track plays the whole file.
    EXPECT_EQ(items[8]->playbackChannelIndex(), MVNotFound);
    EXPECT_EQ(items[9]->playbackChannelIndex(), MVNotFound);
    EXPECT_EQ(items[9]->sourceChannelRoleKeys().size(), 6u);
    // Each URL gets the index of its first track: poly.wav takes 0 to 7, so zero.wav follows at 8
    // and surround.wav at 9.
    EXPECT_EQ(host->outcomes[0].indexesOfURLs, (std::vector<int64_t>{0, 8, 9}));
}

TEST_F(MVAudioFileIntakeTest, EveryCandidateIsAskedInTurnUnlessSplittingIsAutomatic)
{
    run({touch("poly1.wav"), touch("poly2.wav"), touch("poly3.wav")});
    EXPECT_EQ(host->questions.size(), 3u);
    // Three files of eight channels each, all split: 3 * 8 = 24.
    EXPECT_EQ(host->playlists[1]->items().size(), 24u);
    host->questions.clear();
    // A refused split leaves one track for the whole file, which takes the count from 24 to 25.
    // The automatic run below adds 24 more, without a question, to reach 49.
    host->answer = false;
    run({touch("poly4.wav")});
    EXPECT_EQ(host->playlists[1]->items().size(), 25u);
    MVSetStoredAutomaticallySplitRuvuVAR(true);
    host->questions.clear();
    run({touch("poly1.wav"), touch("poly2.wav"), touch("poly3.wav")});
    EXPECT_TRUE(host->questions.empty());
    EXPECT_EQ(host->playlists[1]->items().size(), 49u);
    // The setting is stored and outlives this test, so it is put back for tests that do not set it
    // themselves.
    MVSetStoredAutomaticallySplitRuvuVAR(false);
}

// A batch must append to the playlist as it is when the answer comes, not as it was at the start,
// and must find it by identifier, since its index changes from 1 to 0 in between.
TEST_F(MVAudioFileIntakeTest, EditsMadeWhileAQuestionIsOpenSurvive)
{
    auto existing = MVPlaylistItem::createWithFileURL(touch("old.mp3"), "old", 0, true, std::nullopt);
    host->playlists[1]->setItems({existing});
    host->answerAtOnce = false;
    bool done = false;
    MVAudioFileIntake::Request request;
    request.urls = {touch("poly.wav"), touch("b.mp3")};
    request.playlistIndex = 1;
    request.completion = [&](const auto&) { done = true; };
    intake->addAudioURLs(std::move(request));
    // From here the batch is held at its question, so the changes below fall between its start and
    // its append.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !host->pendingAnswers.empty(); }, 10));
    // Meanwhile: a note, another track, and the playlist moves in the sidebar.
    host->playlists[1]->setItems({existing->itemByReplacingTrackNote("keep me"),
        MVPlaylistItem::createWithFileURL(touch("c.mp3"), "c", 0, true, std::nullopt)});
    // The batch was started for index 1, which is now the temporary playlist. Using the old index
    // would put the tracks there.
    std::swap(host->playlists[0], host->playlists[1]);
    host->pendingAnswers.front()(false);
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 10));
    EXPECT_EQ(titles(0), (std::vector<std::string>{"old", "c", "poly", "b"}));
    EXPECT_EQ(host->playlists[0]->items()[0]->trackNote(), "keep me");
    EXPECT_EQ(host->outcomes[0].playlistIndex, 0);
    // The edited playlist holds two tracks, old and c, when the batch lands, so the new ones start
    // at 2.
    EXPECT_EQ(host->outcomes[0].startIndex, 2);
}

TEST_F(MVAudioFileIntakeTest, TheTemporaryPlaylistTakesOnlyNewFiles)
{
    const MVURL first = touch("first.mp3");
    host->playlists[0]->setItems({MVPlaylistItem::createWithFileURL(touch("x.mp3"), "x", 0, true, std::nullopt),
        MVPlaylistItem::createWithFileURL(first, "first", 0, true, std::nullopt)});
    run({first, touch("second.mp3")}, 0, true);
    EXPECT_EQ(titles(0), (std::vector<std::string>{"x", "first", "second"}));
    // A file that is present reports the index of its existing track: first.mp3 is found at 1, and
    // second.mp3 is appended at 2.
    EXPECT_EQ(host->outcomes[0].indexesOfURLs, (std::vector<int64_t>{1, 2}));
    // Cleared so that index 0 below is the outcome of the second run.
    host->outcomes.clear();
    run({first}, 0, true);
    // With nothing to insert, an outcome still arrives and says where the file already is.
    EXPECT_EQ(host->outcomes[0].insertedCount, 0);
    EXPECT_EQ(host->outcomes[0].indexesOfURLs, std::vector<int64_t>{1});
}

// Two opens close together: a file the second one lands first is not added again by the first,
// whose look-up of present files was made before it.
TEST_F(MVAudioFileIntakeTest, AFileAnotherOpenAddedMeanwhileIsPresentNotNew)
{
    host->answerAtOnce = false;
    const MVURL again = touch("again.mp3");
    bool done = false;
    MVAudioFileIntake::Request request;
    request.urls = {touch("poly.wav"), again};
    request.playlistIndex = 0;
    request.skipFilesAlreadyInPlaylist = true;
    request.completion = [&](const auto&) { done = true; };
    intake->addAudioURLs(std::move(request));
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return !host->pendingAnswers.empty(); }, 10));
    // Stands in for the second open: again.mp3 lands in the empty playlist at index 0 while the
    // first batch waits for its answer.
    host->playlists[0]->setItems({MVPlaylistItem::createWithFileURL(again, "again", 0, true, std::nullopt)});
    host->pendingAnswers.front()(false);
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 10));
    EXPECT_EQ(titles(0), (std::vector<std::string>{"again", "poly"}));
    ASSERT_EQ(host->outcomes.size(), 1u);
    // The indexes follow the order of the URLs, not of the playlist: poly.wav was appended at 1,
    // and again.mp3 was found at 0.
    EXPECT_EQ(host->outcomes[0].indexesOfURLs, (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(host->outcomes[0].insertedCount, 1);
}

// For a managed playlist the intake hands over the URLs and appends nothing itself. The request
// still completes, as run requires.
TEST_F(MVAudioFileIntakeTest, AManagedPlaylistSendsTheFilesToTheManagedImport)
{
    host->playlists[1]->setManaged(true);
    run({touch("a.mp3")});
    EXPECT_EQ(host->managedImports.size(), 1u);
    EXPECT_TRUE(host->playlists[1]->items().empty());
}

TEST_F(MVAudioFileIntakeTest, ColdLaunchPlaceholdersAndTheirRemoval)
{
    const MVURL song = touch("Band - Tune.mp3");
    const MVPlaylistItemPtr placeholder = MVLightweightPlaceholderItemForFileURL(song);
    EXPECT_EQ(placeholder->title(), "Tune");
    EXPECT_TRUE(placeholder->isPlayable());
    EXPECT_TRUE(MVPlaylistItemLooksLikeLightweightImportPlaceholder(placeholder.get()));
    // The editor works on a copy: the placeholder itself stays as it was and is used again below.
    // One known fact, a sample rate or an error, is enough for an item to stop counting as a
    // placeholder.
    const auto withRate = placeholder->itemByApplyingEditor([](MVPlaylistItemEditor& e) { e.sampleRate = 44100; });
    const auto withError
        = placeholder->itemByApplyingEditor([](MVPlaylistItemEditor& e) { e.errorMessage = "broken"; });
    EXPECT_FALSE(MVPlaylistItemLooksLikeLightweightImportPlaceholder(withRate.get()));
    EXPECT_FALSE(MVPlaylistItemLooksLikeLightweightImportPlaceholder(withError.get()));
    EXPECT_FALSE(MVPlaylistItemLooksLikeLightweightImportPlaceholder(nullptr));

    // Both items belong to the same file, but only the placeholder goes. The other already carries
    // a fact, and removing by URL alone would lose it.
    std::vector<MVPlaylistItemPtr> items{withRate, placeholder};
    EXPECT_TRUE(MVRemoveLightweightPlaceholdersForFileURLs({song}, items));
    EXPECT_EQ(items, std::vector<MVPlaylistItemPtr>{withRate});
    // The result tells whether anything was removed, so a second call on the same list gives
    // false.
    EXPECT_FALSE(MVRemoveLightweightPlaceholdersForFileURLs({song}, items));

    // The batch test asks only WAV files, and only a multichannel candidate or named layout counts.
    bool done = false;
    bool routed = true;
    intake->classifyColdLaunchURLs({song, touch("mono.wav")}, [&](std::vector<MVURL> normalized, bool routing) {
        EXPECT_EQ(normalized.size(), 2u);
        routed = routing;
        done = true;
    });
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 10));
    EXPECT_FALSE(routed);
    // One probe for two files: the MP3 stays in the normalised list but is not read.
    EXPECT_EQ(probes.load(), 1);
    // Without this reset the next wait would end at once, before the second classification has
    // answered.
    done = false;
    intake->classifyColdLaunchURLs({touch("poly.wav"), song}, [&](std::vector<MVURL>, bool routing) {
        routed = routing;
        done = true;
    });
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 10));
    EXPECT_TRUE(routed);
}

// The counts are read as soon as the call returns, so it must not return before the last index is
// done. The counts tried include zero, where nothing may be called, and one large enough to be
// shared out among the workers.
TEST(MVAudioIntakeParallelFor, CallsEveryIndexOnceWhateverTheCount)
{
    for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
        std::vector<std::atomic<int>> calls(count);
        MVAudioIntakeParallelFor(count, [&](size_t index) { ++calls[index]; });
        for (size_t index = 0; index < count; ++index) {
            EXPECT_EQ(calls[index].load(), 1) << "count " << count << ", index " << index;
        }
    }
}

// The first file's probe lasts until the last file has been probed: with probes side by side
// the last one comes first, yet the items keep the order of the hand-over.
TEST_F(MVAudioFileIntakeTest, FilesAreProbedSideBySideAndKeepTheOrderOfTheHandOver)
{
    // With a single worker the first probe would hold up the last one it waits for, until its time
    // limit.
    if (MVAudioIntakeWorkerCount() < 2) {
        GTEST_SKIP() << "one core only";
    }
    constexpr int kFiles = 40;
    std::vector<MVURL> urls;
    for (int index = 0; index < kFiles; ++index) {
        urls.push_back(touch("mono " + std::to_string(index) + ".wav"));
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool lastProbed = false;
    bool firstSawLast = false;
    const std::string last = urls.back().lastPathComponent();
    // Replaces the fixture's intake, so probes does not count here. The prober refers to locals of
    // this test, which is sound because run waits for the completion.
    intake = MVAudioFileIntake::create(
        host, [&](const MVURL& url) -> MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> {
            const std::string name = url.lastPathComponent();
            std::unique_lock<std::mutex> lock(mutex);
            if (name == "mono 0.wav") {
                // Waiting releases the mutex, so the other probes can go on. The condition covers
                // the case that the last file was probed before this wait began, and the time
                // limit turns files probed one by one into a failed check instead of a hang.
                firstSawLast = changed.wait_for(lock, std::chrono::seconds(20), [&] { return lastProbed; });
            } else if (name == last) {
                lastProbed = true;
                changed.notify_all();
            }
            // The number starts at position 5 and stoi stops at the dot: "mono 12.wav" gives 12
            // and a duration of 13. Each file thus has its own duration, and a probe result
            // attached to the wrong track would show below.
            const int number = std::stoi(name.substr(5));
            return std::make_shared<const MVFFmpegAudioFileInfo>(number + 1, 1, std::vector<std::string>{}, 48000, 24,
                MVFFmpegBitDepthKindInteger, 0, "", std::nullopt, 0, "pcm_s24le", "wav", "WAV", "WAV", std::nullopt,
                std::nullopt, std::nullopt, nullptr, false);
        });
    run(urls);
    EXPECT_TRUE(firstSawLast);
    const std::vector<MVPlaylistItemPtr> items = host->playlists[1]->items();
    ASSERT_EQ(items.size(), size_t(kFiles));
    for (int index = 0; index < kFiles; ++index) {
        EXPECT_EQ(items[size_t(index)]->title().value_or(""), "mono " + std::to_string(index));
        EXPECT_EQ(items[size_t(index)]->duration(), index + 1);
        EXPECT_EQ(host->outcomes.back().requests[size_t(index)].targetIndex, index);
    }
}

// The count shows from the first file on: the other files' probes wait until it has.
TEST_F(MVAudioFileIntakeTest, ProgressShowsFromTheFirstFileOn)
{
    // Set on the test's thread and read by the probes, hence atomic. The probes look at this flag
    // instead of the host's progress vector, which has no lock.
    std::atomic<bool> shown{false};
    std::atomic<bool> waitedForIt{true};
    intake = MVAudioFileIntake::create(
        host, [&](const MVURL& url) -> MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> {
            if (url.lastPathComponent() != "mono a.wav") {
                // The deadline lets the probe go on when no progress appears, so that the test
                // fails at its checks instead of hanging.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!shown && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                waitedForIt = waitedForIt && shown;
            }
            return probeInfo(1, false);
        });
    bool done = false;
    MVAudioFileIntake::Request request;
    request.urls = {touch("mono a.wav"), touch("mono b.wav"), touch("mono c.wav")};
    request.playlistIndex = 1;
    request.completion = [&](const auto&) { done = true; };
    intake->addAudioURLs(std::move(request));
    ASSERT_TRUE(MVRunMainQueueUntil(
        [&] {
            // The condition is tested again and again while the main queue runs, so it can also
            // pass on that a progress text has arrived. That releases the waiting probes, without
            // which the batch would not finish in time.
            shown = shown || !host->progress.empty();
            return done;
        },
        60));
    EXPECT_TRUE(waitedForIt);
    ASSERT_FALSE(host->progress.empty());
    // The first text already counts one of three files, although the other two have not been
    // probed by then.
    EXPECT_EQ(host->progress.front().value_or(""), "Adding audio files... 1/3");
    // The last call carries no text, which takes the progress display away again.
    EXPECT_EQ(host->progress.back(), std::nullopt);
}
