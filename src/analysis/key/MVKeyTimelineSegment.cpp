/*
 * Builds normalised timeline segments and converts them to and from their archived dictionary.
 * Creation, reading back and copying all end in the one constructor, so its limits hold for
 * archived data too. Since it lets no NaN through, a copy compares equal to its source under the
 * defaulted field-by-field comparison.
 */
#include "analysis/key/MVKeyTimelineSegment.h"

#include <algorithm>
#include <cmath>

#include "analysis/key/MVKeyAnalysisArchiving.h"
#include "platform/MVNotFound.h"

namespace {

double mv_nonNegativeOrZero(double value)
{
    return std::isfinite(value) && value >= 0.0 ? value : 0.0;
}

// Finiteness is tested first because std::clamp would hand a NaN back unchanged; infinity
// therefore gives 0, not 1.
double mv_unitOrZero(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

MVKeyTimelineSegment::MVKeyTimelineSegment(double startSeconds, double endSeconds, int64_t classIndex,
    int64_t tonicClass, bool isMinor, double confidence, std::optional<std::string> displayLabel,
    std::optional<std::string> relativeDisplayLabel)
    : m_startSeconds(mv_nonNegativeOrZero(startSeconds))
    , m_endSeconds(std::isfinite(endSeconds) && endSeconds >= m_startSeconds ? endSeconds : m_startSeconds)
    , m_classIndex(classIndex < 0 ? MVNotFound : classIndex)
    , m_tonicClass(std::clamp<int64_t>(tonicClass, 0, 11))
    , m_isMinor(isMinor)
    , m_confidence(mv_unitOrZero(confidence))
    , m_displayLabel(displayLabel.value_or(std::string()))
    , m_relativeDisplayLabel(relativeDisplayLabel.value_or(std::string()))
{
}

std::shared_ptr<const MVKeyTimelineSegment> MVKeyTimelineSegment::create(double startSeconds, double endSeconds,
    int64_t classIndex, int64_t tonicClass, bool isMinor, double confidence, std::optional<std::string> displayLabel,
    std::optional<std::string> relativeDisplayLabel)
{
    return std::make_shared<const MVKeyTimelineSegment>(startSeconds, endSeconds, classIndex, tonicClass, isMinor,
        confidence, std::move(displayLabel), std::move(relativeDisplayLabel));
}

// These key names must match those in segmentWithArchivedValue, where a renamed key would read as
// a missing value.
MVValue MVKeyTimelineSegment::archivedValue() const
{
    return MVValue::Dictionary{
        {"startSeconds", m_startSeconds},
        {"endSeconds", m_endSeconds},
        {"classIndex", m_classIndex},
        {"tonicClass", m_tonicClass},
        {"minor", m_isMinor},
        {"confidence", m_confidence},
        {"displayLabel", m_displayLabel},
        {"relativeDisplayLabel", m_relativeDisplayLabel},
    };
}

std::shared_ptr<const MVKeyTimelineSegment> MVKeyTimelineSegment::segmentWithArchivedValue(const MVValue& archive)
{
    if (!archive.isDictionary()) {
        return nullptr;
    }
    // A missing class index reads as 0, a valid class, and not as MVNotFound, which only a
    // negative index produces.
    return create(MVKeyArchivedDouble(archive, "startSeconds"), MVKeyArchivedDouble(archive, "endSeconds"),
        MVKeyArchivedInteger(archive, "classIndex"), MVKeyArchivedInteger(archive, "tonicClass"),
        MVKeyArchivedBoolean(archive, "minor"), MVKeyArchivedDouble(archive, "confidence"),
        MVKeyArchivedString(archive, "displayLabel"), MVKeyArchivedString(archive, "relativeDisplayLabel"));
}

std::shared_ptr<const MVKeyTimelineSegment> MVKeyTimelineSegment::copy() const
{
    // Passing kept values through the constructor again changes nothing, as each already lies
    // within its limits.
    return create(m_startSeconds, m_endSeconds, m_classIndex, m_tonicClass, m_isMinor, m_confidence, m_displayLabel,
        m_relativeDisplayLabel);
}
