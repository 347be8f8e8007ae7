// morvane-tempo-eval on three short generated pieces: the report, the figures line, the baseline
// check and the exit statuses. The full evaluation set stays in bench/tempo_eval.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Runs morvane-tempo-eval on click tracks made here and checks the JSON line it prints last, the
// report it writes and its exit status. The first test feeds the report of one run to a second run
// as its baseline, so the two runs must stay in that order. The second test covers refusals:
// status 1 when the inputs named cannot be used, and 2 when the arguments themselves are wrong.
const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-tempo-eval";

// Accented clicks (a higher, louder click on each downbeat) at `bpm`, 10 s, stereo 44.1 kHz.
void writeClicks(const fs::path& path, double bpm, int meter)
{
    constexpr int kRate = 44100;
    // Two interleaved channels of 441,000 frames each, 882,000 floats in all.
    std::vector<float> samples(size_t(kRate) * 10 * 2, 0.0f);
    const double period = 60.0 / bpm;
    for (int beat = 0;; ++beat) {
        const double start = 0.25 + beat * period;
        const size_t first = size_t(std::llround(start * kRate));
        // A click lasts kRate / 20 = 2,205 frames, or 50 ms, and the loop ends at the first click
        // that would not fit. At 120 BPM the starts run from 0.25 s to 9.75 s, which is 20 clicks.
        // This check is the loop's only exit and also keeps the writes below in bounds.
        if (first + kRate / 20 >= samples.size() / 2) {
            break;
        }
        const bool downbeat = beat % meter == 0;
        const double frequency = downbeat ? 1760.0 : 1100.0;
        const double gain = downbeat ? 0.8 : 0.4;
        for (size_t n = 0; n < kRate / 20; ++n) {
            const double t = double(n) / kRate;
            // The level falls with a time constant of 8 ms, so after 50 ms it is about 0.002 of
            // the start and cutting the click there leaves no audible step.
            const float value = float(gain * std::exp(-t / 0.008) * std::sin(2 * M_PI * frequency * t));
            samples[(first + n) * 2] += value;
            samples[(first + n) * 2 + 1] += value;
        }
    }
    MVTest::writeWavFile(path, samples, 2, kRate, false);
}

// Skips trailing newlines, then takes the text after the newline before them, so earlier output is
// ignored. The second argument of substr is a length; end + 1 may reach past the line, which is
// harmless because substr stops at the end and JSON permits trailing white space. Empty text leads
// to an empty string, on which parse throws.
Json lastLine(const std::string& text)
{
    const auto end = text.find_last_not_of('\n');
    const auto start = text.rfind('\n', end);
    return Json::parse(text.substr(start == std::string::npos ? 0 : start + 1, end + 1));
}

std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

} // namespace

