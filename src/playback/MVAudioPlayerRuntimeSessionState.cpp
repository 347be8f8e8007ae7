/*
 * Gathers what a decoder, an engine and a frozen preferences snapshot report into one immutable
 * session state. The overload taking a decoder copies its facts into a plain struct and hands on
 * to the overload taking facts, which does all the deriving. Values are filled in order of
 * dependence: the channel count, the role keys checked against it, then the matrix context built
 * from both.
 */
#include "playback/MVAudioPlayerRuntimeSessionState.h"

#include <cmath>

#include "media/MVFFmpegDecoder.h"
#include "media/MVMultichannelRoutingMatrix.h"
#include "playback/MVAudioPlayerRoleKeys.h"
#include "playback/MVMiniAudioEngine.h"

MVAudioPlayerRuntimeSessionState::MVAudioPlayerRuntimeSessionState(
    MVURL mediaURL, MVAudioPlayerRuntimeSessionValues values, MVAudioRoutingSpecPtr adoptedRoutingSpec)
    : m_mediaURL(std::move(mediaURL))
    , m_values(std::move(values))
    , m_routingSpec(std::move(adoptedRoutingSpec))
{
    // NaN compares false with everything, so the test against 0 alone would let it through. The
    // check reads m_values because the parameter has already been moved from.
    if (!std::isfinite(m_values.duration) || m_values.duration < 0) {
        m_values.duration = 0;
    }
}

MVAudioPlayerDecoderFacts MVAudioPlayerDecoderFactsFromDecoder(const MVFFmpegDecoder& decoder)
{
    MVAudioPlayerDecoderFacts facts;
    facts.outputChannels = decoder.outputChannels();
    facts.outputChannelRoleKeys = decoder.outputChannelRoleKeys();
    facts.outputSampleRate = decoder.outputSampleRate();
    facts.decodeContractSnapshot = decoder.decodeContractSnapshot();
    return facts;
}

MVAudioPlayerRuntimeSessionStatePtr MVAudioPlayerBuildRuntimeSessionState(const std::optional<MVURL>& url,
    const std::string& displayName, double duration, int64_t selectedChannelIndex,
    const MVAudioPlayerRoutingPreferencesSnapshotPtr& routingPreferencesSnapshot,
    const std::vector<std::string>* sourceRoleTruth, const MVAudioPlayerDecoderFacts* decoder,
    const MVMiniAudioEngine* engine, MVMultichannelMatrixContextPtr matrixContext,
    MVAudioRoutingSpecPtr adoptedRoutingSpec)
{
    // These four are dereferenced below. A null source role truth, matrix context or routing spec
    // is accepted and handled where it is used.
    if (!url || decoder == nullptr || engine == nullptr || !routingPreferencesSnapshot) {
        return nullptr; // the routing spec is freed with its pointer
    }
    MVAudioPlayerRuntimeSessionValues values;
    values.displayName = displayName;
    values.duration = duration;
    values.selectedChannelIndex = selectedChannelIndex;
    // A negative count becomes 0 instead of wrapping: -1 cast directly would give 4294967295
    // channels.
    values.decodedSourceChannelCount = decoder->outputChannels < 0 ? 0u : uint32_t(decoder->outputChannels);
    values.decodedSourceRoleKeys
        = MVAudioPlayerResolvedSourceRoleKeys(&decoder->outputChannelRoleKeys, values.decodedSourceChannelCount);
    if (sourceRoleTruth != nullptr) {
        values.sourceRoleTruth = *sourceRoleTruth;
    }
    values.deviceRoleKeys = engine->deviceChannelRoleKeys();
    values.deviceChannelCount = engine->deviceChannelCount();
    values.outputSampleRate = decoder->outputSampleRate < 0 ? 0u : uint32_t(decoder->outputSampleRate);
    // The spec's roles count only when there is one for each decoded channel. With 6 decoded
    // channels a spec of 6 keys is used, while one of 2 keys gives way to the decoder's roles.
    values.effectiveRoutingSourceRoleKeys
        = (adoptedRoutingSpec && adoptedRoutingSpec->sourceRoleKeys.size() == values.decodedSourceChannelCount)
        ? adoptedRoutingSpec->sourceRoleKeys
        : values.decodedSourceRoleKeys;
    // A context is derived only when the caller gave neither context nor spec; a spec without a
    // context leaves it null. This must follow the effective roles, which here are the decoded
    // ones.
    if (!matrixContext && !adoptedRoutingSpec && values.decodedSourceChannelCount != 0) {
        matrixContext = MVMultichannelMatrixContextForSourceRoleKeys(values.effectiveRoutingSourceRoleKeys,
            values.decodedSourceChannelCount, routingPreferencesSnapshot->preferredLayoutIdentifier(),
            routingPreferencesSnapshot->orderingStandardIdentifier());
    }
    values.matrixContext = std::move(matrixContext);
    // The decoder's own contract wins, since it describes the decoding in use; otherwise one is
    // made from the selection, roles and plan.
    values.decodeContract = decoder->decodeContractSnapshot
        ? decoder->decodeContractSnapshot
        : MVAudioPlayerDecodeContractMake(
            selectedChannelIndex, values.sourceRoleTruth, routingPreferencesSnapshot->outputPlan());
    values.outputDeviceSnapshot = routingPreferencesSnapshot->outputDeviceSnapshot();
    values.outputPlan = routingPreferencesSnapshot->outputPlan();
    values.routingPreferencesSnapshot = routingPreferencesSnapshot;
    // The spec is moved last because the steps above still read it.
    return std::make_shared<const MVAudioPlayerRuntimeSessionState>(
        *url, std::move(values), std::move(adoptedRoutingSpec));
}

MVAudioPlayerRuntimeSessionStatePtr MVAudioPlayerBuildRuntimeSessionState(const std::optional<MVURL>& url,
    const std::string& displayName, double duration, int64_t selectedChannelIndex,
    const MVAudioPlayerRoutingPreferencesSnapshotPtr& routingPreferencesSnapshot,
    const std::vector<std::string>* sourceRoleTruth, const MVFFmpegDecoder* decoder, const MVMiniAudioEngine* engine,
    MVMultichannelMatrixContextPtr matrixContext, MVAudioRoutingSpecPtr adoptedRoutingSpec)
{
    if (decoder == nullptr) {
        return nullptr;
    }
    // The facts live on this stack frame, which is enough because the called overload copies what
    // it keeps before returning.
    const MVAudioPlayerDecoderFacts facts = MVAudioPlayerDecoderFactsFromDecoder(*decoder);
    return MVAudioPlayerBuildRuntimeSessionState(url, displayName, duration, selectedChannelIndex,
        routingPreferencesSnapshot, sourceRoleTruth, &facts, engine, std::move(matrixContext),
        std::move(adoptedRoutingSpec));
}
