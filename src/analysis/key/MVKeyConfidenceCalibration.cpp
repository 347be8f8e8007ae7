/*
 * Re-weights one candidate's confidence against those of the whole record, and falls back to the
 * raw value when the record gives no usable sum.
 */
#include "analysis/key/MVKeyConfidenceCalibration.h"

#include <algorithm>
#include <cmath>

const double MVKeyConfidenceTemperature = 1.0905;

double MVKeyCalibratedConfidence(const key_detector_result& record, const key_candidate& candidate)
{
    const double own = static_cast<double>(candidate.confidence);
    const int count = std::min<int>(record.candidate_count, KEY_DETECTOR_CLASS_COUNT);
    if (!std::isfinite(own) || own < 0.0 || count <= 0) {
        return own;
    }
    const double exponent = 1.0 / MVKeyConfidenceTemperature;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double c = static_cast<double>(record.candidates[i].confidence);
        if (!std::isfinite(c) || c < 0.0) {
            return own;
        }
        sum += std::pow(c, exponent);
    }
    if (!(sum > 0.0)) {
        return own;
    }
    // With two candidates at 0.9 and 0.1, the powers are about 0.908 and 0.121, so 0.9 becomes
    // about 0.88.
    return std::pow(own, exponent) / sum;
}
