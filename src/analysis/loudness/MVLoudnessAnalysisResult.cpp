/*
 * Holds the figures of one measurement in normalised form and turns them into an archive
 * dictionary and back. Fresh figures, figures read from an archive and copies go through create
 * into the one constructor, so the clean-up of bad numbers is written once. The helpers that read
 * the archive turn a missing entry or one of the wrong type into a neutral value, which lets an
 * incomplete dictionary still give a result.
 */
#include "analysis/loudness/MVLoudnessAnalysisResult.h"

#include <cmath>

namespace {

double mv_finiteOrZero(bool hasMeasurement, double value)
{
    return hasMeasurement && std::isfinite(value) ? value : 0.0;
}

// The finite test is needed beside the comparison because positive infinity is greater than 0; NaN
// fails both.
double mv_positiveOrZero(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// An entry that is not a number reads as false, and through the constructor that also zeroes the
// five figures.
bool mv_archivedBoolean(const MVValue& archive, const std::string& key)
{
    const MVValue* value = archive.find(key);
    return value != nullptr && value->isNumber() && value->boolValue();
}

double mv_archivedDouble(const MVValue& archive, const std::string& key)
{
    const MVValue* value = archive.find(key);
    return value != nullptr && value->isNumber() ? value->doubleValue() : 0.0;
}

// Absent and empty text stay apart here; for the version the constructor later folds both into "".
std::optional<std::string> mv_archivedString(const MVValue& archive, const std::string& key)
{
    const MVValue* value = archive.find(key);
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return value->stringValue();
}

} // namespace

// The duration is cleaned without regard to hasMeasurement, so a result without figures can still
// tell how long the attempt took.
MVLoudnessAnalysisResult::MVLoudnessAnalysisResult(bool hasMeasurement, double integratedLoudnessLUFS,
    double shortTermMaxLUFS, double momentaryMaxLUFS, double truePeakDBTP, double loudnessRangeLU,
    double analysisDuration, std::optional<std::string> algorithmVersion, std::optional<std::string> detailMessage)
    : m_hasMeasurement(hasMeasurement)
    , m_integratedLoudnessLUFS(mv_finiteOrZero(hasMeasurement, integratedLoudnessLUFS))
    , m_shortTermMaxLUFS(mv_finiteOrZero(hasMeasurement, shortTermMaxLUFS))
    , m_momentaryMaxLUFS(mv_finiteOrZero(hasMeasurement, momentaryMaxLUFS))
    , m_truePeakDBTP(mv_finiteOrZero(hasMeasurement, truePeakDBTP))
    , m_loudnessRangeLU(hasMeasurement ? mv_positiveOrZero(loudnessRangeLU) : 0.0)
    , m_analysisDuration(mv_positiveOrZero(analysisDuration))
    , m_algorithmVersion(algorithmVersion.value_or(std::string()))
    , m_detailMessage(std::move(detailMessage))
{
}

std::shared_ptr<const MVLoudnessAnalysisResult> MVLoudnessAnalysisResult::create(bool hasMeasurement,
    double integratedLoudnessLUFS, double shortTermMaxLUFS, double momentaryMaxLUFS, double truePeakDBTP,
    double loudnessRangeLU, double analysisDuration, std::optional<std::string> algorithmVersion,
    std::optional<std::string> detailMessage)
{
    return std::make_shared<const MVLoudnessAnalysisResult>(hasMeasurement, integratedLoudnessLUFS, shortTermMaxLUFS,
        momentaryMaxLUFS, truePeakDBTP, loudnessRangeLU, analysisDuration, std::move(algorithmVersion),
        std::move(detailMessage));
}

MVValue MVLoudnessAnalysisResult::archivedValue() const
{
    MVValue::Dictionary archive = {
        {"hasMeasurement", m_hasMeasurement},
        {"integratedLoudnessLUFS", m_integratedLoudnessLUFS},
        {"shortTermMaxLUFS", m_shortTermMaxLUFS},
        {"momentaryMaxLUFS", m_momentaryMaxLUFS},
        {"truePeakDBTP", m_truePeakDBTP},
        {"loudnessRangeLU", m_loudnessRangeLU},
        {"analysisDuration", m_analysisDuration},
        {"algorithmVersion", m_algorithmVersion},
    };
    // An empty text is left out like an absent one, so a detail message of "" comes back from the
    // archive as absent.
    if (m_detailMessage && !m_detailMessage->empty()) {
        archive.emplace("detailMessage", *m_detailMessage);
    }
    return archive;
}

std::shared_ptr<const MVLoudnessAnalysisResult> MVLoudnessAnalysisResult::resultWithArchivedValue(
    const MVValue& archive)
{
    if (!archive.isDictionary()) {
        return nullptr;
    }
    // The flag rules over the figures: a dictionary with integratedLoudnessLUFS -14.0 but no
    // hasMeasurement gives 0.0 for that figure.
    return create(mv_archivedBoolean(archive, "hasMeasurement"), mv_archivedDouble(archive, "integratedLoudnessLUFS"),
        mv_archivedDouble(archive, "shortTermMaxLUFS"), mv_archivedDouble(archive, "momentaryMaxLUFS"),
        mv_archivedDouble(archive, "truePeakDBTP"), mv_archivedDouble(archive, "loudnessRangeLU"),
        mv_archivedDouble(archive, "analysisDuration"), mv_archivedString(archive, "algorithmVersion"),
        mv_archivedString(archive, "detailMessage"));
}

// Normalising values a second time leaves them as they are (-14.0 stays -14.0, 0.0 stays 0.0), so
// the new instance compares equal to this one.
std::shared_ptr<const MVLoudnessAnalysisResult> MVLoudnessAnalysisResult::copy() const
{
    return create(m_hasMeasurement, m_integratedLoudnessLUFS, m_shortTermMaxLUFS, m_momentaryMaxLUFS, m_truePeakDBTP,
        m_loudnessRangeLU, m_analysisDuration, m_algorithmVersion, m_detailMessage);
}
