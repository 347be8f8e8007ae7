/*
 * Checks waveform analysis from the audio file to the returned peak values. Most tests write a
 * small WAV or FLAC file with known amplitudes, ask waveformSamplesForURL for n slices in a given
 * layout, and compare the floats, the progress calls, the error and the cache entry found through
 * entryPath. The WaveformMixing and WaveformPartsConcurrency suites also call
 * MVWaveformAnalyzerComputeData with a chosen mixing path, so that two routes over one file can be
 * compared value by value. A request that stores a result queues a background prune of the cache,
 * which the fixture drains in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <algorithm>

#include "analysis/waveform/MVWaveformTestSupport.h"

namespace {

using namespace MVWaveformTest;

class WaveformAnalyzer : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MVTest::makeTemporaryDirectory("waveform-analyzer"); }
    // Waits for the prunes that the test's requests queued; otherwise one could still be working
    // in the cache folder while the next test writes or checks entries there.
    void TearDown() override { drainPrunes(); }

    // Writes interleaved samples to a WAV file in the test's folder. The channel count must match
    // the number of amplitudes given to sines: {0.8f, 0.2f} goes with 2 channels. The rate must
    // match too; at the default 8000 Hz, half a second is 4000 frames.
    std::filesystem::path wav(const std::string& name, const std::vector<float>& samples, int channels,
        int sampleRate = 8000, bool asFloat = true)
    {
        const std::filesystem::path file = m_folder / name;
        MVTest::writeWavFile(file, samples, channels, sampleRate, asFloat);
        return file;
    }

    std::filesystem::path m_folder;
};

TEST_F(WaveformAnalyzer, NothingToDoGivesAnEmptyResultWithoutErrorOrCalls)
{
    const std::filesystem::path file = wav("tone.wav", sines({0.5f}, 8000, 0.5), 1);
    Recorder recorder;
    MVError error;
    // Paired by index with the counts below: a real file with zero slices, no URL at all, and a
    // URL that does not name a file. In the last two the count is 64, so the URL alone has to end
    // the request.
    const std::vector<std::optional<MVURL>> urls
        = {urlOf(file), std::nullopt, MVURL::URLWithString("https://example.com/tone.wav")};
    const std::vector<uint64_t> counts = {0, 64, 64};
    for (size_t i = 0; i < urls.size(); ++i) {
        const MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(
            urls[i], counts[i], 0, MVNotFound, recorder.handler(), [] { return false; }, &error);
        // Failure and cancellation are reported by a null result, so "nothing to do" has to come
        // back as a non-null, empty vector for callers to tell them apart.
        ASSERT_TRUE(samples) << i;
        EXPECT_TRUE(samples->empty()) << i;
    }
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(error.domain.empty());
    EXPECT_FALSE(std::filesystem::exists(entryPath(file, 0, 0)));
}

TEST_F(WaveformAnalyzer, StereoKeepsChannelsApartAndASelectedChannelIsMono)
{
    const std::filesystem::path file = wav("stereo.wav", sines({0.8f, 0.2f}, 8000, 1.0), 2);
    MVError error;
    // Layout 1 is interleaved stereo: 16 slices give 32 floats, with the left peak of slice i at 2
    // * i and the right one at 2 * i + 1. The file has 8000 frames, so a slice spans 500 of them
    // and its peak comes within 0.01 of the amplitude.
    const MVWaveformSamples stereo
        = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 16, 1, MVNotFound, {}, {}, &error);
    ASSERT_TRUE(stereo) << error.debugDescription();
    ASSERT_EQ(stereo->size(), 32u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR((*stereo)[2 * i], 0.8f, 0.01f) << i;
        EXPECT_NEAR((*stereo)[2 * i + 1], 0.2f, 0.01f) << i;
    }
    // Layout 1 with a selected channel is analysed (and cached) as mono.
    const MVWaveformSamples right = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 16, 1, 1, {}, {}, &error);
    ASSERT_TRUE(right) << error.debugDescription();
    ASSERT_EQ(right->size(), 16u);
    for (float value : *right) {
        EXPECT_NEAR(value, 0.2f, 0.01f);
    }
    // The layout is reduced to 0 before the entry is stored, so just the first of these two paths
    // may exist. Checking both catches a second copy of the same mono data under layout 1.
    EXPECT_TRUE(std::filesystem::exists(entryPath(file, 16, 0, 1)));
    EXPECT_FALSE(std::filesystem::exists(entryPath(file, 16, 1, 1)));
    // Mono of a stereo file is the resampler's downmix.
    const MVWaveformSamples mono = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 16, 0, MVNotFound);
    // Only the length is checked here, because the level depends on the resampler's mixing gains.
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->size(), 16u);
}

TEST_F(WaveformAnalyzer, NoValueExceedsOneHoweverLoudTheInput)
{
    // The minus sign merely flips the phase, so the channels peak at magnitudes 4 and 9. Even an
    // equal average of the two, (4 - 9) / 2 = -2.5, lies beyond full scale, so the mono mix has to
    // be limited as well.
    std::vector<float> loud = sines({4.0f, -9.0f}, 8000, 0.5);
    const std::filesystem::path file = wav("loud.wav", loud, 2);
    // Layout 0 is mono, 1 is stereo and 2 picks one of them from the file's channel count.
    for (int64_t layout : {0, 1, 2}) {
        const MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 50, layout);
        ASSERT_TRUE(samples);
        ASSERT_FALSE(samples->empty());
        EXPECT_FLOAT_EQ(*std::max_element(samples->begin(), samples->end()), 1.0f) << layout;
        // Values are magnitudes: the negative half of the wave must not show up as a negative
        // peak.
        EXPECT_GE(*std::min_element(samples->begin(), samples->end()), 0.0f) << layout;
    }
}

TEST_F(WaveformAnalyzer, ShortFileLeavesTrailingBinsEmptyButReportsCompletion)
{
    // The header announces 20 frames of 4096 samples, the file holds 10.
    const std::filesystem::path file = m_folder / "half.flac";
    // Ten slices over the announced 20 * 4096 = 81920 samples take 8192 samples each, or two
    // frames. The ten frames present fill slices 0 to 4, so slice 1 holds the tone and slice 8
    // keeps its initial 0.
    MVTest::writeFileBytes(file, constantFLAC(std::vector<float>(10, 0.6f), 20));
    Recorder recorder;
    const MVWaveformSamples result
        = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 10, 0, MVNotFound, recorder.handler());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 10u);
    EXPECT_NEAR((*result)[1], 0.6f, 0.001f);
    EXPECT_EQ((*result)[8], 0.0f);
    ASSERT_FALSE(recorder.calls.empty());
    // Progress has to end at 1.0 even though half of the announced samples never arrived; a caller
    // waiting for completion would otherwise be left at about one half.
    EXPECT_EQ(recorder.calls.back().progress, 1.0);
    EXPECT_TRUE(recorder.calls.back().isFinal);
    EXPECT_EQ(*recorder.calls.back().samples, *result);
    // Writing the bound as i + 1 < size() avoids subtracting from an unsigned size. Each call but
    // the last must be non-final, and progress may stand still but not go back.
    for (size_t i = 0; i + 1 < recorder.calls.size(); ++i) {
        EXPECT_FALSE(recorder.calls[i].isFinal);
        EXPECT_LE(recorder.calls[i].progress, recorder.calls[i + 1].progress);
    }
}

TEST_F(WaveformAnalyzer, FileWithoutDurationGivesExactlyNValuesFromChunkMaxima)
{
    if (!haveFFmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // Silence, then a tone of 0.5, written as a FLAC stream whose header has no length.
    std::vector<float> samples = sines({0.5f}, 8000, 1.0);
    // Silences the first 4000 of 8000 samples, so the step from silence to tone falls exactly in
    // the middle of the result.
    std::fill(samples.begin(), samples.begin() + 4000, 0.0f);
    const std::filesystem::path source = wav("source.wav", samples, 1, 8000, false);
    const std::filesystem::path piped = m_folder / "piped.flac";
    // Output to "-" goes to a pipe, where ffmpeg cannot seek back to fill in the total sample
    // count, so the header leaves the length unknown. The captured output is then saved as the
    // file under test.
    MVTest::writeFileText(piped, runFFmpeg({"-i", source.string(), "-f", "flac", "-"}));
    // Without a duration the slice width cannot be worked out in advance, yet the result must have
    // exactly n values. With n = 10 many samples share a value; with n = 4096 there are fewer than
    // two samples for each (8000 / 4096 is about 1.95).
    for (uint64_t n : {uint64_t{10}, uint64_t{4096}}) {
        MVError error;
        const MVWaveformSamples result
            = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(piped), n, 0, MVNotFound, {}, {}, &error);
        ASSERT_TRUE(result) << error.debugDescription();
        ASSERT_EQ(result->size(), n);
        // Leaves out the middle fifth, where a chunk may hold both silence and tone. For n = 10,
        // fifth is 2: values 0 to 3 must be silent, 4 and 5 are not checked, and 6 to 9 must carry
        // the tone.
        const size_t fifth = n / 5;
        for (size_t i = 0; i < 2 * fifth; ++i) {
            EXPECT_LT((*result)[i], 0.01f) << n << " " << i;
        }
        for (size_t i = 3 * fifth; i < n; ++i) {
            // The lower bound also rules out values taken from one or two samples each, which
            // would follow the sine down towards zero between its peaks.
            EXPECT_GT((*result)[i], 0.47f) << n << " " << i;
            EXPECT_LT((*result)[i], 0.51f) << n << " " << i;
        }
    }
}

TEST_F(WaveformAnalyzer, SelectedChannelOutOfRangeFailsWithCode22)
{
    const std::filesystem::path file = wav("pair.wav", sines({0.5f, 0.5f}, 8000, 0.2), 2);
    // The file has channels 0 and 1, so 2 is the first index past the end and -1 lies below the
    // range. MVNotFound is no such error: it means that no channel is selected.
    for (int64_t selected : {int64_t{2}, int64_t{-1}}) {
        MVError error;
        EXPECT_FALSE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 1, selected, {}, {}, &error));
        // Domain, code and message are compared in full, so a change to any of them has to be made
        // here as well.
        EXPECT_EQ(error.domain, "com.morvane.waveform");
        EXPECT_EQ(error.code, 22);
        EXPECT_EQ(error.localizedDescription, "RuvuVAR 波形轨道索引超出范围。");
    }
}

TEST_F(WaveformAnalyzer, UnreadableFileFailsInTheWaveformDomainAndIsNotCached)
{
    const std::filesystem::path file = m_folder / "notes.wav";
    // The file name promises a WAV, but the content has no audio header. Opening it must fail on
    // the content, not pass on the extension.
    MVTest::writeFileText(file, "not audio at all");
    MVError error;
    EXPECT_FALSE(MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 0, MVNotFound, {}, {}, &error));
    EXPECT_EQ(error.domain, "com.morvane.waveform");
    // Failures to open or read carry a negative code, unlike the positive 22 for a channel index
    // out of range.
    EXPECT_LT(error.code, 0);
    EXPECT_FALSE(std::filesystem::exists(entryPath(file, 8, 0)));
    MVError missing;
    EXPECT_FALSE(
        MVWaveformAnalyzer::waveformSamplesForURL(urlOf(m_folder / "absent.wav"), 8, 0, MVNotFound, {}, {}, &missing));
    EXPECT_EQ(missing.domain, "com.morvane.waveform");
    // rfind with position 0 tests for a prefix, so the message may go on with details after this
    // fixed sentence.
    EXPECT_EQ(missing.localizedDescription.rfind("无法打开音频文件以生成波形。", 0), 0u);
}

TEST_F(WaveformAnalyzer, CancellingGivesNoResultNoErrorAndNoCacheEntry)
{
    const std::filesystem::path file = wav("long.wav", sines({0.5f}, 8000, 5.0), 1);
    // With 0 the very first poll cancels. With 5 the polls numbered 0 to 4 answer false and the
    // sixth answers true, so decoding may already have begun. The five-second file has to be long
    // enough for six polls, or the request would finish normally.
    for (int allowedSteps : {0, 5}) {
        int steps = 0;
        MVError error;
        const MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(
            urlOf(file), 64, 0, MVNotFound, {}, [&] { return steps++ >= allowedSteps; }, &error);
        EXPECT_FALSE(samples);
        // A null result with an empty error domain is how a caller recognises cancellation.
        EXPECT_TRUE(error.domain.empty()) << error.debugDescription();
        EXPECT_FALSE(std::filesystem::exists(entryPath(file, 64, 0)));
    }
}

TEST_F(WaveformAnalyzer, SecondRequestIsAnsweredFromDiskWithOneFinalCall)
{
    const std::filesystem::path file = wav("again.wav", sines({0.3f, 0.7f}, 8000, 1.0), 2);
    Recorder first;
    const MVWaveformSamples computed
        = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 32, 1, MVNotFound, first.handler());
    ASSERT_TRUE(computed);
    ASSERT_TRUE(std::filesystem::exists(entryPath(file, 32, 1)));
    Recorder second;
    bool asked = false;
    // The cancel handler both records that it was asked and answers true. If the cached path
    // polled it, the request would be cancelled and asked would be set, so the hit has to be
    // served before any poll.
    const MVWaveformSamples cached = MVWaveformAnalyzer::waveformSamplesForURL(
        urlOf(file), 32, 1, MVNotFound, second.handler(), [&] { return asked = true; });
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, *computed);
    ASSERT_EQ(second.calls.size(), 1u);
    // Compares the pointers, not the values: the handler receives the same object that the request
    // returns.
    EXPECT_EQ(second.calls[0].samples, cached);
    EXPECT_EQ(second.calls[0].progress, 1.0);
    EXPECT_TRUE(second.calls[0].isFinal);
    EXPECT_FALSE(asked);
}

TEST_F(WaveformAnalyzer, AutomaticLayoutIsStoredUnderTheCountItResolvedTo)
{
    const std::filesystem::path stereoFile = wav("auto2.wav", sines({0.3f, 0.7f}, 8000, 0.5), 2);
    const std::filesystem::path monoFile = wav("auto1.wav", sines({0.4f}, 8000, 0.5), 1);
    // Twelve slices in automatic layout give 12 * 2 = 24 floats for the stereo file and 12 for the
    // mono one.
    for (const auto& [file, floats] :
        std::vector<std::pair<std::filesystem::path, size_t>>{{stereoFile, 24}, {monoFile, 12}}) {
        Recorder first;
        const MVWaveformSamples computed
            = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 12, 2, MVNotFound, first.handler());
        ASSERT_TRUE(computed);
        EXPECT_EQ(computed->size(), floats);
        // The path is built from layout 2 as requested, while the payload has the resolved size:
        // 24 + 4 * 24 = 120 bytes for stereo, 24 + 4 * 12 = 72 for mono. A later automatic request
        // finds the entry without knowing the channel count.
        const std::vector<uint8_t> bytes = MVTest::readFileBytes(entryPath(file, 12, 2));
        EXPECT_EQ(bytes.size(), 24 + 4 * floats);
        Recorder second;
        const MVWaveformSamples cached
            = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 12, 2, MVNotFound, second.handler());
        ASSERT_TRUE(cached);
        EXPECT_EQ(*cached, *computed);
        // A single call is the mark of a cache hit.
        EXPECT_EQ(second.calls.size(), 1u);
    }
}

TEST_F(WaveformAnalyzer, UnnamedSurroundChannelsFoldToStereoByPosition)
{
    // Six channels without a channel mask: only the third carries sound, at 0.8. By position it
    // reaches both sides at 0.125.
    const std::filesystem::path file = wav("six.wav", sines({0, 0, 0.8f, 0, 0, 0}, 8000, 0.5), 6);
    MVError error;
    const MVWaveformSamples stereo
        = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 1, MVNotFound, {}, {}, &error);
    ASSERT_TRUE(stereo) << error.debugDescription();
    ASSERT_EQ(stereo->size(), 16u);
    for (float value : *stereo) {
        EXPECT_NEAR(value, 0.1f, 0.003f);
    }
    // Selecting a channel bypasses the fold: index 2 returns its own 0.8, and as mono, hence 8
    // values instead of 16 despite layout 1.
    const MVWaveformSamples third = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 1, 2, {}, {}, &error);
    ASSERT_TRUE(third) << error.debugDescription();
    ASSERT_EQ(third->size(), 8u);
    for (float value : *third) {
        EXPECT_NEAR(value, 0.8f, 0.01f);
    }
    const MVWaveformSamples first = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 1, 0, {}, {}, &error);
    ASSERT_TRUE(first);
    // Exactly zero, not nearly: nothing of the loud third channel may leak into a silent one.
    EXPECT_EQ(*std::max_element(first->begin(), first->end()), 0.0f);
}

TEST_F(WaveformAnalyzer, NamedSurroundChannelsUseTheResamplersDownmix)
{
    if (!haveFFmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::filesystem::path file = m_folder / "surround.wav";
    // The pan filter silences all but c2, the front centre of the 5.1 layout, and unlike the
    // previous test the file names its channels.
    runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5", "-af",
        "pan=5.1|c0=0*c0|c1=0*c0|c2=c0|c3=0*c0|c4=0*c0|c5=0*c0", "-c:a", "pcm_f32le", file.string()});
    MVError error;
    const MVWaveformSamples stereo
        = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 8, 1, MVNotFound, {}, {}, &error);
    ASSERT_TRUE(stereo) << error.debugDescription();
    ASSERT_EQ(stereo->size(), 16u);
    // The centre reaches both sides equally, and more than the 1/8 share of a fold by position.
    for (size_t i = 0; i < 8; ++i) {
        // FFmpeg's sine source peaks at 1/8, so a fold by position would give 0.125 * 0.125, about
        // 0.016. The bound of 0.03 lies well above that and shows that the resampler's gains were
        // used.
        EXPECT_FLOAT_EQ((*stereo)[2 * i], (*stereo)[2 * i + 1]);
        EXPECT_GT((*stereo)[2 * i], 0.03f);
    }
}

TEST_F(WaveformAnalyzer, FailureHalfwayReturnsThePartReadButNeverCachesIt)
{
    // Twenty frames at half scale; the eleventh cannot be decoded.
    const std::filesystem::path file = m_folder / "broken.flac";
    // The list names the undecodable frame by zero-based index. Twenty slices over twenty frames
    // give one frame each: slice 2 lies before the break and has the level, slice 19 lies after it
    // and stays 0.
    MVTest::writeFileBytes(file, constantFLAC(std::vector<float>(20, 0.5f), 20, {10}));
    // The second attempt would be answered from disk if the first had stored its partial result.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Recorder recorder;
        MVError error;
        const MVWaveformSamples samples
            = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 20, 0, MVNotFound, recorder.handler(), {}, &error);
        ASSERT_TRUE(samples) << error.debugDescription();
        // A partial result counts as success for the caller, so no error may accompany it; the
        // absent cache entry is the other trace of the failure.
        EXPECT_TRUE(error.domain.empty()) << error.debugDescription();
        ASSERT_EQ(samples->size(), 20u);
        EXPECT_NEAR((*samples)[2], 0.5f, 0.001f);
        EXPECT_EQ(samples->back(), 0.0f);
        EXPECT_FALSE(std::filesystem::exists(entryPath(file, 20, 0))) << "attempt " << attempt;
        // Each attempt decodes again rather than answering from disk.
        EXPECT_GT(recorder.calls.size(), 1u);
    }
}

TEST_F(WaveformAnalyzer, CacheKeyFollowsTheArgumentsAsGiven)
{
    const std::filesystem::path file = wav("key.wav", sines({0.5f}, 8000, 0.1), 1);
    const std::optional<std::string> key = MVWaveformAnalyzer::cacheKeyForURL(urlOf(file), 4096, 2);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 64u);
    // Leaving out the channel means the same as passing MVNotFound, so both calls have to reach
    // one entry.
    EXPECT_EQ(key, MVWaveformAnalyzer::cacheKeyForURL(urlOf(file), 4096, 2, MVNotFound));
    // The arguments enter the key unresolved. For this mono file, automatic layout with channel 0
    // selected yields the same audio as without a selection, yet the keys must differ.
    EXPECT_NE(key, MVWaveformAnalyzer::cacheKeyForURL(urlOf(file), 4096, 1));
    EXPECT_NE(key, MVWaveformAnalyzer::cacheKeyForURL(urlOf(file), 4096, 2, 0));
    EXPECT_NE(key, MVWaveformAnalyzer::cacheKeyForURL(urlOf(file), 2048, 2));
    // Without a file there is nothing to identify, so there is no key instead of a key for an
    // empty path.
    EXPECT_FALSE(MVWaveformAnalyzer::cacheKeyForURL(std::nullopt, 4096, 2));
    EXPECT_FALSE(MVWaveformAnalyzer::cacheKeyForURL(MVURL::URLWithString("https://example.com/a.wav"), 4096, 2));
}

} // namespace

namespace {

using namespace MVWaveformTest;

// The analysis mixes frames itself when nothing needs resampling; the resampler's own conversion
// and mixing is the reference it must agree with.
TEST(WaveformMixing, OwnMixingAgreesWithTheResampler)
{
    if (!haveFFmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-mixing");
    struct Source {
        std::string name;
        std::vector<std::string> ffmpegArguments;
    };
    // The fixed seed makes the noise the same on each run, so a mismatch can be reproduced.
    const std::string noise = "anoisesrc=sample_rate=48000:duration=1:amplitude=0.6:seed=3";
    // The sources differ in sample format (16- and 24-bit integers, float, FLAC and Vorbis) and in
    // channel layout, including four channels without a mask. Unequal gains per channel make
    // swapped or dropped channels visible in the result.
    const std::vector<Source> sources = {
        {"surround.wav",
            {"-f", "lavfi", "-i", noise, "-af", "pan=5.1|c0=c0|c1=0.9*c0|c2=0.5*c0|c3=c0|c4=0.3*c0|c5=0.7*c0", "-c:a",
                "pcm_s16le"}},
        {"wide.wav",
            {"-f", "lavfi", "-i", noise, "-af",
                "pan=7.1|c0=c0|c1=0.2*c0|c2=0.5*c0|c3=c0|c4=0.3*c0|c5=0.7*c0|c6=0.1*c0|c7=0.4*c0", "-c:a",
                "pcm_s24le"}},
        {"pair.flac", {"-f", "lavfi", "-i", noise, "-af", "pan=stereo|c0=c0|c1=0.4*c0", "-c:a", "flac"}},
        {"pair.ogg", {"-f", "lavfi", "-i", noise, "-af", "pan=stereo|c0=0.5*c0|c1=c0", "-c:a", "libvorbis"}},
        {"float.wav", {"-f", "lavfi", "-i", noise, "-af", "pan=stereo|c0=c0|c1=0.8*c0", "-c:a", "pcm_f32le"}},
        {"unnamed.wav",
            {"-f", "lavfi", "-i", noise, "-af", "pan=4.0|c0=c0|c1=0.2*c0|c2=0.5*c0|c3=c0", "-c:a", "pcm_s16le", "-rf64",
                "never", "-write_channel_mask", "0"}},
    };
    for (const Source& source : sources) {
        const std::filesystem::path file = folder / source.name;
        std::vector<std::string> arguments = source.ffmpegArguments;
        arguments.push_back(file.string());
        // Runs ffmpeg through runProcess to get at its exit code: an encoder missing from the
        // local build is reported for that source, and the loop goes on with the others.
        const MVTest::ProcessResult made = MVTest::runProcess([&] {
            std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return argv;
        }());
        if (made.exitCode != 0) {
            ADD_FAILURE() << source.name << ": " << made.standardError;
            continue;
        }
        // The three pairs ask for stereo, for mono, and for the second channel alone.
        for (const auto& [layout, selected] :
            std::vector<std::pair<int64_t, int64_t>>{{1, MVNotFound}, {0, MVNotFound}, {0, 1}}) {
            MVError fastError;
            MVError referenceError;
            const MVWaveformComputation fast = MVWaveformAnalyzerComputeData(
                file.string(), 200, layout, selected, nullptr, &fastError, MVWaveformMixingPath::Fastest);
            const MVWaveformComputation reference = MVWaveformAnalyzerComputeData(
                file.string(), 200, layout, selected, nullptr, &referenceError, MVWaveformMixingPath::Resampler);
            // Both routes have to agree on failure too: either both return samples, or both return
            // none and the same error.
            ASSERT_EQ(fast.samples == nullptr, reference.samples == nullptr)
                << source.name << " " << fastError.debugDescription() << " / " << referenceError.debugDescription();
            if (!fast.samples) {
                EXPECT_EQ(fastError, referenceError) << source.name;
                continue;
            }
            ASSERT_EQ(fast.samples->size(), reference.samples->size()) << source.name;
            float largest = 0.0f;
            for (size_t i = 0; i < fast.samples->size(); ++i) {
                // The tolerance leaves room for float rounding only. One step of 16-bit audio is
                // 1/32768, about 3e-5, so a difference of a single step would already fail.
                EXPECT_NEAR((*fast.samples)[i], (*reference.samples)[i], 2e-6f)
                    << source.name << " layout " << layout << " channel " << selected << " value " << i;
                largest = std::max(largest, (*fast.samples)[i]);
            }
            // Two silent results would agree perfectly, so the test also demands a real signal.
            EXPECT_GT(largest, 0.1f) << source.name << " layout " << layout << " channel " << selected;
        }
    }
}

TEST(WaveformMixing, LowSampleRatesAreRaisedTo8000)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-mixing");
    const std::filesystem::path file = folder / "low.wav";
    // One second at 4000 Hz becomes 8000 frames after raising the rate, or 400 frames for each of
    // the 20 slices.
    MVTest::writeWavFile(file, sines({0.5f, 0.25f}, 4000, 1.0), 2, 4000, true);
    MVError error;
    const MVWaveformSamples samples
        = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 20, 1, MVNotFound, {}, {}, &error);
    ASSERT_TRUE(samples) << error.debugDescription();
    ASSERT_EQ(samples->size(), 40u);
    // Steps over the left and right values of slices 1 to 18. The first and last slices are left
    // out because the resampler's filter has no neighbouring samples beyond the ends of the file.
    for (size_t i = 2; i < 38; i += 2) {
        EXPECT_NEAR((*samples)[i], 0.5f, 0.03f) << i;
        EXPECT_NEAR((*samples)[i + 1], 0.25f, 0.02f) << i;
    }
}

// Long FLAC and PCM files are read in parts on several threads (on a machine with more than one
// processor); every slice is read by one part in the order one pass reads it, so the values are
// those of one pass to the bit, for 16- and 24-bit FLAC, 6-channel PCM, every layout and counts
// whose slices do not divide the file evenly.
TEST(WaveformPartsConcurrency, ReadingInPartsGivesTheValuesOfOnePass)
{
    if (!haveFFmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-parts");
    // The lengths of 41 and 33 seconds matter: in a short file the fastest path would not split
    // the reading, and the comparison would no longer test anything.
    const std::string stereo = "anoisesrc=sample_rate=44100:duration=41:amplitude=0.5:color=pink:seed=5";
    const std::vector<std::pair<std::string, std::vector<std::string>>> sources = {
        {"long.flac", {"-f", "lavfi", "-i", stereo, "-af", "pan=stereo|c0=c0|c1=0.6*c0", "-c:a", "flac"}},
        {"deep.flac",
            {"-f", "lavfi", "-i", stereo, "-af", "pan=stereo|c0=0.3*c0|c1=c0", "-c:a", "flac", "-sample_fmt", "s32"}},
        {"long.wav",
            {"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:duration=33:amplitude=0.4:seed=6", "-af",
                "pan=5.1|c0=c0|c1=0.9*c0|c2=0.8*c0|c3=0.3*c0|c4=0.6*c0|c5=0.5*c0", "-c:a", "pcm_s16le"}},
    };
    for (const auto& [name, arguments] : sources) {
        const std::filesystem::path file = folder / name;
        std::vector<std::string> command = arguments;
        command.push_back(file.string());
        runFFmpeg(command);
        ASSERT_TRUE(std::filesystem::exists(file)) << name;
        for (const auto& [layout, selected] :
            std::vector<std::pair<int64_t, int64_t>>{{1, MVNotFound}, {0, MVNotFound}, {0, 1}}) {
            // At 44100 Hz the 41 s files have 1808100 frames, about 28251.6 per slice for 64 and
            // 1806.3 for 1001, so slice borders fall between frames. The WAV file's 1584000 frames
            // divide evenly by 64 but not by 1001.
            for (const uint64_t n : {64u, 1001u}) {
                MVError partsError;
                MVError onePassError;
                const MVWaveformComputation parts = MVWaveformAnalyzerComputeData(
                    file.string(), n, layout, selected, nullptr, &partsError, MVWaveformMixingPath::Fastest);
                const MVWaveformComputation onePass = MVWaveformAnalyzerComputeData(
                    file.string(), n, layout, selected, nullptr, &onePassError, MVWaveformMixingPath::Sequential);
                ASSERT_TRUE(parts.samples && onePass.samples) << name << " " << partsError.debugDescription();
                EXPECT_TRUE(parts.complete);
                EXPECT_EQ(parts.resolvedLayout, onePass.resolvedLayout);
                ASSERT_EQ(parts.samples->size(), onePass.samples->size());
                // Compares the bytes because == on floats is not the same test: it takes 0.0 and
                // -0.0 as equal.
                EXPECT_EQ(
                    std::memcmp(parts.samples->data(), onePass.samples->data(), parts.samples->size() * sizeof(float)),
                    0)
                    << name << " layout " << layout << " channel " << selected << " n " << n;
            }
        }
    }
    std::filesystem::remove_all(folder);
}

// While parts read, the handlers are called on the requesting thread: progress that ends with
// one final call carrying the result, or a cancellation that leaves no result, no error and no
// cache entry.
TEST(WaveformPartsConcurrency, HandlersRunOnTheRequestingThreadWhilePartsRead)
{
    if (!haveFFmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-parts-handlers");
    const std::filesystem::path file = folder / "long.flac";
    runFFmpeg({"-f", "lavfi", "-i", "anoisesrc=sample_rate=44100:duration=45:amplitude=0.5:seed=8", "-ac", "2", "-c:a",
        "flac", file.string()});
    const std::thread::id requester = std::this_thread::get_id();
    // The handlers below add to this flag with |=, so a single call on another thread, in either
    // request, leaves it set.
    bool elsewhere = false;
    MVError error;
    const MVWaveformSamples cancelled = MVWaveformAnalyzer::waveformSamplesForURL(
        urlOf(file), 512, 1, MVNotFound,
        [&](const MVWaveformSamples&, double, bool) { elsewhere |= std::this_thread::get_id() != requester; },
        [&] {
            // Cancelled at the first poll: the parts of this 45 s file read in about 30 ms on
            // eight cores, so a later answer could come after they finished.
            elsewhere |= std::this_thread::get_id() != requester;
            return true;
        },
        &error);
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(error.domain.empty()) << error.debugDescription();
    // The next request depends on this too: with an entry on disk it would get one call from the
    // cache and no parts would be read.
    EXPECT_FALSE(std::filesystem::exists(entryPath(file, 512, 1)));

    Recorder recorder;
    const MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(
        urlOf(file), 512, 1, MVNotFound,
        [&](const MVWaveformSamples& partial, double progress, bool isFinal) {
            elsewhere |= std::this_thread::get_id() != requester;
            recorder.calls.push_back({partial, progress, isFinal});
        },
        [] { return false; }, &error);
    ASSERT_TRUE(samples);
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_TRUE(recorder.calls.back().isFinal);
    EXPECT_EQ(recorder.calls.back().progress, 1.0);
    ASSERT_TRUE(recorder.calls.back().samples);
    EXPECT_EQ(*recorder.calls.back().samples, *samples);
    for (size_t i = 0; i + 1 < recorder.calls.size(); ++i) {
        EXPECT_FALSE(recorder.calls[i].isFinal);
        EXPECT_LE(recorder.calls[i].progress, recorder.calls[i + 1].progress);
    }
    EXPECT_TRUE(std::filesystem::exists(entryPath(file, 512, 1)));
    drainPrunes(); // the prune a new entry queues must not outlive the test
    std::filesystem::remove_all(folder);
}

// A long file that one part cannot read as one pass would (a frame that fails to decode, a
// header announcing more than the file holds) gets exactly the one-pass result: part-way and
// never cached after a failure, complete with empty trailing slices for a short file.
TEST(WaveformPartsConcurrency, DamagedOrShortLongFilesGiveTheOnePassResult)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-parts-damaged");
    // The complete flag is also the expectation for the cache: an entry must exist exactly when
    // the computation was complete.
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool complete;
    };
    // Frames of 4096 samples at 8 kHz: 80 frames are 41 s.
    const std::vector<Case> cases = {
        {"broken.flac", constantFLAC(std::vector<float>(80, 0.5f), 80, {55}), false},
        {"short.flac", constantFLAC(std::vector<float>(40, 0.5f), 80), true},
    };
    for (const Case& item : cases) {
        const std::filesystem::path file = folder / item.name;
        MVTest::writeFileBytes(file, item.bytes);
        MVError partsError;
        MVError onePassError;
        const MVWaveformComputation parts = MVWaveformAnalyzerComputeData(
            file.string(), 100, 0, MVNotFound, nullptr, &partsError, MVWaveformMixingPath::Fastest);
        const MVWaveformComputation onePass = MVWaveformAnalyzerComputeData(
            file.string(), 100, 0, MVNotFound, nullptr, &onePassError, MVWaveformMixingPath::Sequential);
        ASSERT_TRUE(parts.samples && onePass.samples) << item.name;
        EXPECT_EQ(*parts.samples, *onePass.samples) << item.name;
        EXPECT_EQ(parts.complete, item.complete) << item.name;
        EXPECT_EQ(onePass.complete, item.complete) << item.name;
        EXPECT_TRUE(partsError.domain.empty()) << partsError.debugDescription();
        EXPECT_NEAR((*parts.samples)[10], 0.5f, 0.001f) << item.name;
        EXPECT_EQ(parts.samples->back(), 0.0f) << item.name;
        // Goes through the public request as well, which must return the same values and decide on
        // caching from completeness.
        const MVWaveformSamples requested = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 100, 0);
        ASSERT_TRUE(requested);
        EXPECT_EQ(*requested, *parts.samples);
        EXPECT_EQ(std::filesystem::exists(entryPath(file, 100, 0)), item.complete) << item.name;
    }
    drainPrunes(); // the prune a new entry queues must not outlive the test
    std::filesystem::remove_all(folder);
}

} // namespace
