// The reported key confidence: the detector's softmax recomputed at the shipped model's temperature.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/key/MVKeyConfidenceCalibration.h"
#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// A record ranked as the detector ranks it: the softmax of the scores, sorted by score.
key_detector_result recordFromScores(const std::vector<float>& scores)
{
    // Clearing the whole record first means any field the helper doesn't fill is 0 rather than
    // stack garbage.
    key_detector_result record;
    std::memset(&record, 0, sizeof record);
    float confidences[KEY_DETECTOR_CLASS_COUNT];
    softmax_confidence_scores(scores.data(), confidences);
    fill_candidates_from_scores(scores.data(), confidences, record.candidates);
    record.candidate_count = KEY_DETECTOR_CLASS_COUNT;
    // The sort moves whole candidates, so each keeps its class index, score and confidence
    // together. Slot 0 holds the winner only after this step, which is why best_class is read
    // last.
    std::qsort(record.candidates, KEY_DETECTOR_CLASS_COUNT, sizeof(key_candidate), compare_candidate_descending);
    record.best_class = record.candidates[0].class_index;
    return record;
}

} // namespace

// Recomputes the expected value independently, in double precision and straight from the raw
// scores, and compares it with what the calibration makes of the ranked record. Any drift in the
// formula or in the temperature's use shows up at the rank where it happens.
TEST(MVKeyConfidenceCalibration, EqualsTheSoftmaxOfTheScoresDividedByTheTemperature)
{
    // The fixed seed gives the same scores on each run with a given standard library, so a failure
    // can be reproduced.
    std::mt19937 random(83);
    // From nearly even scores to a winner far ahead, where the weakest confidences underflow.
    for (const float spread : {0.3f, 2.0f, 6.0f, 25.0f}) {
        std::normal_distribution<float> normal(0.0f, spread);
        std::vector<float> scores(KEY_DETECTOR_CLASS_COUNT);
        for (float& s : scores) {
            s = normal(random);
        }
        const key_detector_result record = recordFromScores(scores);
        // The largest scaled score is subtracted from each exponent below. The winner's term
        // becomes exp(0) = 1, so nothing overflows and the sum is at least 1. The shift cancels in
        // the quotient.
        double top = -std::numeric_limits<double>::infinity();
        for (float s : scores) {
            top = std::max(top, static_cast<double>(s) / MVKeyConfidenceTemperature);
        }
        double sum = 0.0;
        for (float s : scores) {
            sum += std::exp(static_cast<double>(s) / MVKeyConfidenceTemperature - top);
        }
        double total = 0.0;
        // No confidence exceeds 1, so rank 0 passes the order check and each later rank is
        // compared with the one before it.
        double previous = 1.0;
        for (int i = 0; i < KEY_DETECTOR_CLASS_COUNT; ++i) {
            const key_candidate& candidate = record.candidates[i];
            // Candidates are in rank order while scores are in class order, so the class index
            // leads back to the score this rank came from.
            const double expected
                = std::exp(static_cast<double>(scores[candidate.class_index]) / MVKeyConfidenceTemperature - top) / sum;
            const double calibrated = MVKeyCalibratedConfidence(record, candidate);
            // The record stores confidences as floats, so exact agreement with the double
            // computation can't be expected.
            EXPECT_NEAR(calibrated, expected, 2e-6) << "spread " << spread << ", rank " << i;
            EXPECT_LE(calibrated, previous + 1e-12) << "the ranking is kept";
            previous = calibrated;
            total += calibrated;
        }
        EXPECT_NEAR(total, 1.0, 1e-6);
        // A temperature above 1 tempers the winner's claim.
        EXPECT_LT(MVKeyCalibratedConfidence(record, record.candidates[0]), record.candidates[0].confidence + 1e-9);
    }
}

