/*
 * Turns segment evaluations and the fitted grid into JSON reports and tests the closing part for a
 * tempo change. The segment report is built first and then handed to the drift test, which reads
 * startTime, duration and selectedRouteBPM back out of its entries by key, so those names and
 * their meaning must stay the same on both sides. The drift test takes its beat times straight
 * from the fit instead. The serializers write zeros or empty lists for absent parts, which keeps
 * the shape of an entry stable for readers.
 */
#include "analysis/tempo/BeatwrightDiagnostics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightHypotheses.h"

const char* const BeatwrightTempoDriftMessage
    = "疑似后段变速：尾段节拍和全曲主速度出现明显分歧，建议查看结尾或去掉尾段后复测。";

namespace {

// Starts from an explicit array, so no values gives an empty array.
BeatwrightJSON numbers(const std::vector<double>& values)
{
    BeatwrightJSON list = BeatwrightJSON::array();
    for (double v : values) {
        list.push_back(v);
    }
    return list;
}

// A missing key and a value that isn't a number both read as 0, which the drift test's own
// "greater than 0" checks then filter out.
double entryNumber(const BeatwrightJSON& entry, const char* key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_number() ? found->get<double>() : 0.0;
}

// The drift result when beats or intervals are too few to judge. The two late counts are already
// known by then and are kept; the tempo and interval keys of the full form are left out, so a
// reader must not expect them.
BeatwrightJSON insufficient(uint64_t lateCount, uint64_t lateOther)
{
    BeatwrightJSON d = BeatwrightJSON::object();
    d["suspected"] = false;
    d["score"] = 0.0;
    d["reason"] = "insufficient_support";
    d["message"] = "";
    d["lateSegmentCount"] = lateCount;
    d["lateOtherFamilyCount"] = lateOther;
    return d;
}

} // namespace

// A number too long for the buffer, such as 1e100, makes to_chars report an error and gives an
// empty string. 127.96 gives "128.0".
std::string BeatwrightFormatOneDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 1);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

// A NaN on either side fails both tests and gives 0, the same answer as for equal values.
int BeatwrightCompareDoubles(const double& a, const double& b)
{
    if (a < b) {
        return -1;
    }
    if (b < a) {
        return 1;
    }
    return 0;
}

// The caller's array is left sorted, so a caller that still needs the order must keep a copy.
double BeatwrightMedianFromMutableDoubles(double* values, uint64_t count)
{
    if (values == nullptr || count == 0) {
        return 0.0;
    }
    std::stable_sort(
        values, values + count, [](const double& a, const double& b) { return BeatwrightCompareDoubles(a, b) < 0; });
    if (count % 2 == 1) {
        return values[count / 2];
    }
    // For 0.4, 0.5, 0.6 and 0.7 this takes indices 1 and 2 and returns 0.55.
    return (values[count / 2 - 1] + values[count / 2]) / 2.0;
}

// Takes seconds and returns milliseconds. For 0.48, 0.50 and 0.51 around 0.50 the distances are
// 0.02, 0, 0.01, their median is 0.01 and the result is 10.
double BeatwrightMedianAbsoluteDeviationMilliseconds(const double* values, uint64_t count, double centre)
{
    if (values == nullptr || count == 0) {
        return 0.0;
    }
    // The distances go into a scratch array because the median sorts what it is given, and the
    // input is const.
    std::vector<double> scratch(count);
    for (uint64_t i = 0; i < count; ++i) {
        scratch[i] = std::fabs(values[i] - centre);
    }
    return BeatwrightMedianFromMutableDoubles(scratch.data(), count) * 1000.0;
}

BeatwrightJSON BeatwrightAbsoluteBeatTimes(const std::vector<double>& times, double offset)
{
    BeatwrightJSON list = BeatwrightJSON::array();
    for (double t : times) {
        list.push_back(t + offset);
    }
    return list;
}

