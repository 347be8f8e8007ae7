// The stored interface language and the lookups that read it.
#include "foundation/MVLocalization.h"

#include "foundation/MVStoredPreferencePattern.h"

const std::string MVAppLanguageDidChangeNotification = "MVAppLanguageDidChangeNotification";

namespace {

const char* const MVAppLanguageDefaultsKey = "appLanguage";
const char* const MVAppLanguageNotificationUserInfoLanguageKey = "language";

const MVStoredPreference<int64_t>& appLanguage()
{
    static const MVStoredPreference<int64_t> preference{
        .key = MVAppLanguageDefaultsKey,
        .defaultValue = MVAppLanguageSimplifiedChinese,
        .normalize = MVNormalizedAppLanguage,
        .notificationName = MVAppLanguageDidChangeNotification,
        .userInfoKey = MVAppLanguageNotificationUserInfoLanguageKey,
    };
    return preference;
}

} // namespace

MVAppLanguage MVStoredAppLanguage()
{
    return appLanguage().read();
}

bool MVSetStoredAppLanguage(int64_t code)
{
    return appLanguage().write(code);
}

std::string MVLocalizedPair(std::optional<std::string_view> chinese, std::optional<std::string_view> english)
{
    // Read on every call: a language change applies to the very next lookup.
    return MVLocalizedPairForLanguage(MVStoredAppLanguage(), chinese, english);
}
