/*
 * Checks a loudness result value from construction through archiving to copying. The constructor
 * replaces figures it cannot keep with 0, and the archive tests rely on that rule again, because a
 * decoded range of -4 must also come back as 0. Archiving gives a dictionary that decoding turns
 * back into an equal result. Entries that are missing or of the wrong kind fall back to defaults,
 * while a value that is not a dictionary gives null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/loudness/MVLoudnessAnalysisResult.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so it can stand only among the given figures; as an
// expected value it would fail every EXPECT_EQ.
const double kNaN = std::nan("");

// The rows fill this by position, in the order the constructor takes its figures, so reordering
// the fields would silently change what each row means.
struct Figures {
    double integrated, shortTerm, momentary, peak, range, duration;
};

TEST(MVLoudnessAnalysisResult, NormalisesWhatItIsGiven)
{
    // Each figure is judged on its own: an integrated loudness of minus infinity becomes 0 while
    // the short-term -20 beside it stays. Negative loudness and peak values are ordinary, but a
    // range of -0.5 or a duration of -3 becomes 0. Without a measurement the five level figures
    // are dropped, yet the duration of 2.5 is kept.
    const struct {
        const char* name;
        bool hasMeasurement;
        Figures given;
        Figures kept;
    } rows[] = {
        {"no measurement", false, {-23, -20, -18, -1, 7, 2.5}, {0, 0, 0, 0, 0, 2.5}},
        {"measurement", true, {-23.4, -20, -18, -1, 7, 2.5}, {-23.4, -20, -18, -1, 7, 2.5}},
        {"negative range", true, {-23, -20, -18, -1, -0.5, 1}, {-23, -20, -18, -1, 0, 1}},
        {"range not a number", true, {-23, -20, -18, -1, kNaN, 1}, {-23, -20, -18, -1, 0, 1}},
        {"silent integrated", true, {-kInfinity, -20, -18, -1, 7, 1}, {0, -20, -18, -1, 7, 1}},
        {"non-finite figures", true, {kNaN, kInfinity, -kInfinity, kNaN, kInfinity, 1}, {0, 0, 0, 0, 0, 1}},
        {"negative duration", true, {-23, -20, -18, -1, 7, -3}, {-23, -20, -18, -1, 7, 0}},
        {"infinite duration", false, {0, 0, 0, 0, 0, kInfinity}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        // The expectations below do not stop the loop, so the row name is what ties a failure to
        // its case.
        SCOPED_TRACE(row.name);
        const MVLoudnessAnalysisResult result(row.hasMeasurement, row.given.integrated, row.given.shortTerm,
            row.given.momentary, row.given.peak, row.given.range, row.given.duration, "v", std::nullopt);
        EXPECT_EQ(result.hasMeasurement(), row.hasMeasurement);
        // The comparison is exact, so a kept figure such as -23.4 must come back without any
        // rounding.
        EXPECT_EQ(result.integratedLoudnessLUFS(), row.kept.integrated);
        EXPECT_EQ(result.shortTermMaxLUFS(), row.kept.shortTerm);
        EXPECT_EQ(result.momentaryMaxLUFS(), row.kept.momentary);
        EXPECT_EQ(result.truePeakDBTP(), row.kept.peak);
        EXPECT_EQ(result.loudnessRangeLU(), row.kept.range);
        EXPECT_EQ(result.analysisDuration(), row.kept.duration);
    }
    // The two absent optionals end differently: the version becomes an empty string, while the
    // detail message stays absent.
    const MVLoudnessAnalysisResult unversioned(true, -23, -20, -18, -1, 7, 1, std::nullopt, std::nullopt);
    EXPECT_EQ(unversioned.algorithmVersion(), "");
    EXPECT_FALSE(unversioned.detailMessage().has_value());
}

TEST(MVLoudnessAnalysisResult, ArchivesUnderItsKeysAndReadsBack)
{
    // All six figures differ, so two values stored under each other's keys would be noticed.
    const auto result = MVLoudnessAnalysisResult::create(true, -14.2, -11.5, -9.25, -0.8, 6.5, 1.75, "version-1");
    const MVValue archive = result->archivedValue();
    ASSERT_TRUE(archive.isDictionary());
    EXPECT_EQ(*archive.find("hasMeasurement"), MVValue(true));
    EXPECT_EQ(*archive.find("integratedLoudnessLUFS"), MVValue(-14.2));
    EXPECT_EQ(*archive.find("shortTermMaxLUFS"), MVValue(-11.5));
    EXPECT_EQ(*archive.find("momentaryMaxLUFS"), MVValue(-9.25));
    EXPECT_EQ(*archive.find("truePeakDBTP"), MVValue(-0.8));
    EXPECT_EQ(*archive.find("loudnessRangeLU"), MVValue(6.5));
    EXPECT_EQ(*archive.find("analysisDuration"), MVValue(1.75));
    EXPECT_EQ(*archive.find("algorithmVersion"), MVValue("version-1"));
    EXPECT_EQ(archive.find("detailMessage"), nullptr);
    // Counting the entries also catches an extra key that the lookups above would miss.
    EXPECT_EQ(archive.dictionaryIf()->size(), 8u);

    const auto decoded = MVLoudnessAnalysisResult::resultWithArchivedValue(archive);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded, *result);

    // An empty remark is left out as well; a real one travels.
    const auto emptyRemark = MVLoudnessAnalysisResult::create(true, -14, -11, -9, -1, 6, 1, "v", std::string());
    EXPECT_EQ(emptyRemark->archivedValue().find("detailMessage"), nullptr);
    EXPECT_FALSE(
        MVLoudnessAnalysisResult::resultWithArchivedValue(emptyRemark->archivedValue())->detailMessage().has_value());
    const auto remark = MVLoudnessAnalysisResult::create(true, -14, -11, -9, -1, 6, 1, "v", std::string("note"));
    EXPECT_EQ(MVLoudnessAnalysisResult::resultWithArchivedValue(remark->archivedValue())->detailMessage(), "note");
}

TEST(MVLoudnessAnalysisResult, ReadsIncompleteOrForeignArchivesSafely)
{
    // Without "algorithmVersion" the version is "", which no current version equals.
    MVValue::Dictionary archive = {{"hasMeasurement", true}, {"integratedLoudnessLUFS", -23.0}};
    const auto unversioned = MVLoudnessAnalysisResult::resultWithArchivedValue(archive);
    ASSERT_NE(unversioned, nullptr);
    EXPECT_TRUE(unversioned->hasMeasurement());
    EXPECT_EQ(unversioned->integratedLoudnessLUFS(), -23.0);
    EXPECT_EQ(unversioned->shortTermMaxLUFS(), 0.0);
    EXPECT_EQ(unversioned->algorithmVersion(), "");

    // Wrong kinds read as missing; the constructor's rules still apply.
    const MVValue::Dictionary foreign = {{"hasMeasurement", "yes"}, {"integratedLoudnessLUFS", MVValue::Array{}},
        {"loudnessRangeLU", -4.0}, {"algorithmVersion", 12}, {"detailMessage", MVValue::Data{1, 2}}};
    // The text "yes" does not count as true and the number 12 is not turned into a version string.
    // The range of -4.0 has the right kind, so it is read and then raised to 0.
    const auto odd = MVLoudnessAnalysisResult::resultWithArchivedValue(foreign);
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(odd->hasMeasurement());
    EXPECT_EQ(odd->loudnessRangeLU(), 0.0);
    EXPECT_EQ(odd->algorithmVersion(), "");
    EXPECT_FALSE(odd->detailMessage().has_value());

    const MVValue::Dictionary empty;
    // An empty dictionary still gives a result, one without a measurement; null is kept for input
    // that is no dictionary at all.
    EXPECT_FALSE(MVLoudnessAnalysisResult::resultWithArchivedValue(empty)->hasMeasurement());
    EXPECT_EQ(MVLoudnessAnalysisResult::resultWithArchivedValue(MVValue("not a dictionary")), nullptr);
}

TEST(MVLoudnessAnalysisResult, CopiesIntoANewEqualInstance)
{
    const auto result = MVLoudnessAnalysisResult::create(true, -14.2, -11.5, -9.25, -0.8, 6.5, 1.75, "v", "note");
    const auto copy = result->copy();
    // Equality alone would also hold if copy() handed back the same object, so the addresses are
    // compared too.
    EXPECT_NE(copy.get(), result.get());
    EXPECT_EQ(*copy, *result);
}

} // namespace
