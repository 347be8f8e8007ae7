/*
 * Turns tempo, key and loudness results into button titles, progress titles and help texts.
 * Numbers that cannot be shown become empty strings, and the functions that assemble titles take
 * an empty part as a sign to leave it out or to fall back to a fixed title. The loudness functions
 * without a metrics argument read the stored selection and pass it to their ForMetrics
 * counterparts, which filter one shared table by its bits. Nothing is remembered between calls;
 * the only shared data are constant tables.
 */
#include "analysis/display/MVAnalysisDisplayTexts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVText.h"

namespace {

// Joins the parts of key and loudness titles. The tempo status texts carry the same dot inside
// their localized strings, so a change here does not reach them.
const std::string kSeparator = " \u00B7 ";

// Halves away from zero; a negative zero reads as zero.
double mv_rounded(double value, double scale)
{
    // Adding 0.0 turns -0.0 into +0.0: -0.04 at scale 10 rounds to -0.0, which would otherwise
    // print as "-0.0".
    return std::round(value * scale) / scale + 0.0;
}

const std::array<std::string, 12>& mv_pitchClassNames()
{
    // Built once, thread-safe.
    static const std::array<std::string, 12> names = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return names;
}

std::string mv_lowercased(std::string text)
{
    // Only ASCII letters change, whatever the locale; bytes of multi-byte UTF-8 characters pass
    // through untouched. "Eb" becomes "eb".
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

std::string mv_progressTitle(const std::string& name, double progress)
{
    // The finite check has to come first, because clamp would let a NaN through. NaN and both
    // infinities count as no progress.
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // Anything that would round to 0% shows dots instead: 0.004 gives "KEY...", while 0.005 gives
    // "KEY 1%".
    if (p < 0.005) {
        return name + "...";
    }
    return MVFormatStringWith("%@ %.0f%%", name, mv_rounded(100.0 * p, 1.0));
}

// One row ties a selection bit to its texts and to the getter that supplies the number.
// `titleItem` wraps the value after it has been formatted with `unit`; `name` is used in the help
// text.
struct LoudnessMetric {
    uint64_t bit;
    const char* titleItem;
    const char* unit;
    const char* name;
    double (MVLoudnessAnalysisResult::*value)() const;
};

// Row order is display order, both in the button title and in the list of names. The bits must
// stay distinct powers of two that agree with the stored selection: a normalized mask of 9 picks
// the first and fourth rows.
const std::array<LoudnessMetric, 5> kLoudnessMetrics = {{
    {1, "I:%@", "LUFS", "Integrated LUFS", &MVLoudnessAnalysisResult::integratedLoudnessLUFS},
    {2, "S:%@", "LUFS", "Short-term max", &MVLoudnessAnalysisResult::shortTermMaxLUFS},
    {4, "M:%@", "LUFS", "Momentary max", &MVLoudnessAnalysisResult::momentaryMaxLUFS},
    {8, "TP:%@", "dBTP", "True Peak", &MVLoudnessAnalysisResult::truePeakDBTP},
    {16, "LRA:%@", "LU", "Loudness Range", &MVLoudnessAnalysisResult::loudnessRangeLU},
}};

std::string mv_joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i > 0 ? separator : std::string()) + parts[i];
    }
    return text;
}

} // namespace

std::string MVAnalysisDisplayBPMString(double bpm)
{
    if (!std::isfinite(bpm) || bpm <= 0.0) {
        return {};
    }
    // Uses the fewest decimals that stay close to the value: 127.96 gives "128 BPM", 127.504 gives
    // "127.5 BPM" and 127.53 gives "127.53 BPM". The whole number must be tried first, or 127.96
    // would not reach it.
    const double r0 = mv_rounded(bpm, 1.0);
    if (std::fabs(bpm - r0) <= 0.045) {
        return MVFormatStringWith("%.0f BPM", r0);
    }
    const double r1 = mv_rounded(bpm, 10.0);
    if (std::fabs(bpm - r1) <= 0.005) {
        return MVFormatStringWith("%.1f BPM", r1);
    }
    return MVFormatStringWith("%.2f BPM", mv_rounded(bpm, 100.0));
}

std::string MVAnalysisDisplayTempoStatusString(bool hasBPM, double bpm, double confidence, bool tempoDriftSuspected)
{
    if (!hasBPM) {
        return MVLocalizedPair("未得到可靠 BPM", "No reliable BPM found");
    }
    std::string text = MVAnalysisDisplayBPMString(bpm);
    // Both notes can follow one tempo, drift first: 128 with drift and confidence 0.5 reads "128
    // BPM · Suspected tempo drift · Low confidence" in English. A confidence of exactly 0.6 adds
    // no note.
    if (tempoDriftSuspected) {
        text += MVLocalizedPair(" · 疑似变速", " · Suspected tempo drift");
    }
    if (confidence < 0.6) {
        text += MVLocalizedPair(" · 低置信度", " · Low confidence");
    }
    return text;
}

