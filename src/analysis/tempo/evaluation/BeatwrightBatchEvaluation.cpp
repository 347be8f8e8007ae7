/*
 * Runs tempo analysis over a list of audio files with known tempo and meter, judges the answers
 * against those targets and builds one JSON report. The folder and manifest entry points turn
 * their source into entries and hand over to BeatwrightAnalyzeBatchEntries, which reads the
 * optional baseline first and then analyses the files in order. The engine's dictionary is judged
 * as three paths (auto, force4, force3), and these are joined with the entry into a row; the
 * counters, baseline comparison and timing summary are taken from that. A file that fails still
 * gets a row, while a folder or manifest without entries, or an unusable baseline, ends the batch
 * without a report.
 */
#include "analysis/tempo/evaluation/BeatwrightBatchEvaluation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightPerformanceReport.h"
#include "analysis/tempo/evaluation/BeatwrightEvaluationDatasets.h"

namespace {

// An absolute distance, used alike for the same, half and double relations: for a target of 120, a
// detected 59.95 to 60.05 counts as half, and 239.95 to 240.05 as double.
constexpr double kFamilyToleranceBPM = 0.05;
constexpr double kDefaultExactToleranceBPM = 0.05;
// A file is worse than its baseline once its error grows by more than this, whatever the
// exact-hit tolerance of the run.
constexpr double kRegressionMarginBPM = 0.05;
// Upper limits for the short lists in the report; a smaller batch simply gives shorter lists.
constexpr size_t kWorstRowCount = 5;
constexpr size_t kHotStageCount = 5;
constexpr size_t kSlowFileCount = 5;

// A null slot means that the caller does not want the reason; the failure itself is told by the
// return value.
void setError(MVError* slot, MVError error)
{
    if (slot) {
        *slot = std::move(error);
    }
}

// Answers null both for a missing key and for a value that is not an object, so callers can chain
// lookups without checking kinds. The pointer leads into `object`, which must outlive it and stay
// unchanged: keep the owner in a named variable, not a temporary.
const BeatwrightJSON* member(const BeatwrightJSON& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A number (booleans are not numbers here) or the fallback; a value that is not finite counts
// as absent.
double numberOr(const BeatwrightJSON& object, std::string_view key, double fallback)
{
    const auto* value = member(object, key);
    if (!value || !value->is_number()) {
        return fallback;
    }
    const double number = value->get<double>();
    return std::isfinite(number) ? number : fallback;
}

// Strict about the kind: a number 1 or a text "true" gives the fallback, not true.
bool boolOr(const BeatwrightJSON& object, std::string_view key, bool fallback)
{
    const auto* value = member(object, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::string textOr(const BeatwrightJSON& object, std::string_view key, const std::string& fallback)
{
    const auto* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

// The value itself when it is of the kind `accepts` says, else the fallback.
BeatwrightJSON valueOr(const BeatwrightJSON& object, std::string_view key, bool (BeatwrightJSON::*accepts)() const,
    BeatwrightJSON fallback)
{
    // The result is a copy, so it stays valid after `object` is gone. A key that is present but
    // holds null fails the kind test and gives the fallback too.
    const auto* value = member(object, key);
    return value && (value->*accepts)() ? *value : std::move(fallback);
}

BeatwrightJSON objectOrEmpty(const BeatwrightJSON& object, std::string_view key)
{
    return valueOr(object, key, &BeatwrightJSON::is_object, BeatwrightJSON::object());
}

double exactTolerance(const BeatwrightJSON& configuration)
{
    // A negative setting becomes 0, which leaves an error of exactly 0 as the one hit. The same
    // function serves the judging and the report's "exactToleranceBPM", so the printed tolerance
    // is the one applied.
    return std::max(0.0, BeatwrightConfigurationDouble(configuration, "exactToleranceBPM", kDefaultExactToleranceBPM));
}

BeatwrightJSON errorDictionary(const MVError& error)
{
    BeatwrightJSON dictionary = BeatwrightJSON::object();
    dictionary["domain"] = error.domain;
    dictionary["code"] = error.code;
    dictionary["message"] = error.localizedDescription;
    return dictionary;
}

// Adapts the engine to the signature of BeatwrightBatchFileAnalysis, so that a caller of the batch
// functions can put another analysis in its place.
std::optional<BeatwrightJSON> engineAnalysis(const std::optional<MVURL>& fileURL, const BeatwrightJSON& configuration,
    const BeatwrightProgressHandler& progressHandler, uint64_t currentFileIndex, uint64_t totalFiles, MVError* error)
{
    return BeatwrightAnalyzer::beatwright_analyzeFileURL(
        fileURL, 0, &configuration, progressHandler, currentFileIndex, totalFiles, error);
}

// Totals over one batch. The fully correct, wrong layer and completely wrong counts exclude one
// another and add up to the number of rows; the hit and meter counts overlap them.
struct Counters {
    int64_t autoExactHit = 0;
    int64_t autoFamilyHit = 0;
    int64_t autoMeterCorrect = 0;
    int64_t autoFullyCorrect = 0;
    int64_t autoFamilyWrongLayer = 0;
    int64_t autoCompletelyWrong = 0;
    int64_t tempoDriftSuspected = 0;
    int64_t force4ExactHit = 0;
    int64_t force4FamilyHit = 0;
    int64_t force3ExactHit = 0;
    int64_t force3FamilyHit = 0;
};

BeatwrightJSON batchRow(const BeatwrightJSON& entry, const BeatwrightJSON& result, const BeatwrightJSON& autoPath,
    const BeatwrightJSON& force4Path, const BeatwrightJSON& force3Path, bool degraded)
{
    // The row starts as a copy of the dataset entry, so its file name and targets are carried
    // along. Keys written below replace entry keys of the same name, and the order of these steps
    // must stay so.
    BeatwrightJSON row = entry.is_object() ? entry : BeatwrightJSON::object();
    const bool exact = boolOr(autoPath, "isExactCorrect", false);
    row["algorithmVersion"] = BeatwrightAnalyzer::algorithmVersion();
    row["qualified"] = exact;
    row["meterCorrect"] = boolOr(autoPath, "meterCorrect", false);
    row["exactCorrect"] = exact;
    row["familyCorrect"] = boolOr(autoPath, "isFamilyCorrect", false);
    row["familyRelation"] = textOr(autoPath, "familyRelation", "other");
    row["primaryFailureType"] = textOr(autoPath, "primaryFailureType", "unknown");
    row["resultCategory"] = textOr(autoPath, "resultCategory", "completely_wrong");
    // The fallbacks here are the pessimistic ones: a failed file, whose result is empty, shows
    // high risk, confidence 0 and a grid residual of 1 and so cannot pass for a good fit.
    row["riskLevel"] = textOr(result, "riskLevel", "high");
    row["confidence"] = valueOr(result, "confidence", &BeatwrightJSON::is_number, int64_t(0));
    row["globalGridResidual"] = valueOr(result, "globalGridResidual", &BeatwrightJSON::is_number, int64_t(1));
    row["isExactCorrect"] = exact;
    row["isFamilyCorrect"] = boolOr(autoPath, "isFamilyCorrect", false);
    row["auto"] = autoPath;
    row["force4"] = force4Path;
    row["force3"] = force3Path;
    row["segmentDiagnostics"]
        = valueOr(result, "segmentDiagnostics", &BeatwrightJSON::is_array, BeatwrightJSON::array());
    row["hypotheses"] = valueOr(result, "hypotheses", &BeatwrightJSON::is_array, BeatwrightJSON::array());
    row["pathSelection"] = objectOrEmpty(result, "pathSelection");
    row["performance"] = objectOrEmpty(result, "performance");
    row["tempoDriftSuspected"] = boolOr(result, "tempoDriftSuspected", false);
    row["tempoDriftScore"] = valueOr(result, "tempoDriftScore", &BeatwrightJSON::is_number, int64_t(0));
    row["tempoDriftReason"] = textOr(result, "tempoDriftReason", "none");
    row["tempoDriftMessage"] = textOr(result, "tempoDriftMessage", "");
    row["tempoDriftDiagnostics"] = objectOrEmpty(result, "tempoDriftDiagnostics");
    row["degradedVsBaseline"] = degraded;
    return row;
}

// A short form of a row whose automatic tempo was no exact hit. The name comes from the row and
// the verdict from the judged automatic path, so both must be complete before the call.
BeatwrightJSON remainingEntry(const BeatwrightJSON& row, const BeatwrightJSON& autoPath)
{
    BeatwrightJSON entry = BeatwrightJSON::object();
    entry["fileName"] = textOr(row, "fileName", "");
    entry["error"] = numberOr(autoPath, "error", 0);
    entry["detectedMeter"] = textOr(autoPath, "meter", "4/4");
    entry["familyRelation"] = textOr(autoPath, "familyRelation", "other");
    entry["familyCorrect"] = boolOr(autoPath, "isFamilyCorrect", false);
    entry["meterCorrect"] = boolOr(autoPath, "meterCorrect", false);
    entry["primaryFailureType"] = textOr(autoPath, "primaryFailureType", "unknown");
    return entry;
}

// The sort key for the worst rows; a row without a usable error counts as 0 and sinks to the end.
double autoError(const BeatwrightJSON& row)
{
    const auto* autoPath = member(row, "auto");
    return autoPath ? numberOr(*autoPath, "error", 0) : 0;
}

} // namespace

std::string BeatwrightFamilyRelation(double detectedBPM, double targetBPM)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative tempi.
    // Without this test, two absent tempi of 0 would be called "same".
    if (!(detectedBPM > 0) || !(targetBPM > 0)) {
        return "other";
    }
    // The relation is told from the detected tempo's side: against a target of 120, 120.03 is
    // "same", 60 is "half", 240 is "double", and 90 or 180 is "other".
    if (std::fabs(detectedBPM - targetBPM) <= kFamilyToleranceBPM) {
        return "same";
    }
    if (std::fabs(detectedBPM - 0.5 * targetBPM) <= kFamilyToleranceBPM) {
        return "half";
    }
    if (std::fabs(detectedBPM - 2.0 * targetBPM) <= kFamilyToleranceBPM) {
        return "double";
    }
    return "other";
}

bool BeatwrightIsFamilyCorrectRelation(std::string_view relation)
{
    // Tests for the one negative word, so any other text counts as family, even an empty one. Pass
    // only what BeatwrightFamilyRelation returned.
    return relation != "other";
}

// Compares the numerator alone: for a target of 3 both "3/4" and "3/8" are correct. A target of 0
// or less means that the meter is unknown, and then no answer is correct.
bool BeatwrightMeterCorrectForTarget(std::string_view meterText, int64_t targetMeter)
{
    if (meterText.empty() || targetMeter <= 0) {
        return false;
    }
    // The largest 64-bit value has 19 digits, so 24 characters suffice and the conversion cannot
    // run out of room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, targetMeter);
    const std::string_view numerator(digits, static_cast<size_t>(written.ptr - digits));
    if (!meterText.starts_with(numerator)) {
        return false;
    }
    // "12/8" does not begin with the numerator 1.
    return meterText.size() == numerator.size() || meterText[numerator.size()] < '0'
        || meterText[numerator.size()] > '9';
}

// The tests run from the most telling cause to the least, and the first that applies wins. A wrong
// meter therefore hides a wrong tempo layer, and a wrong layer hides a bad grid or weak evidence.
std::string BeatwrightPrimaryFailureTypeForPath(bool exact, bool familyCorrect, bool meterCorrect, double confidence,
    double beatConfidence, double globalGridResidual, double supportRatio)
{
    if (exact && meterCorrect) {
        return "exact_ok";
    }
    if (!meterCorrect) {
        return "meter_wrong";
    }
    if (familyCorrect && !exact) {
        return "family_wrong_layer";
    }
    // A residual of 0.095 is bad by itself; from 0.075 it is bad only if the beat confidence is at
    // least 0.45. With 0.08 and a confidence of 0.5 the answer is "beat_fit_bad"; with 0.08 and
    // 0.3 the evidence test below decides.
    if (globalGridResidual >= 0.095 || (beatConfidence >= 0.45 && globalGridResidual >= 0.075)) {
        return "beat_fit_bad";
    }
    if (confidence < 0.56 || supportRatio < 0.44) {
        return "weak_evidence";
    }
    return "unknown";
}

// Both good categories need the right meter, so an exact tempo in the wrong meter is
// "completely_wrong". A half or double tempo with the right meter is "family_wrong_layer".
std::string BeatwrightResultCategory(bool exact, bool familyCorrect, bool meterCorrect)
{
    if (exact && meterCorrect) {
        return "fully_correct";
    }
    if (familyCorrect && meterCorrect) {
        return "family_wrong_layer";
    }
    return "completely_wrong";
}

BeatwrightJSON BeatwrightEvaluateRegressionPath(
    const BeatwrightJSON& fit, int64_t targetMeter, const BeatwrightJSON& configuration, double targetBPM)
{
    // The judged path keeps the fit's own fields and gets the verdict added. An empty fit is
    // judged as well: against a target of 120 it has tempo 0, error 120 and no meter, hence
    // "meter_wrong" and "completely_wrong".
    BeatwrightJSON evaluation = fit.is_object() ? fit : BeatwrightJSON::object();
    const double detected = numberOr(fit, "bpm", 0);
    // A target that is not finite is treated as unknown, like 0. This also keeps the error finite,
    // since the detected tempo is finite by numberOr.
    const double target = std::isfinite(targetBPM) ? targetBPM : 0;
    const double error = std::fabs(detected - target);
    const std::string meter = textOr(fit, "meter", "");
    // Without a known tempo nothing is a hit, not even a path that found no tempo either.
    const bool exact = target > 0 && error <= exactTolerance(configuration);
    std::string relation = BeatwrightFamilyRelation(detected, target);
    // A tolerance wider than the family's 0.05 BPM must not call an exact hit "other".
    if (exact && detected > 0 && target > 0) {
        // With a tolerance of 0.5, a detected 120.3 for 120 is exact although it lies 0.3 away;
        // without this step it would count as an exact hit but not as a family hit.
        relation = "same";
    }
    const bool family = BeatwrightIsFamilyCorrectRelation(relation);
    const bool meterCorrect = BeatwrightMeterCorrectForTarget(meter, targetMeter);
    const double confidence = numberOr(fit, "confidence", 0);
    const double beatConfidence = numberOr(fit, "beatConfidence", 0);
    const double supportRatio = numberOr(fit, "supportRatio", 0);
    const double residual = numberOr(fit, "globalGridResidual", 0);

    evaluation["error"] = error;
    evaluation["qualified"] = exact;
    evaluation["isExactCorrect"] = exact;
    evaluation["isFamilyCorrect"] = family;
    evaluation["familyRelation"] = relation;
    evaluation["meterCorrect"] = meterCorrect;
    evaluation["primaryFailureType"] = BeatwrightPrimaryFailureTypeForPath(
        exact, family, meterCorrect, confidence, beatConfidence, residual, supportRatio);
    evaluation["resultCategory"] = BeatwrightResultCategory(exact, family, meterCorrect);
    return evaluation;
}

// Indexes an earlier report's rows by file name. No URL gives an empty map, which means "nothing
// to compare with", while an empty optional means that a baseline was asked for and could not be
// used.
std::optional<BeatwrightBaselineMap> BeatwrightBaselineMapFromReportURL(
    const std::optional<MVURL>& reportURL, MVError* error)
{
    if (!reportURL) {
        return BeatwrightBaselineMap();
    }
    const std::string path = reportURL->path();
    // Every way to fail below ends here with the same code and the path in the text, so the caller
    // learns which file was meant.
    const auto unusable = [&]() {
        setError(error, MVError(BeatwrightErrorDomain, BeatwrightErrorInvalidInput, "无法读取基线报告：" + path));
        return std::nullopt;
    };
    if (!reportURL->isFileURL() || path.empty()) {
        return unusable();
    }
    const auto text = BeatwrightReadWholeFile(path);
    if (!text || text->empty()) {
        return unusable();
    }
    // Parsing with exceptions off marks bad JSON as discarded instead of throwing. Such a value is
    // not an object, so the lookup of "rows" is harmless before the test.
    const BeatwrightJSON report = BeatwrightJSON::parse(*text, nullptr, false);
    const auto* rows = member(report, "rows");
    if (report.is_discarded() || !rows || !rows->is_array()) {
        return unusable();
    }
    BeatwrightBaselineMap baseline;
    for (const auto& row : *rows) {
        const std::string name = textOr(row, "fileName", "");
        if (row.is_object() && !name.empty()) {
            // When a name occurs twice the later row wins. Rows without a name are left out, so
            // the map has no empty key and an entry without a name finds no baseline.
            baseline[name] = row;
        }
    }
    return baseline;
}

// Adds up the time of the files and of the engine's stages in one pass, then ranks both. Rows
// without timings are included with 0 seconds.
BeatwrightJSON BeatwrightAggregatePerformance(const BeatwrightJSON& rows)
{
    const auto& stageKeys = BeatwrightPerformanceStageKeys();
    std::vector<double> stageTotals(stageKeys.size(), 0.0);
    std::vector<double> stageMaxima(stageKeys.size(), 0.0);
    double sum = 0;
    double maximum = 0;
    size_t count = 0;
    std::vector<BeatwrightJSON> slowFiles;
    if (rows.is_array()) {
        for (const auto& row : rows) {
            // Failed files count too and lower the mean: totals of 2, 4 and 0 seconds give a mean
            // of 2, not 3.
            ++count;
            const BeatwrightJSON performance = objectOrEmpty(row, "performance");
            const BeatwrightJSON durations = objectOrEmpty(performance, "stageDurations");
            const double total = numberOr(performance, "totalSeconds", 0);
            sum += total;
            maximum = std::max(maximum, total);
            BeatwrightJSON slow = BeatwrightJSON::object();
            slow["fileName"] = textOr(row, "fileName", "");
            slow["totalSeconds"] = total;
            slowFiles.push_back(std::move(slow));
            for (size_t k = 0; k < stageKeys.size(); ++k) {
                const double seconds = numberOr(durations, stageKeys[k], 0);
                stageTotals[k] += seconds;
                stageMaxima[k] = std::max(stageMaxima[k], seconds);
            }
        }
    }
    const double n = static_cast<double>(count);
    std::vector<BeatwrightJSON> stageStats;
    for (size_t k = 0; k < stageKeys.size(); ++k) {
        BeatwrightJSON stats = BeatwrightJSON::object();
        stats["stage"] = stageKeys[k];
        stats["totalSeconds"] = stageTotals[k];
        stats["averageSeconds"] = count > 0 ? stageTotals[k] / n : 0.0;
        stats["maxSeconds"] = stageMaxima[k];
        // The share is taken of the files' total time, not of the sum of the stages, so the shares
        // need not add up to 1. A total of 0 gives 0 instead of a division by zero.
        stats["share"] = sum > 0 ? stageTotals[k] / sum : 0.0;
        stageStats.push_back(std::move(stats));
    }
    // Reads the key without a check, so the items of both lists must carry a numeric
    // "totalSeconds", as the loops above write it.
    const auto slowerFirst = [](const BeatwrightJSON& a, const BeatwrightJSON& b) {
        return a["totalSeconds"].get<double>() > b["totalSeconds"].get<double>();
    };
    // Stable sorting keeps equal times in a fixed order: stages in the order of their keys, files
    // in the order of the rows. Reports of equal runs then stay comparable.
    std::stable_sort(stageStats.begin(), stageStats.end(), slowerFirst);
    std::stable_sort(slowFiles.begin(), slowFiles.end(), slowerFirst);

    // Must run after the sorting, as it takes the leading items as they stand.
    const auto firstOf = [](const std::vector<BeatwrightJSON>& list, size_t limit) {
        BeatwrightJSON first = BeatwrightJSON::array();
        for (size_t i = 0; i < std::min(limit, list.size()); ++i) {
            first.push_back(list[i]);
        }
        return first;
    };
    BeatwrightJSON summary = BeatwrightJSON::object();
    summary["totalSeconds"] = sum;
    summary["meanFileSeconds"] = count > 0 ? sum / n : 0.0;
    summary["maxFileSeconds"] = maximum;
    summary["stageStats"] = firstOf(stageStats, stageStats.size());
    summary["hotStages"] = firstOf(stageStats, kHotStageCount);
    summary["slowFiles"] = firstOf(slowFiles, kSlowFileCount);
    return summary;
}

// The shared core of the folder and manifest runs. An entry list that is empty or not an array
// still gives a report, with no rows; the null answer here comes from the baseline alone.
std::optional<BeatwrightJSON> BeatwrightAnalyzeBatchEntries(const BeatwrightJSON& entries,
    const std::string& datasetLabel, const std::string& datasetSource, const std::optional<MVURL>& baselineReportURL,
    const BeatwrightJSON* configuration, const BeatwrightProgressHandler& progressHandler, MVError* error,
    const BeatwrightBatchFileAnalysis& analysis)
{
    // The same merged settings go to the analysis and to the judging, so a tolerance given by the
    // caller applies to the verdicts as well.
    const BeatwrightJSON merged = BeatwrightMergedConfiguration(
        BeatwrightAnalyzer::defaultConfiguration(), configuration ? *configuration : BeatwrightJSON::object());
    // The baseline is read before any file is analysed, so a mistyped path costs no time.
    const auto baseline = BeatwrightBaselineMapFromReportURL(baselineReportURL, error);
    if (!baseline) {
        return std::nullopt;
    }
    // Either branch yields a temporary function object, and binding it to the reference keeps it
    // alive until the end of the call.
    const BeatwrightBatchFileAnalysis& analyze = analysis ? analysis : BeatwrightBatchFileAnalysis(engineAnalysis);

    Counters counters;
    BeatwrightJSON rows = BeatwrightJSON::array();
    BeatwrightJSON remaining = BeatwrightJSON::array();
    BeatwrightJSON regressed = BeatwrightJSON::array();
    const size_t total = entries.is_array() ? entries.size() : 0;

    for (size_t i = 0; i < total; ++i) {
        const BeatwrightJSON& entry = entries[i];
        const std::string path = textOr(entry, "filePath", "");
        // An entry without a path is passed on without a URL instead of being skipped, so the rows
        // stay one to one with the entries.
        const std::optional<MVURL> fileURL
            = path.empty() ? std::nullopt : std::optional<MVURL>(MVURL::fileURLWithPath(path));
        MVError fileError;
        auto result = analyze(fileURL, merged, progressHandler, i + 1, total, &fileError);
        // Taken before the result is moved from below.
        const bool failed = !result.has_value();
        // An empty domain is the sign that no error was written. The row then still gets a domain
        // and a code, so "analysisError" tells the failure apart.
        if (failed && fileError.domain.empty()) {
            fileError = MVError(BeatwrightErrorDomain, BeatwrightErrorNoGrid, "");
        }
        // A failed or malformed answer becomes an empty object, and the code below needs no
        // separate branch: its lookups fall back.
        const BeatwrightJSON resultDictionary
            = result && result->is_object() ? std::move(*result) : BeatwrightJSON::object();

        const double targetBPM = numberOr(entry, "targetBPM", 0);
        const auto* meterValue = member(entry, "targetMeter");
        // Clamped before the cast because converting a double outside the 64-bit range is
        // undefined; 1e18 lies within it. Fractions are cut off, so 4.0 and 4.7 both give 4.
        const int64_t targetMeter = meterValue && meterValue->is_number() && std::isfinite(meterValue->get<double>())
            ? static_cast<int64_t>(std::clamp(meterValue->get<double>(), -1e18, 1e18))
            : 0;

        const BeatwrightJSON paths = objectOrEmpty(resultDictionary, "paths");
        const auto evaluate = [&](const char* name) {
            return BeatwrightEvaluateRegressionPath(objectOrEmpty(paths, name), targetMeter, merged, targetBPM);
        };
        // Without a pulse the user is told there is no tempo: the automatic answer is judged as none.
        const BeatwrightJSON pulseEvidence = objectOrEmpty(resultDictionary, "pulseEvidence");
        const auto* pulse = member(pulseEvidence, "hasPulse");
        // Only an explicit false takes the pulse away. A missing or non-boolean value leaves the
        // automatic answer as the engine gave it.
        const bool hasPulse = !(pulse && pulse->is_boolean() && !pulse->get<bool>());
        const BeatwrightJSON autoPath = hasPulse
            ? evaluate("auto")
            : BeatwrightEvaluateRegressionPath(BeatwrightJSON::object(), targetMeter, merged, targetBPM);
        // The forced paths are judged by their own fits even without a pulse, so their hit counts
        // can include a file that the automatic path misses.
        const BeatwrightJSON force4Path = evaluate("force4");
        const BeatwrightJSON force3Path = evaluate("force3");

        const bool exact = boolOr(autoPath, "isExactCorrect", false);
        const bool family = boolOr(autoPath, "isFamilyCorrect", false);
        const bool meter = boolOr(autoPath, "meterCorrect", false);
        const std::string category = textOr(autoPath, "resultCategory", "completely_wrong");
        counters.autoExactHit += exact ? 1 : 0;
        counters.autoFamilyHit += family ? 1 : 0;
        counters.autoMeterCorrect += meter ? 1 : 0;
        if (category == "fully_correct") {
            ++counters.autoFullyCorrect;
        } else if (category == "family_wrong_layer") {
            ++counters.autoFamilyWrongLayer;
        } else {
            ++counters.autoCompletelyWrong;
        }
        counters.force4ExactHit += boolOr(force4Path, "isExactCorrect", false) ? 1 : 0;
        counters.force4FamilyHit += boolOr(force4Path, "isFamilyCorrect", false) ? 1 : 0;
        counters.force3ExactHit += boolOr(force3Path, "isExactCorrect", false) ? 1 : 0;
        counters.force3FamilyHit += boolOr(force3Path, "isFamilyCorrect", false) ? 1 : 0;

        // Stays empty when the file is not in the baseline or its old row has no numeric error;
        // such a file cannot be reported as regressed.
        std::optional<double> previousError;
        if (const auto found = baseline->find(textOr(entry, "fileName", "")); found != baseline->end()) {
            const auto* previousAuto = member(found->second, "auto");
            if (previousAuto && previousAuto->is_object()) {
                const auto* value = member(*previousAuto, "error");
                if (value && value->is_number()) {
                    previousError = value->get<double>();
                }
            }
        }
        const double currentError = numberOr(autoPath, "error", 0);
        // With an old error of 0.02 the limit is 0.07: a new error of 0.06 passes and 0.08 is a
        // regression. A file that now fails has its whole target tempo as error, so it normally
        // counts as regressed.
        const bool degraded = previousError && currentError > *previousError + kRegressionMarginBPM;

        BeatwrightJSON row = batchRow(entry, resultDictionary, autoPath, force4Path, force3Path, degraded);
        row["hasPulse"] = hasPulse;
        row["pulseEvidence"] = pulseEvidence;
        if (failed) {
            row["analysisError"] = errorDictionary(fileError);
        }
        counters.tempoDriftSuspected += boolOr(row, "tempoDriftSuspected", false) ? 1 : 0;
        // Decided by the tempo alone: a file with an exact tempo and a wrong meter is not listed
        // here, though the counters call it completely wrong.
        if (!exact) {
            remaining.push_back(remainingEntry(row, autoPath));
        }
        if (degraded) {
            BeatwrightJSON worse = BeatwrightJSON::object();
            worse["fileName"] = textOr(row, "fileName", "");
            worse["previousError"] = *previousError;
            worse["currentError"] = currentError;
            regressed.push_back(std::move(worse));
        }
        // Comes last because the lists above still read the row, which is empty after the move.
        rows.push_back(std::move(row));
    }

    // Sorts pointers so that the large rows are not copied. They lead into `rows`, which must not
    // grow or be moved until the worst rows have been copied out.
    std::vector<const BeatwrightJSON*> byError;
    for (const auto& row : rows) {
        byError.push_back(&row);
    }
    // Largest automatic error first; files with equal errors keep the dataset's order.
    std::stable_sort(byError.begin(), byError.end(),
        [](const BeatwrightJSON* a, const BeatwrightJSON* b) { return autoError(*a) > autoError(*b); });
    BeatwrightJSON worstRows = BeatwrightJSON::array();
    for (size_t i = 0; i < std::min(kWorstRowCount, byError.size()); ++i) {
        worstRows.push_back(*byError[i]);
    }

    BeatwrightJSON summary = BeatwrightJSON::object();
    summary["autoExactHitCount"] = counters.autoExactHit;
    summary["autoFamilyHitCount"] = counters.autoFamilyHit;
    summary["autoMeterCorrectCount"] = counters.autoMeterCorrect;
    summary["autoFullyCorrectCount"] = counters.autoFullyCorrect;
    summary["autoFamilyWrongLayerCount"] = counters.autoFamilyWrongLayer;
    summary["autoCompletelyWrongCount"] = counters.autoCompletelyWrong;
    summary["tempoDriftSuspectedCount"] = counters.tempoDriftSuspected;
    summary["force4ExactHitCount"] = counters.force4ExactHit;
    summary["force4FamilyHitCount"] = counters.force4FamilyHit;
    summary["force3ExactHitCount"] = counters.force3ExactHit;
    summary["force3FamilyHitCount"] = counters.force3FamilyHit;
    // The sizes are read here, before the lists are moved into the report.
    summary["remainingCount"] = static_cast<int64_t>(remaining.size());
    summary["regressedCount"] = static_cast<int64_t>(regressed.size());

    BeatwrightJSON report = BeatwrightJSON::object();
    report["algorithmVersion"] = BeatwrightAnalyzer::algorithmVersion();
    report["datasetName"] = datasetLabel.empty() ? std::string("dataset") : datasetLabel;
    report["datasetFolder"] = datasetSource;
    report["datasetSource"] = datasetSource;
    report["exactToleranceBPM"] = exactTolerance(merged);
    report["rowCount"] = static_cast<int64_t>(rows.size());
    // Has to be worked out before the next step, which moves the rows away and would leave nothing
    // to add up.
    BeatwrightJSON performance = BeatwrightAggregatePerformance(rows);
    report["rows"] = std::move(rows);
    report["summary"] = std::move(summary);
    report["performanceSummary"] = std::move(performance);
    report["worstRows"] = std::move(worstRows);
    report["remaining"] = std::move(remaining);
    report["regressed"] = std::move(regressed);
    return report;
}

std::optional<BeatwrightJSON> BeatwrightAnalyzeBatchFolderURL(const std::optional<MVURL>& folderURL,
    const std::optional<MVURL>& baselineReportURL, const BeatwrightJSON* configuration,
    const BeatwrightProgressHandler& progressHandler, MVError* error, const BeatwrightBatchFileAnalysis& analysis)
{
    const BeatwrightJSON entries = BeatwrightDatasetEntriesForFolderURL(folderURL, error);
    // The listing was given the caller's error slot, so no error is written here. The code below
    // dereferences the URL and relies on the listing giving no entries without one.
    if (entries.empty()) {
        return std::nullopt;
    }
    std::string label = folderURL->lastPathComponent();
    // A URL may have no last component; the full path then serves as the name, and an empty path
    // ends as "dataset" in the shared core.
    if (label.empty()) {
        label = folderURL->path();
    }
    return BeatwrightAnalyzeBatchEntries(
        entries, label, folderURL->path(), baselineReportURL, configuration, progressHandler, error, analysis);
}

std::optional<BeatwrightJSON> BeatwrightAnalyzeBatchManifestURL(const std::optional<MVURL>& manifestURL,
    const std::optional<MVURL>& baselineReportURL, const BeatwrightJSON* configuration,
    const BeatwrightProgressHandler& progressHandler, MVError* error, const BeatwrightBatchFileAnalysis& analysis)
{
    // A local error, not the caller's, so that a listing that failed can be told from one that ran
    // and found no audio. If there are entries, it is dropped.
    MVError listingError;
    const BeatwrightJSON entries = BeatwrightDatasetEntriesForManifestURL(manifestURL, &listingError);
    // The manifest is read again for its label and folder variable; its failures were reported
    // by the listing, or there were none.
    BeatwrightJSON manifest = BeatwrightJSON::object();
    if (manifestURL && manifestURL->isFileURL()) {
        if (const auto text = BeatwrightReadWholeFile(manifestURL->path()); text && !text->empty()) {
            manifest = BeatwrightJSON::parse(*text, nullptr, false);
        }
    }
    if (entries.empty()) {
        if (!listingError.domain.empty()) {
            setError(error, listingError);
        } else {
            // Nothing failed, yet no audio was found. If the manifest names an environment
            // variable for its root folder, the text tells the user to set it.
            const auto variable = BeatwrightManifestStringValue(manifest, "folderEnvironmentVariable");
            std::string description = "数据集 manifest 没有解析出可用音频。";
            if (variable && !variable->empty()) {
                description += "请先设置 " + *variable + " 指向本机数据集根目录。";
            }
            setError(error, MVError(BeatwrightErrorDomain, BeatwrightErrorNoDatasetAudio, description));
        }
        return std::nullopt;
    }
    // The fallback is worked out even when the manifest has a name, so the URL must exist here;
    // this rests on the listing giving no entries without one.
    std::string label = BeatwrightManifestStringValue(manifest, "name").value_or(manifestURL->lastPathComponent());
    // Catches a name that is present but empty, which the fallback above does not replace.
    if (label.empty()) {
        label = "dataset";
    }
    return BeatwrightAnalyzeBatchEntries(
        entries, label, manifestURL->path(), baselineReportURL, configuration, progressHandler, error, analysis);
}
