#include "analysis/tempo/BeatwrightPrecisionCandidates.h"
#include "platform/MVTargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightGridMatching.h"
#include "platform/MVCancellation.h"

// Vectors stay inside the functions that use them; the ABI note on 32-byte vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Share of a phase step's expected beats that must land on an onset for its grid to count.
constexpr double kLeastOnsetShare = 0.75;
// How many beats ahead a candidate's evaluation asks for its windows' memory.
constexpr int64_t kPrefetchBeats = 4;

constexpr double kCandidateEpsilon = 2.220446049250313e-16;

bool inTempoRange(double bpm)
{
    return bpm >= 40.0 && bpm <= 220.0;
}

struct Weighted {
    std::vector<double> values;
    std::vector<double> weights;

    void add(double value, double weight)
    {
        values.push_back(value);
        weights.push_back(weight);
    }
    double median() const { return BeatwrightWeightedMedianFromArrays(values.data(), weights.data(), values.size()); }
    // The weighted mean of the values within `tolerance` of `centre`; false without weight.
    bool meanNear(double centre, double tolerance, double& mean) const
    {
        double sw = 0.0;
        double swv = 0.0;
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::fabs(values[i] - centre) <= tolerance) {
                sw += weights[i];
                swv += weights[i] * values[i];
            }
        }
        if (!(sw > kCandidateEpsilon)) {
            return false;
        }
        mean = swv / sw;
        return true;
    }
};

double layerTolerance(const BeatwrightGlobalFit& fit, double fraction, double floor)
{
    double tolerance = std::max(fraction * fit.bpm, floor);
    if (fit.meterNumerator == 4 && fit.bpm >= 104.0 && fit.bpm <= 112.0 && fit.supportRatio >= 0.98
        && fit.globalGridResidual >= 0.045) {
        tolerance = std::max(tolerance, 3.0);
    }
    return tolerance;
}

double beatWeight(const std::vector<float>& weights, size_t k)
{
    return k < weights.size() ? BeatwrightClampUnit(weights[k]) * 0.75 + 0.25 : 1.0;
}

} // namespace

const std::vector<double>& BeatwrightPrecisionBroadMultipliers()
{
    static const std::vector<double> multipliers
        = {1.0, 2.0, 0.5, 1.5, 0.6666666666666666, 3.0, 0.3333333333333333, 1.3333333333333333, 0.75};
    return multipliers;
}

const std::vector<double>& BeatwrightPrecisionMultipliersFor(int64_t meterNumerator, double bpm)
{
    static const std::vector<double> three = {0.9975, 1.0, 1.0025};
    static const std::vector<double> fast = {0.9975, 0.9985, 0.999, 0.9995, 1.0, 1.0005, 1.001, 1.0015, 1.0025};
    static const std::vector<double> upper = {0.996, 0.998, 0.999, 1.0, 1.001, 1.002, 1.004};
    static const std::vector<double> middle = {0.99, 0.995, 0.998, 0.999, 1.0, 1.001, 1.002, 1.005, 1.01};
    static const std::vector<double> other = {0.99, 0.995, 1.0, 1.005, 1.01};
    if (meterNumerator == 3) {
        return three;
    }
    if (meterNumerator == 4) {
        if (bpm >= 150.0) {
            return fast;
        }
        if (bpm >= 120.0 && bpm < 150.0) {
            return upper;
        }
        if (bpm >= 90.0 && bpm <= 110.0) {
            return middle;
        }
    }
    return other;
}

void BeatwrightAddPrecisionCandidate(std::vector<double>& set, double bpm)
{
    if (!inTempoRange(bpm)) {
        return;
    }
    const double rounded = static_cast<double>(std::llround(bpm * 1000.0)) / 1000.0;
    for (double existing : set) {
        if (std::fabs(existing - rounded) <= 0.012) {
            return;
        }
    }
    set.push_back(rounded);
}

double BeatwrightNearestFamilyNormalizedBPM(int64_t meterNumerator, double bpm, double referenceBPM)
{
    if (!(bpm > 0.0) || !(referenceBPM > 0.0)) {
        return 0.0;
    }
    double result = 0.0;
    double best = std::numeric_limits<double>::infinity();
    for (double multiplier : BeatwrightPrecisionBroadMultipliers()) {
        const double c = bpm * multiplier;
        if (inTempoRange(c) && std::fabs(c - referenceBPM) < best) {
            best = std::fabs(c - referenceBPM);
            result = c;
        }
    }
    if (meterNumerator == 4 && result < 60.0) {
        return 2.0 * result;
    }
    return result;
}

