// morvane-analyze --tempo: one JSON line per file with the tempo, meter and beat grid; failures
// as error lines; exit 0, 1 or 2.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/tempo/MVTempoTestFiles.h"
#include "support/MVTestSupport.h"

namespace {

// Drives morvane-analyze --tempo as a child process and checks the JSON lines and exit status. The
// inputs are generated: drums and clicks with a known tempo, and noise and a chord with no pulse.
// A file without a tempo counts as analysed and leaves the status at 0, while an unreadable one
// gives an error line and status 1. Wrong arguments give status 2.
const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-analyze";

// Parses one JSON document per line and keeps key order for the comparison of field names. A line
// that is not JSON throws, which fails the test.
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

TEST(MorvaneAnalyzeTempoTool, TwoGoodFilesAndAMissingOne)
{
    const auto folder = MVTest::makeTemporaryDirectory("analyze-tempo");
    const auto drums = MVTempoTestFiles::writeDrums(folder / "drums.mid", 120.0, 20);
    const auto clicks = MVTempoTestFiles::writeClicks(folder / "clicks.wav", 100.0, 20.0, 3);
    const auto missing = folder / "missing.wav";

    // The missing file stands between two good ones, so the third line shows that the tool carries
    // on after a failure and keeps the order of its arguments.
    const auto run = MVTest::runProcess({kTool, "--tempo", drums.string(), missing.string(), clicks.string()});
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const auto lines = jsonLines(run.standardOutput);
    ASSERT_EQ(lines.size(), 3u);

    const auto& first = lines[0];
    std::vector<std::string> names;
    for (const auto& item : first.items()) {
        names.push_back(item.key());
    }
    EXPECT_EQ(names,
        (std::vector<std::string>{"path", "bpm", "bpmDisplay", "meter", "hasBPM", "confidence", "beats", "riskLevel",
            "detail", "algorithmVersion"}));
    EXPECT_EQ(first["path"], drums.string());
    EXPECT_TRUE(first["hasBPM"].get<bool>());
    EXPECT_NEAR(first["bpm"].get<double>(), 120.0, 0.045);
    EXPECT_EQ(first["bpmDisplay"], "120");
    EXPECT_EQ(first["meter"], "4/4");
    EXPECT_EQ(first["algorithmVersion"], "beatwright-gridfit-v1.17-pulse");
    // The grid: 0.5 s apart over the 40 s of drums.
    const auto& beats = first["beats"];
    // At 0.5 s apart, 40 s hold 80 beats, and the limit allows for one fewer. Stopping here also
    // protects the reads of beats[0] below.
    ASSERT_GE(beats.size(), 79u);
    EXPECT_GE(beats[0].get<double>(), 0.0);
    EXPECT_LT(beats[0].get<double>(), 0.5);
    // Starts at 1 because each beat is compared with the one before it. Even spacing alone would
    // also accept a grid shifted as a whole, so the next loop checks the position.
    for (size_t k = 1; k < beats.size(); ++k) {
        EXPECT_NEAR(beats[k].get<double>() - beats[k - 1].get<double>(), 0.5, 0.002);
    }
    // On the drum hits (every 0.5 s from 0), not a spectrogram window before them.
    for (const auto& beat : beats) {
        const double time = beat.get<double>();
        // Measures the distance to the nearest multiple of 0.5 s. A beat at 12.49 rounds to hit
        // 25, at 12.5 s, and passes with an error of 0.01.
        EXPECT_NEAR(time, 0.5 * std::round(time / 0.5), 0.02) << time;
    }

    EXPECT_EQ(lines[1]["path"], missing.string());
    ASSERT_TRUE(lines[1].contains("error"));
    // For the missing file only the shape of the error is fixed: a domain that is not empty, a
    // whole-number code and a text message.
    EXPECT_FALSE(lines[1]["error"]["domain"].get<std::string>().empty());
    EXPECT_TRUE(lines[1]["error"]["code"].is_number_integer());
    EXPECT_TRUE(lines[1]["error"]["message"].is_string());

    EXPECT_EQ(lines[2]["path"], clicks.string());
    EXPECT_NEAR(lines[2]["bpm"].get<double>(), 100.0, 0.05);

    // Preferred 3/4 on the same clicks: every file analysed, exit 0.
    const auto three = MVTest::runProcess({kTool, "--tempo", "--meter", "3", clicks.string()});
    EXPECT_EQ(three.exitCode, 0) << three.standardError;
    const auto threeLines = jsonLines(three.standardOutput);
    ASSERT_EQ(threeLines.size(), 1u);
    EXPECT_EQ(threeLines[0]["meter"], "3/4");
    // Reached only when no ASSERT has failed, since a failed ASSERT returns from the test and
    // leaves the folder in place for inspection.
    std::filesystem::remove_all(folder);
}

TEST(MorvaneAnalyzeTempoTool, UsageErrors)
{
    // The cases in turn: no file, a meter of 5, --meter with no value, --meter without --tempo,
    // and a value with trailing text, which must not be read as 4.
    for (const std::vector<std::string>& arguments :
        std::vector<std::vector<std::string>>{{"--tempo"}, {"--tempo", "--meter", "5", "a.wav"}, {"--tempo", "--meter"},
            {"--meter", "3", "a.wav"}, {"--tempo", "--meter", "4x", "a.wav"}}) {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(MVTest::runProcess(argv).exitCode, 2) << arguments.size();
    }
}

TEST(MorvaneAnalyzeTempoTool, AudioWithoutAPulseHasNoTempoNoMeterAndNoConfidence)
{
    const auto folder = MVTest::makeTemporaryDirectory("analyze-no-pulse");
    const int rate = 44100;
    const size_t length = static_cast<size_t>(rate) * 20;
    // Steady white noise, and a sustained A major chord that swells in over two seconds.
    std::vector<float> noise(length);
    // The fixed seed makes the noise the same on every run with a given standard library, so a
    // result can be reproduced.
    std::mt19937 generator(113);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    for (float& sample : noise) {
        sample = uniform(generator);
    }
    std::vector<float> chord(length);
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / rate;
        double value = 0;
        for (double f : {220.0, 277.18, 329.63, 440.0}) {
            value += 0.15 * std::sin(2.0 * M_PI * f * t);
        }
        // The gain grows linearly and then stays at 1: at t = 1 s it is 0.5. Without the ramp the
        // chord would start abruptly, and that attack could pass for a beat.
        chord[n] = static_cast<float>(value * std::min(1.0, t / 2.0));
    }
    const auto noisePath = folder / "noise.wav";
    const auto chordPath = folder / "chord.wav";
    MVTest::writeWavFile(noisePath, noise, 1, rate, false);
    MVTest::writeWavFile(chordPath, chord, 1, rate, false);

