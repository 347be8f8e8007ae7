/*
 * Normalises, stores, restores and compares the outcome of one key analysis. Creating a result,
 * reading an archive back and copying all end in the constructor, which is the one place where the
 * value rules are applied. The other methods lean on those rules: archiving and comparing
 * dereference the segments without a null test, and comparing doubles with == works because no NaN
 * gets past the constructor. A new field has to be added to the constructor, create, both archive
 * directions, copy and the comparison together.
 */
#include "analysis/key/MVKeyAnalysisResult.h"

#include <algorithm>
#include <cmath>

#include "analysis/key/MVKeyAnalysisArchiving.h"
#include "platform/MVNotFound.h"

namespace {

// The finite test has to come before the clamp, because std::clamp hands a NaN back unchanged.
// Infinity counts as unusable rather than as large: 1.3 gives 1.0, but +infinity gives 0.0.
double mv_unitOrZero(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

double mv_trimStart(bool hasKey, double value)
{
    return hasKey && std::isfinite(value) && value >= 0.0 ? value : 0.0;
}

// Takes the list by value, so a moved-in list is filtered in place and keeps its order. Dropping
// null elements here is what lets archivedValue and operator== dereference each segment directly.
MVKeyTimelineSegments mv_keptSegments(bool hasKey, MVKeyTimelineSegments segments)
{
    if (!hasKey) {
        return {};
    }
    // A missing element is no segment.
    std::erase(segments, nullptr);
    return segments;
}

} // namespace

// Members are initialised in the order of their declaration, so m_trimStartSeconds must stay
// declared before m_trimEndSeconds, whose initialiser reads it. The end is checked against the
// kept start, not the given one: start 5 with end 3 gives 5 and 5, an empty stretch, while start
// -2 with end 3 gives 0 and 3. Tests on the key use the parameter hasKey, so they do not depend on
// that order.
MVKeyAnalysisResult::MVKeyAnalysisResult(bool hasKey, int64_t tonicClass, bool isMinor, double confidence,
    double stability, bool hasModulation, double referenceAFrequency, double tuningOffset, double trimStartSeconds,
    double trimEndSeconds, MVKeyTimelineSegments timelineSegments, double analysisDuration,
    std::optional<std::string> algorithmVersion, std::optional<std::string> displayLabel,
    std::optional<std::string> detailMessage)
    : m_hasKey(hasKey)
    , m_tonicClass(hasKey ? std::clamp<int64_t>(tonicClass, 0, 11) : MVNotFound)
    , m_isMinor(hasKey && isMinor)
    , m_confidence(mv_unitOrZero(confidence))
    , m_stability(mv_unitOrZero(stability))
    , m_hasModulation(hasKey && hasModulation)
    , m_referenceAFrequency(
          hasKey && std::isfinite(referenceAFrequency) && referenceAFrequency > 0.0 ? referenceAFrequency : 0.0)
    , m_tuningOffset(hasKey && std::isfinite(tuningOffset) ? tuningOffset : 0.0)
    , m_trimStartSeconds(mv_trimStart(hasKey, trimStartSeconds))
    , m_trimEndSeconds(hasKey && std::isfinite(trimEndSeconds) && trimEndSeconds >= m_trimStartSeconds
              ? trimEndSeconds
              : m_trimStartSeconds)
    , m_timelineSegments(mv_keptSegments(hasKey, std::move(timelineSegments)))
    , m_analysisDuration(std::isfinite(analysisDuration) && analysisDuration > 0.0 ? analysisDuration : 0.0)
    , m_algorithmVersion(algorithmVersion.value_or(std::string()))
    , m_displayLabel(displayLabel.value_or(std::string()))
    , m_detailMessage(std::move(detailMessage))
{
}

// Passes the arguments on in constructor order. Several neighbours share the type double, so two
// swapped arguments would still compile.
std::shared_ptr<const MVKeyAnalysisResult> MVKeyAnalysisResult::create(bool hasKey, int64_t tonicClass, bool isMinor,
    double confidence, double stability, bool hasModulation, double referenceAFrequency, double tuningOffset,
    double trimStartSeconds, double trimEndSeconds, MVKeyTimelineSegments timelineSegments, double analysisDuration,
    std::optional<std::string> algorithmVersion, std::optional<std::string> displayLabel,
    std::optional<std::string> detailMessage)
{
    return std::make_shared<const MVKeyAnalysisResult>(hasKey, tonicClass, isMinor, confidence, stability,
        hasModulation, referenceAFrequency, tuningOffset, trimStartSeconds, trimEndSeconds, std::move(timelineSegments),
        analysisDuration, std::move(algorithmVersion), std::move(displayLabel), std::move(detailMessage));
}

// The fixed entries are written even when they are 0 or empty. Without a key "tonicClass" holds
// MVNotFound; reading it back with "hasKey" false gives MVNotFound again, whatever number was
// stored.
MVValue MVKeyAnalysisResult::archivedValue() const
{
    MVValue::Dictionary archive = {
        {"hasKey", m_hasKey},
        {"tonicClass", m_tonicClass},
        {"isMinor", m_isMinor},
        {"confidence", m_confidence},
        {"stability", m_stability},
        {"hasModulation", m_hasModulation},
        {"referenceAFrequency", m_referenceAFrequency},
        {"tuningOffset", m_tuningOffset},
        {"trimStartSeconds", m_trimStartSeconds},
        {"trimEndSeconds", m_trimEndSeconds},
        {"analysisDuration", m_analysisDuration},
        {"algorithmVersion", m_algorithmVersion},
        {"displayLabel", m_displayLabel},
    };
    // An empty list is left out, and a reader treats the absent entry as an empty list, so the
    // round trip gives the same value.
    if (!m_timelineSegments.empty()) {
        MVValue::Array segments;
        segments.reserve(m_timelineSegments.size());
        for (const auto& segment : m_timelineSegments) {
            segments.push_back(segment->archivedValue());
        }
        archive.emplace("timelineSegments", std::move(segments));
    }
    // An empty detail text is left out just like an absent one, so it reads back as absent.
    if (m_detailMessage && !m_detailMessage->empty()) {
        archive.emplace("detailMessage", *m_detailMessage);
    }
    return archive;
}

std::shared_ptr<const MVKeyAnalysisResult> MVKeyAnalysisResult::resultWithArchivedValue(const MVValue& archive)
{
    if (!archive.isDictionary()) {
        return nullptr;
    }
    MVKeyTimelineSegments segments;
    if (const MVValue* list = archive.find("timelineSegments"); list != nullptr && list->isArray()) {
        for (const MVValue& element : *list->arrayIf()) {
            // One unreadable element costs only itself; the segments around it are kept in their
            // stored order.
            if (auto segment = MVKeyTimelineSegment::segmentWithArchivedValue(element)) {
                segments.push_back(std::move(segment));
            }
        }
    }
    return create(MVKeyArchivedBoolean(archive, "hasKey"), MVKeyArchivedInteger(archive, "tonicClass"),
        MVKeyArchivedBoolean(archive, "isMinor"), MVKeyArchivedDouble(archive, "confidence"),
        MVKeyArchivedDouble(archive, "stability"), MVKeyArchivedBoolean(archive, "hasModulation"),
        MVKeyArchivedDouble(archive, "referenceAFrequency"), MVKeyArchivedDouble(archive, "tuningOffset"),
        MVKeyArchivedDouble(archive, "trimStartSeconds"), MVKeyArchivedDouble(archive, "trimEndSeconds"),
        std::move(segments), MVKeyArchivedDouble(archive, "analysisDuration"),
        MVKeyArchivedString(archive, "algorithmVersion"), MVKeyArchivedString(archive, "displayLabel"),
        MVKeyArchivedString(archive, "detailMessage"));
}

// Going through the constructor again changes nothing, because values that already follow the
// rules pass unaltered. A tonic of MVNotFound survives too, since the clamp to 0..11 applies only
// with a key.
std::shared_ptr<const MVKeyAnalysisResult> MVKeyAnalysisResult::copy() const
{
    return create(m_hasKey, m_tonicClass, m_isMinor, m_confidence, m_stability, m_hasModulation, m_referenceAFrequency,
        m_tuningOffset, m_trimStartSeconds, m_trimEndSeconds, m_timelineSegments, m_analysisDuration,
        m_algorithmVersion, m_displayLabel, m_detailMessage);
}

// Doubles are compared exactly, without a tolerance. The measured analysis duration takes part, so
// two runs over the same track compare unequal whenever their timings differ.
bool MVKeyAnalysisResult::operator==(const MVKeyAnalysisResult& other) const
{
    // This form of std::equal is given both end iterators, so lists of different length are
    // unequal and neither is read past its end. Comparing the pointed-to segments makes a restored
    // result equal to its source although the pointers differ.
    const bool sameSegments
        = std::equal(m_timelineSegments.begin(), m_timelineSegments.end(), other.m_timelineSegments.begin(),
            other.m_timelineSegments.end(), [](const auto& a, const auto& b) { return *a == *b; });
    return sameSegments && m_hasKey == other.m_hasKey && m_tonicClass == other.m_tonicClass
        && m_isMinor == other.m_isMinor && m_confidence == other.m_confidence && m_stability == other.m_stability
        && m_hasModulation == other.m_hasModulation && m_referenceAFrequency == other.m_referenceAFrequency
        && m_tuningOffset == other.m_tuningOffset && m_trimStartSeconds == other.m_trimStartSeconds
        && m_trimEndSeconds == other.m_trimEndSeconds && m_analysisDuration == other.m_analysisDuration
        && m_algorithmVersion == other.m_algorithmVersion && m_displayLabel == other.m_displayLabel
        && m_detailMessage == other.m_detailMessage;
}
