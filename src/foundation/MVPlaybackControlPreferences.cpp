/*
 * Reads, normalises and writes the playback settings in the app's user defaults. Most settings are
 * described once by a stored-preference object with key, default and normaliser, and the public
 * getters and setters go through its read and write. The two volume settings share one
 * notification and the two seek settings another, each built by calling the getters again, so
 * posting has to follow the write. The last-used gain bypasses the pattern and goes straight to
 * the defaults. The gain at launch is resolved through a chain: remember switch, last-used gain,
 * launch percentage, then full volume.
 */
#include "foundation/MVPlaybackControlPreferences.h"

#include <algorithm>
#include <cmath>

#include "foundation/MVStoredPreferencePattern.h"

// A namespace-scope const is local to its file unless declared extern first, so these definitions
// depend on the header being included above.
const std::string MVVolumePreferencesDidChangeNotification = "MVVolumePreferencesDidChangeNotification";
const std::string MVTransportSeekPreferencesDidChangeNotification = "MVTransportSeekPreferencesDidChangeNotification";
const std::string MVTrackPlaybackActivationPreferenceDidChangeNotification
    = "MVTrackPlaybackActivationPreferenceDidChangeNotification";

namespace {

// These strings identify values already saved in the user defaults; after a rename, a saved
// setting would read as absent.
const char* const MVDefaultLaunchVolumePercentDefaultsKey = "defaultLaunchVolumePercent";
const char* const MVRememberLastVolumeDefaultsKey = "rememberLastVolume";
const char* const MVLastUsedVolumeGainDefaultsKey = "lastUsedVolumeGain";
const char* const MVRewindSeekSecondsDefaultsKey = "rewindSeekSeconds";
const char* const MVForwardSeekSecondsDefaultsKey = "forwardSeekSeconds";
const char* const MVTrackPlaybackActivationPreferenceDefaultsKey = "trackPlaybackActivationPreference";

const char* const MVVolumePreferencesNotificationUserInfoPercentKey = "defaultPercent";
const char* const MVVolumePreferencesNotificationUserInfoRememberKey = "rememberLast";
const char* const MVTransportSeekPreferencesNotificationUserInfoRewindKey = "rewindSeconds";
const char* const MVTransportSeekPreferencesNotificationUserInfoForwardKey = "forwardSeconds";

// Must agree with the 1.0f that MVStoredDefaultLaunchVolumeGain returns when nothing is stored.
constexpr int64_t kDefaultLaunchVolumePercent = 100;

// Each group's notification carries both of its members, read back from the store.
MVValue::Dictionary volumeUserInfo()
{
    return {
        {MVVolumePreferencesNotificationUserInfoPercentKey, MVValue(MVStoredDefaultLaunchVolumePercent())},
        {MVVolumePreferencesNotificationUserInfoRememberKey, MVValue(MVStoredRemembersLastVolume())},
    };
}

MVValue::Dictionary transportSeekUserInfo()
{
    return {
        {MVTransportSeekPreferencesNotificationUserInfoRewindKey, MVValue(MVStoredRewindSeekSeconds())},
        {MVTransportSeekPreferencesNotificationUserInfoForwardKey, MVValue(MVStoredForwardSeekSeconds())},
    };
}

// The description is built at first use and then shared by the getter and the setter. Its `post`
// function covers the whole volume group, so a change here also reports the remember switch.
const MVStoredPreference<int64_t>& defaultLaunchVolumePercent()
{
    static const MVStoredPreference<int64_t> preference{
        .key = MVDefaultLaunchVolumePercentDefaultsKey,
        .defaultValue = kDefaultLaunchVolumePercent,
        .normalize = MVNormalizedVolumePercent,
        .notificationName = {},
        .userInfoKey = {},
        .makeUserInfo = nullptr,
        .post = MVPostVolumePreferencesDidChangeNotification,
    };
    return preference;
}

// Has no normaliser, since both values of a bool are valid.
const MVStoredPreference<bool>& rememberLastVolume()
{
    static const MVStoredPreference<bool> preference{
        .key = MVRememberLastVolumeDefaultsKey,
        .defaultValue = true,
        .notificationName = {},
        .userInfoKey = {},
        .makeUserInfo = nullptr,
        .post = MVPostVolumePreferencesDidChangeNotification,
    };
    return preference;
}

// Rewind and forward differ only in their key.
MVStoredPreference<int64_t> transportSeekPreference(const char* key)
{
    return {
        .key = key,
        .defaultValue = MVDefaultTransportSeekSeconds,
        .normalize = MVNormalizedTransportSeekSeconds,
        .notificationName = {},
        .userInfoKey = {},
        .makeUserInfo = nullptr,
        .post = MVPostTransportSeekPreferencesDidChangeNotification,
    };
}

const MVStoredPreference<int64_t>& rewindSeekSeconds()
{
    static const MVStoredPreference<int64_t> preference = transportSeekPreference(MVRewindSeekSecondsDefaultsKey);
    return preference;
}

const MVStoredPreference<int64_t>& forwardSeekSeconds()
{
    static const MVStoredPreference<int64_t> preference = transportSeekPreference(MVForwardSeekSecondsDefaultsKey);
    return preference;
}

// Unlike the volume and seek settings, this one stands alone, so it names its notification
// directly instead of supplying a `post` function for a group.
const MVStoredPreference<int64_t>& trackPlaybackActivation()
{
    static const MVStoredPreference<int64_t> preference{
        .key = MVTrackPlaybackActivationPreferenceDefaultsKey,
        .defaultValue = MVDefaultTrackPlaybackActivationPreference(),
        .normalize = MVNormalizedTrackPlaybackActivationPreference,
        .notificationName = MVTrackPlaybackActivationPreferenceDidChangeNotification,
        .userInfoKey = {}, // posted with no userInfo
    };
    return preference;
}

} // namespace

