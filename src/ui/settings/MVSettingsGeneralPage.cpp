// The General page's free functions: the strict launch-volume parse and the pop-up fillers.

#include "ui/settings/MVSettingsGeneralPage.h"

#include <QComboBox>
#include <cctype>

#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "platform/MVText.h"

// Accepts a sign only at the front and requires the digits to reach the end of the trimmed text.
// On failure the result is left untouched; a null result just checks the text.
bool MVParseStrictVolumePercent(const std::optional<std::string>& text, int64_t* result)
{
    const std::string trimmed = MVTextTrimmingWhitespaceAndNewlines(text.value_or(""));
    if (trimmed.empty()) {
        return false;
    }
    size_t position = 0;
    bool negative = false;
    if (trimmed[0] == '+' || trimmed[0] == '-') {
        negative = trimmed[0] == '-';
        position = 1;
    }
    const size_t digitsStart = position;
    // Saturates rather than wrapping or failing: a huge number typed in reads as the limit.
    int64_t value = 0;
    for (; position < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[position])); ++position) {
        const int digit = trimmed[position] - '0';
        if (!negative) {
            // The limit is tested before multiplying, since signed overflow is undefined. With
            // 922337203685477580 read so far, a 7 gives exactly INT64_MAX, while an 8 saturates.
            value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
        } else {
            // Negative numbers are built downwards, because INT64_MIN has no positive counterpart.
            value = value < (INT64_MIN + digit) / 10 ? INT64_MIN : value * 10 - digit;
        }
    }
    // Catches a lone "+", which has no digits, and "42%", where reading stops at the "%".
    if (position == digitsStart || position != trimmed.size()) {
        return false;
    }
    if (result != nullptr) {
        *result = MVNormalizedVolumePercent(value);
    }
    return true;
}

void MVPopulateTransportSeekPopupButton(QComboBox* popup)
{
    if (popup == nullptr) {
        return;
    }
    popup->clear();
    // The data is stored as a 64-bit integer, which MVSettingsPopupIndexForValue reads back with
    // toLongLong.
    for (int64_t seconds : MVSupportedTransportSeekSecondsOptions()) {
        popup->addItem(QString::number(seconds), QVariant::fromValue<qlonglong>(seconds));
    }
}

void MVPopulateLanguagePopupButton(QComboBox* popup)
{
    if (popup == nullptr) {
        return;
    }
    popup->clear();
    for (MVAppLanguage code : MVSupportedAppLanguages()) {
        popup->addItem(QString::fromStdString(MVDisplayNameForAppLanguage(code)), QVariant::fromValue<qlonglong>(code));
    }
}

// The first match wins. Data that is not a number reads as 0, so every item should carry its
// value.
int MVSettingsPopupIndexForValue(const QComboBox* popup, int64_t value)
{
    if (popup == nullptr) {
        return -1;
    }
    for (int i = 0; i < popup->count(); ++i) {
        if (popup->itemData(i).toLongLong() == value) {
            return i;
        }
    }
    return -1;
}

// A missing URL and one with an empty path look the same to the user.
std::string MVSettingsDisplayPathForFolderURL(const std::optional<MVURL>& url)
{
    return url && !url->path().empty() ? url->path() : std::string("-");
}
