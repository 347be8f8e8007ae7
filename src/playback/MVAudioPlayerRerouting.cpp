// Following the stored routing preferences and the output device while a file is loaded.
//
// A change of layout, ordering standard or matrix re-routes the running session in place: the
// decoder, the queued audio and the position stay, only the routing spec and the session's
// routing facts are replaced, behind the engine's 2 s fade. A change of the multichannel switch
// or of the output device reloads the file at the current position behind the same fade. Each
// ends by publishing the output device and announcing
// MVAudioPlayerOutputTopologyDidChangeNotification. The observers only read the time and the
// state; everything else runs on the decode queue, never on the posting (main) thread.
//
// The reload prepares the new decoder, positioned at the time, beside the running one and
// touches the output only once that worked, so a file that can no longer be opened or
// positioned leaves what plays untouched (the callers then decide what the failure means).

#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerRouting.h"

namespace {

// The error of a step that failed without saying why.
MVError reroutingDecodingFailedError()
{
    return MVError::posix(5, MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::DecodingFailed));
}

} // namespace

void MVAudioPlayer::registerRuntimeChangeObservers()
{
    MVEnsurePlaybackOutputDeviceChangeNotificationsRegistered();
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_routingPreferencesObservation = MVNotificationObservation(center,
        center.addObserver(MVMultichannelOutputRoutingPreferencesDidChangeNotification,
            [weakSelf](const MVNotification& notification) {
                if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
                    self->multichannelOutputRoutingPreferencesDidChange(notification);
                }
            }));
    m_outputDeviceObservation = MVNotificationObservation(center,
        center.addObserver(MVPlaybackOutputDeviceDidChangeNotification, [weakSelf](const MVNotification& notification) {
            if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
                self->playbackOutputDeviceDidChange(notification);
            }
        }));
}

void MVAudioPlayer::multichannelOutputRoutingPreferencesDidChange(const MVNotification& notification)
{
    handleMultichannelRuntimeChangeAction(MVMultichannelRuntimeChangeActionForUserInfo(notification.userInfo));
}

void MVAudioPlayer::playbackOutputDeviceDidChange(const MVNotification& /*notification*/)
{
    if (isRecoveringOutput()) {
        // The sound server went away: the recovery reloads (or play does, once it gave up).
        return;
    }
    if (m_outputRecovery.justRecovered.exchange(false)) {
        // The server's return is announced as a change too; the recovery already reloaded on
        // this very device, so a second reload would only fade the music out and in again.
        const std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
        const MVPlaybackOutputDevicePtr current = MVCopyCurrentPlaybackOutputDevice();
        const MVPlaybackOutputDevicePtr used = session ? session->outputDeviceSnapshot() : nullptr;
        if (current && used && current->uid() == used->uid() && current->roleKeys() == used->roleKeys()) {
            return;
        }
    }
    notifyLiveScrubPreviewOfRuntimeChange(MVMultichannelRuntimeChangeActionReload);
    reloadOrRebuildOutputAfterRuntimeChange(true);
}

void MVAudioPlayer::handleMultichannelRuntimeChangeAction(MVMultichannelRuntimeChangeAction action)
{
    notifyLiveScrubPreviewOfRuntimeChange(action);
    if (action == MVMultichannelRuntimeChangeActionReload) {
        reloadOrRebuildOutputAfterRuntimeChange(false);
    } else if (action == MVMultichannelRuntimeChangeActionReroute) {
        performDecodeQueueAsync([this, alive = m_alive] {
            if (alive->load()) {
                rerouteInPlaceOnDecodeQueue();
            }
        });
    }
}

void MVAudioPlayer::reloadOrRebuildOutputAfterRuntimeChange(bool announceWhateverTheOutcome)
{
    // The blocks do not keep the player alive: the destructor clears the flag and then waits
    // for the decode queue, so the player outlives any run of a block that saw it set.
    if (!currentURL()) {
        // Nothing loaded: the default engine is rebuilt for the device as it is now.
        performDecodeQueueAsync([this, alive = m_alive] {
            if (alive->load()) {
                shutdownOnDecodeQueue();
                prewarmDefaultEngineOnDecodeQueue();
                publishCurrentPlaybackOutputDeviceSnapshot(MVCopyCurrentPlaybackOutputDevice(), true);
            }
        });
        return;
    }
    const double time = currentTime();
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    performDecodeQueueAsync([this, alive = m_alive, time, wasPlaying, announceWhateverTheOutcome] {
        if (!alive->load()) {
            return;
        }
        std::optional<MVError> error;
        const bool reloaded
            = reloadCurrentMediaAtTime(time, wasPlaying, MVAudioOutputMutationKindOutputTopologyChange, &error);
        publishCurrentPlaybackOutputDeviceSnapshot(
            MVCopyCurrentPlaybackOutputDevice(), reloaded || announceWhateverTheOutcome);
        if (!reloaded && error) {
            reportFatalFailureFromDecodeQueue(error->localizedDescription);
        }
    });
}

