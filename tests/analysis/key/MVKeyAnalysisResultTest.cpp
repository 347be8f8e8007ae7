// The key result and its timeline segments: normalisation by the constructors, the archive and
// copies.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/key/MVKeyAnalysisResult.h"
#include "platform/MVNotFound.h"
#include "platform/MVPlist.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Three adjoining segments of ten seconds. The class index is the tonic, plus 12 for minor: 9 is A
// major and 21 is A minor. The labels are handed in separately, so the tests can see them carried
// along unchanged.
MVKeyTimelineSegments threeSegments()
{
    return {MVKeyTimelineSegment::create(0, 10, 9, 9, false, 0.8, "A major", "F# minor"),
        MVKeyTimelineSegment::create(10, 20, 21, 9, true, 0.7, "A minor", "C major"),
        MVKeyTimelineSegment::create(20, 30, 9, 9, false, 0.6, "A major", "F# minor")};
}

// Builds a minor key with modulation, a stability of 0.5 and a tuning offset of 0.1. The
// parameters are the values whose clamping, archiving or copying the tests examine.
std::shared_ptr<const MVKeyAnalysisResult> resultWithKey(int64_t tonic, double confidence, double trimStart = 1,
    double trimEnd = 2, double referenceA = 440, MVKeyTimelineSegments segments = {},
    std::optional<std::string> detail = std::nullopt)
{
    return MVKeyAnalysisResult::create(true, tonic, true, confidence, 0.5, true, referenceA, 0.1, trimStart, trimEnd,
        std::move(segments), 1.5, "v1", "A minor / C major", std::move(detail));
}

} // namespace