TEST(MorvaneTempoEvalTool, WritesTheReportAndPrintsTheFigures)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("tempo-eval-tool");
    const fs::path set = folder / "set";
    fs::create_directories(set);
    // Each name holds the meter as a Chinese numeral (四 is four, 三 is three) and then the tempo,
    // matching the arguments of writeClicks. The run is given no other expected values, so the
    // names and the arguments must change together. The files are written out of tempo order,
    // which gives the sorting check below something to prove.
    writeClicks(set / "四120.wav", 120, 4);
    writeClicks(set / "三90.wav", 90, 3);
    writeClicks(set / "四100.5.wav", 100.5, 4);

    const fs::path report = folder / "report.json";
    const auto run = MVTest::runProcess({kTool, "--folder", set.string(), "--out", report.string()});
    ASSERT_EQ(run.exitCode, 0) << run.standardError << run.standardOutput;
    const Json line = lastLine(run.standardOutput);
    EXPECT_EQ(keysOf(line),
        (std::vector<std::string>{"files", "acc1", "within05BPM", "exact", "exactToleranceBPM", "meterCorrect",
            "regressed", "failed", "algorithmVersion", "report"}));
    EXPECT_EQ(line["files"], 3);
    // No baseline was passed to this run, so there is nothing to regress from.
    EXPECT_EQ(line["regressed"], 0);
    EXPECT_EQ(line["failed"], 0);
    EXPECT_EQ(line["exactToleranceBPM"], 0.05);
    // These are fractions of the set, not percentages. Only their range is checked, so this test
    // sets no demand on accuracy.
    for (const char* share : {"acc1", "within05BPM", "exact", "meterCorrect"}) {
        EXPECT_GE(line[share].get<double>(), 0.0) << share;
        EXPECT_LE(line[share].get<double>(), 1.0) << share;
    }

    const Json written = Json::parse(MVTest::readFileBytes(report));
    EXPECT_EQ(keysOf(written),
        (std::vector<std::string>{"algorithmVersion", "datasetName", "datasetFolder", "datasetSource",
            "exactToleranceBPM", "rowCount", "rows", "summary", "performanceSummary", "worstRows", "remaining",
            "regressed"}));
    // With --folder the data set takes the folder's own name; the manifest run below takes the
    // name given in the manifest.
    EXPECT_EQ(written["datasetName"], "set");
    ASSERT_EQ(written["rowCount"], 3);
    // Sorted by tempo: 90, 100.5, 120.
    EXPECT_EQ(written["rows"][0]["fileName"], "三90.wav");
    EXPECT_EQ(written["rows"][2]["fileName"], "四120.wav");
    for (const auto& row : written["rows"]) {
        EXPECT_GT(row["auto"]["bpm"].get<double>(), 0.0) << row["fileName"];
        EXPECT_FALSE(row.contains("analysisError"));
    }

    // The report serves as the baseline of the next run, through a manifest this time, with a
    // damaged file that becomes a row of its own.
    MVTest::writeFileText(set / "四80.wav", "not audio");
    // The folder entry is relative, and the manifest lies beside the set folder. It lists two
    // files, so the other two in that folder stay out of the count.
    MVTest::writeFileText(folder / "manifest.json",
        Json({{"name", "smoke"}, {"folder", "set"},
                 {"files", {{{"relativePath", "四120.wav"}}, {{"relativePath", "四80.wav"}}}}})
            .dump());
    const fs::path second = folder / "second.json";
    const auto again = MVTest::runProcess({kTool, "--manifest", (folder / "manifest.json").string(), "--baseline",
        report.string(), "--config", "{\"exactToleranceBPM\": 0.5}", "--out", second.string()});
    ASSERT_EQ(again.exitCode, 0) << again.standardError << again.standardOutput;
    const Json secondLine = lastLine(again.standardOutput);
    EXPECT_EQ(secondLine["files"], 2);
    // A damaged file is counted as failed but leaves the exit status at 0 and does not count as a
    // regression.
    EXPECT_EQ(secondLine["failed"], 1);
    EXPECT_EQ(secondLine["regressed"], 0);
    // The value from --config replaces the 0.05 seen in the first run.
    EXPECT_EQ(secondLine["exactToleranceBPM"], 0.5);
    const Json secondReport = Json::parse(MVTest::readFileBytes(second));
    EXPECT_EQ(secondReport["datasetName"], "smoke");
    // The damaged file is expected in the first row, which fits the order by the tempo in the
    // name: 80 comes before 120.
    EXPECT_TRUE(secondReport["rows"][0]["analysisError"].contains("code"));
}

TEST(MorvaneTempoEvalTool, RefusesAMistypedBaselineAndBadUsage)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("tempo-eval-refusals");
    writeClicks(folder / "四120.wav", 120, 4);
    const fs::path report = folder / "report.json";

    // The baseline path names a file that was never created. The run must stop with an error and
    // write no report, rather than go on as if no baseline had been asked for.
    const auto typo = MVTest::runProcess({kTool, "--folder", folder.string(), "--baseline",
        (folder / "baselin.json").string(), "--out", report.string()});
    EXPECT_EQ(typo.exitCode, 1);
    EXPECT_FALSE(fs::exists(report));
    EXPECT_EQ(lastLine(typo.standardOutput)["error"]["code"], 22);

    const auto empty = MVTest::makeTemporaryDirectory("tempo-eval-empty");
    EXPECT_EQ(MVTest::runProcess({kTool, "--folder", empty.string(), "--out", report.string()}).exitCode, 1);
    EXPECT_EQ(
        MVTest::runProcess({kTool, "--folder", folder.string(), "--config", "{not json", "--out", report.string()})
            .exitCode,
        1);
    // Covers both the empty folder and the broken --config text, since those runs name the same
    // report path.
    EXPECT_FALSE(fs::exists(report));

    // The cases in turn: no arguments, no --out, both sources at once, no source, an unknown
    // option, and --out without its value.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {"--folder", folder.string()},
             {"--folder", folder.string(), "--manifest", "m.json", "--out", "r.json"},
             {"--out", "r.json"},
             {"--folder", folder.string(), "--out", "r.json", "--extra"},
             {"--folder", folder.string(), "--out"},
         }) {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(MVTest::runProcess(argv).exitCode, 2) << arguments.size();
    }
}
