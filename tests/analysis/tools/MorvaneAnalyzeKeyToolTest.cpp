// morvane-analyze --key: one JSON line per file, errors in the key analyzer's domain.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/MVTestSupport.h"

namespace {

// Runs the morvane-analyze binary as a child process on generated WAV files and checks its exit
// status and printed JSON. Each test synthesises samples in a new folder, writes them out and
// starts the tool; where the output matters, jsonLines parses it and the test picks a result by
// position, since lines follow the order of the files on the command line. The statuses expected
// are 0 when the files are analysed, 1 when one of them fails and 2 for bad usage.
const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-analyze";

// Each line is parsed as a document of its own, so a blank or non-JSON line throws and fails the
// calling test. The ordered type keeps the keys as printed, which the key-order checks rely on.
std::vector<nlohmann::ordered_json> jsonLines(const std::string& text)
{
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(nlohmann::ordered_json::parse(line));
    }
    return lines;
}

} // namespace

TEST(MorvaneAnalyzeKeyTool, PrintsTheKeyOfEachFileAndTheFailures)
{
    const auto folder = MVTest::makeTemporaryDirectory("analyze-key");
    const auto tone = folder / "tone.wav";
    std::vector<float> samples(44100 * 4);
    for (size_t n = 0; n < samples.size(); ++n) {
        // A major triad 30 cents sharp, after half a second of silence.
        const double t = double(n) / 44100.0;
        double value = 0;
        if (t >= 0.5) {
            for (double f : {440.0, 554.37, 659.26}) {
                // The factor 2^(0.3/12), about 1.0175, raises each note by 0.3 semitone, so 440 Hz
                // becomes about 447.69 Hz. Three sines of 0.2 peak at 0.6 at most and cannot clip.
                value += 0.2 * std::sin(2.0 * M_PI * f * std::pow(2.0, 0.3 / 12.0) * t);
            }
        }
        samples[n] = float(value);
    }
    MVTest::writeWavFile(tone, samples, 1, 44100, true);
    const auto silence = folder / "silence.wav";
    MVTest::writeWavFile(silence, std::vector<float>(44100 * 2, 0.0f), 1, 44100, false);
    const auto text = folder / "notes.txt";
    MVTest::writeFileText(text, "no audio here\n");

    // The option stands after the files here, so this run also covers that order. One good file
    // between two failures would hide nothing: a line is expected for all three, with status 1.
    const auto run = MVTest::runProcess({kTool, tone.string(), silence.string(), text.string(), "--key"});
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const auto lines = jsonLines(run.standardOutput);
    ASSERT_EQ(lines.size(), 3u);

    const auto& key = lines[0];
    EXPECT_EQ(key["path"], tone.string());
    std::vector<std::string> names;
    for (const auto& item : key.items()) {
        names.push_back(item.key());
    }
    // Compares names and order together, so adding, renaming or moving a field in the tool's
    // output means changing this list.
    EXPECT_EQ(names,
        (std::vector<std::string>{"path", "key", "displayLabel", "confidence", "stability", "hasModulation",
            "referenceAFrequency", "tuningOffset", "trimStartSeconds", "trimEndSeconds", "timeline", "analysisDuration",
            "algorithmVersion"}));
    const std::string label = key["key"];
    // Only the form of the label is checked, not that the key found is A major.
    EXPECT_TRUE(label.ends_with(" major") || label.ends_with(" minor")) << label;
    EXPECT_TRUE(std::string(key["displayLabel"]).starts_with(label + " / "));
    EXPECT_GE(double(key["confidence"]), 0.0);
    EXPECT_LE(double(key["confidence"]), 1.0);
    EXPECT_NEAR(double(key["tuningOffset"]), 0.3, 0.02);
    // 440 × 2^(0.3/12) is about 447.69, the same shift as tuningOffset expressed in hertz. The 0.6
    // Hz margin is a little over 2 cents, close to the 0.02 semitone allowed above.
    EXPECT_NEAR(double(key["referenceAFrequency"]), 447.69, 0.6);
    // The first loud window (7, from sample 7,168) holds the triad's first samples; the trim keeps one
    // hop before it.
    EXPECT_NEAR(double(key["trimStartSeconds"]), 6144.0 / 22050.0, 1e-6);
    // The triad sounds until the file ends at 4 s, so nothing is expected to be cut from the end.
    EXPECT_NEAR(double(key["trimEndSeconds"]), 4.0, 0.01);

    EXPECT_EQ(key["algorithmVersion"], "tonewright-detector-2026.04.20-key2-reference-input");
    EXPECT_FALSE(bool(key["hasModulation"]));
    // One held chord has no key change, so stability is expected to be exactly 1, not merely near
    // it.
    EXPECT_EQ(double(key["stability"]), 1.0);
    EXPECT_GT(double(key["analysisDuration"]), 0.0);
    ASSERT_TRUE(key["timeline"].is_array());
    ASSERT_FALSE(key["timeline"].empty());
    std::vector<std::string> segmentNames;
    for (const auto& item : key["timeline"][0].items()) {
        segmentNames.push_back(item.key());
    }
    EXPECT_EQ(segmentNames,
        (std::vector<std::string>{"startSeconds", "endSeconds", "classIndex", "tonicClass", "minor", "confidence",
            "displayLabel", "relativeDisplayLabel"}));
    // A segment's displayLabel is the plain key name, unlike the top-level displayLabel, which
    // goes on with " / " and more text.
    EXPECT_EQ(key["timeline"][0]["displayLabel"], label);

    // Digital silence has no key (1006); a file that is no audio fails in the reader (1005).
    for (size_t i : {1u, 2u}) {
        const auto& failure = lines[i];
        EXPECT_EQ(failure["error"]["domain"], "com.morvane.player.key-analyzer");
        // Index 1 is the silent file and index 2 the text file, following the command line above.
        EXPECT_EQ(failure["error"]["code"], i == 1 ? 1006 : 1005);
        EXPECT_FALSE(std::string(failure["error"]["message"]).empty());
    }
    EXPECT_EQ(lines[1]["path"], silence.string());
    EXPECT_EQ(lines[2]["path"], text.string());
}

