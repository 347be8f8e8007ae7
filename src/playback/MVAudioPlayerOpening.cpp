// Opening a file: the asynchronous form hands the synchronous one to a background queue; the
// synchronous one has the pipeline tear the previous file down, open the decoder, fit an
// engine and build the session on the decode queue, then publishes state 1 on the caller's side.

#include "playback/MVAudioPlayer.h"

namespace {

constexpr int64_t kInvalidArgumentCode = 22;
constexpr int64_t kReleasedCode = 89;

} // namespace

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
    const uint64_t openGeneration = m_openGeneration.load();
    std::shared_ptr<std::atomic<uint32_t>> inFlight = m_asynchronousOpensInFlight;
    inFlight->fetch_add(1);
    // Opens run one after another in the order asked: two running side by side could publish
    // the earlier file's session or picture over the later one's.
    m_openQueue->async([weakSelf, openGeneration, inFlight, url = std::move(*url), selectedChannelIndex,
                           keys = std::move(keys), completion = std::move(completion)] {
        // Counted down when this block ends, whichever way.
        std::unique_ptr<std::atomic<uint32_t>, void (*)(std::atomic<uint32_t>*)> finished(
            inFlight.get(), [](std::atomic<uint32_t>* count) { count->fetch_sub(1); });
        std::shared_ptr<MVAudioPlayer> self = weakSelf.lock();
        // A shut-down player opens nothing more: the caller is tearing it down.
        if (!self || !self->isOpenGenerationCurrent(openGeneration)) {
            if (completion) {
                MVDispatchQueue::main()->async(
                    [completion] { completion(false, MVError::posix(kReleasedCode, MVAudioPlayerReleasedText)); });
            }
            return;
        }
        MVError error;
        const bool ok = self->openURLUnlessShutDown(url, selectedChannelIndex, &keys, openGeneration, &error);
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
    return openURLUnlessShutDown(url, selectedChannelIndex, sourceChannelRoleKeys, std::nullopt, error);
}

bool MVAudioPlayer::isOpenGenerationCurrent(std::optional<uint64_t> openGeneration) const
{
    return !openGeneration || *openGeneration == m_openGeneration.load();
}

void MVAudioPlayer::cancelAsynchronousOpens()
{
    m_openGeneration.fetch_add(1);
}

void MVAudioPlayer::waitForAsynchronousOpens()
{
    // Opens never wait for the main thread, so the main thread may wait for them.
    if (!m_openQueue->isCurrent()) {
        m_openQueue->sync([] {});
    }
}

bool MVAudioPlayer::openURLUnlessShutDown(const MVURL& url, int64_t selectedChannelIndex,
    const std::vector<std::string>* sourceChannelRoleKeys, std::optional<uint64_t> openGeneration, MVError* error)
{
    shutdownLiveScrubPreview();
    beginExclusiveDecodeMutation(HoldReason::Open);
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    const std::vector<std::string> roleKeys
        = sourceChannelRoleKeys ? *sourceChannelRoleKeys : std::vector<std::string>();
    resetLoadedMediaState();

    MVAudioPlayerPipeline::LoadResult result;
    performDecodeQueueSync([&] { result = m_pipeline->open(url, selectedChannelIndex, roleKeys, wasPlaying); });
    endExclusiveDecodeMutation(HoldReason::Open);

    if (!isOpenGenerationCurrent(openGeneration)) {
        // Shut down meanwhile: the shutdown waiting for this open removes what it loaded; nothing
        // is published over the shutdown's state and no picture is decoded.
        if (error) {
            *error = MVError::posix(kReleasedCode, MVAudioPlayerReleasedText);
        }
        return false;
    }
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
