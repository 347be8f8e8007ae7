/*
 * The contract factories feed openOrFail, and decodeAll drains the resulting decoder into a
 * Decoded. ffmpegReference gives interleaved 48 kHz floats too, so a test can compare the two
 * sample by sample. Helpers that return a value record failures with EXPECT and carry on, because
 * the ASSERT macros only work in void functions; callers must therefore check the pointer or the
 * ok flag.
 */
#pragma once

// Helpers for the decoder tests: media made with the ffmpeg command line, reference decodes
// by it, and decoding a whole file through MVFFmpegDecoder.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/MVFFmpegDecoder.h"
#include "support/MVTestSupport.h"

namespace MVDecoderTest {

struct ChunkInfo {
    double startTime = 0.0;
    uint32_t frameCount = 0;
};

struct Decoded {
    // Interleaved, so its size is frames times the decoder's output channels.
    std::vector<float> samples;
    std::vector<ChunkInfo> chunks; // every chunk, the empty end chunk included
    size_t frames = 0;
    // Turns false at the first decoding error; what was decoded before it stays in the other
    // fields.
    bool ok = true;
    MVError error;
};

inline void makeMedia(const std::vector<std::string>& ffmpegArguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), ffmpegArguments.begin(), ffmpegArguments.end());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    // A failure here ends only this helper, not the calling test, which goes on without the file.
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
}

inline std::vector<float> floatsFromBytes(const std::string& bytes)
{
    // Whole division drops an incomplete last float: 10 bytes give 2 samples.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// `ffmpeg -i FILE EXTRA... -ar 48000 -f f32le -`: the command line's own decode.
inline std::vector<float> ffmpegReference(const std::filesystem::path& file, const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // ffmpeg applies options to the output that follows them, so these come after the extra
    // arguments and before the final dash.
    argv.insert(argv.end(), {"-ar", "48000", "-f", "f32le", "-"});
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    return floatsFromBytes(result.standardOutput);
}

// Decodes to the end (at most `maximumCalls` calls), checking every chunk's size.
inline Decoded decodeAll(MVFFmpegDecoder& decoder, size_t maximumCalls = 1000000)
{
    Decoded decoded;
    // The call limit turns a decoder that never ends into a failed test instead of a hang.
    for (size_t call = 0; call < maximumCalls && !decoder.isAtEndOfStream(); ++call) {
        auto chunk = decoder.decodeNextChunk();
        if (!chunk) {
            decoded.ok = false;
            decoded.error = chunk.error();
            // Leaves before the end-of-stream check, so an error is reported only through ok and
            // error.
            return decoded;
        }
        const MVDecodedAudioChunk& value = *chunk.value();
        EXPECT_EQ(value.pcmData().size(), size_t{value.frameCount()} * static_cast<size_t>(decoder.outputChannels()));
        decoded.chunks.push_back({value.startTime(), value.frameCount()});
        decoded.samples.insert(decoded.samples.end(), value.pcmData().begin(), value.pcmData().end());
        decoded.frames += value.frameCount();
    }
    EXPECT_TRUE(decoder.isAtEndOfStream()) << "decoding did not end within " << maximumCalls << " calls";
    return decoded;
}

inline std::shared_ptr<const MVAudioDecodeContract> stereoContract(std::vector<std::string> preferredKeys = {})
{
    // The preferred keys name the source channels; the output stays L and R whatever they are.
    return MVAudioDecodeContract::create(MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex, {"L", "R"},
        std::move(preferredKeys), MVAudioDownmixPolicyLegacyStereoMix, false);
}

inline std::shared_ptr<const MVAudioDecodeContract> sourceLayoutContract()
{
    // No target keys, so the output channels take over the keys of the source.
    return MVAudioDecodeContract::create(MVAudioOutputModeSourceLayout, MVAudioNoSelectedChannelIndex, {}, {},
        MVAudioDownmixPolicyResamplerLayout, true);
}

inline std::shared_ptr<const MVAudioDecodeContract> channelContract(
    int64_t index, std::vector<std::string> targets = {"M"})
{
    // The index is passed on as given, which lets tests ask for channels that do not exist.
    return MVAudioDecodeContract::create(
        MVAudioOutputModeSelectedChannel, index, std::move(targets), {}, MVAudioDownmixPolicyResamplerLayout, false);
}

inline std::unique_ptr<MVFFmpegDecoder> openOrFail(
    const std::filesystem::path& file, std::shared_ptr<const MVAudioDecodeContract> contract)
{
    auto opened = MVFFmpegDecoder::create(file, std::move(contract));
    EXPECT_TRUE(opened.ok()) << opened.error().debugDescription();
    // Null is returned only after the line above has recorded the failure.
    return opened.ok() ? std::move(opened.value()) : nullptr;
}

} // namespace MVDecoderTest
