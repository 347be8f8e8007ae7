/*
 * Runs one loudness measurement from file to result: it opens a decoder, feeds each decoded chunk
 * to an MVLoudnessMeasurement and asks that for the figures once the stream has ended. The
 * measurement needs the channel count, rate and role keys of the opened decoder, so the decoder
 * comes first. A failure or a cancellation returns at once, without figures for the part already
 * measured.
 */
#include "analysis/loudness/MVLoudnessAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "analysis/loudness/MVLoudnessMeasurement.h"
#include "media/MVFFmpegDecoder.h"

namespace {

// Tests the handler first so that no phase text is built when nobody listens.
void mv_emit(const MVLoudnessProgressHandler& handler, double progress)
{
    if (handler) {
        MVLoudnessAnalyzerEmitProgress(handler, MVLoudnessAnalyzerPhaseDescriptionForProgress(progress), progress);
    }
}

// The system clock can be set during a measurement; should the difference come out negative, the
// result's constructor stores 0.
double mv_wallClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

MVError loudnessAnalyzerError(int64_t code)
{
    return MVLoudnessAnalyzerError(code, MVLoudnessAnalyzerMessageForCode(code));
}

} // namespace

MVResult<std::shared_ptr<const MVLoudnessAnalysisResult>> MVLoudnessAnalyzer::analyzeURL(
    const std::optional<MVURL>& url, int64_t selectedChannelIndex, const MVLoudnessProgressHandler& progressHandler,
    const MVLoudnessCancellationHandler& cancellationHandler)
{
    if (!url || !url->isFileURL()) {
        return loudnessAnalyzerError(MVLoudnessAnalyzerErrorNotLocalFile);
    }

    mv_emit(progressHandler, 0.01);
    auto opened
        = MVFFmpegDecoder::create(*url, MVLoudnessAnalyzerDecodeContractForSelectedChannel(selectedChannelIndex));
    if (!opened) {
        // An error with an empty domain says nothing about its source, so the analyzer's own code
        // and text take its place.
        return opened.error().domain.empty() ? loudnessAnalyzerError(MVLoudnessAnalyzerErrorDecoderOpen)
                                             : opened.error();
    }
    MVFFmpegDecoder& decoder = **opened;

    // At least 1, because the sample count of a chunk is divided by this number below.
    const int64_t channelCount = std::max<int64_t>(decoder.outputChannels(), 1);
    const int32_t sampleRate = decoder.outputSampleRate();
    const double duration = decoder.duration();
    // A selected channel is weighed within the layout it comes from.
    auto created = MVLoudnessMeasurement::create(
        channelCount, sampleRate, decoder.outputChannelRoleKeys(), duration, decoder.sourceChannelRoleKeys());
    if (!created) {
        return created.error();
    }
    MVLoudnessMeasurement& measurement = **created;
    // Taken after the decoder is open, so the stored duration leaves out the time spent opening
    // the file.
    const double start = mv_wallClockSeconds();
    mv_emit(progressHandler, 0.03);

    while (!decoder.isAtEndOfStream()) {
        if (MVLoudnessAnalyzerShouldCancel(cancellationHandler)) {
            return MVError::userCancelled();
        }
        auto decoded = decoder.decodeNextChunk();
        if (!decoded) {
            return decoded.error().domain.empty() ? loudnessAnalyzerError(MVLoudnessAnalyzerErrorDecode)
                                                  : decoded.error();
        }
        const MVDecodedAudioChunk* chunk = decoded->get();
        if (chunk == nullptr || chunk->frameCount() == 0 || chunk->pcmData().empty()) {
            continue;
        }
        // Never read past the samples the chunk holds.
        const int64_t frames
            = std::min<int64_t>(chunk->frameCount(), static_cast<int64_t>(chunk->pcmData().size()) / channelCount);
        if (std::optional<MVError> error = measurement.process(chunk->pcmData().data(), frames)) {
            return *error;
        }
        if (std::isfinite(duration) && duration > 0.0) {
            const double end = chunk->startTime() + static_cast<double>(chunk->frameCount()) / sampleRate;
            const double fraction = std::clamp(end / duration, 0.0, 1.0);
            // Chunks cover 0.08 to 0.94: a chunk ending at 90 s of 180 s reports 0.08 + 0.86 * 0.5
            // = 0.51. The finite test is needed because std::clamp lets NaN through.
            mv_emit(progressHandler, 0.08 + 0.86 * (std::isfinite(fraction) ? fraction : 0.0));
        }
    }

    MVResult<MVLoudnessFigures> figures = measurement.finish();
    if (!figures) {
        return figures.error();
    }
    const double elapsed = mv_wallClockSeconds() - start;
    mv_emit(progressHandler, 1.0);
    return MVLoudnessAnalysisResult::create(true, figures->integratedLoudnessLUFS, figures->shortTermMaxLUFS,
        figures->momentaryMaxLUFS, figures->truePeakDBTP, figures->loudnessRangeLU, elapsed,
        MVLoudnessAnalyzerAlgorithmVersion, std::nullopt);
}
