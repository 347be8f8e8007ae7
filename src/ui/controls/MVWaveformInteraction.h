#pragma once

// The waveform strip's seek gestures as a state machine fed with each pointer event's type,
// position and timestamp and with the 0.1 s hold timeout; no nested event loop. A press released
// within 0.1 s and less than 3 points away is a click at the release point; a press held for
// 0.1 s, or moved 3 points or more, begins a live scrub at the press point, after which the
// position follows the pointer at 1/6.2 of its motion. Each step is reported synchronously
// through the host's `sendAction`, during which the host reads `phase()`, `time()` and
// `velocity()`. GUI thread only.

#include <QPointF>
#include <QRectF>
#include <cstdint>

inline constexpr double kMVWaveformHoldInterval = 0.1; // seconds
inline constexpr double kMVWaveformDragThreshold = 3.0; // points
inline constexpr double kMVWaveformScrubRateDivisor = 6.2;

enum MVWaveformInteractionPhase : int64_t {
    MVWaveformInteractionPhaseIdle = 0,
    MVWaveformInteractionPhaseClick = 1,
    MVWaveformInteractionPhaseScrubBegan = 2,
    MVWaveformInteractionPhaseScrubUpdated = 3,
    MVWaveformInteractionPhaseScrubEnded = 4,
};

// What the gestures need of the view.
class MVWaveformInteractionHost {
public:
    virtual ~MVWaveformInteractionHost() = default;
    virtual bool interactionEnabled() const = 0;
    virtual double interactionMediaDuration() const = 0;
    virtual double interactionProgress() const = 0;
    virtual QRectF interactionContentRect() const = 0;
    // Jumps the played region (no animation).
    virtual void interactionSetProgress(double progress) = 0;
    virtual void interactionAnimateSeekTransition(double fromProgress, double toProgress) = 0;
    virtual void interactionSendAction() = 0;
};

// (x − content x) / content width within 0...1; 0 for an empty content rect.
double MVWaveformProgressForLocation(const QPointF& point, const QRectF& contentRect);

class MVWaveformInteraction {
public:
    enum class EventType { Dragged, Up };

    explicit MVWaveformInteraction(MVWaveformInteractionHost& host)
        : m_host(host)
    {
    }

    // Mouse-down at `point` (view coordinates) and `timestamp` (seconds). False, and nothing
    // changes, when the host is disabled; else the gesture is tracked and the caller arms the
    // hold timer for `kMVWaveformHoldInterval`.
    bool press(const QPointF& point, double timestamp);
    // A drag or a release. An event whose timestamp lies past the hold deadline while the hold
    // is still awaited first takes the hold (as if the timer had fired before it).
    void handleEvent(EventType type, const QPointF& point, double timestamp);
    // The hold timer fired.
    void holdTimeout();
    // Ends the gesture from outside (lost focus, shutdown): no report.
    void cancel() { reset(); }

    bool isTracking() const { return m_tracking; }
    bool isWaitingForHold() const { return m_tracking && m_waitingForHold; }
    bool isLiveScrubbing() const { return m_liveScrubbing; }
    int64_t phase() const { return m_phase; }
    double time() const { return m_time; }
    double velocity() const { return m_velocity; }
    QPointF initialPoint() const { return m_initialPoint; }
    double anchorProgress() const { return m_anchorProgress; }

private:
    void beginLiveScrub(const QPointF& point);
    void updateLiveScrub(const QPointF& point, double timestamp, bool sendAction);
    void reset();

    MVWaveformInteractionHost& m_host;
    bool m_tracking = false;
    bool m_liveScrubbing = false;
    bool m_waitingForHold = false;
    int64_t m_phase = MVWaveformInteractionPhaseIdle;
    double m_time = 0;
    double m_velocity = 0;
    QPointF m_initialPoint;
    double m_anchorProgress = 0;
    double m_lastTimestamp = 0;
    double m_holdDeadline = 0;
};
