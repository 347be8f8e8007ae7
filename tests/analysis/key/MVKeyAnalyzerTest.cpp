// The key analyzer: loading through either path, errors and their texts, progress, cancellation
// and the turning of the detector's record into a result.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/key/MVKeyConfidenceCalibration.h"
#include "foundation/MVLocalization.h"
#include "media/MVMIDIFileReader.h"
#include "media/MVMIDIRenderer.h"
#include "platform/MVNotFound.h"
#include "support/MVTestSupport.h"

namespace {

// Selects English for the texts compared in a test and sets Simplified Chinese on leaving,
// whatever was stored before. Tests without this scope that compare Chinese texts depend on that.
struct EnglishScope {
    EnglishScope() { MVSetStoredAppLanguage(MVAppLanguageEnglish); }
    ~EnglishScope() { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }
};

// One call of the progress handler. The phase is kept as a string of its own, so it stays valid
// after the handler has returned.
struct Report {
    double progress;
    std::string phase;
};

// A C major or minor triad with its octave doublings, `seconds` long, in `channels` channels of
// which only `toneChannel` sounds (-1: all of them).
std::vector<float> triad(double seconds, int rate, bool minor, int channels = 1, int toneChannel = -1)
{
    // E flat for minor and E for major; the other four tones are the same in both modes.
    const double third = minor ? 311.13 : 329.63;
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<size_t>(channels), 0.0f);
    for (size_t n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        double value = 0.0;
        // Five sines of amplitude 0.12 add up to 0.6 at most, so the samples stay inside -1 to 1.
        for (const double f : {130.81, 261.63, third, 392.0, 523.25}) {
            value += 0.12 * std::sin(2.0 * std::numbers::pi * f * t);
        }
        for (int c = 0; c < channels; ++c) {
            if (toneChannel < 0 || c == toneChannel) {
                // Samples are interleaved: channel c of frame n sits at n * channels + c. Channels
                // that are skipped keep the zeros from the initialisation.
                samples[n * channels + c] = float(value);
            }
        }
    }
    return samples;
}

// I-IV-V-I in C major, two seconds a chord, mono.
std::vector<float> cadenceInCMajor(int rate)
{
    // Frequencies in Hz, one row a chord: C major, F major, G major and C major again.
    const std::vector<std::vector<double>> chords = {{130.81, 261.63, 329.63, 392.0}, {174.61, 349.23, 440.0, 523.25},
        {196.0, 392.0, 493.88, 587.33}, {130.81, 261.63, 329.63, 392.0}};
    const size_t chordFrames = static_cast<size_t>(2 * rate);
    std::vector<float> samples(chordFrames * chords.size(), 0.0f);
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / rate;
        double value = 0.0;
        // The sample number picks the chord. At 44100 Hz a chord has 88200 frames, so sample
        // 100000 falls into row 1, F major. The buffer is exactly four chords long, which keeps
        // the row between 0 and 3.
        for (const double f : chords[n / chordFrames]) {
            value += 0.12 * std::sin(2.0 * std::numbers::pi * f * t);
        }
        samples[n] = float(value);
    }
    return samples;
}

// Block chords I-IV-V-I, two seconds each, in C major until `change` seconds and in D major until
// `end`, rendered by the built-in synthesizer (48 kHz stereo).
std::vector<float> cadencesModulatingToD(double change, double end)
{
    // Semitones above the tonic for I, IV, V and I. Entries above 11 reach into the next octave,
    // such as 14 for the fifth of V.
    const int degrees[4][3] = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {0, 4, 7}};
    std::vector<MVMIDINoteEvent> notes;
    int chord = 0;
    // Notes last 1.9 of the 2 seconds, which leaves a short gap before the next chord. The chord
    // counter runs on across the change of key: with a change at 60 seconds, thirty chords have
    // passed, so D major enters on its V (30 % 4 = 2).
    for (double t = 0.0; t + 1.9 <= end; t += 2.0, chord = (chord + 1) % 4) {
        const int tonic = t < change ? 60 : 62;
        // The chord's root an octave lower, slightly louder than the chord. Note 60 is middle C
        // and 62 the D above it.
        notes.emplace_back(uint8_t(0), uint8_t(tonic - 12 + degrees[chord][0]), uint8_t(90), t, t + 1.9);
        for (const int degree : degrees[chord]) {
            notes.emplace_back(uint8_t(0), uint8_t(tonic + degree), uint8_t(80), t, t + 1.9);
        }
    }
    std::sort(notes.begin(), notes.end(),
        [](const MVMIDINoteEvent& a, const MVMIDINoteEvent& b) { return a.startTime() < b.startTime(); });
    // The sequence is declared longer than the last chord by the audible tail, so the rendered
    // samples run past `end`.
    MVMIDIRenderer renderer(std::make_shared<const MVMIDISequence>(
        end + MVMIDISequenceAudibleTailDuration(), 120, std::move(notes), "cadences"));
    std::vector<float> samples;
    while (!renderer.isAtEndOfStream()) {
        auto chunk = renderer.nextChunk(8192);
        // A failed chunk ends the rendering with what there is, so the loop cannot spin on a
        // stream that never reaches its end.
        if (!chunk.ok()) {
            break;
        }
        samples.insert(samples.end(), chunk.value().samples.begin(), chunk.value().samples.end());
    }
    return samples;
}

