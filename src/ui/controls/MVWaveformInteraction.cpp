/*
 * Tracks one pointer gesture from press to release and decides whether it is a click or a live
 * scrub. The press starts a wait for the hold; a timeout, a late event or enough drag ends that
 * wait and begins the scrub, and later events move the position relative to the press. The phase,
 * time and velocity are set before the host is called, because it reads them during the call, and
 * are reset only afterwards.
 */
#include "ui/controls/MVWaveformInteraction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/controls/MVWaveformGeometry.h"

double MVWaveformProgressForLocation(const QPointF& point, const QRectF& contentRect)
{
    if (!(contentRect.width() > 0)) {
        return 0;
    }
    return MVWaveformClampedProgress((point.x() - contentRect.x()) / contentRect.width());
}

bool MVWaveformInteraction::press(const QPointF& point, double timestamp)
{
    if (!m_host.interactionEnabled()) {
        return false;
    }
    m_tracking = true;
    m_liveScrubbing = false;
    m_phase = MVWaveformInteractionPhaseIdle;
    m_initialPoint = point;
    m_time = MVWaveformProgressForLocation(point, m_host.interactionContentRect()) * m_host.interactionMediaDuration();
    m_velocity = 0;
    m_waitingForHold = true;
    m_holdDeadline = timestamp + kMVWaveformHoldInterval;
    return true;
}

void MVWaveformInteraction::holdTimeout()
{
    // A timer that fires after the gesture has ended, or after a drag has already begun the scrub,
    // is ignored here.
    if (!m_tracking || !m_waitingForHold) {
        return;
    }
    m_waitingForHold = false;
    if (!m_liveScrubbing) {
        beginLiveScrub(m_initialPoint);
    }
}

void MVWaveformInteraction::handleEvent(EventType type, const QPointF& point, double timestamp)
{
    if (!m_tracking) {
        return;
    }
    if (m_waitingForHold && timestamp >= m_holdDeadline) {
        holdTimeout();
        // Beginning the scrub calls the host, which could cancel the gesture during that call.
        if (!m_tracking) {
            return;
        }
    }
    double distance = std::hypot(point.x() - m_initialPoint.x(), point.y() - m_initialPoint.y());
    if (!m_liveScrubbing && type == EventType::Dragged && distance >= kMVWaveformDragThreshold) {
        m_waitingForHold = false;
        // The scrub starts at the press point, so the distance already dragged counts in the
        // update just below.
        beginLiveScrub(m_initialPoint);
    }
    // With no positive duration beginLiveScrub refuses, and the gesture goes on as a click.
    if (m_liveScrubbing) {
        bool isUp = type == EventType::Up;
        // The release still moves the position but sends no update of its own, so the host gets
        // one final report with the ended phase.
        updateLiveScrub(point, timestamp, !isUp);
        if (isUp) {
            m_phase = MVWaveformInteractionPhaseScrubEnded;
            m_host.interactionSendAction();
            reset();
        }
        return;
    }
    m_time = MVWaveformProgressForLocation(point, m_host.interactionContentRect()) * m_host.interactionMediaDuration();
    if (type == EventType::Up) {
        m_phase = MVWaveformInteractionPhaseClick;
        m_tracking = false;
        m_host.interactionSendAction();
        reset();
    }
}

void MVWaveformInteraction::beginLiveScrub(const QPointF& point)
{
    double duration = m_host.interactionMediaDuration();
    if (m_liveScrubbing || !(duration > 0)) {
        return;
    }
    double target = MVWaveformProgressForLocation(point, m_host.interactionContentRect());
    m_host.interactionAnimateSeekTransition(m_host.interactionProgress(), target);
    m_liveScrubbing = true;
    m_anchorProgress = target;
    // Zero means there is no earlier sample, so the first update reports a velocity of 0.
    m_lastTimestamp = 0;
    m_velocity = 0;
    m_time = target * duration;
    m_phase = MVWaveformInteractionPhaseScrubBegan;
    m_host.interactionSendAction();
}

void MVWaveformInteraction::updateLiveScrub(const QPointF& point, double timestamp, bool sendAction)
{
    double duration = m_host.interactionMediaDuration();
    if (!m_liveScrubbing || !(duration > 0)) {
        return;
    }
    double width = std::max(m_host.interactionContentRect().width(), 1.0);
    // On a 100-wide rect a drag of 62 points gives 62 / 620 = 0.1, taking an anchor of 0.5 to 0.6.
    // Measuring from the press point keeps rounding errors from piling up over many events.
    double delta = (point.x() - m_initialPoint.x()) / (kMVWaveformScrubRateDivisor * width);
    double progress = std::clamp(m_anchorProgress + delta, 0.0, 1.0);
    // std::clamp lets NaN through, so a bad coordinate falls back to the anchor.
    if (std::isnan(progress)) {
        progress = m_anchorProgress;
    }
    if (m_lastTimestamp > 0 && timestamp > m_lastTimestamp) {
        double dt = timestamp - m_lastTimestamp;
        if (dt > std::numeric_limits<double>::epsilon()) {
            // The host still holds the previous progress here, so this must run before
            // interactionSetProgress; the unit is progress per second.
            m_velocity = (progress - m_host.interactionProgress()) / dt;
        }
    } else {
        m_velocity = 0;
    }
    m_lastTimestamp = timestamp;
    m_host.interactionSetProgress(progress);
    m_time = progress * duration;
    if (sendAction) {
        m_phase = MVWaveformInteractionPhaseScrubUpdated;
        m_host.interactionSendAction();
    }
}

void MVWaveformInteraction::reset()
{
    m_tracking = false;
    m_liveScrubbing = false;
    m_waitingForHold = false;
    m_phase = MVWaveformInteractionPhaseIdle;
    // The time goes back to the host's own position, so it no longer shows where the gesture
    // pointed.
    m_time = m_host.interactionProgress() * m_host.interactionMediaDuration();
    m_velocity = 0;
    m_anchorProgress = 0;
    m_lastTimestamp = 0;
}
