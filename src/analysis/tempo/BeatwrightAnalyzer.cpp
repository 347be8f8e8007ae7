#include "analysis/tempo/BeatwrightAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightDiagnostics.h"
#include "analysis/tempo/BeatwrightForce4Fallback.h"
#include "analysis/tempo/BeatwrightGridPhase.h"
#include "analysis/tempo/BeatwrightMeterPathFit.h"
#include "analysis/tempo/BeatwrightOnsetSupport.h"
#include "analysis/tempo/BeatwrightPathChoice.h"
#include "analysis/tempo/BeatwrightPerformanceReport.h"
#include "analysis/tempo/BeatwrightPrecisionCalibration.h"
#include "analysis/tempo/BeatwrightPrecisionRegression.h"
#include "analysis/tempo/BeatwrightPulseEvidence.h"
#include "analysis/tempo/BeatwrightResultRisk.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"
#include "platform/MVCancellation.h"

namespace {

using Clock = std::chrono::steady_clock;

// The confidence of a result whose risk was raised above the grid's own rule: just under the
// low-risk bound.
constexpr double kDoubtedConfidence = 0.81;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One engine run at a time: runs reset and read the process-wide stage profiler.
std::mutex& engineLock()
{
    static std::mutex lock;
    return lock;
}

void fail(MVError* error, int64_t code, const char* description)
{
    if (error != nullptr) {
        *error = MVError(BeatwrightErrorDomain, code, description);
    }
}

// Calibrates a path's fit. Calibration may move the reading to another tempo layer after the grid
// fit judged its octave; the new reading is then judged once more: when the onsets say it took
// every other beat, the grid's candidate at twice its tempo is calibrated and taken instead. On a
// soft pulse whose period the grid searched (`searchedSoftPulse`) the reading keeps its tempo layer.
void calibrateReading(BeatwrightDecodedPCM* audio, BeatwrightGlobalFitPtr& fit,
    const std::vector<BeatwrightGlobalFitPtr>& candidates, const BeatwrightJSON& configuration,
    const BeatwrightOnsetSupport& onsets, bool searchedSoftPulse)
{
    const double gridBPM = fit->bpm;
    if (searchedSoftPulse) {
        BeatwrightApplyPrecisionCalibrationWithinTempo(audio, fit.get(), configuration);
        return;
    }
    BeatwrightApplyPrecisionCalibration(audio, fit.get(), configuration);
    BeatwrightGlobalFitPtr faster = BeatwrightTwiceTheTempoAfterCalibration(gridBPM, *fit, candidates, &onsets);
    if (!faster) {
        return;
    }
    faster->hypothesisSummary = fit->hypothesisSummary;
    BeatwrightApplyPrecisionCalibration(audio, faster.get(), configuration);
    fit = std::move(faster);
}

double number(const BeatwrightJSON& d, const char* key, double fallback)
{
    const auto found = d.find(key);
    return found != d.end() && found->is_number() ? found->get<double>() : fallback;
}

} // namespace

std::vector<double> BeatwrightBeatGrid::beatTimes() const
{
    std::vector<double> times;
    if (!(intervalSeconds > 0.0) || !(analysedDuration > 0.0) || !std::isfinite(phaseSeconds)
        || !std::isfinite(analysedDuration) || analysedDuration / intervalSeconds > 1.0e7) {
        return times;
    }
    // The grid may be anchored anywhere: start at the first index whose time is not negative.
    const double first = std::ceil(-phaseSeconds / intervalSeconds);
    if (!(std::fabs(first) < 1.0e12)) {
        return times;
    }
    auto k = static_cast<int64_t>(first);
    while (phaseSeconds + static_cast<double>(k) * intervalSeconds < 0.0) {
        ++k;
    }
    while (phaseSeconds + static_cast<double>(k - 1) * intervalSeconds >= 0.0) {
        --k;
    }
    for (double t = phaseSeconds + static_cast<double>(k) * intervalSeconds; t < analysedDuration;
         t = phaseSeconds + static_cast<double>(++k) * intervalSeconds) {
        times.push_back(t);
    }
    return times;
}