std::filesystem::path writeWav(const std::string& name, const std::vector<float>& samples, int channels, int rate)
{
    // The folder is created once and shared by the tests that write through this helper, so each
    // file needs a name of its own.
    static const auto folder = MVTest::makeTemporaryDirectory("key-analyzer");
    const auto path = folder / name;
    MVTest::writeWavFile(path, samples, channels, rate, true);
    return path;
}

// Builds a detector record from pairs of class and confidence. Classes 0 to 11 are major and 12 to
// 23 minor, so 21 splits into tonic 9 (21 % 12) and mode 1 (21 / 12). The list must fit the
// record's fixed candidate array, and `bestClass` need not occur in it.
key_detector_result recordWithCandidates(std::vector<std::pair<int, float>> classesAndConfidences, int bestClass)
{
    key_detector_result record;
    // Zeroing also sets the segment count to 0, which addSegment relies on when it appends.
    std::memset(&record, 0, sizeof record);
    record.candidate_count = static_cast<int32_t>(classesAndConfidences.size());
    for (size_t i = 0; i < classesAndConfidences.size(); ++i) {
        const int c = classesAndConfidences[i].first;
        record.candidates[i] = {c, c % 12, c / 12, 1.0f, classesAndConfidences[i].second};
    }
    record.best_class = bestClass;
    record.reference_a_hz = 440.0f;
    record.trim_start_seconds = 0.5f;
    record.trim_end_seconds = 30.0f;
    return record;
}

// Appends one segment at the current count and then raises the count. The tonic and mode follow
// from the class as they do for the candidates.
void addSegment(key_detector_result& record, float start, float end, int classIndex)
{
    record.segments[record.segment_count++] = {start, end, classIndex, classIndex % 12, classIndex / 12, 1.0f, 0.8f};
}

} // namespace

TEST(MVKeyAnalyzer, ANonFileURLFailsBeforeAnyProgress)
{
    EnglishScope english;
    int reports = 0;
    // A remote address and an absent URL are refused alike, with the same code and text.
    for (const std::optional<MVURL>& url :
        {MVURL::URLWithString("https://example.com/a.flac"), std::optional<MVURL>()}) {
        const auto result = MVKeyAnalyzer::analyzeURL(url, MVNotFound, [&](double, const std::string&) { ++reports; });
        // An ASSERT, because the error read next exists only for a failed result.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain, "com.morvane.player.key-analyzer");
        EXPECT_EQ(result.error().code, 1004);
        EXPECT_EQ(result.error().localizedDescription, "Key analysis requires a local audio file.");
    }
    EXPECT_EQ(reports, 0);
}

TEST(MVKeyAnalyzer, FindsTheKeyOfAWholeFileWithProgressInOrder)
{
    EnglishScope english;
    // Eight seconds of a plain cadence that stays in one key, so neither modulation nor a loss of
    // stability may be reported.
    const auto path = writeWav("c-major.wav", cadenceInCMajor(44100), 1, 44100);
    std::vector<Report> reports;
    const auto result = MVKeyAnalyzer::analyzeURL(
        MVURL::fileURLWithPath(path.string()), MVNotFound, [&](double progress, const std::string& phase) {
            reports.push_back({progress, phase});
        });
    ASSERT_TRUE(result) << result.error().debugDescription();
    // The first star opens the result and the second follows the pointer inside it.
    const MVKeyAnalysisResult& key = **result;
    EXPECT_TRUE(key.hasKey());
    // Which key is the detector's judgement (its own tests hold it to account); the result must
    // carry it consistently.
    const key_candidate chosen = {0, static_cast<int32_t>(key.tonicClass()), key.isMinor() ? 1 : 0, 0.0f, 0.0f};
    // The expected label comes from a candidate that carries only the tonic and mode of the
    // result. Its class and scores are zero, so the comparison holds only while the label depends
    // on nothing else.
    EXPECT_EQ(key.displayLabel(), MVKeyAnalyzerDisplayLabelWithRelativeKeyFromCandidate(chosen));
    EXPECT_TRUE(key.displayLabel().find(" / ") != std::string::npos) << key.displayLabel();
    // The version is compared in full, so changing it in the analyzer means changing it here too.
    EXPECT_EQ(key.algorithmVersion(), "tonewright-detector-2026.04.20-key2-reference-input");
    // The tones are tuned to A at 440 Hz; the tolerance leaves the estimate 2 Hz either way.
    EXPECT_NEAR(key.referenceAFrequency(), 440.0, 2.0);
    EXPECT_GT(key.analysisDuration(), 0.0);
    EXPECT_FALSE(key.timelineSegments().empty());
    EXPECT_FALSE(key.hasModulation());
    EXPECT_EQ(key.stability(), 1.0);

    // 0.03 reading, 0.24 decoded (the reader reports no chunks), 0.24 analysing, the detector's
    // reports, 1.0.
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports[0].progress, 0.03);
    EXPECT_EQ(reports[0].phase, "Reading file metadata");
    EXPECT_EQ(reports[1].progress, 0.24);
    EXPECT_EQ(reports[1].phase, "Decoding audio");
    EXPECT_EQ(reports[2].progress, 0.24);
    EXPECT_EQ(reports[2].phase, "Preprocessing and trim analysis");
    EXPECT_EQ(reports.back().progress, 1.0);
    EXPECT_EQ(reports.back().phase, "Finalizing result");
    // Equal neighbours are allowed, as the two reports at 0.24 need; a step backwards is not.
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].progress, reports[i - 1].progress) << i;
    }
}