// A null candidate gives the same keys with zeros and empty containers, so readers need no
// separate case for it.
BeatwrightJSON BeatwrightSerializeCandidate(const MVSegmentTempoCandidate* c)
{
    BeatwrightJSON d = BeatwrightJSON::object();
    d["bpm"] = c ? c->bpm() : 0.0;
    d["familyCanonicalBPM"] = c ? c->familyCanonicalBPM() : 0.0;
    d["supportConfidence"] = c ? c->supportConfidence() : 0.0;
    d["localConfidence"] = c ? c->localConfidence() : 0.0;
    BeatwrightJSON support = BeatwrightJSON::object();
    if (c) {
        for (const auto& [band, weight] : c->bandSupportMap()) {
            support[band] = weight;
        }
    }
    d["bandSupport"] = std::move(support);
    d["familyHints"] = c ? numbers(c->familyHints()) : BeatwrightJSON::array();
    return d;
}

BeatwrightJSON BeatwrightSerializeBandFeatures(const MVRhythmBandFeatures& band)
{
    BeatwrightJSON d = BeatwrightJSON::object();
    d["identifier"] = band.identifier();
    d["evidenceWeight"] = band.evidenceWeight();
    d["activationStrength"] = band.activationStrength();
    d["periodicityStrength"] = band.periodicityStrength();
    d["pulseSalience"] = band.pulseSalience();
    return d;
}

// Tracking result, features, candidate set and segment may each be absent; their keys are still
// written. Beat times are shifted by the segment's start, or by 0 without a segment.
BeatwrightJSON BeatwrightSerializeRouteEvaluation(const BeatwrightRouteEvaluation& route)
{
    const auto& t = route.trackingResult;
    const auto& f = route.features;
    const double start = route.segment ? route.segment->startTime() : 0.0;
    BeatwrightJSON d = BeatwrightJSON::object();
    d["route"] = route.routeName;
    d["baseScore"] = route.baseScore;
    d["trackingBPM"] = t ? t->bpm() : 0.0;
    d["trackingMeter"] = BeatwrightMeterString(t ? t->meterNumerator() : 0);
    d["trackingConfidence"] = t ? t->totalConfidence() : 0.0;
    d["trackingBeatConfidence"] = t ? t->beatConfidence() : 0.0;
    d["trackingMeterConfidence"] = t ? t->meterConfidence() : 0.0;
    d["trackingAmbiguity"] = t ? t->ambiguityScore() : 0.0;
    d["trackingBeatTimes"] = t ? BeatwrightAbsoluteBeatTimes(t->beatTimesData(), start) : BeatwrightJSON::array();
    d["dominantLocalBPM"] = f ? f->dominantLocalBPM() : 0.0;
    d["localTempoStability"] = f ? f->localTempoStability() : 0.0;
    d["periodicityStrength"] = f ? f->periodicityStrength() : 0.0;
    d["sourceCandidate"] = BeatwrightSerializeCandidate(t ? t->sourceCandidate().get() : nullptr);
    BeatwrightJSON top = BeatwrightJSON::array();
    if (route.candidateSet) {
        const auto& candidates = route.candidateSet->candidates();
        // Takes the first three in the order the set holds them; nothing is sorted here.
        for (size_t i = 0; i < std::min<size_t>(3, candidates.size()); ++i) {
            top.push_back(BeatwrightSerializeCandidate(candidates[i].get()));
        }
    }
    d["topCandidates"] = std::move(top);
    BeatwrightJSON bands = BeatwrightJSON::array();
    if (f) {
        for (const auto& band : f->bandFeatures()) {
            bands.push_back(BeatwrightSerializeBandFeatures(*band));
        }
    }
    d["bands"] = std::move(bands);
    return d;
}