std::vector<double> BeatwrightPrecisionSupportSeedBPMs(const BeatwrightGlobalFit& fit)
{
    if (fit.selectedSupports.empty() || !(fit.intervalSeconds > 0.0)) {
        return {};
    }
    Weighted intervals;
    for (const auto& support : fit.selectedSupports) {
        if (!support) {
            continue;
        }
        const auto& indices = support->beatIndicesData;
        const auto& times = support->beatTimesAbsoluteData;
        const size_t n = std::min(indices.size(), times.size());
        if (n < 2) {
            continue;
        }
        const double supportFactor = BeatwrightClampUnit(support->supportScore) * 0.65 + 0.35;
        for (size_t i = 1; i < n; ++i) {
            const int64_t di = indices[i] - indices[i - 1];
            if (di <= 0) {
                continue;
            }
            const double interval = (times[i] - times[i - 1]) / static_cast<double>(di);
            if (interval >= 0.2727272727272727 && interval <= 1.5) {
                intervals.add(interval,
                    supportFactor
                        * (beatWeight(support->beatWeightsData, i - 1) + beatWeight(support->beatWeightsData, i))
                        / 2.0);
            }
        }
    }
    if (intervals.values.size() < 6) {
        return {};
    }
    const double median = intervals.median();
    if (!(median > 0.0)) {
        return {};
    }
    double sw = 0.0;
    double swv = 0.0;
    for (size_t i = 0; i < intervals.values.size(); ++i) {
        const double v = intervals.values[i];
        const double w = intervals.weights[i];
        if (w > kCandidateEpsilon && std::fabs(v - median) / std::max(median, 0.001) <= 0.06) {
            sw += w;
            swv += w * v;
        }
    }
    const double mean = sw > kCandidateEpsilon ? swv / sw : median;
    std::vector<double> result;
    BeatwrightAddPrecisionCandidate(result, 60.0 / median);
    BeatwrightAddPrecisionCandidate(result, 60.0 / mean);
    return result;
}

std::vector<double> BeatwrightPrecisionSourceAnchorBPMs(const BeatwrightGlobalFit& fit)
{
    if (fit.selectedSupports.empty() || !(fit.bpm > 0.0)) {
        return {};
    }
    const double tolerance = layerTolerance(fit, 0.0035, 0.35);
    std::vector<double> result;
    Weighted anchors;
    for (const auto& support : fit.selectedSupports) {
        if (!support || !support->route || !support->route->trackingResult) {
            continue;
        }
        const auto& tracking = *support->route->trackingResult;
        const auto& c = tracking.sourceCandidate();
        if (!c) {
            continue;
        }
        std::vector<double> values;
        if (c->bpm() > 0.0) {
            values.push_back(c->bpm());
        }
        if (c->familyCanonicalBPM() > 0.0) {
            values.push_back(c->familyCanonicalBPM());
        }
        for (double hint : c->familyHints()) {
            if (hint > 0.0) {
                values.push_back(hint);
            }
        }
        if (tracking.bpm() > 0.0) {
            values.push_back(tracking.bpm());
        }
        double anchor = 0.0;
        double distance = std::numeric_limits<double>::infinity();
        for (double v : values) {
            const double normalized = BeatwrightNearestFamilyNormalizedBPM(fit.meterNumerator, v, fit.bpm);
            if (normalized > 0.0 && std::fabs(normalized - fit.bpm) < distance) {
                distance = std::fabs(normalized - fit.bpm);
                anchor = normalized;
            }
        }
        if (anchor > 0.0 && distance <= tolerance) {
            anchors.add(anchor, std::max(support->supportScore, 0.05));
            BeatwrightAddPrecisionCandidate(result, anchor);
        }
    }
    if (anchors.values.size() >= 3) {
        const double median = anchors.median();
        if (median > 0.0) {
            BeatwrightAddPrecisionCandidate(result, median);
        }
        double mean = 0.0;
        if (anchors.meanNear(median, tolerance, mean)) {
            BeatwrightAddPrecisionCandidate(result, mean);
        }
    }
    return result;
}

std::vector<double> BeatwrightPrecisionTrackingConsensusBPMs(const BeatwrightGlobalFit& fit)
{
    if (fit.selectedSupports.empty() || !(fit.bpm > 0.0)) {
        return {};
    }
    const double tolerance = layerTolerance(fit, 0.004, 0.4);
    Weighted tempi;
    for (const auto& support : fit.selectedSupports) {
        if (!support || !support->route || !support->route->trackingResult) {
            continue;
        }
        const double t = support->route->trackingResult->bpm();
        if (!(t > 0.0)) {
            continue;
        }
        const double normalized = BeatwrightNearestFamilyNormalizedBPM(fit.meterNumerator, t, fit.bpm);
        if (normalized > 0.0 && std::fabs(normalized - fit.bpm) <= tolerance) {
            tempi.add(normalized, std::max(support->supportScore, 0.05));
        }
    }
    if (tempi.values.size() < 3) {
        return {};
    }
    std::vector<double> result;
    const double median = tempi.median();
    if (median > 0.0) {
        BeatwrightAddPrecisionCandidate(result, median);
    }
    double mean = 0.0;
    if (tempi.meanNear(median, tolerance, mean)) {
        BeatwrightAddPrecisionCandidate(result, mean);
    }
    return result;
}

