#pragma once

// Everything the player knows about the loaded file's playback session: the media, the
// channel roles on the source, decoder and device side, the decode contract, the output
// device, the matrix context and the routing spec applied to the output engine. Built once on
// the decode queue and replaced whole (open, re-route, reload); never changed, so any thread
// may read it through a shared_ptr<const>. It owns its routing spec; callers borrow it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVAudioDecodeContract.h"
#include "media/MVMultichannelMatrixContext.h"
#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVURL.h"
#include "playback/MVAudioOutputPlan.h"
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"
#include "playback/MVAudioRoutingSpec.h"

class MVFFmpegDecoder;
class MVMiniAudioEngine;

// The session state's fields other than its media URL.
struct MVAudioPlayerRuntimeSessionValues {
    std::string displayName;
    // Seconds; anything not finite or negative is stored as 0.
    double duration = 0;
    int64_t selectedChannelIndex = MVAudioNoSelectedChannelIndex;
    MVAudioOutputPlan outputPlan;
    MVAudioPlayerRoutingPreferencesSnapshotPtr routingPreferencesSnapshot;
    // The roles of the source channels as the file names them.
    std::vector<std::string> sourceRoleTruth;
    std::vector<std::string> decodedSourceRoleKeys;
    uint32_t decodedSourceChannelCount = 0;
    uint32_t outputSampleRate = 0;
    std::vector<std::string> deviceRoleKeys;
    uint32_t deviceChannelCount = 0;
    std::vector<std::string> effectiveRoutingSourceRoleKeys;
    std::shared_ptr<const MVAudioDecodeContract> decodeContract;
    MVPlaybackOutputDevicePtr outputDeviceSnapshot;
    MVMultichannelMatrixContextPtr matrixContext;
};

class MVAudioPlayerRuntimeSessionState {
public:
    MVAudioPlayerRuntimeSessionState(
        MVURL mediaURL, MVAudioPlayerRuntimeSessionValues values, MVAudioRoutingSpecPtr adoptedRoutingSpec);

    const MVURL& mediaURL() const { return m_mediaURL; }
    const std::string& displayName() const { return m_values.displayName; }
    double duration() const { return m_values.duration; }
    int64_t selectedChannelIndex() const { return m_values.selectedChannelIndex; }
    const MVAudioOutputPlan& outputPlan() const { return m_values.outputPlan; }
    const MVAudioPlayerRoutingPreferencesSnapshotPtr& routingPreferencesSnapshot() const
    {
        return m_values.routingPreferencesSnapshot;
    }
    const std::vector<std::string>& sourceRoleTruth() const { return m_values.sourceRoleTruth; }
    const std::vector<std::string>& decodedSourceRoleKeys() const { return m_values.decodedSourceRoleKeys; }
    uint32_t decodedSourceChannelCount() const { return m_values.decodedSourceChannelCount; }
    uint32_t outputSampleRate() const { return m_values.outputSampleRate; }
    const std::vector<std::string>& deviceRoleKeys() const { return m_values.deviceRoleKeys; }
    uint32_t deviceChannelCount() const { return m_values.deviceChannelCount; }
    const std::vector<std::string>& effectiveRoutingSourceRoleKeys() const
    {
        return m_values.effectiveRoutingSourceRoleKeys;
    }
    const std::shared_ptr<const MVAudioDecodeContract>& decodeContract() const { return m_values.decodeContract; }
    const MVPlaybackOutputDevicePtr& outputDeviceSnapshot() const { return m_values.outputDeviceSnapshot; }
    const MVMultichannelMatrixContextPtr& matrixContext() const { return m_values.matrixContext; }
    // Borrowed: copy it (MVAudioRoutingSpecCopy) to keep it. May be null.
    const MVAudioRoutingSpec* routingSpec() const { return m_routingSpec.get(); }

private:
    MVURL m_mediaURL;
    MVAudioPlayerRuntimeSessionValues m_values;
    MVAudioRoutingSpecPtr m_routingSpec;
};

using MVAudioPlayerRuntimeSessionStatePtr = std::shared_ptr<const MVAudioPlayerRuntimeSessionState>;

// What the session state takes from the decoder.
struct MVAudioPlayerDecoderFacts {
    int32_t outputChannels = 0;
    std::vector<std::string> outputChannelRoleKeys;
    int32_t outputSampleRate = 0;
    std::shared_ptr<const MVAudioDecodeContract> decodeContractSnapshot;
};
MVAudioPlayerDecoderFacts MVAudioPlayerDecoderFactsFromDecoder(const MVFFmpegDecoder& decoder);

// Builds the session state around an opened decoder and the engine fitted to it. Always takes
// the routing spec: without a URL, decoder, engine or snapshot it is freed and null returned.
MVAudioPlayerRuntimeSessionStatePtr MVAudioPlayerBuildRuntimeSessionState(const std::optional<MVURL>& url,
    const std::string& displayName, double duration, int64_t selectedChannelIndex,
    const MVAudioPlayerRoutingPreferencesSnapshotPtr& routingPreferencesSnapshot,
    const std::vector<std::string>* sourceRoleTruth, const MVAudioPlayerDecoderFacts* decoder,
    const MVMiniAudioEngine* engine, MVMultichannelMatrixContextPtr matrixContext,
    MVAudioRoutingSpecPtr adoptedRoutingSpec);
MVAudioPlayerRuntimeSessionStatePtr MVAudioPlayerBuildRuntimeSessionState(const std::optional<MVURL>& url,
    const std::string& displayName, double duration, int64_t selectedChannelIndex,
    const MVAudioPlayerRoutingPreferencesSnapshotPtr& routingPreferencesSnapshot,
    const std::vector<std::string>* sourceRoleTruth, const MVFFmpegDecoder* decoder, const MVMiniAudioEngine* engine,
    MVMultichannelMatrixContextPtr matrixContext, MVAudioRoutingSpecPtr adoptedRoutingSpec);