float MVNormalizedVolumeGain(float gain)
{
    // The test must come before the clamp, because std::clamp hands NaN back unchanged. Negative
    // infinity also gives 1, not 0; finite values are clamped, so 1.7 gives 1 and -0.2 gives 0.
    if (!std::isfinite(gain)) {
        return 1.0f;
    }
    return std::clamp(gain, 0.0f, 1.0f);
}

int64_t MVNormalizedVolumePercent(int64_t percent)
{
    // 130 becomes 100 and -5 becomes 0.
    return std::clamp<int64_t>(percent, 0, 100);
}

int64_t MVStoredDefaultLaunchVolumePercent()
{
    return defaultLaunchVolumePercent().read();
}

bool MVSetStoredDefaultLaunchVolumePercent(int64_t percent)
{
    return defaultLaunchVolumePercent().write(percent);
}

float MVStoredDefaultLaunchVolumeGain()
{
    if (!MVAppUserDefaults().hasObject(MVDefaultLaunchVolumePercentDefaultsKey)) {
        return 1.0f;
    }
    // The cast comes before the division, so 35 gives 0.35 and not an integer 0.
    return static_cast<float>(MVStoredDefaultLaunchVolumePercent()) / 100.0f;
}

bool MVStoredRemembersLastVolume()
{
    return rememberLastVolume().read();
}

bool MVSetStoredRemembersLastVolume(bool remembers)
{
    return rememberLastVolume().write(remembers);
}

float MVStoredLastUsedVolumeGain()
{
    // The default depends on another key, so this getter is written out rather than described.
    if (!MVAppUserDefaults().hasObject(MVLastUsedVolumeGainDefaultsKey)) {
        // With no last-used gain yet, for instance at a first launch, the launch percentage
        // decides.
        return MVStoredDefaultLaunchVolumeGain();
    }
    // Normalised on reading as well as on writing, so an out-of-range number put into the defaults
    // by other means still yields a gain in [0, 1].
    return MVNormalizedVolumeGain(MVAppUserDefaults().floatForKey(MVLastUsedVolumeGainDefaultsKey));
}

