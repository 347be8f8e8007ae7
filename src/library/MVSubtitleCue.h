#pragma once

// One timed line of a subtitle or lyrics file: an immutable value that covers the half-open
// interval [startTime, endTime) in seconds from the start of the track. Safe to copy and to
// read from any thread. Copies share the text, so that a lyric repeated under many time stamps
// is held once.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The most of a cue's text that is kept, in UTF-8 bytes: pages of text, far more than a screen
// shows. A longer cue (a damaged or hostile file) keeps its start and ends in "…", so that
// nothing downstream measures or draws megabytes for one line.
inline constexpr size_t MVSubtitleCueMaximumTextBytes = 8192;

class MVSubtitleCue {
public:
    // A negative or NaN start becomes 0; an end below the start (or NaN) becomes the start;
    // the text is normalized (single line feeds, no white space at either end) and cut to
    // MVSubtitleCueMaximumTextBytes at a character boundary.
    MVSubtitleCue(double startTime, double endTime, std::string_view text);

    double startTime() const { return m_startTime; }
    double endTime() const { return m_endTime; }
    const std::string& text() const { return *m_text; }

    // The same text (shared, not copied) at other times, clamped as by the constructor. The
    // second form hands this cue's hold on the text to the new cue.
    MVSubtitleCue withTimes(double startTime, double endTime) const&;
    MVSubtitleCue withTimes(double startTime, double endTime) &&;

    // True when the cue covers the time (its start included, its end excluded).
    bool covers(double time) const { return time >= m_startTime && time < m_endTime; }

    bool operator==(const MVSubtitleCue& other) const
    {
        return m_startTime == other.m_startTime && m_endTime == other.m_endTime && *m_text == *other.m_text;
    }

private:
    double m_startTime = 0;
    double m_endTime = 0;
    std::shared_ptr<const std::string> m_text;
};
