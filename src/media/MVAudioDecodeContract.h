#pragma once

// What a caller asks of a decoder: a stereo mix, the source's own layout, or one selected
// source channel, with the role keys wanted on the output and those already known for the
// source. An immutable value: build it once and share it as std::shared_ptr<const ...>
// between threads; a "copy" is the same instance.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVNotFound.h"

// Output modes; any other value is treated like MVAudioOutputModeSourceLayout by the decoder.
using MVAudioOutputMode = uint64_t;
inline constexpr MVAudioOutputMode MVAudioOutputModeStereo = 0;
inline constexpr MVAudioOutputMode MVAudioOutputModeSourceLayout = 1;
inline constexpr MVAudioOutputMode MVAudioOutputModeSelectedChannel = 2;

// Downmix policies for stereo output.
using MVAudioDownmixPolicy = uint64_t;
inline constexpr MVAudioDownmixPolicy MVAudioDownmixPolicyResamplerLayout = 0;
inline constexpr MVAudioDownmixPolicy MVAudioDownmixPolicyLegacyStereoMix = 1;

// The selected-channel value that means "no channel: the whole file".
inline constexpr int64_t MVAudioNoSelectedChannelIndex = MVNotFound;

class MVAudioDecodeContract {
public:
    // `targetChannelCount` is 0 when `preservesSourceLayout`, else the number of target keys.
    MVAudioDecodeContract(MVAudioOutputMode outputMode, int64_t selectedSourceChannelIndex,
        std::vector<std::string> targetChannelRoleKeys, std::vector<std::string> preferredSourceChannelRoleKeys,
        MVAudioDownmixPolicy downmixPolicy, bool preservesSourceLayout);

    static std::shared_ptr<const MVAudioDecodeContract> create(MVAudioOutputMode outputMode,
        int64_t selectedSourceChannelIndex, std::vector<std::string> targetChannelRoleKeys,
        std::vector<std::string> preferredSourceChannelRoleKeys, MVAudioDownmixPolicy downmixPolicy,
        bool preservesSourceLayout);

    MVAudioOutputMode outputMode() const { return m_outputMode; }
    int64_t selectedSourceChannelIndex() const { return m_selectedSourceChannelIndex; }
    int64_t targetChannelCount() const { return m_targetChannelCount; }
    const std::vector<std::string>& targetChannelRoleKeys() const { return m_targetChannelRoleKeys; }
    const std::vector<std::string>& preferredSourceChannelRoleKeys() const { return m_preferredSourceChannelRoleKeys; }
    MVAudioDownmixPolicy downmixPolicy() const { return m_downmixPolicy; }
    bool preservesSourceLayout() const { return m_preservesSourceLayout; }

    // Scalars first, then the two key arrays element by element.
    bool operator==(const MVAudioDecodeContract& other) const;
    // Wrapping 64-bit arithmetic; equal contracts have equal hashes.
    uint64_t hash() const;

private:
    MVAudioOutputMode m_outputMode;
    int64_t m_selectedSourceChannelIndex;
    int64_t m_targetChannelCount;
    std::vector<std::string> m_targetChannelRoleKeys;
    std::vector<std::string> m_preferredSourceChannelRoleKeys;
    MVAudioDownmixPolicy m_downmixPolicy;
    bool m_preservesSourceLayout;
};
