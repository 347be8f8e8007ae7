#pragma once

// The records of the whole-track grid fit: how one route supports a hypothetical beat grid, and
// the fitted grid of one meter path. Mutable, filled field by field, confined to the analysis
// that made them. Arrays are held by value (copied when set); the route, the meter resolution
// and the selected supports are shared references.

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/rhythm/MVSegmentMeterResolver.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

struct BeatwrightRouteGridSupport {
    BeatwrightRouteEvaluationPtr route;
    std::vector<double> beatTimesRelativeData; // seconds from the segment start
    std::vector<double> beatTimesAbsoluteData; // seconds from the file start
    std::vector<int64_t> beatIndicesData; // grid index k: beat k at phase + k × interval
    std::vector<float> beatWeightsData; // activation of each matched beat, 0..1
    double beatFit = 0.0;
    double intervalStability = 0.0;
    double coverage = 0.0;
    double residualSeconds = 0.0;
    double supportScore = 0.0;
    int64_t expectedBeatCount = 0;
    MVSegmentMeterResolutionPtr meterResolution;
};
using BeatwrightRouteGridSupportPtr = std::shared_ptr<BeatwrightRouteGridSupport>;

struct BeatwrightGlobalFit {
    double bpm = 0.0;
    double intervalSeconds = 0.0;
    double phaseSeconds = 0.0;
    double residualSeconds = 0.0;
    double globalGridResidual = 0.0;
    double score = 0.0;
    double confidence = 0.0;
    double beatConfidence = 0.0;
    double meterConfidence = 0.0;
    double supportRatio = 0.0;
    double sourceAnchorAlignment = 0.0;
    int64_t meterNumerator = 0;
    std::vector<BeatwrightRouteGridSupportPtr> selectedSupports;
    // The best candidate fits of the path, highest "score" first, ten keys each.
    std::vector<BeatwrightJSON> hypothesisSummary;
    std::vector<double> beatResidualsMilliseconds;
    double beatMeanErrorMilliseconds = 0.0;
    double beatMaxErrorMilliseconds = 0.0;
    double fitRSquared = 0.0;
    int64_t effectiveBeatCount = 0;
};
using BeatwrightGlobalFitPtr = std::shared_ptr<BeatwrightGlobalFit>;

// The summary entry of a candidate fit searched from `seedBPM`: "seedBPM", "bpm", "score",
// "globalGridResidual", "supportRatio", "beatConfidence", "meterConfidence",
// "sourceAnchorAlignment", "selectedSupportCount", "meter".
BeatwrightJSON BeatwrightHypothesisSummaryEntry(const BeatwrightGlobalFit& fit, double seedBPM);
