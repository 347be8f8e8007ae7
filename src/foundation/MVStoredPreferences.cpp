/*
 * Ties each interface setting to a store key, a normaliser and a change notification, and exposes
 * it as a getter and setter pair. Both go through one shared descriptor, so a value is normalised
 * on its way in and again when a stored one is read, which covers stores holding out-of-range
 * data. A setter returns true when the stored value really changed, and by then its observers have
 * been called. Window appearance is not stored but derived from the theme mode and the custom text
 * tone.
 */
#include "foundation/MVStoredPreferences.h"

#include "foundation/MVStoredPreferencePattern.h"

// The descriptors copy these strings on first use, so no getter or setter may run before this
// file's globals are constructed, for instance from another file's static initialiser.
const std::string MVInterfaceThemeModeDidChangeNotification = "MVInterfaceThemeModeDidChangeNotification";
const std::string MVInterfaceCustomTextToneDidChangeNotification = "MVInterfaceCustomTextToneDidChangeNotification";
const std::string MVWaveformChannelLayoutDidChangeNotification = "MVWaveformChannelLayoutDidChangeNotification";
const std::string MVWindowMaterialOpacityDidChangeNotification = "MVWindowMaterialOpacityDidChangeNotification";
const std::string MVFloatingBlockMaterialOpacityDidChangeNotification
    = "MVFloatingBlockMaterialOpacityDidChangeNotification";
const std::string MVFloatingBlockShadowDepthDidChangeNotification = "MVFloatingBlockShadowDepthDidChangeNotification";
const std::string MVLoudnessDisplayPreferencesDidChangeNotification
    = "MVLoudnessDisplayPreferencesDidChangeNotification";