TEST(MVKeyAnalysisResult, WithoutAKeyEverythingKeyRelatedIsCleared)
{
    // The inputs are deliberately set to telling values, so a field that was not cleared would
    // show.
    const auto result = MVKeyAnalysisResult::create(
        false, 5, true, 0.42, 0.3, true, 442, 0.2, 3, 9, threeSegments(), 2.5, "v1", "F minor / Ab major");
    EXPECT_FALSE(result->hasKey());
    // The cleared tonic is the largest integer and not 0, because 0 is a valid pitch class.
    EXPECT_EQ(result->tonicClass(), std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(result->isMinor());
    EXPECT_FALSE(result->hasModulation());
    EXPECT_EQ(result->referenceAFrequency(), 0.0);
    EXPECT_EQ(result->tuningOffset(), 0.0);
    EXPECT_EQ(result->trimStartSeconds(), 0.0);
    EXPECT_EQ(result->trimEndSeconds(), 0.0);
    EXPECT_TRUE(result->timelineSegments().empty());
    // What describes the analysis and not the key survives: confidence, stability, duration,
    // version and label.
    EXPECT_EQ(result->confidence(), 0.42);
    EXPECT_EQ(result->stability(), 0.3);
    EXPECT_EQ(result->analysisDuration(), 2.5);
    EXPECT_EQ(result->algorithmVersion(), "v1");
    EXPECT_EQ(result->displayLabel(), "F minor / Ab major");
}

TEST(MVKeyAnalysisResult, WithAKeyValuesAreClampedIntoTheirRanges)
{
    struct Case {
        int64_t tonic;
        double confidence;
        int64_t tonicAfter;
        double confidenceAfter;
    };
    // Tonics are clamped and not wrapped: 14 becomes 11, not 2. A confidence that is not finite
    // becomes 0 before the range applies, so infinity does not turn into full confidence.
    for (const Case& c : {Case{14, 1.7, 11, 1.0}, Case{-2, -0.2, 0, 0.0}, Case{7, kNaN, 7, 0.0},
             Case{0, kInfinity, 0, 0.0}, Case{11, 0.25, 11, 0.25}}) {
        const auto result = resultWithKey(c.tonic, c.confidence);
        EXPECT_EQ(result->tonicClass(), c.tonicAfter) << c.tonic;
        EXPECT_EQ(result->confidence(), c.confidenceAfter) << c.confidence;
    }

    struct Trim {
        double start, end, startAfter, endAfter;
    };
    // The start is held at 0 or above, then the end is raised to the start if it lies before it: 5
    // to 3 becomes 5 to 5. A non-finite end also collapses onto the start, as 2 to infinity gives
    // 2 to 2.
    for (const Trim& t : {Trim{-1, 3, 0, 3}, Trim{5, 3, 5, 5}, Trim{kNaN, kNaN, 0, 0}, Trim{2, kInfinity, 2, 2},
             Trim{1.5, 8.25, 1.5, 8.25}}) {
        const auto result = resultWithKey(3, 0.5, t.start, t.end);
        EXPECT_EQ(result->trimStartSeconds(), t.startAfter) << t.start << " " << t.end;
        EXPECT_EQ(result->trimEndSeconds(), t.endAfter) << t.start << " " << t.end;
    }

    // A reference that is not a positive finite frequency becomes 0, the value the display texts
    // take as "no reference".
    for (const double referenceA : {kInfinity, kNaN, 0.0, -440.0}) {
        EXPECT_EQ(resultWithKey(3, 0.5, 0, 1, referenceA)->referenceAFrequency(), 0.0) << referenceA;
    }
    const auto odd = MVKeyAnalysisResult::create(
        true, 2, false, 0.5, kNaN, false, 441, kNaN, 0, 1, {}, -3, std::nullopt, std::nullopt);
    EXPECT_EQ(odd->stability(), 0.0);
    EXPECT_EQ(odd->tuningOffset(), 0.0);
    EXPECT_EQ(odd->analysisDuration(), 0.0);
    // Absent version and label strings turn into empty ones, whereas an absent detail message
    // stays absent.
    EXPECT_EQ(odd->algorithmVersion(), "");
    EXPECT_EQ(odd->displayLabel(), "");
    EXPECT_FALSE(odd->detailMessage().has_value());
}

TEST(MVKeyTimelineSegment, ValuesAreNormalised)
{
    // Class index and tonic are normalised independently: a negative class becomes MVNotFound,
    // while a tonic of 15 is clamped to 11. The NaN end falls back to the start at 4.
    const auto segment = MVKeyTimelineSegment::create(4, kNaN, -1, 15, true, 1.4, std::nullopt, std::nullopt);
    EXPECT_EQ(segment->startSeconds(), 4.0);
    EXPECT_EQ(segment->endSeconds(), 4.0);
    EXPECT_EQ(segment->classIndex(), MVNotFound);
    EXPECT_EQ(segment->tonicClass(), 11);
    EXPECT_TRUE(segment->isMinor());
    EXPECT_EQ(segment->confidence(), 1.0);
    EXPECT_EQ(segment->displayLabel(), "");
    EXPECT_EQ(segment->relativeDisplayLabel(), "");

    const auto negative = MVKeyTimelineSegment::create(-2, -1, 40, -3, false, kNaN);
    EXPECT_EQ(negative->startSeconds(), 0.0);
    EXPECT_EQ(negative->endSeconds(), 0.0);
    EXPECT_EQ(negative->classIndex(), 40); // no upper bound
    EXPECT_EQ(negative->tonicClass(), 0);
    EXPECT_EQ(negative->confidence(), 0.0);
}

TEST(MVKeyAnalysisResult, ArchiveRoundTripsThroughAPropertyList)
{
    // The values avoid the defaults, so a field lost on the way would break the equality below.
    const auto result = resultWithKey(9, 0.9, 0.25, 181.5, 441.2, threeSegments(), "note");
    // Through the bytes the stores keep, so that every value kind survives a property list.
    const auto bytes = MVPlist::serializeBinary(result->archivedValue());
    ASSERT_TRUE(bytes);
    const auto parsed = MVPlist::parse(*bytes);
    ASSERT_TRUE(parsed);
    const auto decoded = MVKeyAnalysisResult::resultWithArchivedValue(*parsed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, *result);
    ASSERT_EQ(decoded->timelineSegments().size(), 3u);
    // The middle segment differs from its neighbours in class, mode and labels, so a wrong order
    // would show here too.
    EXPECT_EQ(decoded->timelineSegments()[1]->displayLabel(), "A minor");
    EXPECT_EQ(decoded->timelineSegments()[1]->relativeDisplayLabel(), "C major");

    const MVValue archive = result->archivedValue();
    // The kinds matter as much as the values: a flag written as a number, or a tonic written as a
    // real, would change the stored form.
    EXPECT_TRUE(archive.find("isMinor")->isBoolean());
    EXPECT_TRUE(archive.find("tonicClass")->isInteger());
    EXPECT_TRUE(archive.find("referenceAFrequency")->isReal());
    const MVValue& segment = archive.find("timelineSegments")->arrayIf()->at(1);
    // The mode is stored under "minor" in a segment but under "isMinor" in the result, and a
    // reader has to use the right name at each level.
    EXPECT_TRUE(segment.find("minor")->isBoolean());
    EXPECT_EQ(segment.find("isMinor"), nullptr);
    EXPECT_TRUE(segment.find("classIndex")->isInteger());
}

TEST(MVKeyAnalysisResult, EmptySegmentsAndEmptyDetailAreNotArchived)
{
    // The empty detail message is left out of the archive, so it comes back as absent and not as
    // an empty string.
    const auto result = resultWithKey(2, 0.5, 0, 1, 440, {}, "");
    const MVValue archive = result->archivedValue();
    EXPECT_EQ(archive.find("timelineSegments"), nullptr);
    EXPECT_EQ(archive.find("detailMessage"), nullptr);
    EXPECT_NE(archive.find("algorithmVersion"), nullptr);
    EXPECT_NE(archive.find("displayLabel"), nullptr);
    const auto decoded = MVKeyAnalysisResult::resultWithArchivedValue(archive);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->timelineSegments().empty());
    EXPECT_FALSE(decoded->detailMessage().has_value());
}