std::vector<double> BeatwrightPrecisionCandidateBPMs(
    const BeatwrightGlobalFit& fit, const BeatwrightJSON& configuration)
{
    std::vector<double> seeds = {fit.bpm};
    if (fit.meterNumerator != 3) {
        for (double seed : BeatwrightPrecisionSupportSeedBPMs(fit)) {
            seeds.push_back(seed);
        }
        const int64_t limit
            = std::max<int64_t>(BeatwrightConfigurationInteger(configuration, "precisionHypothesisSeedLimit", 8), 4);
        const size_t count = std::min<size_t>(static_cast<size_t>(limit), fit.hypothesisSummary.size());
        for (size_t i = 0; i < count; ++i) {
            const BeatwrightJSON& entry = fit.hypothesisSummary[i];
            const auto found = entry.is_object() ? entry.find("bpm") : entry.end();
            if (found != entry.end() && found->is_number() && found->get<double>() > 0.0) {
                seeds.push_back(found->get<double>());
            }
        }
        if (fit.bpm < 100.0 && fit.sourceAnchorAlignment < 0.45) {
            seeds.push_back(fit.bpm * 2.0);
        }
        if (fit.bpm > 160.0 && fit.sourceAnchorAlignment < 0.45) {
            seeds.push_back(fit.bpm * 0.5);
        }
    }
    for (double seed : BeatwrightPrecisionSourceAnchorBPMs(fit)) {
        seeds.push_back(seed);
    }
    for (double seed : BeatwrightPrecisionTrackingConsensusBPMs(fit)) {
        seeds.push_back(seed);
    }
    const std::vector<double>& multipliers = BeatwrightPrecisionMultipliersFor(fit.meterNumerator, fit.bpm);
    std::vector<double> candidates;
    for (double seed : seeds) {
        if (!inTempoRange(seed)) {
            continue;
        }
        for (double multiplier : multipliers) {
            BeatwrightAddPrecisionCandidate(candidates, seed * multiplier);
        }
    }
    return candidates;
}

MV_AVX2_CLONES BeatwrightCurveBlockMaxima BeatwrightBuildCurveBlockMaxima(const float* curve, uint64_t count)
{
    constexpr uint64_t B = BeatwrightCurveBlockMaxima::kBlock;
    BeatwrightCurveBlockMaxima blocks;
    if (curve == nullptr || count == 0) {
        return blocks;
    }
    blocks.maxima.reserve((count + B - 1) / B);
    uint64_t start = 0;
    // Whole blocks eight values at a time: only the largest value counts (no NaN is kept).
    using Lanes = float __attribute__((vector_size(32)));
    using Mask = int32_t __attribute__((vector_size(32)));
    for (; start + B <= count; start += B) {
        Lanes largest;
        std::memcpy(&largest, curve + start, sizeof largest);
        Mask unordered = largest != largest;
        for (uint64_t i = start + 8; i < start + B; i += 8) {
            Lanes next;
            std::memcpy(&next, curve + i, sizeof next);
            unordered |= next != next;
            largest = next > largest ? next : largest;
        }
        float value = largest[0];
        bool nan = false;
        for (size_t lane = 0; lane < 8; ++lane) {
            nan = nan || unordered[lane] != 0;
            value = largest[lane] > value ? largest[lane] : value;
        }
        if (nan) {
            return {};
        }
        blocks.maxima.push_back(value);
    }
    for (; start < count; start += B) {
        const uint64_t end = std::min(start + B, count);
        float largest = curve[start];
        for (uint64_t i = start; i < end; ++i) {
            if (std::isnan(curve[i])) {
                return {};
            }
            largest = std::max(largest, curve[i]);
        }
        blocks.maxima.push_back(largest);
    }
    blocks.firstOffsets.resize(blocks.maxima.size());
    for (uint64_t block = 0; block < blocks.maxima.size(); ++block) {
        const float* values = curve + block * B;
        uint8_t offset = 0;
        while (!(values[offset] == blocks.maxima[block])) {
            ++offset;
        }
        blocks.firstOffsets[block] = offset;
    }
    blocks.suffixLeaders.resize(blocks.maxima.size());
    blocks.prefixRecords.resize(blocks.maxima.size());
    for (uint64_t block = 0; block < blocks.maxima.size(); ++block) {
        const float* values = curve + block * B;
        const uint64_t length = std::min(B, count - block * B);
        // Both running maxima in one loop without branches: two independent chains side by side.
        uint64_t records = 1;
        uint64_t leaders = uint64_t{1} << (length - 1);
        float fromFront = values[0];
        float fromBack = values[length - 1];
        for (uint64_t i = 1; i < length; ++i) {
            const uint64_t back = length - 1 - i;
            records |= static_cast<uint64_t>(values[i] > fromFront) << i;
            leaders |= static_cast<uint64_t>(values[back] >= fromBack) << back;
            fromFront = std::max(fromFront, values[i]);
            fromBack = std::max(fromBack, values[back]);
        }
        blocks.prefixRecords[block] = records;
        blocks.suffixLeaders[block] = leaders;
    }
    blocks.firstPeakPositions.resize(blocks.maxima.size());
    blocks.firstPeakActivations.resize(blocks.maxima.size());
    for (uint64_t block = 0; block < blocks.maxima.size(); ++block) {
        const uint64_t peak = block * B + blocks.firstOffsets[block];
        const double position
            = static_cast<double>(peak) + BeatwrightParabolicPeakOffset(curve, count, static_cast<int64_t>(peak));
        blocks.firstPeakPositions[block] = position;
        blocks.firstPeakActivations[block] = BeatwrightSampleActivation(curve, count, position);
    }
    return blocks;
}

