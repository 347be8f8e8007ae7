/*
 * Turns decoded audio into analysed routes, each pairing one rhythmic segment with a mono or
 * mid/side view of its signal, in a core or enhanced variant. Every selected segment first gets
 * the core routes it qualifies for; their signal quality and ambiguity then decide which segments
 * also get enhanced ones. Routes that yield no features or no tempo candidates drop out on the
 * way. Beat tracking is a separate later step that takes the prepared list and returns scored
 * copies, so preparation must come first.
 */
#include "analysis/tempo/BeatwrightSegmentRoutes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include "analysis/rhythm/MVMidSideRhythmExtractor.h"
#include "analysis/rhythm/MVMultiBandRhythmExtractor.h"
#include "analysis/rhythm/MVRhythmicSegmentSelector.h"
#include "analysis/rhythm/MVSegmentBeatTracker.h"
#include "analysis/rhythm/MVSegmentTempoCandidateExtractor.h"
#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightPerformanceReport.h"
#include "analysis/tempo/BeatwrightStreamingNormalization.h"
#include "platform/MVCancellation.h"
#include "platform/MVHugePages.h"

namespace {

// Floor for the mid level in the stereo spread, so that a signal without any mid part does not
// divide by zero.
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kSampleRate = 22050.0;

const char* const kMonoCore = "mono-core";
const char* const kMidSideCore = "midside-core";
const char* const kMonoEnhanced = "mono-enhanced";
const char* const kMidSideEnhanced = "midside-enhanced";

BeatwrightRouteEvaluationPtr newRoute(const MVRhythmicSegmentPtr& segment, const std::string& name)
{
    auto route = std::make_shared<BeatwrightRouteEvaluation>();
    route->segment = segment;
    route->routeName = name;
    return route;
}

// Does nothing without a counter object. A null JSON value becomes an object first, while any
// other non-object is left as it is. With `accumulate` the value is added to a number already
// there (3 and 1 give 4), a fractional one being truncated first; otherwise the old value is
// overwritten.
void addCounter(BeatwrightJSON* counters, const char* key, int64_t value, bool accumulate)
{
    if (counters == nullptr) {
        return;
    }
    if (counters->is_null()) {
        *counters = BeatwrightJSON::object();
    }
    if (!counters->is_object()) {
        return;
    }
    int64_t base = 0;
    if (accumulate) {
        const auto found = counters->find(key);
        if (found != counters->end() && found->is_number()) {
            base = found->is_number_float() ? static_cast<int64_t>(found->get<double>()) : found->get<int64_t>();
        }
    }
    (*counters)[key] = base + value;
}

struct EnhancementCandidate {
    uint64_t index;
    double score;
};

} // namespace

// Only the prefix "midside-" selects the mid/side extractor; every other name, an unknown or empty
// one included, counts as mono.
std::string BeatwrightRouteKind(std::string_view routeName)
{
    return routeName.substr(0, 8) == "midside-" ? "midside" : "mono";
}

bool BeatwrightRouteEnhanced(std::string_view routeName)
{
    constexpr std::string_view suffix = "enhanced";
    // The length is tested first because for a shorter name the subtraction would wrap around and
    // substr would throw.
    return routeName.size() >= suffix.size() && routeName.substr(routeName.size() - suffix.size()) == suffix;
}

// Ratio of the side RMS to the mid RMS over the first two channels; further channels are ignored.
// Equal channels give 0, sound in one channel only gives 1 (side and mid are both half the
// signal), and channels in opposite phase give a huge value because only the floor is left below
// the line. Callers must therefore not expect a range of 0 to 1.
double BeatwrightSegmentStereoSpread(const float* x, uint64_t frameCount, uint64_t channelCount)
{
    if (x == nullptr || frameCount == 0 || channelCount < 2) {
        return 0.0;
    }
    double sideSum = 0.0;
    double midSum = 0.0;
    for (uint64_t i = 0; i < frameCount; ++i) {
        const float l = x[i * channelCount];
        const float r = x[i * channelCount + 1];
        const double side = 0.5 * static_cast<double>(l - r);
        const double mid = 0.5 * static_cast<double>(l + r);
        sideSum += side * side;
        midSum += mid * mid;
    }
    const double n = static_cast<double>(frameCount);
    return std::sqrt(sideSum / n) / std::max(std::sqrt(midSum / n), kEpsilon);
}

