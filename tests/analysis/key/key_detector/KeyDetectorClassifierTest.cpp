// The key classifier: candidate inputs, network scores, softmax, ranking and the shipped model file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Writes the low byte first whatever the host's byte order, so 98 becomes 98, 0, 0, 0.
void appendU32(std::vector<unsigned char>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// A model file image of the given shapes filled with seeded random values.
std::vector<unsigned char> modelImage(
    unsigned seed, const std::vector<std::vector<uint32_t>>& shapes, const char* magic = "MVKEYNN1")
{
    // The image is the 8 magic bytes, the number of tensors, then the rank and dimensions of each
    // tensor, and last all values in the same order. The terminating zero of the string is not
    // copied, so a magic must have at least 8 characters.
    std::vector<unsigned char> bytes(magic, magic + 8);
    appendU32(bytes, uint32_t(shapes.size()));
    size_t values = 0;
    for (const auto& shape : shapes) {
        appendU32(bytes, uint32_t(shape.size()));
        // The product starts at 1, so a vector counts its single dimension and {98, 224} gives
        // 21952 values.
        size_t count = 1;
        for (uint32_t d : shape) {
            appendU32(bytes, d);
            count *= d;
        }
        values += count;
    }
    // A fixed seed makes runs repeatable, but the standard leaves the distribution's algorithm
    // open, so values can differ between libraries. Checks should therefore compare results with
    // each other and not with stored numbers.
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.3f);
    for (size_t i = 0; i < values; ++i) {
        const float value = normal(random);
        uint32_t bits;
        // Copying the bits lets the float go through the same byte order as the integers, without
        // reading it through a pointer of another type.
        std::memcpy(&bits, &value, 4);
        appendU32(bytes, bits);
    }
    return bytes;
}

// Weights and biases alternate, from 98 inputs over 224 and 112 units to one output. The parser
// depends on this order, and the refused files below vary it.
const std::vector<std::vector<uint32_t>> kShapes = {{98, 224}, {224}, {224, 112}, {112}, {112}, {1}};

std::unique_ptr<key_model_weights> parsedModel(unsigned seed)
{
    auto model = std::make_unique<key_model_weights>();
    const auto image = modelImage(seed, kShapes);
    // EXPECT is used because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(key_model_parse(image.data(), image.size(), model.get()));
    return model;
}

// Models to check the classifier's invariants with: the shipped one and two random ones.
std::vector<const key_model_weights*> models(std::vector<std::unique_ptr<key_model_weights>>& owned)
{
    // The caller's vector owns the random models and must outlive the returned pointers. It has to
    // arrive empty, since the result always takes elements 0 and 1. Growth of the vector moves
    // only the unique_ptrs, so the models' addresses stay valid.
    owned.push_back(parsedModel(1));
    owned.push_back(parsedModel(2));
    return {&key_model(), owned[0].get(), owned[1].get()};
}

std::vector<double> sampleFeature(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> feature(96);
    for (double& v : feature) {
        v = uniform(random);
    }
    return feature;
}

// The feature of the same music one semitone higher.
std::vector<double> raisedBySemitone(const std::vector<double>& feature)
{
    std::vector<double> out(96);
    auto rotate = [&](int base) {
        for (int k = 0; k < 12; ++k) {
            // The last value of a block wraps to its start: with base 12, index 23 goes to 12 and
            // not to 24. Each of the eight blocks of 12 turns within itself.
            out[size_t(base + (k + 1) % 12)] = feature[size_t(base + k)];
        }
    };
    for (int base = 0; base < 96; base += 12) {
        rotate(base);
    }
    return out;
}

} // namespace

TEST(KeyDetectorClassifier, ShippedModelHasTheNetworkShapes)
{
    const key_model_weights& model = key_model();
    ASSERT_TRUE(model.valid);
    // A second dimension of 0 marks a tensor of rank 1, so the parser must leave that entry zero.
    const uint32_t expected[6][2] = {{98, 224}, {224, 0}, {224, 112}, {112, 0}, {112, 0}, {1, 0}};
    const uint32_t ranks[6] = {2, 1, 2, 1, 1, 1};
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(model.ranks[t], ranks[t]) << t;
        EXPECT_EQ(model.dims[t][0], expected[t][0]) << t;
        EXPECT_EQ(model.dims[t][1], expected[t][1]) << t;
    }
    for (float w : model.w1) {
        // ASSERT stops at the first bad weight instead of reporting thousands of them.
        ASSERT_TRUE(std::isfinite(w));
    }
}

