/*
 * Pins down how a tempo result cleans its values when it is built, and how it is written to and
 * read from an archive. Fields holds a valid set of inputs and make passes them to the
 * constructor; a table of cases changes them and checks what the getters return. The archive test
 * stores full and sparse results and loads dictionaries with missing, outdated or wrongly typed
 * entries. Loading applies the same cleaning as construction, so stored values cannot bring back
 * what the constructor would change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/tempo/MVBPMAnalysisResult.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The defaults need no cleaning, so a failing case points to what it changed. The detected meter
// is 4/4, and 0 over 0 means that no preferred meter is set. Texts that may be absent are
// optionals; display and version are plain strings.
struct Fields {
    bool hasBPM = true;
    double bpm = 128.0;
    std::string display = "128";
    double confidence = 0.9;
    double beatConfidence = 0.8;
    double meterConfidence = 0.7;
    double ambiguity = 0.1;
    std::optional<std::string> risk = "low";
    std::optional<std::string> family;
    double residual = 0.01;
    int64_t detectedNumerator = 4;
    int64_t detectedDenominator = 4;
    int64_t preferredNumerator = 0;
    int64_t preferredDenominator = 0;
    bool overridden = false;
    double duration = 2.5;
    std::string version = "v1";
    bool drift = false;
    std::optional<std::string> driftMessage;
    std::optional<std::string> detail;
};

MVBPMAnalysisResult make(const Fields& f)
{
    // The arguments go by position and neighbours share a type: confidence to ambiguity are four
    // doubles in a row, and the meters are four integers. Two swapped ones would still compile, so
    // the order must follow the constructor's.
    return MVBPMAnalysisResult(f.hasBPM, f.bpm, f.display, f.confidence, f.beatConfidence, f.meterConfidence,
        f.ambiguity, f.risk, f.family, f.residual, f.detectedNumerator, f.detectedDenominator, f.preferredNumerator,
        f.preferredDenominator, f.overridden, f.duration, f.version, f.drift, f.driftMessage, f.detail);
}

} // namespace

TEST(MVBPMAnalysisResult, Normalisation)
{
    // change alters the inputs and holds judges the result. Both are plain function pointers, so
    // the lambdas in the table cannot capture anything.
    struct Case {
        const char* what;
        void (*change)(Fields&);
        bool (*holds)(const MVBPMAnalysisResult&);
    };
    // A bpm that is NaN, infinite, zero or negative becomes 0, and the NaN case shows that hasBPM
    // stays true. Finite confidences are limited to 0 to 1, so 1.7 gives 1, while NaN and infinity
    // give 0 and not the nearest limit. Ambiguity differs: NaN gives 1, a negative value gives 0,
    // and 2.5 stays as it is because there is no cap at 1.
    const Case cases[] = {
        {"no tempo drops the bpm", [](Fields& f) { f.hasBPM = false; },
            [](const MVBPMAnalysisResult& r) { return r.bpm() == 0.0 && !r.hasBPM(); }},
        {"no tempo has no meter and no confidence, the preferred meter stays",
            [](Fields& f) {
                // The detected 4/4 and the confidences 0.9, 0.8 and 0.7 are dropped with the
                // tempo, while the preferred 3/4 and its flag survive.
                f.hasBPM = false;
                f.preferredNumerator = 3;
                f.preferredDenominator = 4;
                f.overridden = true;
            },
            [](const MVBPMAnalysisResult& r) {
                return r.detectedMeterNumerator() == 0 && r.detectedMeterDenominator() == 0 && r.confidence() == 0.0
                    && r.beatConfidence() == 0.0 && r.meterConfidence() == 0.0 && r.preferredMeterNumerator() == 3
                    && r.preferredMeterDenominator() == 4 && r.meterWasOverridden();
            }},
        {"NaN bpm", [](Fields& f) { f.bpm = kNaN; },
            [](const MVBPMAnalysisResult& r) { return r.bpm() == 0.0 && r.hasBPM(); }},
        {"infinite bpm", [](Fields& f) { f.bpm = kInf; }, [](const MVBPMAnalysisResult& r) { return r.bpm() == 0.0; }},
        {"zero bpm", [](Fields& f) { f.bpm = 0.0; }, [](const MVBPMAnalysisResult& r) { return r.bpm() == 0.0; }},
        {"negative bpm", [](Fields& f) { f.bpm = -5.0; }, [](const MVBPMAnalysisResult& r) { return r.bpm() == 0.0; }},
        {"confidence 1.7", [](Fields& f) { f.confidence = 1.7; },
            [](const MVBPMAnalysisResult& r) { return r.confidence() == 1.0; }},
        {"confidence -0.2", [](Fields& f) { f.confidence = -0.2; },
            [](const MVBPMAnalysisResult& r) { return r.confidence() == 0.0; }},
        {"beat confidence NaN", [](Fields& f) { f.beatConfidence = kNaN; },
            [](const MVBPMAnalysisResult& r) { return r.beatConfidence() == 0.0; }},
        {"meter confidence infinite", [](Fields& f) { f.meterConfidence = kInf; },
            [](const MVBPMAnalysisResult& r) { return r.meterConfidence() == 0.0; }},
        {"ambiguity NaN", [](Fields& f) { f.ambiguity = kNaN; },
            [](const MVBPMAnalysisResult& r) { return r.ambiguityScore() == 1.0; }},
        {"ambiguity -0.3", [](Fields& f) { f.ambiguity = -0.3; },
            [](const MVBPMAnalysisResult& r) { return r.ambiguityScore() == 0.0; }},
        {"ambiguity 2.5", [](Fields& f) { f.ambiguity = 2.5; },
            [](const MVBPMAnalysisResult& r) { return r.ambiguityScore() == 2.5; }},
        {"residual -0.01", [](Fields& f) { f.residual = -0.01; },
            [](const MVBPMAnalysisResult& r) { return r.globalGridResidual() == 0.0; }},
        {"duration -1", [](Fields& f) { f.duration = -1.0; },
            [](const MVBPMAnalysisResult& r) { return r.analysisDuration() == 0.0; }},
        {"duration NaN", [](Fields& f) { f.duration = kNaN; },
            [](const MVBPMAnalysisResult& r) { return r.analysisDuration() == 0.0; }},
        {"negative meters",
            [](Fields& f) {
                // Negative numbers become 0; two minus signs do not make a meter of 3/4.
                f.detectedNumerator = -3;
                f.detectedDenominator = -4;
                f.preferredNumerator = -1;
                f.preferredDenominator = -4;
            },
            [](const MVBPMAnalysisResult& r) {
                return r.detectedMeterNumerator() == 0 && r.detectedMeterDenominator() == 0
                    && r.preferredMeterNumerator() == 0 && r.preferredMeterDenominator() == 0;
            }},
        {"overridden with 4 over 0",
            [](Fields& f) {
                // The denominator keeps its default of 0, so there is no complete preferred meter
                // and the flag is cleared.
                f.overridden = true;
                f.preferredNumerator = 4;
            },
            [](const MVBPMAnalysisResult& r) { return !r.meterWasOverridden(); }},
        {"overridden with 3 over 4",
            [](Fields& f) {
                // The counterpart: with both numbers above 0 the flag stands.
                f.overridden = true;
                f.preferredNumerator = 3;
                f.preferredDenominator = 4;
            },
            [](const MVBPMAnalysisResult& r) { return r.meterWasOverridden(); }},
    };
    for (const Case& c : cases) {
        // Fresh inputs in each round, so one case cannot affect the next.
        Fields f;
        c.change(f);
        EXPECT_TRUE(c.holds(make(f))) << c.what;
    }
    const MVBPMAnalysisResult plain = make(Fields{});
    EXPECT_EQ(plain.bpm(), 128.0);
    const MVBPMAnalysisResult copy = plain; // values: a copy holds every field
    EXPECT_EQ(copy, plain);
}

TEST(MVBPMAnalysisResult, ArchiveRoundTripAndLayout)
{
    // Fills the texts that are absent by default, so that all 20 keys have something to write.
    Fields f;
    f.family = "other";
    f.drift = true;
    f.driftMessage = "drift";
    f.detail = "detail";
    f.preferredNumerator = 3;
    f.preferredDenominator = 4;
    f.overridden = true;
    const MVBPMAnalysisResult full = make(f);
    const MVValue::Dictionary archive = full.archive();
    EXPECT_EQ(archive.size(), 20u);
    // The kinds matter as well as the values: a flag is stored as a boolean, not as the integer 1,
    // and the bpm 128.0 as a real although it is a whole number.
    EXPECT_TRUE(archive.at("hasBPM").isBoolean());
    EXPECT_TRUE(archive.at("bpm").isReal());
    EXPECT_TRUE(archive.at("detectedMeterNumerator").isInteger());
    EXPECT_TRUE(archive.at("meterWasOverridden").isBoolean());
    EXPECT_TRUE(archive.at("algorithmVersion").isString());
    // fromArchive returns an optional, and comparing it with a plain result also fails when it is
    // empty.
    EXPECT_EQ(MVBPMAnalysisResult::fromArchive(archive), full);

    // Empty and absent texts are not written; the version always is.
    Fields bare;
    // The display and risk texts are empty, while family and detail stay absent; the archive
    // leaves out both kinds.
    bare.display = "";
    bare.version = "";
    bare.risk = "";
    const MVBPMAnalysisResult empty = make(bare);
    const MVValue::Dictionary sparse = empty.archive();
    EXPECT_EQ(sparse.count("bpmDisplayString"), 0u);
    EXPECT_EQ(sparse.count("riskLevel"), 0u);
    EXPECT_EQ(sparse.count("familyRelation"), 0u);
    EXPECT_EQ(sparse.count("detailMessage"), 0u);
    ASSERT_EQ(sparse.count("algorithmVersion"), 1u);
    EXPECT_EQ(sparse.at("algorithmVersion").stringValue(), "");
    const auto back = MVBPMAnalysisResult::fromArchive(sparse);
    ASSERT_TRUE(back);
    // The display text has no absent state and comes back empty. The risk text was given as empty
    // but comes back as absent, so a round trip does not keep that difference.
    EXPECT_EQ(back->bpmDisplayString(), "");
    EXPECT_FALSE(back->riskLevel());
    EXPECT_FALSE(back->familyRelation());
    EXPECT_FALSE(back->detailMessage());

    // Missing keys read as defaults, and stored values pass the normalisation again.
    MVValue::Dictionary old;
    old["hasBPM"] = true;
    old["bpm"] = 90.0;
    // No preferred meter is stored beside this flag, so loading clears it.
    old["meterWasOverridden"] = true;
    // An integer is accepted where the result holds a real, and 3 is then limited to 1.
    old["confidence"] = int64_t{3};
    const auto restored = MVBPMAnalysisResult::fromArchive(old);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->bpm(), 90.0);
    EXPECT_FALSE(restored->meterWasOverridden());
    EXPECT_EQ(restored->confidence(), 1.0);
    EXPECT_EQ(restored->algorithmVersion(), "");
    // A missing ambiguity reads as 0, whereas a NaN passed to the constructor becomes 1.
    EXPECT_EQ(restored->ambiguityScore(), 0.0);

    // A result without a tempo stored by an earlier version with a meter and a grid's confidence
    // loads, without them.
    MVValue::Dictionary earlier;
    earlier["hasBPM"] = false;
    earlier["bpm"] = 0.0;
    earlier["confidence"] = 0.69;
    earlier["beatConfidence"] = 0.55;
    earlier["meterConfidence"] = 0.61;
    earlier["ambiguityScore"] = 1.0;
    earlier["riskLevel"] = std::string("high");
    earlier["detectedMeterNumerator"] = int64_t{4};
    earlier["detectedMeterDenominator"] = int64_t{4};
    earlier["preferredMeterNumerator"] = int64_t{0};
    earlier["preferredMeterDenominator"] = int64_t{0};
    earlier["algorithmVersion"] = std::string("v0");
    earlier["detailMessage"] = std::string("No reliable BPM found");
    // Takes the dictionary wrapped in a single MVValue, where fromArchive takes the dictionary
    // itself.
    const auto loaded = MVBPMAnalysisResult::resultWithArchivedValue(MVValue(earlier));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->hasBPM());
    EXPECT_EQ(loaded->detectedMeterNumerator(), 0);
    EXPECT_EQ(loaded->detectedMeterDenominator(), 0);
    EXPECT_EQ(loaded->confidence(), 0.0);
    EXPECT_EQ(loaded->beatConfidence(), 0.0);
    EXPECT_EQ(loaded->meterConfidence(), 0.0);
    EXPECT_EQ(loaded->detailMessage(), "No reliable BPM found");
    // Writing the loaded result again stores the cleaned 0, so the old 4 does not return. The key
    // is written even when its value is 0.
    EXPECT_EQ(loaded->archive().at("detectedMeterNumerator").integerValue(), 0);

    // A text key holding another kind is refused.
    MVValue::Dictionary wrong = archive;
    // Just this entry differs from the full archive that loaded above. The whole result is
    // refused, whereas a missing key simply reads as its default.
    wrong["riskLevel"] = 3.0;
    EXPECT_FALSE(MVBPMAnalysisResult::fromArchive(wrong));
    // Matches the 20 entries of the full archive, so a new archived field changes both counts.
    EXPECT_EQ(MVBPMAnalysisResult::archiveKeys().size(), 20u);
}
