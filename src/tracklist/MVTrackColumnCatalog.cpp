/*
 * Describes the columns of the track table from one static table and cleans up stored column
 * settings. Titles, widths, layout class, default visibility and the lists and sets of identifiers
 * are all derived from `kRows`, whose order is the display order. The lists and sets are built
 * once on first use and returned by reference. Stored order and width ratios are untrusted input:
 * unknown, repeated or unusable entries are dropped through the same identifier sets.
 */
#include "tracklist/MVTrackColumnCatalog.h"

#include <cmath>
#include <limits>

#include "foundation/MVLocalization.h"

// These strings have to match the identifiers in `kRows`, which repeats them as literals. The text
// layout choice compares with the constants as well as with the table.
const std::string MVTrackNameColumnIdentifier = "track-name";
const std::string MVTrackArtistColumnIdentifier = "track-artist";
const std::string MVTrackNotesColumnIdentifier = "track-notes";
const std::string MVTrackMetadataTempoColumnIdentifier = "track-metadata-tempo";
const std::string MVTrackFormatColumnIdentifier = "track-format";
const std::string MVTrackEncodingColumnIdentifier = "track-encoding";
const std::string MVTrackSampleRateColumnIdentifier = "track-sample-rate";
const std::string MVTrackQualityColumnIdentifier = "track-quality";
const std::string MVTrackChannelsColumnIdentifier = "track-channels";
const std::string MVTrackDurationColumnIdentifier = "track-duration";
const std::string MVTrackTimecodeColumnIdentifier = "track-timecode";
const std::string MVTrackSMPTEFrameRateColumnIdentifier = "track-smpte-frame-rate";
const std::string MVTrackFinderTagsColumnIdentifier = "track-finder-tags";
const std::string MVTrackRecordingDeviceColumnIdentifier = "track-recording-device";

