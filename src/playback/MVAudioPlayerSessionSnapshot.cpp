/*
 * Freezes a player's session state into a value that can be compared and hashed. The factory at
 * the end reads the state's getters and hands the results to the constructor, which moves them
 * into members; `isEqual` and `hash` then work on those members alone. The two must stay in step:
 * whatever `isEqual` treats as equal has to hash to the same number.
 */
#include "playback/MVAudioPlayerSessionSnapshot.h"

#include <cmath>
#include <functional>

namespace {

uint64_t stringHash(const std::string& text)
{
    return uint64_t(std::hash<std::string>{}(text));
}

// The length seeds the hash and each step multiplies before adding, so order counts: {a, b} gives
// (2 * 31 + h(a)) * 31 + h(b). An empty list gives 0; overflow wraps, as unsigned arithmetic does.
uint64_t arrayHash(const std::vector<std::string>& keys)
{
    uint64_t hash = keys.size();
    for (const std::string& key : keys) {
        hash = hash * 31 + stringHash(key);
    }
    return hash;
}

} // namespace

// A NaN, infinite or negative duration becomes 0. Later steps depend on it: NaN would make two
// like snapshots unequal, and the cast to an unsigned integer in `hash` is undefined for it.
MVAudioPlayerSessionSnapshot::MVAudioPlayerSessionSnapshot(MVURL mediaURL, std::string displayName, double duration,
    int64_t selectedChannelIndex, std::vector<std::string> sourceRoleTruth,
    std::vector<std::string> decodedSourceRoleKeys, uint32_t decodedSourceChannelCount, uint32_t outputSampleRate,
    std::vector<std::string> deviceRoleKeys, uint32_t deviceChannelCount,
    std::vector<std::string> effectiveRoutingSourceRoleKeys,
    std::shared_ptr<const MVAudioDecodeContract> decodeContract, MVAudioRoutingSpecPtr adoptedRoutingSpec)
    : m_mediaURL(std::move(mediaURL))
    , m_displayName(std::move(displayName))
    , m_duration(std::isfinite(duration) && duration >= 0 ? duration : 0)
    , m_selectedChannelIndex(selectedChannelIndex)
    , m_sourceRoleTruth(std::move(sourceRoleTruth))
    , m_decodedSourceRoleKeys(std::move(decodedSourceRoleKeys))
    , m_decodedSourceChannelCount(decodedSourceChannelCount)
    , m_outputSampleRate(outputSampleRate)
    , m_deviceRoleKeys(std::move(deviceRoleKeys))
    , m_deviceChannelCount(deviceChannelCount)
    , m_effectiveRoutingSourceRoleKeys(std::move(effectiveRoutingSourceRoleKeys))
    , m_decodeContract(std::move(decodeContract))
    , m_routingSpec(std::move(adoptedRoutingSpec))
{
}

bool MVAudioPlayerSessionSnapshot::isEqual(const MVAudioPlayerSessionSnapshot& other) const
{
    if (this == &other) {
        return true;
    }
    // The same contract object, or none on both sides, counts as equal; two objects compare by
    // value, and one against none is unequal.
    const bool contractsEqual = m_decodeContract == other.m_decodeContract
        || (m_decodeContract && other.m_decodeContract && *m_decodeContract == *other.m_decodeContract);
    return m_mediaURL == other.m_mediaURL && m_displayName == other.m_displayName && m_duration == other.m_duration
        && m_selectedChannelIndex == other.m_selectedChannelIndex && m_sourceRoleTruth == other.m_sourceRoleTruth
        && m_decodedSourceRoleKeys == other.m_decodedSourceRoleKeys
        && m_decodedSourceChannelCount == other.m_decodedSourceChannelCount
        && m_outputSampleRate == other.m_outputSampleRate && m_deviceRoleKeys == other.m_deviceRoleKeys
        && m_deviceChannelCount == other.m_deviceChannelCount
        && m_effectiveRoutingSourceRoleKeys == other.m_effectiveRoutingSourceRoleKeys && contractsEqual
        && MVAudioRoutingSpecEqual(m_routingSpec.get(), other.m_routingSpec.get());
}

uint64_t MVAudioPlayerSessionSnapshot::hash() const
{
    uint64_t hash = stringHash(m_mediaURL.absoluteString()) ^ stringHash(m_displayName) ^ arrayHash(m_sourceRoleTruth)
        ^ arrayHash(m_decodedSourceRoleKeys) ^ arrayHash(m_deviceRoleKeys) ^ arrayHash(m_effectiveRoutingSourceRoleKeys)
        ^ (m_decodeContract ? m_decodeContract->hash() : 0);
    // The duration is finite and not negative here; huge values saturate instead of overflowing.
    const double milliseconds = m_duration * 1000.0;
    // The literal rounds to 2^64 as a double, so a value below it fits the cast. Fractions of a
    // millisecond are cut off: 1.2345 s and 1.2349 s both give 1234, and `isEqual` tells them
    // apart.
    hash ^= milliseconds >= 18446744073709551615.0 ? ~uint64_t(0) : uint64_t(milliseconds);
    // Index 0 contributes 1 << 5 = 32, while -1 wraps round to 0 and contributes nothing.
    hash ^= (uint64_t(m_selectedChannelIndex) + 1) << 5;
    hash ^= uint64_t(m_decodedSourceChannelCount) << 11;
    hash ^= uint64_t(m_outputSampleRate) << 17;
    hash ^= uint64_t(m_deviceChannelCount) << 23;
    return hash;
}

MVAudioPlayerSessionSnapshotPtr MVAudioPlayerSessionSnapshotFromRuntimeSessionState(
    const MVAudioPlayerRuntimeSessionState* state)
{
    if (state == nullptr) {
        return nullptr;
    }
    // The constructor takes over the spec it is given, so it gets a fresh copy and the state keeps
    // its own.
    return std::make_shared<const MVAudioPlayerSessionSnapshot>(state->mediaURL(), state->displayName(),
        state->duration(), state->selectedChannelIndex(), state->sourceRoleTruth(), state->decodedSourceRoleKeys(),
        state->decodedSourceChannelCount(), state->outputSampleRate(), state->deviceRoleKeys(),
        state->deviceChannelCount(), state->effectiveRoutingSourceRoleKeys(), state->decodeContract(),
        MVAudioRoutingSpecCopy(state->routingSpec()));
}
