#pragma once

// What the audible scrubber's decoder and engine were built for: the media, the player's
// output plan and the decode contract. An immutable value shared as
// std::shared_ptr<const ...> between threads; a "copy" is the same instance. Two snapshots
// with equal fields are equal, so a preparation for an equal snapshot reuses what is built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "media/MVAudioDecodeContract.h"
#include "platform/MVURL.h"
#include "playback/MVAudioOutputPlan.h"

class MVAudioScrubberSessionSnapshot;
using MVAudioScrubberSessionSnapshotPtr = std::shared_ptr<const MVAudioScrubberSessionSnapshot>;

class MVAudioScrubberSessionSnapshot {
public:
    MVAudioScrubberSessionSnapshot(std::optional<MVURL> url, const MVAudioOutputPlan& outputPlan,
        std::shared_ptr<const MVAudioDecodeContract> decodeContract);
    static MVAudioScrubberSessionSnapshotPtr create(std::optional<MVURL> url, const MVAudioOutputPlan& outputPlan,
        std::shared_ptr<const MVAudioDecodeContract> decodeContract);

    const std::optional<MVURL>& URL() const { return m_url; }
    const MVAudioOutputPlan& outputPlan() const { return m_outputPlan; }
    const std::shared_ptr<const MVAudioDecodeContract>& decodeContract() const { return m_decodeContract; }

    // URLs both absent or equal, the four plan fields equal, contracts both absent or equal.
    bool operator==(const MVAudioScrubberSessionSnapshot& other) const;
    // hash(URL) ^ hash(contract) ^ routingMode << 24 ^ decoderOutputMode << 16 ^ 256 when
    // multichannel is unlocked ^ 1 when one channel is isolated.
    uint64_t hash() const;

private:
    std::optional<MVURL> m_url;
    MVAudioOutputPlan m_outputPlan;
    std::shared_ptr<const MVAudioDecodeContract> m_decodeContract;
};

// Null-safe: two nulls are equal, one null is not.
bool MVAudioScrubberSessionSnapshotsEqual(
    const MVAudioScrubberSessionSnapshot* a, const MVAudioScrubberSessionSnapshot* b);