namespace {

// The largest of curve[from … to] (inclusive, from ≤ to, no NaN), eight values at a time.
__attribute__((always_inline)) inline float rangeMaximum(const float* curve, uint64_t from, uint64_t to)
{
    using Lanes = float __attribute__((vector_size(32)));
    float largest = curve[from];
    uint64_t i = from;
    if (to - from >= 16) {
        Lanes lanes;
        std::memcpy(&lanes, curve + from, sizeof lanes);
        for (i = from + 8; i + 8 <= to + 1; i += 8) {
            Lanes next;
            std::memcpy(&next, curve + i, sizeof next);
            lanes = next > lanes ? next : lanes;
        }
        for (size_t lane = 0; lane < 8; ++lane) {
            largest = lanes[lane] > largest ? lanes[lane] : largest;
        }
    }
    for (; i <= to; ++i) {
        largest = curve[i] > largest ? curve[i] : largest;
    }
    return largest;
}

// The first index of curve[from … to] holding `value` (which it holds).
__attribute__((always_inline)) inline uint64_t firstIndexOf(const float* curve, uint64_t from, uint64_t to, float value)
{
    uint64_t i = from;
    while (i < to && !(curve[i] == value)) {
        ++i;
    }
    return i;
}

} // namespace

MV_AVX2_CLONES uint64_t BeatwrightFirstMaximumIndex(
    const float* curve, uint64_t lo, uint64_t hi, const BeatwrightCurveBlockMaxima* blocks)
{
    constexpr uint64_t B = BeatwrightCurveBlockMaxima::kBlock;
    uint64_t p = lo;
    if (blocks == nullptr || blocks->maxima.empty() || hi - lo < 2 * B) {
        for (uint64_t i = lo + 1; i <= hi; ++i) {
            if (curve[i] > curve[p]) {
                p = i;
            }
        }
        return p;
    }
    // The head up to the end of lo's block, the whole blocks, then the tail; a later position wins
    // only with a strictly larger value, so the first maximum is kept as a plain scan keeps it.
    // With blocks the curve holds no NaN, so a part's first maximum is the first index holding
    // its largest value.
    const uint64_t headEnd = (lo / B + 1) * B - 1;
    const bool offsets = blocks->firstOffsets.size() == blocks->maxima.size();
    const bool marks = blocks->suffixLeaders.size() == blocks->maxima.size()
        && blocks->prefixRecords.size() == blocks->maxima.size();
    if (offsets && marks) {
        // With the marks each partial block's first maximum is one read, wherever the block's
        // own first maximum lies (that sample is marked too), so the parts are compared without
        // branching on where it lies. lo's block is whole here; hi − tailStart < B − 1.
        const float* maxima = blocks->maxima.data();
        const uint64_t head = lo + static_cast<uint64_t>(__builtin_ctzll(blocks->suffixLeaders[lo / B] >> (lo % B)));
        float best = curve[head];
        p = head;
        const uint64_t blockFrom = lo / B + 1;
        const uint64_t blockTo = (hi + 1) / B; // past the last whole block
        const uint64_t tailStart = blockTo * B;
        if (blockTo > blockFrom) {
            const float blockBest = rangeMaximum(maxima, blockFrom, blockTo - 1);
            if (blockBest > best) {
                best = blockBest;
                const uint64_t block = firstIndexOf(maxima, blockFrom, blockTo - 1, blockBest);
                p = block * B + blocks->firstOffsets[block];
            }
        }
        if (tailStart <= hi) {
            const uint64_t upTo = blocks->prefixRecords[tailStart / B] & ((uint64_t{2} << (hi - tailStart)) - 1);
            const uint64_t tail = tailStart + 63 - static_cast<uint64_t>(__builtin_clzll(upTo));
            p = curve[tail] > best ? tail : p;
        }
        return p;
    }
    // A part of a block that holds the block's first maximum has that maximum first there.
    float best;
    if (offsets && lo / B * B + blocks->firstOffsets[lo / B] >= lo) {
        best = blocks->maxima[lo / B];
        p = lo / B * B + blocks->firstOffsets[lo / B];
    } else if (marks) {
        // The first value from lo on that no later value of the block exceeds is the head's
        // first maximum: one read of the curve instead of a scan (lo's block is whole here).
        p = lo + static_cast<uint64_t>(__builtin_ctzll(blocks->suffixLeaders[lo / B] >> (lo % B)));
        best = curve[p];
    } else {
        best = rangeMaximum(curve, lo, headEnd);
        p = firstIndexOf(curve, lo, headEnd, best);
    }
    // The whole blocks: a block wins only with a maximum above the head's, and then the first
    // block holding the blocks' largest maximum, as a scan block by block would keep it.
    const uint64_t blockFrom = (headEnd + 1) / B;
    const uint64_t blockTo = (hi + 1) / B; // past the last whole block
    uint64_t i = headEnd + 1;
    int64_t bestBlock = -1;
    if (blockTo > blockFrom) {
        const float* maxima = blocks->maxima.data();
        const float blockBest = rangeMaximum(maxima, blockFrom, blockTo - 1);
        if (blockBest > best) {
            best = blockBest;
            bestBlock = static_cast<int64_t>(firstIndexOf(maxima, blockFrom, blockTo - 1, blockBest));
        }
        i = blockTo * B;
    }
    if (i <= hi) {
        if (offsets && i + blocks->firstOffsets[i / B] <= hi) {
            const float tail = blocks->maxima[i / B];
            if (tail > best) {
                best = tail;
                p = i + blocks->firstOffsets[i / B];
                bestBlock = -1;
            }
        } else if (marks) {
            // The last value up to hi above every earlier one of the block is the tail's first
            // maximum (hi − i < B − 1 here; the block's first value is always marked).
            const uint64_t upTo = blocks->prefixRecords[i / B] & ((uint64_t{2} << (hi - i)) - 1);
            const uint64_t at = i + 63 - static_cast<uint64_t>(__builtin_clzll(upTo));
            const float tail = curve[at];
            if (tail > best) {
                best = tail;
                p = at;
                bestBlock = -1;
            }
        } else {
            const float tail = rangeMaximum(curve, i, hi);
            if (tail > best) {
                best = tail;
                p = firstIndexOf(curve, i, hi, tail);
                bestBlock = -1;
            }
        }
    }
    if (bestBlock >= 0 && offsets) {
        return static_cast<uint64_t>(bestBlock) * B + blocks->firstOffsets[static_cast<size_t>(bestBlock)];
    }
    if (bestBlock >= 0) {
        for (uint64_t j = static_cast<uint64_t>(bestBlock) * B;; ++j) {
            if (curve[j] == best) {
                return j;
            }
        }
    }
    return p;
}

