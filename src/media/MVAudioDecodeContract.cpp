/*
 * Builds, compares and hashes a decode request whose fields are set once, in the constructor. The
 * factory wraps a new instance in a shared pointer to const, while equality and hashing read the
 * same seven fields, which keeps the two consistent. A field added to one of them needs adding to
 * the other.
 */
#include "media/MVAudioDecodeContract.h"

#include <functional>

namespace {

uint64_t hashKeys(const std::vector<std::string>& keys)
{
    uint64_t value = keys.size();
    for (const std::string& key : keys) {
        // Multiplication binds tighter than XOR, so the running value is scaled before each key's
        // hash is mixed in. This makes the order of keys matter, as it does in the vector
        // comparison.
        value = value * 1099511628211ULL ^ std::hash<std::string>{}(key);
    }
    return value;
}

} // namespace

// Members are initialised in the order of their declaration, so the count is taken from the key
// parameter before the next member moves that list away. Keep the count declared first. Two target
// keys give 2, or 0 when the source layout is preserved.
MVAudioDecodeContract::MVAudioDecodeContract(MVAudioOutputMode outputMode, int64_t selectedSourceChannelIndex,
    std::vector<std::string> targetChannelRoleKeys, std::vector<std::string> preferredSourceChannelRoleKeys,
    MVAudioDownmixPolicy downmixPolicy, bool preservesSourceLayout)
    : m_outputMode(outputMode)
    , m_selectedSourceChannelIndex(selectedSourceChannelIndex)
    , m_targetChannelCount(preservesSourceLayout ? 0 : static_cast<int64_t>(targetChannelRoleKeys.size()))
    , m_targetChannelRoleKeys(std::move(targetChannelRoleKeys))
    , m_preferredSourceChannelRoleKeys(std::move(preferredSourceChannelRoleKeys))
    , m_downmixPolicy(downmixPolicy)
    , m_preservesSourceLayout(preservesSourceLayout)
{
}

std::shared_ptr<const MVAudioDecodeContract> MVAudioDecodeContract::create(MVAudioOutputMode outputMode,
    int64_t selectedSourceChannelIndex, std::vector<std::string> targetChannelRoleKeys,
    std::vector<std::string> preferredSourceChannelRoleKeys, MVAudioDownmixPolicy downmixPolicy,
    bool preservesSourceLayout)
{
    return std::make_shared<const MVAudioDecodeContract>(outputMode, selectedSourceChannelIndex,
        std::move(targetChannelRoleKeys), std::move(preferredSourceChannelRoleKeys), downmixPolicy,
        preservesSourceLayout);
}

bool MVAudioDecodeContract::operator==(const MVAudioDecodeContract& other) const
{
    if (this == &other) {
        return true;
    }
    if (m_outputMode != other.m_outputMode || m_selectedSourceChannelIndex != other.m_selectedSourceChannelIndex
        || m_targetChannelCount != other.m_targetChannelCount || m_downmixPolicy != other.m_downmixPolicy
        || m_preservesSourceLayout != other.m_preservesSourceLayout) {
        return false;
    }
    return m_targetChannelRoleKeys == other.m_targetChannelRoleKeys
        && m_preferredSourceChannelRoleKeys == other.m_preferredSourceChannelRoleKeys;
}

uint64_t MVAudioDecodeContract::hash() const
{
    // Unsigned arithmetic throughout: the index meaning "no channel" wraps when 1 is added.
    const uint64_t index = static_cast<uint64_t>(m_selectedSourceChannelIndex) + 1U;
    // The shifted fields can overlap, so different contracts may share a hash and a match still
    // needs operator==. std::hash is consistent only within one program run, so don't store the
    // result.
    return (m_outputMode << 24) ^ (index << 12) ^ (static_cast<uint64_t>(m_targetChannelCount) << 4)
        ^ (m_downmixPolicy << 2) ^ (m_preservesSourceLayout ? 1U : 0U) ^ hashKeys(m_targetChannelRoleKeys)
        ^ hashKeys(m_preferredSourceChannelRoleKeys);
}
