#pragma once

// Puts a freshly opened decoder at a time before it is handed to the player, so that a reload
// can be prepared completely while the current decoder and output keep running, and abandoned
// without touching them when it fails.
//
// The decoder is asked to seek; a decoder that cannot seek is decoded forward from the start
// instead, but no further than 20 s (longer would hold the decode queue for too long). The
// frames of the chunk that holds the time, from the time on, come back as the first chunk to
// queue. `Decoder` is MVFFmpegDecoder or a stand-in with the same calls: isAtEndOfStream(),
// decodeNextChunk(), seekToTime(double), outputSampleRate(), outputChannels(), duration().
// Runs on the thread that owns the decoder.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/MVDecodedAudioChunk.h"
#include "platform/MVError.h"
#include "playback/MVAudioPlayerSeekRules.h"

// Decoding forward never goes beyond this time.
inline constexpr double MVAudioDecoderDecodeForwardLimitSeconds = 20.0;

struct MVAudioDecoderPosition {
    // The requested time as clamped to the decoder's duration.
    double time = 0;
    // The output engine's playback base frame position for that time.
    uint64_t baseFramePosition = 0;
    // Decoding forward: the frames of the chunk that held the time, from the time on (null
    // when the time fell on a chunk boundary, the stream ended first, or the decoder seeked).
    std::shared_ptr<const MVDecodedAudioChunk> pendingChunk;
    // The decoder's own seek failed and decoding forward stood in for it.
    bool decodedForward = false;
};

// Decodes a decoder that stands at the start of its media forward to `time`. Nothing (and no
// error) for a time beyond 20 s or a decoder without an output rate; the decoder's error when
// it fails on the way. A time that is not finite or not above 0 is the start, reached without
// decoding; a stream that ends before the time ends at the time anyway.
template <typename Decoder>
MVResult<std::optional<MVAudioDecoderPosition>> MVAudioDecoderDecodeForwardToTime(Decoder& decoder, double time)
{
    MVAudioDecoderPosition position;
    if (!std::isfinite(time) || !(time > 0)) {
        return std::optional<MVAudioDecoderPosition>(position);
    }
    const double rate = decoder.outputSampleRate();
    if (time > MVAudioDecoderDecodeForwardLimitSeconds || !(rate > 0)) {
        return std::optional<MVAudioDecoderPosition>();
    }
    position.time = time;
    position.decodedForward = true;
    const uint64_t channels = decoder.outputChannels() > 0 ? uint64_t(decoder.outputChannels()) : 1;
    const uint64_t targetFrame = MVAudioPlayerFramePositionForTime(time, rate);
    position.baseFramePosition = targetFrame;
    uint64_t decodedFrames = 0;
    for (;;) {
        if (decoder.isAtEndOfStream()) {
            return std::optional<MVAudioDecoderPosition>(position);
        }
        auto chunkResult = decoder.decodeNextChunk();
        if (!chunkResult) {
            return chunkResult.error();
        }
        std::shared_ptr<const MVDecodedAudioChunk> chunk = chunkResult.value();
        if (!chunk) {
            return MVError(); // a decoder that gives neither a chunk nor an error
        }
        const uint64_t framesHeld = chunk->pcmData().size() / channels;
        if (chunk->frameCount() == 0 || framesHeld == 0) {
            continue;
        }
        const uint64_t start = decodedFrames;
        decodedFrames += chunk->frameCount();
        if (decodedFrames <= targetFrame) {
            continue;
        }
        const uint64_t frames = chunk->frameCount();
        const uint64_t skip = start < targetFrame ? std::min(targetFrame - start, frames) : 0;
        uint64_t keep = skip < frames ? frames - skip : 0;
        if (skip + keep > framesHeld) {
            keep = framesHeld > skip ? framesHeld - skip : 0;
        }
        if (keep > 0) {
            if (skip == 0 && keep == frames) {
                position.pendingChunk
                    = std::make_shared<const MVDecodedAudioChunk>(chunk->pcmData(), uint32_t(keep), time);
            } else {
                const auto first = chunk->pcmData().begin() + std::ptrdiff_t(skip * channels);
                position.pendingChunk = std::make_shared<const MVDecodedAudioChunk>(
                    std::vector<float>(first, first + std::ptrdiff_t(keep * channels)), uint32_t(keep), time);
            }
        }
        return std::optional<MVAudioDecoderPosition>(position);
    }
}

// Puts a freshly opened decoder at `time`, clamped to its duration: the decoder's seek, or
// decoding forward when the seek fails. The error is the seek's when decoding forward fails
// without an error of its own, else the decoder's.
template <typename Decoder> MVResult<MVAudioDecoderPosition> MVAudioDecoderPositionAtTime(Decoder& decoder, double time)
{
    const double target = MVClampTime(time, decoder.duration());
    MVAudioDecoderPosition position;
    if (!(target > 0)) {
        return position;
    }
    auto seek = decoder.seekToTime(target);
    if (seek) {
        position.time = target;
        position.baseFramePosition = MVAudioPlayerFramePositionForTime(target, decoder.outputSampleRate());
        return position;
    }
    MVResult<std::optional<MVAudioDecoderPosition>> forward = MVAudioDecoderDecodeForwardToTime(decoder, target);
    if (!forward) {
        return forward.error();
    }
    if (!forward.value()) {
        return seek.error();
    }
    return std::move(*forward.value());
}
