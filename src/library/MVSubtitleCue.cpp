#include "library/MVSubtitleCue.h"

#include <cmath>

#include "library/MVSubtitleParsing.h"

MVSubtitleCue::MVSubtitleCue(double startTime, double endTime, std::string_view text)
    : m_startTime(std::isnan(startTime) || startTime < 0 ? 0.0 : startTime)
    , m_endTime(std::isnan(endTime) || endTime < m_startTime ? m_startTime : endTime)
    , m_text(MVSubtitleNormalizedCueText(text))
{
}
