/*
 * Builds cues whose start is at least 0 and whose end is not before the start, whatever times a
 * parser passes in, with text that is normalized and bounded; the constructor and both withTimes
 * forms clamp the start first, because the end is clamped against the result.
 */
#include "library/MVSubtitleCue.h"

#include <cmath>
#include <utility>

#include "library/MVSubtitleParsing.h"

namespace {

double clampedStart(double startTime)
{
    return std::isnan(startTime) || startTime < 0 ? 0.0 : startTime;
}

double clampedEnd(double startTime, double endTime)
{
    return std::isnan(endTime) || endTime < startTime ? startTime : endTime;
}

std::string boundedCueText(std::string_view text)
{
    if (text.size() <= MVSubtitleCueMaximumTextBytes) {
        return MVSubtitleNormalizedCueText(text);
    }
    size_t end = MVSubtitleCueMaximumTextBytes;
    // Back to the first byte of a UTF-8 sequence: never half a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    // Normalized after the cut, so the ellipsis directly follows text; a kept part of nothing but
    // white space stays empty and gets no ellipsis.
    std::string kept = MVSubtitleNormalizedCueText(text.substr(0, end));
    return kept.empty() ? kept : kept + "…";
}

} // namespace

MVSubtitleCue::MVSubtitleCue(double startTime, double endTime, std::string_view text)
    : m_startTime(clampedStart(startTime))
    , m_endTime(clampedEnd(m_startTime, endTime))
    , m_text(std::make_shared<const std::string>(boundedCueText(text)))
{
}

MVSubtitleCue MVSubtitleCue::withTimes(double startTime, double endTime) const&
{
    MVSubtitleCue cue = *this;
    return std::move(cue).withTimes(startTime, endTime);
}

MVSubtitleCue MVSubtitleCue::withTimes(double startTime, double endTime) &&
{
    MVSubtitleCue cue = std::move(*this);
    cue.m_startTime = clampedStart(startTime);
    cue.m_endTime = clampedEnd(cue.m_startTime, endTime);
    return cue;
}
