/*
 * Runs the loudness analyzer from end to end on files written into a temporary folder: extensible
 * WAVs made of sine tones, a FLAC made by ffmpeg and rendered MIDI. The figures, errors, progress
 * reports and cancellation are checked through the public call, and one test drives the
 * command-line tool as a separate process. Expected loudness follows from a few fixed levels,
 * while the rendered piece is compared with libebur128 on the same decoded samples. Tests that
 * compare texts pin the app language to English first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/loudness/MVLoudnessTestSignals.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVMIDITestFiles.h"
#include "support/MVTestSupport.h"

using MVLoudnessTest::Signal;

namespace {

constexpr uint32_t kStereoMask = 0x3;
constexpr uint32_t kFivePointOneBackMask = 0x3F; // FL FR FC LFE BL BR

// Gives each test its own temporary folder, since GoogleTest builds a new fixture object per test.
// The helpers write a signal there and analyse a path with defaults for what a test does not care
// about.
class MVLoudnessAnalyzerTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MVTest::makeTemporaryDirectory("morvane-loudness"); }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path write(const std::string& name, const Signal& signal, uint32_t mask)
    {
        const std::filesystem::path path = m_folder / name;
        MVLoudnessTest::writeExtensibleWav(path, signal.samples, signal.channels, mask);
        return path;
    }

    static MVResult<std::shared_ptr<const MVLoudnessAnalysisResult>> analyze(const std::filesystem::path& path,
        int64_t channel = MVAudioNoSelectedChannelIndex, const MVLoudnessProgressHandler& progress = {},
        const MVLoudnessCancellationHandler& cancel = {})
    {
        return MVLoudnessAnalyzer::analyzeURL(MVURL::fileURLWithPath(path.string()), channel, progress, cancel);
    }

    std::filesystem::path m_folder;
};

// 4 s of 1 kHz at peak 0.1 on the given channels.
Signal toneOn(int channels, const std::vector<int>& on, double seconds = 4.0)
{
    Signal signal(channels, seconds);
    for (int channel : on) {
        signal.addSineAmplitude(channel, 0.1, 0.0, seconds);
    }
    return signal;
}

// Rounds to two decimals so that a result can be compared exactly with a literal: -19.9934 becomes
// -1999 / 100, which is the same double as -19.99.
double rounded(double value)
{
    return std::round(value * 100.0) / 100.0;
}

TEST_F(MVLoudnessAnalyzerTest, MeasuresFilesAndChannelsByTheirRoles)
{
    // A 1 kHz tone of peak 0.1 on one channel of weight 1 reads -23.00 LUFS. Two such channels
    // double the power, adding 3.01 dB for -19.99. A surround channel is weighted by 1.41, which
    // adds 1.49 dB for -21.51.
    const auto stereo = write("stereo.wav", toneOn(2, {0, 1}), kStereoMask);
    const auto left = write("left.wav", toneOn(2, {0}), kStereoMask);
    const auto surround = write("surround.wav", toneOn(6, {4}), kFivePointOneBackMask);
    // Louder tones on every other channel, so that a wrong pick shows.
    Signal centre = toneOn(6, {2});
    // At 0.5 against 0.1, a wrong channel would also lift the true peak from -20 to about -6 dBTP.
    for (int channel : {0, 1, 3, 4, 5}) {
        centre.addSineAmplitude(channel, 0.5, 0.0, 4.0, 500.0);
    }
    const auto centreFile = write("centre.wav", centre, kFivePointOneBackMask);
    const struct {
        const char* name;
        std::filesystem::path file;
        int64_t channel;
        double integrated;
    } cases[] = {
        {"L and R", stereo, MVAudioNoSelectedChannelIndex, -19.99},
        {"L alone", left, MVAudioNoSelectedChannelIndex, -23.00},
        {"fifth channel of a 0x3F file reads as LS", surround, MVAudioNoSelectedChannelIndex, -21.51},
        {"selected C", centreFile, 2, -23.00},
        {"selected LS keeps its weight", surround, 4, -21.51},
        {"selected channel of a stereo file", stereo, 1, -23.00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = analyze(c.file, c.channel);
        ASSERT_TRUE(result.ok()) << result.error().debugDescription();
        const MVLoudnessAnalysisResult& r = **result;
        EXPECT_TRUE(r.hasMeasurement());
        EXPECT_EQ(rounded(r.integratedLoudnessLUFS()), c.integrated);
        // The tone is steady, so each window has the same power: both maxima equal the integrated
        // loudness and the loudness range is practically zero.
        EXPECT_NEAR(r.momentaryMaxLUFS(), r.integratedLoudnessLUFS(), 0.001);
        EXPECT_NEAR(r.shortTermMaxLUFS(), r.integratedLoudnessLUFS(), 0.001);
        EXPECT_NEAR(r.truePeakDBTP(), -20.0, 0.05);
        EXPECT_LT(r.loudnessRangeLU(), 1e-6);
        EXPECT_EQ(r.algorithmVersion(), "itu-bs1770-5-ebumode-2026.04.21-momentary-lra");
        EXPECT_EQ(r.algorithmVersion(), MVLoudnessAnalyzer::algorithmVersion());
        EXPECT_FALSE(r.detailMessage().has_value());
        EXPECT_GE(r.analysisDuration(), 0.0);
    }
}

TEST_F(MVLoudnessAnalyzerTest, FailsWithAClearError)
{
    MVLoudnessTest::LanguageScope english(MVAppLanguageEnglish);
    // Channel 3 of the mask is LFE, whose weight is zero. The file has sound but no window with a
    // usable power, so it fails like silence does.
    const auto lfe = write("lfe.wav", toneOn(6, {3}), kFivePointOneBackMask);
    const auto tooShort = write("short.wav", toneOn(2, {0, 1}, 0.35), kStereoMask);
    const auto silence = write("silence.wav", Signal(2, 5.0), kStereoMask);
    // One channel at peak 0.00001 lies 80 dB below the 0.1 tone and so near -103 LUFS. Its windows
    // have a positive power but stay under the -70 gate, hence code 1007 instead of 1006.
    const auto quiet = write(
        "quiet.wav",
        [] {
            Signal signal(2, 4.0);
            signal.addSineAmplitude(0, 0.00001, 0.0, 4.0);
            return signal;
        }(),
        kStereoMask);
    const std::filesystem::path midi = m_folder / "note.mid";
    MVTest::writeFileBytes(midi, MVMIDITestFiles::singleNote(0, 1920));
    // Errors come from two places: a bad URL or unusable audio is reported in the analyzer's
    // domain, while a file or channel that cannot be opened carries the decoder's. Channels count
    // from 0, so 6 is one past the end of a six-channel file. Code 1006 covers two texts: 0.35 s
    // is shorter than one 0.4 s window and is called too short, whereas longer silence has no
    // reliable result.
    const struct {
        const char* name;
        std::optional<MVURL> url;
        int64_t channel;
        std::string domain;
        int64_t code; // 0: any code of the domain
        std::string text;
    } cases[] = {
        {"no URL", std::nullopt, MVAudioNoSelectedChannelIndex, "com.morvane.player.loudness-analyzer", 1000,
            "Loudness analysis requires a local audio file."},
        {"web URL", MVURL::URLWithString("https://example.com/a.wav"), MVAudioNoSelectedChannelIndex,
            "com.morvane.player.loudness-analyzer", 1000, "Loudness analysis requires a local audio file."},
        {"missing file", MVURL::fileURLWithPath((m_folder / "missing.wav").string()), MVAudioNoSelectedChannelIndex,
            "com.morvane.ffmpeg", 0, ""},
        {"channel out of range", MVURL::fileURLWithPath(lfe.string()), 6, "com.morvane.ffmpeg", 0, ""},
        {"LFE alone", MVURL::fileURLWithPath(lfe.string()), MVAudioNoSelectedChannelIndex,
            "com.morvane.player.loudness-analyzer", 1006, "No reliable loudness result could be derived."},
        {"selected LFE", MVURL::fileURLWithPath(lfe.string()), 3, "com.morvane.player.loudness-analyzer", 1006,
            "No reliable loudness result could be derived."},
        {"0.35 s", MVURL::fileURLWithPath(tooShort.string()), MVAudioNoSelectedChannelIndex,
            "com.morvane.player.loudness-analyzer", 1006, "The audio is too short for reliable loudness analysis."},
        {"digital silence", MVURL::fileURLWithPath(silence.string()), MVAudioNoSelectedChannelIndex,
            "com.morvane.player.loudness-analyzer", 1006, "No reliable loudness result could be derived."},
        {"under the absolute gate", MVURL::fileURLWithPath(quiet.string()), MVAudioNoSelectedChannelIndex,
            "com.morvane.player.loudness-analyzer", 1007, "No reliable loudness result could be derived."},
        {"second channel of a MIDI file", MVURL::fileURLWithPath(midi.string()), 1, "com.morvane.ffmpeg", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the analyzer directly because the fixture's helper takes a path and could express
        // neither the missing URL nor the web one.
        const auto result = MVLoudnessAnalyzer::analyzeURL(c.url, c.channel);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, c.domain);
        // Rows with code 0 check the domain alone, as their codes and texts come from the decoder.
        if (c.code != 0) {
            EXPECT_EQ(result.error().code, c.code);
            EXPECT_EQ(result.error().localizedDescription, c.text);
        }
    }
}

TEST_F(MVLoudnessAnalyzerTest, ReportsProgressInOrder)
{
    MVLoudnessTest::LanguageScope english(MVAppLanguageEnglish);
    const auto known = write("known.wav", toneOn(2, {0, 1}, 6.0), kStereoMask);
    std::vector<std::pair<double, std::string>> reports;
    const auto record
        = [&reports](double progress, const std::string& phase) { reports.emplace_back(progress, phase); };
    ASSERT_TRUE(analyze(known, MVAudioNoSelectedChannelIndex, record).ok());
    // Two metadata reports, at least one chunk and the final one. The check must stop the test,
    // since the indexes below, such as size() - 2, rely on it.
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports[0], (std::pair<double, std::string>{0.01, "Reading file metadata"}));
    EXPECT_EQ(reports[1], (std::pair<double, std::string>{0.03, "Reading file metadata"}));
    EXPECT_EQ(reports.back(), (std::pair<double, std::string>{1.0, "Finalizing result"}));
    // Covers what lies between the two metadata reports and the final one. Chunk progress stays
    // within 0.08 to 0.94 and does not go back; at index 2 the predecessor is the 0.03 report.
    for (size_t index = 2; index + 1 < reports.size(); ++index) {
        EXPECT_GE(reports[index].first, 0.08);
        EXPECT_LE(reports[index].first, 0.94);
        EXPECT_GE(reports[index].first, reports[index - 1].first);
        EXPECT_EQ(reports[index].second, "Decoding audio and measuring loudness");
    }
    // The last chunk ends the file, so progress has used its full share before the result is
    // finalized.
    EXPECT_NEAR(reports[reports.size() - 2].first, 0.94, 1e-9);

    // A FLAC written to a pipe states no length: no chunk progress.
    const std::filesystem::path piped = m_folder / "piped.flac";
    // The shell is needed for the redirection. As standard output is a pipe or a plain redirected
    // stream addressed through pipe:1, ffmpeg cannot seek back to fill in the sample count in the
    // FLAC header.
    const MVTest::ProcessResult made = MVTest::runProcess({"sh", "-c",
        "ffmpeg -nostdin -v error -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 -f flac pipe:1 > '"
            + piped.string() + "'"});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    reports.clear();
    ASSERT_TRUE(analyze(piped, MVAudioNoSelectedChannelIndex, record).ok());
    std::vector<double> values;
    for (const auto& report : reports) {
        values.push_back(report.first);
    }
    EXPECT_EQ(values, (std::vector<double>{0.01, 0.03, 1.0}));
}

TEST_F(MVLoudnessAnalyzerTest, CancellingReturnsTheUserCancelledErrorAndNoResult)
{
    const auto file = write("long.wav", toneOn(2, {0, 1}, 8.0), kStereoMask);
    int asks = 0;
    std::vector<double> progress;
    const auto result = analyze(
        file, MVAudioNoSelectedChannelIndex,
        [&progress](double value, const std::string&) { progress.push_back(value); }, [&asks] { return ++asks == 3; });
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isUserCancelled());
    EXPECT_EQ(result.error().domain, MVCocoaErrorDomain);
    // Code 3072 in the Cocoa domain is the platform's NSUserCancelledError, which lets callers
    // tell a cancellation from a failure.
    EXPECT_EQ(result.error().code, 3072);
    EXPECT_TRUE(result.error().userInfo.empty());
    EXPECT_EQ(asks, 3);
    // Two chunks were measured before the cancellation took effect; nothing after it.
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_LT(progress.back(), 1.0);
}

// A short rendered piece: a melody over held chords.
MVMIDITestFiles::Bytes piece()
{
    using namespace MVMIDITestFiles;
    std::vector<Event> events;
    const int melody[] = {60, 64, 67, 72, 71, 67, 64, 62, 60, 65, 69, 72, 74, 72, 69, 65};
    uint64_t tick = 0;
    for (int bar = 0; bar < 3; ++bar) {
        for (size_t note = 0; note < std::size(melody); ++note) {
            // Velocities run through a scrambled pattern that moves the loudness about. The
            // remainder is at most 86, so they stay between 40 and 126, inside the MIDI limit of
            // 127. The first note of the second bar, for example, gets 40 + 80 = 120.
            const int velocity = 40 + static_cast<int>((bar * 16 + note) * 5 % 87);
            events.push_back(noteOn(tick, 0, melody[note], velocity));
            // Notes last 200 of their 240 ticks, leaving a short gap before the next one.
            events.push_back(noteOff(tick + 200, 0, melody[note]));
            tick += 240;
        }
        // The chord note starts where the bar began, 16 steps of 240 ticks back, and is added
        // after the melody, so the events are not in tick order. The tick has already advanced by
        // a full bar, so the unsigned subtraction cannot wrap.
        events.push_back(noteOn(tick - 240 * 16, 1, 48 + bar * 2, 70));
        events.push_back(noteOff(tick, 1, 48 + bar * 2));
    }
    // Three bars of 3840 ticks at 480 per quarter note make 24 quarters, or 12 s at the MIDI
    // default of 120 per minute.
    return file(0, 480, {trackData(events)});
}

TEST_F(MVLoudnessAnalyzerTest, AgreesWithLibebur128OnARenderedPiece)
{
    const std::filesystem::path midi = m_folder / "piece.mid";
    MVTest::writeFileBytes(midi, piece());
    const auto result = analyze(midi);
    ASSERT_TRUE(result.ok()) << result.error().debugDescription();

    // Decodes the piece a second time with the analyzer's own contract for the whole file, so that
    // libebur128 judges the same kind of samples as the analyzer did.
    auto decoder = MVFFmpegDecoder::create(midi, MVLoudnessAnalyzerDecodeContractForSelectedChannel(MVNotFound));
    ASSERT_TRUE(decoder.ok());
    EXPECT_EQ((*decoder)->outputChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
    std::vector<float> samples;
    while (!(*decoder)->isAtEndOfStream()) {
        auto chunk = (*decoder)->decodeNextChunk();
        ASSERT_TRUE(chunk.ok());
        samples.insert(samples.end(), (*chunk)->pcmData().begin(), (*chunk)->pcmData().end());
    }
    // More than 10 s of stereo at 48 kHz must have arrived; an empty or cut rendering would make
    // the comparison meaningless.
    ASSERT_GT(samples.size(), size_t{2 * 48000 * 10});
    const MVLoudnessFigures reference = MVLoudnessTest::measureWithEbur128(samples, 2, {"L", "R"});
    const MVLoudnessAnalysisResult& ours = **result;
    EXPECT_NEAR(ours.integratedLoudnessLUFS(), reference.integratedLoudnessLUFS, 0.01);
    EXPECT_NEAR(ours.momentaryMaxLUFS(), reference.momentaryMaxLUFS, 0.01);
    EXPECT_NEAR(ours.shortTermMaxLUFS(), reference.shortTermMaxLUFS, 0.01);
    // True peak and range get a wider tolerance than the loudness values, whose definition leaves
    // less room for differences between implementations.
    EXPECT_NEAR(ours.truePeakDBTP(), reference.truePeakDBTP, 0.5);
    EXPECT_NEAR(ours.loudnessRangeLU(), reference.loudnessRangeLU, 0.5);
}

TEST_F(MVLoudnessAnalyzerTest, ToolPrintsOneLinePerFile)
{
    const std::string tool = std::string(MORVANE_BINARY_DIR) + "/morvane-analyze";
    const auto stereo = write("stereo.wav", toneOn(2, {0, 1}), kStereoMask);
    const auto missing = m_folder / "missing.wav";
    // One good and one missing file in the same run: the tool still prints a line for each, in the
    // order given, and exits with 1 because one of them failed.
    const MVTest::ProcessResult run
        = MVTest::runProcess({tool, stereo.string(), missing.string(), "--loudness", "--channel", "0"});
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    // The ordered JSON type keeps the keys as printed, whereas the plain one would sort them and
    // hide a change of order.
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream output(run.standardOutput);
    for (std::string line; std::getline(output, line);) {
        lines.push_back(nlohmann::ordered_json::parse(line));
    }
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& item : lines[0].items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string>{"path", "integratedLoudness", "loudnessRange", "truePeak", "momentaryMax",
            "shortTermMax", "analysisDuration", "algorithmVersion"}));
    EXPECT_EQ(lines[0]["path"], stereo.string());
    EXPECT_NEAR(lines[0]["integratedLoudness"].get<double>(), -23.0, 0.01); // channel 0 alone
    EXPECT_EQ(lines[1]["path"], missing.string());
    EXPECT_EQ(lines[1]["error"]["domain"], "com.morvane.ffmpeg");
    EXPECT_TRUE(lines[1]["error"]["code"].is_number_integer());
    EXPECT_TRUE(lines[1]["error"]["message"].is_string());

    // Here the option stands before the file, and without a channel both tones count, so the value
    // is -19.99 and not the -23 of channel 0.
    const MVTest::ProcessResult whole = MVTest::runProcess({tool, "--loudness", stereo.string()});
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_NEAR(nlohmann::json::parse(whole.standardOutput)["integratedLoudness"].get<double>(), -19.99, 0.005);

    // No analysis named runs all three (a line each); with no file, a bad value or an unknown option
    // the usage is refused.
    const MVTest::ProcessResult all = MVTest::runProcess({tool, stereo.string()});
    ASSERT_EQ(std::count(all.standardOutput.begin(), all.standardOutput.end(), '\n'), 3) << all.standardOutput;
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{tool, "--loudness"},
             {tool, stereo.string(), "--loudness", "--channel", "x"},
             {tool, stereo.string(), "--loudness", "--bogus"}}) {
        // Exit code 2 marks a refused command line, apart from the 1 of a file that could not be
        // analysed.
        EXPECT_EQ(MVTest::runProcess(wrong).exitCode, 2);
    }
}

} // namespace