std::string MVAnalysisDisplayMeterString(int64_t numerator, int64_t denominator)
{
    // Only 3/4 and 4/4 have a text; any other meter, such as 6/8, gives an empty string.
    if ((numerator != 3 && numerator != 4) || denominator != 4) {
        return {};
    }
    return MVFormatStringWith("%ld/%ld", numerator, denominator);
}

std::string MVAnalysisDisplayReferenceACompactString(double frequency)
{
    if (!std::isfinite(frequency) || frequency <= 0.0) {
        return {};
    }
    const double r0 = mv_rounded(frequency, 1.0);
    // A value within 0.045 Hz of a whole number drops its decimal: 440.04 gives "440Hz", 442.3
    // gives "442.3Hz". The detail text below keeps one decimal even for whole values.
    if (std::fabs(frequency - r0) <= 0.045) {
        return MVFormatStringWith("%.0fHz", r0);
    }
    return MVFormatStringWith("%.1fHz", mv_rounded(frequency, 10.0));
}

std::string MVAnalysisDisplayReferenceADetailString(double frequency)
{
    if (!std::isfinite(frequency) || frequency <= 0.0) {
        return {};
    }
    return MVLocalizedFormat("标准音 A 为 %.1f Hz", "Reference A is %.1f Hz", mv_rounded(frequency, 10.0));
}

std::string MVAnalysisDisplayCompactPitchClassName(int64_t pitchClass, bool lowercase)
{
    // Guards the array index below; callers recognise a bad pitch class by the empty name.
    if (pitchClass < 0 || pitchClass > 11) {
        return {};
    }
    const std::string& name = mv_pitchClassNames()[static_cast<size_t>(pitchClass)];
    return lowercase ? mv_lowercased(name) : name;
}

std::string MVAnalysisDisplayCompactKeyLabel(const MVKeyAnalysisResultPtr& result)
{
    if (!result || !result->hasKey()) {
        return {};
    }
    const int64_t tonic = result->tonicClass();
    const bool minor = result->isMinor();
    const std::string name = MVAnalysisDisplayCompactPitchClassName(tonic, minor);
    // A tonic outside 0 to 11 has no name here, so the result's own label stands in. Past this
    // point the tonic is in range, which keeps the modulo below from going negative.
    if (name.empty()) {
        return result->displayLabel();
    }
    // The relative of a minor key lies three semitones up and is major; of a major key nine up, minor.
    const int64_t relative = (tonic + (minor ? 3 : 9)) % 12;
    // Case tells the mode, so the relative takes the opposite one. A minor has tonic 9, and (9 +
    // 3) % 12 = 0 gives "a / C"; C major has tonic 0, and 0 + 9 = 9 gives "C / a".
    const std::string relativeName = MVAnalysisDisplayCompactPitchClassName(relative, !minor);
    return relativeName.empty() ? name : name + " / " + relativeName;
}

std::string MVAnalysisDisplayKeyButtonTitle(const MVKeyAnalysisResultPtr& result)
{
    const std::string label = MVAnalysisDisplayCompactKeyLabel(result);
    // An empty label also covers a null result, so this return must stay ahead of the dereference
    // below.
    if (label.empty()) {
        return "KEY";
    }
    const std::string referenceA = MVAnalysisDisplayReferenceACompactString(result->referenceAFrequency());
    return referenceA.empty() ? label : label + kSeparator + referenceA;
}

std::string MVAnalysisDisplayKeyHelpText(const MVKeyAnalysisResultPtr& result)
{
    if (!result || !result->hasKey() || result->displayLabel().empty()) {
        return MVLocalizedPair("对当前选中的歌曲进行 KEY 测调", "Analyze key for the selected track");
    }
    const std::string& label = result->displayLabel();
    const std::string detail = MVAnalysisDisplayReferenceADetailString(result->referenceAFrequency());
    // Each combination has its own full sentence in both languages, so a missing reference A
    // leaves no stray comma behind.
    if (result->hasModulation()) {
        return detail.empty() ? MVLocalizedFormat("当前识别为 %@，检测到转调，点击重新分析。",
                   "Detected %@ with modulation. Click to re-analyze.", label)
                              : MVLocalizedFormat("当前识别为 %@，%@，检测到转调，点击重新分析。",
                                  "Detected %@, %@, with modulation. Click to re-analyze.", label, detail);
    }
    return detail.empty()
        ? MVLocalizedFormat("当前识别为 %@，点击重新分析。", "Detected %@. Click to re-analyze.", label)
        : MVLocalizedFormat(
            "当前识别为 %@，%@，点击重新分析。", "Detected %@, %@. Click to re-analyze.", label, detail);
}