TEST(MVKeyConfidenceCalibration, TheReportedKeyIsTheDetectorsForEveryScoreVector)
{
    struct Case {
        const char* name;
        float rest; // every key not named below
        std::vector<std::pair<int, float>> scores; // class index, score
    };
    // The first class listed in each case must be the winner, because the expected key is taken
    // from it. Classes 0 to 11 are major and 12 to 23 minor, with the tonic as the remainder by
    // 12: class 14 is tonic 2 in minor, and its parallel major is class 2.
    const std::vector<Case> cases = {
        {"a clear winner", -2.0f, {{7, 6.0f}, {19, 2.5f}}},
        {"relative keys a hair apart", 0.0f, {{0, 3.01f}, {21, 3.0f}}},
        {"parallel keys a hair apart, minor ahead", 0.0f, {{14, 1.0001f}, {2, 1.0f}}},
        {"a fifth apart with a third close behind", -1.0f, {{5, 4.0f}, {0, 3.9f}, {10, 3.8f}}},
        {"every score negative", -30.0f, {{23, -12.0f}, {11, -12.5f}}},
        {"a winner so far ahead the rest underflow", -40.0f, {{3, 60.0f}}},
        {"nearly even scores", 0.0f, {{16, 0.02f}, {4, 0.01f}, {9, 0.015f}}},
        {"many keys close together", 1.0f, {{0, 1.3f}, {7, 1.29f}, {5, 1.28f}, {21, 1.27f}, {16, 1.26f}}},
    };
    for (const Case& c : cases) {
        std::vector<float> scores(KEY_DETECTOR_CLASS_COUNT, c.rest);
        for (const auto& [index, score] : c.scores) {
            scores[index] = score;
        }
        const key_detector_result record = recordFromScores(scores);
        const int expected = c.scores.front().first;
        // This has to stop the test on failure: with another winner, the key checks below would
        // only repeat the same error.
        ASSERT_EQ(record.best_class, expected) << c.name;
        const auto result = MVKeyAnalyzer::resultFromDetectorRecord(record, 1.0);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ((*result)->tonicClass(), expected % 12) << c.name;
        EXPECT_EQ((*result)->isMinor(), expected > 11) << c.name;
        // The winner keeps the highest calibrated confidence, and every rank stays where it was.
        const double winner = MVKeyCalibratedConfidence(record, record.candidates[0]);
        EXPECT_NEAR((*result)->confidence(), winner, 1e-12) << c.name;
        for (int i = 1; i < KEY_DETECTOR_CLASS_COUNT; ++i) {
            // Equal values must be allowed here, since all classes left at the rest score tie with
            // one another.
            EXPECT_LE(MVKeyCalibratedConfidence(record, record.candidates[i]),
                MVKeyCalibratedConfidence(record, record.candidates[i - 1]))
                << c.name << ", rank " << i;
        }
        // 1/24, about 0.042, is the share each key would get if all scores were equal. A winner
        // strictly ahead must stay above it, even in the nearly even case where it leads by only
        // 0.005.
        EXPECT_GT(winner, 1.0 / KEY_DETECTOR_CLASS_COUNT) << c.name;
    }
}

