// Chroma matrices, summaries, triad evidence, block key votes and the assembled absolute feature.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Builds synthetic signals and hand-made 12-column chroma rows, runs them through the key
// detector's feature steps and compares the results with values worked out beforehand. Samples
// become per-frame chroma matrices, which yield triad votes, block votes and summaries, and
// finally a feature of 96 values. Several tests reach the same numbers by two routes and demand
// equal bits or nearly equal doubles, so a change to one route has to be matched in the other.
// Classes 0 to 11 are major keys and 12 to 23 minor ones, both counted upwards from C. A return of
// 0 means success; the refusals tested here give 1 or 3.
constexpr double kPi = 3.14159265358979323846;

// Each tone has amplitude 0.3, so the three-note chords used below peak at 0.9 at most and stay
// inside the range of -1 to 1.
std::vector<double> chord(std::initializer_list<double> frequencies, double seconds)
{
    std::vector<double> samples(size_t(seconds * kAnalysisSampleRate), 0.0);
    for (size_t i = 0; i < samples.size(); ++i) {
        for (double f : frequencies) {
            samples[i] += 0.3 * std::sin(2.0 * kPi * f * double(i) / kAnalysisSampleRate);
        }
    }
    return samples;
}

// A chroma row with weight on the given pitch classes.
std::vector<double> row(std::initializer_list<int> pitchClasses, double scale = 1.0)
{
    // Unlisted pitch classes stay at exactly 0. The row is not normalised, so `scale` also sets
    // how loud the frame counts beside its neighbours.
    std::vector<double> values(12, 0.0);
    for (int pc : pitchClasses) {
        values[size_t(pc)] = scale;
    }
    return values;
}

// Lays the rows end to end, 12 values per frame, so pitch class k of frame f sits at 12 * f + k,
// the layout the feature functions read.
std::vector<double> matrixOf(const std::vector<std::vector<double>>& rows)
{
    std::vector<double> matrix;
    for (const auto& r : rows) {
        matrix.insert(matrix.end(), r.begin(), r.end());
    }
    return matrix;
}

// Compares with exact zero, with no tolerance, so it tells how many classes received any vote at
// all, however small.
int nonZeroCount(const double* values, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        n += values[i] != 0.0;
    }
    return n;
}

} // namespace

TEST(KeyDetectorFeatures, FrameCountFollowsTheHop)
{
    const struct {
        uint64_t samples;
        // A signal shorter than one 16384-sample frame still gives one frame, and after that each
        // full hop of 2048 adds another. For 22050 * 3 = 66150 samples, (66150 - 16384) / 2048 is
        // 24.3, so 24 further frames follow the first and the count is 25.
        uint64_t frames;
    } cases[] = {{4096, 1}, {16383, 1}, {16384, 1}, {16384 + 2047, 1}, {16384 + 2048, 2}, {22050 * 3, 25}};
    for (const auto& test : cases) {
        const std::vector<double> signal(test.samples, 0.25);
        chroma_matrices chroma;
        ASSERT_EQ(compute_chroma_matrices(signal.data(), signal.size(), &chroma, 0.0), 0);
        EXPECT_EQ(chroma.frame_count, test.frames) << test.samples;
    }
    chroma_matrices chroma;
    // No samples at all is refused with 3 rather than answered with zero frames.
    EXPECT_EQ(compute_chroma_matrices(nullptr, 0, &chroma, 0.0), 3);
}