TEST(MVKeyAnalyzer, OneSelectedChannelIsDecodedAlone)
{
    // The minor triad sounds in channel 1 only; channel 0 is silent.
    const auto path = writeWav("stereo.wav", triad(6.0, 44100, true, 2, 1), 2, 44100);
    const MVURL url = MVURL::fileURLWithPath(path.string());
    // The loader is called directly here, with empty progress and cancellation handlers, to look
    // at the samples before any detection.
    const auto loaded = MVKeyLoadPCMData(url, 1, {}, {});
    ASSERT_TRUE(loaded) << loaded.error().debugDescription();
    // The file has 44100 Hz, so the loader resamples to 48000. Six seconds make 288000 frames, and
    // the tolerance of 48 frames is one millisecond.
    EXPECT_EQ(loaded->sampleRate, 48000);
    EXPECT_EQ(loaded->channelCount, 1);
    EXPECT_NEAR(double(loaded->frameCount), 6.0 * 48000, 48.0);
    // With one channel a frame is a single sample, so both counts must agree.
    EXPECT_EQ(loaded->samples.size(), loaded->frameCount);

    // The sounding channel has a key (which one is the detector's judgement of a bare triad).
    const auto key = MVKeyAnalyzer::analyzeURL(url, 1);
    ASSERT_TRUE(key) << key.error().debugDescription();
    EXPECT_TRUE((*key)->hasKey());

    // The silent channel has no key.
    const auto silent = MVKeyAnalyzer::analyzeURL(url, 0);
    // If channel 1 leaked into the selection, channel 0 would no longer be silent and a key might
    // be found.
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().code, 1006);
}

TEST(MVKeyAnalyzer, DecodingReportsProgressPerChunkAndStopsAtACancel)
{
    EnglishScope english;
    // Twenty seconds of sound, long enough to be decoded in several chunks with a report between
    // them.
    const auto path = writeWav("long.wav", triad(20.0, 48000, false), 1, 48000);
    std::vector<Report> reports;
    bool cancel = false;
    int reportsAfterCancel = 0;
    const auto result = MVKeyAnalyzer::analyzeURL(
        MVURL::fileURLWithPath(path.string()), 0,
        [&](double progress, const std::string& phase) {
            // Counted before `cancel` is updated, so the report that raises the flag is not itself
            // counted as a late one.
            reportsAfterCancel += cancel ? 1 : 0;
            reports.push_back({progress, phase});
            cancel = progress >= 0.1;
        },
        [&] { return cancel; });
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isUserCancelled());
    EXPECT_EQ(reportsAfterCancel, 0);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0].progress, 0.03);
    EXPECT_GE(reports[1].progress, 0.05);
    // The decoding span ends at 0.24, so staying below it shows that the analysis stopped while it
    // was still decoding.
    EXPECT_LT(reports.back().progress, 0.24);
    EXPECT_EQ(reports.back().phase, "Decoding audio");
}

