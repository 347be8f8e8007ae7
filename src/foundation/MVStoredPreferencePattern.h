#pragma once

// The pattern every stored preference follows, as small reusable pieces.
//
// A preference is a key of `MVAppUserDefaults()` with a normaliser, a getter that never writes,
// and a setter that writes and posts a change notification only when the normalised value
// differs from the current one. Describe a preference once and call `read` / `write`:
//
//     const MVStoredPreference<int64_t>& themeMode()
//     {
//         static const MVStoredPreference<int64_t> preference {
//             .key = "interfaceThemeMode", .normalize = MVNormalizedInterfaceThemeMode,
//             .absentReadsAsZero = true,
//             .notificationName = MVInterfaceThemeModeDidChangeNotification, .userInfoKey = "mode"};
//         return preference;
//     }
//     int64_t MVStoredInterfaceThemeMode() { return themeMode().read(); }
//     bool MVSetStoredInterfaceThemeMode(int64_t mode) { return themeMode().write(mode); }
//
// Value types: int64_t (integer), uint64_t (unsigned set, stored as an integer), double, float
// and bool, each read and written with the store's typed read and write of that type.
// Keep descriptors in function-local statics (the notification names are globals of other files).
// Thread contract: `read` from any thread; `write` from the main thread, since it posts
// synchronously to observers on the calling thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "foundation/MVAppUserDefaults.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVValue.h"

// Two stored doubles (or floats) closer than this are the same value to a setter.
inline constexpr double MVStoredPreferenceRealTolerance = 0.0005;

// The setter's comparison: equality for integers, unsigned sets and booleans; for reals an
// absolute difference below the tolerance.
template <typename T> bool MVStoredPreferenceValuesEqual(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::fabs(static_cast<double>(a) - static_cast<double>(b)) < MVStoredPreferenceRealTolerance;
    } else {
        return a == b;
    }
}

// A value as a notification's userInfo carries it (integers, unsigned sets, reals, booleans).
template <typename T> MVValue MVStoredPreferenceNumber(T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return MVValue(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return MVValue(static_cast<double>(value));
    } else {
        return MVValue(static_cast<int64_t>(value));
    }
}

// The store's typed read of the key (an absent key reads as 0 / false).
template <typename T> T MVStoredPreferenceTypedRead(const std::string& key)
{
    MVUserDefaults& store = MVAppUserDefaults();
    if constexpr (std::is_same_v<T, bool>) {
        return store.boolForKey(key);
    } else if constexpr (std::is_same_v<T, float>) {
        return store.floatForKey(key);
    } else if constexpr (std::is_same_v<T, double>) {
        return store.doubleForKey(key);
    } else {
        static_assert(std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>, "unsupported preference type");
        return static_cast<T>(store.integerForKey(key));
    }
}

// The store's typed write of the key.
template <typename T> void MVStoredPreferenceTypedWrite(const std::string& key, T value)
{
    MVUserDefaults& store = MVAppUserDefaults();
    if constexpr (std::is_same_v<T, bool>) {
        store.setBool(key, value);
    } else if constexpr (std::is_same_v<T, float>) {
        store.setFloat(key, value);
    } else if constexpr (std::is_same_v<T, double>) {
        store.setDouble(key, value);
    } else {
        static_assert(std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>, "unsupported preference type");
        store.setInteger(key, static_cast<int64_t>(value));
    }
}

// Posts a preference's change on the default notification centre, with no sender.
inline void MVPostStoredPreferenceChange(const std::string& notificationName, MVValue::Dictionary userInfo)
{
    MVNotificationCenter::defaultCenter().post(notificationName, std::move(userInfo), nullptr);
}

template <typename T> struct MVStoredPreference {
    std::string key;
    // What the getter returns for an absent key (second getter form).
    T defaultValue{};
    // The normaliser; null means the identity.
    T (*normalize)(T) = nullptr;
    // First getter form: the typed read (0 for an absent key) is normalised, with no presence
    // check. Otherwise (second form) an absent key gives `defaultValue` unchanged.
    bool absentReadsAsZero = false;
    // Empty: the setter posts nothing.
    std::string notificationName;
    // The userInfo member that carries the new normalised value.
    std::string userInfoKey;
    // When set, builds the userInfo instead, after the write (for notifications that carry a
    // group of values read back from the store).
    MVValue::Dictionary (*makeUserInfo)(T newValue) = nullptr;
    // When set, posts the change itself after the write, in place of the two members above
    // (a group's notification whose poster other callers use too).
    void (*post)() = nullptr;

    T normalized(T value) const { return normalize != nullptr ? normalize(value) : value; }

    // The getter: never writes.
    T read() const
    {
        if (!absentReadsAsZero && !MVAppUserDefaults().hasObject(key)) {
            return defaultValue;
        }
        return normalized(MVStoredPreferenceTypedRead<T>(key));
    }

    // The setter: true when it wrote a new value and posted the notification, false when the
    // normalised value equals the current one (nothing written, nothing posted).
    bool write(T value) const
    {
        const T newValue = normalized(value);
        if (MVStoredPreferenceValuesEqual(newValue, read())) {
            return false;
        }
        MVStoredPreferenceTypedWrite<T>(key, newValue);
        if (post != nullptr) {
            post();
        } else if (!notificationName.empty()) {
            MVValue::Dictionary userInfo;
            if (makeUserInfo != nullptr) {
                userInfo = makeUserInfo(newValue);
            } else if (!userInfoKey.empty()) {
                userInfo[userInfoKey] = MVStoredPreferenceNumber(newValue);
            }
            MVPostStoredPreferenceChange(notificationName, std::move(userInfo));
        }
        return true;
    }
};

// Clamps to [0, 1] after turning NaN and infinities into `fallback`, the materials' rule.
inline double MVStoredPreferenceUnitInterval(double value, double fallback)
{
    if (!std::isfinite(value)) {
        return fallback;
    }
    const double capped = value < 1.0 ? value : 1.0;
    return capped > 0.0 ? capped : 0.0;
}