void MVAudioPlayer::reportFatalFailureFromDecodeQueue(const std::string& message)
{
    const bool hadMedia = hasLoadedMediaState();
    setPlaybackTimeSnapshot(0);
    shutdownOnDecodeQueue();
    videoHostingDidUnloadMedia();
    dispatchAsyncFatalFailure(message, m_status.currentAsyncStateGeneration(), hadMedia);
}

void MVAudioPlayer::rerouteInPlaceOnDecodeQueue()
{
    const std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    if (!session) {
        return;
    }
    MVAudioPlayerPipeline& pipeline = *m_pipeline;
    const bool wasPlaying = stateSnapshot() == MVAudioPlayerStatePlaying;
    pipeline.prepareBufferedAudioForMutationKindIfNeeded(MVAudioOutputMutationKindOutputTopologyChange, wasPlaying);
    pipeline.prepareCurrentOutputPathForMutationKind(MVAudioOutputMutationKindOutputTopologyChange);

    // The plan and the device stay the session's; layout, ordering standard and matrix are read afresh.
    MVPlaybackOutputDevicePtr device = session->outputDeviceSnapshot();
    if (!device) {
        device = MVCopyCurrentPlaybackOutputDevice();
    }
    const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences = MVAudioPlayerRoutingPreferencesSnapshotMake(
        device, &session->decodedSourceRoleKeys(), session->decodedSourceChannelCount(), session->outputPlan());
    MVMultichannelMatrixContextPtr matrixContext;
    MVResult<MVAudioRoutingSpecPtr> spec = MVAudioPlayerBuildRoutingSpec(session->outputPlan(), preferences.get(),
        &session->decodedSourceRoleKeys(), session->decodedSourceChannelCount(), &session->deviceRoleKeys(),
        session->deviceChannelCount(), &matrixContext);

    if (spec && spec.value() && pipeline.engine()) {
        pipeline.engine()->applyRoutingSpec(spec.value().get());
        MVAudioPlayerDecoderFacts facts;
        if (const MVAudioPlayerDecoder* decoder = pipeline.decoder()) {
            facts.outputChannels = decoder->outputChannels();
            facts.outputChannelRoleKeys = decoder->outputChannelRoleKeys();
            facts.outputSampleRate = decoder->outputSampleRate();
            facts.decodeContractSnapshot = decoder->decodeContractSnapshot();
        } else {
            facts.outputChannels = int32_t(session->decodedSourceChannelCount());
            facts.outputChannelRoleKeys = session->decodedSourceRoleKeys();
            facts.outputSampleRate = int32_t(session->outputSampleRate());
            facts.decodeContractSnapshot = session->decodeContract();
        }
        std::shared_ptr<const MVAudioPlayerRuntimeSessionState> rerouted
            = MVAudioPlayerBuildRuntimeSessionState(session->mediaURL(), session->displayName(), session->duration(),
                session->selectedChannelIndex(), preferences, &session->sourceRoleTruth(), &facts, pipeline.engine(),
                std::move(matrixContext), std::move(spec.value()));
        if (rerouted) {
            setRuntimeSessionState(rerouted);
            publishCurrentPlaybackOutputDeviceSnapshot(rerouted->outputDeviceSnapshot(), true);
        }
    }
    pipeline.finishCurrentOutputPathMutationKind(MVAudioOutputMutationKindOutputTopologyChange, wasPlaying);
}

bool MVAudioPlayer::reloadCurrentMediaAtTime(double seconds, bool resumePlayback, std::optional<MVError>* error)
{
    return reloadCurrentMediaAtTime(seconds, resumePlayback, MVAudioOutputMutationKindPlain, error);
}

bool MVAudioPlayer::reloadCurrentMediaAtTime(
    double seconds, bool resumePlayback, MVAudioOutputMutationKind kind, std::optional<MVError>* error)
{
    const std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    const std::optional<MVURL> url = session ? std::optional<MVURL>(session->mediaURL()) : currentURL();
    if (!url) {
        return false;
    }
    beginExclusiveDecodeMutation(HoldReason::Reload);
    const int64_t selectedChannelIndex = session ? session->selectedChannelIndex() : MVAudioNoSelectedChannelIndex;
    const std::vector<std::string> sourceRoleTruth = session ? session->sourceRoleTruth() : std::vector<std::string>();

    MVAudioPlayerPipeline::LoadResult result;
    performDecodeQueueSync([&] {
        result = m_pipeline->reload(*url, selectedChannelIndex, sourceRoleTruth, seconds, resumePlayback, kind,
            stateSnapshot() == MVAudioPlayerStatePlaying);
    });
    endExclusiveDecodeMutation(HoldReason::Reload);

    if (result.error || !result.session) {
        if (error) {
            *error = result.error ? *result.error : reroutingDecodingFailedError();
        }
        return false;
    }
    setRuntimeSessionState(result.session);
    publishCurrentPlaybackOutputDeviceSnapshot(result.session->outputDeviceSnapshot(), false);
    // A plain reload starts the picture afresh; a topology change keeps the video session and
    // only redraws it at the new engine's clock.
    if (kind == MVAudioOutputMutationKindPlain || !currentVideoSessionSnapshot()) {
        videoHostingDidOpenURL(*url, result.duration);
    } else {
        requestImmediateVideoPresentationRefresh(true);
    }
    notifyMetadataChanged();
    return true;
}
