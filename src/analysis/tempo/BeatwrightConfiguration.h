#pragma once

// The tempo engine's configuration: a JSON object from text keys to numbers, booleans and lists
// of texts, built from three layers: the compiled dictionary, "default_config.json" in the
// program's own resource folder ("Beatwright" subfolder, then top level; never the current
// folder), and an optional overlay for one analysis. Engine code reads it only through the
// typed readers below, each with a fallback written at the call site, so that a missing key,
// a value of the wrong kind or a non-finite number never stops an analysis.
//
// Every function may be called from any thread. The default configuration is built once, on
// first use, and never changes afterwards; merged configurations are new values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tempo/BeatwrightJSON.h"
#include "platform/MVURL.h"

// The compiled dictionary: the 24 tuning values of the engine (integers, doubles and booleans
// kept apart, the route list as texts).
const BeatwrightJSON& BeatwrightFallbackDefaultConfiguration();

// "default_config.json" in the program's resource folder: its "Beatwright" subfolder, then its
// top level; none when the program has no resource folder or neither file exists.
std::optional<MVURL> BeatwrightBundledDefaultConfigurationURL();
std::optional<MVURL> BeatwrightBundledDefaultConfigurationURLInResources(
    const std::optional<MVURL>& resourcesDirectory);

// The resource file's object; none when there is no file, it cannot be read, is empty, is not
// JSON or its top level is not an object. Parse errors are not reported.
std::optional<BeatwrightJSON> BeatwrightExternalDefaultConfiguration();
std::optional<BeatwrightJSON> BeatwrightExternalDefaultConfigurationAtURL(const std::optional<MVURL>& url);

// A copy of `base` (an empty object when `base` is not one) with every top-level entry of
// `overlay` put in, replacing whole values; an overlay that is not an object is ignored.
BeatwrightJSON BeatwrightMergedConfiguration(const BeatwrightJSON& base, const BeatwrightJSON& overlay);

// The compiled dictionary overlaid by the resource file at `resourceFile` (none: compiled only).
BeatwrightJSON BeatwrightDefaultConfigurationWithResourceFile(const std::optional<MVURL>& resourceFile);

// Typed readers. A number (or a boolean, read as 1 or 0) or a text answers; null, a list, an
// object, an absent key or a configuration that is not an object gives the fallback.
//   Bool:    a number is true when not zero; a text as `BeatwrightTextBoolValue`.
//   Double:  a number or `BeatwrightTextDoubleValue`; a NaN or infinite reading gives the fallback.
//   Integer: a number loses its fraction (a non-finite one gives the fallback, values beyond the
//            64-bit range saturate); a text as `BeatwrightTextIntegerValue`.
bool BeatwrightConfigurationBool(const BeatwrightJSON& configuration, std::string_view key, bool fallback);
double BeatwrightConfigurationDouble(const BeatwrightJSON& configuration, std::string_view key, double fallback);
int64_t BeatwrightConfigurationInteger(const BeatwrightJSON& configuration, std::string_view key, int64_t fallback);

// Lenient text readings, independent of the process locale. Leading blanks are skipped.
// Bool: true when the text begins with Y or T (either case), or with a digit 1 to 9 after an
// optional sign and zeros. Double: the longest leading decimal number ("-1.5e3", ".5", "7."),
// "inf", "infinity" or "nan"; 0 when there is none; a number too large for a double reads as
// infinity ("1e999"), one too small as 0. Integer: an optional sign and the leading digits,
// saturating at the 64-bit limits; 0 when there are none.
bool BeatwrightTextBoolValue(std::string_view text);
double BeatwrightTextDoubleValue(std::string_view text);
int64_t BeatwrightTextIntegerValue(std::string_view text);

// The analysis routes allowed: the texts of "enabledRoutes" when it is a list with at least one
// element, else "mono-core", "mono-enhanced", "midside-core", "midside-enhanced".
std::vector<std::string> BeatwrightEnabledRoutes(const BeatwrightJSON& configuration);
bool BeatwrightRouteEnabledNamed(const std::vector<std::string>& enabledRoutes, std::string_view route);

// NaN or infinite gives `low`; otherwise raised to `low`, then lowered to `high`.
double BeatwrightClamp(double value, double low, double high);
// NaN or infinite gives 0; otherwise limited to 0..1.
double BeatwrightClampUnit(double value);

// "3/4" for 3, "4/4" for every other value.
std::string BeatwrightMeterString(int64_t meterNumerator);
// "low" (confidence >= 0.82, residual <= 0.04), "medium" (>= 0.62, <= 0.085), else "high";
// a NaN fails every test.
std::string BeatwrightRiskLevel(double confidence, double gridResidual);
