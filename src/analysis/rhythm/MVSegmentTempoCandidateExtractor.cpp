/*
 * Turns the periodicity curves of a segment's bands into at most six ranked tempo candidates.
 * Peaks are picked per band, gathered into families of related tempi, and each family is reduced
 * to one tempo by a weighted median and a mean around it. Order matters on the way: peaks arrive
 * band by band, most confident first, and the first one in a family fixes what later peaks are
 * compared with. Confidences built from support, segment suitability and local tempo then decide
 * the ranking. On failure the result is null and the error, if supplied, is filled.
 */
#include "analysis/rhythm/MVSegmentTempoCandidateExtractor.h"

#include <algorithm>
#include <cmath>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"

const std::string MVSegmentTempoCandidateErrorDomain = "com.morvane.player.segment-tempo-candidates";

namespace {

constexpr double kEps = MVRhythmEpsilon;
constexpr double kMedianTieTolerance = 1e-9; // of the total weight: far above rounding, far below any real weight

// strength is the raw periodicity value, while confidence also mixes in the band's pulse salience
// and evidence weight.
struct Peak {
    std::string band;
    double bpm = 0.0;
    double strength = 0.0;
    double confidence = 0.0;
    double evidenceWeight = 0.0;
    size_t plateauOffset = 0; // bins from the centre of the run of equal values holding the peak
};

// Both tempi come from the first peak and do not move as others join, so membership depends on the
// order in which peaks arrive.
struct Family {
    double anchorBPM = 0.0;
    double canonicalBPM = 0.0;
    std::vector<Peak> peaks;
};

void fail(MVError* error, int64_t code, const char* text)
{
    if (error != nullptr) {
        *error = MVError(MVSegmentTempoCandidateErrorDomain, code, text);
    }
}

double clamp(double value)
{
    return MVSegmentCandidateClampUnit(value);
}

} // namespace

const std::vector<MVSegmentCandidateRelation>& MVSegmentCandidateRelationTable()
{
    static const std::vector<MVSegmentCandidateRelation> table = {
        {1.0, 0.025},
        {0.5, 0.07},
        {2.0, 0.12},
        {0.6666666666666666, 0.07},
        {1.5, 0.08},
        {0.75, 0.06},
        {1.3333333333333333, 0.08},
    };
    return table;
}

double MVSegmentCandidateParabolicPeakOffset(const double* P, size_t n, size_t i)
{
    if (P == nullptr || n < 3 || i == 0 || i >= n - 1) {
        return 0.0;
    }
    // Fits a parabola through three bins and returns its vertex relative to bin i. Values 0.5,
    // 0.8, 0.7 give a = −0.4 and an offset of 0.25, towards the higher neighbour.
    const double a = P[i - 1] - 2.0 * P[i] + P[i + 1];
    if (!(std::fabs(a) > kEps)) {
        return 0.0;
    }
    const double delta = 0.5 * (P[i - 1] - P[i + 1]) / a;
    if (!std::isfinite(delta)) {
        return 0.0;
    }
    return std::clamp(delta, -0.5, 0.5);
}

// Tolerances are absolute and apply to a / b, so the order of the arguments matters: 88 against
// 200 gives 0.44 and matches the 0.5 row, while 200 against 88 gives 2.27 and matches none.
bool MVSegmentCandidateBPMAreRelated(double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0)) {
        return false;
    }
    const double r = a / b;
    for (const MVSegmentCandidateRelation& row : MVSegmentCandidateRelationTable()) {
        if (std::fabs(r - row.ratio) <= row.tolerance) {
            return true;
        }
    }
    return false;
}

double MVSegmentCandidateCanonicalBPM(double bpm)
{
    // Zero and negative tempi would never leave the first loop, nor infinity the second.
    if (!(bpm > 0.0) || !std::isfinite(bpm)) {
        return bpm;
    }
    // Folds by octaves: 40 becomes 80 and 180 becomes 90. Both 72 and 144 stay as they are.
    while (bpm < 72.0) {
        bpm *= 2.0;
    }
    while (bpm > 144.0) {
        bpm *= 0.5;
    }
    return bpm;
}

