#pragma once

// Whether the beats of a segment group into bars of 4 or of 3: the accent curve is sampled at
// every beat, every bar phase is tried for each meter in question, and each meter is scored on
// downbeat contrast, the similarity of accents one bar apart, the shape of the average bar
// profile and its correlation with fixed bar templates. A preferred meter (3 or 4) is the only
// one scored and gets a bonus; otherwise 4 and 3 compete with a margin in favour of 4.
// Stateless and pure: any thread may call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The meter resolver's unit clamp: NaN and ±∞ give 0, anything else is limited to 0..1.
double MVSegmentMeterClampUnit(double value);

class MVSegmentMeterResolution {
public:
    // A negative numerator is stored as 0; both figures go through the unit clamp.
    MVSegmentMeterResolution(int64_t meterNumerator, double confidence, double downbeatConsistency);
    static std::shared_ptr<const MVSegmentMeterResolution> create(
        int64_t meterNumerator, double confidence, double downbeatConsistency);

    // Beats per bar: 3 or 4; 0 when no decision could be made.
    int64_t meterNumerator() const { return m_meterNumerator; }
    double confidence() const { return m_confidence; }
    double downbeatConsistency() const { return m_downbeatConsistency; }

private:
    int64_t m_meterNumerator;
    double m_confidence;
    double m_downbeatConsistency;
};

using MVSegmentMeterResolutionPtr = std::shared_ptr<const MVSegmentMeterResolution>;

// The meters tried without a preference, in order: 4, 3.
const std::vector<int64_t>& MVSegmentMeterCandidates();
// Bar templates, downbeat first: (1, 0.46, 0.44), (1, 0.52, 0.5) and (1, 0.66, 0.86, 0.64),
// (1, 0.58, 0.8, 0.74).
const std::vector<std::vector<double>>& MVSegmentMeterTemplates3();
const std::vector<std::vector<double>>& MVSegmentMeterTemplates4();

class MVSegmentMeterResolver {
public:
    // `beatTimes` in seconds on the accent curve's time axis; `frameCount` accent frames at
    // `frameRate` frames per second (never more than the accent holds are read). Fewer than six
    // beats, no accent or a frame rate not above 0 give (0, 0, 0). Never null.
    static MVSegmentMeterResolutionPtr resolveMeter(const std::vector<double>& beatTimes,
        const std::vector<float>& accent, uint64_t frameCount, double frameRate, int64_t preferredMeterNumerator);
};

// 3 and 4 stay, every other value gives 0.
int64_t MVSegmentSupportedMeterNumerator(int64_t value);
// The accent at fractional frame `x` (first value at or before 0, last at or after count − 1,
// linear in between; 0 without values).
double MVSegmentMeterSample(const float* accent, size_t count, double x);
// How well the average bar profile of `meter` at `phase` has the expected shape (4 and 3 only).
double MVSegmentMeterProfileScore(const float* accent, size_t count, const double* beatTimes, size_t beatCount,
    int64_t meter, int64_t phase, double frameRate);
// The best correlation of the standardised class means with the meter's templates, in 0..1.
double MVSegmentMeterTemplateScore(const std::vector<double>& classMeans, int64_t meter);
