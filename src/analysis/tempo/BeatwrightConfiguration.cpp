/*
 * Layers the tempo engine's settings and reads them back. A JSON object from the program's
 * resources is laid over the compiled values, and the analyzer lays the caller's settings over
 * that, so for one key the caller wins over the file and the file over the compiled value. The
 * typed readers then look up one key in the merged object and turn booleans, numbers or text into
 * the kind asked for, using the caller's fallback where there is nothing to read. The shared
 * defaults are function-local statics, built on first use and constant afterwards. Small helpers
 * for clamping, meter names and risk levels complete it.
 */
#include "analysis/tempo/BeatwrightConfiguration.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "foundation/MVAppResources.h"
#include "platform/MVNestingDepth.h"
#include "platform/MVRegularFile.h"

namespace {

const char* const kConfigurationFileName = "default_config.json";
const char* const kConfigurationSubfolder = "Beatwright";
// The shipped configuration is a few kilobytes, four levels deep.
constexpr uint64_t kMaximumConfigurationBytes = 16 * 1024 * 1024;
constexpr size_t kMaximumConfigurationNesting = 64;

// Serves both the compiled configuration and BeatwrightEnabledRoutes, so the two cannot disagree
// about the standard routes.
const std::vector<std::string>& defaultRoutes()
{
    static const std::vector<std::string> routes = {"mono-core", "mono-enhanced", "midside-core", "midside-enhanced"};
    return routes;
}

// Plain comparisons keep the result independent of the locale, and bytes of non-ASCII text, which
// may be negative as char, simply count as not blank.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view withoutLeadingBlanks(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return text.substr(i);
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `text` begins with `word`, ignoring ASCII case.
bool beginsWithWord(std::string_view text, std::string_view word)
{
    if (text.size() < word.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        // Only `text` is lowered, so `word` must be passed in lower case.
        if (lower(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// The value of a decimal number whose digits from_chars found out of range: its leading
// significant digit decides between an overflow (infinity) and an underflow (zero).
double outOfRangeValue(std::string_view digits, bool negative)
{
    // The count of digits before the point and the index of the first non-zero digit together give
    // the power of ten of the leading digit. The sign is not part of `digits`; the caller has
    // already removed it.
    int64_t integerDigits = 0;
    int64_t firstSignificant = -1; // index among all mantissa digits
    int64_t digitIndex = 0;
    size_t i = 0;
    bool inFraction = false;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (!isDigit(c)) {
            break;
        }
        if (!inFraction) {
            ++integerDigits;
        }
        if (c != '0' && firstSignificant < 0) {
            firstSignificant = digitIndex;
        }
        ++digitIndex;
    }
    // A mantissa of zeros is zero whatever its exponent; the sign is kept.
    if (firstSignificant < 0) {
        return negative ? -0.0 : 0.0;
    }
    int64_t exponent = 0;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
            negativeExponent = digits[i] == '-';
            ++i;
        }
        for (; i < digits.size() && isDigit(digits[i]); ++i) {
            // The cap keeps a very long exponent from overflowing: at most 2^40 is multiplied by
            // ten on the next round, which fits easily in 64 bits, and 2^40 is already far beyond
            // any double's exponent.
            exponent = std::min<int64_t>(exponent * 10 + (digits[i] - '0'), int64_t{1} << 40);
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    // For "1e400" this is 1 - 1 - 0 + 400 = 400, hence infinity; for "0.001e-400" it is 1 - 1 - 3
    // - 400 = -403, hence zero. The sign alone is enough because the number is already known not
    // to fit a double.
    const int64_t leadingPower = integerDigits - 1 - firstSignificant + exponent;
    const double magnitude = leadingPower > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// A JSON number (or boolean) as a double; none for other kinds.
std::optional<double> numberValue(const BeatwrightJSON& value)
{
    switch (value.type()) {
    case BeatwrightJSON::value_t::boolean:
        return value.get<bool>() ? 1.0 : 0.0;
    case BeatwrightJSON::value_t::number_integer:
        return static_cast<double>(value.get<int64_t>());
    case BeatwrightJSON::value_t::number_unsigned:
        return static_cast<double>(value.get<uint64_t>());
    case BeatwrightJSON::value_t::number_float:
        return value.get<double>();
    default:
        return std::nullopt;
    }
}

// The pointer refers into `configuration`, so it must not outlive it. A key that holds JSON null
// is found and gives a non-null pointer; the readers deal with that kind themselves.
const BeatwrightJSON* lookUp(const BeatwrightJSON& configuration, std::string_view key)
{
    if (!configuration.is_object()) {
        return nullptr;
    }
    const auto found = configuration.find(key);
    return found == configuration.end() ? nullptr : &*found;
}

} // namespace

// The lowest layer: a key that neither the resource file nor the caller sets keeps the value given
// here.
const BeatwrightJSON& BeatwrightFallbackDefaultConfiguration()
{
    static const BeatwrightJSON configuration = [] {
        BeatwrightJSON c = BeatwrightJSON::object();
        c["autoForce4Bias"] = 0.035;
        c["autoSwitchMargin"] = 0.045;
        c["conditionalEnhancementEnabled"] = true;
        c["coreSignalAmbiguityThreshold"] = 0.06;
        c["coreSignalQualityThreshold"] = 0.68;
        c["deepAnalysisSegmentLimit"] = int64_t{3};
        c["enabledRoutes"] = defaultRoutes();
        c["enhancementSegmentLimit"] = int64_t{2};
        c["exactToleranceBPM"] = 0.05;
        c["fitIterations"] = int64_t{3};
        c["gridSearchRadiusRatio"] = 0.18;
        c["hypothesisClusterWidthBPM"] = 0.35;
        c["hypothesisLimit"] = int64_t{10};
        c["midsideCoreMinSpread"] = 0.18;
        c["midsideEnhancedMinSpread"] = 0.4;
        c["phaseSteps"] = int64_t{14};
        c["precisionCalibrationEnabled"] = true;
        c["precisionHypothesisSeedLimit"] = int64_t{7};
        c["precisionPhaseSteps"] = int64_t{9};
        c["precisionSearchRadiusRatio"] = 0.09;
        c["precisionSupportRefitEnabled"] = true;
        c["residualSoftLimit"] = 0.1;
        c["supportThreshold"] = 0.4;
        c["weakCoreSignalQualityThreshold"] = 0.5;
        return c;
    }();
    return configuration;
}

std::optional<MVURL> BeatwrightBundledDefaultConfigurationURLInResources(const std::optional<MVURL>& resourcesDirectory)
{
    return MVAppResourceFileURLInDirectory(resourcesDirectory, kConfigurationFileName, kConfigurationSubfolder);
}

std::optional<MVURL> BeatwrightBundledDefaultConfigurationURL()
{
    return BeatwrightBundledDefaultConfigurationURLInResources(MVAppResourcesDirectoryURL());
}

// Gives none for every failure alike, whether the URL, the reading, the size, the nesting or the
// parsing is at fault, so the caller simply stays with the compiled values and no error is
// reported.
std::optional<BeatwrightJSON> BeatwrightExternalDefaultConfigurationAtURL(const std::optional<MVURL>& url)
{
    if (!url || !url->isFileURL() || url->path().empty()) {
        return std::nullopt;
    }
    // Only a regular file of a configuration's size; the merge below copies recursively, so a
    // text nested deeper than any configuration is refused before it is parsed.
    const MVResult<std::string> text = MVReadRegularFileText(url->path(), kMaximumConfigurationBytes);
    if (!text || text->empty() || !MVJSONTextNestsWithin(*text, kMaximumConfigurationNesting)) {
        return std::nullopt;
    }
    // With exceptions switched off, malformed text yields a discarded value, which the next check
    // turns into none.
    BeatwrightJSON parsed = BeatwrightJSON::parse(*text, nullptr, false);
    // The merge works on named top-level keys, so an array or a bare number at the top is of no
    // use even when it is valid JSON.
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<BeatwrightJSON> BeatwrightExternalDefaultConfiguration()
{
    return BeatwrightExternalDefaultConfigurationAtURL(BeatwrightBundledDefaultConfigurationURL());
}

// The merge is shallow: an overlay value replaces the base value whole, so an `enabledRoutes`
// array in the overlay is not joined with the base's array. A null in the overlay also replaces
// the base value, and the readers then use their own fallback, not the base's. An overlay that is
// not an object changes nothing.
BeatwrightJSON BeatwrightMergedConfiguration(const BeatwrightJSON& base, const BeatwrightJSON& overlay)
{
    BeatwrightJSON merged = base.is_object() ? base : BeatwrightJSON::object();
    if (overlay.is_object()) {
        for (const auto& [key, value] : overlay.items()) {
            merged[key] = value;
        }
    }
    return merged;
}

BeatwrightJSON BeatwrightDefaultConfigurationWithResourceFile(const std::optional<MVURL>& resourceFile)
{
    const std::optional<BeatwrightJSON> external = BeatwrightExternalDefaultConfigurationAtURL(resourceFile);
    if (!external) {
        return BeatwrightFallbackDefaultConfiguration();
    }
    return BeatwrightMergedConfiguration(BeatwrightFallbackDefaultConfiguration(), *external);
}

// The file is read during the first call only; initialisation of the static makes other threads
// wait until it is complete. Later changes to the file have no effect in the running process.
const BeatwrightJSON& BeatwrightAnalyzer::defaultConfiguration()
{
    static const BeatwrightJSON configuration
        = BeatwrightDefaultConfigurationWithResourceFile(BeatwrightBundledDefaultConfigurationURL());
    return configuration;
}

// True for text starting with y or t in either case, or for an optional sign and zeros followed by
// a digit from 1 to 9. So "Yes", "true" and "-05" are true, while "no", "0" and the empty text are
// false. Reading stops at the first other character, which makes "0.5" false although the JSON
// number 0.5 reads as true.
bool BeatwrightTextBoolValue(std::string_view text)
{
    text = withoutLeadingBlanks(text);
    if (text.empty()) {
        return false;
    }
    const char first = lower(text.front());
    if (first == 'y' || first == 't') {
        return true;
    }
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

// Reads the number at the start of the text and ignores what follows it: " 12.5 bpm" gives 12.5.
// Text without a number gives 0, so a caller cannot tell it from a written zero.
double BeatwrightTextDoubleValue(std::string_view text)
{
    text = withoutLeadingBlanks(text);
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading plus; it is put back on the
    // result at the end. A second sign leaves no digits, so "+-5" reads as 0.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only the first three letters are compared, so "Infinity" matches as well.
    if (beginsWithWord(text, "inf")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (beginsWithWord(text, "nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The longest decimal prefix: digits, an optional fraction, an exponent only with digits.
    size_t i = 0;
    size_t mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // Catches a lone point or plain words before from_chars sees them.
    if (mantissaDigits == 0) {
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is scanned with a second index, and `i` moves on only when at least one
        // digit follows. For "3e+" the prefix therefore stays "3".
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    const std::string_view number = text.substr(0, i);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports overflow and underflow with the same code and leaves `value` untouched,
    // so the digits themselves have to decide.
    if (error == std::errc::result_out_of_range) {
        return outOfRangeValue(number, negative);
    }
    if (error != std::errc() || end == number.data()) {
        return 0.0;
    }
    return negative ? -value : value;
}

// Reads leading decimal digits only: "12.9" gives 12 and "1e3" gives 1. Text without digits gives
// 0, and values beyond the 64-bit range stop at its nearest end.
int64_t BeatwrightTextIntegerValue(std::string_view text)
{
    text = withoutLeadingBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits])) {
        ++digits;
    }
    if (digits == 0) {
        return 0;
    }
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, magnitude);
    (void)end;
    // The negative side reaches one further than the positive: 2^63 against 2^63 - 1. The
    // magnitude is read unsigned so that both limits can be held and compared.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (error == std::errc::result_out_of_range || magnitude > limit) {
        magnitude = limit;
    }
    if (negative) {
        // 2^63 does not fit a signed 64-bit integer, so the lowest value is returned directly
        // instead of being made by negation.
        return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(magnitude);
    }
    return static_cast<int64_t>(magnitude);
}

// The fallback serves for an absent key and for null, arrays and objects. Text that means nothing
// as a boolean reads as false, not as the fallback.
bool BeatwrightConfigurationBool(const BeatwrightJSON& configuration, std::string_view key, bool fallback)
{
    const BeatwrightJSON* value = lookUp(configuration, key);
    if (value == nullptr) {
        return fallback;
    }
    if (value->is_string()) {
        return BeatwrightTextBoolValue(value->get_ref<const std::string&>());
    }
    if (const std::optional<double> number = numberValue(*value)) {
        return *number != 0.0;
    }
    return fallback;
}

double BeatwrightConfigurationDouble(const BeatwrightJSON& configuration, std::string_view key, double fallback)
{
    const BeatwrightJSON* value = lookUp(configuration, key);
    if (value == nullptr) {
        return fallback;
    }
    std::optional<double> reading;
    if (value->is_string()) {
        reading = BeatwrightTextDoubleValue(value->get_ref<const std::string&>());
    } else {
        reading = numberValue(*value);
    }
    // Infinite and NaN readings, which text such as "inf" or "1e400" can produce, are replaced by
    // the fallback, so the reading passed on is finite. Text without a number still gives 0.
    if (!reading || !std::isfinite(*reading)) {
        return fallback;
    }
    return *reading;
}

// Out-of-range numbers are held at the nearest 64-bit limit instead of wrapping. Text goes through
// the digit reader, so the string "1e3" gives 1 while the JSON number 1e3 gives 1000.
int64_t BeatwrightConfigurationInteger(const BeatwrightJSON& configuration, std::string_view key, int64_t fallback)
{
    const BeatwrightJSON* value = lookUp(configuration, key);
    if (value == nullptr) {
        return fallback;
    }
    switch (value->type()) {
    case BeatwrightJSON::value_t::string:
        return BeatwrightTextIntegerValue(value->get_ref<const std::string&>());
    case BeatwrightJSON::value_t::boolean:
        return value->get<bool>() ? 1 : 0;
    case BeatwrightJSON::value_t::number_integer:
        return value->get<int64_t>();
    case BeatwrightJSON::value_t::number_unsigned: {
        const uint64_t number = value->get<uint64_t>();
        return number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                   : static_cast<int64_t>(number);
    }
    case BeatwrightJSON::value_t::number_float: {
        // Fractions are cut towards zero, so -2.7 becomes -2. The range checks below must come
        // before the cast, since converting a double outside the integer's range is undefined.
        const double number = std::trunc(value->get<double>());
        if (!std::isfinite(number)) {
            return fallback;
        }
        // 2^63 is the first double beyond the range; -2^63 itself is representable.
        if (number >= 9223372036854775808.0) {
            return std::numeric_limits<int64_t>::max();
        }
        if (number < -9223372036854775808.0) {
            return std::numeric_limits<int64_t>::min();
        }
        return static_cast<int64_t>(number);
    }
    default:
        return fallback;
    }
}

// An absent key, a value that is not an array and an empty array all mean the standard routes, so
// an empty array does not switch every route off. Elements that are not strings are skipped; an
// array holding nothing else gives an empty list.
std::vector<std::string> BeatwrightEnabledRoutes(const BeatwrightJSON& configuration)
{
    const BeatwrightJSON* value = lookUp(configuration, "enabledRoutes");
    if (value == nullptr || !value->is_array() || value->empty()) {
        return defaultRoutes();
    }
    std::vector<std::string> routes;
    for (const BeatwrightJSON& element : *value) {
        if (element.is_string()) {
            routes.push_back(element.get<std::string>());
        }
    }
    return routes;
}

// The name must match exactly, including case.
bool BeatwrightRouteEnabledNamed(const std::vector<std::string>& enabledRoutes, std::string_view route)
{
    for (const std::string& name : enabledRoutes) {
        if (name == route) {
            return true;
        }
    }
    return false;
}

// A value that is not finite gives `low`, even positive infinity, so a broken measurement lands at
// the lower end. `low` is expected not to exceed `high`; otherwise the second test decides and a
// finite value can end at `high`.
double BeatwrightClamp(double value, double low, double high)
{
    if (!std::isfinite(value)) {
        return low;
    }
    if (value < low) {
        value = low;
    }
    if (value > high) {
        value = high;
    }
    return value;
}

double BeatwrightClampUnit(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

// Every numerator other than 3, zero included, is shown as four-beat.
std::string BeatwrightMeterString(int64_t meterNumerator)
{
    return meterNumerator == 3 ? "3/4" : "4/4";
}

// Both figures must pass for a level: confidence 0.9 with residual 0.05 is only medium, because
// the residual exceeds 0.04. The analyzer lowers the confidence of a doubted result to at most
// 0.81, just under the low bound here, so the two values have to be changed together. A NaN in
// either figure fails the comparisons and gives high.
std::string BeatwrightRiskLevel(double confidence, double gridResidual)
{
    if (confidence >= 0.82 && gridResidual <= 0.04) {
        return "low";
    }
    if (confidence >= 0.62 && gridResidual <= 0.085) {
        return "medium";
    }
    return "high";
}