TEST(KeyDetectorFeatures, ChromaIsTheSameBitsFromFloatsOrDoublesWithOrWithoutVectorCode)
{
    // A file's samples are read as floats divided by the peak, a condensed copy as those doubles;
    // the ring the frames are windowed from, the power and the magnitudes' vector forms must give
    // the same chroma either way. Lengths below one frame, with a partial last frame and over many
    // turns of the ring; silence, a chord and a loud noisy stretch.
    for (const uint64_t count : {uint64_t(4096), uint64_t(16384 + 2047), uint64_t(22050 * 12 + 777)}) {
        std::vector<float> floats(count, 0.0f);
        uint32_t noise = 12345;
        // The first quarter stays at zero, so frames of pure silence are compared as well as
        // frames that begin in silence and end in sound.
        for (uint64_t i = count / 4; i < count; ++i) {
            // Unsigned arithmetic wraps at 32 bits, which makes this a repeatable noise source:
            // each run sees the same samples. The top 24 bits are scaled to 0..1, centred and
            // multiplied by 1.5, giving noise between -0.75 and 0.75.
            noise = noise * 1664525u + 1013904223u;
            const double t = double(i) / kAnalysisSampleRate;
            floats[i] = float(0.3 * std::sin(2.0 * kPi * 261.63 * t) + 0.2 * std::sin(2.0 * kPi * 392.0 * t)
                + (i > count / 2 ? 1.5 * (double(noise >> 8) / double(1 << 24) - 0.5) : 0.0));
        }
        // Dividing by 1.7 rounds for nearly every sample, so the float route matches only if it
        // widens to double first and then divides, as the loop below does.
        const double divisor = 1.7;
        std::vector<double> doubles(count);
        for (uint64_t i = 0; i < count; ++i) {
            doubles[i] = double(floats[i]) / divisor;
        }
        chroma_matrices fromFloats;
        chroma_matrices fromDoubles;
        chroma_matrices plain;
        ASSERT_EQ(compute_chroma_matrices(key_samples(floats.data(), divisor), count, &fromFloats, 0.013), 0);
        ASSERT_EQ(compute_chroma_matrices(doubles.data(), count, &fromDoubles, 0.013), 0);
        // The call hands back the previous setting, which is restored after the plain run so that
        // later frames and tests do not run with vector code switched off.
        const bool was = key_detector_allow_vector_code(false);
        ASSERT_EQ(compute_chroma_matrices(key_samples(floats.data(), divisor), count, &plain, 0.013), 0);
        key_detector_allow_vector_code(was);
        // Every frame is the chroma of its own stretch read alone (its first frame; past the end, zeros).
        for (uint64_t frame = 0; frame < fromFloats.frame_count; ++frame) {
            // Reading from the frame's own start with a fresh call removes any state carried over
            // from earlier frames, so a slip in the ring's position would show up as a difference
            // here.
            const uint64_t start = frame * kChromaHopSamples;
            chroma_matrices alone;
            ASSERT_EQ(compute_chroma_matrices(key_samples(floats.data(), divisor) + start,
                          std::min<uint64_t>(count - start, kAnalysisFFTSize), &alone, 0.013),
                0);
            // Compares 12 doubles of 8 bytes each as raw memory. This is stricter than ==, since
            // 0.0 and -0.0 would count as different.
            ASSERT_EQ(std::memcmp(alone.treble.data(), fromFloats.treble.data() + frame * 12, 12 * 8), 0)
                << count << " frame " << frame;
            ASSERT_EQ(std::memcmp(alone.bass.data(), fromFloats.bass.data() + frame * 12, 12 * 8), 0)
                << count << " frame " << frame;
        }
        for (const chroma_matrices* other : {&fromDoubles, &plain}) {
            // The frame counts must agree before the memory is compared, because the byte lengths
            // below come from fromFloats alone.
            ASSERT_EQ(other->frame_count, fromFloats.frame_count);
            EXPECT_EQ(std::memcmp(other->treble.data(), fromFloats.treble.data(), fromFloats.treble.size() * 8), 0)
                << count;
            EXPECT_EQ(std::memcmp(other->bass.data(), fromFloats.bass.data(), fromFloats.bass.size() * 8), 0) << count;
        }
    }
}

TEST(KeyDetectorFeatures, ChromaOfAToneLandsOnItsPitchClassAfterTuning)
{
    // The strongest pitch class of a tone sitting `cents` above A4, analysed with a tuning offset.
    const struct {
        double cents;
        double tuning;
        int pitchClass;
    } cases[] = {{0, 0.0, 9}, {40, 0.4, 9}, {60, 0.0, 10}, {60, -0.4, 10}, {-45, -0.45, 9}};
    for (const auto& test : cases) {
        const auto signal = chord({440.0 * std::pow(2.0, test.cents / 1200.0)}, 2.0);
        chroma_matrices chroma;
        ASSERT_EQ(compute_chroma_matrices(signal.data(), signal.size(), &chroma, test.tuning), 0);
        // Takes a frame from the middle: two seconds give 14 frames, so this is row 7, well away
        // from both ends of the signal.
        const double* r = chroma.treble.data() + 12 * (chroma.frame_count / 2);
        int strongest = 0;
        double norm = 0;
        for (int k = 0; k < 12; ++k) {
            norm += r[k] * r[k];
            if (r[k] > r[strongest]) {
                strongest = k;
            }
        }
        EXPECT_EQ(strongest, test.pitchClass) << test.cents << " cents, tuning " << test.tuning;
        // The squares add up to 1 because each sounding chroma row is scaled to unit length, so
        // loudness does not carry over into the treble matrix.
        EXPECT_NEAR(norm, 1.0, 1e-6);
    }
}

