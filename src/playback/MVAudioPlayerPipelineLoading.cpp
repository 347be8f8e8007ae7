// Opening and reloading a file on the decode queue, building its session, and letting the
// decoder and the engine go.

#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "playback/MVAudioDecoderPositioning.h"
#include "playback/MVAudioPlayerMeters.h"
#include "playback/MVAudioPlayerPipeline.h"
#include "playback/MVAudioPlayerRouting.h"
#include "playback/MVAudioPlayerStatus.h"

namespace {

// POSIX EINVAL.
constexpr int64_t kInvalidArgumentCode = 22;

// The error of a step that failed without saying why.
MVError decodingFailedError()
{
    // Code 5 is POSIX EIO.
    return MVError::posix(5, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::DecodingFailed));
}

// Clamps before the cast, since -1 would otherwise wrap to 4294967295 channels.
uint32_t loadingNonNegativeCount(int32_t count)
{
    return count > 0 ? uint32_t(count) : 0;
}

} // namespace

MVResult<std::unique_ptr<MVAudioPlayerDecoder>> MVAudioPlayerPipeline::openDecoder(
    const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract) const
{
    // An empty std::function throws when called, so it is tested before use.
    if (m_environment.decoderFactory) {
        return m_environment.decoderFactory(url, std::move(contract));
    }
    return MVAudioPlayerOpenFFmpegDecoder(url, std::move(contract));
}

// Unlike reload, this lets the old file go before the new one is known to open: if decoding cannot
// be set up, the pipeline is left with an emptied engine and no decoder. Success installs both but
// neither fills the buffer nor starts the engine.
MVAudioPlayerPipeline::LoadResult MVAudioPlayerPipeline::open(
    const MVURL& url, int64_t selectedChannelIndex, const std::vector<std::string>& roleKeys, bool wasPlaying)
{
    LoadResult result;
    // A plain change: no fade to carry, nothing to prepare on the output path.
    prepareCurrentOutputPathForMutationKind(MVAudioOutputMutationKindPlain);
    teardown();

    // One plan feeds both the decode contract and the routing preferences below, so the decoder's
    // output and the routing are derived from the same choice.
    const MVAudioOutputPlan plan = MVAudioPlayerCurrentOutputPlan(selectedChannelIndex);
    std::shared_ptr<const MVAudioDecodeContract> contract
        = MVAudioPlayerDecodeContractMake(selectedChannelIndex, roleKeys, plan);

    // The result is created inside the measured lambda, so an optional holds its place until then.
    std::optional<MVResult<std::unique_ptr<MVAudioPlayerDecoder>>> opened;
    MVStartupProfilerMeasureThroughHook(
        "MVAudioPlayer.openURL.decoderInit", [&] { opened.emplace(openDecoder(url, contract)); });
    // The order matters: value() is read only after success is established. A reported error is
    // passed on as it is; a missing result or a null decoder becomes code 22 with empty text.
    if (!opened || !*opened || !opened->value()) {
        result.error = opened && !*opened ? opened->error() : MVError::posix(kInvalidArgumentCode, std::string());
        return result;
    }
    std::unique_ptr<MVAudioPlayerDecoder> decoder = std::move(opened->value());

    const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences = MVAudioPlayerRoutingPreferencesSnapshotMake(
        nullptr, &decoder->outputChannelRoleKeys(), loadingNonNegativeCount(decoder->outputChannels()), plan);

    MVAudioRoutingSpecPtr appliedSpec;
    MVMultichannelMatrixContextPtr matrixContext;
    bool ensured = false;
    MVStartupProfilerMeasureThroughHook("MVAudioPlayer.openURL.ensureEngine", [&] {
        // The decoder is still local here and m_decoder is null after teardown, so on failure the
        // new decoder is freed on return and never becomes the installed one.
        ensured = ensureEngineForDecoder(decoder.get(), preferences, &appliedSpec, &matrixContext, &result.error);
    });
    if (!ensured) {
        // Failure can come without an error, for example when the routing builder succeeds but
        // yields a null spec.
        if (!result.error) {
            result.error = MVError::posix(kInvalidArgumentCode, MVAudioRoutingMissingFrozenConfigurationText);
        }
        return result;
    }

    // ensureEngineForDecoder applies levels only to an engine it builds; a kept engine gets them
    // here.
    applyOutputLevels();
    m_engine->setPlaybackBaseFramePosition(0);
    finishCurrentOutputPathMutationKind(MVAudioOutputMutationKindPlain, wasPlaying);

    // Installed before the session is built, because buildRuntimeSessionState reads m_decoder.
    m_decoder = std::move(decoder);
    result.duration = m_decoder->duration();
    result.session = buildRuntimeSessionState(
        url, selectedChannelIndex, preferences, roleKeys, std::move(matrixContext), std::move(appliedSpec));

    m_finishedNaturally = false;
    m_environment.setPlaybackTime(0);
    return result;
}