MVSegmentCandidateMedianPair MVSegmentCandidateWeightedMedianPair(std::vector<MVSegmentCandidateWeightedEntry> entries)
{
    if (entries.empty()) {
        return {0.0, 0.0};
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const MVSegmentCandidateWeightedEntry& x, const MVSegmentCandidateWeightedEntry& y) {
            return x.bpm < y.bpm;
        });
    double total = 0.0;
    for (const auto& entry : entries) {
        // The floor keeps entries of zero weight in play and the total above 0. The running sum
        // below must use the same floor to arrive at this total.
        total += std::max(entry.weight, 0.001);
    }
    // Equal weights on both sides of a tempo put the running sum at exactly half, where the
    // rounding of the sums would decide; within this much of half it counts as reached.
    const double half = 0.5 * total;
    const double rounding = kMedianTieTolerance * total;
    double running = 0.0;
    for (size_t i = 0; i < entries.size(); ++i) {
        running += std::max(entries[i].weight, 0.001);
        if (running >= half - rounding) {
            // Tempi 60 and 90 of weight 1 each reach half at 60 and return the pair 60, 90; with
            // weights 1 and 2 half is passed at 90, which is returned twice.
            const bool tie = running <= half + rounding && i + 1 < entries.size();
            return {entries[i].bpm, tie ? entries[i + 1].bpm : entries[i].bpm};
        }
    }
    // With finite weights the last running sum equals the total and the loop has already returned;
    // a NaN weight fails the comparisons and ends here.
    return {entries.back().bpm, entries.back().bpm};
}

double MVSegmentCandidateWeightedMedian(std::vector<MVSegmentCandidateWeightedEntry> entries)
{
    return MVSegmentCandidateWeightedMedianPair(std::move(entries)).lower;
}