namespace {

// One candidate's evaluation, walked beat by beat: every phase step's grid with the steps side by
// side (their windows around one beat overlap, so the curve is read from memory once per beat
// instead of once per step). Each step keeps its own points in beat order, as a walk of one step
// at a time would. The walk can be taken in pieces (walkBefore), so that several candidates
// walk the same stretch of the curve while it is in the cache; the result does not depend on
// the pieces.
class CandidateWalk {
public:
    CandidateWalk(const float* curve, uint64_t count, int64_t phaseSteps, double sampleRate, double duration,
        double phaseSeconds, double candidateBPM, double radiusRatio, const BeatwrightCurveBlockMaxima* blocks)
        : m_curve(curve)
        , m_count(count)
        , m_sampleRate(sampleRate)
        , m_blocks(blocks)
    {
        if (curve == nullptr || count == 0 || !(sampleRate > 0.0) || !inTempoRange(candidateBPM)) {
            return;
        }
        // Never walk past the curve: a stated duration can be wrong (0, or absurdly long).
        m_duration = std::min(duration, static_cast<double>(count) / sampleRate);
        m_period = 60.0 / candidateBPM;
        double p0 = std::fmod(phaseSeconds, m_period);
        if (p0 < 0.0) {
            p0 += m_period;
        }
        if (!std::isfinite(p0) || !std::isfinite(m_duration)) {
            return;
        }
        m_valid = true;
        m_r = std::min(std::max(m_period * radiusRatio, 0.008), 0.085);
        const int64_t steps = std::max<int64_t>(phaseSteps, 6);
        m_walks.resize(static_cast<size_t>(steps));
        // Most windows span whole blocks and peak at a block's first maximum, whose refined
        // position and value the index holds: the curve around it is far from anything read yet.
        m_peaksNoted = blocks != nullptr && !blocks->maxima.empty()
            && blocks->firstOffsets.size() == blocks->maxima.size()
            && blocks->firstPeakPositions.size() == blocks->maxima.size()
            && blocks->firstPeakActivations.size() == blocks->maxima.size();
        m_marked = m_peaksNoted && blocks->suffixLeaders.size() == blocks->maxima.size()
            && blocks->prefixRecords.size() == blocks->maxima.size();
        m_j = std::numeric_limits<int64_t>::max();
        m_jEnd = std::numeric_limits<int64_t>::min();
        for (int64_t k = 0; k < steps; ++k) {
            MVThrowIfCancellationRequested();
            PhaseWalk& walk = m_walks[static_cast<size_t>(k)];
            double phi = p0 + (static_cast<double>(k) / static_cast<double>(steps)) * m_period;
            while (phi >= m_period) {
                phi -= m_period;
            }
            walk.phi = phi;
            walk.jFirst = static_cast<int64_t>(std::floor((-phi - m_r) / m_period));
            walk.jLast = static_cast<int64_t>(std::ceil((m_duration - phi + m_r) / m_period));
            m_j = std::min(m_j, walk.jFirst);
            m_jEnd = std::max(m_jEnd, walk.jLast);
            // Room for every beat of the walk at once, instead of growing the lists beat by beat.
            const auto beats = static_cast<size_t>(std::max<int64_t>(walk.jLast - walk.jFirst + 1, 0));
            walk.xs.reserve(beats);
            walk.ys.reserve(beats);
            walk.ws.reserve(beats);
        }
        for (int64_t j = m_j; j < m_j + kPrefetchBeats && j <= m_jEnd; ++j) {
            prefetchWindow(m_walks.front(), j);
            prefetchWindow(m_walks.back(), j);
        }
    }

