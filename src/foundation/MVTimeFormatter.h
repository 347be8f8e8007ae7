#pragma once

// Playback times as "mm:ss" or "hh:mm:ss" texts. Class operations only; pure and safe from any
// thread. Never depends on the process locale.

#include <string>

class MVTimeFormatter {
public:
    MVTimeFormatter() = delete;

    // Hours are shown only when the time reaches an hour.
    static std::string stringFromTimeInterval(double seconds);
    // The time rounded to the nearest second (halves away from zero) as "%02ld:%02ld:%02ld"
    // (hours not limited to two digits) or "%02ld:%02ld"; a NaN, infinite, negative or
    // unrepresentably large time gives "--:--:--" or "--:--".
    static std::string stringFromTimeInterval(double seconds, bool alwaysShowingHours);
};
