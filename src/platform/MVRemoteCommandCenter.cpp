/*
 * Routes media commands to registered handlers and holds what is playing for listeners to read. A
 * command passes through dispatch, which needs both an enabled flag and a handler, kept in
 * separate maps, so they may be set in either order. In the other direction, setters store a value
 * and then post a notification, and listeners read the state back from the centre that posted it.
 */
#include "platform/MVRemoteCommandCenter.h"

const std::string MVNowPlayingTitleKey = "title";
const std::string MVNowPlayingArtistKey = "artist";
const std::string MVNowPlayingElapsedPlaybackTimeKey = "elapsedPlaybackTime";
const std::string MVNowPlayingPlaybackDurationKey = "playbackDuration";
const std::string MVNowPlayingPlaybackRateKey = "playbackRate";
const std::string MVNowPlayingDefaultPlaybackRateKey = "defaultPlaybackRate";
const std::string MVNowPlayingMediaURLKey = "mediaURL";
const std::string MVNowPlayingInfoCenterDidChangeNotification = "MVNowPlayingInfoCenterDidChangeNotification";
const std::string MVNowPlayingInfoCenterDidSeekNotification = "MVNowPlayingInfoCenterDidSeekNotification";

MVRemoteCommandCenter& MVRemoteCommandCenter::sharedCommandCenter()
{
    static MVRemoteCommandCenter center;
    return center;
}

void MVRemoteCommandCenter::setEnabled(MVRemoteCommand command, bool enabled)
{
    m_enabled[command] = enabled;
}

// A command that was never passed to setEnabled counts as disabled, so registering a handler alone
// does not make it reachable.
bool MVRemoteCommandCenter::isEnabled(MVRemoteCommand command) const
{
    const auto found = m_enabled.find(command);
    return found != m_enabled.end() && found->second;
}

void MVRemoteCommandCenter::setHandler(MVRemoteCommand command, Handler handler)
{
    m_handlers[command] = std::move(handler);
}

void MVRemoteCommandCenter::removeHandler(MVRemoteCommand command)
{
    m_handlers.erase(command);
}

bool MVRemoteCommandCenter::hasHandler(MVRemoteCommand command) const
{
    return m_handlers.count(command) != 0;
}

// An empty handler is answered like a missing one, with 200, because calling an empty
// std::function would throw.
int MVRemoteCommandCenter::dispatch(const MVRemoteCommandEvent& event)
{
    const auto found = m_handlers.find(event.command);
    if (!isEnabled(event.command) || found == m_handlers.end() || !found->second) {
        return MVRemoteCommandHandlerStatusCommandFailed;
    }
    // A copy: the handler may replace itself.
    const Handler handler = found->second;
    return handler(event);
}

MVNowPlayingInfoCenter& MVNowPlayingInfoCenter::defaultCenter()
{
    static MVNowPlayingInfoCenter center;
    return center;
}

// Stored before posting, so an observer that reads the centre during the notification finds the
// new value. Setting an equal value posts again.
void MVNowPlayingInfoCenter::setNowPlayingInfo(std::optional<MVValue::Dictionary> info)
{
    m_info = std::move(info);
    MVNotificationCenter::defaultCenter().post(MVNowPlayingInfoCenterDidChangeNotification, {}, this);
}

void MVNowPlayingInfoCenter::setPlaybackState(int state)
{
    m_state = state;
    MVNotificationCenter::defaultCenter().post(MVNowPlayingInfoCenterDidChangeNotification, {}, this);
}

// Stores nothing: the new position travels only in the notification, and the elapsed time in
// m_info stays as it was.
void MVNowPlayingInfoCenter::reportSeek(double seconds)
{
    MVNotificationCenter::defaultCenter().post(
        MVNowPlayingInfoCenterDidSeekNotification, {{"position", MVValue(seconds)}}, this);
}

// The provider wins over the dictionary, even when no information is set. Without one, a stored
// 42.5 is returned as 42.5 however long ago it was set.
double MVNowPlayingInfoCenter::currentElapsedTime() const
{
    if (m_elapsed) {
        return m_elapsed();
    }
    if (m_info) {
        const auto found = m_info->find(MVNowPlayingElapsedPlaybackTimeKey);
        if (found != m_info->end()) {
            return found->second.doubleValue();
        }
    }
    return 0;
}