// How clearly the first two candidates are separated by local confidence: 0.80 against 0.71 gives
// 0.09 / 0.18 = 0.5, and a gap of 0.18 gives 1. A missing set or a single candidate also gives 1,
// since there is nothing to confuse it with.
double BeatwrightCandidateMargin(const MVSegmentTempoCandidateSet* set)
{
    if (set == nullptr || set->candidates().size() < 2) {
        return 1.0;
    }
    const auto& c = set->candidates();
    return BeatwrightClampUnit(std::fabs(c[0]->localConfidence() - c[1]->localConfidence()) / 0.18);
}

// Judges a route before any beat tracking, from its first candidate and its features. The weights
// add up to 1, so inputs between 0 and 1 stay in that range. A route still lacking features or
// candidates scores 0, which makes its segment look as needy as possible.
double BeatwrightPreparedRouteSignalQuality(const BeatwrightRouteEvaluation& route)
{
    if (!route.features || !route.candidateSet || route.candidateSet->candidates().empty()) {
        return 0.0;
    }
    const auto& c1 = route.candidateSet->candidates()[0];
    const auto& f = *route.features;
    const double suitability = route.segment ? route.segment->suitabilityScore() : 0.0;
    return BeatwrightClampUnit(0.34 * c1->localConfidence() + 0.26 * c1->supportConfidence()
        + 0.16 * f.periodicityStrength() + 0.10 * f.localTempoStability() + 0.08 * suitability
        + 0.06 * BeatwrightCandidateMargin(route.candidateSet.get()));
}

// Two conditions must hold together: the first two candidates are about equally confident, and
// their family tempos differ by more than 2 BPM. At a threshold of 0.08, confidences of 0.70 and
// 0.65 are ambiguous for 120 against 128 BPM but not for 120 against 121, where either choice
// leads to nearly the same tempo.
bool BeatwrightPreparedRouteAmbiguous(const BeatwrightRouteEvaluation& route, double threshold)
{
    if (!route.candidateSet || route.candidateSet->candidates().size() < 2) {
        return false;
    }
    const auto& c = route.candidateSet->candidates();
    return std::fabs(c[0]->localConfidence() - c[1]->localConfidence()) <= threshold
        && std::fabs(c[0]->familyCanonicalBPM() - c[1]->familyCanonicalBPM()) > 2.0;
}

double BeatwrightEnhancementNeedScore(
    bool ambiguous, bool deep, const MVRhythmicSegment& segment, double signalQuality, double stereoSpread)
{
    return 0.62 * (1.0 - BeatwrightClampUnit(signalQuality)) + (ambiguous ? 0.22 : 0.0) + (deep ? 0.10 : 0.0)
        + 0.04 * BeatwrightClampUnit(stereoSpread) + 0.02 * BeatwrightClampUnit(segment.suitabilityScore());
}

// Null when no frames were kept for the segment. The pointer refers into `segmentStereo`, so
// adding or erasing entries there invalidates it.
const std::vector<float>* BeatwrightRouteSignals::stereoFor(uint64_t segmentIndex) const
{
    for (const auto& entry : segmentStereo) {
        if (entry.first == segmentIndex) {
            return &entry.second;
        }
    }
    return nullptr;
}

void BeatwrightNormalizeStereoRanges(const float* x, uint64_t frameCount, uint64_t channelCount,
    const std::vector<std::pair<uint64_t, uint64_t>>& ranges, std::vector<std::vector<float>>& outputs)
{
    // Without input each range still gets an output of the size it would have had, filled with
    // zeros and cut at the end of the signal: with 100 frames of 2 channels, the range of 30
    // frames from frame 90 gives 20 zeros.
    if (x == nullptr || frameCount == 0 || channelCount == 0) {
        outputs.assign(ranges.size(), {});
        for (size_t r = 0; r < ranges.size(); ++r) {
            const uint64_t first = std::min(ranges[r].first, frameCount);
            outputs[r].assign(std::min(ranges[r].second, frameCount - first) * channelCount, 0.0f);
        }
        return;
    }
    const BeatwrightStereoNormalization measured
        = BeatwrightNormalizeMonoAndMeasureChannels(nullptr, 0, x, frameCount, channelCount);
    BeatwrightNormalizedChannelRanges(measured, x, ranges, outputs);
}

