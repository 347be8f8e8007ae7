#pragma once

// The numeric toolkit of precision tempo calibration: a per-sample onset curve of the analysis
// audio (built once per record and kept on it), the refined time of the strongest onset near an
// expected beat, a weighted median, and the robust weighted line of beat time against beat index
// whose outcome is a precision result.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/tempo/BeatwrightDecodedPCM.h"
#include "analysis/tempo/BeatwrightJSON.h"

// A fitted beat grid as a keyed record: "intervalSeconds", "phaseSeconds", "residualSeconds",
// "beatResidualsMilliseconds", "beatMeanErrorMilliseconds", "beatMaxErrorMilliseconds",
// "fitRSquared", "effectiveBeatCount", and from the producers "bpm", "coverage", "meanPeak",
// "precisionSource". Never changed once made.
using BeatwrightPrecisionResult = std::shared_ptr<const BeatwrightJSON>;

// A numeric field of a result; 0 when the result or the field is absent or not a number.
double BeatwrightPrecisionNumber(const BeatwrightPrecisionResult& result, std::string_view key);

// The onset curve of the record's mono samples (one value per sample, peak 1), built on the first
// request in a single working buffer and stored on the record; later requests return it.
const std::vector<float>& BeatwrightPrecisionOnsetCurveData(BeatwrightDecodedPCM& decoded);
// The same curve from mono samples already normalised (BeatwrightNormalizeFloatBuffer), built in
// their buffer.
std::vector<float> BeatwrightPrecisionOnsetCurveFromNormalized(std::vector<float> normalizedMono);

// The weighted median of finite values with weights above the epsilon; 0 when there are none.
double BeatwrightWeightedMedianFromArrays(const double* values, const double* weights, uint64_t count);

// The time (seconds) of the strongest onset within `halfWindow` of `expectedTime`, refined to a
// fraction of a sample; the interpolated activation there goes to `activation` (0 when the window
// holds no sample). The expected time itself when nothing can be searched.
double BeatwrightPrecisionRefinedOnsetTime(
    const float* curve, uint64_t count, double sampleRate, double expectedTime, double halfWindow, double* activation);

// A weighted least-squares line (negative weights count 0); false for fewer than 4 points, no
// weight, no spread of x, or a slope that is not finite and positive. Outputs written on success.
bool BeatwrightSolveWeightedLineFromArrays(
    const double* x, const double* y, const double* w, uint64_t count, double* slope, double* intercept);

// The robust line (four Cauchy-weighted passes) through at least 6 points; none when no line can
// be fitted or fewer than 6 points keep a weight. `intervalGuess` only sets the scale floors.
BeatwrightPrecisionResult BeatwrightPrecisionRegressionFromPoints(const std::vector<double>& indices,
    const std::vector<double>& times, const std::vector<double>& weights, double intervalGuess);

// The same line as figures, before it becomes a result: a search that fits many lines and keeps
// few makes a result only of those it keeps. The vectors are working room, reused from one fit
// to the next; `weights` ends as the points' final weights (0 for a point left out).
struct BeatwrightPrecisionLine {
    double slope = 0.0;
    double intercept = 0.0;
    double residualSeconds = 0.0;
    double total = 0.0;
    double sse = 0.0;
    double sae = 0.0;
    double sst = 0.0;
    double maxAbs = 0.0;
    int64_t kept = 0;
    std::vector<double> weights;
    std::vector<double> residuals;
    std::vector<double> sorted;
    std::vector<double> scratch;
};
// The value std::nth_element would put at index n / 2 of `values` (0 for none), found with
// `scratch` as working room; `values` is left in some order.
double BeatwrightPrecisionMiddleValue(std::vector<double>& values, std::vector<double>& scratch);
// False where BeatwrightPrecisionRegressionFromPoints gives none (`count` points of each array).
bool BeatwrightPrecisionRobustLine(const double* indices, const double* times, const double* weights, size_t count,
    double intervalGuess, BeatwrightPrecisionLine& line);
// The result of a line the robust fit made from these points (the caller may add its fields).
std::shared_ptr<BeatwrightJSON> BeatwrightPrecisionResultFromLine(
    const BeatwrightPrecisionLine& line, const double* indices, const double* times);
