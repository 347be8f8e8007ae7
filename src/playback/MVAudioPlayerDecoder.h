#pragma once

// What the audio player reads decoded audio through: the decoder's facts (duration, channel
// layout, rate, names) and its two operations, decoding the next chunk and seeking. The player
// opens files through a factory so that a test can put a decoder of its own behind the same
// calls; the default factory opens an MVFFmpegDecoder.
//
// Threads: a decoder is used by one serial queue at a time (the player's decode queue), like
// the FFmpeg decoder it stands for. The factory may be called on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/MVAudioDecodeContract.h"
#include "media/MVDecodedAudioChunk.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

class MVAudioPlayerDecoder {
public:
    virtual ~MVAudioPlayerDecoder() = default;

    // Seconds; 0 when unknown.
    virtual double duration() const = 0;
    virtual const std::vector<std::string>& sourceChannelRoleKeys() const = 0;
    virtual int32_t outputChannels() const = 0;
    virtual int32_t outputSampleRate() const = 0;
    virtual const std::vector<std::string>& outputChannelRoleKeys() const = 0;
    virtual const std::string& displayName() const = 0;
    virtual bool isAtEndOfStream() const = 0;
    virtual std::shared_ptr<const MVAudioDecodeContract> decodeContractSnapshot() const = 0;

    // The next chunk (possibly empty before the end), or an error.
    virtual MVResult<std::shared_ptr<const MVDecodedAudioChunk>> decodeNextChunk() = 0;
    // Moves decoding to `seconds`; clears the end state on success.
    virtual MVResult<bool> seekToTime(double seconds) = 0;
};

using MVAudioPlayerDecoderFactory = std::function<MVResult<std::unique_ptr<MVAudioPlayerDecoder>>(
    const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract)>;

// Opens `url` with an MVFFmpegDecoder under `contract`; the decoder's error otherwise.
MVResult<std::unique_ptr<MVAudioPlayerDecoder>> MVAudioPlayerOpenFFmpegDecoder(
    const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract);
