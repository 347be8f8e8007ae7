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

} // namespace

MVSubtitleCue::MVSubtitleCue(double startTime, double endTime, std::string_view text)
    : m_startTime(clampedStart(startTime))
    , m_endTime(clampedEnd(m_startTime, endTime))
    , m_text(std::make_shared<const std::string>(MVSubtitleNormalizedCueText(text)))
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
