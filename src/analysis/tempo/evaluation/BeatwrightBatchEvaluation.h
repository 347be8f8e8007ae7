#pragma once

// Offline measurement of the tempo engine: run it over every entry of an evaluation dataset,
// judge each file's three meter paths ("auto", "force4", "force3") against the known tempo and
// meter, compare the automatic path's error with a previous report (the baseline) and return
// one batch report (12 keys, in a fixed order) that can be written out as JSON and serve as the
// baseline of a later run. Nothing in the program calls this; the evaluation tool does.
//
// A batch runs synchronously on the caller's thread, one file after another, never on the
// interface thread; the progress handler is called on that thread from inside each file's
// analysis. Nothing outlives a call.
//
// A file whose analysis fails does not end the batch: its row carries the error under
// "analysisError" ({"domain", "code", "message"}) and is judged as a result without paths.
// A baseline that was named but cannot be read or parsed is an error (engine domain, code 22),
// never an empty baseline, so that a mistyped path cannot pass a regression check.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightProgress.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

// "same", "half", "double" or "other", each within an absolute 0.05 BPM; "other" when either
// tempo is not above 0.
std::string BeatwrightFamilyRelation(double detectedBPM, double targetBPM);
bool BeatwrightIsFamilyCorrectRelation(std::string_view relation);
// The meter text begins with the target numerator in decimal ("4/4" against 4); a target of 0 or
// less matches nothing.
bool BeatwrightMeterCorrectForTarget(std::string_view meterText, int64_t targetMeter);
// "exact_ok", "meter_wrong", "family_wrong_layer", "beat_fit_bad", "weak_evidence" or "unknown".
std::string BeatwrightPrimaryFailureTypeForPath(bool exact, bool familyCorrect, bool meterCorrect, double confidence,
    double beatConfidence, double globalGridResidual, double supportRatio);
// "fully_correct", "family_wrong_layer" or "completely_wrong".
std::string BeatwrightResultCategory(bool exact, bool familyCorrect, bool meterCorrect);

// A copy of one path's fit dictionary (an empty one when `fit` is not an object) with the eight
// judgement keys appended: "error", "qualified", "isExactCorrect", "isFamilyCorrect",
// "familyRelation", "meterCorrect", "primaryFailureType", "resultCategory". Exact means within
// the configuration's "exactToleranceBPM" (default 0.05, at least 0) of a target above 0 (an
// entry without a known tempo is never a hit); an exact hit on two positive tempi is always
// "same", whatever the tolerance.
BeatwrightJSON BeatwrightEvaluateRegressionPath(
    const BeatwrightJSON& fit, int64_t targetMeter, const BeatwrightJSON& configuration, double targetBPM);

// File name -> row of a previous batch report (a later row of the same name wins).
using BeatwrightBaselineMap = std::map<std::string, BeatwrightJSON>;
// No URL gives an empty map. A named report that cannot be read, is empty, is not JSON or has
// no "rows" list gives none and the engine's code 22 error.
std::optional<BeatwrightBaselineMap> BeatwrightBaselineMapFromReportURL(
    const std::optional<MVURL>& reportURL, MVError* error = nullptr);

// "totalSeconds", "meanFileSeconds", "maxFileSeconds", "stageStats" (the eleven performance
// stages, slowest first), "hotStages" and "slowFiles" (the first five of each) over the rows'
// "performance" reports.
BeatwrightJSON BeatwrightAggregatePerformance(const BeatwrightJSON& rows);

// One file's analysis as the batch runs it: the engine's worker by default; tests substitute
// their own. Arguments: file URL (none for an entry without a path), merged configuration,
// progress handler, 1-based index, number of files, error slot.
using BeatwrightBatchFileAnalysis = std::function<std::optional<BeatwrightJSON>(const std::optional<MVURL>& fileURL,
    const BeatwrightJSON& configuration, const BeatwrightProgressHandler& progressHandler, uint64_t currentFileIndex,
    uint64_t totalFiles, MVError* error)>;

// The batch worker over a list of dataset entries. None only when the baseline is named but
// unusable (the error slot says why).
std::optional<BeatwrightJSON> BeatwrightAnalyzeBatchEntries(const BeatwrightJSON& entries,
    const std::string& datasetLabel, const std::string& datasetSource, const std::optional<MVURL>& baselineReportURL,
    const BeatwrightJSON* configuration, const BeatwrightProgressHandler& progressHandler, MVError* error = nullptr,
    const BeatwrightBatchFileAnalysis& analysis = {});

// The dataset of a folder, then the batch worker. None when the folder gives no entries (with an
// error only when the URL was invalid or the listing failed) or the worker fails.
std::optional<BeatwrightJSON> BeatwrightAnalyzeBatchFolderURL(const std::optional<MVURL>& folderURL,
    const std::optional<MVURL>& baselineReportURL, const BeatwrightJSON* configuration,
    const BeatwrightProgressHandler& progressHandler = {}, MVError* error = nullptr,
    const BeatwrightBatchFileAnalysis& analysis = {});

// The dataset of a manifest, then the batch worker. A manifest without usable audio gives none
// and a code 2 error that names the manifest's folder variable, unless reading it already failed.
std::optional<BeatwrightJSON> BeatwrightAnalyzeBatchManifestURL(const std::optional<MVURL>& manifestURL,
    const std::optional<MVURL>& baselineReportURL, const BeatwrightJSON* configuration,
    const BeatwrightProgressHandler& progressHandler = {}, MVError* error = nullptr,
    const BeatwrightBatchFileAnalysis& analysis = {});

// Error code of a manifest without usable audio (domain BeatwrightErrorDomain).
inline constexpr int64_t BeatwrightErrorNoDatasetAudio = 2;
