#pragma once

// The parsed, timed text of one subtitle or lyrics file (LRC, SubRip, WebVTT, ASS, SSA).
// Loading runs on the caller's thread (the subtitle queue); a finished document is immutable
// and may be shared between threads as std::shared_ptr<const MVSubtitleDocument>.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVSubtitleCue.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"

extern const std::string MVSubtitleDocumentErrorDomain; // "com.morvane.player.subtitle-document"

enum MVSubtitleDocumentErrorCode : int64_t {
    MVSubtitleDocumentErrorUnsupportedFormat = 1,
    MVSubtitleDocumentErrorEmptyFile = 2,
    MVSubtitleDocumentErrorUndecodableText = 3,
    MVSubtitleDocumentErrorNoTimeline = 4,
    // Larger than MVSubtitleDocumentMaximumFileSize: no real subtitle file comes near it.
    MVSubtitleDocumentErrorFileTooLarge = 5,
};

inline constexpr uint64_t MVSubtitleDocumentMaximumFileSize = 16 * 1024 * 1024;

class MVSubtitleDocument {
public:
    // Keeps the cues in the given order (no sorting).
    MVSubtitleDocument(std::vector<MVSubtitleCue> cues, std::string formatName);

    // Reads, decodes and parses a subtitle file; the parser is chosen by the extension alone.
    // The cues come sorted by start, then end. Errors: the codes above in
    // MVSubtitleDocumentErrorDomain, or the read error of a file that cannot be read.
    static MVResult<std::shared_ptr<const MVSubtitleDocument>> documentWithFileURL(const std::optional<MVURL>& fileURL);

    const std::vector<MVSubtitleCue>& cues() const { return m_cues; }
    const std::string& formatName() const { return m_formatName; }

    // The index of a cue that covers the time, or MVNotFound. Where cues overlap, the covering
    // cue that started last wins (the newest line); logarithmic in the number of cues.
    int64_t cueIndexForTime(double time) const;
    // The cue of cueIndexForTime, or nullptr; stores the index (also MVNotFound) when asked.
    const MVSubtitleCue* cueForTime(double time, int64_t* cueIndex = nullptr) const;

private:
    void buildIntervalIndex();

    std::vector<MVSubtitleCue> m_cues;
    std::string m_formatName;
    // The time line cut at every cue start and end: segment k runs from m_segmentStarts[k] to
    // the next start, and m_segmentCues[k] is the cue shown there (MVNotFound in a gap).
    std::vector<double> m_segmentStarts;
    std::vector<int64_t> m_segmentCues;
};
