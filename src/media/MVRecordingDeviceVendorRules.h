#pragma once

// What the recording-device detector knows before it reads a file: the eleven vendor rules
// (aliases, model and serial patterns of recorder and camera makers), the normalisation of
// metadata keys and the field kind a key gives its field, with each kind's base score.
// The rule list is built once, thread-safely, and never changes; the functions are pure.
// Everything here may be used from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a metadata field is, decided from its normalised key.
enum MVRecordingDeviceFieldKind : int64_t {
    MVRecordingDeviceFieldKindOther = 0,
    MVRecordingDeviceFieldKindManufacturer = 1,
    MVRecordingDeviceFieldKindModel = 2,
    MVRecordingDeviceFieldKindDevice = 3,
    MVRecordingDeviceFieldKindPackageOrReel = 4,
    MVRecordingDeviceFieldKindSerial = 5,
    MVRecordingDeviceFieldKindSoftware = 6,
    MVRecordingDeviceFieldKindFileName = 7,
};

// A model or serial pattern: a case-insensitive, unanchored ICU pattern, the display template
// ("$0", "$1" or fixed text) and an optional stable identifier (without one, the rendered
// display text identifies the match).
struct MVRecordingDevicePatternEntry {
    std::string pattern;
    std::string display;
    std::optional<std::string> identifier;
};

// One maker's rule.
struct MVRecordingDeviceVendorRule {
    std::string identifier;
    std::string displayVendorName;
    std::vector<std::string> aliasPatterns;
    std::vector<MVRecordingDevicePatternEntry> modelPatterns;
    std::vector<MVRecordingDevicePatternEntry> serialPatterns;
};

// The eleven rules in their fixed order (which decides ties between equal candidates).
// The same list object on every call.
const std::vector<MVRecordingDeviceVendorRule>& MVRecordingDeviceVendorRules();

// Lower-cased, NFC, every run of characters other than letters, marks and digits made one
// "_", with "_" trimmed from both ends: "com.apple.quicktime.make" → "com_apple_quicktime_make".
std::string MVRecordingDeviceNormalizedKey(const std::optional<std::string>& key);
// Whether the (normalised) key contains one of the tokens, each normalised first, as a plain
// substring; false for an empty key.
bool MVRecordingDeviceNormalizedKeyContainsToken(
    std::string_view normalizedKey, const std::vector<std::string>& tokens);
MVRecordingDeviceFieldKind MVRecordingDeviceFieldKindForKey(std::string_view normalizedKey);
int64_t MVRecordingDeviceBaseScoreForFieldKind(int64_t kind);