TEST(KeyDetectorFeatures, CMajorTriadWinsEveryTriadAndBlockVote)
{
    // These are C, E and G. Six seconds give 57 frames, enough for three blocks of 36 starting at
    // rows 0, 10 and 20, so the block result rests on several votes.
    const auto signal = chord({261.63, 329.63, 392.00}, 6.0);
    chroma_matrices chroma;
    ASSERT_EQ(compute_chroma_matrices(signal.data(), signal.size(), &chroma, 0.0), 0);
    double profile[24], histogram[24], blocks[24];
    compute_triad_features(chroma.treble.data(), chroma.frame_count, profile, histogram);
    compute_segment_hist(chroma.treble.data(), chroma.frame_count, blocks);
    EXPECT_NEAR(histogram[0], 1.0, 1e-9);
    EXPECT_EQ(nonZeroCount(histogram, 24), 1);
    EXPECT_NEAR(blocks[0], 1.0, 1e-9);
    EXPECT_EQ(nonZeroCount(blocks, 24), 1);
    // The profile holds graded evidence, so other triads that share notes with C major may score
    // above zero; they only have to stay below it.
    for (int j = 1; j < 24; ++j) {
        EXPECT_LT(profile[j], profile[0]) << j;
    }

    double feature[96];
    // Starts far from the expected value, so the check at the end fails if the call never writes
    // the tuning.
    double tuning = 1.0;
    ASSERT_EQ(extract_absolute_feature_from_mono_audio(signal.data(), signal.size(), 1, feature, &tuning, 0.0), 0);
    // The second half of the feature holds two vote histograms of 24 classes each, starting at 48
    // and 72. These two entries are therefore C major in each of them.
    EXPECT_NEAR(feature[48], 1.0, 1e-9);
    EXPECT_NEAR(feature[72], 1.0, 1e-9);
    EXPECT_NEAR(tuning, 0.0, 0.02);
}

TEST(KeyDetectorFeatures, SilenceGivesZeroProfilesAndClassZeroVotes)
{
    const std::vector<double> silence(22050 * 2, 0.0);
    double feature[96];
    ASSERT_EQ(extract_absolute_feature_from_mono_audio(silence.data(), silence.size(), 1, feature, nullptr, 0.0), 0);
    // Exact zeros are expected, so normalising an all-zero profile must leave it alone; a division
    // by its length of 0 would give NaN and fail here.
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(feature[i], 0.0) << i;
    }
    // Silent frames and blocks still vote, and their votes go to class 0. A full C major vote is
    // therefore no proof of sound; the zero profiles in the first 48 values are what tell the two
    // cases apart.
    EXPECT_NEAR(feature[48], 1.0, 1e-9);
    EXPECT_EQ(nonZeroCount(feature + 48, 24), 1);
    EXPECT_NEAR(feature[72], 1.0, 1e-9);
    EXPECT_EQ(nonZeroCount(feature + 72, 24), 1);
}

TEST(KeyDetectorFeatures, FeatureRefusesEmptyOrShortSignals)
{
    // One sample short of 4096, the smallest length accepted in the frame count test.
    const std::vector<double> signal(4095, 0.1);
    double feature[96];
    // A null pointer or a count of 0 returns 1, while real but too short input returns 3. Callers
    // can tell the two apart, so the order of the checks matters.
    EXPECT_EQ(extract_absolute_feature_from_mono_audio(nullptr, 5000, 1, feature, nullptr, 0.0), 1);
    EXPECT_EQ(extract_absolute_feature_from_mono_audio(signal.data(), 0, 1, feature, nullptr, 0.0), 1);
    EXPECT_EQ(extract_absolute_feature_from_mono_audio(signal.data(), 4095, 1, feature, nullptr, 0.0), 3);
    EXPECT_EQ(build_absolute_feature_window(signal.data(), signal.data(), 0, 0, feature), 3);
}