namespace {

// The largest finite double rather than infinity.
constexpr double kUnbounded = std::numeric_limits<double>::max();

struct CatalogRow {
    const char* identifier;
    const char* chinese;
    const char* english;
    double defaultWidth;
    double minimumWidth;
    double maximumWidth;
    // A relative weight, not a share of one: the ratios of all rows add up to 1.62, and a subset
    // of columns adds up to something else again.
    double ratio;
    // False only for the title column, which is therefore missing from the settings order and the
    // optional sets.
    bool optional;
    bool shownByDefault;
    bool technical;
};

// A column added here appears in the lists, sets and lookups by itself. Its place in the table
// also decides where it goes in a settings order stored before it existed.
constexpr CatalogRow kRows[] = {
    {"track-name", "歌曲名", "Title", 520, 24, kUnbounded, 0.28, false, true, false},
    {"track-artist", "作者", "Artist", 132, 72, 320, 0.12, true, true, false},
    {"track-notes", "备注", "Notes", 180, 92, 420, 0.16, true, false, false},
    {"track-metadata-tempo", "标签速度", "Tag Tempo", 84, 58, 140, 0.08, true, false, true},
    {"track-format", "格式", "Format", 76, 30, 180, 0.09, true, true, true},
    {"track-encoding", "编码", "Encoding", 84, 38, 200, 0.09, true, false, true},
    {"track-sample-rate", "采样率", "Sample Rate", 90, 42, 180, 0.10, true, true, true},
    {"track-quality", "位深/码率", "Bit Depth / Bitrate", 108, 50, 220, 0.11, true, true, true},
    {"track-channels", "声道数", "Channels", 70, 34, 140, 0.07, true, true, true},
    {"track-duration", "时间", "Time", 84, 44, 180, 0.09, true, true, false},
    {"track-timecode", "时间码", "Timecode", 184, 110, 320, 0.14, true, false, true},
    {"track-smpte-frame-rate", "SMPTE时码帧率", "SMPTE Frame Rate", 136, 88, 220, 0.11, true, false, true},
    {"track-finder-tags", "标签", "Tags", 92, 56, 180, 0.08, true, false, true},
    {"track-recording-device", "录制设备", "Recorder", 156, 90, 280, 0.10, true, false, true},
};

// A linear search over a short table. Null for an unknown identifier, so callers supply their own
// fallback.
const CatalogRow* rowFor(std::string_view identifier)
{
    for (const CatalogRow& row : kRows) {
        if (identifier == row.identifier) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

const std::vector<std::string>& MVAllTrackColumnIdentifiersInDisplayOrder()
{
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> result;
        for (const CatalogRow& row : kRows) {
            result.emplace_back(row.identifier);
        }
        return result;
    }();
    return identifiers;
}

const std::vector<std::string>& MVOptionalTrackColumnIdentifiersInDisplayOrder()
{
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> result;
        for (const CatalogRow& row : kRows) {
            if (row.optional) {
                result.emplace_back(row.identifier);
            }
        }
        return result;
    }();
    return identifiers;
}

const std::set<std::string, std::less<>>& MVKnownTrackColumnIdentifierSet()
{
    // Sorted by text, so it serves membership tests only; display order comes from the vector. The
    // transparent comparison lets a string_view be looked up without making a string.
    static const std::set<std::string, std::less<>> identifiers(
        MVAllTrackColumnIdentifiersInDisplayOrder().begin(), MVAllTrackColumnIdentifiersInDisplayOrder().end());
    return identifiers;
}

const std::set<std::string, std::less<>>& MVOptionalTrackColumnIdentifierSet()
{
    static const std::set<std::string, std::less<>> identifiers(
        MVOptionalTrackColumnIdentifiersInDisplayOrder().begin(),
        MVOptionalTrackColumnIdentifiersInDisplayOrder().end());
    return identifiers;
}

const std::set<std::string>& MVDefaultVisibleOptionalTrackColumnIdentifiers()
{
    static const std::set<std::string> identifiers = [] {
        std::set<std::string> result;
        for (const CatalogRow& row : kRows) {
            // `optional` is tested too, because the title column is also marked as shown by
            // default but cannot be switched.
            if (row.optional && row.shownByDefault) {
                result.emplace(row.identifier);
            }
        }
        return result;
    }();
    return identifiers;
}

const MVTrackColumnWidthRatios& MVDefaultTrackColumnWidthRatios()
{
    // The table's weights as they are, not divided by their sum; normalizedRatios does that when a
    // set adding up to one is needed.
    static const MVTrackColumnWidthRatios ratios = [] {
        MVTrackColumnWidthRatios result;
        for (const CatalogRow& row : kRows) {
            result.emplace(row.identifier, row.ratio);
        }
        return result;
    }();
    return ratios;
}

bool MVTrackColumnIdentifierIsKnown(std::string_view identifier)
{
    return !identifier.empty() && MVKnownTrackColumnIdentifierSet().contains(identifier);
}

bool MVTrackColumnIdentifierIsOptional(std::string_view identifier)
{
    return !identifier.empty() && MVOptionalTrackColumnIdentifierSet().contains(identifier);
}

std::string MVLocalizedTrackColumnTitle(std::string_view identifier)
{
    if (const CatalogRow* row = rowFor(identifier)) {
        return MVLocalizedPair(row->chinese, row->english);
    }
    // An unknown identifier is shown as its own title instead of an empty header.
    return std::string(identifier);
}

double MVDefaultTrackTableColumnWidth(std::string_view identifier)
{
    const CatalogRow* row = rowFor(identifier);
    // An unknown column gets 80, which lies between the fallback limits of 24 and unbounded used
    // below.
    return row ? row->defaultWidth : 80;
}

double MVMinimumTrackTableColumnWidth(std::string_view identifier)
{
    const CatalogRow* row = rowFor(identifier);
    return row ? row->minimumWidth : 24;
}

double MVMaximumTrackTableColumnWidth(std::string_view identifier)
{
    const CatalogRow* row = rowFor(identifier);
    return row ? row->maximumWidth : kUnbounded;
}

bool MVTrackColumnUsesTechnicalCenteredLayout(std::string_view identifier)
{
    const CatalogRow* row = rowFor(identifier);
    return row && row->technical;
}

MVTrackTextLayoutMetrics MVTrackNameColumnTextLayoutMetrics()
{
    return {MVTrackTextAlignmentLeft, 0, 16, 0, 7};
}

MVTrackTextLayoutMetrics MVTrackTechnicalColumnTextLayoutMetrics()
{
    return {MVTrackTextAlignmentCenter, 0, 6, 0, 6};
}

MVTrackTextLayoutMetrics MVTrackDurationColumnTextLayoutMetrics()
{
    return MVTrackTechnicalColumnTextLayoutMetrics();
}

MVTrackTextLayoutMetrics MVTrackArtistColumnTextLayoutMetrics()
{
    return {MVTrackTextAlignmentCenter, 0, 6, 0, 6};
}

// Artist and duration are not marked technical in the table, yet end up with the same centred
// metrics through their own functions. What remains, the title, the notes and any unknown
// identifier, gets the left-aligned layout.
MVTrackTextLayoutMetrics MVTrackTextLayoutMetricsForColumnIdentifier(std::string_view identifier)
{
    if (identifier == MVTrackArtistColumnIdentifier) {
        return MVTrackArtistColumnTextLayoutMetrics();
    }
    if (MVTrackColumnUsesTechnicalCenteredLayout(identifier)) {
        return MVTrackTechnicalColumnTextLayoutMetrics();
    }
    if (identifier == MVTrackDurationColumnIdentifier) {
        return MVTrackDurationColumnTextLayoutMetrics();
    }
    return MVTrackNameColumnTextLayoutMetrics();
}

// Stored entries come first, then the missing columns in display order. From "track-format",
// "track-name", "track-format", "track-notes" the result starts with format and notes, followed by
// artist, tag tempo, encoding and so on: the title is not optional, and the second format is a
// repeat.
std::vector<std::string> MVResolvedTrackColumnSettingsOrder(const MVValue& stored)
{
    std::vector<std::string> order;
    std::set<std::string> present;
    if (const MVValue::Array* array = stored.arrayIf()) {
        for (const MVValue& element : *array) {
            const std::string* identifier = element.stringIf();
            // The insert comes last in the condition, so only accepted identifiers are marked as
            // present; its result is false for a repeat, and the first occurrence keeps its place.
            if (identifier && MVTrackColumnIdentifierIsOptional(*identifier) && present.insert(*identifier).second) {
                order.push_back(*identifier);
            }
        }
    }
    // Also covers a stored value that is no array: nothing was taken over, so the whole default
    // order results. The result therefore holds each optional column exactly once.
    for (const std::string& identifier : MVOptionalTrackColumnIdentifiersInDisplayOrder()) {
        if (present.insert(identifier).second) {
            order.push_back(identifier);
        }
    }
    return order;
}

namespace {

// Shared by the stored dictionary and the typed map; `readNumber` turns an entry's value into a
// number or nothing. Unusable entries are left out and the rest is scaled to add up to one: title
// 2, artist 1 and an unknown column 5 give 2/3 and 1/3.
template <typename Entries, typename ReadNumber>
std::optional<MVTrackColumnWidthRatios> normalizedRatios(const Entries& entries, ReadNumber readNumber)
{
    MVTrackColumnWidthRatios kept;
    double sum = 0;
    for (const auto& [identifier, value] : entries) {
        if (!MVTrackColumnIdentifierIsKnown(identifier)) {
            continue;
        }
        const std::optional<double> number = readNumber(value);
        // Zero and negative values are dropped along with NaN and infinity, so one bad entry
        // neither spoils the sum nor leaves a column without width.
        if (!number || !std::isfinite(*number) || *number <= 0) {
            continue;
        }
        kept[identifier] = *number;
        sum += *number;
    }
    // Finite numbers can still overflow when added, and a sum close to zero would make the
    // division meaningless. Both give no result, as does a set with nothing left in it.
    if (kept.empty() || !std::isfinite(sum) || sum <= std::numeric_limits<double>::epsilon()) {
        return std::nullopt;
    }
    for (auto& entry : kept) {
        entry.second /= sum;
    }
    return kept;
}

} // namespace

std::optional<MVTrackColumnWidthRatios> MVNormalizedTrackColumnWidthRatioDictionary(const MVValue& value)
{
    const MVValue::Dictionary* dictionary = value.dictionaryIf();
    // A value of another type and an empty dictionary are treated alike, so the caller has one
    // case to handle.
    if (!dictionary || dictionary->empty()) {
        return std::nullopt;
    }
    return normalizedRatios(*dictionary, [](const MVValue& number) { return number.numberValue(); });
}

std::optional<MVTrackColumnWidthRatios> MVNormalizedTrackColumnWidthRatioDictionary(
    const MVTrackColumnWidthRatios& ratios)
{
    // The numbers are typed already, so the reader only wraps them; the range checks apply all the
    // same.
    return normalizedRatios(ratios, [](double number) { return std::optional<double>(number); });
}