    // Walks the beats whose grid time j · period lies before `seconds`.
    void walkBefore(double seconds)
    {
        while (m_valid && m_j <= m_jEnd && static_cast<double>(m_j) * m_period < seconds) {
            walkBeat(m_j);
            ++m_j;
        }
    }
    void walkAll()
    {
        while (m_valid && m_j <= m_jEnd) {
            walkBeat(m_j);
            ++m_j;
        }
    }
    BeatwrightPrecisionResult result() const;

private:
    struct PhaseWalk {
        double phi = 0.0;
        int64_t jFirst = 0;
        int64_t jLast = 0;
        int64_t expected = 0;
        int64_t onsets = 0;
        double peakSum = 0.0;
        std::vector<double> xs;
        std::vector<double> ys;
        std::vector<double> ws;
    };
    static constexpr uint64_t kBlock = BeatwrightCurveBlockMaxima::kBlock;

    bool window(const PhaseWalk& walk, int64_t j, uint64_t* lo, uint64_t* hi) const
    {
        const double t = static_cast<double>(j) * m_period + walk.phi;
        if (j > walk.jLast || t < -m_r || t > m_duration + m_r) {
            return false;
        }
        const double loValue = std::max(std::floor((t - m_r) * m_sampleRate), 0.0);
        const double hiValue = std::min(std::ceil((t + m_r) * m_sampleRate), static_cast<double>(m_count - 1));
        if (loValue > hiValue) {
            return false;
        }
        *lo = static_cast<uint64_t>(loValue);
        *hi = static_cast<uint64_t>(hiValue);
        return true;
    }
    // The windows lie far apart on a long curve, so the first reads of each wait for memory: ask
    // for the ends of the windows a few beats ahead while these are searched.
    void prefetchWindow(const PhaseWalk& walk, int64_t j) const
    {
        uint64_t lo = 0;
        uint64_t hi = 0;
        if (!window(walk, j, &lo, &hi)) {
            return;
        }
        for (uint64_t line = 0; line < 4; ++line) {
            __builtin_prefetch(m_curve + std::min(lo + 16 * line, hi));
            __builtin_prefetch(m_curve + hi - std::min(16 * line, hi - lo));
        }
    }
    // The partial blocks at both ends of a step's window: the one sample each search reads
    // there is then on its way while this beat's windows are searched.
    void prefetchEnds(const PhaseWalk& walk, int64_t j) const
    {
        uint64_t lo = 0;
        uint64_t hi = 0;
        if (!window(walk, j, &lo, &hi)) {
            return;
        }
        if (m_marked) {
            // The very samples the search will read: the marks point at them.
            __builtin_prefetch(m_curve + lo
                + static_cast<uint64_t>(__builtin_ctzll(m_blocks->suffixLeaders[lo / kBlock] >> (lo % kBlock))));
            const uint64_t upTo = m_blocks->prefixRecords[hi / kBlock] & ((uint64_t{2} << (hi % kBlock)) - 1);
            __builtin_prefetch(m_curve + hi / kBlock * kBlock + 63 - static_cast<uint64_t>(__builtin_clzll(upTo)));
        } else {
            __builtin_prefetch(m_curve + lo);
            __builtin_prefetch(m_curve + hi);
        }
    }
    bool peakNoted(uint64_t p) const
    {
        return m_peaksNoted && p / kBlock < m_blocks->maxima.size()
            && p == p / kBlock * kBlock + m_blocks->firstOffsets[p / kBlock];
    }
    void walkBeat(int64_t j);