BeatwrightJSON BeatwrightSerializeFit(const BeatwrightGlobalFit* fit, int64_t fallbackMeterNumerator)
{
    if (fit == nullptr) {
        return BeatwrightJSON::object();
    }
    BeatwrightJSON d = BeatwrightJSON::object();
    d["bpm"] = fit->bpm;
    d["bpmDisplay"] = BeatwrightFormatOneDecimal(fit->bpm);
    // A numerator below 1 means the fit has no meter of its own: with 0 and a fallback of 4, the
    // string is made from 4.
    d["meter"] = BeatwrightMeterString(fit->meterNumerator >= 1 ? fit->meterNumerator : fallbackMeterNumerator);
    d["score"] = fit->score;
    d["confidence"] = fit->confidence;
    d["beatConfidence"] = fit->beatConfidence;
    d["meterConfidence"] = fit->meterConfidence;
    d["supportRatio"] = fit->supportRatio;
    d["globalGridResidual"] = fit->globalGridResidual;
    // Derived here from confidence and residual, so it follows any change to those two.
    d["riskLevel"] = BeatwrightRiskLevel(fit->confidence, fit->globalGridResidual);
    d["beatResidualsMilliseconds"] = numbers(fit->beatResidualsMilliseconds);
    d["beatMeanErrorMilliseconds"] = fit->beatMeanErrorMilliseconds;
    d["beatMaxErrorMilliseconds"] = fit->beatMaxErrorMilliseconds;
    d["fitRSquared"] = fit->fitRSquared;
    d["effectiveBeatCount"] = fit->effectiveBeatCount;
    return d;
}

// Joins each segment with the support the fit chose for it, by segment index. Evaluations that are
// null or have no segment are skipped, so a position in the result need not equal a position in
// the input; use segmentIndex to match them.
BeatwrightJSON BeatwrightBuildSegmentDiagnostics(const BeatwrightSegmentList& segments, const BeatwrightGlobalFit* fit)
{
    std::map<uint64_t, BeatwrightRouteGridSupportPtr> lookup;
    if (fit != nullptr) {
        for (const auto& support : fit->selectedSupports) {
            if (support && support->route && support->route->segment) {
                // If two supports name the same segment index, the later one replaces the earlier.
                // The check above also guarantees that a support found in the map has a route,
                // which the entry code below relies on.
                lookup[support->route->segment->index()] = support;
            }
        }
    }
    BeatwrightJSON entries = BeatwrightJSON::array();
    for (const auto& evaluation : segments) {
        if (!evaluation || !evaluation->segment) {
            continue;
        }
        const auto& seg = *evaluation->segment;
        const auto found = lookup.find(seg.index());
        const BeatwrightRouteGridSupportPtr support = found != lookup.end() ? found->second : nullptr;
        BeatwrightJSON comparisons = BeatwrightJSON::array();
        for (const auto& route : evaluation->routes) {
            BeatwrightJSON entry = BeatwrightSerializeRouteEvaluation(*route);
            // Compares pointers, not contents: the fit must hold the very route object that the
            // evaluation lists, or no route is marked as selected.
            const bool selected = support && support->route == route;
            entry["selectedForGlobalGrid"] = selected;
            // These globalGrid keys exist only on the selected route; the others carry just the
            // false flag.
            if (selected) {
                entry["globalGridSupportScore"] = support->supportScore;
                entry["globalGridResidualSeconds"] = support->residualSeconds;
                entry["globalGridCoverage"] = support->coverage;
                entry["globalGridBeatFit"] = support->beatFit;
                entry["globalGridIntervalStability"] = support->intervalStability;
                entry["globalGridMeterConfidence"]
                    = support->meterResolution ? support->meterResolution->confidence() : 0.0;
            }
            comparisons.push_back(std::move(entry));
        }
        BeatwrightJSON d = BeatwrightJSON::object();
        d["segmentIndex"] = seg.index();
        d["startTime"] = seg.startTime();
        d["duration"] = seg.duration();
        d["suitabilityScore"] = seg.suitabilityScore();
        d["onsetDensity"] = seg.onsetDensity();
        d["periodicityStrength"] = seg.periodicityStrength();
        d["modulationStrength"] = seg.modulationStrength();
        d["selectedRoute"] = support ? support->route->routeName : std::string();
        d["selectedRouteBPM"] = support && support->route->trackingResult ? support->route->trackingResult->bpm() : 0.0;
        d["selectedRouteGridSupport"] = support ? support->supportScore : 0.0;
        d["selectedRouteGridResidualSeconds"] = support ? support->residualSeconds : 0.0;
        d["selectedRouteGridCoverage"] = support ? support->coverage : 0.0;
        // The support's times count from the segment's start, so adding it gives track time. A
        // segment without a support gets an empty list.
        d["selectedRouteBeatTimes"] = support
            ? BeatwrightAbsoluteBeatTimes(support->beatTimesRelativeData, seg.startTime())
            : BeatwrightJSON::array();
        d["routeComparisons"] = std::move(comparisons);
        entries.push_back(std::move(d));
    }
    return entries;
}

