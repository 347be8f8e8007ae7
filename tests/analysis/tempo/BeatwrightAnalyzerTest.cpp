/*
 * Runs BeatwrightAnalyzer end to end on small synthesised MIDI drum files and checks the result
 * dictionary, the stage callbacks, the errors and two runs started at once. The fixture writes one
 * 120 BPM file into a temporary folder before its first test, and tests share that file by path
 * without changing it. A test that needs another tempo or length writes its own file beside it,
 * and the folder is deleted after the last test. The preferred meter passed to analyzeFileURL
 * decides which meter paths are tracked, so much of what is checked depends on that argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "analysis/rhythm/MVRhythmicSegmentSelector.h"
#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightPulseEvidence.h"
#include "media/MVMIDITestFiles.h"
#include "support/MVTestSupport.h"

namespace {

// A 4/4 drum pattern (kick on 1 and 3, snare on 2 and 4, hi-hat on eighths) at `bpm`.
std::filesystem::path writeDrums(
    const std::filesystem::path& folder, double bpm, int bars, const char* name = "drums.mid")
{
    using namespace MVMIDITestFiles;
    const uint16_t division = 480;
    // MIDI stores tempo as whole microseconds per quarter note: 120 BPM gives 500000 and 128 BPM
    // gives 468750, both exact. Other tempi are rounded to the nearest microsecond.
    std::vector<Event> events = {tempo(0, static_cast<uint32_t>(std::llround(60'000'000.0 / bpm)))};
    for (int beat = 0; beat < bars * 4; ++beat) {
        const uint64_t tick = static_cast<uint64_t>(beat) * division;
        const int drum = beat % 2 == 0 ? 36 : 38;
        // Channel 9, counted from zero, is the General MIDI percussion channel. The louder first
        // beat (120 against 100) is the one feature that repeats every four beats; kick and snare
        // alone repeat every two.
        events.push_back(noteOn(tick, 9, drum, beat % 4 == 0 ? 120 : 100));
        events.push_back(noteOff(tick + 120, 9, drum));
        for (uint64_t half : {uint64_t{0}, uint64_t{240}}) {
            events.push_back(noteOn(tick + half, 9, 42, 70));
            events.push_back(noteOff(tick + half + 60, 9, 42));
        }
    }
    const std::filesystem::path path = folder / name;
    // The events are not in tick order here: a drum's note-off at +120 was added before the
    // hi-hat's note-on at +0 of the same beat.
    MVTest::writeFileBytes(path, file(0, division, {trackData(events)}));
    return path;
}

class BeatwrightAnalyzerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new std::filesystem::path(MVTest::makeTemporaryDirectory("beatwright-analyzer"));
        // Twenty bars are 80 beats of half a second, so about 40 seconds of music.
        drums = new std::filesystem::path(writeDrums(*folder, 120.0, 20));
    }
    static void TearDownTestSuite()
    {
        // The folder is removed from disk while its path object still exists; deleting the object
        // first would leave nothing to read the path from.
        std::filesystem::remove_all(*folder);
        delete drums;
        delete folder;
    }
    static std::filesystem::path* folder;
    static std::filesystem::path* drums;
};

std::filesystem::path* BeatwrightAnalyzerTest::folder = nullptr;
std::filesystem::path* BeatwrightAnalyzerTest::drums = nullptr;

} // namespace

TEST_F(BeatwrightAnalyzerTest, DrumPatternResultDictionary)
{
    std::vector<std::string> stages;
    MVError error;
    const auto result = BeatwrightAnalyzer::analyzeFileURL(
        MVURL::fileURLWithPath(drums->string()), 0, nullptr,
        [&](const BeatwrightJSON& event) { stages.push_back(event["stageKey"]); }, &error);
    ASSERT_TRUE(result) << error.debugDescription();
    const BeatwrightJSON& r = *result;
    std::vector<std::string> keys;
    for (const auto& item : r.items()) {
        keys.push_back(item.key());
    }
    // The comparison is sensitive to order as well as content, so the dictionary must keep its
    // keys in insertion order, and adding, renaming or moving a key fails here.
    EXPECT_EQ(keys,
        (std::vector<std::string>{"filePath", "fileName", "algorithmVersion", "analysisMode", "preferredMeter", "bpm",
            "bpmDisplay", "detectedMeter", "confidence", "beatConfidence", "meterConfidence", "riskLevel",
            "supportRatio", "globalGridResidual", "beatResidualsMilliseconds", "beatResidualStats",
            "segmentDiagnostics", "tempoDriftSuspected", "tempoDriftScore", "tempoDriftReason", "tempoDriftMessage",
            "tempoDriftDiagnostics", "hypotheses", "performance", "paths", "pathSelection", "pulseEvidence"}));
    // The tolerance stays below half of the last displayed digit (0.05), so a tempo that passes,
    // such as 119.96, also rounds to the text "120.0".
    EXPECT_NEAR(r["bpm"].get<double>(), 120.0, 0.045);
    EXPECT_EQ(r["bpmDisplay"], "120.0");
    EXPECT_EQ(r["detectedMeter"], "4/4");
    EXPECT_EQ(r["analysisMode"], "auto");
    EXPECT_EQ(r["fileName"], "drums.mid");
    EXPECT_EQ(r["algorithmVersion"], "beatwright-gridfit-v1.17-pulse");
    EXPECT_TRUE(r["preferredMeter"].is_number_integer());
    EXPECT_TRUE(r["tempoDriftSuspected"].is_boolean());
    // This flag is an integer, 0 or 1, while tempoDriftSuspected is a JSON boolean; the kinds are
    // checked because readers of the dictionary can tell them apart.
    EXPECT_TRUE(r["pathSelection"]["autoUsedTripletPath"].is_number_integer());
    EXPECT_EQ(r["pathSelection"]["selectedMeterPath"], "4/4");
    EXPECT_EQ(r["performance"]["counters"]["trackedMeters"], 2);
    EXPECT_FALSE(r["paths"]["force3"].empty());
    EXPECT_FALSE(r["segmentDiagnostics"].empty());
    EXPECT_GE(r["beatResidualStats"]["effectiveBeatCount"].get<int64_t>(), 6);
    // Auto mode tracks both meters and reports the winner's path, which for this pattern is the
    // 4/4 one unchanged.
    EXPECT_EQ(r["paths"]["auto"], r["paths"]["force4"]);
    // The drums pulse: the onsets recur far above what noise gives, at the beat or a multiple.
    EXPECT_EQ(r["pulseEvidence"]["hasPulse"], true);
    EXPECT_EQ(r["pulseEvidence"]["measured"], true);
    EXPECT_GE(r["pulseEvidence"]["periodicity"].get<double>(), BeatwrightPulseMinimumPeriodicity);
    EXPECT_GE(r["pulseEvidence"]["transientPeak"].get<double>(), BeatwrightPulseMinimumTransientPeak);
    EXPECT_EQ(stages,
        (std::vector<std::string>{"decode", "segment-selection", "rhythm-feature-extraction", "candidate-extraction",
            "meter-path-evaluation", "beat-tracking", "global-aggregation", "finalize"}));
}

TEST_F(BeatwrightAnalyzerTest, PreferredMeters)
{
    const MVURL url = MVURL::fileURLWithPath(drums->string());
    const auto four = BeatwrightAnalyzer::analyzeFileURL(url, 4, nullptr);
    ASSERT_TRUE(four);
    EXPECT_EQ((*four)["analysisMode"], "force4");
    EXPECT_EQ((*four)["preferredMeter"], 4);
    EXPECT_EQ((*four)["performance"]["counters"]["trackedMeters"], 1);
    // A forced meter leaves the other path as an empty object, so the key is present in both
    // modes.
    EXPECT_EQ((*four)["paths"]["force3"], BeatwrightJSON::object());
    EXPECT_EQ((*four)["pathSelection"]["autoUsedTripletPath"], 0);
    EXPECT_NEAR((*four)["bpm"].get<double>(), 120.0, 0.045);

    const auto five = BeatwrightAnalyzer::analyzeFileURL(url, 5, nullptr);
    ASSERT_TRUE(five);
    // An unsupported meter is no error: 5 is reported as 0 and the run goes on as auto, with both
    // meters tracked.
    EXPECT_EQ((*five)["preferredMeter"], 0);
    EXPECT_EQ((*five)["analysisMode"], "auto");
    EXPECT_EQ((*five)["performance"]["counters"]["trackedMeters"], 2);
}

// At 128 BPM the periodicity profile clips at 1 over several lags; the tempo must still come out
// as 128, not as its two-thirds (85.33) or a third.
TEST_F(BeatwrightAnalyzerTest, DrumPatternAt128)
{
    const MVURL url = MVURL::fileURLWithPath(writeDrums(*folder, 128.0, 20, "drums128.mid").string());
    // The three values cover auto, a forced meter and an unsupported one that falls back to auto.
    for (const int64_t meter : {0, 4, 5}) {
        MVError error;
        const auto result = BeatwrightAnalyzer::analyzeFileURL(url, meter, nullptr, &error);
        ASSERT_TRUE(result) << error.debugDescription();
        const BeatwrightJSON& r = *result;
        EXPECT_EQ(r.size(), 27u);
        EXPECT_NEAR(r["bpm"].get<double>(), 128.0, 0.045) << meter;
        EXPECT_EQ(r["bpmDisplay"], "128.0") << meter;
        EXPECT_EQ(r["detectedMeter"], "4/4") << meter;
        EXPECT_EQ(r["analysisMode"], meter == 4 ? "force4" : "auto");
        EXPECT_EQ(r["preferredMeter"], meter == 4 ? 4 : 0);
        EXPECT_EQ(r["performance"]["counters"]["trackedMeters"], meter == 4 ? 1 : 2);
        EXPECT_EQ(r["pathSelection"]["autoUsedTripletPath"], 0);
        if (meter == 4) {
            EXPECT_EQ(r["paths"]["force3"], BeatwrightJSON::object());
        }
    }
}

TEST_F(BeatwrightAnalyzerTest, Failures)
{
    MVError error;
    EXPECT_FALSE(
        BeatwrightAnalyzer::analyzeFileURL(MVURL::URLWithString("https://example.com/a.mp3"), 0, nullptr, &error));
    EXPECT_EQ(error.domain, BeatwrightErrorDomain);
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "无效的 BPM 分析文件路径。");
    // The error is reset between calls so that a code left over from the previous failure cannot
    // satisfy the next check.
    error = MVError();
    EXPECT_FALSE(BeatwrightAnalyzer::analyzeFileURL(std::nullopt, 0, nullptr, &error));
    EXPECT_EQ(error.code, 22);

    // A tenth of a second of drums: too short for a segment.
    const std::filesystem::path shortFile = writeDrums(*folder, 120.0, 0, "short.mid");
    error = MVError();
    // With zero bars the loop in writeDrums adds no notes, so the track holds the tempo event
    // alone. The code is again 22, as for a bad path, and only the domain tells the two failures
    // apart.
    EXPECT_FALSE(BeatwrightAnalyzer::analyzeFileURL(MVURL::fileURLWithPath(shortFile.string()), 0, nullptr, &error));
    EXPECT_EQ(error.domain, MVRhythmicSegmentSelectorErrorDomain);
    EXPECT_EQ(error.code, 22);

    // A missing file: the decoder's error.
    error = MVError();
    EXPECT_FALSE(BeatwrightAnalyzer::analyzeFileURL(
        MVURL::fileURLWithPath((*folder / "missing.wav").string()), 0, nullptr, &error));
    EXPECT_FALSE(error.domain.empty());
}

// Runs share the process-wide stage profiler; the engine lets one run at a time through, so two
// callers on different threads get the same answer as one after the other.
TEST_F(BeatwrightAnalyzerTest, ConcurrencyRunsOneAtATime)
{
    const MVURL url = MVURL::fileURLWithPath(drums->string());
    std::optional<BeatwrightJSON> first;
    std::optional<BeatwrightJSON> second;
    // Each thread writes its own optional, and both are read only after the joins, so the results
    // need no lock.
    std::thread a([&] { first = BeatwrightAnalyzer::analyzeFileURL(url, 4, nullptr); });
    std::thread b([&] { second = BeatwrightAnalyzer::analyzeFileURL(url, 4, nullptr); });
    a.join();
    b.join();
    // The check comes after both joins because a failed ASSERT returns at once, and destroying a
    // thread that is still joinable ends the program.
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["bpm"], (*second)["bpm"]);
    EXPECT_EQ((*first)["paths"], (*second)["paths"]);
    EXPECT_EQ((*first)["segmentDiagnostics"], (*second)["segmentDiagnostics"]);
}
