#pragma once

// The texts of the control panel's analysis buttons: titles, tooltips, titles and tooltips while
// an analysis runs, and the tempo status line, made from tempo, meter, key and loudness results.
// Every number is formatted independently of the process locale and rounded half away from zero.
// Interface texts come in the current interface language (MVLocalizedPair); unit names, "KEY",
// "Loudness" and metric names are the same in every language. Pure functions (the two loudness
// functions without a metrics argument read the stored loudness display preference); any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/key/MVKeyAnalysisResult.h"
#include "analysis/loudness/MVLoudnessAnalysisResult.h"

using MVKeyAnalysisResultPtr = std::shared_ptr<const MVKeyAnalysisResult>;
using MVLoudnessAnalysisResultPtr = std::shared_ptr<const MVLoudnessAnalysisResult>;

// "128 BPM", "127.5 BPM", "127.52 BPM"; "" for a tempo that is not finite and > 0.
std::string MVAnalysisDisplayBPMString(double bpm);
// "No reliable BPM found"; else the tempo, then " · Suspected tempo drift", then " · Low
// confidence" below 0.6.
std::string MVAnalysisDisplayTempoStatusString(bool hasBPM, double bpm, double confidence, bool tempoDriftSuspected);
// "3/4" and "4/4"; "" for every other meter.
std::string MVAnalysisDisplayMeterString(int64_t numerator, int64_t denominator);

// "440Hz", "441.3Hz"; "" for a frequency that is not finite and > 0.
std::string MVAnalysisDisplayReferenceACompactString(double frequency);
// "Reference A is 441.3 Hz"; "" likewise.
std::string MVAnalysisDisplayReferenceADetailString(double frequency);

// "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" (lower-cased on request); ""
// outside 0..11.
std::string MVAnalysisDisplayCompactPitchClassName(int64_t pitchClass, bool lowercase);
// "C / a" for C major, "a / C" for A minor; "" without a key.
std::string MVAnalysisDisplayCompactKeyLabel(const MVKeyAnalysisResultPtr& result);
// The compact label with the compact reference A ("a / C · 440Hz"); "KEY" without a key.
std::string MVAnalysisDisplayKeyButtonTitle(const MVKeyAnalysisResultPtr& result);
std::string MVAnalysisDisplayKeyHelpText(const MVKeyAnalysisResultPtr& result);
// "KEY..." below 0.005, else "KEY 37%".
std::string MVAnalysisDisplayKeyProgressTitle(double progress);
// The trimmed phase text; the default analysing tooltip when that is empty.
std::string MVAnalysisDisplayKeyProgressHelpText(const std::optional<std::string>& phase, double progress);

// Loudness metrics: bits 1 integrated, 2 short-term max, 4 momentary max, 8 true peak, 16
// loudness range (normalised: other bits dropped, none becomes 9).
std::string MVAnalysisDisplayLoudnessButtonTitle(const MVLoudnessAnalysisResultPtr& result);
// "I:-14.2 LUFS · TP:-1.0 dBTP"; "Loudness" without a measurement or without any finite figure.
std::string MVAnalysisDisplayLoudnessButtonTitleForMetrics(const MVLoudnessAnalysisResultPtr& result, uint64_t metrics);
// "-23.0 LUFS"; "" for a value that is not finite or an empty unit.
std::string MVAnalysisDisplayRoundedLoudnessValue(const std::string& unit, double value);
std::string MVAnalysisDisplayLoudnessHelpText(const MVLoudnessAnalysisResultPtr& result);
std::string MVAnalysisDisplayLoudnessHelpTextForMetrics(const MVLoudnessAnalysisResultPtr& result, uint64_t metrics);
std::vector<std::string> MVAnalysisDisplayLoudnessMetricNames(uint64_t metrics);
// "Loudness..." below 0.005, else "Loudness 37%".
std::string MVAnalysisDisplayLoudnessProgressTitle(double progress);
std::string MVAnalysisDisplayLoudnessProgressHelpText(const std::optional<std::string>& phase, double progress);
