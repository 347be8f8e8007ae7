/*
 * Checks the batch evaluation of tempo analysis, from the judgement of one fitted path up to the
 * full report for a list, a folder or a manifest. Small builders make the JSON fits, entries and
 * results, and FakeAnalysis serves those results by file name, so the expected counts and errors
 * can be worked out by hand. A batch test fills the fake first, passes its function() to the batch
 * call, then reads the returned report and the recorded calls. Two tests skip a fixed number of
 * leading keys, so adding a key to a builder shifts what they compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightPerformanceReport.h"
#include "analysis/tempo/evaluation/BeatwrightBatchEvaluation.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Keys come back in the object's own iteration order, unsorted, so comparing the result with a
// list pins the order of keys in the report as well as their names.
std::vector<std::string> keysOf(const BeatwrightJSON& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// The defaults describe a strong fit: a case that changes only the tempo or meter cannot fail for
// weak confidence or a large residual. It writes six keys, and the path judgement test skips
// exactly that many to reach the added ones.
BeatwrightJSON fit(double bpm, const std::string& meter, double confidence = 0.9, double beatConfidence = 0.8,
    double residual = 0.01, double supportRatio = 0.9)
{
    return {{"bpm", bpm}, {"meter", meter}, {"confidence", confidence}, {"beatConfidence", beatConfidence},
        {"supportRatio", supportRatio}, {"globalGridResidual", residual}};
}

// A configuration that sets nothing but the exact-hit tolerance.
BeatwrightJSON tolerance(double bpm)
{
    return {{"exactToleranceBPM", bpm}};
}

// The path under /set need not exist, because the fake looks only at the last path component. The
// seven keys written here come first in a report row, and the report test skips seven to reach the
// computed ones.
BeatwrightJSON entry(const std::string& name, double bpm, int64_t meter)
{
    return {{"filePath", "/set/" + name}, {"fileName", name}, {"targetMeter", meter},
        {"targetMeterDisplay", meter == 3 ? "3/4" : "4/4"}, {"targetBPM", bpm}, {"variantIndex", 1}, {"hasVariant", 0}};
}

// A result dictionary whose three paths all found `bpm` in `meter`.
BeatwrightJSON result(double bpm, const std::string& meter, double seconds = 1.0)
{
    // Decoding takes a quarter of the total whatever the length, so the decode share over a batch
    // of these results must be 0.25.
    BeatwrightJSON performance = {{"totalSeconds", seconds}, {"stageDurations", {{"decode", seconds / 4}}}};
    return {{"riskLevel", "low"}, {"confidence", 0.9}, {"globalGridResidual", 0.01}, {"tempoDriftSuspected", false},
        {"performance", performance},
        {"paths", {{"auto", fit(bpm, meter)}, {"force4", fit(bpm, "4/4")}, {"force3", fit(bpm, "3/4")}}}};
}

// An analysis that answers from a table by file name, and fails with the engine's own error for
// a file it does not know (the real engine runs on the missing path).
struct FakeAnalysis {
    // Keyed by the last path component, so two entries with the same file name in different
    // folders would get the same answer.
    std::map<std::string, BeatwrightJSON> results;
    // One line for each call, such as "half.wav 2/5", written before the lookup so that unknown
    // files are recorded too.
    std::vector<std::string> calls;

    BeatwrightBatchFileAnalysis function()
    {
        // The lambda captures this, so the FakeAnalysis must outlive the returned function and
        // must not be moved while it is in use. In return, calls can be read from the object after
        // the batch.
        return [this](const std::optional<MVURL>& url, const BeatwrightJSON& configuration,
                   const BeatwrightProgressHandler& progress, uint64_t index, uint64_t total,
                   MVError* error) -> std::optional<BeatwrightJSON> {
            // A missing URL becomes the empty name, which is still recorded and then goes to the
            // real engine unless the table has an entry for it.
            const std::string name = url ? url->lastPathComponent() : "";
            calls.push_back(name + " " + std::to_string(index) + "/" + std::to_string(total));
            const auto found = results.find(name);
            if (found != results.end()) {
                return found->second;
            }
            return BeatwrightAnalyzer::beatwright_analyzeFileURL(url, 0, &configuration, progress, index, total, error);
        };
    }
};

// Wraps the rows in the object form that the baseline reader expects and returns the path. The
// caller may put more files beside it through the parent folder.
fs::path writeBaseline(const BeatwrightJSON& rows)
{
    const fs::path path = MVTest::makeTemporaryDirectory("batch-baseline") / "baseline.json";
    MVTest::writeFileText(path, BeatwrightJSON({{"rows", rows}}).dump());
    return path;
}

} // namespace

// Runs one fit at a time through the judgement, so each rule can be seen apart from the batch. A
// null configuration means the default tolerance of 0.05 BPM.
TEST(BeatwrightBatchEvaluation, PathJudgementAgainstTheKnownTempoAndMeter)
{
    struct Case {
        const char* what;
        BeatwrightJSON fit;
        BeatwrightJSON configuration;
        double target;
        int64_t meter;
        bool exact;
        const char* relation;
        const char* failure;
        const char* category;
    };
    // Exact hits use the configured tolerance, while the family relation keeps its own 0.05. With
    // tolerance -1, a fit of 120.01 misses by 0.01: not exact against 0, but still "same". Among
    // the fits of 100 BPM, a residual of 0.1 is blamed on the beat fit even with good confidence;
    // at 0.08 it takes a beat confidence of 0.5 to do so. Below that, confidence 0.5 or support
    // 0.3 gives weak evidence, and 0.7 with 0.5 gives "unknown".
    const Case cases[] = {
        {"within 0.05", fit(120.04, "4/4"), {}, 120, 4, true, "same", "exact_ok", "fully_correct"},
        {"just outside", fit(120.06, "4/4"), {}, 120, 4, false, "other", "unknown", "completely_wrong"},
        // An exact hit under a wider tolerance is "same", so it counts as in the family too.
        {"wider tolerance", fit(120.06, "4/4"), tolerance(0.1), 120, 4, true, "same", "exact_ok", "fully_correct"},
        {"negative tolerance acts as 0", fit(120.01, "4/4"), tolerance(-1), 120, 4, false, "same", "family_wrong_layer",
            "family_wrong_layer"},
        {"half", fit(60.02, "4/4"), {}, 120, 4, false, "half", "family_wrong_layer", "family_wrong_layer"},
        {"double", fit(239.96, "4/4"), {}, 120, 4, false, "double", "family_wrong_layer", "family_wrong_layer"},
        {"0.1 away from double", fit(240.1, "4/4"), {}, 120, 4, false, "other", "unknown", "completely_wrong"},
        {"wrong meter", fit(120, "3/4"), {}, 120, 4, true, "same", "meter_wrong", "completely_wrong"},
        {"no truth", fit(120, "4/4"), {}, 0, 0, false, "other", "meter_wrong", "completely_wrong"},
        {"no truth and no tempo", BeatwrightJSON::object(), {}, 0, 0, false, "other", "meter_wrong",
            "completely_wrong"},
        {"empty fit", BeatwrightJSON::object(), {}, 120, 4, false, "other", "meter_wrong", "completely_wrong"},
        {"residual 0.1", fit(100, "4/4", 0.9, 0.8, 0.1), {}, 120, 4, false, "other", "beat_fit_bad",
            "completely_wrong"},
        {"residual 0.08, beat confidence 0.5", fit(100, "4/4", 0.9, 0.5, 0.08), {}, 120, 4, false, "other",
            "beat_fit_bad", "completely_wrong"},
        {"residual 0.08, weak confidence", fit(100, "4/4", 0.5, 0.4, 0.08), {}, 120, 4, false, "other", "weak_evidence",
            "completely_wrong"},
        {"residual 0.08, weak support", fit(100, "4/4", 0.7, 0.4, 0.08, 0.3), {}, 120, 4, false, "other",
            "weak_evidence", "completely_wrong"},
        {"nothing to blame", fit(100, "4/4", 0.7, 0.4, 0.08, 0.5), {}, 120, 4, false, "other", "unknown",
            "completely_wrong"},
    };
    for (const auto& c : cases) {
        // Puts the case name in the failure message, as the assertions below are shared by the
        // whole table.
        SCOPED_TRACE(c.what);
        const auto evaluation = BeatwrightEvaluateRegressionPath(c.fit, c.meter, c.configuration, c.target);
        EXPECT_EQ(evaluation["isExactCorrect"], c.exact);
        // Qualified follows the tempo alone. The "wrong meter" case is qualified and yet ends up
        // as completely wrong.
        EXPECT_EQ(evaluation["qualified"], c.exact);
        EXPECT_EQ(evaluation["familyRelation"], c.relation);
        EXPECT_EQ(evaluation["isFamilyCorrect"], std::string(c.relation) != "other");
        EXPECT_EQ(evaluation["primaryFailureType"], c.failure);
        EXPECT_EQ(evaluation["resultCategory"], c.category);
        // A fit without a tempo counts as 0 BPM, so the empty fit against 120 has an error of 120
        // rather than no error at all.
        EXPECT_NEAR(evaluation["error"].get<double>(), std::fabs(c.fit.value("bpm", 0.0) - c.target), 1e-12);
    }
    // The fit's own keys first, then the eight judgement keys in order.
    auto keys = keysOf(BeatwrightEvaluateRegressionPath(fit(120, "4/4"), 4, {}, 120));
    // Skips the six keys that fit() wrote; what remains must be the judgement, in this order.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 6, keys.end()),
        (std::vector<std::string>{"error", "qualified", "isExactCorrect", "isFamilyCorrect", "familyRelation",
            "meterCorrect", "primaryFailureType", "resultCategory"}));
    EXPECT_EQ(keys[0], "bpm");
}

TEST(BeatwrightBatchEvaluation, FamilyAndMeterRules)
{
    // A miss of 0.05 still belongs to the family. For "half" the distance is taken from 60, half
    // the target, and the allowance stays 0.05 instead of shrinking with the tempo.
    EXPECT_EQ(BeatwrightFamilyRelation(120.05, 120), "same");
    EXPECT_EQ(BeatwrightFamilyRelation(60.05, 120), "half");
    // Equal values are not enough: without a positive target there is no relation, so 0 against 0
    // is "other".
    EXPECT_EQ(BeatwrightFamilyRelation(0, 0), "other");
    EXPECT_EQ(BeatwrightFamilyRelation(120, -120), "other");
    EXPECT_TRUE(BeatwrightIsFamilyCorrectRelation("half"));
    EXPECT_FALSE(BeatwrightIsFamilyCorrectRelation("other"));
    EXPECT_TRUE(BeatwrightMeterCorrectForTarget("4/4", 4));
    EXPECT_TRUE(BeatwrightMeterCorrectForTarget("3/4", 3));
    EXPECT_FALSE(BeatwrightMeterCorrectForTarget("3/4", 4));
    EXPECT_FALSE(BeatwrightMeterCorrectForTarget("", 4));
    // A target meter of 0 means the truth is unknown, so even a matching numerator is not correct.
    EXPECT_FALSE(BeatwrightMeterCorrectForTarget("0/4", 0));
    // Guards against comparing just the first character: "12/8" begins with 1 but is not a meter
    // of 1.
    EXPECT_FALSE(BeatwrightMeterCorrectForTarget("12/8", 1));
    // The arguments are exact, family and meter. An exact tempo with the right meter is enough
    // even when the family flag is false, while a wrong meter outweighs both tempo flags.
    EXPECT_EQ(BeatwrightResultCategory(true, false, true), "fully_correct");
    EXPECT_EQ(BeatwrightResultCategory(true, true, false), "completely_wrong");
}

TEST(BeatwrightBatchEvaluation, BaselineMapKeepsTheLastRowOfEachNameAndRefusesAnUnusableFile)
{
    // Mixes usable rows with an empty name, a bare string and a repeated name; the unusable ones
    // must be skipped without failing the load.
    const auto path = writeBaseline({{{"fileName", "a.wav"}, {"auto", {{"error", 1.0}}}}, {{"fileName", ""}},
        "not a row", {{"fileName", "a.wav"}, {"auto", {{"error", 2.0}}}}, {{"fileName", "b.wav"}}});
    MVError error;
    const auto map = BeatwrightBaselineMapFromReportURL(MVURL::fileURLWithPath(path.string()), &error);
    ASSERT_TRUE(map.has_value());
    // Five rows leave two names: the empty name and the string are dropped, and the second a.wav
    // replaces the first.
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(map->at("a.wav")["auto"]["error"], 2.0);

    // Having no baseline is a valid choice and gives an empty map, unlike a baseline that was
    // named but cannot be used.
    EXPECT_TRUE(BeatwrightBaselineMapFromReportURL(std::nullopt, &error)->empty());

    const fs::path folder = path.parent_path();
    // Three kinds of bad content: JSON that is cut off, a file of no bytes, and valid JSON whose
    // rows are not an array. missing.json in the loop is never written.
    MVTest::writeFileText(folder / "broken.json", "{\"rows\": [");
    MVTest::writeFileText(folder / "empty.json", "");
    MVTest::writeFileText(folder / "norows.json", "{\"rows\": 3}");
    for (const char* name : {"missing.json", "broken.json", "empty.json", "norows.json"}) {
        SCOPED_TRACE(name);
        // Cleared on each pass, so an error left by the previous file cannot satisfy the checks.
        error = MVError();
        EXPECT_FALSE(BeatwrightBaselineMapFromReportURL(MVURL::fileURLWithPath((folder / name).string()), &error));
        EXPECT_EQ(error.domain, "com.morvane.beatwright");
        EXPECT_EQ(error.code, 22);
        // The message has to name the file, so the user can tell which path was wrong.
        EXPECT_NE(error.localizedDescription.find(name), std::string::npos);
    }
}

TEST(BeatwrightBatchEvaluation, ReportCountsJudgesAndComparesWithTheBaseline)
{
    FakeAnalysis analysis;
    // Against their targets the five tempos miss by 0.01, 50, 2.5, 2.04 and 10 BPM. Only the first
    // is exact, the second is half the target, and the last three belong to no family. The unequal
    // durations make the timing summary checkable.
    analysis.results["exact.wav"] = result(120.01, "4/4", 2.0);
    analysis.results["half.wav"] = result(50.0, "4/4", 3.0);
    analysis.results["worse.wav"] = result(102.5, "3/4");
    analysis.results["steady.wav"] = result(102.04, "3/4");
    analysis.results["new.wav"] = result(90, "4/4");
    BeatwrightJSON entries = {entry("exact.wav", 120, 4), entry("half.wav", 100, 4), entry("worse.wav", 100, 3),
        entry("steady.wav", 100, 3), entry("new.wav", 80, 4)};
    // The two usable rows share an error of 2.0, so the current errors of 2.5 and 2.04 fall on
    // either side of the regression margin. half.wav has a string where a dictionary is expected,
    // and new.wav has no row.
    const auto baseline = writeBaseline({{{"fileName", "worse.wav"}, {"auto", {{"error", 2.0}}}},
        {{"fileName", "steady.wav"}, {"auto", {{"error", 2.0}}}}, {{"fileName", "half.wav"}, {"auto", "none"}}});

    MVError error;
    const auto report = BeatwrightAnalyzeBatchEntries(
        entries, "", "/set", MVURL::fileURLWithPath(baseline.string()), nullptr, {}, &error, analysis.function());
    ASSERT_TRUE(report.has_value()) << error.debugDescription();
    // Files are analysed in entry order, and the index passed on counts from 1.
    EXPECT_EQ(analysis.calls,
        (std::vector<std::string>{"exact.wav 1/5", "half.wav 2/5", "worse.wav 3/5", "steady.wav 4/5", "new.wav 5/5"}));

    EXPECT_EQ(keysOf(*report),
        (std::vector<std::string>{"algorithmVersion", "datasetName", "datasetFolder", "datasetSource",
            "exactToleranceBPM", "rowCount", "rows", "summary", "performanceSummary", "worstRows", "remaining",
            "regressed"}));
    EXPECT_EQ((*report)["algorithmVersion"], BeatwrightAnalyzer::algorithmVersion());
    // The dataset name was passed as an empty string, so the fallback name appears.
    EXPECT_EQ((*report)["datasetName"], "dataset");
    EXPECT_EQ((*report)["datasetFolder"], "/set");
    EXPECT_EQ((*report)["exactToleranceBPM"], 0.05);
    EXPECT_EQ((*report)["rowCount"], 5);

    const auto& summary = (*report)["summary"];
    EXPECT_EQ(keysOf(summary),
        (std::vector<std::string>{"autoExactHitCount", "autoFamilyHitCount", "autoMeterCorrectCount",
            "autoFullyCorrectCount", "autoFamilyWrongLayerCount", "autoCompletelyWrongCount",
            "tempoDriftSuspectedCount", "force4ExactHitCount", "force4FamilyHitCount", "force3ExactHitCount",
            "force3FamilyHitCount", "remainingCount", "regressedCount"}));
    EXPECT_EQ(summary["autoExactHitCount"], 1);
    // exact.wav and half.wav: the family count includes exact hits.
    EXPECT_EQ(summary["autoFamilyHitCount"], 2);
    EXPECT_EQ(summary["autoMeterCorrectCount"], 5);
    EXPECT_EQ(summary["autoFullyCorrectCount"], 1);
    EXPECT_EQ(summary["autoFamilyWrongLayerCount"], 1);
    // worse.wav, steady.wav and new.wav. Together with the one fully correct and the one
    // wrong-layer row they make up the five rows.
    EXPECT_EQ(summary["autoCompletelyWrongCount"], 3);
    EXPECT_EQ(summary["force4ExactHitCount"], 1);
    // The forced 3/4 path is counted on tempo alone. exact.wav and half.wav have 4/4 targets but
    // still give two family hits.
    EXPECT_EQ(summary["force3FamilyHitCount"], 2);
    EXPECT_EQ(summary["remainingCount"], 4);
    EXPECT_EQ(summary["regressedCount"], 1);

    // Baseline error 2.0: 2.5 is worse, 2.04 is not; a file absent from the baseline, or whose
    // baseline row has no "auto" dictionary, never is.
    ASSERT_EQ((*report)["regressed"].size(), 1u);
    EXPECT_EQ((*report)["regressed"][0],
        BeatwrightJSON({{"fileName", "worse.wav"}, {"previousError", 2.0}, {"currentError", 2.5}}));

    // Rows keep the order of the entries, so index 1 is half.wav.
    const auto& row = (*report)["rows"][1];
    EXPECT_EQ(row["fileName"], "half.wav");
    const auto keys = keysOf(row);
    // Skips the seven keys copied from the entry.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 7, keys.end()),
        (std::vector<std::string>{"algorithmVersion", "qualified", "meterCorrect", "exactCorrect", "familyCorrect",
            "familyRelation", "primaryFailureType", "resultCategory", "riskLevel", "confidence", "globalGridResidual",
            "isExactCorrect", "isFamilyCorrect", "auto", "force4", "force3", "segmentDiagnostics", "hypotheses",
            "pathSelection", "performance", "tempoDriftSuspected", "tempoDriftScore", "tempoDriftReason",
            "tempoDriftMessage", "tempoDriftDiagnostics", "degradedVsBaseline", "hasPulse", "pulseEvidence"}));
    EXPECT_EQ(row["familyRelation"], "half");
    // The result gave no drift reason or score, so this and the next check cover the values filled
    // in for them. The score is checked for its stored type, an integer.
    EXPECT_EQ(row["tempoDriftReason"], "none");
    EXPECT_TRUE(row["tempoDriftScore"].is_number_integer());

    // exact.wav is fully correct and therefore absent, which puts half.wav first. A family hit
    // still remains to be solved, here with an error of |50 - 100| = 50.
    EXPECT_EQ((*report)["remaining"][0],
        BeatwrightJSON({{"fileName", "half.wav"}, {"error", 50.0}, {"detectedMeter", "4/4"}, {"familyRelation", "half"},
            {"familyCorrect", true}, {"meterCorrect", true}, {"primaryFailureType", "family_wrong_layer"}}));

    const auto& performance = (*report)["performanceSummary"];
    // 2 + 3 + 1 + 1 + 1 = 8 seconds over five files gives a mean of 1.6; the longest, half.wav at
    // 3 seconds, leads the slow files.
    EXPECT_DOUBLE_EQ(performance["totalSeconds"].get<double>(), 8.0);
    EXPECT_DOUBLE_EQ(performance["meanFileSeconds"].get<double>(), 1.6);
    EXPECT_DOUBLE_EQ(performance["maxFileSeconds"].get<double>(), 3.0);
    EXPECT_EQ(performance["slowFiles"][0]["fileName"], "half.wav");
    EXPECT_EQ(performance["stageStats"][0]["stage"], "decode");
    // Decoding took 0.5 + 0.75 + 3 × 0.25 = 2 of the 8 seconds.
    EXPECT_DOUBLE_EQ(performance["stageStats"][0]["share"].get<double>(), 0.25);
}

TEST(BeatwrightBatchEvaluation, AResultWithoutAPulseIsJudgedAsNoTempo)
{
    // The user is told there is no tempo, so the automatic answer counts as none; the fitted paths
    // are still judged for what they found.
    FakeAnalysis analysis;
    analysis.results["quiet.wav"] = result(120, "4/4");
    // The two files differ in nothing but hasPulse, so a difference between their rows can come
    // only from that flag.
    analysis.results["quiet.wav"]["pulseEvidence"] = {{"measured", true}, {"hasPulse", false}};
    analysis.results["loud.wav"] = result(120, "4/4");
    analysis.results["loud.wav"]["pulseEvidence"] = {{"measured", true}, {"hasPulse", true}};
    const BeatwrightJSON entries = {entry("quiet.wav", 120, 4), entry("loud.wav", 120, 4)};
    const auto report
        = BeatwrightAnalyzeBatchEntries(entries, "pulse", "", std::nullopt, nullptr, {}, nullptr, analysis.function());
    ASSERT_TRUE(report.has_value());
    const auto& quiet = (*report)["rows"][0];
    EXPECT_EQ(quiet["hasPulse"], false);
    // The tempo is absent, not zero, and the meter is judged as wrong too, although the fitted
    // answer was right on both.
    EXPECT_FALSE(quiet["auto"].contains("bpm"));
    EXPECT_EQ(quiet["exactCorrect"], false);
    EXPECT_EQ(quiet["meterCorrect"], false);
    // The same 120 BPM is still an exact hit on the forced path, which shows that only the
    // automatic answer was withdrawn.
    EXPECT_EQ(quiet["force4"]["isExactCorrect"], true);
    EXPECT_EQ((*report)["rows"][1]["hasPulse"], true);
    EXPECT_EQ((*report)["rows"][1]["exactCorrect"], true);
    EXPECT_EQ((*report)["summary"]["autoExactHitCount"], 1);
}

TEST(BeatwrightBatchEvaluation, WorstRowsAreTheFiveLargestErrorsLargestFirst)
{
    FakeAnalysis analysis;
    BeatwrightJSON entries = BeatwrightJSON::array();
    // The position is the file number. The two errors of 7 test ties, and seven files for five
    // places force two to drop out.
    const double errors[] = {3, 0, 7, 1, 5, 7, 2};
    for (int i = 0; i < 7; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wav";
        // With a target of 100, the tempo 100 + error gives exactly the wanted error; f2.wav, for
        // example, is found at 107.
        analysis.results[name] = result(100 + errors[i], "4/4");
        entries.push_back(entry(name, 100, 4));
    }
    const auto report
        = BeatwrightAnalyzeBatchEntries(entries, "seven", "", std::nullopt, nullptr, {}, nullptr, analysis.function());
    ASSERT_TRUE(report.has_value());
    std::vector<std::string> worst;
    for (const auto& row : (*report)["worstRows"]) {
        worst.push_back(row["fileName"]);
    }
    // The errors run 7, 7, 5, 3, 2. On the tie the earlier entry, f2.wav, stays ahead of f5.wav,
    // and the errors 1 and 0 are left out.
    EXPECT_EQ(worst, (std::vector<std::string>{"f2.wav", "f5.wav", "f4.wav", "f0.wav", "f6.wav"}));
}

TEST(BeatwrightBatchEvaluation, AFileThatFailsBecomesARowWithItsErrorAndTheBatchGoesOn)
{
    FakeAnalysis analysis;
    analysis.results["one.wav"] = result(120, "4/4");
    analysis.results["three.wav"] = result(90, "3/4");
    // The directory is created but the file is not, and its name is kept out of the fake's table.
    // The call therefore reaches the real engine, which has to fail on it.
    const std::string missing = (MVTest::makeTemporaryDirectory("batch-missing") / "四100.wav").string();
    BeatwrightJSON entries = {entry("one.wav", 120, 4), entry("四100.wav", 100, 4), entry("three.wav", 90, 3)};
    entries[1]["filePath"] = missing;

    MVError error;
    const auto report = BeatwrightAnalyzeBatchEntries(
        entries, "with a gap", "/set", std::nullopt, nullptr, {}, &error, analysis.function());
    // One failed file does not fail the batch: the report is returned and the error is kept in the
    // row.
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ((*report)["rowCount"], 3);
    // The key exists only on rows that failed, so its presence alone marks a failure.
    EXPECT_FALSE((*report)["rows"][0].contains("analysisError"));
    EXPECT_FALSE((*report)["rows"][2].contains("analysisError"));

    const auto& failed = (*report)["rows"][1];
    ASSERT_TRUE(failed.contains("analysisError"));
    EXPECT_EQ(keysOf(failed["analysisError"]), (std::vector<std::string>{"domain", "code", "message"}));
    // Only checked for being filled in, because the wording belongs to the engine and may change
    // there.
    EXPECT_FALSE(failed["analysisError"]["domain"].get<std::string>().empty());
    EXPECT_FALSE(failed["analysisError"]["message"].get<std::string>().empty());
    // A failed file is judged like an empty fit: no meter, hence "meter_wrong", with high risk and
    // a residual of 1 in place of measured values.
    EXPECT_EQ(failed["auto"]["primaryFailureType"], "meter_wrong");
    EXPECT_EQ(failed["resultCategory"], "completely_wrong");
    EXPECT_EQ(failed["riskLevel"], "high");
    EXPECT_EQ(failed["globalGridResidual"], 1);
    EXPECT_EQ((*report)["summary"]["autoExactHitCount"], 2);
    ASSERT_EQ((*report)["remaining"].size(), 1u);
    EXPECT_EQ((*report)["remaining"][0]["fileName"], "四100.wav");
    // No tempo counts as 0, so the error equals the whole target of 100 BPM.
    EXPECT_EQ((*report)["remaining"][0]["error"], 100.0);
}

TEST(BeatwrightBatchEvaluation, AMistypedBaselineIsAnErrorBeforeAnyAnalysis)
{
    FakeAnalysis analysis;
    analysis.results["one.wav"] = result(120, "4/4");
    // The directory exists and the file does not, as with a misspelt name.
    const auto nowhere = MVTest::makeTemporaryDirectory("batch-typo") / "baselin.json";
    MVError error;
    const auto report = BeatwrightAnalyzeBatchEntries({entry("one.wav", 120, 4)}, "x", "",
        MVURL::fileURLWithPath(nowhere.string()), nullptr, {}, &error, analysis.function());
    EXPECT_FALSE(report.has_value());
    EXPECT_EQ(error.domain, "com.morvane.beatwright");
    EXPECT_EQ(error.code, 22);
    // No recorded call means the baseline was read before the first file, so a typing mistake does
    // not cost a full run.
    EXPECT_TRUE(analysis.calls.empty());
}

TEST(BeatwrightBatchEvaluation, AnEmptyBatchHasZeroCountsAndElevenZeroStages)
{
    const BeatwrightJSON negativeTolerance = tolerance(-2);
    // No analysis function is passed here; with no entries there is nothing to analyse.
    const auto report = BeatwrightAnalyzeBatchEntries(
        BeatwrightJSON::array(), "empty", "", std::nullopt, &negativeTolerance, {}, nullptr);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ((*report)["rowCount"], 0);
    // The report shows the tolerance in effect: -2 has been raised to 0.
    EXPECT_EQ((*report)["exactToleranceBPM"], 0.0);
    for (const auto& item : (*report)["summary"].items()) {
        EXPECT_EQ(item.value(), 0) << item.key();
    }
    for (const char* key : {"rows", "worstRows", "remaining", "regressed"}) {
        EXPECT_TRUE((*report)[key].empty()) << key;
    }
    const auto& performance = (*report)["performanceSummary"];
    EXPECT_EQ(keysOf(performance),
        (std::vector<std::string>{
            "totalSeconds", "meanFileSeconds", "maxFileSeconds", "stageStats", "hotStages", "slowFiles"}));
    // The stages are listed even when no file supplied timings, so a reader of the report can
    // count on the full set.
    ASSERT_EQ(performance["stageStats"].size(), 11u);
    EXPECT_EQ(performance["hotStages"].size(), 5u);
    EXPECT_TRUE(performance["slowFiles"].empty());
    for (size_t k = 0; k < 11; ++k) {
        EXPECT_EQ(performance["stageStats"][k]["stage"], BeatwrightPerformanceStageKeys()[k]);
        // With a total of 0 seconds the share must be a plain 0, not the result of 0 / 0.
        EXPECT_EQ(performance["stageStats"][k]["share"], 0.0);
    }
}

TEST(BeatwrightBatchEvaluation, FolderAndManifestEntryPoints)
{
    FakeAnalysis analysis;
    analysis.results["四120.wav"] = result(120, "4/4");
    const fs::path folder = MVTest::makeTemporaryDirectory("batch-folder");
    // The content is not audio. The fake answers by name, so the file only has to exist for the
    // folder scan to find it.
    MVTest::writeFileText(folder / "四120.wav", "x");
    const auto fromFolder = BeatwrightAnalyzeBatchFolderURL(
        MVURL::fileURLWithPath(folder.string(), true), std::nullopt, nullptr, {}, nullptr, analysis.function());
    ASSERT_TRUE(fromFolder.has_value());
    EXPECT_EQ((*fromFolder)["datasetName"], folder.filename().string());
    EXPECT_EQ((*fromFolder)["datasetSource"], folder.string());
    // Fully correct needs a known tempo and meter. There is no manifest yet and the file holds no
    // data, so the targets 120 and 4 have to come from the file name.
    EXPECT_EQ((*fromFolder)["summary"]["autoFullyCorrectCount"], 1);

    MVError error;
    // A folder that does not exist is reported as an error, not as an empty batch.
    EXPECT_FALSE(BeatwrightAnalyzeBatchFolderURL(MVURL::fileURLWithPath((folder / "none").string(), true), std::nullopt,
        nullptr, {}, &error, analysis.function()));
    EXPECT_EQ(error.code, ENOENT);

    // The relative folder "." is resolved against the manifest's own directory, and the row's path
    // below must come out without a "." component.
    MVTest::writeFileText(folder / "manifest.json",
        BeatwrightJSON({{"name", "named set"}, {"relativeFolder", "."}, {"files", {{{"relativePath", "四120.wav"}}}}})
            .dump());
    const auto fromManifest
        = BeatwrightAnalyzeBatchManifestURL(MVURL::fileURLWithPath((folder / "manifest.json").string()), std::nullopt,
            nullptr, {}, nullptr, analysis.function());
    ASSERT_TRUE(fromManifest.has_value());
    EXPECT_EQ((*fromManifest)["datasetName"], "named set");
    EXPECT_EQ((*fromManifest)["rows"][0]["filePath"], (folder / "四120.wav").string());

    // No usable audio: code 2, naming the variable to set.
    MVTest::writeFileText(folder / "unset.json",
        BeatwrightJSON(
            {{"folderEnvironmentVariable", "MORVANE_TEST_UNSET_SET"}, {"files", {{{"relativePath", "a.wav"}}}}})
            .dump());
    // Clears the ENOENT left by the missing folder before the next failure is checked.
    error = MVError();
    // This holds only while the named variable is unset in the environment that runs the tests.
    EXPECT_FALSE(BeatwrightAnalyzeBatchManifestURL(MVURL::fileURLWithPath((folder / "unset.json").string()),
        std::nullopt, nullptr, {}, &error, analysis.function()));
    EXPECT_EQ(error.domain, "com.morvane.beatwright");
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription,
        "数据集 manifest 没有解析出可用音频。请先设置 MORVANE_TEST_UNSET_SET 指向本机数据集根目录。");
    // One call from the folder and one from the manifest; the two failing inputs stopped before
    // any analysis.
    EXPECT_TRUE(analysis.calls.size() == 2u);
}
