#include <gtest/gtest.h>

#include <cmath>

#include "analysis/waveform/MVWaveformPeakBins.h"

namespace {

MVWaveformPeakBins binsFor(uint64_t n, bool chunkMode)
{
    std::optional<MVWaveformPeakBins> bins = MVWaveformPeakBins::make(n, chunkMode);
    EXPECT_TRUE(bins.has_value());
    return bins ? std::move(*bins) : MVWaveformPeakBins{};
}

TEST(WaveformPeakBins, BinnedValuesNeverExceedOneAndEqualThePeakBelowIt)
{
    // Loud, quiet and mixed bins: a binned value before smoothing is its peak limited to 1.
    const uint64_t n = 2; // no smoothing
    MVWaveformPeakBins bins = binsFor(n, false);
    const std::vector<float> samples = {5.0f, -7.5f, 0.2f, 0.1f, -0.3f, 0.05f, 0.0f, 0.3f};
    int64_t processed = 0;
    MVWaveformAnalyzerAddConvertedSamples(samples.data(), 8, 0, n, 8, processed, bins, nullptr);
    EXPECT_EQ(processed, 8);
    const std::vector<float> values = MVWaveformAnalyzerFinalizedDataFromBins(bins, n);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[1], 0.3f);
    EXPECT_EQ(bins.counts[0], 4u);
    EXPECT_EQ(bins.counts[1], 4u);
    const double a = 0.3f;
    const double b = 0.05f;
    EXPECT_DOUBLE_EQ(bins.sumSquares[1], ((a * a + b * b) + 0.0) + a * a);
}

TEST(WaveformPeakBins, SamplesBeyondTheExpectedTotalLandInTheLastBin)
{
    const uint64_t n = 4;
    MVWaveformPeakBins bins = binsFor(n, false);
    std::vector<float> samples(12, 0.1f);
    samples[11] = 0.9f;
    int64_t processed = 0;
    MVWaveformAnalyzerAddConvertedSamples(samples.data(), 12, 0, n, 8, processed, bins, nullptr);
    EXPECT_EQ(bins.counts, (std::vector<uint32_t>{2, 2, 2, 6}));
    EXPECT_FLOAT_EQ(bins.peaks[3], 0.9f);
}

TEST(WaveformPeakBins, BinBoundariesFollowTheTruncatingDivision)
{
    // 7 bins over 100 samples: bin = floor(q * 7 / 100), checked sample by sample.
    const uint64_t n = 7;
    const int64_t total = 100;
    for (int64_t start : {int64_t{0}, int64_t{13}, int64_t{57}}) {
        MVWaveformPeakBins bins = binsFor(n, false);
        std::vector<float> samples(static_cast<size_t>(total - start), 0.5f);
        int64_t processed = 0;
        MVWaveformAnalyzerAddConvertedSamples(
            samples.data(), static_cast<int64_t>(samples.size()), start, n, total, processed, bins, nullptr);
        std::vector<uint32_t> expected(n, 0);
        for (int64_t q = start; q < total; ++q) {
            ++expected[static_cast<size_t>(q * 7 / 100)];
        }
        EXPECT_EQ(bins.counts, expected) << "start " << start;
    }
}

TEST(WaveformPeakBins, AnEarlierFrameAddsToEarlierBinsWithoutMovingProcessedBack)
{
    const uint64_t n = 4;
    MVWaveformPeakBins bins = binsFor(n, false);
    const std::vector<float> late(4, 0.2f);
    const std::vector<float> early(2, 0.7f);
    int64_t processed = 0;
    MVWaveformAnalyzerAddConvertedSamples(late.data(), 4, 4, n, 8, processed, bins, nullptr);
    EXPECT_EQ(processed, 8);
    MVWaveformAnalyzerAddConvertedSamples(early.data(), 2, 0, n, 8, processed, bins, nullptr);
    EXPECT_EQ(processed, 8);
    EXPECT_FLOAT_EQ(bins.peaks[0], 0.7f);
    EXPECT_FLOAT_EQ(bins.peaks[1], 0.0f);
}

