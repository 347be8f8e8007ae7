// Opening a file: the asynchronous form hands the synchronous one to a background queue; the
// synchronous one tears the previous file down, opens the decoder, fits an engine and builds
// the session on the decode queue, then publishes state 1 on the caller's side.

#include "foundation/MVStartupProfiler.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerRouting.h"

namespace {

constexpr int64_t kInvalidArgumentCode = 22;
constexpr int64_t kReleasedCode = 89;

} // namespace

struct MVAudioPlayer::OpenResult {
    std::optional<MVError> error;
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session;
    double duration = 0;
};

void MVAudioPlayer::openURLAsync(std::optional<MVURL> url, int64_t selectedChannelIndex,
    std::optional<std::vector<std::string>> sourceChannelRoleKeys, OpenCompletion completion)
{
    std::vector<std::string> keys
        = sourceChannelRoleKeys ? std::move(*sourceChannelRoleKeys) : std::vector<std::string>();
    if (!url) {
        if (completion) {
            MVDispatchQueue::main()->async([completion = std::move(completion)] {
                completion(false, MVError::posix(kInvalidArgumentCode, MVAudioPlayerInvalidURLText));
            });
        }
        return;
    }
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    // Opens run one after another in the order asked: two running side by side could publish
    // the earlier file's session or picture over the later one's.
    m_openQueue->async([weakSelf, url = std::move(*url), selectedChannelIndex, keys = std::move(keys),
                           completion = std::move(completion)] {
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        if (!self) {
            if (completion) {
                MVDispatchQueue::main()->async(
                    [completion] { completion(false, MVError::posix(kReleasedCode, MVAudioPlayerReleasedText)); });
            }
            return;
        }
        MVError error;
        const bool ok = self->openURL(url, selectedChannelIndex, &keys, &error);
        // Queued after the state publication and the metadata update of the open.
        if (completion) {
            std::optional<MVError> reported = ok ? std::nullopt : std::optional<MVError>(error);
            MVDispatchQueue::main()->async([completion, ok, reported] { completion(ok, reported); });
        }
    });
}

bool MVAudioPlayer::openURL(const MVURL& url, MVError* error)
{
    return openURL(url, MVAudioNoSelectedChannelIndex, nullptr, error);
}

bool MVAudioPlayer::openURL(const MVURL& url, int64_t selectedChannelIndex,
    const std::vector<std::string>* sourceChannelRoleKeys, MVError* error)
{
    shutdownLiveScrubPreview();
    beginExclusiveDecodeMutation();
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    const std::vector<std::string> roleKeys
        = sourceChannelRoleKeys ? *sourceChannelRoleKeys : std::vector<std::string>();
    resetLoadedMediaState();

    OpenResult result;
    performDecodeQueueSync([&] { openOnDecodeQueueUnlocked(url, selectedChannelIndex, roleKeys, wasPlaying, result); });
    endExclusiveDecodeMutation();

    if (result.error || !result.session) {
        MVError failure = result.error ? *result.error : MVError::posix(kInvalidArgumentCode, std::string());
        handleFatalFailure(failure.localizedDescription, true);
        if (error) {
            *error = std::move(failure);
        }
        return false;
    }

    setRuntimeSessionState(result.session);
    publishCurrentPlaybackOutputDeviceSnapshot(result.session->outputDeviceSnapshot(), false);
    videoHostingDidOpenURL(url, result.duration);
    m_status.updateState(
        MVAudioPlayerStateLoaded, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Loaded), true);
    notifyMetadataChanged();
    return true;
}

MVResult<std::unique_ptr<MVAudioPlayerDecoder>> MVAudioPlayer::openDecoder(
    const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract) const
{
    if (m_configuration.decoderFactory) {
        return m_configuration.decoderFactory(url, std::move(contract));
    }
    return MVAudioPlayerOpenFFmpegDecoder(url, std::move(contract));
}

void MVAudioPlayer::openOnDecodeQueueUnlocked(const MVURL& url, int64_t selectedChannelIndex,
    const std::vector<std::string>& roleKeys, bool wasPlaying, OpenResult& result)
{
    prepareBufferedAudioForMutationKindIfNeededUnlocked(MVAudioOutputMutationKindPlain);
    prepareCurrentOutputPathForMutationKindUnlocked(MVAudioOutputMutationKindPlain);
    teardownUnlocked();

    const MVAudioOutputPlan plan = MVAudioPlayerCurrentOutputPlan(selectedChannelIndex);
    std::shared_ptr<const MVAudioDecodeContract> contract
        = MVAudioPlayerDecodeContractMake(selectedChannelIndex, roleKeys, plan);

    std::optional<MVResult<std::unique_ptr<MVAudioPlayerDecoder>>> opened;
    MVStartupProfilerMeasureThroughHook(
        "MVAudioPlayer.openURL.decoderInit", [&] { opened.emplace(openDecoder(url, contract)); });
    if (!opened || !*opened || !opened->value()) {
        result.error = opened && !*opened ? opened->error() : MVError::posix(kInvalidArgumentCode, std::string());
        return;
    }
    std::unique_ptr<MVAudioPlayerDecoder> decoder = std::move(opened->value());

    const int32_t outputChannels = decoder->outputChannels();
    const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences = MVAudioPlayerRoutingPreferencesSnapshotMake(
        nullptr, &decoder->outputChannelRoleKeys(), outputChannels > 0 ? uint32_t(outputChannels) : 0, plan);

    MVAudioRoutingSpecPtr appliedSpec;
    MVMultichannelMatrixContextPtr matrixContext;
    bool ensured = false;
    MVStartupProfilerMeasureThroughHook("MVAudioPlayer.openURL.ensureEngine", [&] {
        ensured
            = ensureEngineUnlockedForDecoder(decoder.get(), preferences, &appliedSpec, &matrixContext, &result.error);
    });
    if (!ensured) {
        if (!result.error) {
            result.error = MVError::posix(kInvalidArgumentCode, MVAudioRoutingMissingFrozenConfigurationText);
        }
        return;
    }

    const MVGainControllerState gain = gainStateSnapshot();
    m_engine->setVolumeLevel(m_volume.load());
    m_engine->setGainUnlocked(gain.unlocked, gain.gainDB);
    m_engine->setPlaybackBaseFramePosition(0);
    finishCurrentOutputPathMutationKindUnlocked(MVAudioOutputMutationKindPlain, wasPlaying);

    m_decoder = std::move(decoder);
    result.duration = m_decoder->duration();
    result.session = buildRuntimeSessionStateForDecoderUnlocked(
        url, selectedChannelIndex, preferences, roleKeys, std::move(matrixContext), std::move(appliedSpec));

    m_finishedNaturally = false;
    setPlaybackTimeSnapshot(0);
}

std::shared_ptr<const MVAudioPlayerRuntimeSessionState> MVAudioPlayer::buildRuntimeSessionStateForDecoderUnlocked(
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
