#pragma once

// Segment preparation: the rhythmic segments of a track, each looked at along up to four
// analysis routes (mono or mid/side signal, core or enhanced analysis), with rhythm features and
// tempo candidates per route; the costly enhanced routes go only to the segments whose core
// routes are weakest or most ambiguous. Then beat tracking of every prepared route for one meter
// path, with a base score per tracked route.
//
// The records are mutable, filled field by field and confined to the one analysis that made
// them; once a list is returned, later stages only read it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/rhythm/MVRhythmicSegment.h"
#include "analysis/rhythm/MVSegmentBeatTrackingResult.h"
#include "analysis/rhythm/MVSegmentRhythmFeatures.h"
#include "analysis/rhythm/MVSegmentTempoCandidate.h"
#include "analysis/rhythm/MVSegmentTrackerPhaseMemo.h"
#include "analysis/tempo/BeatwrightDecodedPCM.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightProgress.h"
#include "platform/MVError.h"

// One route of one segment.
struct BeatwrightRouteEvaluation {
    MVRhythmicSegmentPtr segment;
    std::string routeName;
    MVSegmentRhythmFeaturesPtr features; // none until the features phase succeeds
    MVSegmentTempoCandidateSetPtr candidateSet; // none until the candidate phase succeeds
    MVSegmentBeatTrackingResultPtr trackingResult; // only on tracked evaluations
    double baseScore = 0.0;
    // The tracker's phases of these features, shared by the meter paths that track the route.
    std::shared_ptr<MVSegmentTrackerPhaseMemo> phaseMemo;
};
using BeatwrightRouteEvaluationPtr = std::shared_ptr<BeatwrightRouteEvaluation>;

// One segment with its routes, always in the order mono-core, midside-core, mono-enhanced,
// midside-enhanced as far as present.
struct BeatwrightSegmentEvaluation {
    MVRhythmicSegmentPtr segment;
    std::vector<BeatwrightRouteEvaluationPtr> routes;
};
using BeatwrightSegmentEvaluationPtr = std::shared_ptr<BeatwrightSegmentEvaluation>;
using BeatwrightSegmentList = std::vector<BeatwrightSegmentEvaluationPtr>;

// "midside" for a name beginning with "midside-", else "mono".
std::string BeatwrightRouteKind(std::string_view routeName);
// True for a name ending with "enhanced".
bool BeatwrightRouteEnhanced(std::string_view routeName);

// Side RMS over mid RMS of the first two channels; 0 without frames, data or a second channel.
double BeatwrightSegmentStereoSpread(const float* interleaved, uint64_t frameCount, uint64_t channelCount);

// With two or more candidates: clamp(|c1 − c2 local confidence| / 0.18); else 1.
double BeatwrightCandidateMargin(const MVSegmentTempoCandidateSet* candidateSet);
// How clearly the route's best candidate and features show a beat; 0 without features or candidates.
double BeatwrightPreparedRouteSignalQuality(const BeatwrightRouteEvaluation& route);
// Two nearly equally confident first candidates (≤ threshold apart) of different families (> 2 BPM).
bool BeatwrightPreparedRouteAmbiguous(const BeatwrightRouteEvaluation& route, double threshold);
double BeatwrightEnhancementNeedScore(
    bool ambiguous, bool deep, const MVRhythmicSegment& segment, double signalQuality, double stereoSpread);

// The normalised signal the routes read. The mono signal is whole (the segment selector reads
// the whole track); the stereo signal is kept only for the selected segments spread widely
// enough for a mid/side route, normalised per channel over the whole track in streaming passes.
struct BeatwrightRouteSignals {
    const float* mono = nullptr;
    uint64_t monoCount = 0;
    uint64_t stereoChannelCount = 0;
    // Segment index → the segment's interleaved frames (from its first frame, as many as the
    // track holds, at most the segment's length).
    std::vector<std::pair<uint64_t, std::vector<float>>> segmentStereo;

    const std::vector<float>* stereoFor(uint64_t segmentIndex) const;
};

// Runs the features phase (`featuresPhase` true) or the candidate phase over every route that
// lacks its result; routes that fail are dropped, routes with the result pass unchanged.
void BeatwrightPrepareRoutesForSegments(
    BeatwrightSegmentList& segments, const BeatwrightRouteSignals& signals, bool featuresPhase);

// The prepared segments (every route with features and candidates), or none when no segment was
// selected or none kept a route with candidates. The selector's error goes into `error` when
// given; nothing else writes it.
// `normalizedMono`, when given, carries the normalised mono signal between passes: empty on the
// way in, it receives the one this pass made; filled, it is used instead of normalising again
// (and handed back). With `monoHandedRaw`, what it holds on the way in is the record's mono
// signal itself, taken by a caller that reads it raw no more: it is normalised where it lies
// instead of in a copy of audio.monoPCMData.
std::optional<BeatwrightSegmentList> BeatwrightBuildPreparedSegments(const BeatwrightDecodedPCM& audio,
    const BeatwrightJSON& configuration, const BeatwrightProgressContext* progress, BeatwrightJSON* timings,
    BeatwrightJSON* counters, MVError* error = nullptr, std::vector<float>* normalizedMono = nullptr,
    bool monoHandedRaw = false);

// Beat tracking of every prepared route for the meter path; new records, the prepared list is
// left untouched. Routes the tracker cannot follow and segments left without routes are left out.
BeatwrightSegmentList BeatwrightResolveTrackingSegments(
    const BeatwrightSegmentList& prepared, int64_t meterNumerator, const BeatwrightProgressContext* progress);

// The base score of a tracked route, 0..1 (0 without a tracking result or features).
double BeatwrightRouteBaseScore(const BeatwrightRouteEvaluation& route);

// One pass of the streaming per-channel normalisation of interleaved frames, the same values
// BeatwrightNormalizeFloatBuffer gives a channel gathered into its own buffer: `ranges` are
// (first frame, frame count) pairs, each written into its own interleaved output buffer.
void BeatwrightNormalizeStereoRanges(const float* interleaved, uint64_t frameCount, uint64_t channelCount,
    const std::vector<std::pair<uint64_t, uint64_t>>& ranges, std::vector<std::vector<float>>& outputs);