TEST(MVKeyAnalyzer, SignalsThatCannotGiveAKeyFailWithTheirOwnCodes)
{
    EnglishScope english;
    struct Case {
        std::string name;
        std::vector<float> samples;
        int64_t channel;
        int64_t code;
        std::string message;
    };
    // The first two signals run once as a whole file and once as a single channel, and both paths
    // must give the same code. A tenth of a second is too short; three seconds of silence are long
    // enough but hold no key. The file without samples is tried by channel only.
    const std::vector<Case> cases = {
        {"short.wav", triad(0.1, 44100, false), MVNotFound, 1005, "Audio is too short for reliable key analysis."},
        {"short-channel.wav", triad(0.1, 44100, false), 0, 1005, "Audio is too short for reliable key analysis."},
        {"silence.wav", std::vector<float>(44100 * 3, 0.0f), MVNotFound, 1006, "No reliable key could be resolved."},
        {"silence-channel.wav", std::vector<float>(44100 * 3, 0.0f), 0, 1006, "No reliable key could be resolved."},
        {"empty.wav", {}, 0, 1001, "Decoded audio produced no analyzable samples."},
    };
    for (const Case& c : cases) {
        const auto path = writeWav(c.name, c.samples, 1, 44100);
        const auto result = MVKeyAnalyzer::analyzeURL(MVURL::fileURLWithPath(path.string()), c.channel);
        // The name of the file goes with each check, since the cases share their assertions.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().domain, "com.morvane.player.key-analyzer") << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name;
        EXPECT_EQ(result.error().localizedDescription, c.message) << c.name;
    }
}

TEST(MVKeyAnalyzer, ACancelBeforeLoadingOrDuringDetectionGivesTheUserCancelledError)
{
    const auto path = writeWav("cancel.wav", triad(5.0, 44100, false), 1, 44100);
    const MVURL url = MVURL::fileURLWithPath(path.string());
    // MVNotFound selects the whole file and 0 its first channel, which are loaded along different
    // paths.
    for (const int64_t channel : {MVNotFound, int64_t{0}}) {
        int reports = 0;
        // The handler says stop from the first question on, so it must be asked before the opening
        // report at 0.03.
        const auto early = MVKeyAnalyzer::analyzeURL(
            url, channel, [&](double, const std::string&) { ++reports; }, [] { return true; });
        ASSERT_FALSE(early);
        EXPECT_TRUE(early.error().isUserCancelled());
        EXPECT_EQ(reports, 0);

        // Raised while the detector runs: takes effect once it returns, before the final report.
        bool detecting = false;
        double last = 0.0;
        const auto late = MVKeyAnalyzer::analyzeURL(
            url, channel,
            [&](double progress, const std::string&) {
                last = progress;
                // Loading and preparation report no more than 0.24, so a value above 0.3 can only
                // come from the detector. The flag latches: once raised it stays raised.
                detecting = detecting || progress > 0.3;
            },
            [&] { return detecting; });
        ASSERT_FALSE(late);
        EXPECT_TRUE(late.error().isUserCancelled());
        // The last report is kept in `last`; a value below 1 shows that the closing report was not
        // sent.
        EXPECT_LT(last, 1.0);
    }
}

// The detector asks the analysis's cancellation handler inside its work: raised at its first
// stage's report, the analysis ends without a later report, and the handler is asked only a few
// times after it said stop (once by the detector, once by the analyzer).
TEST(MVKeyAnalyzer, ACancelDuringDetectionStopsTheDetectorInsideItsWork)
{
    // A minute of sound gives the detector several stages of real work after the first report.
    const auto path = writeWav("cancel-inside.wav", triad(60.0, 22050, false), 1, 22050);
    for (const int64_t channel : {MVNotFound, int64_t{0}}) {
        bool detecting = false;
        int reportsAfterCancel = 0;
        int asksAfterCancel = 0;
        const auto result = MVKeyAnalyzer::analyzeURL(
            MVURL::fileURLWithPath(path.string()), channel,
            [&](double progress, const std::string&) {
                // The count comes before the flag is raised, so only reports after the cancelling
                // one are counted.
                reportsAfterCancel += detecting ? 1 : 0;
                // 0.18 of the detection (its trim) maps past 0.3.
                detecting = detecting || progress > 0.3;
            },
            [&] {
                // Counts the questions that are answered with stop, including the first of them.
                asksAfterCancel += detecting ? 1 : 0;
                return detecting;
            });
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().isUserCancelled());
        EXPECT_EQ(reportsAfterCancel, 0) << channel;
        EXPECT_LE(asksAfterCancel, 2) << channel;
    }
}