TEST(WaveformPeakBins, StereoBinsKeepTheirChannelsApart)
{
    const uint64_t n = 2;
    MVWaveformPeakBins left = binsFor(n, false);
    MVWaveformPeakBins right = binsFor(n, false);
    const std::vector<float> interleaved = {0.8f, -0.1f, 0.6f, 0.2f, 0.1f, -0.9f, 0.0f, 0.3f};
    int64_t processed = 0;
    MVWaveformAnalyzerAddConvertedSamples(interleaved.data(), 4, 0, n, 4, processed, left, &right);
    const MVWaveformSamples result = MVWaveformAnalyzerBestEffortDataFromCurrentBins(left, &right, n);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 4u);
    // The RMS never exceeds the peak, so each value is its bin's peak.
    EXPECT_EQ(*result, (std::vector<float>{0.8f, 0.2f, 0.1f, 0.9f}));
}

TEST(WaveformPeakBins, ChunkModeKeepsOneMaximumPer32SamplesAndClosesTheLastChunk)
{
    const uint64_t n = 2;
    MVWaveformPeakBins bins = binsFor(n, true);
    std::vector<float> samples(70, 0.1f);
    samples[3] = -0.6f; // chunk 0
    samples[40] = 3.0f; // chunk 1, limited to 1
    samples[69] = 0.4f; // the open third chunk
    int64_t processed = 0;
    MVWaveformAnalyzerAddConvertedSamples(samples.data(), 70, 0, n, 0, processed, bins, nullptr);
    EXPECT_EQ(bins.chunkPeaks, (std::vector<float>{0.6f, 1.0f}));
    EXPECT_EQ(bins.pendingChunkCount, 6u);
    const MVWaveformSamples result = MVWaveformAnalyzerBestEffortDataFromCurrentBins(bins, nullptr, n);
    EXPECT_EQ(bins.chunkPeaks, (std::vector<float>{0.6f, 1.0f, 0.4f}));
    // Three chunks over two values: [0, 1) and [1, 3).
    EXPECT_EQ(*result, (std::vector<float>{0.6f, 1.0f}));
}

TEST(WaveformPeakBins, ChunkModeWithoutSamplesGivesZeros)
{
    MVWaveformPeakBins bins = binsFor(5, true);
    const MVWaveformSamples result = MVWaveformAnalyzerBestEffortDataFromCurrentBins(bins, nullptr, 5);
    EXPECT_EQ(bins.chunkPeaks, (std::vector<float>{0.0f}));
    EXPECT_EQ(*result, std::vector<float>(5, 0.0f));
    EXPECT_FALSE(MVWaveformAnalyzerBestEffortDataFromCurrentBins(bins, nullptr, 0));
}

TEST(WaveformPeakBins, FewChunksStretchOverManyValues)
{
    MVWaveformPeakBins bins = binsFor(6, true);
    bins.chunkPeaks = {0.2f, 0.8f};
    const std::vector<float> values = MVWaveformAnalyzerFinalizedDataFromBins(bins, 6);
    // Unsmoothed 0.2 0.2 0.2 0.8 0.8 0.8; smoothing moves only the two values at the step.
    ASSERT_EQ(values.size(), 6u);
    EXPECT_FLOAT_EQ(values[0], 0.2f);
    EXPECT_FLOAT_EQ(values[1], 0.2f);
    EXPECT_FLOAT_EQ(values[2], (0.04f * 0.2f + 0.92f * 0.2f) + 0.04f * 0.8f);
    EXPECT_FLOAT_EQ(values[3], 0.985f * 0.8f);
    EXPECT_FLOAT_EQ(values[5], 0.8f);
}

TEST(WaveformPeakBins, SmoothingOnlyFromThreeValuesAndNeverAtTheEnds)
{
    struct Case {
        std::vector<float> peaks;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {{1.0f}, {1.0f}},
        {{1.0f, 0.0f}, {1.0f, 0.0f}},
        {{1.0f, 0.0f, 1.0f}, {1.0f, 0.08f, 1.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, 0.985f, 0.0f}},
    };
    for (const Case& c : cases) {
        const uint64_t n = c.peaks.size();
        MVWaveformPeakBins bins = binsFor(n, false);
        for (uint64_t i = 0; i < n; ++i) {
            bins.peaks[i] = c.peaks[i];
            bins.sumSquares[i] = static_cast<double>(c.peaks[i]) * c.peaks[i];
            bins.counts[i] = 1;
        }
        const std::vector<float> values = MVWaveformAnalyzerFinalizedDataFromBins(bins, n);
        ASSERT_EQ(values.size(), n);
        for (uint64_t i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(values[i], c.expected[i]) << "n " << n << " value " << i;
        }
    }
}