// Judges drift from two sides: how many late segments chose a tempo outside the fit's family, and
// whether the last quarter of the beat intervals differs from the rest. Each stage that finds too
// little material returns early.
BeatwrightJSON BeatwrightTempoDriftDiagnostics(const BeatwrightJSON& diagnostics, const BeatwrightGlobalFit* fit)
{
    // Written as a negated comparison so that a NaN tempo is refused along with zero and negative
    // ones. This form has no late counts, because nothing has been counted yet.
    if (!diagnostics.is_array() || diagnostics.empty() || fit == nullptr || !(fit->bpm > 0.0)) {
        BeatwrightJSON d = BeatwrightJSON::object();
        d["suspected"] = false;
        d["score"] = 0.0;
        d["reason"] = "none";
        d["message"] = "";
        return d;
    }
    double trackEnd = 0.0;
    for (const auto& entry : diagnostics) {
        // The end of the furthest segment stands for the track's end, so lateness is relative to
        // the analysed stretch and not to the file's duration.
        trackEnd = std::max(trackEnd, entryNumber(entry, "startTime") + entryNumber(entry, "duration"));
    }
    uint64_t lateCount = 0;
    uint64_t lateOther = 0;
    for (const auto& entry : diagnostics) {
        const double bpm = entryNumber(entry, "selectedRouteBPM");
        // Segments with no selected route report a tempo of 0 and count neither as late nor as
        // other.
        if (!(bpm > 0.0) || !(trackEnd > 0.0)) {
            continue;
        }
        // The segment's middle as a share of the track: a start of 170 s and a duration of 20 s in
        // 200 s gives 0.9, which is late.
        const double centre = (entryNumber(entry, "startTime") + 0.5 * entryNumber(entry, "duration")) / trackEnd;
        if (centre >= 0.78) {
            ++lateCount;
            if (!BeatwrightBPMsRelatedForMeter(fit->meterNumerator, bpm, fit->bpm)) {
                ++lateOther;
            }
        }
    }
    // The fit's own interval is preferred; otherwise it follows from the tempo, for instance 0.5 s
    // at 120 BPM.
    const double expected = fit->intervalSeconds > 0.0 ? fit->intervalSeconds : 60.0 / fit->bpm;
    std::vector<double> pool;
    for (const auto& support : fit->selectedSupports) {
        if (support) {
            pool.insert(pool.end(), support->beatTimesAbsoluteData.begin(), support->beatTimesAbsoluteData.end());
        }
    }
    if (pool.size() < 24 || !(expected > 0.0)) {
        return insufficient(lateCount, lateOther);
    }
    // Beats of different supports are pooled one support after another, so they must be put in
    // time order before neighbours can be compared.
    std::stable_sort(
        pool.begin(), pool.end(), [](const double& a, const double& b) { return BeatwrightCompareDoubles(a, b) < 0; });
    std::vector<double> merged;
    for (size_t i = 0; i < pool.size();) {
        double sum = pool[i];
        size_t j = i + 1;
        // Each beat is compared with the one just before it, not with the first of its group, so a
        // chain of close beats becomes one. With 0.5 s expected the limit is 0.14 s: 10.00 and
        // 10.02 merge into 10.01, while 10.50 starts a new group.
        while (j < pool.size() && pool[j] - pool[j - 1] <= 0.28 * expected) {
            sum += pool[j];
            ++j;
        }
        merged.push_back(sum / static_cast<double>(j - i));
        i = j;
    }
    // Checked again because merging can shrink the pool below the minimum.
    if (merged.size() < 24) {
        return insufficient(lateCount, lateOther);
    }
    std::vector<double> intervals;
    for (size_t i = 1; i < merged.size(); ++i) {
        const double d = merged[i] - merged[i - 1];
        // Keeps roughly single-beat steps. With 0.5 s expected that is 0.275 to 0.725 s, so a
        // missed beat (1.0 s) or the gap between distant segments can't distort the medians.
        if (d >= 0.55 * expected && d <= 1.45 * expected) {
            intervals.push_back(d);
        }
    }
    const auto l = static_cast<int64_t>(intervals.size());
    if (l < 20) {
        return insufficient(lateCount, lateOther);
    }
    // The split is by number of intervals, not by time. 20 intervals, the fewest that get here,
    // give 15 early and 5 late; 40 give 30 and 10.
    const int64_t m = std::min(std::max<int64_t>(std::llround(0.75 * static_cast<double>(l)), 10), l - 5);
    std::vector<double> early(intervals.begin(), intervals.begin() + m);
    std::vector<double> late(intervals.begin() + m, intervals.end());
    const std::vector<double> lateOriginal = late;
    const double earlyMedian = BeatwrightMedianFromMutableDoubles(early.data(), early.size());
    const double lateMedian = BeatwrightMedianFromMutableDoubles(late.data(), late.size());
    if (!(earlyMedian > 0.0) || !(lateMedian > 0.0)) {
        return insufficient(lateCount, lateOther);
    }
    const double earlyBPM = 60.0 / earlyMedian;
    const double lateBPM = 60.0 / lateMedian;
    const double shift = std::fabs(lateBPM - earlyBPM);
    const double mad
        = BeatwrightMedianAbsoluteDeviationMilliseconds(lateOriginal.data(), lateOriginal.size(), lateMedian);
    // No late segments gives 0 instead of a division by zero.
    const double ratio = lateCount > 0 ? static_cast<double>(lateOther) / static_cast<double>(lateCount) : 0.0;
    // Each measure is scaled to 0 to 1: shift from 0.35 to 1.0 BPM, deviation from 4 to 16 ms,
    // ratio from 0.2 to 0.8. A shift of 0.675, a deviation of 10 and a ratio of 0.5 each give 0.5,
    // and so does the weighted score.
    const double s = BeatwrightClampUnit((shift - 0.35) / 0.65);
    const double dPart = BeatwrightClampUnit((mad - 4.0) / 12.0);
    const double f = BeatwrightClampUnit((ratio - 0.2) / 0.6);
    const double score = BeatwrightClampUnit(0.3 * f + (0.45 * s + 0.25 * dPart));
    // The verdict uses its own limits and not the score, and every limit must be met. A shift of 2
    // BPM with a ratio of 0.8 but a deviation of 3 ms scores 0.75 and is still not suspected.
    const bool suspected = lateCount >= 4 && lateOther >= 2 && shift >= 0.5 && mad >= 8.0 && ratio >= 0.3;

    BeatwrightJSON d = BeatwrightJSON::object();
    d["suspected"] = suspected;
    d["score"] = score;
    // "none" is also the reason when there was no usable input; the measurement keys below tell
    // the two apart.
    d["reason"] = suspected ? "late_tail_tempo_shift" : "none";
    d["message"] = suspected ? BeatwrightTempoDriftMessage : "";
    d["lateSegmentCount"] = lateCount;
    d["lateOtherFamilyCount"] = lateOther;
    d["lateOtherFamilyRatio"] = ratio;
    d["earlyBPM"] = earlyBPM;
    d["lateBPM"] = lateBPM;
    d["tailShiftBPM"] = shift;
    d["tailIntervalMADMilliseconds"] = mad;
    d["expectedIntervalSeconds"] = expected;
    d["mergedBeatCount"] = static_cast<uint64_t>(merged.size());
    d["filteredIntervalCount"] = static_cast<uint64_t>(l);
    return d;
}
