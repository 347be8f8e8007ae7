#pragma once

// Stored preferences of playback control: the launch volume (a fixed percentage or the last
// volume used), the jump of the transport's rewind and forward buttons, and whether a single
// or a double click on a track row starts playback.
//
// Each follows the stored-preference pattern (MVStoredPreferencePattern.h): the getters never
// write and may be called from any thread; the setters write and post their notification only
// when the normalised value changes, and are meant for the main thread, where observers are
// called synchronously. Volume gains are linear floats in [0, 1].

#include <cstdint>
#include <string>
#include <vector>

// userInfo "defaultPercent" (integer) and "rememberLast" (boolean), read back from the store.
extern const std::string MVVolumePreferencesDidChangeNotification;
// userInfo "rewindSeconds" and "forwardSeconds" (integers), read back from the store.
extern const std::string MVTransportSeekPreferencesDidChangeNotification;
// No userInfo.
extern const std::string MVTrackPlaybackActivationPreferenceDidChangeNotification;

// Volume.
float MVNormalizedVolumeGain(float gain); // NaN or infinite gives 1; else clamped to [0, 1]
int64_t MVNormalizedVolumePercent(int64_t percent); // clamped to [0, 100]
int64_t MVStoredDefaultLaunchVolumePercent(); // 100 when absent
bool MVSetStoredDefaultLaunchVolumePercent(int64_t percent);
// The stored percentage / 100, or 1.0 when none is stored.
float MVStoredDefaultLaunchVolumeGain();
bool MVStoredRemembersLastVolume(); // true when absent
bool MVSetStoredRemembersLastVolume(bool remembers);
// The normalised stored gain, or the default launch gain when none is stored.
float MVStoredLastUsedVolumeGain();
// Writes the normalised gain unconditionally; posts nothing.
void MVStoreLastUsedVolumeGain(float gain);
// The last-used gain when the remember switch is on, else the default launch gain.
float MVResolvedLaunchVolumeGain();
void MVPostVolumePreferencesDidChangeNotification();

// Transport seek, in whole seconds.
inline constexpr int64_t MVDefaultTransportSeekSeconds = 10;
// 5, 10, 15, 30, 45, 60.
const std::vector<int64_t>& MVSupportedTransportSeekSecondsOptions();
bool MVTransportSeekSecondsOptionIsSupported(int64_t seconds);
// The argument when it is an option, else 10.
int64_t MVNormalizedTransportSeekSeconds(int64_t seconds);
int64_t MVStoredRewindSeekSeconds();
int64_t MVStoredForwardSeekSeconds();
bool MVSetStoredRewindSeekSeconds(int64_t seconds);
bool MVSetStoredForwardSeekSeconds(int64_t seconds);
void MVPostTransportSeekPreferencesDidChangeNotification();

// Track activation: 0 double-click play (default), 1 single-click play.
using MVTrackPlaybackActivationPreference = int64_t;
inline constexpr MVTrackPlaybackActivationPreference MVTrackPlaybackActivationDoubleClick = 0;
inline constexpr MVTrackPlaybackActivationPreference MVTrackPlaybackActivationSingleClick = 1;
MVTrackPlaybackActivationPreference MVNormalizedTrackPlaybackActivationPreference(int64_t value);
MVTrackPlaybackActivationPreference MVDefaultTrackPlaybackActivationPreference();
MVTrackPlaybackActivationPreference MVStoredTrackPlaybackActivationPreference();
bool MVSetStoredTrackPlaybackActivationPreference(int64_t value);
