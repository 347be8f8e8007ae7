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
    beginExclusiveDecodeMutation(HoldReason::Open);
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    const std::vector<std::string> roleKeys
        = sourceChannelRoleKeys ? *sourceChannelRoleKeys : std::vector<std::string>();
    resetLoadedMediaState();

    MVAudioPlayerPipeline::LoadResult result;
    performDecodeQueueSync([&] { result = m_pipeline->open(url, selectedChannelIndex, roleKeys, wasPlaying); });
    endExclusiveDecodeMutation(HoldReason::Open);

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
