#pragma once

// Parsers of subtitle and lyrics text (LRC, SubRip, WebVTT, ASS / SSA) and the small helpers
// they share: clock times, blocks, cue-text clean-up and markup removal.
// Every function is pure and reentrant; texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/MVSubtitleCue.h"

// LRC offsets beyond this many milliseconds (either sign) are refused as damaged: a day is
// far beyond any real offset and keeps the arithmetic exact.
inline constexpr int64_t MVSubtitleMaximumLRCOffsetMilliseconds = 86'400'000;

// Parsers: the cues of a whole text, in file order (possibly none).
std::vector<MVSubtitleCue> MVParseLRCCues(std::string_view text);
// SubRip when `webVTTMode` is false, WebVTT when it is true.
std::vector<MVSubtitleCue> MVParseIntervalSubtitleBlocks(std::string_view text, bool webVTTMode);
std::vector<MVSubtitleCue> MVParseASSCues(std::string_view text);

// The text without Unicode white space and line breaks at either end: a view into `text`.
std::string_view MVSubtitleTrimmedLine(std::string_view text);

// A whole decimal number, optionally signed, not negative, with white space around it;
// nothing for anything else (also for a value beyond 64 bits).
std::optional<int64_t> MVSubtitleParseUnsignedInteger(std::string_view text);

// "[h:]m:s[.fff|,fff]" in seconds. Without `permitsMissingHours` two fields are refused.
std::optional<double> MVSubtitleParseClockTime(std::string_view text, bool permitsMissingHours);
std::optional<double> MVSubtitleParseLRCTimestamp(std::string_view text);
// "h:mm:ss[.cc]" of ASS and SSA, in seconds.
std::optional<double> MVSubtitleParseASSClockTime(std::string_view text);

// The blank-line separated blocks of a text, their lines joined by LF.
std::vector<std::string> MVSubtitleSplitIntoBlocks(std::string_view text);

// Line breaks made single LFs (CR LF, CR and the ASS "\N" / "\n" codes), ends trimmed.
std::string MVSubtitleNormalizedCueText(std::string_view text);
// Removes <...> tags (SubRip, WebVTT); entities and braces stay.
std::string MVSubtitleCueTextByStrippingInlineTags(std::string_view text);
// Removes {...} override blocks (ASS, SSA).
std::string MVSubtitleCueTextByStrippingASSTags(std::string_view text);

// One time stamp of an LRC line before its end is known. The lyric is a cue whose times do
// not matter yet; the stamps of one line share its text through copies of the same cue.
struct MVSubtitleLRCEntry {
    double time = 0;
    MVSubtitleCue lyric;
};

// Sorts the entries by time and makes each a cue that lasts until the next entry; the last one
// lasts to the end of the track (the largest finite double). Entries without text are dropped.
std::vector<MVSubtitleCue> MVSubtitleCuesByResolvingOpenEndedLRCEntries(std::vector<MVSubtitleLRCEntry> entries);