// Runs in two stages. Until teardown, a failure returns with the old decoder and engine untouched;
// after it the old decoder is gone, and a failure is reported with a null session even if the new
// decoder is already installed.
MVAudioPlayerPipeline::LoadResult MVAudioPlayerPipeline::reload(const MVURL& url, int64_t selectedChannelIndex,
    const std::vector<std::string>& sourceRoleTruth, double seconds, bool resumePlayback,
    MVAudioOutputMutationKind kind, bool playing)
{
    LoadResult result;
    const MVAudioOutputPlan plan = MVAudioPlayerCurrentOutputPlan(selectedChannelIndex);
    std::shared_ptr<const MVAudioDecodeContract> contract
        = MVAudioPlayerDecodeContractMake(selectedChannelIndex, sourceRoleTruth, plan);

    // The new decoder is opened and positioned before anything that plays is touched.
    MVResult<std::unique_ptr<MVAudioPlayerDecoder>> opened = openDecoder(url, contract);
    if (!opened || !opened.value()) {
        // A successful result holding a null decoder has no error of its own to pass on.
        result.error = opened ? decodingFailedError() : opened.error();
        return result;
    }
    std::unique_ptr<MVAudioPlayerDecoder> decoder = std::move(opened.value());
    MVResult<MVAudioDecoderPosition> position = MVAudioDecoderPositionAtTime(*decoder, seconds);
    if (!position) {
        result.error = position.error();
        return result;
    }

    // Both steps must precede teardown: the first decodes more audio from the old decoder into the
    // engine, and the second needs that audio queued.
    prepareBufferedAudioForMutationKindIfNeeded(kind, playing);
    prepareCurrentOutputPathForMutationKind(kind);
    teardown();

    const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences = MVAudioPlayerRoutingPreferencesSnapshotMake(
        nullptr, &decoder->outputChannelRoleKeys(), loadingNonNegativeCount(decoder->outputChannels()), plan);
    MVAudioRoutingSpecPtr appliedSpec;
    MVMultichannelMatrixContextPtr matrixContext;
    if (!ensureEngineForDecoder(decoder.get(), preferences, &appliedSpec, &matrixContext, &result.error)) {
        if (!result.error) {
            result.error = MVError::posix(kInvalidArgumentCode, MVAudioRoutingMissingFrozenConfigurationText);
        }
        return result;
    }
    applyOutputLevels();
    // Playback resumes partway into the file, so the engine's frame count starts from the
    // decoder's position instead of 0.
    m_engine->setPlaybackBaseFramePosition(position->baseFramePosition);
    finishCurrentOutputPathMutationKind(kind, resumePlayback);

    m_decoder = std::move(decoder);
    m_finishedNaturally = false;
    result.duration = m_decoder->duration();
    // Kept in a local until the end, so that a failed fill or start leaves result.session null.
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = buildRuntimeSessionState(
        url, selectedChannelIndex, preferences, sourceRoleTruth, std::move(matrixContext), std::move(appliedSpec));

    // This chunk was already decoded while positioning. It is stored after teardown, which
    // discards pending frames, and before filling, so it is queued ahead of newly decoded audio.
    if (position->pendingChunk) {
        storePendingDecodedChunk(position->pendingChunk);
    }
    m_environment.setPlaybackTime(position->time);
    // With a prime of 0.06 s at 48,000 Hz the target is 2,880 frames. A stream that ends sooner
    // still counts as filled.
    const bool filled = fillBufferToTargetFrames(targetFramesForSeconds(startupPrimeDuration()), &result.error);
    if (!filled && !result.error) {
        result.error = decodingFailedError();
    }
    if (result.error) {
        return result;
    }
    // When not resuming, the reload ends with the buffer primed and the engine not started.
    if (resumePlayback) {
        if (std::optional<MVError> startError = m_engine->start()) {
            result.error = std::move(startError);
            return result;
        }
    }
    result.session = std::move(session);
    return result;
}

// Needs m_decoder installed, as it is dereferenced unchecked; both callers move the new decoder in
// first.
std::shared_ptr<const MVAudioPlayerRuntimeSessionState> MVAudioPlayerPipeline::buildRuntimeSessionState(
    const MVURL& url, int64_t selectedChannelIndex, const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferences,
    const std::vector<std::string>& fallbackSourceRoleKeys, MVMultichannelMatrixContextPtr matrixContext,
    MVAudioRoutingSpecPtr appliedSpec) const
{
    // The decoder's own roles and name win; the caller's stand in where the file has none.
    const std::vector<std::string> sourceRoleTruth
        = !m_decoder->sourceChannelRoleKeys().empty() ? m_decoder->sourceChannelRoleKeys() : fallbackSourceRoleKeys;
    const std::string displayName
        = !m_decoder->displayName().empty() ? m_decoder->displayName() : url.lastPathComponent();
    MVAudioPlayerDecoderFacts facts;
    facts.outputChannels = m_decoder->outputChannels();
    facts.outputChannelRoleKeys = m_decoder->outputChannelRoleKeys();
    facts.outputSampleRate = m_decoder->outputSampleRate();
    facts.decodeContractSnapshot = m_decoder->decodeContractSnapshot();
    return MVAudioPlayerBuildRuntimeSessionState(url, displayName, m_decoder->duration(), selectedChannelIndex,
        preferences, &sourceRoleTruth, &facts, m_engine.get(), std::move(matrixContext), std::move(appliedSpec));
}

// May block the decode queue for up to 0.25 s while the engine falls silent, so its buffer is
// emptied only after that wait.
void MVAudioPlayerPipeline::teardown()
{
    quiesceEngine();
    discardPendingDecodedFrames();
    if (m_engine) {
        // Calls the engine's own reset and keeps the object, so the next file can reuse it if it
        // fits.
        m_engine->reset();
    }
    m_environment.meters->clearSourceChannelMeterLevelsSnapshot();
    clearAudioReactiveSnapshot();
    m_decoder.reset();
    m_finishedNaturally = false;
}

// Each step tolerates a missing engine or decoder, so this also works on a pipeline that never
// opened a file.
void MVAudioPlayerPipeline::shutdown()
{
    discardPendingDecodedFrames();
    quiesceEngine();
    m_environment.meters->clearSourceChannelMeterLevelsSnapshot();
    clearAudioReactiveSnapshot();
    m_decoder.reset();
    m_finishedNaturally = false;
    // Last, because quiesceEngine needs the engine still installed; dropEngine then detaches the
    // video clock before shutting it down.
    dropEngine();
}