std::string MVAnalysisDisplayKeyProgressTitle(double progress)
{
    return mv_progressTitle("KEY", progress);
}

std::string MVAnalysisDisplayKeyProgressHelpText(const std::optional<std::string>& phase, double)
{
    // The analyzer's phase text wins over the standard sentence; a missing phase or one of only
    // whitespace falls back to it. The progress number is ignored.
    std::string text = MVTextTrimmingWhitespaceAndNewlines(phase.value_or(std::string()));
    return text.empty() ? MVLocalizedPair("正在分析当前选中歌曲的 KEY", "Analyzing key for the selected track") : text;
}

std::string MVAnalysisDisplayLoudnessButtonTitle(const MVLoudnessAnalysisResultPtr& result)
{
    return MVAnalysisDisplayLoudnessButtonTitleForMetrics(result, MVStoredLoudnessDisplayMetrics());
}

std::string MVAnalysisDisplayLoudnessButtonTitleForMetrics(const MVLoudnessAnalysisResultPtr& result, uint64_t metrics)
{
    if (!result || !result->hasMeasurement()) {
        return "Loudness";
    }
    const uint64_t normalized = MVNormalizedLoudnessDisplayMetrics(metrics);
    std::vector<std::string> items;
    for (const LoudnessMetric& metric : kLoudnessMetrics) {
        if ((normalized & metric.bit) == 0) {
            continue;
        }
        // Calls the row's getter through its member pointer. A value that is not finite comes back
        // as an empty string, and the metric is then left out of the title.
        const std::string value = MVAnalysisDisplayRoundedLoudnessValue(metric.unit, ((*result).*metric.value)());
        if (!value.empty()) {
            items.push_back(MVFormatStringWith(metric.titleItem, value));
        }
    }
    // Values of -14.04 and -1 for the first and fourth rows give "I:-14.0 LUFS · TP:-1.0 dBTP".
    // When no selected metric has a usable value, the plain title returns.
    return items.empty() ? std::string("Loudness") : mv_joined(items, kSeparator);
}

std::string MVAnalysisDisplayRoundedLoudnessValue(const std::string& unit, double value)
{
    if (!std::isfinite(value) || unit.empty()) {
        return {};
    }
    return MVFormatStringWith("%.1f %@", mv_rounded(value, 10.0), unit);
}

std::string MVAnalysisDisplayLoudnessHelpText(const MVLoudnessAnalysisResultPtr& result)
{
    return MVAnalysisDisplayLoudnessHelpTextForMetrics(result, MVStoredLoudnessDisplayMetrics());
}

std::string MVAnalysisDisplayLoudnessHelpTextForMetrics(const MVLoudnessAnalysisResultPtr& result, uint64_t metrics)
{
    // Once there is a measurement the text is fixed, and `metrics` matters only for the wording
    // before it.
    if (result && result->hasMeasurement()) {
        return MVLocalizedPair("按音频设置中勾选的项目显示响度结果；点击可重新测量。",
            "Shows the loudness metrics selected in Audio settings; click to re-analyze.");
    }
    const std::vector<std::string> names = MVAnalysisDisplayLoudnessMetricNames(metrics);
    // Both sentences are built before the language is chosen, because the list separator differs:
    // an ideographic comma in Chinese, a comma and space in English. The metric names themselves
    // are not translated.
    const std::string chinese = MVFormatStringWith("测量当前选中音频的响度：%@。", mv_joined(names, "\u3001"));
    const std::string english
        = MVFormatStringWith("Analyze loudness for the selected track: %@.", mv_joined(names, ", "));
    return MVLocalizedPair(chinese, english);
}

std::vector<std::string> MVAnalysisDisplayLoudnessMetricNames(uint64_t metrics)
{
    const uint64_t normalized = MVNormalizedLoudnessDisplayMetrics(metrics);
    std::vector<std::string> names;
    for (const LoudnessMetric& metric : kLoudnessMetrics) {
        if ((normalized & metric.bit) != 0) {
            names.emplace_back(metric.name);
        }
    }
    return names;
}

std::string MVAnalysisDisplayLoudnessProgressTitle(double progress)
{
    return mv_progressTitle("Loudness", progress);
}

std::string MVAnalysisDisplayLoudnessProgressHelpText(const std::optional<std::string>& phase, double)
{
    std::string text = MVTextTrimmingWhitespaceAndNewlines(phase.value_or(std::string()));
    return text.empty() ? MVLocalizedPair("正在按 ITU-R BS.1770 / EBU R128 测量当前选中歌曲的响度",
               "Analyzing loudness for the selected track with ITU-R BS.1770 / EBU R128.")
                        : text;
}