TEST(KeyDetectorFeatures, BlockHistogramCountsBlocksOf36RowsEveryTen)
{
    // A loud tail of another key can only sway a block that contains it.
    struct Case {
        int rows;
        int tailRows;
        int blocks;
    };
    // Fewer than 36 rows form one block. With 46 rows the blocks are 0 to 35 and 10 to 45, and the
    // ten tail rows, 36 to 45, lie only in the second. That block has 26 C major rows at 1.0
    // against ten F sharp major rows at 100.0, so it votes for another class and two entries
    // become non-zero.
    const Case cases[] = {{35, 0, 1}, {36, 0, 1}, {46, 10, 2}, {35, 5, 1}};
    for (const Case& test : cases) {
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < test.rows; ++r) {
            rows.push_back(r < test.rows - test.tailRows ? row({0, 4, 7}) : row({6, 10, 1}, 100.0));
        }
        const auto matrix = matrixOf(rows);
        double histogram[24];
        compute_segment_hist(matrix.data(), uint64_t(test.rows), histogram);
        EXPECT_EQ(nonZeroCount(histogram, 24), test.blocks) << test.rows;
        double norm = 0;
        for (double h : histogram) {
            norm += h * h;
        }
        // The histogram has unit length, not a sum of 1: two classes with one vote each come out
        // as about 0.707, and the squares add up to 1.
        EXPECT_NEAR(norm, 1.0, 1e-9);
    }
    double histogram[24];
    // The array is not initialised, so with no rows the function has to write the zeros itself.
    compute_segment_hist(nullptr, 0, histogram);
    EXPECT_EQ(nonZeroCount(histogram, 24), 0);
}

TEST(KeyDetectorFeatures, SummarySelectsFramesAboveTheEnergyQuantile)
{
    const auto matrix = matrixOf({row({0}, 0.1), row({0, 4}), row({7}, 0.2), row({0, 4, 7})});
    chroma_summary summary;
    ASSERT_EQ(summarize_chroma(matrix.data(), 4, &summary, 0.2, 0.7, 0.3), 0);
    // Only the 0.1 row drops out. The 0.2 row is quiet too but lies above the threshold, and the
    // kept frames are listed in time order, not by energy.
    ASSERT_EQ(summary.selected_frames.size(), 3u);
    EXPECT_EQ(summary.selected_frames[0], 1u);
    EXPECT_EQ(summary.selected_frames[1], 2u);
    EXPECT_EQ(summary.selected_frames[2], 3u);

    // All frames equal: none is above its own quantile, so all are kept.
    const auto flat = matrixOf({row({2}), row({2}), row({2})});
    // Starts at frame 1 and reads two frames into the summary used above, so a size of 2 also
    // shows that the three earlier indices were replaced, not added to.
    ASSERT_EQ(summarize_chroma_window(flat.data(), 1, 2, &summary, 0.2, 1.0, 0.0), 0);
    ASSERT_EQ(summary.selected_frames.size(), 2u);
    EXPECT_EQ(summary.selected_frames[0], 0u) << "indices relative to the first frame";
    EXPECT_NEAR(summary.profile[2], 1.0, 1e-9);
    EXPECT_EQ(summarize_chroma(matrix.data(), 0, &summary, 0.2, 0.7, 0.3), 3);
}

