/*
 * Builds and compares the immutable description of what a scrubber was prepared for. Equality goes
 * by value through the URL, the plan and the contract, and the hash draws on the same parts, so a
 * field added to one belongs in the other too.
 */
#include "playback/MVAudioScrubberSessionSnapshot.h"

#include <functional>
#include <string>

MVAudioScrubberSessionSnapshot::MVAudioScrubberSessionSnapshot(std::optional<MVURL> url,
    const MVAudioOutputPlan& outputPlan, std::shared_ptr<const MVAudioDecodeContract> decodeContract)
    : m_url(std::move(url))
    , m_outputPlan(outputPlan)
    , m_decodeContract(std::move(decodeContract))
{
}

MVAudioScrubberSessionSnapshotPtr MVAudioScrubberSessionSnapshot::create(std::optional<MVURL> url,
    const MVAudioOutputPlan& outputPlan, std::shared_ptr<const MVAudioDecodeContract> decodeContract)
{
    return std::make_shared<const MVAudioScrubberSessionSnapshot>(
        std::move(url), outputPlan, std::move(decodeContract));
}

bool MVAudioScrubberSessionSnapshot::operator==(const MVAudioScrubberSessionSnapshot& other) const
{
    if (m_url.has_value() != other.m_url.has_value() || (m_url && !(*m_url == *other.m_url))) {
        return false;
    }
    if (!(m_outputPlan == other.m_outputPlan)) {
        return false;
    }
    // The same instance, or two absent contracts, ends the comparison here; below, a null on
    // either side means they differ.
    if (m_decodeContract == other.m_decodeContract) {
        return true;
    }
    return m_decodeContract && other.m_decodeContract && *m_decodeContract == *other.m_decodeContract;
}

uint64_t MVAudioScrubberSessionSnapshot::hash() const
{
    // An absent URL or contract adds 0. Different snapshots can share a hash, so a match still has
    // to be confirmed with operator==.
    uint64_t value = m_url ? uint64_t(std::hash<std::string>()(m_url->absoluteString())) : 0;
    value ^= m_decodeContract ? m_decodeContract->hash() : 0;
    value ^= m_outputPlan.routingMode << 24;
    value ^= m_outputPlan.decoderOutputMode << 16;
    value ^= m_outputPlan.multichannelUnlocked ? 256 : 0;
    value ^= m_outputPlan.isolatesSelectedChannel ? 1 : 0;
    return value;
}

bool MVAudioScrubberSessionSnapshotsEqual(
    const MVAudioScrubberSessionSnapshot* a, const MVAudioScrubberSessionSnapshot* b)
{
    // This also covers two nulls, so the line below only has to reject a single one.
    if (a == b) {
        return true;
    }
    return a && b && *a == *b;
}
