/*
 * Writes one six-channel WAV and analyses it alone, then from four threads at once, and requires
 * bit-equal figures. Even threads measure the whole file and odd ones channel 4, so two different
 * kinds of work overlap. The reference for channel 4 is taken only after the joins, and the folder
 * is removed last because each call opens the file itself.
 */
#include <gtest/gtest.h>

#include <thread>

#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/loudness/MVLoudnessTestSignals.h"

namespace {

// Calls share nothing: side by side they give what one call alone gives.
TEST(MVLoudnessAnalyzerConcurrency, CallsOnSeveralThreadsAgreeWithOneAlone)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-loudness-threads");
    MVLoudnessTest::Signal signal(6, 5.0);
    for (int channel = 0; channel < 6; ++channel) {
        signal.addSine(channel, -30.0 + 3.0 * channel, 0.0, 5.0, 200.0 + 150.0 * channel);
    }
    const std::filesystem::path file = folder / "surround.wav";
    MVLoudnessTest::writeExtensibleWav(file, signal.samples, 6, 0x3F);
    const MVURL url = MVURL::fileURLWithPath(file.string());

    const auto alone = MVLoudnessAnalyzer::analyzeURL(url, MVAudioNoSelectedChannelIndex);
    ASSERT_TRUE(alone.ok());
    constexpr int kThreads = 4;
    // Sized up front with errors: each thread writes its own element, so the vector is not
    // reallocated while threads run, and a slot that was not written would fail the ok() check.
    std::vector<MVResult<std::shared_ptr<const MVLoudnessAnalysisResult>>> results(kThreads, MVError());
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        // The index is captured by value because the loop changes it while the thread runs;
        // results and url outlive the joins, so references serve.
        threads.emplace_back([&results, &url, index] {
            int64_t progressReports = 0;
            results[static_cast<size_t>(index)] = MVLoudnessAnalyzer::analyzeURL(
                url, index % 2 == 0 ? MVAudioNoSelectedChannelIndex : int64_t{4},
                [&progressReports](double, const std::string&) { ++progressReports; }, [] { return false; });
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const auto channel = MVLoudnessAnalyzer::analyzeURL(url, 4);
    ASSERT_TRUE(channel.ok());
    for (int index = 0; index < kThreads; ++index) {
        SCOPED_TRACE(index);
        const auto& result = results[static_cast<size_t>(index)];
        ASSERT_TRUE(result.ok()) << result.error().debugDescription();
        const MVLoudnessAnalysisResult& expected = index % 2 == 0 ? **alone : **channel;
        EXPECT_EQ((*result)->integratedLoudnessLUFS(), expected.integratedLoudnessLUFS());
        EXPECT_EQ((*result)->momentaryMaxLUFS(), expected.momentaryMaxLUFS());
        EXPECT_EQ((*result)->shortTermMaxLUFS(), expected.shortTermMaxLUFS());
        EXPECT_EQ((*result)->truePeakDBTP(), expected.truePeakDBTP());
        EXPECT_EQ((*result)->loudnessRangeLU(), expected.loudnessRangeLU());
    }
    std::filesystem::remove_all(folder);
}

} // namespace