    // The second pass asks for a meter of 3. The meter must still be null, because a preference
    // may not stand in for a pulse that was not found.
    for (const char* meter : {"", "3"}) {
        std::vector<std::string> argv = {kTool, "--tempo", noisePath.string(), chordPath.string()};
        if (*meter != '\0') {
            // Position 2 is just after the program and --tempo, giving --tempo --meter 3 followed
            // by the two files.
            argv.insert(argv.begin() + 2, {"--meter", meter});
        }
        const auto run = MVTest::runProcess(argv);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        const auto lines = jsonLines(run.standardOutput);
        ASSERT_EQ(lines.size(), 2u);
        for (const auto& line : lines) {
            const std::string what = line["path"].get<std::string>() + " meter '" + meter + "'";
            EXPECT_FALSE(line["hasBPM"].get<bool>()) << what;
            // Exact zeros are expected for bpm and confidence, so a weak guess in these fields
            // fails the test even when hasBPM is false.
            EXPECT_EQ(line["bpm"].get<double>(), 0.0) << what;
            EXPECT_TRUE(line["meter"].is_null()) << what << ": " << line["meter"].dump();
            EXPECT_EQ(line["confidence"].get<double>(), 0.0) << what;
            EXPECT_TRUE(line["beats"].empty()) << what;
            EXPECT_EQ(line["detail"], "未得到可靠 BPM") << what;
        }
    }
    std::filesystem::remove_all(folder);
}
