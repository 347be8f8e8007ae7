#pragma once

// Hand-made engine records for the grid-fit tests: segments, candidates, tracked routes and
// activation curves with a spike on every beat.

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/tempo/BeatwrightGridRecords.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

namespace BeatwrightGridTest {

inline constexpr double kFrameRate = 22050.0 / 128.0;

inline MVRhythmicSegmentPtr segment(uint64_t index, double startTime, double duration, double suitability = 0.8)
{
    return MVRhythmicSegment::create(index, static_cast<uint64_t>(startTime * 22050.0),
        static_cast<uint64_t>(duration * 22050.0), startTime, duration, suitability, 0.5, 0.5, 0.5);
}

inline MVSegmentTempoCandidatePtr candidate(
    double bpm, double canonical = 0.0, double local = 0.8, std::vector<double> hints = {}, double support = 0.8)
{
    return MVSegmentTempoCandidate::create(bpm, canonical, support, local, {}, std::move(hints));
}

// An activation curve of `duration` seconds at the feature frame rate: 1 on the frame nearest
// each beat at phase + k × interval (segment time), `floor` elsewhere.
inline std::vector<float> beatCurve(double duration, double interval, double phase, float floor = 0.0f)
{
    const auto frames = static_cast<size_t>(std::llround(duration * kFrameRate));
    std::vector<float> curve(frames, floor);
    for (double t = phase; t < duration; t += interval) {
        const auto frame = static_cast<size_t>(std::llround(t * kFrameRate));
        if (frame < frames) {
            curve[frame] = 1.0f;
        }
    }
    return curve;
}

inline MVSegmentRhythmFeaturesPtr features(
    const MVRhythmicSegmentPtr& seg, std::vector<float> activation, double dominantBPM = 0.0)
{
    std::vector<float> accent = activation;
    return MVSegmentRhythmFeatures::create(
        seg, kFrameRate, {}, std::move(activation), std::move(accent), {}, {}, 0.5, 0.8, dominantBPM, 0.8);
}

struct RouteSpec {
    double trackedBPM = 120.0;
    double baseScore = 0.7;
    double totalConfidence = 0.8;
    double ambiguity = 0.0;
    MVSegmentTempoCandidatePtr source;
    std::vector<double> beatTimes;
    std::vector<float> activation;
    double dominantBPM = 0.0;
    const char* name = "mono-core";
};

inline BeatwrightRouteEvaluationPtr route(const MVRhythmicSegmentPtr& seg, const RouteSpec& spec)
{
    auto r = std::make_shared<BeatwrightRouteEvaluation>();
    r->segment = seg;
    r->routeName = spec.name;
    r->features = features(seg, spec.activation, spec.dominantBPM);
    r->candidateSet = MVSegmentTempoCandidateSet::create({spec.source ? spec.source : candidate(spec.trackedBPM)});
    r->trackingResult = MVSegmentBeatTrackingResult::create(spec.trackedBPM, 0.8, 0.7, spec.ambiguity,
        spec.totalConfidence, 4, 0.5, spec.beatTimes, spec.source ? spec.source : candidate(spec.trackedBPM));
    r->baseScore = spec.baseScore;
    return r;
}

inline BeatwrightSegmentEvaluationPtr segmentWith(
    const MVRhythmicSegmentPtr& seg, std::vector<BeatwrightRouteEvaluationPtr> routes)
{
    auto s = std::make_shared<BeatwrightSegmentEvaluation>();
    s->segment = seg;
    s->routes = std::move(routes);
    return s;
}

// A track of `count` segments of `duration` seconds, one every `spacing` seconds, each with one
// route whose activation has a spike on every beat of a grid at `bpm` from file time 0.
inline BeatwrightSegmentList clickSegments(
    double bpm, size_t count = 4, double duration = 10.0, double spacing = 12.0, double baseScore = 0.7)
{
    BeatwrightSegmentList list;
    const double interval = 60.0 / bpm;
    for (size_t i = 0; i < count; ++i) {
        const double start = static_cast<double>(i) * spacing;
        const double firstBeat = std::ceil(start / interval - 1e-9) * interval - start;
        RouteSpec spec;
        spec.trackedBPM = bpm;
        spec.baseScore = baseScore;
        spec.activation = beatCurve(duration, interval, firstBeat);
        for (double t = firstBeat; t < duration; t += interval) {
            spec.beatTimes.push_back(t);
        }
        auto seg = segment(i, start, duration);
        list.push_back(segmentWith(seg, {route(seg, spec)}));
    }
    return list;
}

} // namespace BeatwrightGridTest