TEST(KeyDetectorClassifier, ModelFilesOfOtherShapesAreRefused)
{
    auto model = std::make_unique<key_model_weights>();
    auto image = modelImage(3, kShapes);
    // This successful parse leaves the model valid, so the first refused file must actively clear
    // the flag and not just return false.
    EXPECT_TRUE(key_model_parse(image.data(), image.size(), model.get()));

    // The wider model is consistent in itself, with 225 in all matching places, so only a check
    // against the fixed shapes can refuse it. One byte too few and one too many are both refused,
    // which means the size must match exactly.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"other magic", modelImage(3, kShapes, "MVKEYNN2")},
        {"wider first layer", modelImage(3, {{98, 225}, {225}, {225, 112}, {112}, {112}, {1}})},
        {"missing output bias", modelImage(3, {{98, 224}, {224}, {224, 112}, {112}, {112}})},
        {"truncated", std::vector<unsigned char>(image.begin(), image.end() - 1)},
        {"trailing bytes",
            [&] {
                auto longer = image;
                longer.push_back(0);
                return longer;
            }()},
        {"empty", {}},
    };
    for (const auto& test : cases) {
        EXPECT_FALSE(key_model_parse(test.bytes.data(), test.bytes.size(), model.get())) << test.name;
        EXPECT_FALSE(model->valid) << test.name;
    }
}

TEST(KeyDetectorClassifier, CandidateInputRotatesToTheTonic)
{
    std::vector<double> feature(96);
    for (int i = 0; i < 96; ++i) {
        // Each value equals its own index, so every input reveals which feature entry it was
        // copied from.
        feature[size_t(i)] = i;
    }
    float in[98];
    // Class 14 is minor with tonic 2, so each block of 12 is read from its offset 2 and wraps
    // within the block: input 11 comes from (11 + 2) % 12 = 1, and input 47 from 36 + 1 = 37. The
    // last two inputs flag major and minor.
    build_candidate_feature(feature.data(), 14, in); // D minor
    EXPECT_EQ(in[0], 2.0f);
    EXPECT_EQ(in[11], 1.0f);
    EXPECT_EQ(in[12], 14.0f);
    EXPECT_EQ(in[24], 26.0f) << "major half of a class block";
    EXPECT_EQ(in[36], 38.0f) << "minor half rotated within itself";
    EXPECT_EQ(in[47], 37.0f);
    EXPECT_EQ(in[72 + 12], 86.0f);
    EXPECT_EQ(in[96], 0.0f);
    EXPECT_EQ(in[97], 1.0f);
    build_candidate_feature(feature.data(), 0, in);
    EXPECT_EQ(in[96], 1.0f);
    EXPECT_EQ(in[97], 0.0f);
}

TEST(KeyDetectorClassifier, ZeroFeatureScoresEveryKeyOfAModeAlike)
{
    std::vector<std::unique_ptr<key_model_weights>> owned;
    const std::vector<double> zero(96, 0.0);
    for (const key_model_weights* model : models(owned)) {
        float scores[24], confidences[24];
        compute_candidate_scores_with_model(*model, zero.data(), scores, confidences);
        // Rotating zeros changes nothing, so candidates of one mode get identical inputs and must
        // match exactly. Major and minor differ in the two mode flags, hence a separate comparison
        // for each half.
        for (int c = 1; c < 12; ++c) {
            EXPECT_EQ(scores[c], scores[0]);
            EXPECT_EQ(scores[12 + c], scores[12]);
            EXPECT_EQ(confidences[c], confidences[0]);
            EXPECT_EQ(confidences[12 + c], confidences[12]);
        }
    }
}

TEST(KeyDetectorClassifier, RaisingTheMusicASemitoneShiftsEveryScoreOneTonic)
{
    std::vector<std::unique_ptr<key_model_weights>> owned;
    const auto feature = sampleFeature(7);
    const auto raised = raisedBySemitone(feature);
    for (const key_model_weights* model : models(owned)) {
        float scores[24], raisedScores[24], confidences[24];
        compute_candidate_scores_with_model(*model, feature.data(), scores, confidences);
        compute_candidate_scores_with_model(*model, raised.data(), raisedScores, confidences);
        for (int c = 0; c < 24; ++c) {
            // The tonic wraps within its mode: class 11 goes to 0, and class 23 goes to 12 rather
            // than to 24 or 0.
            const int shifted = (c % 12 + 1) % 12 + (c > 11 ? 12 : 0);
            // Exact equality is right here, because rotating to the tonic gives both candidates
            // the same inputs in the same order.
            EXPECT_EQ(raisedScores[shifted], scores[c]) << c;
        }
    }
}

