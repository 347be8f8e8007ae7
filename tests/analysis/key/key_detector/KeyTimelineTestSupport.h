#pragma once

// Helpers for the key timeline tests: timelines written as (start, end, class) spans, and a scoped
// slice-classification seam that answers with given confidences instead of audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"

struct KeySpan {
    float start;
    float end;
    int c;
    float confidence = 0.8f;
    bool operator==(const KeySpan& other) const
    {
        return std::abs(start - other.start) < 1e-4f && std::abs(end - other.end) < 1e-4f && c == other.c;
    }
};

inline std::ostream& operator<<(std::ostream& out, const KeySpan& span)
{
    return out << "[" << span.start << ", " << span.end << "] " << span.c;
}

inline timeline_segment makeSegment(const KeySpan& span)
{
    timeline_segment segment = {};
    segment.start_seconds = span.start;
    segment.end_seconds = span.end;
    set_timeline_segment_class(&segment, span.c);
    segment.confidence = span.confidence;
    segment.score = std::log(span.confidence);
    return segment;
}

inline std::vector<timeline_segment> makeSegments(const std::vector<KeySpan>& spans)
{
    std::vector<timeline_segment> segments;
    for (const KeySpan& span : spans) {
        segments.push_back(makeSegment(span));
    }
    return segments;
}

// A record whose timeline is `spans` and whose candidates rank `ranking` first (then the other
// classes in order), each with `confidence` for the best.
inline key_detector_result makeTimeline(
    const std::vector<KeySpan>& spans, const std::vector<int>& ranking = {}, float bestConfidence = 0.6f)
{
    key_detector_result result = {};
    const int count = std::min(int(spans.size()), KEY_DETECTOR_MAX_SEGMENTS);
    for (int i = 0; i < count; ++i) {
        result.segments[i] = makeSegment(spans[size_t(i)]);
    }
    result.segment_count = count;
    std::vector<int> order = ranking;
    for (int c = 0; c < KEY_DETECTOR_CLASS_COUNT; ++c) {
        if (std::find(order.begin(), order.end(), c) == order.end()) {
            order.push_back(c);
        }
    }
    for (int i = 0; i < KEY_DETECTOR_CLASS_COUNT; ++i) {
        key_candidate& candidate = result.candidates[i];
        candidate.class_index = order[size_t(i)];
        candidate.tonic = candidate.class_index % 12;
        candidate.is_minor = candidate.class_index > 11 ? 1 : 0;
        candidate.confidence = i == 0 ? bestConfidence : (1.0f - bestConfidence) / 23.0f;
        candidate.score = float(KEY_DETECTOR_CLASS_COUNT - i);
    }
    result.candidate_count = KEY_DETECTOR_CLASS_COUNT;
    result.best_class = order[0];
    return result;
}

inline std::vector<KeySpan> spansOf(const key_detector_result& result)
{
    std::vector<KeySpan> spans;
    for (int i = 0; i < result.segment_count; ++i) {
        const timeline_segment& segment = result.segments[i];
        spans.push_back({segment.start_seconds, segment.end_seconds, segment.class_index, segment.confidence});
    }
    return spans;
}

// Installs the slice seam on this thread for its lifetime. The answers are 24 confidences, for the
// cached and the local classification; `byRegion` answers slices by their clamped bounds first.
class KeyTimelineTestSeam {
public:
    struct Question {
        bool local;
        float start;
        float end;
    };
    struct Region {
        float start;
        float end;
        std::vector<float> answer;
        std::vector<float> localAnswer; // empty: the same as `answer`
    };

    std::vector<float> cached = confident(0, 0.9f);
    std::vector<float> local; // empty: the same as `cached`
    std::vector<Region> byRegion; // matched within 1 ms
    // When set, answers every slice (cached or local) by its clamped bounds.
    std::function<std::vector<float>(float start, float end)> answerFor;
    bool fail = false;
    std::vector<Question> asked;

    KeyTimelineTestSeam() { gTimelineSliceHook = {&KeyTimelineTestSeam::answer, this}; }
    ~KeyTimelineTestSeam() { gTimelineSliceHook = {}; }
    KeyTimelineTestSeam(const KeyTimelineTestSeam&) = delete;
    KeyTimelineTestSeam& operator=(const KeyTimelineTestSeam&) = delete;

    int calls() const { return int(asked.size()); }
    int localCalls() const
    {
        return int(std::count_if(asked.begin(), asked.end(), [](const Question& q) { return q.local; }));
    }

    // Confidence `value` for class c, the rest shared evenly.
    static std::vector<float> confident(int c, float value)
    {
        std::vector<float> out(KEY_DETECTOR_CLASS_COUNT, (1.0f - value) / 23.0f);
        out[size_t(c)] = value;
        return out;
    }
    // Two named confidences, the rest shared evenly (never below 0).
    static std::vector<float> pair(int a, float va, int b, float vb)
    {
        std::vector<float> out(KEY_DETECTOR_CLASS_COUNT, std::max(0.0f, 1.0f - va - vb) / 22.0f);
        out[size_t(a)] = va;
        out[size_t(b)] = vb;
        return out;
    }

private:
    static bool answer(void* user, bool local, float start, float end, float* out)
    {
        auto* self = static_cast<KeyTimelineTestSeam*>(user);
        self->asked.push_back({local, start, end});
        if (self->fail) {
            return false;
        }
        if (self->answerFor) {
            const std::vector<float> answer = self->answerFor(start, end);
            std::copy(answer.begin(), answer.end(), out);
            return true;
        }
        const std::vector<float>* chosen = local && !self->local.empty() ? &self->local : &self->cached;
        for (const Region& region : self->byRegion) {
            if (std::abs(region.start - start) < 1e-3f && std::abs(region.end - end) < 1e-3f) {
                chosen = local && !region.localAnswer.empty() ? &region.localAnswer : &region.answer;
                break;
            }
        }
        std::copy(chosen->begin(), chosen->end(), out);
        return true;
    }
};

// Key classes the timeline tests name (majors 0–11, minors 12–23), the audio token whose address
// keys the slice cache, and a nominal 400 s of samples at 22,050 Hz.
namespace KeyTimelineTestValues {
inline constexpr int kC = 0;
inline constexpr int kD = 2;
inline constexpr int kE = 4;
inline constexpr int kF = 5;
inline constexpr int kG = 7;
inline constexpr int kA = 9;
inline constexpr int kCm = 12;
inline constexpr int kAm = 21;
inline const double kToken[1] = {0.0};
inline constexpr uint64_t kNominalCount = 400 * 22050;
} // namespace KeyTimelineTestValues

// The seam with fresh answers for every test: the slice cache is keyed by the token's address.
struct FreshKeyTimelineSeam : KeyTimelineTestSeam {
    FreshKeyTimelineSeam()
    {
        invalidate_timeline_slice_cache();
        reset_key_timeline_statistics();
    }
};
