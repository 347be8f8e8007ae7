// The key classifier: a small fully connected network scores how well the feature, rotated to a
// candidate's tonic, fits a key on that tonic in the candidate's mode; a softmax gives confidences.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis/key/key_detector/key_detector_internal.h"
#include "platform/MVTargetClones.h"

// The shipped model file's bytes, compiled in by the build.
extern const unsigned char kKeyModelData[];
extern const size_t kKeyModelDataSize;

namespace {

// Eight characters with no terminating zero, so the comparison has to go by sizeof and not by
// string functions.
const char kModelMagic[8] = {'M', 'V', 'K', 'E', 'Y', 'N', 'N', '1'};

// The entries follow the order in which the file stores the tensors: w1, b1, w2, b2, w3, b3. The
// single output bias counts as a vector of length 1, and a vector's second dimension is held as 0.
const uint32_t kExpectedRanks[kModelTensorCount] = {2, 1, 2, 1, 1, 1};
const uint32_t kExpectedDims[kModelTensorCount][2] = {{kModelInputs, kModelHidden1}, {kModelHidden1, 0},
    {kModelHidden1, kModelHidden2}, {kModelHidden2, 0}, {kModelHidden2, 0}, {1, 0}};

// A bounds-checked cursor over bytes it does not own. The offset moves only after a length check,
// so it cannot pass m_size and the unsigned subtraction in readU32 cannot wrap.
class Reader {
public:
    Reader(const unsigned char* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool readU32(uint32_t* value)
    {
        if (m_size - m_offset < 4) {
            return false;
        }
        // The number is put together byte by byte, lowest first, so the result depends neither on
        // the host's byte order nor on the data's alignment. Bytes 6, 0, 0, 0 give 6.
        const unsigned char* p = m_data + m_offset;
        *value = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        m_offset += 4;
        return true;
    }
    // On a short file the floats read so far stay in out, so callers have to go by the return
    // value and not by the contents.
    bool readFloats(float* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            uint32_t bits = 0;
            if (!readU32(&bits)) {
                return false;
            }
            // Copying the bits reinterprets them as a float without breaking the aliasing rules.
            std::memcpy(&out[i], &bits, sizeof(float));
        }
        return true;
    }
    bool readMagic()
    {
        if (m_size < sizeof(kModelMagic) || std::memcmp(m_data, kModelMagic, sizeof(kModelMagic)) != 0) {
            return false;
        }
        // Sets an absolute position instead of advancing, so this has to be the first read.
        m_offset = sizeof(kModelMagic);
        return true;
    }
    bool atEnd() const { return m_offset == m_size; }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// The parse result needs no check here: the model carries its own valid flag, and the scoring
// functions look at that. Calling this again would parse into the same shared object, which is why
// key_model goes through it once.
const key_model_weights* loadShippedModel()
{
    static key_model_weights model = {};
    key_model_parse(kKeyModelData, kKeyModelDataSize, &model);
    return &model;
}

// A fully connected layer with ReLU, weights input-major. Every unit sums its bias, then input 0,
// 1, ... in that order, so each output is the float a unit-by-unit sum gives; the units go in
// groups of 56 (seven vectors of eight) whose sums stay in registers through all inputs, reading
// contiguous weight rows. Each lane only multiplies and adds (never fused), so the AVX2 clone of
// the caller and the plain one give the same floats.
constexpr int kUnitGroup = 56;
constexpr int kLaneCount = 8;
using Lanes = float __attribute__((vector_size(kLaneCount * sizeof(float))));

template <int Inputs, int Units>
__attribute__((always_inline)) inline void denseRelu(
    const float* in, const float* weights, const float* bias, float* out)
{
    // The loop writes whole groups of 56, so a Units value that is not a multiple would run past
    // the end of out and of the bias array.
    static_assert(Units % kUnitGroup == 0 && kUnitGroup % kLaneCount == 0);
    constexpr int kVectors = kUnitGroup / kLaneCount;
    for (int first = 0; first < Units; first += kUnitGroup) {
        Lanes sums[kVectors];
        std::memcpy(sums, bias + first, sizeof(sums));
        for (int i = 0; i < Inputs; ++i) {
            const float x = in[i];
            // Input-major means that the weight from input i to unit u sits at i * Units + u;
            // adding first selects the current group within that row.
            const float* row = weights + i * Units + first;
            for (int j = 0; j < kVectors; ++j) {
                Lanes w;
                std::memcpy(&w, row + kLaneCount * j, sizeof(w));
                sums[j] = sums[j] + x * w;
            }
        }
        float values[kUnitGroup];
        std::memcpy(values, sums, sizeof(values));
        for (int j = 0; j < kUnitGroup; ++j) {
            // The comparison is false for NaN, so a NaN sum comes out as 0.
            out[first + j] = values[j] > 0.0f ? values[j] : 0.0f;
        }
    }
}

// The same layer for several inputs at once: each unit's sum is formed exactly as above (bias,
// then input 0, 1, ... multiplied and added), while every weight row read serves all the inputs.
// Groups of 16 units (two vectors) for six inputs keep twelve sums and the two weight vectors in
// the sixteen AVX2 registers.
constexpr int kBatchUnitGroup = 16;
constexpr int kBatch = 6;

template <int Inputs, int Units>
__attribute__((always_inline)) inline void denseReluBatch(
    const float* const in[kBatch], const float* weights, const float* bias, float* const out[kBatch])
{
    static_assert(Units % kBatchUnitGroup == 0 && kBatchUnitGroup == 2 * kLaneCount);
    for (int first = 0; first < Units; first += kBatchUnitGroup) {
        Lanes sums[kBatch][2];
        for (int b = 0; b < kBatch; ++b) {
            std::memcpy(sums[b], bias + first, sizeof(sums[b]));
        }
        // Putting the inputs outside and the batch inside lets one load of w0 and w1 serve six
        // candidates, without changing the order in which any single sum is built.
        for (int i = 0; i < Inputs; ++i) {
            const float* row = weights + i * Units + first;
            Lanes w0;
            Lanes w1;
            std::memcpy(&w0, row, sizeof(w0));
            std::memcpy(&w1, row + kLaneCount, sizeof(w1));
            for (int b = 0; b < kBatch; ++b) {
                const float x = in[b][i];
                sums[b][0] = sums[b][0] + x * w0;
                sums[b][1] = sums[b][1] + x * w1;
            }
        }
        for (int b = 0; b < kBatch; ++b) {
            float values[kBatchUnitGroup];
            std::memcpy(values, sums[b], sizeof(values));
            for (int j = 0; j < kBatchUnitGroup; ++j) {
                out[b][first + j] = values[j] > 0.0f ? values[j] : 0.0f;
            }
        }
    }
}

// kBatch candidates' scores, each the float mlp_score_candidate_with_model gives.
MV_AVX2_CLONES void scoreCandidateBatch(const key_model_weights& model, const float* const in98[kBatch], float* out)
{
    float h1[kBatch][kModelHidden1];
    float h2[kBatch][kModelHidden2];
    float* h1Rows[kBatch];
    float* h2Rows[kBatch];
    const float* h1Inputs[kBatch];
    // The first layer's rows are listed twice, once as its outputs and once as the second layer's
    // inputs, so no values are copied between the layers.
    for (int b = 0; b < kBatch; ++b) {
        h1Rows[b] = h1[b];
        h2Rows[b] = h2[b];
        h1Inputs[b] = h1[b];
    }
    denseReluBatch<kModelInputs, kModelHidden1>(in98, model.w1, model.b1, h1Rows);
    denseReluBatch<kModelHidden1, kModelHidden2>(h1Inputs, model.w2, model.b2, h2Rows);
    for (int b = 0; b < kBatch; ++b) {
        // The output unit is linear, with no ReLU, so scores may be negative. The valid flag is
        // not checked in this function; compute_candidate_scores_with_model does that before
        // calling it.
        float s = model.b3;
        for (int i = 0; i < kModelHidden2; ++i) {
            s += h2[b][i] * model.w3[i];
        }
        out[b] = s;
    }
}

} // namespace

// Accepts exactly one layout: magic, tensor count, then rank and dimensions of each tensor, then
// the floats with nothing after them. The valid flag is cleared first and set as the last step, so
// after a failure out may hold partly overwritten weights but is marked unusable.
bool key_model_parse(const unsigned char* data, size_t size, key_model_weights* out)
{
    if (out == nullptr) {
        return false;
    }
    out->valid = false;
    if (data == nullptr) {
        return false;
    }
    Reader reader(data, size);
    uint32_t tensorCount = 0;
    if (!reader.readMagic() || !reader.readU32(&tensorCount) || tensorCount != kModelTensorCount) {
        return false;
    }
    for (int t = 0; t < kModelTensorCount; ++t) {
        uint32_t rank = 0;
        if (!reader.readU32(&rank) || rank != kExpectedRanks[t]) {
            return false;
        }
        out->ranks[t] = rank;
        out->dims[t][1] = 0;
        // The rank was just matched against a table holding 1 or 2, so d stays within the two
        // dimension slots.
        for (uint32_t d = 0; d < rank; ++d) {
            if (!reader.readU32(&out->dims[t][d]) || out->dims[t][d] != kExpectedDims[t][d]) {
                return false;
            }
        }
    }
    // The || chain reads strictly left to right and stops at the first failure, so its order is
    // the file's order. The atEnd test rejects a file with trailing bytes.
    if (!reader.readFloats(out->w1, kModelInputs * kModelHidden1) || !reader.readFloats(out->b1, kModelHidden1)
        || !reader.readFloats(out->w2, kModelHidden1 * kModelHidden2) || !reader.readFloats(out->b2, kModelHidden2)
        || !reader.readFloats(out->w3, kModelHidden2) || !reader.readFloats(&out->b3, 1) || !reader.atEnd()) {
        return false;
    }
    out->valid = true;
    return true;
}

// Returns a model even when parsing failed; its valid flag is then false and the scores come out
// as 0.
const key_model_weights& key_model()
{
    static const key_model_weights* const model = loadShippedModel(); // parsed once, thread-safe
    return *model;
}

// Puts the tonic's value at position 0 and wraps round. With tonic 9, out[0] is in[9] and out[3]
// is in[0]. The tonic must not be negative, because % would then give a negative index.
void rotate_12(const double* in, int tonic, float* out)
{
    for (int i = 0; i < 12; ++i) {
        out[i] = float(in[(tonic + i) % 12]);
    }
}

// Turns the absolute feature into one relative to the candidate's tonic, so one network serves the
// twelve tonics. The eight groups of 12 are rotated separately and fill 0 to 95; the last two
// slots mark major or minor. Class 21 rotates by 9 and sets the minor slot.
void build_candidate_feature(const double* feature, int class_index, float* out98)
{
    // In C++ % keeps the sign of its left operand, so 12 is added and the remainder taken again:
    // -1 becomes 11.
    const int tonic = ((class_index % 12) + 12) % 12;
    const bool minor = class_index > 11;
    rotate_12(feature, tonic, out98);
    rotate_12(feature + 12, tonic, out98 + 12);
    for (int block = 0; block < 3; ++block) {
        const double* in = feature + 24 + block * 24;
        float* out = out98 + 24 + block * 24;
        rotate_12(in, tonic, out);
        rotate_12(in + 12, tonic, out + 12);
    }
    out98[96] = minor ? 0.0f : 1.0f;
    out98[97] = minor ? 1.0f : 0.0f;
}

float mlp_score_candidate(const float* in98)
{
    return mlp_score_candidate_with_model(key_model(), in98);
}

MV_AVX2_CLONES float mlp_score_candidate_with_model(const key_model_weights& model, const float* in98)
{
    // The arrays of a model that failed to parse may be half filled, so they are not touched.
    if (!model.valid) {
        return 0.0f;
    }
    float h1[kModelHidden1];
    denseRelu<kModelInputs, kModelHidden1>(in98, model.w1, model.b1, h1);
    float h2[kModelHidden2];
    denseRelu<kModelHidden1, kModelHidden2>(h1, model.w2, model.b2, h2);
    float s = model.b3;
    for (int i = 0; i < kModelHidden2; ++i) {
        s += h2[i] * model.w3[i];
    }
    return s;
}

// Subtracting the maximum makes the largest exponent 0, so exp cannot overflow for finite scores
// and the sum is at least 1. A score 2 below the best gets exp(-2), about 0.135 of the best one's
// confidence.
void softmax_confidence_scores(const float* scores24, float* out_confidences24)
{
    float m = scores24[0];
    for (int i = 1; i < KEY_DETECTOR_CLASS_COUNT; ++i) {
        if (scores24[i] > m) {
            m = scores24[i];
        }
    }
    float e[KEY_DETECTOR_CLASS_COUNT];
    float sum = 0.0f;
    for (int i = 0; i < KEY_DETECTOR_CLASS_COUNT; ++i) {
        e[i] = std::exp(scores24[i] - m);
        sum += e[i];
    }
    for (int i = 0; i < KEY_DETECTOR_CLASS_COUNT; ++i) {
        out_confidences24[i] = e[i] / (sum + 1e-12f);
    }
}

void compute_candidate_scores_from_absolute(const double* feature, float* out_scores24, float* out_confidences24)
{
    compute_candidate_scores_with_model(key_model(), feature, out_scores24, out_confidences24);
}

void compute_candidate_scores_with_model(
    const key_model_weights& model, const double* feature, float* out_scores24, float* out_confidences24)
{
    // The loop below steps by kBatch and would read and write past the 24 classes if the count did
    // not divide evenly; here it makes four batches of six.
    static_assert(KEY_DETECTOR_CLASS_COUNT % kBatch == 0);
    float inputs[KEY_DETECTOR_CLASS_COUNT][kCandidateFeatureSize];
    for (int c = 0; c < KEY_DETECTOR_CLASS_COUNT; ++c) {
        build_candidate_feature(feature, c, inputs[c]);
    }
    if (!model.valid) {
        // Equal scores pass through the softmax as equal confidences of 1/24, about 0.042, so
        // without a model no key stands out.
        std::fill(out_scores24, out_scores24 + KEY_DETECTOR_CLASS_COUNT, 0.0f);
    } else {
        for (int c = 0; c < KEY_DETECTOR_CLASS_COUNT; c += kBatch) {
            const float* batch[kBatch];
            for (int b = 0; b < kBatch; ++b) {
                batch[b] = inputs[c + b];
            }
            scoreCandidateBatch(model, batch, out_scores24 + c);
        }
    }
    softmax_confidence_scores(out_scores24, out_confidences24);
}

// The entries come out in class order, not ranked; putting the best first is a separate sort, for
// which compare_candidate_descending gives the order.
void fill_candidates_from_scores(const float* scores24, const float* confidences24, key_candidate* out_candidates)
{
    for (int i = 0; i < KEY_DETECTOR_CLASS_COUNT; ++i) {
        out_candidates[i].class_index = i;
        out_candidates[i].tonic = i % 12;
        out_candidates[i].is_minor = i > 11 ? 1 : 0;
        out_candidates[i].score = scores24[i];
        out_candidates[i].confidence = confidences24[i];
    }
}

int compare_candidate_descending(const void* a, const void* b)
{
    const float x = static_cast<const key_candidate*>(a)->score;
    const float y = static_cast<const key_candidate*>(b)->score;
    // Comparing avoids the trap of returning a float difference as int, where 0.4 - 0.1 would
    // become 0 and look like a tie. Equal scores return 0, and qsort promises no particular order
    // for those.
    return x > y ? -1 : (x < y ? 1 : 0);
}