TEST(WaveformPeakBins, StereoWithOneEmptyChannelDuplicatesTheOther)
{
    const std::vector<float> stereo = MVWaveformAnalyzerStereoDataFromMonoData({0.25f, 0.5f});
    EXPECT_EQ(stereo, (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f}));
    MVWaveformPeakBins left = binsFor(0, false);
    MVWaveformPeakBins right = binsFor(0, false);
    EXPECT_TRUE(MVWaveformAnalyzerStereoDataFromDualChannelBins(left, right, 0).empty());
}

TEST(WaveformPeakBins, AllocationFailureIsReportedNotThrown)
{
    EXPECT_FALSE(MVWaveformPeakBins::make(UINT64_MAX / 2, false).has_value());
}

struct Publication {
    bool hasSamples;
    double progress;
    bool isFinal;
};

TEST(WaveformProgress, PublicationIsThrottledByProgressAndTime)
{
    double now = 1000.0;
    std::vector<Publication> calls;
    MVWaveformProgressContext context;
    context.clock = [&] { return now; };
    context.progressHandler = [&](const MVWaveformSamples& samples, double progress, bool isFinal) {
        calls.push_back({samples != nullptr, progress, isFinal});
    };
    const uint64_t n = 4;
    MVWaveformPeakBins bins = binsFor(n, false);
    bins.peaks[0] = 0.5f;
    bins.counts[0] = 1;
    bins.sumSquares[0] = 0.25;
    const int64_t total = 1000;

    MVWaveformAnalyzerPublishIfNeeded(&context, nullptr, bins, nullptr, n, 10, total, false); // first: always
    MVWaveformAnalyzerPublishIfNeeded(&context, nullptr, bins, nullptr, n, 20, total, false); // +1 %, no time
    MVWaveformAnalyzerPublishIfNeeded(&context, nullptr, bins, nullptr, n, 35, total, false); // +2.5 %: no samples
    now += 0.09;
    MVWaveformAnalyzerPublishIfNeeded(&context, nullptr, bins, nullptr, n, 36, total, false); // 0.09 s: with samples
    MVWaveformAnalyzerPublishIfNeeded(&context, nullptr, bins, nullptr, n, 36, total, false); // nothing due
    MVWaveformAnalyzerPublishIfNeeded(&context, nullptr, bins, nullptr, n, 1000, 1000, true); // final
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].hasSamples);
    EXPECT_DOUBLE_EQ(calls[0].progress, 0.01);
    EXPECT_FALSE(calls[1].hasSamples);
    EXPECT_DOUBLE_EQ(calls[1].progress, 0.035);
    EXPECT_TRUE(calls[2].hasSamples);
    EXPECT_FALSE(calls[2].isFinal);
    EXPECT_TRUE(calls[3].hasSamples);
    EXPECT_DOUBLE_EQ(calls[3].progress, 1.0);
    EXPECT_TRUE(calls[3].isFinal);
}

TEST(WaveformProgress, FinalPublicationBelowCompleteIsNotMarkedFinal)
{
    std::vector<Publication> calls;
    MVWaveformProgressContext context;
    context.progressHandler = [&](const MVWaveformSamples& samples, double progress, bool isFinal) {
        calls.push_back({samples != nullptr, progress, isFinal});
    };
    MVWaveformPeakBins bins = binsFor(3, true);
    MVWaveformAnalyzerPublishIfNeeded(&context, nullptr, bins, nullptr, 3, 0, 1, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_DOUBLE_EQ(calls[0].progress, 0.0);
    EXPECT_FALSE(calls[0].isFinal);
    EXPECT_DOUBLE_EQ(MVWaveformAnalyzerCurrentProgress(nullptr, 5, 4), 1.0);
    EXPECT_DOUBLE_EQ(MVWaveformAnalyzerCurrentProgress(nullptr, -5, 4), 0.0);
}

TEST(WaveformProgress, CancellationNeedsAHandlerThatSaysYes)
{
    EXPECT_FALSE(MVWaveformAnalyzerShouldCancel(nullptr));
    MVWaveformProgressContext context;
    EXPECT_FALSE(MVWaveformAnalyzerShouldCancel(&context));
    context.cancellationHandler = [] { return true; };
    EXPECT_TRUE(MVWaveformAnalyzerShouldCancel(&context));
}

} // namespace
