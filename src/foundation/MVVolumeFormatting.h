#pragma once

// Volume conversions between a linear gain in [0, 1], a whole percentage and decibels, the
// volume texts the interface shows, the validators applied to every edit of the volume fields
// and the parsers of a committed edit. A decibel entry is an attenuation: the number of
// decibels below full volume ("∞" or "inf" is silence). Typed numbers take a decimal point, or
// the interface language's decimal separator (MVDecimalText.h), and digits of any script.
// Safe from any thread (the two regular expressions are compiled once, safely under concurrent
// first use); the edit functions read the interface language. Nothing depends on the process
// locale.

#include <cstdint>
#include <string>
#include <string_view>

// Values above 1 become 1; then values not above 0 (NaN included) become 0.
double MVClampVolumeGain(double gain);
// 20·log10 of the clamped gain; negative infinity at or below 2^-52.
double MVVolumeDecibelsForGain(double gain);
// The clamped 10^(decibels / 20); 0 for a NaN or infinite value.
double MVVolumeGainForDecibels(double decibels);
// The clamped gain times 100, rounded half away from zero.
int64_t MVVolumePercentForGain(double gain);

// "100%".
std::string MVVolumePercentageString(double gain);
// " 00.0", "-06.0", " -∞": a sign ("-" below 0, else a blank) and the magnitude as "%04.1f";
// never "-00.0": what rounds to zero has no sign.
std::string MVVolumeDecibelDisplayString(double gain);
// "100".
std::string MVEditableVolumePercentageString(double gain);
// "6.0" (the attenuation, without sign), "∞" for silence.
std::string MVEditableVolumeDecibelString(double gain);

// While typing (not trimmed): empty, or one to three decimal digits, optionally followed by a
// decimal separator and at most one digit ("33.3", "33.").
bool MVVolumePercentEditTextIsValid(std::string_view text);
// While typing (not trimmed): empty, "∞", "inf" in any case and its beginnings "i" and "in",
// or digits with an optional point and at most one decimal ("12.", "12.5"). A commit still
// needs the whole "∞" or "inf".
bool MVVolumeDecibelEditTextIsValid(std::string_view text);

// A committed percentage: trimmed, valid while typing and not empty; clamped to [0, 100]
// ("33.3" is 33.3 %, so the gain 0.333). `out` is left alone when the text is refused.
bool MVParseCommittedVolumePercent(std::string_view text, double* out);
// A committed attenuation: trimmed; "∞"/"inf" gives +infinity; else digits with an optional
// point and exactly one decimal, clamped to [0, 120]. `out` is left alone when refused.
bool MVParseCommittedVolumeDecibels(std::string_view text, double* out);