TEST(MVKeyConfidenceCalibration, TheReportedConfidenceGrowsWithTheMarginOverTheSecondKey)
{
    std::mt19937 random(1183);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<float> scores(KEY_DETECTOR_CLASS_COUNT);
        for (float& s : scores) {
            s = normal(random) - 3.0f; // every other key well behind the two leaders
        }
        const int second = 21;
        // Takes classes 0, 5 and 10 over the three trials, so it never collides with the second
        // key at 21.
        const int first = trial * 5;
        scores[second] = 2.0f;
        double previous = 0.0;
        for (int step = 0; step <= 160; ++step) {
            const float margin = 0.1f * static_cast<float>(step);
            // Only this score changes between steps, so any change in confidence comes from the
            // margin alone. It runs from 0 to 16 in steps of 0.1.
            scores[first] = scores[second] + margin;
            const key_detector_result record = recordFromScores(scores);
            const auto result = MVKeyAnalyzer::resultFromDetectorRecord(record, 1.0);
            ASSERT_TRUE(result);
            const double confidence = (*result)->confidence();
            // At margin 0 both leaders score 2.0 and either may sort first, so the winner's class
            // is checked only from step 1 on.
            if (step == 0) {
                EXPECT_LE(confidence, 0.5) << "two keys level: neither can claim more than half";
            } else {
                ASSERT_EQ(record.best_class, first);
                EXPECT_GE(confidence, previous - 1e-7) << "trial " << trial << ", margin " << margin;
                // Close to 1 a further step can be smaller than float rounding. Strict growth is
                // therefore required only below 0.99, and above it the check before this one
                // merely forbids a real drop.
                if (previous < 0.99) {
                    EXPECT_GT(confidence, previous) << "trial " << trial << ", margin " << margin;
                }
                // Tempered, never sharper than the network's own softmax.
                EXPECT_LE(confidence, static_cast<double>(record.candidates[0].confidence) + 1e-6);
            }
            previous = confidence;
        }
        EXPECT_GT(previous, 0.99) << "a margin of 16 leaves no doubt";
    }
}

TEST(MVKeyConfidenceCalibration, UnusableConfidencesLeaveTheCandidatesOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> confidences; // the first is the candidate's
        int count;
        double expected;
    };
    // One unusable value among the counted candidates makes the calibration give back the
    // candidate's own confidence unchanged. With a single usable candidate there is nothing to
    // share with, so 0.8 becomes 1.
    const std::vector<Case> cases = {
        {"another is NaN", {0.7f, nan, 0.1f}, 3, 0.7f},
        {"another is infinite", {0.7f, inf}, 2, 0.7f},
        {"another is negative", {0.6f, -0.2f, 0.1f}, 3, 0.6f},
        {"all are 0", {0.0f, 0.0f}, 2, 0.0},
        {"no candidates", {0.8f}, 0, 0.8f},
        {"one candidate", {0.8f}, 1, 1.0},
        {"a count past the table is cut to 24", {0.5f, 0.5f}, 1000, 0.5},
    };
    for (const Case& c : cases) {
        key_detector_result record;
        // The last case relies on this: with the count cut to 24, the 22 slots after the two
        // listed hold 0 and add nothing, so each 0.5 stays 0.5.
        std::memset(&record, 0, sizeof record);
        for (size_t i = 0; i < c.confidences.size(); ++i) {
            record.candidates[i] = {int32_t(i), int32_t(i), 0, 0.0f, c.confidences[i]};
        }
        // Set apart from the number of confidences written, so that counts of 0 and 1000 can be
        // tried.
        record.candidate_count = c.count;
        EXPECT_NEAR(MVKeyCalibratedConfidence(record, record.candidates[0]), c.expected, 1e-7) << c.name;
    }
    // NaN is checked on its own because it compares unequal to everything, itself included, and
    // EXPECT_NEAR could not pass.
    key_detector_result record;
    std::memset(&record, 0, sizeof record);
    record.candidates[0].confidence = nan;
    record.candidate_count = 1;
    EXPECT_TRUE(std::isnan(MVKeyCalibratedConfidence(record, record.candidates[0]))) << "the analyzer reports 0";
}

TEST(MVKeyConfidenceCalibration, TheTemperatureIsTheOneRecordedWithTheShippedModel)
{
    std::ifstream file(std::filesystem::path(MORVANE_SOURCE_DIR) / "resources/KeyDetector/key_model.json");
    ASSERT_TRUE(file);
    const auto summary = nlohmann::json::parse(file);
    // Compared exactly, without a tolerance: the constant must be the same double that the JSON
    // number parses to. A model file with another temperature therefore needs the constant changed
    // along with it. A missing entry makes at() throw, which also fails the test.
    EXPECT_EQ(summary.at("training").at("confidenceTemperature").get<double>(), MVKeyConfidenceTemperature);
    EXPECT_GT(MVKeyConfidenceTemperature, 1.0) << "the network's softmax is sharper than its accuracy";
}
