#pragma once

// The elapsed-time editor's text form: hours, minutes and seconds separated by colons, each
// at least two digits, the hours unlimited ("01:02:06", "100:00:00"). Typed seconds may carry a
// fraction after a point or the interface language's decimal separator ("0:00:05.5").
// Locale-free.

#include <cstdint>
#include <string>
#include <string_view>

// While typing: empty, or only "0123456789:" with at most three colon-separated parts, the
// last of which may hold one decimal separator.
bool MVPlaybackTimeEditTextIsValid(std::string_view text);
// One unsigned decimal integer covering the whole, non-empty text; beyond 64 bits is refused.
bool MVParsePlaybackTimeEditComponent(std::string_view text, uint64_t* out);
// A committed time: trimmed; "s", "m:s" or "h:m:s" with no part limited to a range ("1:75" is
// 135 s), the seconds with an optional fraction ("5.5", "5."). An empty part, a fourth part, a
// fraction before the last part or an unusable total is refused; `out` is left alone.
bool MVParseCommittedPlaybackTimeString(std::string_view text, double* out);
// "00:00:00" for a NaN, infinite or negative value; else rounded half away from zero.
std::string MVEditablePlaybackTimeString(double seconds);