TEST(MVKeyAnalyzer, DetectorProgressIsMappedIntoTheAnalysisSpan)
{
    EnglishScope english;
    std::vector<Report> reports;
    // The bridge receives the address of the handler, so it has to be a named object that lives
    // through the calls.
    MVKeyProgressHandler handler = [&](double progress, const std::string& phase) {
        reports.push_back({progress, phase});
    };
    // A detector fraction f maps to 0.24 + 0.72 * f, with f first held between 0 and 1. So 0.18
    // gives 0.3696 and 0.92 gives 0.9024, while -1 and 2 land on the ends, 0.24 and 0.96. The rest
    // up to 1 is left for the analyzer's own final report.
    for (const double fraction : {0.18, 0.92, -1.0, 2.0}) {
        MVKeyAnalyzerDetectorProgressBridge(&handler, fraction);
    }
    MVKeyAnalyzerDetectorProgressBridge(nullptr, 0.5); // no handler: nothing
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NEAR(reports[0].progress, 0.3696, 1e-12);
    EXPECT_EQ(reports[0].phase, "Estimating key and A reference");
    EXPECT_NEAR(reports[1].progress, 0.9024, 1e-12);
    EXPECT_EQ(reports[1].phase, "Finalizing result");
    EXPECT_EQ(reports[2].progress, 0.24);
    EXPECT_EQ(reports[2].phase, "Preprocessing and trim analysis");
    EXPECT_NEAR(reports[3].progress, 0.96, 1e-12);

    struct Phase {
        bool analysing;
        double value;
        std::string text;
    };
    // While analysing, the limits are 0.36 and 0.82, and a value exactly on a limit already
    // belongs to the later phase. The flag separates loading from analysing, whose texts differ.
    for (const Phase& p : {Phase{false, 0.03, "Reading file metadata"}, Phase{false, 0.1, "Decoding audio"},
             Phase{true, 0.3599, "Preprocessing and trim analysis"},
             Phase{true, 0.36, "Estimating key and A reference"}, Phase{true, 0.82, "Finalizing result"}}) {
        EXPECT_EQ(MVKeyAnalyzerPhaseDescriptionForProgress(p.analysing, p.value), p.text) << p.value;
    }

    reports.clear();
    // A progress of NaN is reported as 0 and an absent phase as an empty string, so the handler
    // always gets usable values; 1.5 is cut to 1.
    MVKeyAnalyzerEmitProgress(handler, std::nullopt, std::numeric_limits<double>::quiet_NaN());
    MVKeyAnalyzerEmitProgress(handler, "x", 1.5);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].progress, 0.0);
    EXPECT_EQ(reports[0].phase, "");
    EXPECT_EQ(reports[1].progress, 1.0);
}

TEST(MVKeyAnalyzer, TheDetectorRecordBecomesAResult)
{
    EnglishScope english;
    // best_class 21 (A minor) ranked second.
    auto record = recordWithCandidates({{0, 0.5f}, {21, 0.4f}, {7, 0.1f}}, 21);
    // A reference of 0 in the record means none was found, and a result with a key then takes 440
    // Hz. The NaN offset becomes 0.
    record.reference_a_hz = 0.0f;
    record.tuning_offset = std::numeric_limits<float>::quiet_NaN();
    addSegment(record, 0.5f, 10.0f, 21);
    addSegment(record, 10.0f, 30.0f, 21);
    auto result = MVKeyAnalyzer::resultFromDetectorRecord(record, 1.25);
    ASSERT_TRUE(result);
    // The key follows best_class and not the order of the candidates: class 21 is tonic 9 in
    // minor, although C major has the higher confidence.
    EXPECT_EQ((*result)->tonicClass(), 9);
    EXPECT_TRUE((*result)->isMinor());
    EXPECT_EQ((*result)->displayLabel(), "A minor / C major");
    // The reported confidence is the calibrated one: the confidences at the model's temperature.
    const double e = 1.0 / MVKeyConfidenceTemperature;
    // The exponent is the inverse of the temperature, and the powers are divided by their sum. The
    // float literals matter: the record stores floats, and 0.4f differs from 0.4 by about 6e-9,
    // far more than the tolerance of 1e-12.
    const double calibrated = std::pow(0.4f, e) / (std::pow(0.5f, e) + std::pow(0.4f, e) + std::pow(0.1f, e));
    EXPECT_NEAR((*result)->confidence(), calibrated, 1e-12);
    EXPECT_GT((*result)->confidence(), 0.0);
    EXPECT_EQ((*result)->referenceAFrequency(), 440.0);
    EXPECT_EQ((*result)->tuningOffset(), 0.0);
    // Two segments of the same class are no modulation, and the chosen class fills the whole
    // timeline, hence a stability of 1.
    EXPECT_FALSE((*result)->hasModulation());
    EXPECT_EQ((*result)->stability(), 1.0);
    EXPECT_EQ((*result)->trimStartSeconds(), 0.5);
    EXPECT_EQ((*result)->analysisDuration(), 1.25);
    ASSERT_EQ((*result)->timelineSegments().size(), 2u);
    EXPECT_EQ((*result)->timelineSegments()[0]->displayLabel(), "A minor");
    EXPECT_EQ((*result)->timelineSegments()[0]->relativeDisplayLabel(), "C major");
    EXPECT_FALSE((*result)->detailMessage().has_value());

    // No candidate matches: the first one. No candidates, or a tonic out of range: no key.
    record = recordWithCandidates({{7, 0.6f}, {19, 0.3f}}, 3);
    result = MVKeyAnalyzer::resultFromDetectorRecord(record, 1.0);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)->tonicClass(), 7);
    // The divisor covers just the candidates in the record, here two, so the confidences need not
    // add up to 1 beforehand.
    const double first = std::pow(0.6f, e) / (std::pow(0.6f, e) + std::pow(0.3f, e));
    EXPECT_NEAR((*result)->confidence(), first, 1e-12);
    EXPECT_TRUE((*result)->timelineSegments().empty());
    EXPECT_EQ((*result)->stability(), (*result)->confidence()); // no timeline: the confidence

    // The old entries are still in the array; the count alone decides that there are none.
    record.candidate_count = 0;
    result = MVKeyAnalyzer::resultFromDetectorRecord(record, 1.0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 1006);
    EXPECT_EQ(result.error().localizedDescription, "No reliable key could be resolved.");
    record = recordWithCandidates({{7, 0.6f}}, 7);
    // Only the tonic is damaged while the class still says 7, so the range check has to look at
    // the tonic itself.
    record.candidates[0].tonic = 12;
    EXPECT_EQ(MVKeyAnalyzer::resultFromDetectorRecord(record, 1.0).error().code, 1006);
}

