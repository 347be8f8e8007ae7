// MVFFmpegDecoder: the MIDI backend. A Standard MIDI File has no audio stream for FFmpeg; it is
// read into an MVMIDISequence and synthesized by an MVMIDIRenderer into 48,000 Hz stereo, behind
// the same open, decode and seek as any other file.

#include "media/MVFFmpegDecoder.h"

#include <cmath>

namespace {

constexpr int64_t kMIDIInvalidInputCode = 22;
constexpr uint32_t kMaximumChunkFrames = 4096;

MVError rendererNotReady()
{
    return MVError(MVFFmpegErrorDomain, kMIDIInvalidInputCode, "MIDI 渲染器未准备就绪。");
}

} // namespace

bool MVFFmpegDecoder::mv_fileLooksLikeMIDI(const std::filesystem::path& url)
{
    return MVMIDISequence::fileURLLooksLikeMIDI(url);
}

std::optional<MVError> MVFFmpegDecoder::mv_openMIDI(const std::filesystem::path& url)
{
    // The reader's own error, unchanged.
    auto sequence = MVMIDISequence::sequenceWithContentsOfURL(url);
    if (!sequence) {
        return sequence.error();
    }
    // The synthesis is one stereo pair: there are no separate tracks to isolate.
    const MVAudioDecodeContract& contract = *m_decodeContract;
    if (contract.outputMode() == MVAudioOutputModeSelectedChannel && contract.selectedSourceChannelIndex() != 0
        && contract.selectedSourceChannelIndex() != MVAudioNoSelectedChannelIndex) {
        return MVError(
            MVFFmpegErrorDomain, kMIDIInvalidInputCode, "MIDI 只支持单个立体声合成输出，不能按 RuvuVAR 轨道分离。");
    }

    m_backend = Backend::MIDI;
    m_midiSequence = std::move(sequence.value());
    m_midiRenderer = std::make_unique<MVMIDIRenderer>(m_midiSequence);

    // Whatever the contract asks for, a MIDI file is delivered as the renderer's stereo pair.
    const int32_t rate = static_cast<int32_t>(MVMIDIRenderer::outputSampleRate());
    m_sourceChannelCount = 2;
    m_sourceSampleRate = rate;
    m_sourceChannelRoleKeys = {"L", "R"};
    m_outputChannelRoleKeys = {"L", "R"};
    m_outputChannels = 2;
    m_outputSampleRate = rate;
    m_duration = m_midiSequence->duration();
    m_displayName = m_midiSequence->displayName();
    m_atEndOfStream = !(m_duration > 0.0);
    m_lastReturnedTime = 0.0;
    m_reachedPacketEOF = false;
    return std::nullopt;
}

MVFFmpegDecoder::ChunkResult MVFFmpegDecoder::mv_decodeNextMIDIChunk()
{
    if (!m_midiRenderer) {
        return rendererNotReady();
    }
    double startTime = m_lastReturnedTime;
    uint32_t frameCount = 0;
    bool reachedEnd = false;
    auto samples = m_midiRenderer->renderNextChunk(kMaximumChunkFrames, &startTime, &frameCount, &reachedEnd);
    if (!samples) {
        return samples.error();
    }
    m_atEndOfStream = reachedEnd;
    m_lastReturnedTime = startTime + static_cast<double>(frameCount) / MVMIDIRenderer::outputSampleRate();
    return std::make_shared<const MVDecodedAudioChunk>(std::move(samples.value()), frameCount, startTime);
}

MVResult<bool> MVFFmpegDecoder::mv_seekMIDI(double seconds)
{
    if (!m_midiRenderer) {
        return rendererNotReady();
    }
    // No margin before the end: the next chunk after a seek to the duration is the empty end.
    // fmin takes the duration for a time that is not a number.
    double target = std::fmin(seconds, m_duration);
    if (!(target > 0.0)) {
        target = 0.0;
    }
    if (std::optional<MVError> error = m_midiRenderer->seekToTime(target)) {
        return std::move(*error);
    }
    m_reachedPacketEOF = false;
    m_atEndOfStream = m_midiRenderer->isAtEndOfStream();
    m_lastReturnedTime = target;
    return true;
}