TEST(MVKeyAnalysisResult, DecodingRenormalisesAndToleratesMissingOrWrongKinds)
{
    // Decoding applies the same limits as the constructor: tonic 30 becomes 11, confidence 3
    // becomes 1, and a trim end of 2 is raised to the start at 4. A value of the wrong kind counts
    // as missing, so "yes" does not make the key minor.
    MVValue::Dictionary archive = {{"hasKey", true}, {"tonicClass", 30}, {"confidence", 3.0}, {"trimStartSeconds", 4.0},
        {"trimEndSeconds", 2.0}, {"isMinor", "yes"},
        {"timelineSegments",
            MVValue::Array{MVValue("not a segment"), MVValue(MVValue::Dictionary{{"endSeconds", 2.0}})}}};
    const auto decoded = MVKeyAnalysisResult::resultWithArchivedValue(archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->tonicClass(), 11);
    EXPECT_EQ(decoded->confidence(), 1.0);
    EXPECT_EQ(decoded->trimEndSeconds(), 4.0);
    EXPECT_FALSE(decoded->isMinor());
    EXPECT_EQ(decoded->algorithmVersion(), ""); // the stores treat it as stale
    EXPECT_EQ(decoded->displayLabel(), "");
    // The entry that is no dictionary is skipped without failing the whole result.
    ASSERT_EQ(decoded->timelineSegments().size(), 1u);
    EXPECT_EQ(decoded->timelineSegments()[0]->endSeconds(), 2.0);
    // A missing class index decodes as 0, not as MVNotFound.
    EXPECT_EQ(decoded->timelineSegments()[0]->classIndex(), 0);

    // Only a root of the wrong kind makes decoding fail as a whole.
    EXPECT_EQ(MVKeyAnalysisResult::resultWithArchivedValue(MVValue(MVValue::Array{})), nullptr);
    EXPECT_EQ(MVKeyAnalysisResult::resultWithArchivedValue(MVValue("text")), nullptr);
}

TEST(MVKeyAnalysisResult, ACopyIsANewEqualObject)
{
    const auto result = resultWithKey(4, 0.6, 1, 5, 439.5, threeSegments(), "detail");
    const auto copy = result->copy();
    EXPECT_NE(copy.get(), result.get());
    EXPECT_EQ(*copy, *result);
    // The copy is shallow: a new result that holds the same segment objects.
    EXPECT_EQ(copy->timelineSegments()[0].get(), result->timelineSegments()[0].get());
}