namespace {

// Saved settings are found under these exact strings; changing one makes an existing value read as
// absent.
const char* const MVInterfaceThemeModeDefaultsKey = "interfaceThemeMode";
const char* const MVInterfaceCustomTextToneDefaultsKey = "interfaceCustomTextTone";
const char* const MVWaveformChannelLayoutDefaultsKey = "waveformChannelLayout";
const char* const MVWindowMaterialOpacityDefaultsKey = "windowMaterialOpacity";
const char* const MVFloatingBlockMaterialOpacityDefaultsKey = "floatingBlockMaterialOpacity";
const char* const MVFloatingBlockShadowDepthDefaultsKey = "floatingBlockShadowDepth";
const char* const MVLoudnessDisplayMetricsDefaultsKey = "loudnessDisplayMetrics";

// Observers look up the new value under these names. Both opacity notifications use "opacity", so
// the notification name tells them apart.
const char* const MVInterfaceThemeModeNotificationUserInfoModeKey = "mode";
const char* const MVInterfaceCustomTextToneNotificationUserInfoToneKey = "tone";
const char* const MVWaveformChannelLayoutNotificationUserInfoKey = "layout";
const char* const MVWindowMaterialOpacityNotificationUserInfoKey = "opacity";
const char* const MVFloatingBlockMaterialOpacityNotificationUserInfoKey = "opacity";
const char* const MVFloatingBlockShadowDepthNotificationUserInfoKey = "depth";
const char* const MVLoudnessDisplayPreferencesNotificationUserInfoMetricsKey = "metrics";

// Serves both as the value for an absent key and as the replacement for a depth that is not
// finite.
constexpr double kDefaultFloatingBlockShadowDepth = 0.5;
constexpr double kMaximumFloatingBlockMaterialOpacity = 1.0;
constexpr double kFloatingBlockMaterialOpacityScale = 0.7;
// As a bit mask 9 is 1 + 8, bits 0 and 3. It must stay within the full mask below, or normalising
// the default would alter it.
constexpr uint64_t kDefaultLoudnessDisplayMetrics = 9;
// The five lowest bits, 1 + 2 + 4 + 8 + 16.
constexpr uint64_t kAllLoudnessDisplayMetrics = 31;

// An absent key reads as 0, which the normaliser keeps, so no presence check is needed and 0 acts
// as the default mode.
const MVStoredPreference<int64_t>& themeMode()
{
    static const MVStoredPreference<int64_t> preference{
        .key = MVInterfaceThemeModeDefaultsKey,
        .normalize = MVNormalizedInterfaceThemeMode,
        .absentReadsAsZero = true,
        .notificationName = MVInterfaceThemeModeDidChangeNotification,
        .userInfoKey = MVInterfaceThemeModeNotificationUserInfoModeKey,
    };
    return preference;
}

const MVStoredPreference<int64_t>& customTextTone()
{
    static const MVStoredPreference<int64_t> preference{
        .key = MVInterfaceCustomTextToneDefaultsKey,
        .normalize = MVNormalizedInterfaceCustomTextTone,
        .absentReadsAsZero = true,
        .notificationName = MVInterfaceCustomTextToneDidChangeNotification,
        .userInfoKey = MVInterfaceCustomTextToneNotificationUserInfoToneKey,
    };
    return preference;
}

const MVStoredPreference<int64_t>& waveformChannelLayout()
{
    static const MVStoredPreference<int64_t> preference{
        .key = MVWaveformChannelLayoutDefaultsKey,
        .normalize = MVNormalizedWaveformChannelLayout,
        .absentReadsAsZero = true,
        .notificationName = MVWaveformChannelLayoutDidChangeNotification,
        .userInfoKey = MVWaveformChannelLayoutNotificationUserInfoKey,
    };
    return preference;
}

const MVStoredPreference<double>& windowMaterialOpacity()
{
    static const MVStoredPreference<double> preference{
        .key = MVWindowMaterialOpacityDefaultsKey,
        .defaultValue = 0.0,
        .normalize = MVNormalizedWindowMaterialOpacity,
        .notificationName = MVWindowMaterialOpacityDidChangeNotification,
        .userInfoKey = MVWindowMaterialOpacityNotificationUserInfoKey,
    };
    return preference;
}

const MVStoredPreference<double>& floatingBlockMaterialOpacity()
{
    static const MVStoredPreference<double> preference{
        .key = MVFloatingBlockMaterialOpacityDefaultsKey,
        .defaultValue = 0.0,
        .normalize = MVNormalizedFloatingBlockMaterialOpacity,
        .notificationName = MVFloatingBlockMaterialOpacityDidChangeNotification,
        .userInfoKey = MVFloatingBlockMaterialOpacityNotificationUserInfoKey,
    };
    return preference;
}

// The presence check matters here: an absent key gives 0.5, while a stored 0 stays 0. Reading
// absent as zero would lose that difference.
const MVStoredPreference<double>& floatingBlockShadowDepth()
{
    static const MVStoredPreference<double> preference{
        .key = MVFloatingBlockShadowDepthDefaultsKey,
        .defaultValue = kDefaultFloatingBlockShadowDepth,
        .normalize = MVNormalizedFloatingBlockShadowDepth,
        .notificationName = MVFloatingBlockShadowDepthDidChangeNotification,
        .userInfoKey = MVFloatingBlockShadowDepthNotificationUserInfoKey,
    };
    return preference;
}

// Normalised masks are at most 31, so storing them as signed integers loses nothing.
const MVStoredPreference<uint64_t>& loudnessDisplayMetrics()
{
    static const MVStoredPreference<uint64_t> preference{
        .key = MVLoudnessDisplayMetricsDefaultsKey,
        .defaultValue = MVDefaultLoudnessDisplayMetrics(),
        .normalize = MVNormalizedLoudnessDisplayMetrics,
        .notificationName = MVLoudnessDisplayPreferencesDidChangeNotification,
        .userInfoKey = MVLoudnessDisplayPreferencesNotificationUserInfoMetricsKey,
    };
    return preference;
}

} // namespace

// Unknown modes fall back to 0, so 7 and -1 both become 0.
int64_t MVNormalizedInterfaceThemeMode(int64_t mode)
{
    return mode == 1 || mode == 2 || mode == 3 ? mode : 0;
}

int64_t MVStoredInterfaceThemeMode()
{
    return themeMode().read();
}

// An unknown mode is not rejected but resets the setting: 7 stores 0 when the current mode is 2,
// and returns false when it is already 0.
bool MVSetStoredInterfaceThemeMode(int64_t mode)
{
    return themeMode().write(mode);
}

int64_t MVNormalizedInterfaceCustomTextTone(int64_t tone)
{
    return tone == 1 ? 1 : 0;
}

int64_t MVStoredInterfaceCustomTextTone()
{
    return customTextTone().read();
}

bool MVSetStoredInterfaceCustomTextTone(int64_t tone)
{
    return customTextTone().write(tone);
}

