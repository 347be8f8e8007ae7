#pragma once

// An immutable, comparable copy of a runtime session state (without its plan, preferences,
// device and matrix context), holding its own copy of the routing spec. Equality compares
// every field, the routing spec included; the hash leaves the routing spec out, so two
// snapshots that differ only in gains hash alike. Any thread; share as shared_ptr<const>.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/MVAudioPlayerRuntimeSessionState.h"

class MVAudioPlayerSessionSnapshot {
public:
    // Adopts the routing spec.
    MVAudioPlayerSessionSnapshot(MVURL mediaURL, std::string displayName, double duration, int64_t selectedChannelIndex,
        std::vector<std::string> sourceRoleTruth, std::vector<std::string> decodedSourceRoleKeys,
        uint32_t decodedSourceChannelCount, uint32_t outputSampleRate, std::vector<std::string> deviceRoleKeys,
        uint32_t deviceChannelCount, std::vector<std::string> effectiveRoutingSourceRoleKeys,
        std::shared_ptr<const MVAudioDecodeContract> decodeContract, MVAudioRoutingSpecPtr adoptedRoutingSpec);

    const MVURL& mediaURL() const { return m_mediaURL; }
    const std::string& displayName() const { return m_displayName; }
    double duration() const { return m_duration; }
    int64_t selectedChannelIndex() const { return m_selectedChannelIndex; }
    const std::vector<std::string>& sourceRoleTruth() const { return m_sourceRoleTruth; }
    const std::vector<std::string>& decodedSourceRoleKeys() const { return m_decodedSourceRoleKeys; }
    uint32_t decodedSourceChannelCount() const { return m_decodedSourceChannelCount; }
    uint32_t outputSampleRate() const { return m_outputSampleRate; }
    const std::vector<std::string>& deviceRoleKeys() const { return m_deviceRoleKeys; }
    uint32_t deviceChannelCount() const { return m_deviceChannelCount; }
    const std::vector<std::string>& effectiveRoutingSourceRoleKeys() const { return m_effectiveRoutingSourceRoleKeys; }
    const std::shared_ptr<const MVAudioDecodeContract>& decodeContract() const { return m_decodeContract; }
    // A new copy for the caller.
    MVAudioRoutingSpecPtr copyRoutingSpecSnapshot() const { return MVAudioRoutingSpecCopy(m_routingSpec.get()); }

    bool isEqual(const MVAudioPlayerSessionSnapshot& other) const;
    bool operator==(const MVAudioPlayerSessionSnapshot& other) const { return isEqual(other); }
    uint64_t hash() const;

private:
    MVURL m_mediaURL;
    std::string m_displayName;
    double m_duration;
    int64_t m_selectedChannelIndex;
    std::vector<std::string> m_sourceRoleTruth;
    std::vector<std::string> m_decodedSourceRoleKeys;
    uint32_t m_decodedSourceChannelCount;
    uint32_t m_outputSampleRate;
    std::vector<std::string> m_deviceRoleKeys;
    uint32_t m_deviceChannelCount;
    std::vector<std::string> m_effectiveRoutingSourceRoleKeys;
    std::shared_ptr<const MVAudioDecodeContract> m_decodeContract;
    MVAudioRoutingSpecPtr m_routingSpec;
};

using MVAudioPlayerSessionSnapshotPtr = std::shared_ptr<const MVAudioPlayerSessionSnapshot>;

// The snapshot of a session state (a copy of its routing spec); null without a state.
MVAudioPlayerSessionSnapshotPtr MVAudioPlayerSessionSnapshotFromRuntimeSessionState(
    const MVAudioPlayerRuntimeSessionState* state);
