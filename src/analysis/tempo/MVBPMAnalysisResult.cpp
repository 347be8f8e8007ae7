/*
 * Holds the outcome of a tempo analysis, with its numbers brought into range once, in the
 * constructor, and converts it to and from a keyed dictionary. resultWithArchivedValue unwraps an
 * archived value for fromArchive, which reads the fields and ends in that same constructor, so
 * archived numbers obey the same limits as fresh ones. Wrong kinds are treated in two ways: a
 * number or flag falls back to 0 or false, while a text makes the whole read fail.
 */
#include "analysis/tempo/MVBPMAnalysisResult.h"

#include <cmath>
#include <vector>

namespace {

// NaN and both infinities give 0, so positive infinity counts as no confidence rather than full;
// 1.7 gives 1 and -0.2 gives 0.
double unit(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

double positiveOrZero(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

int64_t notNegative(int64_t value)
{
    return value < 0 ? 0 : value;
}

// Empty text is left out like absent text, so after a round trip an empty string comes back as no
// value.
void putText(MVValue::Dictionary& archive, const char* key, const std::optional<std::string>& text)
{
    if (text && !text->empty()) {
        archive[key] = *text;
    }
}

bool readBool(const MVValue::Dictionary& archive, const char* key)
{
    const auto found = archive.find(key);
    return found != archive.end() && found->second.isNumber() && found->second.boolValue();
}

// A missing key and a value of another kind both read as 0, so the caller cannot tell them from a
// stored 0.
double readDouble(const MVValue::Dictionary& archive, const char* key)
{
    const auto found = archive.find(key);
    return found != archive.end() && found->second.isNumber() ? found->second.doubleValue() : 0.0;
}

int64_t readInteger(const MVValue::Dictionary& archive, const char* key)
{
    const auto found = archive.find(key);
    return found != archive.end() && found->second.isNumber() ? found->second.integerValue() : 0;
}

// Absent when missing; false (refused) when the key holds another kind.
bool readText(const MVValue::Dictionary& archive, const char* key, std::optional<std::string>& text)
{
    // Cleared first, so text from an earlier read does not survive a missing key or a refusal.
    text.reset();
    const auto found = archive.find(key);
    if (found == archive.end()) {
        return true;
    }
    if (!found->second.isString()) {
        return false;
    }
    text = found->second.stringValue();
    return true;
}

} // namespace

// Without a BPM the tempo, the three confidences and the detected meter are forced to 0, while the
// other fields are still kept. A non-finite ambiguity becomes 1.0; a finite one has no upper
// limit. The override flag survives only if both preferred meter numbers are at least 1. It reads
// those two members, so they must be declared before it in the class, since members are
// initialised in declaration order.
MVBPMAnalysisResult::MVBPMAnalysisResult(bool hasBPM, double bpm, std::string bpmDisplayString, double confidence,
    double beatConfidence, double meterConfidence, double ambiguityScore, std::optional<std::string> riskLevel,
    std::optional<std::string> familyRelation, double globalGridResidual, int64_t detectedMeterNumerator,
    int64_t detectedMeterDenominator, int64_t preferredMeterNumerator, int64_t preferredMeterDenominator,
    bool meterWasOverridden, double analysisDuration, std::string algorithmVersion, bool tempoDriftSuspected,
    std::optional<std::string> tempoDriftMessage, std::optional<std::string> detailMessage)
    : m_hasBPM(hasBPM)
    , m_bpm(hasBPM ? positiveOrZero(bpm) : 0.0)
    , m_bpmDisplayString(std::move(bpmDisplayString))
    , m_confidence(hasBPM ? unit(confidence) : 0.0)
    , m_beatConfidence(hasBPM ? unit(beatConfidence) : 0.0)
    , m_meterConfidence(hasBPM ? unit(meterConfidence) : 0.0)
    , m_ambiguityScore(!std::isfinite(ambiguityScore) ? 1.0 : (ambiguityScore < 0.0 ? 0.0 : ambiguityScore))
    , m_riskLevel(std::move(riskLevel))
    , m_familyRelation(std::move(familyRelation))
    , m_globalGridResidual(positiveOrZero(globalGridResidual))
    , m_detectedMeterNumerator(hasBPM ? notNegative(detectedMeterNumerator) : 0)
    , m_detectedMeterDenominator(hasBPM ? notNegative(detectedMeterDenominator) : 0)
    , m_preferredMeterNumerator(notNegative(preferredMeterNumerator))
    , m_preferredMeterDenominator(notNegative(preferredMeterDenominator))
    , m_meterWasOverridden(meterWasOverridden && m_preferredMeterNumerator >= 1 && m_preferredMeterDenominator > 0)
    , m_analysisDuration(positiveOrZero(analysisDuration))
    , m_algorithmVersion(std::move(algorithmVersion))
    , m_tempoDriftSuspected(tempoDriftSuspected)
    , m_tempoDriftMessage(std::move(tempoDriftMessage))
    , m_detailMessage(std::move(detailMessage))
{
}

// Names the keys archive can write; a new field has to be added here, in archive and in
// fromArchive. The list is built on the first call and shared by later ones.
const std::vector<std::string>& MVBPMAnalysisResult::archiveKeys()
{
    static const std::vector<std::string> keys
        = {"hasBPM", "bpm", "bpmDisplayString", "confidence", "beatConfidence", "meterConfidence", "ambiguityScore",
            "riskLevel", "familyRelation", "globalGridResidual", "detectedMeterNumerator", "detectedMeterDenominator",
            "preferredMeterNumerator", "preferredMeterDenominator", "meterWasOverridden", "analysisDuration",
            "algorithmVersion", "tempoDriftSuspected", "tempoDriftMessage", "detailMessage"};
    return keys;
}

MVValue::Dictionary MVBPMAnalysisResult::archive() const
{
    MVValue::Dictionary a;
    a["hasBPM"] = m_hasBPM;
    a["bpm"] = m_bpm;
    // An empty display string is omitted, while algorithmVersion below is stored even when empty;
    // both read back as empty strings.
    if (!m_bpmDisplayString.empty()) {
        a["bpmDisplayString"] = m_bpmDisplayString;
    }
    a["confidence"] = m_confidence;
    a["beatConfidence"] = m_beatConfidence;
    a["meterConfidence"] = m_meterConfidence;
    a["ambiguityScore"] = m_ambiguityScore;
    putText(a, "riskLevel", m_riskLevel);
    putText(a, "familyRelation", m_familyRelation);
    a["globalGridResidual"] = m_globalGridResidual;
    a["detectedMeterNumerator"] = m_detectedMeterNumerator;
    a["detectedMeterDenominator"] = m_detectedMeterDenominator;
    a["preferredMeterNumerator"] = m_preferredMeterNumerator;
    a["preferredMeterDenominator"] = m_preferredMeterDenominator;
    a["meterWasOverridden"] = m_meterWasOverridden;
    a["analysisDuration"] = m_analysisDuration;
    a["algorithmVersion"] = m_algorithmVersion;
    a["tempoDriftSuspected"] = m_tempoDriftSuspected;
    putText(a, "tempoDriftMessage", m_tempoDriftMessage);
    putText(a, "detailMessage", m_detailMessage);
    return a;
}

std::optional<MVBPMAnalysisResult> MVBPMAnalysisResult::fromArchive(const MVValue::Dictionary& a)
{
    std::optional<std::string> display;
    std::optional<std::string> risk;
    std::optional<std::string> family;
    std::optional<std::string> version;
    std::optional<std::string> drift;
    std::optional<std::string> detail;
    // The first text of a wrong kind refuses the whole archive before any number is read.
    if (!readText(a, "bpmDisplayString", display) || !readText(a, "riskLevel", risk)
        || !readText(a, "familyRelation", family) || !readText(a, "algorithmVersion", version)
        || !readText(a, "tempoDriftMessage", drift) || !readText(a, "detailMessage", detail)) {
        return std::nullopt;
    }
    // The constructor applies its limits again: a stored bpm of 128 becomes 0 when hasBPM is
    // missing, and a stored override flag becomes false when the preferred meter is missing.
    return MVBPMAnalysisResult(readBool(a, "hasBPM"), readDouble(a, "bpm"), display.value_or(""),
        readDouble(a, "confidence"), readDouble(a, "beatConfidence"), readDouble(a, "meterConfidence"),
        readDouble(a, "ambiguityScore"), std::move(risk), std::move(family), readDouble(a, "globalGridResidual"),
        readInteger(a, "detectedMeterNumerator"), readInteger(a, "detectedMeterDenominator"),
        readInteger(a, "preferredMeterNumerator"), readInteger(a, "preferredMeterDenominator"),
        readBool(a, "meterWasOverridden"), readDouble(a, "analysisDuration"), version.value_or(""),
        readBool(a, "tempoDriftSuspected"), std::move(drift), std::move(detail));
}

// Gives null both for a value that is not a dictionary and for a dictionary fromArchive refuses,
// so the caller cannot tell the two apart.
std::shared_ptr<const MVBPMAnalysisResult> MVBPMAnalysisResult::resultWithArchivedValue(const MVValue& archive)
{
    const MVValue::Dictionary* dictionary = archive.dictionaryIf();
    if (dictionary == nullptr) {
        return nullptr;
    }
    std::optional<MVBPMAnalysisResult> result = fromArchive(*dictionary);
    return result ? std::make_shared<const MVBPMAnalysisResult>(std::move(*result)) : nullptr;
}