int64_t MVNormalizedWaveformChannelLayout(int64_t layout)
{
    return layout == 1 || layout == 2 ? layout : 0;
}

int64_t MVStoredWaveformChannelLayout()
{
    return waveformChannelLayout().read();
}

bool MVSetStoredWaveformChannelLayout(int64_t layout)
{
    return waveformChannelLayout().write(layout);
}

// Finite values are clamped, so 1.4 becomes 1 and -0.2 becomes 0. Positive infinity becomes 0, not
// 1, because the fallback is applied before the clamp.
double MVNormalizedWindowMaterialOpacity(double opacity)
{
    return MVStoredPreferenceUnitInterval(opacity, 0.0);
}

double MVStoredWindowMaterialOpacity()
{
    return windowMaterialOpacity().read();
}

bool MVSetStoredWindowMaterialOpacity(double opacity)
{
    return windowMaterialOpacity().write(opacity);
}

double MVNormalizedFloatingBlockMaterialOpacity(double opacity)
{
    return MVStoredPreferenceUnitInterval(opacity, 0.0);
}

double MVStoredFloatingBlockMaterialOpacity()
{
    return floatingBlockMaterialOpacity().read();
}

bool MVSetStoredFloatingBlockMaterialOpacity(double opacity)
{
    return floatingBlockMaterialOpacity().write(opacity);
}

// The clamp has its own upper bound of 1, so changing this constant alone does not change which
// values the setter accepts.
double MVMaximumFloatingBlockMaterialOpacity()
{
    return kMaximumFloatingBlockMaterialOpacity;
}

// Normalises before scaling: 0.5 gives 0.35, and 3 is capped at 1 and gives 0.7. Pass the stored
// opacity, which is unscaled; passing a result back in would scale it twice.
double MVEffectiveFloatingBlockMaterialOpacity(double opacity)
{
    return MVNormalizedFloatingBlockMaterialOpacity(opacity) * kFloatingBlockMaterialOpacityScale;
}

// NaN and infinities give the middle depth 0.5 instead of 0, while finite values are clamped, so 2
// becomes 1.
double MVNormalizedFloatingBlockShadowDepth(double depth)
{
    return MVStoredPreferenceUnitInterval(depth, kDefaultFloatingBlockShadowDepth);
}

double MVStoredFloatingBlockShadowDepth()
{
    return floatingBlockShadowDepth().read();
}

// Setting 0.5 while the key is absent returns false and leaves it absent, since the getter already
// answers 0.5.
bool MVSetStoredFloatingBlockShadowDepth(double depth)
{
    return floatingBlockShadowDepth().write(depth);
}

uint64_t MVNormalizedLoudnessDisplayMetrics(uint64_t metrics)
{
    // Bits outside the known set are dropped: 40 (32 + 8) becomes 8. If nothing remains, as with
    // 64 or 0, the default 9 is used, so the result is never an empty set.
    const uint64_t masked = metrics & MVAllLoudnessDisplayMetrics();
    return masked == 0 ? MVDefaultLoudnessDisplayMetrics() : masked;
}

uint64_t MVStoredLoudnessDisplayMetrics()
{
    return loudnessDisplayMetrics().read();
}

bool MVSetStoredLoudnessDisplayMetrics(uint64_t metrics)
{
    return loudnessDisplayMetrics().write(metrics);
}

uint64_t MVDefaultLoudnessDisplayMetrics()
{
    return kDefaultLoudnessDisplayMetrics;
}

uint64_t MVAllLoudnessDisplayMetrics()
{
    return kAllLoudnessDisplayMetrics;
}

// For mode 3 the result depends on the stored text tone as well as the argument, so it can change
// while the mode stays the same. Code that keeps the result must ask again when the tone changes
// too.
MVWindowAppearance MVAppearanceForInterfaceThemeMode(int64_t mode)
{
    // Normalising first sends unknown modes to the default case together with 0.
    switch (MVNormalizedInterfaceThemeMode(mode)) {
    case 1:
        return MVWindowAppearance::Light;
    case 2:
        return MVWindowAppearance::Dark;
    case 3:
        return MVStoredInterfaceCustomTextTone() == 1 ? MVWindowAppearance::Dark : MVWindowAppearance::Light;
    default:
        return MVWindowAppearance::None;
    }
}