TEST(KeyDetectorClassifier, ConfidencesAreASoftmaxSummingToOne)
{
    std::vector<std::unique_ptr<key_model_weights>> owned;
    for (const key_model_weights* model : models(owned)) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const auto feature = sampleFeature(seed);
            float scores[24], confidences[24];
            compute_candidate_scores_with_model(*model, feature.data(), scores, confidences);
            float sum = 0;
            for (int c = 0; c < 24; ++c) {
                sum += confidences[c];
                EXPECT_GE(confidences[c], 0.0f);
            }
            // The tolerance covers the rounding of 24 float additions.
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
        }
    }
    const float equal[24] = {};
    float confidences[24];
    softmax_confidence_scores(equal, confidences);
    EXPECT_NEAR(confidences[5], 1.0f / 24.0f, 1e-7f);
    float huge[24] = {};
    // exp(1000) is too large even for a double, so a softmax that exponentiates raw scores would
    // divide infinity by infinity and give NaN.
    huge[3] = 1000.0f;
    softmax_confidence_scores(huge, confidences);
    EXPECT_NEAR(confidences[3], 1.0f, 1e-6f) << "no overflow";
}

TEST(KeyDetectorClassifier, CandidatesAreFilledInClassOrderAndRankedByScore)
{
    float scores[24], confidences[24];
    for (int i = 0; i < 24; ++i) {
        // 7 and 24 share no factor, so the scores are the numbers 0 to 23 in mixed order without
        // ties. The highest must therefore be exactly 23 after sorting.
        scores[i] = float((i * 7) % 24);
        confidences[i] = 0.5f;
    }
    key_candidate candidates[24];
    fill_candidates_from_scores(scores, confidences, candidates);
    // Class order is checked before the sort, which rearranges the array. Class 21 splits into
    // minor and tonic 21 - 12 = 9.
    EXPECT_EQ(candidates[21].class_index, 21);
    EXPECT_EQ(candidates[21].tonic, 9);
    EXPECT_EQ(candidates[21].is_minor, 1);
    std::qsort(candidates, 24, sizeof(key_candidate), compare_candidate_descending);
    EXPECT_EQ(candidates[0].score, 23.0f);
    for (int i = 1; i < 24; ++i) {
        EXPECT_GE(candidates[i - 1].score, candidates[i].score);
    }
}

TEST(KeyDetectorClassifier, ScoresAreTheFloatsOfAUnitByUnitSum)
{
    // The network the model was trained as: each unit adds its bias, then input 0, 1, ... in float.
    // However the layers are laid out for speed, every score keeps exactly those bits.
    const auto reference = [](const key_model_weights& m, const float* in) {
        std::vector<float> h1(kModelHidden1);
        for (int u = 0; u < kModelHidden1; ++u) {
            // Float addition is not associative, so starting with the bias and adding the inputs
            // in index order is part of the expected result. Another order can change the last
            // bits.
            float a = m.b1[u];
            for (int i = 0; i < kModelInputs; ++i) {
                // Weights are stored by input, with one entry per unit: input 1 and unit 3 are at
                // 1 * 224 + 3 = 227.
                a += in[i] * m.w1[i * kModelHidden1 + u];
            }
            // Negative sums are cut to zero in both hidden layers, while the output below stays
            // uncut, so a score can be negative.
            h1[size_t(u)] = a > 0.0f ? a : 0.0f;
        }
        std::vector<float> h2(kModelHidden2);
        for (int v = 0; v < kModelHidden2; ++v) {
            float b = m.b2[v];
            for (int i = 0; i < kModelHidden1; ++i) {
                b += h1[size_t(i)] * m.w2[i * kModelHidden2 + v];
            }
            h2[size_t(v)] = b > 0.0f ? b : 0.0f;
        }
        float s = m.b3;
        for (int i = 0; i < kModelHidden2; ++i) {
            s += h2[size_t(i)] * m.w3[i];
        }
        return s;
    };
    std::vector<std::unique_ptr<key_model_weights>> owned;
    for (const key_model_weights* model : models(owned)) {
        for (unsigned seed = 0; seed < 4; ++seed) {
            const std::vector<double> feature = sampleFeature(seed);
            // One candidate at a time and all 24 at once (scored in batches).
            float batched[KEY_DETECTOR_CLASS_COUNT];
            float confidences[KEY_DETECTOR_CLASS_COUNT];
            compute_candidate_scores_with_model(*model, feature.data(), batched, confidences);
            for (int c = 0; c < KEY_DETECTOR_CLASS_COUNT; ++c) {
                float input[kCandidateFeatureSize];
                build_candidate_feature(feature.data(), c, input);
                const float expected = reference(*model, input);
                const float got = mlp_score_candidate_with_model(*model, input);
                // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
                // Vectorised code that reorders the sum, or fuses multiply and add on one side
                // only, can fail here even when the scores look the same in print.
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0) << "seed " << seed << " class " << c;
                EXPECT_EQ(std::memcmp(&batched[c], &expected, sizeof(float)), 0) << "seed " << seed << " class " << c;
            }
        }
    }
}