TEST(MVKeyAnalyzer, ModulationAndStabilityComeFromTheTimeline)
{
    // A timeline as start, end and class, the class chosen as the key, and the two values expected
    // from it.
    struct Case {
        std::vector<std::tuple<double, double, int64_t>> segments;
        int64_t chosen;
        bool modulation;
        double stability;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Stability is the time spent in the chosen class divided by the time of the whole timeline.
    // In the third case class 5 holds 10 + 20 of 40 seconds: the unknown stretch is no second key,
    // but its ten seconds still count in the total.
    const std::vector<Case> cases = {
        {{{0, 10, 0}, {10, 30, 12}}, 0, true, 10.0 / 30.0}, // C major then C minor
        {{{0, 10, 5}, {10, 20, 5}}, 5, false, 1.0},
        {{{0, 10, 5}, {10, 20, -1}, {20, 40, 5}}, 5, false, 30.0 / 40.0}, // the unknown class is ignored
        {{{0, 10, 5}}, 7, false, 0.0},
        {{{0, 0, 5}, {3, 3, 7}}, 5, true, 0.4}, // no duration: the fallback
        {{{0, nan, 5}}, 5, false, 0.4},
    };
    for (const Case& c : cases) {
        MVKeyTimelineSegments segments;
        for (const auto& [start, end, classIndex] : c.segments) {
            // For class -1 the remainder is -1 as well, so the segment clamps the tonic to 0 and
            // stores the class as MVNotFound. A NaN end becomes the start, which gives a segment
            // without duration.
            segments.push_back(
                MVKeyTimelineSegment::create(start, end, classIndex, classIndex % 12, classIndex >= 12, 1));
        }
        // Modulation depends only on how many known classes occur, not on their length: two
        // segments without duration but with different classes still count.
        EXPECT_EQ(MVKeyAnalyzerHasModulation(segments), c.modulation) << c.segments.size();
        EXPECT_DOUBLE_EQ(MVKeyAnalyzerStabilityFromTimelineSegments(segments, c.chosen, 0.4), c.stability)
            << c.segments.size();
    }
    // The third argument is the fallback. It is returned for an empty timeline and, below, when no
    // class was chosen.
    EXPECT_EQ(MVKeyAnalyzerStabilityFromTimelineSegments({}, 3, 0.7), 0.7);
    EXPECT_EQ(MVKeyAnalyzerStabilityFromTimelineSegments(
                  {MVKeyTimelineSegment::create(0, 1, 3, 3, false, 1)}, MVNotFound, 0.7),
        0.7);

    // Segments whose start or end is not finite are dropped from the timeline.
    auto record = recordWithCandidates({{0, 1.0f}}, 0);
    addSegment(record, 0, 5, 0);
    addSegment(record, 5, std::numeric_limits<float>::infinity(), 0);
    addSegment(record, std::numeric_limits<float>::quiet_NaN(), 9, 0);
    addSegment(record, 9, 12, 12);
    // The filter has to act before the segments are built, since the segment constructor would
    // quietly turn a NaN end into a segment of no length. The segments from 0 to 5 and from 9 to
    // 12 remain.
    const auto segments = MVKeyAnalyzerTimelineSegmentsFromDetectorResult(&record);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1]->classIndex(), 12);
    EXPECT_TRUE(segments[1]->isMinor());
}

