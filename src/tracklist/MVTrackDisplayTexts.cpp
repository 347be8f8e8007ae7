/*
 * Turns a playlist item's facts into the short strings of table cells. MVTrackDisplayTextForColumn
 * picks one formatter by column identifier and falls through to the title when none matches. The
 * formatters test for a null item and unusable values themselves, so they can also be called
 * directly, and most missing facts end as the shared dash. No state is kept here, but the sample
 * rate and the missing-file mark follow the interface language at the time of the call, so a text
 * held by a caller goes stale when the language changes.
 */
#include "tracklist/MVTrackDisplayTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "foundation/MVTimeFormatter.h"
#include "library/MVTrackDisplayTitles.h"
#include "media/MVChannelRoleKeys.h"
#include "platform/MVText.h"

const std::string MVPlaylistSidebarColumnIdentifier = "sidebar-name";
const std::string MVTrackMissingValueText = "\u2014";
const std::string MVTrackMissingDurationText = "--:--";

namespace {

// An int64_t needs at most 20 characters, sign included, so the 32-byte buffer cannot run short
// and the error code needs no check.
std::string integerText(int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string orMissing(const std::optional<std::string>& text)
{
    return text && !text->empty() ? *text : MVTrackMissingValueText;
}

} // namespace

std::optional<MVURL> MVTrackStoredFileURL(const MVPlaylistItem* item)
{
    if (!item) {
        return std::nullopt;
    }
    // A managed item that has no managed URL falls through to its original URL.
    if (item->isManaged() && item->managedURL()) {
        return item->managedURL();
    }
    return item->originalURL();
}

std::string MVTrimmedDecimalString(double value)
{
    // The largest finite double has 309 digits before the point; with sign, point and three
    // decimals that makes 314 characters, which fit.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
    if (text.find('.') != std::string::npos) {
        // The loop stops at the point, so zeros of the whole part survive: 120 is written as
        // "120.000", cut to "120." and then to "120", while 44.1 goes from "44.100" to "44.1".
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

std::string MVTrackCodecDisplayName(const std::optional<std::string>& codecName)
{
    // Trimming and lowercasing come first so that the tests below match in any letter case.
    // "PCM_S16LE" gives "PCM" and "flac" gives "FLAC"; an empty result tells
    // MVTrackDisplayEncoding to show the dash.
    const std::string name = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(codecName.value_or("")));
    if (name.empty()) {
        return name;
    }
    if (name.starts_with("pcm_")) {
        return "PCM";
    }
    if (name == "aac_latm") {
        return "AAC";
    }
    if (name == "eac3") {
        return "E-AC-3";
    }
    return MVTextUppercase(name);
}

// An empty result means that no layout is known, which makes MVTrackDisplayChannels fall back to
// the plain channel count.
std::string MVTrackDisplayChannelLayoutIdentifier(const std::optional<std::string>& identifier)
{
    if (!identifier || identifier->empty()) {
        return std::string();
    }
    if (*identifier == "mono") {
        return "1";
    }
    if (*identifier == "stereo") {
        return "2";
    }
    return *identifier;
}

std::string MVTrackDisplayFormat(const MVPlaylistItem* item, const std::optional<MVURL>& fileURL)
{
    // The item's own format name wins and is shown unchanged; only without one is the file
    // extension used, so "song.flac" gives "FLAC".
    if (item && item->formatDisplayName() && !item->formatDisplayName()->empty()) {
        return *item->formatDisplayName();
    }
    const std::string extension
        = fileURL ? MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(fileURL->pathExtension())) : std::string();
    return extension.empty() ? MVTrackMissingValueText : extension;
}

std::string MVTrackDisplayArtist(const MVPlaylistItem* item)
{
    if (!item) {
        return MVTrackMissingValueText;
    }
    const std::string artist = MVTextTrimmingWhitespaceAndNewlines(item->artist().value_or(""));
    if (artist.empty() || MVMetadataStringLooksCorrupted(artist)) {
        return MVTrackMissingValueText;
    }
    return artist;
}

std::string MVTrackDisplayMetadataTempo(const MVPlaylistItem* item)
{
    // Written as a negated test so that NaN, for which every comparison is false, also counts as
    // missing.
    if (!item || !(item->metadataTempo() > 0)) {
        return MVTrackMissingValueText;
    }
    return MVTrimmedDecimalString(item->metadataTempo());
}

std::string MVTrackDisplayEncoding(const MVPlaylistItem* item)
{
    const std::string name = item ? MVTrackCodecDisplayName(item->codecName()) : std::string();
    return name.empty() ? MVTrackMissingValueText : name;
}

std::string MVTrackDisplaySampleRate(const MVPlaylistItem* item)
{
    if (!item || item->sampleRate() <= 0) {
        return MVTrackMissingValueText;
    }
    // A whole number of hertz has at most three decimals in kHz, so nothing is rounded away: 11025
    // gives "11.025 kHz", 48000 gives "48 kHz" and 999 stays "999 Hz".
    if (item->sampleRate() >= 1000) {
        // The interface language's decimal mark: "44,1 kHz" in German, French, Russian and Spanish.
        std::string value = MVTrimmedDecimalString(double(item->sampleRate()) / 1000.0);
        const MVAppLanguage language = MVStoredAppLanguage();
        if (language == MVAppLanguageGerman || language == MVAppLanguageFrench || language == MVAppLanguageRussian
            || language == MVAppLanguageSpanish) {
            std::replace(value.begin(), value.end(), '.', ',');
        }
        return value + " kHz";
    }
    return integerText(item->sampleRate()) + " Hz";
}

std::string MVTrackDisplayQuality(const MVPlaylistItem* item)
{
    if (!item) {
        return MVTrackMissingValueText;
    }
    // Bit depth takes precedence, so the bit rate appears only when no depth is known.
    if (item->bitDepth() > 0) {
        return integerText(item->bitDepth())
            + (item->bitDepthKind() == MVPlaylistItemBitDepthKindFloat ? "-bit float" : "-bit");
    }
    if (item->bitRate() > 0) {
        // Rounds to the nearest kbps but never shows 0: 1411200 gives "1411 kbps", and 400, which
        // rounds to 0, gives "1 kbps".
        const int64_t kbps = std::max<int64_t>(1, std::llround(double(item->bitRate()) / 1000.0));
        return integerText(kbps) + " kbps";
    }
    return MVTrackMissingValueText;
}

std::string MVTrackDisplayChannels(const MVPlaylistItem* item)
{
    if (!item) {
        return MVTrackMissingValueText;
    }
    const bool wholeFile = item->playbackChannelIndex() == MVNotFound;
    const auto& keys = item->sourceChannelRoleKeys();
    // The layout name is used only when there is one role key for each channel; a partial list
    // could match a preset that does not describe the file.
    if (wholeFile && int64_t(keys.size()) == item->channelCount()) {
        const std::string layout
            = MVTrackDisplayChannelLayoutIdentifier(MVMultichannelLayoutPresetIdentifierMatchingRoleKeys(keys));
        if (!layout.empty()) {
            return layout;
        }
    }
    // An item tied to one channel shows "1" however many channels its file has.
    const int64_t count = wholeFile ? item->channelCount() : 1;
    return count <= 0 ? MVTrackMissingValueText : integerText(count);
}

std::string MVTrackDisplayTimecode(const MVPlaylistItem* item)
{
    return item ? orMissing(item->timecodeRange()) : MVTrackMissingValueText;
}

std::string MVTrackDisplayTimecodeFrameRate(const MVPlaylistItem* item)
{
    return item ? orMissing(item->timecodeFrameRate()) : MVTrackMissingValueText;
}

std::string MVTrackDisplayFinderTags(const MVPlaylistItem* item)
{
    // An item with labels gets an empty text, not the dash, which would claim that it has none.
    return item && !item->finderLabelNumbers().empty() ? std::string() : MVTrackMissingValueText;
}

std::string MVTrackDisplayRecordingDevice(const MVPlaylistItem* item)
{
    return item ? orMissing(item->recordingDevice()) : MVTrackMissingValueText;
}

std::string MVTrackDisplayDuration(const MVPlaylistItem* item)
{
    // Zero, negative and NaN durations all fail this test and show the placeholder.
    if (!item || !(item->duration() > 0)) {
        return MVTrackMissingDurationText;
    }
    return MVTimeFormatter::stringFromTimeInterval(item->duration());
}

std::string MVTrackDisplayTitle(const MVPlaylistItem* item, const std::optional<MVURL>& fileURL)
{
    if (!item) {
        return std::string();
    }
    std::optional<std::string> title = item->title();
    // A missing, empty or corrupted-looking title is replaced by the file name, or by an empty
    // text without a URL, before the shared title rules are applied.
    if (!title || title->empty() || MVMetadataStringLooksCorrupted(title)) {
        title = fileURL ? fileURL->lastPathComponent() : std::string();
    }
    return MVTrackDisplayTitleForRawTitle(title, fileURL);
}

std::string MVTrackDisplayTitleWithMissingMark(const MVPlaylistItem* item, const std::optional<MVURL>& fileURL)
{
    std::string title = MVTrackDisplayTitle(item, fileURL);
    // An unplayable item without an error message keeps its plain title.
    if (item && !item->isPlayable() && item->errorMessage() && !item->errorMessage()->empty()) {
        title += MVLocalizedPair("（文件丢失/损坏）", " (File Missing/Damaged)");
    }
    return title;
}

std::string MVTrackDisplayTextForColumn(
    const MVPlaylistItem* item, std::string_view column, const std::optional<MVURL>& fileURL)
{
    // No item gives an empty cell in every column, where most formatters would give a dash; the
    // notes branch also relies on this test because it dereferences the item directly.
    if (!item) {
        return std::string();
    }
    if (column == MVTrackFormatColumnIdentifier) {
        return MVTrackDisplayFormat(item, fileURL);
    }
    if (column == MVTrackArtistColumnIdentifier) {
        return MVTrackDisplayArtist(item);
    }
    if (column == MVTrackNotesColumnIdentifier) {
        // Missing notes stay blank instead of showing the dash.
        return item->trackNote().value_or("");
    }
    if (column == MVTrackMetadataTempoColumnIdentifier) {
        return MVTrackDisplayMetadataTempo(item);
    }
    if (column == MVTrackEncodingColumnIdentifier) {
        return MVTrackDisplayEncoding(item);
    }
    if (column == MVTrackSampleRateColumnIdentifier) {
        return MVTrackDisplaySampleRate(item);
    }
    if (column == MVTrackQualityColumnIdentifier) {
        return MVTrackDisplayQuality(item);
    }
    if (column == MVTrackChannelsColumnIdentifier) {
        return MVTrackDisplayChannels(item);
    }
    if (column == MVTrackTimecodeColumnIdentifier) {
        return MVTrackDisplayTimecode(item);
    }
    if (column == MVTrackSMPTEFrameRateColumnIdentifier) {
        return MVTrackDisplayTimecodeFrameRate(item);
    }
    if (column == MVTrackFinderTagsColumnIdentifier) {
        return MVTrackDisplayFinderTags(item);
    }
    if (column == MVTrackRecordingDeviceColumnIdentifier) {
        return MVTrackDisplayRecordingDevice(item);
    }
    if (column == MVTrackDurationColumnIdentifier) {
        return MVTrackDisplayDuration(item);
    }
    // Reached by the title column and by any identifier not tested above, so a new column without
    // its own branch would show the title.
    return MVTrackDisplayTitleWithMissingMark(item, fileURL);
}