// Runs one of two phases over all routes, features first and then the candidates made from them. A
// route that already has the phase's result is kept without being computed again, so the function
// can be called again after new routes were added. A route whose extraction fails is removed, but
// its segment stays in the list even with no routes left; the caller has to drop it. Cancellation
// is checked before each route and leaves by an exception.
void BeatwrightPrepareRoutesForSegments(
    BeatwrightSegmentList& segments, const BeatwrightRouteSignals& signals, bool featuresPhase)
{
    for (auto& evaluation : segments) {
        std::vector<BeatwrightRouteEvaluationPtr> kept;
        for (auto& route : evaluation->routes) {
            MVThrowIfCancellationRequested();
            if (featuresPhase) {
                if (route->features) {
                    kept.push_back(route);
                    continue;
                }
                const auto& segment = route->segment;
                const bool enhanced = BeatwrightRouteEnhanced(route->routeName);
                MVSegmentRhythmFeaturesPtr features;
                MVError localError;
                std::string kind = BeatwrightRouteKind(route->routeName);
                std::transform(kind.begin(), kind.end(), kind.begin(),
                    [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; });
                // The two kinds address their audio differently. Mid/side frames were cut out per
                // segment and start at index 0, while the mono signal is one buffer for the whole
                // track and needs the segment's start added. Either route is dropped when its
                // buffer does not cover the whole segment.
                if (kind == "midside") {
                    const std::vector<float>* stereo = signals.stereoFor(segment->index());
                    const uint64_t channels = signals.stereoChannelCount;
                    if (stereo != nullptr && channels > 0 && stereo->size() / channels >= segment->sampleCount()) {
                        features = MVMidSideRhythmExtractor::extractFeatures(stereo->data(), segment->sampleCount(),
                            channels, kSampleRate, segment, enhanced, &localError);
                    }
                } else if (signals.mono != nullptr && segment->startSampleIndex() <= signals.monoCount
                    && segment->sampleCount() <= signals.monoCount - segment->startSampleIndex()) {
                    features = MVMultiBandRhythmExtractor::extractFeatures(signals.mono + segment->startSampleIndex(),
                        segment->sampleCount(), kSampleRate, segment, enhanced, &localError);
                }
                if (features) {
                    route->features = features;
                    kept.push_back(route);
                }
            } else {
                if (route->candidateSet) {
                    kept.push_back(route);
                    continue;
                }
                if (!route->features) {
                    continue;
                }
                auto set = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(route->features);
                if (set) {
                    route->candidateSet = set;
                    kept.push_back(route);
                }
            }
        }
        evaluation->routes = std::move(kept);
    }
}