TEST(MVKeyAnalyzer, AModulatingFileHasATimelineOfBothKeys)
{
    EnglishScope english;
    // Thirty chords in C major and thirty in D major.
    const auto path = writeWav("c-to-d.wav", cadencesModulatingToD(60.0, 120.0), 2, 48000);
    const auto result = MVKeyAnalyzer::analyzeURL(MVURL::fileURLWithPath(path.string()), MVNotFound);
    ASSERT_TRUE(result) << result.error().debugDescription();
    const MVKeyAnalysisResult& key = **result;
    // An ASSERT, since both segments are taken by index next.
    ASSERT_EQ(key.timelineSegments().size(), 2u);
    const auto& first = *key.timelineSegments()[0];
    const auto& second = *key.timelineSegments()[1];
    EXPECT_EQ(first.classIndex(), 0);
    EXPECT_EQ(second.classIndex(), 2);
    // The detector places the change only roughly, so it may be up to eight seconds off. The two
    // segments must still meet exactly, without gap or overlap.
    EXPECT_NEAR(first.endSeconds(), 60.0, 8.0);
    EXPECT_DOUBLE_EQ(first.endSeconds(), second.startSeconds());
    EXPECT_TRUE(key.hasModulation());
    // Each key holds only part of the time, so no single class can reach a stability of 1.
    EXPECT_LT(key.stability(), 1.0);
}