const std::string& BeatwrightAnalyzer::algorithmVersion()
{
    // Never destroyed: cache lookups on worker threads may still ask for it while the process exits.
    static const std::string& version = *new std::string("beatwright-gridfit-v1.17-pulse");
    return version;
}

std::optional<BeatwrightJSON> BeatwrightAnalyzer::analyzeFileURL(
    const std::optional<MVURL>& url, int64_t preferredMeter, const BeatwrightJSON* configuration, MVError* error)
{
    return beatwright_analyzeFileURL(url, preferredMeter, configuration, nullptr, 1, 1, error);
}

std::optional<BeatwrightJSON> BeatwrightAnalyzer::analyzeFileURL(const std::optional<MVURL>& url,
    int64_t preferredMeter, const BeatwrightJSON* configuration, const BeatwrightProgressHandler& progressHandler,
    MVError* error, BeatwrightBeatGrid* grid)
{
    return beatwright_analyzeFileURL(url, preferredMeter, configuration, progressHandler, 1, 1, error, grid);
}

std::optional<BeatwrightJSON> BeatwrightAnalyzer::beatwright_analyzeFileURL(const std::optional<MVURL>& url,
    int64_t preferredMeter, const BeatwrightJSON* callerConfiguration, const BeatwrightProgressHandler& progressHandler,
    uint64_t currentFileIndex, uint64_t totalFiles, MVError* error, BeatwrightBeatGrid* grid)
{
    // 1. Input.
    if (!url || !url->isFileURL()) {
        fail(error, BeatwrightErrorInvalidInput, "无效的 BPM 分析文件路径。");
        return std::nullopt;
    }
    std::lock_guard<std::mutex> runGuard(engineLock());

    // 2, 3. Configuration and progress.
    const BeatwrightJSON configuration = BeatwrightMergedConfiguration(
        defaultConfiguration(), callerConfiguration != nullptr ? *callerConfiguration : BeatwrightJSON::object());
    std::optional<BeatwrightProgressContext> context;
    if (progressHandler) {
        context = BeatwrightProgressContext{progressHandler, url, currentFileIndex, totalFiles};
    }
    const BeatwrightProgressContext* progress = context ? &*context : nullptr;
    const int64_t supported = preferredMeter < 0
        ? 0
        : static_cast<int64_t>(BeatwrightSupportedMeter(static_cast<uint64_t>(preferredMeter)));

    // 4. A fresh run.
    MVBPMProfileResetSession();
    BeatwrightJSON timings = BeatwrightJSON::object();
    BeatwrightJSON counters = BeatwrightJSON::object();
    const Clock::time_point runStart = Clock::now();

    // 5. Decode.
    BeatwrightEmitProgressStage(progress, "decode");
    Clock::time_point stageStart = Clock::now();
    auto decoded = BeatwrightDecodeAnalysisPCM(*url);
    BeatwrightAccumulateTiming(&timings, BeatwrightPerformanceStageDecode(), secondsSince(stageStart));
    if (!decoded.ok()) {
        if (error != nullptr) {
            *error = decoded.error();
        }
        return std::nullopt;
    }
    BeatwrightDecodedPCM& audio = *decoded.value();
    BeatwrightNoteDecodeCounters(audio, counters);

    // 6. Segments and routes.
    // The normalised mono signal is made once and kept for the fallback pass and the onset curve.
    // Nothing reads the decoded mono samples raw after this, so they are normalised where they
    // lie: a copy would be as large again in fresh pages (17 MB for three minutes).
    std::vector<float> normalizedMono = std::move(audio.monoPCMData);
    audio.monoPCMData = std::vector<float>();
    const auto segments = BeatwrightBuildPreparedSegments(
        audio, configuration, progress, &timings, &counters, error, &normalizedMono, true);
    if (!segments || segments->empty()) {
        return std::nullopt;
    }

    // 7. The four-beat path. The onset envelope of the whole track judges related readings.
    BeatwrightEmitProgressStage(progress, "meter-path-evaluation");
    BeatwrightSegmentList tracked4 = BeatwrightResolveTrackingSegments(*segments, 4, progress);
    stageStart = Clock::now();
    const std::vector<float>& analysedMono = normalizedMono.empty() ? audio.monoPCMData : normalizedMono;
    // Whether there is a pulse at all: a grid is always found, even in noise.
    BeatwrightPulseEvidence pulse = BeatwrightMeasurePulse(analysedMono, 22050.0);
    BeatwrightOnsetSupport onsets(analysedMono, 22050.0);
    onsets.setDominantPulseBPM(pulse.periodBPM);
    // The candidate fits stay until calibration has judged the path's reading.
    std::vector<BeatwrightGlobalFitPtr> candidates4;
    // A soft pulse's period is searched by the grid fit when the segments' readings miss it.
    const double softPulseBPM = BeatwrightSoftPulseSearchedBPM(pulse);
    BeatwrightGlobalFitPtr fit4
        = BeatwrightEvaluateMeterPath(tracked4, 4, configuration, &onsets, &candidates4, softPulseBPM);
    BeatwrightAccumulateTiming(&timings, BeatwrightPerformanceStageGlobalAggregation(), secondsSince(stageStart));
    if (!fit4) {
        fail(error, BeatwrightErrorNoGrid, "4 拍路径未能形成可靠全曲 beat lattice。");
        return std::nullopt;
    }

    // 8. The force-4 fallback pass.
    MVThrowIfCancellationRequested();
    if (BeatwrightShouldRunForce4Fallback(fit4.get(), preferredMeter, configuration)) {
        counters["force4FallbackTried"] = int64_t{1};
        const BeatwrightJSON fallbackConfiguration = BeatwrightForce4FallbackConfiguration(configuration);
        MVError ignored;
        const auto fallbackSegments = BeatwrightBuildPreparedSegments(
            audio, fallbackConfiguration, nullptr, &timings, &counters, &ignored, &normalizedMono);
        if (fallbackSegments && !fallbackSegments->empty()) {
            BeatwrightSegmentList fallbackTracked = BeatwrightResolveTrackingSegments(*fallbackSegments, 4, nullptr);
            if (!fallbackTracked.empty()) {
                stageStart = Clock::now();
                std::vector<BeatwrightGlobalFitPtr> fallbackCandidates;
                BeatwrightGlobalFitPtr fallbackFit = BeatwrightEvaluateMeterPath(
                    fallbackTracked, 4, fallbackConfiguration, &onsets, &fallbackCandidates, softPulseBPM);
                BeatwrightAccumulateTiming(
                    &timings, BeatwrightPerformanceStageGlobalAggregation(), secondsSince(stageStart));
                if (BeatwrightShouldUseFallbackForce4(fit4.get(), fallbackFit.get())) {
                    fit4 = fallbackFit;
                    candidates4 = std::move(fallbackCandidates);
                    tracked4 = std::move(fallbackTracked);
                    counters["force4FallbackUsed"] = int64_t{1};
                }
            }
        }
    }

    // 9. Precision calibration of the four-beat fit.
    MVThrowIfCancellationRequested();
    const bool calibrate = BeatwrightConfigurationBool(configuration, "precisionCalibrationEnabled", true);
    if (calibrate && !audio.precisionOnsetCurveData && !normalizedMono.empty()) {
        audio.precisionOnsetCurveData = BeatwrightPrecisionOnsetCurveFromNormalized(std::move(normalizedMono));
    }
    normalizedMono = std::vector<float>();
    if (calibrate) {
        calibrateReading(&audio, fit4, candidates4, configuration, onsets, softPulseBPM > 0.0);
    }
    candidates4 = {};

    // 10. The three-beat path, from the main pass's segments.
    MVThrowIfCancellationRequested();
    BeatwrightGlobalFitPtr fit3;
    BeatwrightSegmentList tracked3;
    if (preferredMeter != 4) {
        tracked3 = BeatwrightResolveTrackingSegments(*segments, 3, nullptr);
        if (!tracked3.empty()) {
            stageStart = Clock::now();
            std::vector<BeatwrightGlobalFitPtr> candidates3;
            fit3 = BeatwrightEvaluateMeterPath(tracked3, 3, configuration, &onsets, &candidates3, softPulseBPM);
            BeatwrightAccumulateTiming(
                &timings, BeatwrightPerformanceStageGlobalAggregation(), secondsSince(stageStart));
            if (calibrate && fit3) {
                calibrateReading(&audio, fit3, candidates3, configuration, onsets, softPulseBPM > 0.0);
            }
        }
    }

    // 11. Same-tempo calibration.
    if (fit3) {
        BeatwrightApplySharedSameTempoCalibration(fit4.get(), fit3.get());
    }

    // 12. Path choice.
    MVThrowIfCancellationRequested();
    bool chooseThree = false;
    if (fit3) {
        if (supported == 3) {
            chooseThree = true;
        } else if (supported == 0) {
            chooseThree = BeatwrightReportThreeBeatPath(fit4.get(), fit3.get(), 0, configuration, &onsets);
        }
    }
    BeatwrightGlobalFit& chosen = chooseThree ? *fit3 : *fit4;

    // A soft pulse is a pulse when the reported grid beats at its period; it never makes a safe
    // tempo, the attacks being too soft for the grid's figures to be sure of the beat.
    const bool softPulse = !pulse.hasPulse && BeatwrightPulseConfirmedByGrid(pulse, chosen.bpm);
    pulse.hasPulse = pulse.hasPulse || softPulse;
    // The grid's figures alone call a beat without onsets under it, or one with an equally good
    // rival at a related tempo, safe; such a risk is raised, and the confidence comes down below
    // the low-risk bound with it, so that the two tell the same story.
    const std::string gridRisk = BeatwrightRiskLevel(chosen.confidence, chosen.globalGridResidual);
    std::string riskLevel = pulse.hasPulse ? BeatwrightResultRiskLevel(chosen, &onsets) : "high";
    if (softPulse && riskLevel == "low") {
        riskLevel = "medium";
    }
    if (riskLevel != gridRisk) {
        chosen.confidence = std::min(chosen.confidence, kDoubtedConfidence);
    }
    const BeatwrightSegmentList& chosenSegments = chooseThree ? tracked3 : tracked4;

    // 13. Diagnostics.
    BeatwrightEmitProgressStage(progress, "global-aggregation");
    stageStart = Clock::now();
    BeatwrightJSON segmentDiagnostics = BeatwrightBuildSegmentDiagnostics(chosenSegments, &chosen);
    BeatwrightJSON drift = BeatwrightTempoDriftDiagnostics(segmentDiagnostics, &chosen);
    BeatwrightAccumulateTiming(&timings, BeatwrightPerformanceStageGlobalAggregation(), secondsSince(stageStart));

    // 14. Finalize.
    BeatwrightEmitProgressStage(progress, "finalize");
    const Clock::time_point exportStart = Clock::now();
    BeatwrightJSON paths = BeatwrightJSON::object();
    paths["auto"] = BeatwrightSerializeFit(&chosen, chosen.meterNumerator);
    paths["force4"] = BeatwrightSerializeFit(fit4.get(), 4);
    paths["force3"] = BeatwrightSerializeFit(fit3.get(), 3);
    const BeatwrightJSON snapshot = BeatwrightProfileSnapshot();
    BeatwrightAccumulateProfilerTimings(&timings, &snapshot);
    BeatwrightAccumulateTiming(&timings, BeatwrightPerformanceStageResultExport(), secondsSince(exportStart));
    counters["decodeCacheHit"] = BeatwrightProfileEntryExtraCount(&snapshot, "decode_cache_hit");
    counters["trackedMeters"] = int64_t{preferredMeter == 4 ? 1 : 2};
    counters["fileTotalWallSeconds"] = secondsSince(runStart);
    BeatwrightJSON performance = BeatwrightPerformanceReport(&timings, &snapshot, &counters);

    BeatwrightJSON r = BeatwrightJSON::object();
    r["filePath"] = url->path();
    r["fileName"] = url->lastPathComponent();
    r["algorithmVersion"] = algorithmVersion();
    r["analysisMode"] = supported == 4 ? "force4" : (supported == 3 ? "force3" : "auto");
    r["preferredMeter"] = supported;
    r["bpm"] = chosen.bpm;
    r["bpmDisplay"] = BeatwrightFormatOneDecimal(chosen.bpm);
    r["detectedMeter"] = BeatwrightMeterString(chosen.meterNumerator);
    r["confidence"] = chosen.confidence;
    r["beatConfidence"] = chosen.beatConfidence;
    r["meterConfidence"] = chosen.meterConfidence;
    r["riskLevel"] = riskLevel;
    r["supportRatio"] = chosen.supportRatio;
    r["globalGridResidual"] = chosen.globalGridResidual;
    BeatwrightJSON residuals = BeatwrightJSON::array();
    for (double value : chosen.beatResidualsMilliseconds) {
        residuals.push_back(value);
    }
    r["beatResidualsMilliseconds"] = std::move(residuals);
    r["beatResidualStats"]
        = {{"meanMilliseconds", chosen.beatMeanErrorMilliseconds}, {"maxMilliseconds", chosen.beatMaxErrorMilliseconds},
            {"fitRSquared", chosen.fitRSquared}, {"effectiveBeatCount", chosen.effectiveBeatCount}};
    r["segmentDiagnostics"] = std::move(segmentDiagnostics);
    r["tempoDriftSuspected"]
        = drift.contains("suspected") && drift["suspected"].is_boolean() ? drift["suspected"].get<bool>() : false;
    if (drift.contains("score") && drift["score"].is_number()) {
        r["tempoDriftScore"] = number(drift, "score", 0.0);
    } else {
        r["tempoDriftScore"] = int64_t{0};
    }
    r["tempoDriftReason"]
        = drift.contains("reason") && drift["reason"].is_string() ? drift["reason"].get<std::string>() : "none";
    r["tempoDriftMessage"]
        = drift.contains("message") && drift["message"].is_string() ? drift["message"].get<std::string>() : "";
    r["tempoDriftDiagnostics"] = std::move(drift);
    BeatwrightJSON hypotheses = BeatwrightJSON::array();
    for (const auto& entry : chosen.hypothesisSummary) {
        hypotheses.push_back(entry);
    }
    r["hypotheses"] = std::move(hypotheses);
    r["performance"] = std::move(performance);
    r["paths"] = std::move(paths);
    r["pathSelection"] = {{"selectedMeterPath", BeatwrightMeterString(chosen.meterNumerator)},
        {"autoUsedTripletPath", int64_t{chooseThree ? 1 : 0}}};
    r["pulseEvidence"] = {{"measured", pulse.measured}, {"transientShare", pulse.transientShare},
        {"transientPeak", pulse.transientPeak}, {"periodicity", pulse.periodicity}, {"periodBPM", pulse.periodBPM},
        {"softPulse", pulse.softPulse}, {"hasPulse", pulse.hasPulse}};
    if (grid != nullptr) {
        double phase = chosen.phaseSeconds;
        if (audio.precisionOnsetCurveData) {
            const std::vector<float>& curve = *audio.precisionOnsetCurveData;
            phase = BeatwrightOnsetAlignedGridPhase(
                curve.data(), curve.size(), 22050.0, phase, chosen.intervalSeconds, audio.duration);
        }
        *grid = BeatwrightBeatGrid{phase, chosen.intervalSeconds, audio.duration};
    }
    return r;
}