    const float* m_curve = nullptr;
    uint64_t m_count = 0;
    double m_sampleRate = 0.0;
    const BeatwrightCurveBlockMaxima* m_blocks = nullptr;
    bool m_valid = false;
    bool m_peaksNoted = false;
    bool m_marked = false;
    double m_duration = 0.0;
    double m_period = 0.0;
    double m_r = 0.0;
    int64_t m_j = 0;
    int64_t m_jEnd = -1;
    std::vector<PhaseWalk> m_walks;
};

void CandidateWalk::walkBeat(int64_t j)
{
    prefetchWindow(m_walks.front(), j + kPrefetchBeats);
    prefetchWindow(m_walks.back(), j + kPrefetchBeats);
    for (const PhaseWalk& walk : m_walks) {
        prefetchEnds(walk, j + 2);
    }
    for (PhaseWalk& walk : m_walks) {
        if (j < walk.jFirst || j > walk.jLast) {
            continue;
        }
        const double t = static_cast<double>(j) * m_period + walk.phi;
        if (t < -m_r || t > m_duration + m_r) {
            continue;
        }
        walk.expected += 1;
        const double loValue = std::max(std::floor((t - m_r) * m_sampleRate), 0.0);
        const double hiValue = std::min(std::ceil((t + m_r) * m_sampleRate), static_cast<double>(m_count - 1));
        if (loValue > hiValue) {
            continue;
        }
        const auto lo = static_cast<uint64_t>(loValue);
        const auto hi = static_cast<uint64_t>(hiValue);
        const uint64_t p = BeatwrightFirstMaximumIndex(m_curve, lo, hi, m_blocks);
        double position = 0.0;
        double a = 0.0;
        if (peakNoted(p)) {
            position = m_blocks->firstPeakPositions[p / kBlock];
            a = m_blocks->firstPeakActivations[p / kBlock];
        } else {
            position
                = static_cast<double>(p) + BeatwrightParabolicPeakOffset(m_curve, m_count, static_cast<int64_t>(p));
            a = BeatwrightSampleActivation(m_curve, m_count, position);
        }
        if (a >= 0.015) {
            ++walk.onsets;
        }
        if (a >= 0.015 || walk.expected <= 6) {
            walk.xs.push_back(static_cast<double>(j));
            walk.ys.push_back(position / m_sampleRate);
            walk.ws.push_back(BeatwrightClampUnit(a) * 0.75 + 0.25);
            walk.peakSum += a;
        }
    }
}

BeatwrightPrecisionResult CandidateWalk::result() const
{
    if (!m_valid) {
        return nullptr;
    }
    BeatwrightPrecisionResult best;
    double bestResidual = std::numeric_limits<double>::max();
    double bestCoverage = 0.0;
    double bestPeak = 0.0;
    BeatwrightPrecisionLine line;
    for (const PhaseWalk& walk : m_walks) {
        const std::vector<double>& xs = walk.xs;
        const std::vector<double>& ys = walk.ys;
        const std::vector<double>& ws = walk.ws;
        const int64_t expected = walk.expected;
        const int64_t onsets = walk.onsets;
        const double peakSum = walk.peakSum;
        // The first beats are kept even off any onset, but a grid needs onsets at most of its
        // beats: off the onsets each window's largest sample sits at its edge or somewhere in a
        // decay, and a handful of such points line up better than real beats do (a click track
        // at 135 BPM came out at 134.47 from six silent windows).
        if (xs.size() < 6 || expected <= 0 || onsets < 6
            || static_cast<double>(onsets) < kLeastOnsetShare * static_cast<double>(expected)) {
            continue;
        }
        // Most steps' lines are not kept: only a kept one becomes a result.
        if (!BeatwrightPrecisionRobustLine(xs.data(), ys.data(), ws.data(), xs.size(), m_period, line)) {
            continue;
        }
        const double kept = static_cast<double>(xs.size());
        const double coverage = kept / static_cast<double>(expected);
        const double meanPeak = peakSum / kept;
        const double residual = line.residualSeconds;
        const bool accept = !best || residual < bestResidual - 0.00025
            || (residual <= bestResidual + 0.00015 && coverage > bestCoverage + 0.02)
            || (residual <= bestResidual + 0.00015 && std::fabs(coverage - bestCoverage) <= 0.02
                && meanPeak > bestPeak + 0.01);
        if (accept) {
            auto copy = BeatwrightPrecisionResultFromLine(line, xs.data(), ys.data());
            (*copy)["bpm"] = 60.0 / line.slope;
            (*copy)["coverage"] = coverage;
            (*copy)["meanPeak"] = meanPeak;
            best = copy;
            bestResidual = residual;
            bestCoverage = coverage;
            bestPeak = meanPeak;
        }
    }
    return best;
}

// Candidates walked side by side advance through the curve this many seconds at a time: the
// stretch all of them read then stays in the cache (a long curve is tens of megabytes).
constexpr double kSideBySideSeconds = 1.0;

} // namespace

BeatwrightPrecisionResult BeatwrightPrecisionEvaluateCandidate(const float* curve, uint64_t count, int64_t phaseSteps,
    double sampleRate, double duration, double phaseSeconds, double candidateBPM, double radiusRatio,
    const BeatwrightCurveBlockMaxima* blocks)
{
    CandidateWalk walk(curve, count, phaseSteps, sampleRate, duration, phaseSeconds, candidateBPM, radiusRatio, blocks);
    walk.walkAll();
    return walk.result();
}

std::vector<BeatwrightPrecisionResult> BeatwrightPrecisionEvaluateCandidates(const float* curve, uint64_t count,
    double sampleRate, double duration, const std::vector<BeatwrightPrecisionQuery>& queries,
    const BeatwrightCurveBlockMaxima* blocks)
{
    std::vector<CandidateWalk> walks;
    walks.reserve(queries.size());
    for (const BeatwrightPrecisionQuery& query : queries) {
        walks.emplace_back(curve, count, query.phaseSteps, sampleRate, duration, query.phaseSeconds, query.candidateBPM,
            query.radiusRatio, blocks);
    }
    const double end = sampleRate > 0.0 ? static_cast<double>(count) / sampleRate + 1.0 : 0.0;
    // While one stretch is walked, the next is asked for a share per candidate: the windows
    // read it in no order a hardware prefetcher could follow.
    constexpr uint64_t kLine = 16; // floats per cache line
    const auto stretch = static_cast<uint64_t>(std::max(kSideBySideSeconds * sampleRate, 0.0));
    const uint64_t share = walks.empty() ? 0 : (stretch + walks.size() - 1) / walks.size();
    for (double until = kSideBySideSeconds; until < end + kSideBySideSeconds; until += kSideBySideSeconds) {
        // The next stretch begins about a window's radius before `until`.
        const double nextValue = std::max((until - 0.1) * sampleRate, 0.0);
        const uint64_t next = nextValue < static_cast<double>(count) ? static_cast<uint64_t>(nextValue) : count;
        uint64_t at = next;
        for (CandidateWalk& walk : walks) {
            const uint64_t stop = std::min(at + share, count);
            for (; at < stop; at += kLine) {
                __builtin_prefetch(curve + at);
            }
            walk.walkBefore(until);
        }
    }
    std::vector<BeatwrightPrecisionResult> results;
    results.reserve(walks.size());
    for (CandidateWalk& walk : walks) {
        walk.walkAll();
        results.push_back(walk.result());
    }
    return results;
}

