#pragma once

// The key's reported confidence, calibrated. The detector's softmax over the 24 candidate scores
// is sharper than the network's accuracy (wrong keys often claim 0.95 or more); dividing the
// scores by a temperature fitted on the key model's validation pieces makes the confidence match
// how often the key is right, and never changes which key wins. The detector itself keeps the
// sharp confidences: its timeline thresholds are set for them. Pure functions, any thread.

#include "analysis/key/key_detector/key_detector.h"

// The temperature of the shipped model, fitted by tools/train-key-model.py and recorded as
// "confidenceTemperature" in resources/KeyDetector/key_model.json (a test keeps the two equal).
extern const double MVKeyConfidenceTemperature;

// The candidate's confidence at the temperature, from the confidences of the record's candidates
// alone: with c = softmax(s), softmax(s / T) is c^(1/T) normalised. The candidate's own
// confidence when the record's confidences are not all finite and non-negative, or sum to 0.
double MVKeyCalibratedConfidence(const key_detector_result& record, const key_candidate& candidate);