std::optional<BeatwrightSegmentList> BeatwrightBuildPreparedSegments(const BeatwrightDecodedPCM& audio,
    const BeatwrightJSON& configuration, const BeatwrightProgressContext* progress, BeatwrightJSON* timings,
    BeatwrightJSON* counters, MVError* error, std::vector<float>* normalizedMono, bool monoHandedRaw)
{
    // 1. Normalised working copy of the mono signal (or the caller's, made earlier), in one
    // pass with the measuring of the stereo channels; the stereo signal follows once the
    // segments are known, so that only their frames are kept.
    const uint64_t channels = audio.stereoChannelCount;
    BeatwrightFrameReader stereoReader = audio.stereoFrames();
    const uint64_t stereoFrames = stereoReader.frameCount();
    std::vector<float> mono;
    // An empty vector that is not marked raw counts as a request for the signal: it is filled from
    // the decoded audio, normalised and handed back. A filled one is moved in, so no second copy
    // of the track is held, and only one marked raw still needs normalising.
    const bool handed = normalizedMono != nullptr && (monoHandedRaw || !normalizedMono->empty());
    const bool normalizedBefore = handed && !monoHandedRaw;
    if (handed) {
        mono = std::move(*normalizedMono);
    } else {
        MVReserveWithHugePages(mono, audio.monoPCMData.size());
        mono.assign(audio.monoPCMData.begin(), audio.monoPCMData.end());
    }
    const BeatwrightStereoNormalization stereoMeasure = BeatwrightNormalizeMonoAndMeasureChannels(
        normalizedBefore ? nullptr : mono.data(), mono.size(), stereoReader);
    // Handed back on every way out.
    struct GiveBack {
        std::vector<float>& mono;
        std::vector<float>* to;
        ~GiveBack()
        {
            if (to != nullptr) {
                *to = std::move(mono);
            }
        }
    } giveBack{mono, normalizedMono};

    // 2. Segment selection.
    BeatwrightEmitProgressStage(progress, "segment-selection");
    const auto selectionStart = std::chrono::steady_clock::now();
    const std::vector<MVRhythmicSegmentPtr> selected
        = MVRhythmicSegmentSelector::segmentsForSamples(mono.data(), mono.size(), kSampleRate, error);
    BeatwrightAccumulateTiming(timings, BeatwrightPerformanceStageSegmentSelection(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - selectionStart).count());
    // Only the selection above receives `error`; the later returns without a result leave it
    // untouched.
    if (selected.empty()) {
        return std::nullopt;
    }

    // 3. Settings.
    const std::vector<std::string> enabled = BeatwrightEnabledRoutes(configuration);
    const bool conditional = BeatwrightConfigurationBool(configuration, "conditionalEnhancementEnabled", true);
    // At least two segments count as deep, even when the setting is lower. The enhancement limit
    // below works differently: 0 or a negative value there means no limit.
    const int64_t deepLimit
        = std::max<int64_t>(2, BeatwrightConfigurationInteger(configuration, "deepAnalysisSegmentLimit", 4));
    const int64_t enhancementLimit = BeatwrightConfigurationInteger(configuration, "enhancementSegmentLimit", 4);
    const double qualityThreshold = BeatwrightConfigurationDouble(configuration, "coreSignalQualityThreshold", 0.72);
    const double weakThreshold = BeatwrightConfigurationDouble(configuration, "weakCoreSignalQualityThreshold", 0.56);
    const double ambiguityThreshold
        = BeatwrightConfigurationDouble(configuration, "coreSignalAmbiguityThreshold", 0.08);
    const double coreMinSpread = BeatwrightConfigurationDouble(configuration, "midsideCoreMinSpread", 0.14);
    const double enhancedMinSpread = BeatwrightConfigurationDouble(configuration, "midsideEnhancedMinSpread", 0.32);

    // The stereo frames of each segment, a segment at a time, and its spread. Only a segment
    // spread widely enough for a mid/side route keeps its frames: the others' would sit in
    // fresh memory through every route of the track without being read again.
    BeatwrightRouteSignals signals;
    // Points into the local vector, which must not be resized while routes are being analysed.
    signals.mono = mono.data();
    signals.monoCount = mono.size();
    signals.stereoChannelCount = channels;
    std::vector<std::pair<uint64_t, double>> spreads;
    if (channels > 0 && stereoFrames > 0) {
        std::vector<std::pair<uint64_t, uint64_t>> range(1);
        std::vector<std::vector<float>> output;
        for (const auto& segment : selected) {
            range[0] = {segment->startSampleIndex(), segment->sampleCount()};
            BeatwrightNormalizedChannelRanges(stereoMeasure, stereoReader, range, output);
            std::vector<float>& frames = output[0];
            const double spread = BeatwrightSegmentStereoSpread(frames.data(), frames.size() / channels, channels);
            spreads.emplace_back(segment->index(), spread);
            // Meeting either threshold is enough, because the settings may place them in any
            // order. With the defaults of 0.14 and 0.32, a spread of 0.20 keeps the frames for the
            // core route only, and they are released once the enhanced segments are chosen.
            const bool midsideLater = channels > 1 && (spread >= coreMinSpread || spread >= enhancedMinSpread);
            if (midsideLater) {
                signals.segmentStereo.emplace_back(segment->index(), std::move(frames));
            }
        }
    } else {
        for (const auto& segment : selected) {
            spreads.emplace_back(segment->index(), 0.0);
        }
    }

    // 4. Deep segments: the most suitable ones.
    std::vector<MVRhythmicSegmentPtr> bySuitability = selected;
    // The stable sort keeps equally suitable segments in selection order, so the same audio always
    // gives the same deep set.
    std::stable_sort(bySuitability.begin(), bySuitability.end(),
        [](const auto& a, const auto& b) { return a->suitabilityScore() > b->suitabilityScore(); });
    std::set<uint64_t> deep;
    for (size_t i = 0; i < std::min<size_t>(static_cast<size_t>(deepLimit), bySuitability.size()); ++i) {
        deep.insert(bySuitability[i]->index());
    }

    // 5. Core routes. A segment reaching past the stereo frames gets no mid/side route.
    auto spreadOf = [&](uint64_t index) {
        for (const auto& entry : spreads) {
            if (entry.first == index) {
                return entry.second;
            }
        }
        return 0.0;
    };
    // Being wide enough is not sufficient: the frames kept for a segment can be fewer than its
    // sample count, and the extractor is told to read the full count.
    auto stereoComplete = [&](const MVRhythmicSegment& segment) {
        const std::vector<float>* stereo = signals.stereoFor(segment.index());
        return stereo != nullptr && channels > 0 && stereo->size() / channels >= segment.sampleCount();
    };
    BeatwrightSegmentList segments;
    for (const auto& segment : selected) {
        const double spread = spreadOf(segment->index());
        auto evaluation = std::make_shared<BeatwrightSegmentEvaluation>();
        evaluation->segment = segment;
        if (BeatwrightRouteEnabledNamed(enabled, kMonoCore)) {
            evaluation->routes.push_back(newRoute(segment, kMonoCore));
        }
        if (BeatwrightRouteEnabledNamed(enabled, kMidSideCore) && channels > 1 && spread >= coreMinSpread
            && stereoComplete(*segment)) {
            evaluation->routes.push_back(newRoute(segment, kMidSideCore));
        }
        if (!evaluation->routes.empty()) {
            segments.push_back(evaluation);
        }
    }

    // 6, 7. Features, then candidates, of the core routes.
    BeatwrightEmitProgressStage(progress, "rhythm-feature-extraction");
    BeatwrightPrepareRoutesForSegments(segments, signals, true);
    // Segments whose core routes all failed must go before the next phase. None being left is a
    // normal outcome without a result, not an error.
    std::erase_if(segments, [](const auto& evaluation) { return evaluation->routes.empty(); });
    if (segments.empty()) {
        return std::nullopt;
    }
    BeatwrightEmitProgressStage(progress, "candidate-extraction");
    BeatwrightPrepareRoutesForSegments(segments, signals, false);

    // 8. Which segments need enhanced analysis.
    BeatwrightSegmentList kept;
    std::vector<EnhancementCandidate> candidates;
    for (const auto& evaluation : segments) {
        std::vector<BeatwrightRouteEvaluationPtr> routes;
        for (const auto& route : evaluation->routes) {
            if (route->candidateSet) {
                routes.push_back(route);
            }
        }
        if (routes.empty()) {
            continue;
        }
        evaluation->routes = routes;
        kept.push_back(evaluation);
        double quality = 0.0;
        for (const auto& route : routes) {
            quality = std::max(quality, BeatwrightPreparedRouteSignalQuality(*route));
        }
        bool ambiguous = false;
        for (const auto& route : routes) {
            if (BeatwrightPreparedRouteAmbiguous(*route, ambiguityThreshold)) {
                ambiguous = true;
                break;
            }
        }
        const uint64_t index = evaluation->segment->index();
        const bool isDeep = deep.count(index) > 0;
        // With the default thresholds, a deep segment at quality 0.60 is enhanced because it lies
        // below 0.72, while any other segment at 0.60 is not, even when ambiguous; that one has to
        // fall below 0.56. Switching conditional enhancement off makes every segment a candidate,
        // still subject to the limit.
        const bool needs
            = !conditional || (isDeep && (quality < qualityThreshold || ambiguous)) || quality < weakThreshold;
        if (needs) {
            candidates.push_back({index,
                BeatwrightEnhancementNeedScore(ambiguous, isDeep, *evaluation->segment, quality, spreadOf(index))});
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }

    // 9. The neediest segments get enhanced routes.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        // Equal scores fall back to the segment index, so the limit cuts the list at the same
        // place on every run.
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return a.index < b.index;
    });
    std::set<uint64_t> chosen;
    const size_t take = enhancementLimit > 0
        ? std::min<size_t>(static_cast<size_t>(enhancementLimit), candidates.size())
        : candidates.size();
    for (size_t i = 0; i < take; ++i) {
        chosen.insert(candidates[i].index);
    }
    // The core routes have read their frames; only an enhanced mid/side route reads them again.
    std::erase_if(signals.segmentStereo, [&](const auto& entry) {
        return chosen.count(entry.first) == 0 || !(channels > 1 && spreadOf(entry.first) >= enhancedMinSpread);
    });

    // 10. Enhanced routes.
    for (const auto& evaluation : kept) {
        const auto& segment = evaluation->segment;
        if (chosen.count(segment->index()) == 0) {
            continue;
        }
        if (BeatwrightRouteEnabledNamed(enabled, kMonoEnhanced)) {
            evaluation->routes.push_back(newRoute(segment, kMonoEnhanced));
        }
        if (BeatwrightRouteEnabledNamed(enabled, kMidSideEnhanced) && channels > 1
            && spreadOf(segment->index()) >= enhancedMinSpread && stereoComplete(*segment)) {
            evaluation->routes.push_back(newRoute(segment, kMidSideEnhanced));
        }
        // This counter adds to the value already present, whereas the ones written at the end
        // replace theirs.
        addCounter(counters, "conditionalEnhancedSegments", 1, true);
    }

    // 11. Only the new routes are analysed.
    BeatwrightPrepareRoutesForSegments(kept, signals, true);
    // An enhanced route that fails here disappears alone. The segment's core routes already carry
    // features and candidates, so they pass both phases unchanged and the segment stays in the
    // result.
    BeatwrightPrepareRoutesForSegments(kept, signals, false);

    // 12. Final filter and counters.
    BeatwrightSegmentList result;
    int64_t routeCount = 0;
    int64_t enhancedCount = 0;
    int64_t midsideCount = 0;
    for (const auto& evaluation : kept) {
        std::vector<BeatwrightRouteEvaluationPtr> routes;
        for (const auto& route : evaluation->routes) {
            if (route->features && route->candidateSet) {
                routes.push_back(route);
                ++routeCount;
                enhancedCount += BeatwrightRouteEnhanced(route->routeName) ? 1 : 0;
                midsideCount += BeatwrightRouteKind(route->routeName) == "midside" ? 1 : 0;
            }
        }
        if (routes.empty()) {
            continue;
        }
        evaluation->routes = std::move(routes);
        result.push_back(evaluation);
    }
    addCounter(counters, "segmentsSelected", static_cast<int64_t>(result.size()), false);
    addCounter(counters, "routesPrepared", routeCount, false);
    addCounter(counters, "enhancedRoutesPrepared", enhancedCount, false);
    addCounter(counters, "midsideRoutesPrepared", midsideCount, false);
    return result;
}