void BeatwrightPrecisionDiscountInconsistentIntervals(
    const std::vector<double>& xs, const std::vector<double>& ys, std::vector<double>& ws)
{
    const size_t points = std::min({xs.size(), ys.size(), ws.size()});
    Weighted local;
    for (size_t i = 1; i < points; ++i) {
        const double dx = xs[i] - xs[i - 1];
        if (dx > 0.0) {
            const double s = (ys[i] - ys[i - 1]) / dx;
            if (s > 0.0) {
                local.add(s, std::sqrt(std::max(ws[i] * ws[i - 1], 0.0)));
            }
        }
    }
    if (local.values.size() >= 4) {
        const double m = local.median();
        if (m > 0.0) {
            for (size_t i = 1; i < points; ++i) {
                const double dx = xs[i] - xs[i - 1];
                if (!(dx > 0.0)) {
                    continue;
                }
                const double deviation = std::fabs((ys[i] - ys[i - 1]) / dx - m) / std::max(m, 0.001);
                double factor = 1.0;
                if (deviation > 0.08) {
                    factor = 0.22;
                } else if (deviation > 0.04) {
                    factor = 0.6;
                }
                if (factor != 1.0) {
                    ws[i] *= factor;
                    ws[i - 1] *= factor;
                }
            }
        }
    }
}

BeatwrightPrecisionResult BeatwrightPrecisionResultFromSelectedSupports(
    const float* curve, uint64_t count, const BeatwrightGlobalFit& fit, double sampleRate)
{
    if (fit.selectedSupports.empty() || !(fit.intervalSeconds > 0.0)) {
        return nullptr;
    }
    struct Observations {
        std::vector<double> times;
        std::vector<double> weights;
    };
    std::map<int64_t, Observations> groups;
    for (const auto& support : fit.selectedSupports) {
        if (!support || support->beatIndicesData.empty() || support->beatTimesAbsoluteData.empty()) {
            continue;
        }
        const double supportFactor = BeatwrightClampUnit(support->supportScore) * 0.65 + 0.35;
        const size_t n = std::min(support->beatIndicesData.size(), support->beatTimesAbsoluteData.size());
        for (size_t j = 0; j < n; ++j) {
            Observations& group = groups[support->beatIndicesData[j]];
            group.times.push_back(support->beatTimesAbsoluteData[j]);
            group.weights.push_back(supportFactor * beatWeight(support->beatWeightsData, j));
        }
    }
    if (groups.size() < 6) {
        return nullptr;
    }
    const double halfWindow = std::min(std::max(0.055 * fit.intervalSeconds, 0.008), 0.03);
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> ws;
    double peakSum = 0.0;
    for (auto& [index, group] : groups) {
        double wsum = 0.0;
        for (double& w : group.weights) {
            w = std::max(w, 0.0);
            wsum += w;
        }
        if (!(wsum > kCandidateEpsilon)) {
            continue;
        }
        const double median
            = BeatwrightWeightedMedianFromArrays(group.times.data(), group.weights.data(), group.times.size());
        const double meanWeight = std::min(std::max(wsum / static_cast<double>(group.times.size()), 0.0), 1.5);
        double a = 0.0;
        const double refined = BeatwrightPrecisionRefinedOnsetTime(curve, count, sampleRate, median, halfWindow, &a);
        double time = median;
        if (a >= 0.01) {
            const double blend = std::fabs(refined - median) <= 0.6 * halfWindow ? 0.7 : 0.35;
            time = (1.0 - blend) * median + blend * refined;
            peakSum += a;
        }
        const double activation = a > 0.0 ? a : 0.25;
        xs.push_back(static_cast<double>(index));
        ys.push_back(time);
        ws.push_back(meanWeight * (BeatwrightClampUnit(activation) * 0.6 + 0.4));
    }
    if (xs.size() < 6) {
        return nullptr;
    }
    const size_t points = xs.size();
    BeatwrightPrecisionDiscountInconsistentIntervals(xs, ys, ws);
    const BeatwrightPrecisionResult res = BeatwrightPrecisionRegressionFromPoints(xs, ys, ws, fit.intervalSeconds);
    if (!res) {
        return nullptr;
    }
    auto copy = std::make_shared<BeatwrightJSON>(*res);
    (*copy)["bpm"] = 60.0 / BeatwrightPrecisionNumber(res, "intervalSeconds");
    (*copy)["coverage"]
        = BeatwrightPrecisionNumber(res, "effectiveBeatCount") / std::max(static_cast<double>(points), 1.0);
    (*copy)["meanPeak"] = peakSum / static_cast<double>(points);
    (*copy)["precisionSource"] = "selected-supports";
    return copy;
}
