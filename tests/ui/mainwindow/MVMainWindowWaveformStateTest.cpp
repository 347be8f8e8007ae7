/*
 * Checks the state object that turns a waveform request into samples for the main window: clamped
 * progress, channel layouts, cache keys, a bounded cache and the delivery of results. Most request
 * tests install an analyzer with setAnalyzer, call runWaveformRequest and then pump the main queue
 * until the callbacks have arrived. A request whose key is empty or already cached completes
 * inside the call instead. Keyed requests and clears raise the request identifier, and results of
 * a request that is no longer current are dropped. The last test installs no analyzer and sends a
 * real WAV file through the default one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/MVStoredPreferences.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"
#include "ui/mainwindow/MVMainWindowWaveformState.h"

namespace {

// The count is in floats, not in frames: 8192 floats are 4096 stereo pairs. The result is a shared
// pointer, so comparing two of them with EXPECT_EQ tests for the same buffer and not for equal
// contents.
MVWaveformSamples floats(size_t count, float value = 0.5f)
{
    return std::make_shared<const std::vector<float>>(count, value);
}

// Nothing is created at this path. The scripted analyzers look at the name at most, so the file
// need not exist.
MVURL fileURL(const std::string& name)
{
    return MVURL::fileURLWithPath("/tmp/morvane-waveform-state/" + name);
}

// One callback of either kind, recorded in order of arrival. A completion has no progress of its
// own and is recorded with 1.
struct Delivery {
    std::string file;
    bool isCompletion;
    MVWaveformSamples samples;
    double progress;
    bool hadError;
};

TEST(MVMainWindowWaveformState, LoadingProgressKeepsTheLargerValueUnlessRegressionIsAllowed)
{
    auto state = MVMainWindowWaveformState::create();
    // The return value is the progress held before the call, which is why the first call gives 0
    // and the permitted step back to 0.3 still returns 0.5.
    EXPECT_EQ(state->applyWaveformLoadingProgress(0.5, false), 0);
    EXPECT_EQ(state->applyWaveformLoadingProgress(0.3, false), 0.5);
    EXPECT_EQ(state->waveformLoadingProgress(), 0.5);
    EXPECT_EQ(state->applyWaveformLoadingProgress(0.3, true), 0.5);
    EXPECT_EQ(state->waveformLoadingProgress(), 0.3);
    // NaN is stored as 0. Regression has to be allowed here, since otherwise the larger 0.3 would
    // be kept and the conversion would not show.
    state->applyWaveformLoadingProgress(std::nan(""), true);
    EXPECT_EQ(state->waveformLoadingProgress(), 0);
    // Values above the range are clamped, so 7 is stored as 1.
    state->applyWaveformLoadingProgress(7, false);
    EXPECT_EQ(state->waveformLoadingProgress(), 1);
}

TEST(MVMainWindowWaveformState, DisplayedLayout)
{
    // MVNotFound as the channel means that no single channel is selected; a selected channel gives
    // layout 0 whatever was requested. The float count alone does not decide: 4096 floats give 0
    // under request 2 but 1 under request 1.
    struct Case {
        size_t floatCount;
        int64_t requested;
        int64_t channel;
        int64_t displayed;
    } cases[] = {
        {8192, 2, MVNotFound, 1},
        {4096, 2, MVNotFound, 0},
        {0, 2, MVNotFound, 0},
        {8192, 2, 0, 0},
        {4096, 1, MVNotFound, 1},
        {8192, 0, MVNotFound, 0},
        {8192, 1, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVWaveformStateDisplayedChannelLayout(floats(c.floatCount), c.requested, c.channel), c.displayed)
            << c.floatCount << " " << c.requested << " " << c.channel;
    }
    // Null samples give the same answer as the row with zero floats.
    EXPECT_EQ(MVWaveformStateDisplayedChannelLayout(nullptr, 2, MVNotFound), 0);

    auto state = MVMainWindowWaveformState::create();
    state->storeWaveformPresentationSamples(floats(8192), 1, 2, 1);
    EXPECT_EQ(state->displayedWaveformChannelLayout(), 1);
    // Beginning a request resets the displayed layout from 1 to 0 before any new samples are
    // there.
    state->beginWaveformRequest(fileURL("a.wav"), 1);
    EXPECT_EQ(state->displayedWaveformChannelLayout(), 0);
    // Layouts outside the known values are not kept: a 9 reads back as 0 for both the analysis and
    // the requested layout.
    state->storeWaveformPresentationSamples(floats(8192), 9, 9, 1);
    EXPECT_EQ(state->waveformAnalysisChannelLayout(), 0);
    EXPECT_EQ(state->waveformRequestedChannelLayout(), 0);
}

TEST(MVMainWindowWaveformState, AnalysisLayoutFollowsTheSourceNotThePreference)
{
    auto state = MVMainWindowWaveformState::create();
    // With the stored preference at 1, the requested layout must be 1 in all rows, while the
    // analysis layout may still fall to 0.
    MVSetStoredWaveformChannelLayout(1);
    // A count of 1 in either field gives a mono analysis, as in {1, 0} and {0, 1}. With both
    // counts unknown (0, 0) the analysis stays stereo, and a selected channel makes even a
    // two-channel source mono.
    struct Case {
        int64_t sourceChannels;
        int64_t channelCount;
        int64_t selected;
        int64_t analysis;
    } cases[]
        = {{1, 0, MVNotFound, 0}, {6, 0, MVNotFound, 1}, {0, 1, MVNotFound, 0}, {0, 0, MVNotFound, 1}, {2, 2, 0, 0}};
    for (const Case& c : cases) {
        MVPlaylistItemFields fields;
        fields.sourceChannelCount = c.sourceChannels;
        fields.channelCount = c.channelCount;
        MVPlaylistItemPtr item = MVPlaylistItem::createWithFileURL(fileURL("x.wav"), fields);
        // Starts at -1, which no row expects, so an out parameter that was left unwritten fails
        // the check.
        int64_t requested = -1;
        int64_t analysis = -1;
        state->resolvedWaveformCacheKey(fileURL("x.wav"), item, c.selected, &requested, &analysis);
        EXPECT_EQ(requested, 1);
        EXPECT_EQ(analysis, c.analysis) << c.sourceChannels << " " << c.channelCount << " " << c.selected;
    }
    // A URL that is not a file yields no key and must leave its out parameters alone. Both point
    // at the same variable, so one check covers the two.
    int64_t untouched = 42;
    EXPECT_FALSE(state->resolvedWaveformCacheKey(
        MVURL::URLWithString("https://example.org/a.wav"), nullptr, MVNotFound, &untouched, &untouched));
    EXPECT_EQ(untouched, 42);
}

TEST(MVMainWindowWaveformState, UnkeyableAndCachedRequestsCompleteBeforeTheCallReturns)
{
    auto state = MVMainWindowWaveformState::create();
    bool called = false;
    // An empty key completes inside the call with neither samples nor an error. It does not become
    // the current request either: the identifier stays 0 and no URL is recorded.
    state->runWaveformRequest(fileURL("a.wav"), MVNotFound, "", 1, 1, {},
        [&](const MVWaveformSamples& samples, const std::optional<MVError>& error) {
            called = true;
            EXPECT_FALSE(samples);
            EXPECT_FALSE(error);
        });
    EXPECT_TRUE(called);
    EXPECT_EQ(state->waveformRequestIdentifier(), 0u);
    EXPECT_FALSE(state->waveformURL());

    // A cache hit hands out the very buffer that was stored. Unlike the request without a key it
    // counts as a request, so the identifier becomes 1 and the URL is remembered.
    MVWaveformSamples cached = floats(8192);
    state->cacheWaveformSamples(cached, "key-a");
    state->setAnalyzer([](auto&&...) -> MVWaveformSamples {
        ADD_FAILURE() << "a cached waveform needs no analysis";
        return nullptr;
    });
    called = false;
    state->runWaveformRequest(fileURL("a.wav"), MVNotFound, "key-a", 1, 1, {},
        [&](const MVWaveformSamples& samples, const std::optional<MVError>&) {
            called = true;
            EXPECT_EQ(samples, cached);
        });
    EXPECT_TRUE(called);
    EXPECT_EQ(state->waveformRequestIdentifier(), 1u);
    EXPECT_TRUE(state->hasWaveformRequest(fileURL("a.wav"), MVNotFound));
    // Gives an analysis started by mistake the time to run into the failing analyzer before the
    // test ends.
    EXPECT_TRUE(MVTest::settleQueues());
}

// An analyzer that reports progress until it is cancelled (for "slow.wav") or finishes at once.
MVMainWindowWaveformState::Analyzer scriptedAnalyzer(std::atomic<bool>& slowCancelled, std::atomic<bool>& slowStarted)
{
    // Both flags are captured by reference, so they must outlive any analysis still running. They
    // are atomic because the analyzer sets them while the test polls them from the main thread.
    return [&slowCancelled, &slowStarted](const MVURL& url, uint64_t count, int64_t layout, int64_t,
               MVWaveformProgressHandler progress, MVWaveformCancellationHandler cancellation,
               MVError*) -> MVWaveformSamples {
        // Layout 1 holds two floats for each counted column, the other layouts one.
        size_t floatsWanted = static_cast<size_t>(count) * (layout == 1 ? 2 : 1);
        if (url.path().find("slow") != std::string::npos) {
            // Runs until it is cancelled (the cancellation is the test's latch), for a generous
            // while at most.
            progress(floats(floatsWanted, 0.1f), 0.001, false);
            // Set after the first progress report, so a test that waits for this flag knows that a
            // report has already been handed over.
            slowStarted = true;
            // The limit is far above the 5 and 10 second waits of the tests. A missing
            // cancellation therefore shows up as a failed wait and not as an analysis that
            // happened to end by itself.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < giveUp) {
                if (cancellation()) {
                    slowCancelled = true;
                    return nullptr;
                }
                std::this_thread::yield();
            }
            return floats(floatsWanted, 0.1f);
        }
        progress(floats(floatsWanted, 0.2f), 0.5, false);
        progress(floats(floatsWanted, 0.3f), 1.0, true);
        return floats(floatsWanted, 0.3f);
    };
}

TEST(MVMainWindowWaveformStateConcurrency, ASecondRequestSupersedesTheFirstWhichIsCancelled)
{
    auto state = MVMainWindowWaveformState::create();
    std::atomic<bool> slowCancelled = false;
    std::atomic<bool> slowStarted = false;
    state->setAnalyzer(scriptedAnalyzer(slowCancelled, slowStarted));
    std::vector<Delivery> deliveries;
    // The file name is copied into the callbacks because they run after this lambda has returned.
    // Each file gets its own key, such as "key-slow.wav", so that the cache can be checked per
    // request.
    auto run = [&](const std::string& file) {
        state->runWaveformRequest(
            fileURL(file), MVNotFound, "key-" + file, 1, 1,
            [&deliveries, file](const MVWaveformSamples& samples, double progress) {
                deliveries.push_back({file, false, samples, progress, false});
            },
            [&deliveries, file](const MVWaveformSamples& samples, const std::optional<MVError>& error) {
                deliveries.push_back({file, true, samples, 1, error.has_value()});
            });
    };
    run("slow.wav");
    // The first analysis has to be running before it is superseded, since slowCancelled is only
    // set from inside its loop.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return slowStarted.load(); }, 5));
    deliveries.clear(); // whatever of the first arrived while it was current
    run("fast.wav");
    // The cancellation of the first and the completion of the second come in no fixed order, so
    // the wait asks for both.
    ASSERT_TRUE(MVRunMainQueueUntil(
        [&] { return slowCancelled.load() && !deliveries.empty() && deliveries.back().isCompletion; }, 10));
    ASSERT_TRUE(MVTest::settleQueues()); // anything late has arrived now
    for (const Delivery& delivery : deliveries) {
        EXPECT_EQ(delivery.file, "fast.wav");
    }
    ASSERT_EQ(deliveries.size(), 2u); // one progress step (the final one is the completion's)
    EXPECT_FALSE(deliveries[0].isCompletion);
    EXPECT_EQ(deliveries[0].progress, 0.5);
    EXPECT_TRUE(deliveries[1].isCompletion);
    // The cache holds the same buffer the completion delivered, and the cancelled analysis leaves
    // no entry.
    EXPECT_EQ(state->cachedWaveformSamples("key-fast.wav"), deliveries[1].samples);
    EXPECT_FALSE(state->cachedWaveformSamples("key-slow.wav"));
}

TEST(MVMainWindowWaveformState, OnlyErrorFreeFullLengthResultsAreCached)
{
    // A result is cached only without an error and at the exact length of its layout: 8192 floats
    // for layout 1, 4096 for layout 0. "cut short" has the full length and is refused for its
    // error alone.
    struct Case {
        const char* name;
        size_t floatCount;
        bool fails;
        int64_t layout;
        bool cached;
    } cases[] = {
        {"stereo", 8192, false, 1, true},
        {"mono", 4096, false, 0, true},
        {"cut short", 8192, true, 1, false},
        {"short", 1000, false, 1, false},
        {"empty", 0, false, 1, false},
        {"mono length for stereo", 4096, false, 1, false},
    };
    for (const Case& c : cases) {
        auto state = MVMainWindowWaveformState::create();
        state->setAnalyzer([&c](const MVURL&, uint64_t, int64_t, int64_t, MVWaveformProgressHandler,
                               MVWaveformCancellationHandler, MVError* error) -> MVWaveformSamples {
            if (c.fails) {
                *error = MVError("com.morvane.waveform", 5, "The file could not be read.");
            }
            // Samples are returned along with the error in the failing row, which shows that a
            // partial result still reaches the caller.
            return floats(c.floatCount);
        });
        bool done = false;
        bool hadError = false;
        MVWaveformSamples delivered;
        state->runWaveformRequest(fileURL("a.wav"), MVNotFound, "key", c.layout, c.layout, {},
            [&](const MVWaveformSamples& samples, const std::optional<MVError>& error) {
                done = true;
                delivered = samples;
                hadError = error.has_value();
            });
        ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 5)) << c.name;
        EXPECT_EQ(hadError, c.fails) << c.name;
        // The "empty" row also passes here, because its buffer has no floats but the pointer to it
        // is not null.
        ASSERT_TRUE(delivered) << c.name; // handed on as it came
        EXPECT_EQ(state->cachedWaveformSamples("key") != nullptr, c.cached) << c.name;
    }
}

TEST(MVMainWindowWaveformStateConcurrency, ClearedOrGoneStatesDropOutstandingResults)
{
    std::atomic<bool> slowCancelled = false;
    std::atomic<bool> slowStarted = false;
    auto state = MVMainWindowWaveformState::create();
    state->setAnalyzer(scriptedAnalyzer(slowCancelled, slowStarted));
    int deliveries = 0;
    state->runWaveformRequest(
        fileURL("slow.wav"), MVNotFound, "key", 1, 1, [&](const MVWaveformSamples&, double) { ++deliveries; },
        [&](const MVWaveformSamples&, const std::optional<MVError>&) { ++deliveries; });
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return slowStarted.load(); }, 5));
    // Clearing must raise the identifier by one even though no new request follows, so that the
    // running analysis no longer belongs to the current one.
    uint64_t before = state->waveformRequestIdentifier();
    state->clearWaveformRequestState();
    EXPECT_EQ(state->waveformRequestIdentifier(), before + 1);
    EXPECT_FALSE(state->waveformURL());
    EXPECT_EQ(state->waveformPlaybackChannelIndex(), MVNotFound);
    // The first progress report may have been counted during the wait for slowStarted. Only what
    // arrives after the clear matters.
    deliveries = 0;
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return slowCancelled.load(); }, 5));
    ASSERT_TRUE(MVTest::settleQueues());
    EXPECT_EQ(deliveries, 0);

    // The state goes away mid-analysis: the analysis stops and nothing is called.
    slowCancelled = false;
    // Both flags are still true from the first half. Without the reset the waits below would pass
    // at once.
    slowStarted = false;
    state->runWaveformRequest(
        fileURL("slow.wav"), MVNotFound, "key", 1, 1, [&](const MVWaveformSamples&, double) { ++deliveries; },
        [&](const MVWaveformSamples&, const std::optional<MVError>&) { ++deliveries; });
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return slowStarted.load(); }, 5));
    // Holds on to the queue while the state that uses it is destroyed.
    MVDispatchQueuePtr queue = state->waveformQueue();
    deliveries = 0;
    // Drops the test's own reference. If the running analysis kept the state alive, it would not
    // be cancelled and the wait below would time out.
    state.reset();
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return slowCancelled.load(); }, 5));
    ASSERT_TRUE(MVTest::settleQueues());
    EXPECT_EQ(deliveries, 0);
}

TEST(MVMainWindowWaveformState, TheCacheKeepsTheMostRecentWithinItsLimits)
{
    auto state = MVMainWindowWaveformState::create();
    // Seventy entries of 32 KiB come to little more than 2 MiB, so here the count limit evicts and
    // not the size limit. The oldest key goes first.
    for (int i = 0; i < 70; ++i) {
        state->cacheWaveformSamples(floats(8192), "k" + std::to_string(i));
    }
    EXPECT_EQ(state->cachedWaveformCount(), kMVWaveformCacheCountLimit);
    EXPECT_FALSE(state->cachedWaveformSamples("k0"));
    EXPECT_TRUE(state->cachedWaveformSamples("k69"));

    state->removeAllCachedWaveforms();
    // 32 MiB of 12 MiB entries holds two.
    for (int i = 0; i < 3; ++i) {
        // Each entry is 3 * 1024 * 1024 floats of 4 bytes, that is 12 MiB. The third would bring
        // the total to 36 MiB, so big0 is evicted and 24 MiB remain.
        state->cacheWaveformSamples(floats(3 * 1024 * 1024), "big" + std::to_string(i));
    }
    EXPECT_EQ(state->cachedWaveformCount(), 2u);
    EXPECT_FALSE(state->cachedWaveformSamples("big0"));
    // Null samples and an empty key are both ignored and evict nothing.
    state->cacheWaveformSamples(nullptr, "none");
    state->cacheWaveformSamples(floats(4), "");
    EXPECT_EQ(state->cachedWaveformCount(), 2u);
    EXPECT_FALSE(state->cachedWaveformSamples(""));
}

TEST(MVMainWindowWaveformState, ARealFileIsAnalysedInStereoAndCached)
{
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-waveform-state");
    std::filesystem::path path = folder / "tone.wav";
    // One second of interleaved stereo: frame i has its left sample at 2 * i and its right one at
    // 2 * i + 1.
    std::vector<float> interleaved(2 * 44100);
    for (size_t i = 0; i < interleaved.size() / 2; ++i) {
        interleaved[2 * i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100));
        interleaved[2 * i + 1] = 0;
    }
    MVTest::writeWavFile(path, interleaved, 2, 44100, true);
    auto state = MVMainWindowWaveformState::create();
    MVURL url = MVURL::fileURLWithPath(path.string());
    MVPlaylistItemFields fields;
    fields.sourceChannelCount = 2;
    int64_t requested = 0;
    int64_t analysis = 0;
    std::optional<std::string> key = state->resolvedWaveformCacheKey(
        url, MVPlaylistItem::createWithFileURL(url, fields), MVNotFound, &requested, &analysis);
    ASSERT_TRUE(key && !key->empty());
    ASSERT_EQ(analysis, 1);
    MVWaveformSamples result;
    bool done = false;
    state->runWaveformRequest(url, MVNotFound, *key, analysis, requested, {},
        [&](const MVWaveformSamples& samples, const std::optional<MVError>& error) {
            EXPECT_FALSE(error);
            result = samples;
            done = true;
        });
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 30));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 8192u);
    float leftPeak = 0;
    float rightPeak = 0;
    // The result is interleaved like the input: 4096 pairs, left at the even and right at the odd
    // positions.
    for (size_t i = 0; i < 4096; ++i) {
        leftPeak = std::max(leftPeak, (*result)[2 * i]);
        rightPeak = std::max(rightPeak, (*result)[2 * i + 1]);
    }
    EXPECT_GT(leftPeak, 0.1f); // the tone on the left
    // The comparison is exact on purpose: any mixing of the channels would carry some of the tone
    // over to the right.
    EXPECT_EQ(rightPeak, 0.0f); // silence on the right
    EXPECT_EQ(state->cachedWaveformSamples(*key), result);
    std::filesystem::remove_all(folder);
}

} // namespace