// Combines what tracking found with the features and the source candidate; the weights add up to
// 1. Ambiguity counts inverted, so a clear result scores higher. An absent source candidate or
// segment only loses its own share, but without tracking or features the whole score is 0.
double BeatwrightRouteBaseScore(const BeatwrightRouteEvaluation& route)
{
    if (!route.trackingResult || !route.features) {
        return 0.0;
    }
    const auto& t = *route.trackingResult;
    const auto& f = *route.features;
    const auto& s = t.sourceCandidate();
    const double suitability = f.segment() ? f.segment()->suitabilityScore() : 0.0;
    return BeatwrightClampUnit(0.24 * t.totalConfidence() + 0.16 * t.beatConfidence() + 0.10 * t.meterConfidence()
        + 0.10 * (1.0 - BeatwrightClampUnit(t.ambiguityScore())) + 0.14 * f.periodicityStrength()
        + 0.10 * f.localTempoStability() + 0.08 * suitability + 0.04 * (s ? s->supportConfidence() : 0.0)
        + 0.04 * (s ? s->localConfidence() : 0.0));
}

BeatwrightSegmentList BeatwrightResolveTrackingSegments(
    const BeatwrightSegmentList& prepared, int64_t meterNumerator, const BeatwrightProgressContext* progress)
{
    BeatwrightEmitProgressStage(progress, "beat-tracking");
    BeatwrightSegmentList result;
    for (const auto& evaluation : prepared) {
        auto tracked = std::make_shared<BeatwrightSegmentEvaluation>();
        tracked->segment = evaluation->segment;
        for (const auto& route : evaluation->routes) {
            MVThrowIfCancellationRequested();
            // The memo is stored on the prepared route, so a later call on the same list, for
            // instance with another meter, hands the tracker the same one. This writes to the
            // routes although the list is const, so one list must not be resolved by two threads
            // at once.
            if (!route->phaseMemo) {
                route->phaseMemo = std::make_shared<MVSegmentTrackerPhaseMemo>();
            }
            auto tracking = MVSegmentBeatTracker::trackBestTempo(
                route->features, route->candidateSet, meterNumerator, 4, nullptr, route->phaseMemo.get());
            if (!tracking) {
                continue;
            }
            // Tracking results go into a new route that shares the features and candidates. The
            // prepared route stays untracked and can be used again for another meter.
            auto copy = std::make_shared<BeatwrightRouteEvaluation>();
            copy->segment = route->segment;
            copy->routeName = route->routeName;
            copy->features = route->features;
            copy->candidateSet = route->candidateSet;
            copy->trackingResult = tracking;
            // Must follow the assignments above, because the score reads the copy's features and
            // tracking result and is 0 without them.
            copy->baseScore = BeatwrightRouteBaseScore(*copy);
            tracked->routes.push_back(copy);
        }
        if (!tracked->routes.empty()) {
            result.push_back(tracked);
        }
    }
    return result;
}