TEST(MVKeyAnalyzer, DecodeContractAndReservationHint)
{
    // Without a selected channel the source layout is kept and no target roles are named. A
    // selected channel becomes one mono channel with the role "M" and carries its source index
    // along.
    const auto whole = MVKeyAnalyzerDecodeContractForSelectedChannel(MVNotFound);
    EXPECT_EQ(whole->outputMode(), MVAudioOutputModeSourceLayout);
    EXPECT_TRUE(whole->preservesSourceLayout());
    EXPECT_TRUE(whole->targetChannelRoleKeys().empty());
    const auto one = MVKeyAnalyzerDecodeContractForSelectedChannel(3);
    EXPECT_EQ(one->outputMode(), MVAudioOutputModeSelectedChannel);
    EXPECT_EQ(one->selectedSourceChannelIndex(), 3);
    EXPECT_EQ(one->targetChannelRoleKeys(), std::vector<std::string>{"M"});
    EXPECT_EQ(one->downmixPolicy(), MVAudioDownmixPolicyResamplerLayout);
    EXPECT_FALSE(one->preservesSourceLayout());

    // Seconds times rate times channels: 10.5 * 48000 is 504000.
    EXPECT_EQ(MVKeyAnalyzerReservedSampleCount(10.5, 48000, 1), 504000u);
    // 0.00001 seconds are 0.48 of a frame, which counts as one whole frame, so two channels need
    // two samples.
    EXPECT_EQ(MVKeyAnalyzerReservedSampleCount(0.00001, 48000, 2), 2u);
    // A declared duration of days reserves one hour; the buffer grows past it as it decodes.
    EXPECT_EQ(MVKeyAnalyzerReservedSampleCount(4.0e5, 48000, 1), 3600u * 48000u);
    // A duration that says nothing reserves nothing; the same holds below for a sample rate of 0.
    for (const double duration :
        {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(MVKeyAnalyzerReservedSampleCount(duration, 48000, 1), 0u) << duration;
    }
    EXPECT_EQ(MVKeyAnalyzerReservedSampleCount(10, 0, 1), 0u);
    // A missing decoder gives the duration 0, which in turn leads to no reservation.
    EXPECT_EQ(MVKeyAnalyzerResolvedDecoderDuration(nullptr), 0.0);
}

TEST(MVKeyAnalyzer, ErrorTextsFollowTheInterfaceLanguage)
{
    // Read before the English scope opens, so this test starts in the stored default language,
    // Simplified Chinese. Without a text of its own, an error carries the general sentence.
    EXPECT_EQ(MVKeyAnalyzerError(1005).localizedDescription, "KEY 分析失败。");
    EXPECT_EQ(MVKeyAnalyzerLocalizedMessageForDetectorStatus(2), "测调内存不足。");
    EnglishScope english;
    EXPECT_EQ(MVKeyAnalyzerError(1005).localizedDescription, "Key analysis failed.");
    struct Status {
        int status;
        std::string text;
    };
    // A status outside the known ones, such as 99, takes the text of the internal error.
    for (const Status& s : {Status{1, "Invalid key-analysis input."}, Status{2, "Key analysis ran out of memory."},
             Status{3, "Audio is too short for reliable key analysis."},
             Status{4, "The key-analysis core reported an internal error."},
             Status{99, "The key-analysis core reported an internal error."}}) {
        EXPECT_EQ(MVKeyAnalyzerLocalizedMessageForDetectorStatus(s.status), s.text) << s.status;
    }
    const auto missing = MVKeyAnalyzer::analyzeURL(MVURL::fileURLWithPath("/nonexistent/x.flac"), MVNotFound);
    ASSERT_FALSE(missing);
    // Code 1005 is shared by several failures, among them audio that is too short, so only the
    // text tells them apart.
    EXPECT_EQ(missing.error().code, 1005);
    EXPECT_EQ(missing.error().localizedDescription, "The file does not exist.");
}

TEST(MVKeyAnalyzer, AWAVHeaderThatCannotBeReadIsNamedInTheInterfaceLanguage)
{
    // Headers FFmpeg refuses: before, every one of them read "internal error" in every language.
    const auto folder = MVTest::makeTemporaryDirectory("key-analyzer-headers");
    // Writes a small 16-bit PCM WAV file of silence whose header declares the given rate and
    // channel count, however unusual, and returns its URL.
    const auto header = [&](const std::string& name, uint32_t rate, uint16_t channels) {
        // Counting at least one channel keeps the block size at 2 for a file that declares none,
        // so its data chunk is not empty. For 1024 channels the block is 2048 bytes.
        const uint16_t blockAlign = uint16_t(std::max<uint16_t>(channels, 1) * 2);
        std::vector<uint8_t> data(size_t(blockAlign) * 4410, 0);
        // The four zeros hold the place of the RIFF size, which is filled in once the length is
        // known.
        std::string bytes = "RIFF0000WAVEfmt ";
        const auto put = [&](uint64_t value, int size) {
            for (int i = 0; i < size; ++i) {
                // Lowest byte first, as the format wants it. Bits beyond `size` bytes are dropped.
                bytes.push_back(char((value >> (8 * i)) & 0xff));
            }
        };
        // The format chunk: its length of 16, the code 1 for PCM, channels, rate, bytes a second,
        // block size and bits a sample.
        put(16, 4);
        put(1, 2);
        put(channels, 2);
        put(rate, 4);
        // Widened to 64 bits before multiplying; for 4000000000 Hz the product exceeds 32 bits and
        // `put` keeps its low four bytes.
        put(uint64_t(rate) * blockAlign, 4);
        put(blockAlign, 2);
        put(16, 2);
        bytes += "data";
        put(data.size(), 4);
        bytes.append(data.begin(), data.end());
        // The RIFF size leaves out the tag and the size field itself, hence the 8.
        const uint32_t riff = uint32_t(bytes.size() - 8);
        std::memcpy(bytes.data() + 4, &riff, 4);
        const auto path = folder / name;
        MVTest::writeFileText(path, bytes);
        return MVURL::fileURLWithPath(path.string());
    };
    struct Case {
        MVURL url;
        std::string chinese;
        std::string english;
        std::string german;
    };
    // One rate below the range, one above it, no channels and too many channels. 4000000000
    // exceeds the largest signed 32-bit number, so the message must show it without turning
    // negative.
    const Case cases[] = {
        {header("1hz.wav", 1, 2), "此文件的采样率（1 Hz）超出可读取的范围（1000 至 1536000 Hz）。",
            "This file's sample rate (1 Hz) is outside the range that can be read (1000 to 1536000 Hz).",
            "Die Abtastrate dieser Datei (1 Hz) liegt außerhalb des lesbaren Bereichs (1000 bis 1536000 Hz)."},
        {header("4ghz.wav", 4000000000u, 2), "此文件的采样率（4000000000 Hz）超出可读取的范围（1000 至 1536000 Hz）。",
            "This file's sample rate (4000000000 Hz) is outside the range that can be read (1000 to 1536000 Hz).",
            "Die Abtastrate dieser Datei (4000000000 Hz) liegt außerhalb des lesbaren Bereichs (1000 bis 1536000 "
            "Hz)."},
        {header("0ch.wav", 44100, 0), "此文件未声明任何音频声道。", "This file declares no audio channels.",
            "Diese Datei gibt keine Audiokanäle an."},
        {header("1024ch.wav", 44100, 1024), "此文件声明了 1024 个音频声道，最多只能读取 512 个。",
            "This file declares 1024 audio channels; at most 512 can be read.",
            "Diese Datei gibt 1024 Audiokanäle an; höchstens 512 können gelesen werden."},
    };
    for (const Case& c : cases) {
        for (const auto& [language, expected] : {std::pair{MVAppLanguageSimplifiedChinese, c.chinese},
                 std::pair{MVAppLanguageEnglish, c.english}, std::pair{MVAppLanguageGerman, c.german}}) {
            // The language changes between calls on the same file, so the text has to be chosen
            // anew for each analysis.
            MVSetStoredAppLanguage(language);
            // The whole file, and one channel of it (a split track): both paths say the same.
            for (const int64_t channel : {MVNotFound, int64_t(0)}) {
                const auto result = MVKeyAnalyzer::analyzeURL(c.url, channel);
                ASSERT_FALSE(result) << c.url.path();
                EXPECT_EQ(result.error().localizedDescription, expected) << c.url.path() << " channel " << channel;
            }
        }
    }
    // Leaves the language that the English scopes also leave, for the tests that follow.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}