TEST(KeyDetectorFeatures, TemplatesAndSimilarity)
{
    const key_templates& t = key_detector_templates();
    double sum = 0, squares = 0;
    for (double v : t.major_krumhansl) {
        sum += v;
        squares += v * v;
    }
    // With the mean removed and unit length, a template's dot product with a profile ignores any
    // constant level in that profile.
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_NEAR(squares, 1.0, 1e-9);
    // A triad row is indexed by pitch class, not by chord step. The minor third of A is 9 + 3 =
    // 12, which wraps to 0; the fifth of G is 7 + 7 = 14, which wraps to 2.
    EXPECT_EQ(t.triads[12 + 9][0], 0.9) << "A minor triad holds C";
    EXPECT_EQ(t.triads[7][2], 0.8) << "G major triad holds D";

    const double values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const double profile[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Only profile[0] is set, so the result is the single value it is lined up with: values[3] =
    // 4. Rotating the other way would pick values[9] = 10.
    EXPECT_EQ(dot12_rotated(values, profile, 3), 4.0);

    // A G major scale profile is closest to G major (class 7).
    auto scale = row({7, 9, 11, 0, 2, 4, 6});
    // G major and E minor share all seven notes, so the doubled tonic is what sets them apart.
    scale[7] = 2.0;
    normalize_l2(scale.data(), 12);
    double scores[24];
    compute_similarity_scores(scale.data(), scores);
    int best = 0;
    for (int j = 1; j < 24; ++j) {
        if (scores[j] > scores[best]) {
            best = j;
        }
    }
    EXPECT_EQ(best, 7);
}

TEST(KeyDetectorFeatures, WindowFeatureOfAllFramesMatchesTheGlobalFeature)
{
    const auto signal = chord({220.0, 277.18, 329.63}, 4.0);
    chroma_matrices chroma;
    ASSERT_EQ(compute_chroma_matrices(signal.data(), signal.size(), &chroma, 0.0), 0);
    double window[96];
    ASSERT_EQ(
        build_absolute_feature_window(chroma.treble.data(), chroma.bass.data(), 0, chroma.frame_count, window), 0);
    double global[96];
    // Passes 0 where the other tests pass 1, with an offset of 0.0, so that both routes analyse
    // the A major chord at the same tuning as the matrices above.
    ASSERT_EQ(extract_absolute_feature_from_mono_audio(signal.data(), signal.size(), 0, global, nullptr, 0.0), 0);
    for (int i = 0; i < 96; ++i) {
        EXPECT_DOUBLE_EQ(window[i], global[i]) << i;
    }
}

TEST(KeyDetectorFeatures, AWholeSignalHandsOverTheChromaItsFeatureCameFrom)
{
    // Up to 56 s the global feature reads the whole signal, so its chroma matrices are the window
    // path's; longer signals are condensed and hand over nothing. Either way the feature is the
    // plain extraction's.
    for (const double seconds : {20.0, 57.0}) {
        const auto signal = chord({220.0, 277.18, 329.63}, seconds);
        double feature[96];
        double tuning = 1.0;
        chroma_matrices whole;
        ASSERT_EQ(extract_absolute_feature_keeping_chroma(signal.data(), signal.size(), feature, &tuning, &whole), 0);
        double plain[96];
        // The two start values differ, so the equality below cannot hold by accident if neither
        // call writes its tuning.
        double plainTuning = 2.0;
        ASSERT_EQ(
            extract_absolute_feature_from_mono_audio(signal.data(), signal.size(), 1, plain, &plainTuning, 0.0), 0);
        EXPECT_EQ(std::memcmp(feature, plain, sizeof(plain)), 0) << seconds;
        EXPECT_EQ(tuning, plainTuning) << seconds;
        if (seconds > 56.0) {
            // Matrices of a condensed copy would not line up with times in the full signal, so
            // both must stay empty and a caller has to compute its own.
            EXPECT_TRUE(whole.treble.empty());
            EXPECT_TRUE(whole.bass.empty());
            continue;
        }
        chroma_matrices chroma;
        // Uses the tuning just reported. The match in bits holds only if that is exactly the
        // offset used for the matrices handed over.
        ASSERT_EQ(compute_chroma_matrices(signal.data(), signal.size(), &chroma, tuning), 0);
        ASSERT_EQ(whole.frame_count, chroma.frame_count);
        ASSERT_EQ(whole.treble.size(), chroma.frame_count * 12);
        ASSERT_EQ(whole.bass.size(), chroma.frame_count * 12);
        EXPECT_EQ(std::memcmp(whole.treble.data(), chroma.treble.data(), chroma.treble.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(whole.bass.data(), chroma.bass.data(), chroma.bass.size() * sizeof(double)), 0);
    }
    chroma_matrices whole;
    double feature[96];
    // A refused signal returns 1, as in the plain extraction, and leaves the matrices empty.
    EXPECT_EQ(extract_absolute_feature_keeping_chroma(nullptr, 5000, feature, nullptr, &whole), 1);
    EXPECT_TRUE(whole.treble.empty());
}