double MVSegmentCandidateWeightedMean(const std::vector<MVSegmentCandidateWeightedEntry>& entries)
{
    if (entries.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    double weights = 0.0;
    for (const auto& entry : entries) {
        const double w = std::max(entry.weight, 0.001);
        sum += entry.bpm * w;
        weights += w;
    }
    return weights > kEps ? sum / weights : 0.0;
}

std::vector<double> MVSegmentCandidateFamilyHints(double tempo)
{
    const double factors[] = {1.0, 0.5, 2.0, 0.6666666666666666, 1.5, 0.75, 1.3333333333333333};
    std::vector<double> hints;
    // Drops tempi outside the range and near-duplicates, so the earlier factor wins. A tempo of
    // 120 gives 120, 60, 80, 180, 90, 160 and 40; 240 and 360 fall out.
    auto consider = [&hints](double h) {
        if (!(h >= 40.0 && h <= 220.0)) {
            return;
        }
        for (const double existing : hints) {
            if (std::fabs(existing - h) <= 0.06) {
                return;
            }
        }
        hints.push_back(h);
    };
    for (const double factor : factors) {
        consider(tempo * factor);
    }
    consider(tempo / 3.0);
    consider(tempo * 3.0);
    return hints;
}

MVSegmentTempoCandidateSetPtr MVSegmentTempoCandidateExtractor::candidateSetForFeatures(
    const MVSegmentRhythmFeaturesPtr& features, MVError* error)
{
    const double start = MVBPMProfileClockSeconds();
    if (!features || features->bandFeatures().empty()) {
        fail(error, 22, "分段节奏特征为空，无法生成 tempo 候选。");
        return nullptr;
    }

    // Up to four peaks per band, most confident first.
    std::vector<Peak> peaks;
    // Bands are dereferenced without a test because the features object drops null entries.
    for (const MVRhythmBandFeaturesPtr& band : features->bandFeatures()) {
        const std::vector<double>& P = band->periodicityData();
        const size_t n = P.size();
        if (n < 3) {
            continue;
        }
        // Ranges from 0.65 to 1, so a band without evidence weight is held back but not silenced.
        const double bandFactor = 0.65 + 0.35 * clamp(band->evidenceWeight());
        std::vector<Peak> bandPeaks;
        for (size_t i = 1; i + 1 < n; ++i) {
            // Needs a neighbour on each side, so the end bins never count as peaks. The negated
            // form also skips NaN.
            if (!(P[i] >= 0.1 && P[i] >= P[i - 1] && P[i] >= P[i + 1])) {
                continue;
            }
            const double delta = MVSegmentCandidateParabolicPeakOffset(P.data(), n, i);
            Peak peak;
            peak.band = band->identifier();
            // Bins are 0.05 BPM apart starting at 40, so bin 1760 without an offset is 128 BPM.
            peak.bpm = (static_cast<double>(i) + delta) * 0.05 + 40.0;
            peak.strength = P[i];
            peak.confidence = clamp((0.7 * P[i] + 0.3 * band->pulseSalience()) * bandFactor);
            peak.evidenceWeight = band->evidenceWeight();
            size_t left = i;
            while (left > 0 && P[left - 1] == P[i]) {
                --left;
            }
            size_t right = i;
            while (right + 1 < n && P[right + 1] == P[i]) {
                ++right;
            }
            // Rounds down: a run over bins 10 to 13 has its centre at 11, giving offsets 1, 0, 1
            // and 2.
            const size_t centre = (left + right) / 2;
            peak.plateauOffset = i > centre ? i - centre : centre - i;
            bandPeaks.push_back(std::move(peak));
        }
        // Equal confidences come from a clipped top: every bin of a plateau is a peak, and in
        // the order of discovery the four kept would all be the first plateau's lowest bins (a
        // strong 128 BPM beat then survives only as its 42.7 BPM three-beat lag). Each
        // plateau's centre goes first, so the four kept are different plateaus' centres.
        std::stable_sort(bandPeaks.begin(), bandPeaks.end(), [](const Peak& x, const Peak& y) {
            if (x.confidence != y.confidence) {
                return x.confidence > y.confidence;
            }
            return x.plateauOffset < y.plateauOffset;
        });
        const size_t kept = std::min<size_t>(bandPeaks.size(), 4);
        peaks.insert(peaks.end(), std::make_move_iterator(bandPeaks.begin()),
            std::make_move_iterator(bandPeaks.begin() + static_cast<std::ptrdiff_t>(kept)));
    }
    if (peaks.empty()) {
        fail(error, 2, "当前分析段没有形成有效 tempo 候选。");
        return nullptr;
    }

    // Families: the first family the peak is related to (by the anchor's ratio or by canonical
    // tempi within 3 BPM), else a new one.
    std::vector<Family> families;
    for (const Peak& peak : peaks) {
        const double canonical = MVSegmentCandidateCanonicalBPM(peak.bpm);
        Family* joined = nullptr;
        // The first match wins even if a later family lies closer. The anchor goes in as the first
        // argument, and the relation is sensitive to that order.
        for (Family& family : families) {
            if (MVSegmentCandidateBPMAreRelated(family.anchorBPM, peak.bpm)
                || std::fabs(canonical - family.canonicalBPM) <= 3.0) {
                joined = &family;
                break;
            }
        }
        if (joined == nullptr) {
            families.push_back({peak.bpm, canonical, {}});
            // Taken after the insertion, since growing the vector can move the families and
            // invalidate earlier pointers.
            joined = &families.back();
        }
        joined->peaks.push_back(peak);
    }

    const double suitability = features->segment() ? features->segment()->suitabilityScore() : 0.0;
    const double dominant = features->dominantLocalBPM();
    std::vector<MVSegmentTempoCandidatePtr> candidates;
    for (const Family& family : families) {
        std::map<std::string, double> support;
        std::vector<MVSegmentCandidateWeightedEntry> entries;
        double weightSum = 0.0;
        double evidenceSum = 0.0;
        double largestConfidence = 0.0;
        for (const Peak& peak : family.peaks) {
            const double w = (0.6 * peak.confidence + 0.4 * peak.strength) * std::max(peak.evidenceWeight, 0.1);
            double& bandSupport = support[peak.band];
            // Several peaks of one band count once here, by the largest weight, whereas weightSum
            // adds up all of them.
            bandSupport = std::max(bandSupport, w);
            entries.push_back({peak.bpm, w});
            weightSum += w;
            evidenceSum += peak.evidenceWeight;
            largestConfidence = std::max(largestConfidence, peak.confidence);
        }
        // A tie between two tempi (the bands' peaks split evenly, as clipped periodicity gives) goes
        // to the one in the family's own octave line, not to whichever the rounding favours: the
        // 180 BPM click track's 45, 60, 90 and 180 BPM peaks are a family at 90, not at 60.
        const MVSegmentCandidateMedianPair middle = MVSegmentCandidateWeightedMedianPair(entries);
        const auto onFamilyLine = [&family](double bpm) {
            return std::fabs(MVSegmentCandidateCanonicalBPM(bpm) - family.canonicalBPM) <= 3.0;
        };
        const double median = !onFamilyLine(middle.lower) && onFamilyLine(middle.upper) ? middle.upper : middle.lower;
        // The 1.2 BPM minimum applies below a median of 48; at 120 the window is 3 BPM.
        const double window = std::max(0.025 * median, 1.2);
        std::vector<MVSegmentCandidateWeightedEntry> core;
        for (const auto& entry : entries) {
            if (std::fabs(entry.bpm - median) <= window) {
                core.push_back(entry);
            }
        }
        // Averaging only near the median refines the tempo without letting half or double tempo
        // members of the family pull it to a value in between.
        double tempo = core.empty() ? median : MVSegmentCandidateWeightedMean(core);
        // Prefers a countable tempo from the family's own peaks: the first in arrival order within
        // 60..180. A family at 45 that also holds a peak at 90 moves to 90; without such a peak
        // the tempo stays.
        if (tempo < 60.0 || tempo > 180.0) {
            for (const auto& entry : entries) {
                if (entry.bpm >= 60.0 && entry.bpm <= 180.0) {
                    tempo = entry.bpm;
                    break;
                }
            }
        }
        double supportTotal = 0.0;
        for (const auto& [band, value] : support) {
            supportTotal += value;
        }
        // The divisor adds evidence per peak while support counts per band, so extra peaks from
        // one band lower the coverage. Two bands with one peak each, weight 0.7 and evidence 1,
        // give 0.7 and a support confidence of about 0.66.
        const double coverage = clamp(supportTotal / std::max(evidenceSum, 1.0));
        const double supportConfidence = clamp(0.56 * clamp(weightSum / 2.2) + 0.44 * coverage);
        double agreement = 0.0;
        // Without a local pulse estimate dominant is 0 and the agreement stays 0. At 120 BPM the
        // tolerance is 21.6, so a tempo of 130.8 agrees by half; octaves are not folded, so 60
        // gets nothing.
        if (dominant > 0.0) {
            const double tolerance = std::max(0.18 * dominant, 6.0);
            agreement = 1.0 - clamp(std::fabs(tempo - dominant) / tolerance);
        }
        const double localConfidence = clamp(0.48 * supportConfidence + 0.18 * largestConfidence + 0.14 * suitability
            + 0.12 * features->localTempoStability() + 0.08 * agreement);
        candidates.push_back(MVSegmentTempoCandidate::create(tempo, family.canonicalBPM, supportConfidence,
            localConfidence, std::move(support), MVSegmentCandidateFamilyHints(tempo)));
    }
    // Must precede the cut to six, so that the lowest-ranked are dropped; full ties keep the order
    // in which the families were founded.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const MVSegmentTempoCandidatePtr& x, const MVSegmentTempoCandidatePtr& y) {
            if (x->localConfidence() != y->localConfidence()) {
                return x->localConfidence() > y->localConfidence();
            }
            return x->supportConfidence() > y->supportConfidence();
        });
    if (candidates.size() > 6) {
        candidates.resize(6);
    }
    // Reached only on success, so failed runs leave no timing entry.
    MVBPMProfileRecord("candidate_extraction_total", MVBPMProfileClockSeconds() - start);
    return MVSegmentTempoCandidateSet::create(std::move(candidates));
}
