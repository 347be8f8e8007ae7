#pragma once

// The one catalog of the track table's fourteen columns: identifiers and display order, which
// may be hidden or reordered, titles, default, minimum and maximum widths, default width ratios,
// the columns shown when nothing is stored, text alignment and insets, and the cleaning of a
// dictionary of width ratios. Free functions over lists built once (thread-safe statics);
// every function is pure apart from the title's language lookup. Any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVValue.h"

extern const std::string MVTrackNameColumnIdentifier; // "track-name"
extern const std::string MVTrackArtistColumnIdentifier; // "track-artist"
extern const std::string MVTrackNotesColumnIdentifier; // "track-notes"
extern const std::string MVTrackMetadataTempoColumnIdentifier; // "track-metadata-tempo"
extern const std::string MVTrackFormatColumnIdentifier; // "track-format"
extern const std::string MVTrackEncodingColumnIdentifier; // "track-encoding"
extern const std::string MVTrackSampleRateColumnIdentifier; // "track-sample-rate"
extern const std::string MVTrackQualityColumnIdentifier; // "track-quality"
extern const std::string MVTrackChannelsColumnIdentifier; // "track-channels"
extern const std::string MVTrackDurationColumnIdentifier; // "track-duration"
extern const std::string MVTrackTimecodeColumnIdentifier; // "track-timecode"
extern const std::string MVTrackSMPTEFrameRateColumnIdentifier; // "track-smpte-frame-rate"
extern const std::string MVTrackFinderTagsColumnIdentifier; // "track-finder-tags"
extern const std::string MVTrackRecordingDeviceColumnIdentifier; // "track-recording-device"

// Identifier to ratio; sorted by identifier.
using MVTrackColumnWidthRatios = std::map<std::string, double>;

// Alignment: 0 left, 2 centred. Insets in device-independent pixels.
struct MVTrackTextLayoutMetrics {
    int64_t alignment = 0;
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const MVTrackTextLayoutMetrics&) const = default;
};
inline constexpr int64_t MVTrackTextAlignmentLeft = 0;
inline constexpr int64_t MVTrackTextAlignmentCenter = 2;

const std::vector<std::string>& MVAllTrackColumnIdentifiersInDisplayOrder();
const std::vector<std::string>& MVOptionalTrackColumnIdentifiersInDisplayOrder();
// Looked up by any text (std::less<>), without making a string of it.
const std::set<std::string, std::less<>>& MVKnownTrackColumnIdentifierSet();
const std::set<std::string, std::less<>>& MVOptionalTrackColumnIdentifierSet();
const std::set<std::string>& MVDefaultVisibleOptionalTrackColumnIdentifiers();
const MVTrackColumnWidthRatios& MVDefaultTrackColumnWidthRatios();

bool MVTrackColumnIdentifierIsKnown(std::string_view identifier);
bool MVTrackColumnIdentifierIsOptional(std::string_view identifier);
// In the current interface language; an identifier outside the catalog is its own title.
std::string MVLocalizedTrackColumnTitle(std::string_view identifier);
// Outside the catalog: 80, 24 and unbounded (the largest finite double).
double MVDefaultTrackTableColumnWidth(std::string_view identifier);
double MVMinimumTrackTableColumnWidth(std::string_view identifier);
double MVMaximumTrackTableColumnWidth(std::string_view identifier);
// The ten columns of machine-like values.
bool MVTrackColumnUsesTechnicalCenteredLayout(std::string_view identifier);

MVTrackTextLayoutMetrics MVTrackNameColumnTextLayoutMetrics();
MVTrackTextLayoutMetrics MVTrackTechnicalColumnTextLayoutMetrics();
MVTrackTextLayoutMetrics MVTrackDurationColumnTextLayoutMetrics();
MVTrackTextLayoutMetrics MVTrackArtistColumnTextLayoutMetrics();
MVTrackTextLayoutMetrics MVTrackTextLayoutMetricsForColumnIdentifier(std::string_view identifier);

// The 13 optional identifiers in the order to show them: the array's optional identifiers
// first (each once, other elements skipped), then the rest in catalog order. A value that is
// not an array gives the catalog order.
std::vector<std::string> MVResolvedTrackColumnSettingsOrder(const MVValue& stored);
// Known identifiers with finite positive numbers (numeric text included), divided by their
// sum; none for anything else, for nothing kept, or for a sum that is not finite or is at
// most the double epsilon.
std::optional<MVTrackColumnWidthRatios> MVNormalizedTrackColumnWidthRatioDictionary(const MVValue& value);
std::optional<MVTrackColumnWidthRatios> MVNormalizedTrackColumnWidthRatioDictionary(
    const MVTrackColumnWidthRatios& ratios);
