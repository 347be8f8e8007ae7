#pragma once

// The jump keys' hold timer and the shuttle: a jump key held for 0.22 s turns into a continuous
// audible (and, for video, visible) preview that runs through the media at three times normal
// speed in the key's direction, and seeks there when the key is released. The shuttle advances by
// the measured time between its 1/60 s ticks; a gap below 0 or above 0.25 s counts as one nominal
// tick. It drives the player's live-scrub operations and tells by its signals where it stands.
// GUI thread only; the player and the termination outlive it.

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

class MVAudioPlayer;
class MVWindowTermination;

class MVMainWindowTransportShuttle : public QObject {
    Q_OBJECT

public:
    static constexpr double kHoldSeconds = 0.22;
    static constexpr double kTickSeconds = 1.0 / 60.0;
    static constexpr double kSpeed = 3.0;
    static constexpr double kLongestTickSeconds = 0.25;

    MVMainWindowTransportShuttle(MVAudioPlayer& player, const MVWindowTermination& termination);
    ~MVMainWindowTransportShuttle() override;

    // Seconds of a steady clock; replaceable for tests.
    void setUptimeSource(std::function<double()> source) { m_uptime = std::move(source); }

    // Hold timer of a jump key.
    void startDirectionalTransportHoldTimerForCommandIdentifier(const std::string& identifier);
    void handlePendingDirectionalTransportHoldTimer();
    void cancelPendingDirectionalTransportHoldTimer();
    const std::string& pendingDirectionalTransportCommandIdentifier() const { return m_pendingIdentifier; }
    bool pendingDirectionalTransportTriggeredHold() const { return m_triggeredHold; }
    void setPendingDirectionalTransportTriggeredHold(bool triggered) { m_triggeredHold = triggered; }
    bool holdTimerActive() const { return m_holdTimer.isActive(); }

    // The shuttle.
    bool beginVideoShuttleWithCommandIdentifier(const std::string& identifier, bool isRepeat);
    void handleVideoShuttleTimer();
    void updateVideoShuttlePresentationAtTime(double seconds);
    // An empty identifier ends whichever shuttle runs.
    void endVideoShuttleWithCommandIdentifier(const std::string& identifier, bool commit);
    void stopVideoShuttleIfNeeded();
    bool isVideoShuttleActive() const { return m_shuttleTimer.isActive() && !m_activeIdentifier.empty(); }
    double videoShuttlePresentationTime() const { return m_currentTime; }
    const std::string& activeVideoShuttleCommandIdentifier() const { return m_activeIdentifier; }
    double videoShuttleDirection() const { return m_direction; }
    bool videoShuttleResumePlaybackPending() const { return m_resumePending; }

signals:
    // The shuttle stands at `seconds` (already limited to the media): the waveform, the time
    // label and the last known playback time follow. Told before the player previews there.
    void shuttleDidMoveToTime(double seconds, double duration);
    // Told before the player seeks there.
    void shuttleDidCommitAtTime(double seconds);
    void shuttleDidEnd();

private:
    double mv_now() const;

    MVAudioPlayer& m_player;
    const MVWindowTermination& m_termination;
    std::function<double()> m_uptime;
    QTimer m_holdTimer;
    std::string m_pendingIdentifier;
    bool m_triggeredHold = false;
    QTimer m_shuttleTimer;
    std::string m_activeIdentifier;
    double m_direction = 0;
    double m_currentTime = 0;
    double m_lastTick = 0;
    bool m_resumePending = false;
};