void MVStoreLastUsedVolumeGain(float gain)
{
    // A NaN gain is stored as 1, so the defaults never receive a non-finite number from here.
    MVAppUserDefaults().setFloat(MVLastUsedVolumeGainDefaultsKey, MVNormalizedVolumeGain(gain));
}

// With a last-used gain of 0.4 and a launch percentage of 80, the result is 0.4 when the switch is
// on and 0.8 when it is off. With the switch on but no last-used gain stored, it is 0.8 again.
float MVResolvedLaunchVolumeGain()
{
    return MVStoredRemembersLastVolume() ? MVStoredLastUsedVolumeGain() : MVStoredDefaultLaunchVolumeGain();
}

// Serves as the `post` function of both volume preferences. It takes no values and reports what
// the store holds at that moment.
void MVPostVolumePreferencesDidChangeNotification()
{
    MVPostStoredPreferenceChange(MVVolumePreferencesDidChangeNotification, volumeUserInfo());
}

const std::vector<int64_t>& MVSupportedTransportSeekSecondsOptions()
{
    // MVDefaultTransportSeekSeconds has to stay in this list, or normalising could return a value
    // that the support test rejects.
    static const std::vector<int64_t> options = {5, 10, 15, 30, 45, 60};
    return options;
}

bool MVTransportSeekSecondsOptionIsSupported(int64_t seconds)
{
    const std::vector<int64_t>& options = MVSupportedTransportSeekSecondsOptions();
    return std::find(options.begin(), options.end(), seconds) != options.end();
}

int64_t MVNormalizedTransportSeekSeconds(int64_t seconds)
{
    // Values are not rounded to the nearest option: 29 gives 10, not 30.
    return MVTransportSeekSecondsOptionIsSupported(seconds) ? seconds : MVDefaultTransportSeekSeconds;
}

int64_t MVStoredRewindSeekSeconds()
{
    return rewindSeekSeconds().read();
}

int64_t MVStoredForwardSeekSeconds()
{
    return forwardSeekSeconds().read();
}

// An unsupported number is not refused but treated as the default, so passing 20 has the same
// effect as passing 10.
bool MVSetStoredRewindSeekSeconds(int64_t seconds)
{
    return rewindSeekSeconds().write(seconds);
}

bool MVSetStoredForwardSeekSeconds(int64_t seconds)
{
    return forwardSeekSeconds().write(seconds);
}

// Reports both directions even when only one was changed, so an observer can refresh both from a
// single notification.
void MVPostTransportSeekPreferencesDidChangeNotification()
{
    MVPostStoredPreferenceChange(MVTransportSeekPreferencesDidChangeNotification, transportSeekUserInfo());
}

MVTrackPlaybackActivationPreference MVNormalizedTrackPlaybackActivationPreference(int64_t value)
{
    // Only 1 selects the single click; every other number, such as 2 or -1, falls back to the
    // double click.
    return value == MVTrackPlaybackActivationSingleClick ? MVTrackPlaybackActivationSingleClick
                                                         : MVTrackPlaybackActivationDoubleClick;
}

// Supplies the default in the preference's description, so it must return a value that the
// normaliser leaves unchanged.
MVTrackPlaybackActivationPreference MVDefaultTrackPlaybackActivationPreference()
{
    return MVTrackPlaybackActivationDoubleClick;
}

MVTrackPlaybackActivationPreference MVStoredTrackPlaybackActivationPreference()
{
    return trackPlaybackActivation().read();
}

// Takes a plain integer, so a caller may pass a number it has not checked; the normaliser in the
// description reduces it to 0 or 1.
bool MVSetStoredTrackPlaybackActivationPreference(int64_t value)
{
    return trackPlaybackActivation().write(value);
}