TEST(MorvaneAnalyzeKeyTool, AChannelIsAnalysedAlone)
{
    const auto folder = MVTest::makeTemporaryDirectory("analyze-key-channel");
    const auto stereo = folder / "stereo.wav";
    // A triad in the right channel, silence in the left.
    std::vector<float> samples(48000 * 2 * 4, 0.0f);
    // The vector holds interleaved samples, so half its size is the number of frames: 384,000
    // floats are 192,000 frames, or 4 s.
    for (size_t n = 0; n < samples.size() / 2; ++n) {
        double value = 0;
        for (double f : {261.63, 329.63, 392.0}) {
            value += 0.2 * std::sin(2.0 * M_PI * f * double(n) / 48000.0);
        }
        // Odd positions belong to channel 1, the right one. The even positions keep the zeros they
        // were created with.
        samples[2 * n + 1] = float(value);
    }
    MVTest::writeWavFile(stereo, samples, 2, 48000, true);
    const auto right = MVTest::runProcess({kTool, stereo.string(), "--key", "--channel", "1"});
    EXPECT_EQ(right.exitCode, 0) << right.standardOutput << right.standardError;
    const auto left = MVTest::runProcess({kTool, "--channel", "0", "--key", stereo.string()});
    EXPECT_EQ(left.exitCode, 1);
    const auto lines = jsonLines(left.standardOutput);
    ASSERT_EQ(lines.size(), 1u);
    // The same code as for a silent file. If the right channel leaked into this analysis, the
    // triad would be there to find and this check would fail.
    EXPECT_EQ(lines[0]["error"]["code"], 1006);
}

TEST(MorvaneAnalyzeKeyTool, AllGoodFilesExitZeroAndAMissingModeRunsEveryAnalysis)
{
    const auto folder = MVTest::makeTemporaryDirectory("analyze-key-usage");
    const auto tone = folder / "tone.wav";
    std::vector<float> samples(22050 * 2);
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = float(0.3 * std::sin(2.0 * M_PI * 392.0 * double(n) / 22050.0));
    }
    MVTest::writeWavFile(tone, samples, 1, 22050, false);
    EXPECT_EQ(MVTest::runProcess({kTool, tone.string(), "--key"}).exitCode, 0);
    // No analysis named: the tempo (none in a held tone), loudness and key lines, in that order.
    const auto all = MVTest::runProcess({kTool, tone.string()});
    EXPECT_EQ(all.exitCode, 0) << all.standardError;
    const auto lines = jsonLines(all.standardOutput);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0]["hasBPM"].get<bool>());
    EXPECT_TRUE(lines[1].contains("integratedLoudness"));
    // A lone 392 Hz sine is a G with no third to settle major or minor, so this pins the mode the
    // detector settles on for such input.
    EXPECT_EQ(lines[2]["key"], "G minor");
    // No file named is a usage error, and so is the unknown option below even though a good file
    // comes with it.
    EXPECT_EQ(MVTest::runProcess({kTool, "--key"}).exitCode, 2);
    EXPECT_EQ(MVTest::runProcess({kTool, tone.string(), "--key", "--bogus"}).exitCode, 2);
}
