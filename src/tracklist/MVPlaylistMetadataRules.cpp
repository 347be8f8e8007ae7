/*
 * Stateless rules for deciding whether two items are the same playback, how codecs and containers
 * are labelled, and when an item's stored metadata must be read again. The labels serve the last
 * decision too: a stored format that merely repeats the codec's label is checked against the one
 * the file extension suggests. The refresh rule goes from location to file signature to the stored
 * values, and the first doubt settles it.
 */
#include "tracklist/MVPlaylistMetadataRules.h"

#include <QMimeDatabase>
#include <cmath>
#include <utility>

#include "foundation/MVFileLocation.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "platform/MVText.h"

namespace {

// Two missing URLs do not count as equal; otherwise any two items without a location would match.
bool sameNormalizedURL(const std::optional<MVURL>& a, const std::optional<MVURL>& b)
{
    if (!a || !b) {
        return false;
    }
    return a->URLByStandardizingPath() == b->URLByStandardizingPath();
}

} // namespace

// Standardizing first lets different spellings of one path share a key. The fallbacks are tried
// only while the key is empty, and anything but a file URL gets no key.
std::optional<std::string> MVMetadataResolutionRequestKeyForFileURL(const std::optional<MVURL>& url)
{
    if (!url || !url->isFileURL()) {
        return std::nullopt;
    }
    const MVURL standardized = url->URLByStandardizingPath();
    std::string key = standardized.path();
    if (key.empty()) {
        key = url->path();
    }
    if (key.empty()) {
        key = standardized.absoluteString();
    }
    return key;
}

bool MVPlaylistItemMatchesPlaybackIdentity(const MVPlaylistItemPtr& track, const MVPlaylistItemPtr& item)
{
    // The channel is compared before any location, because items split from one file share its URL
    // and differ only here.
    if (!track || !item || track->playbackChannelIndex() != item->playbackChannelIndex()) {
        return false;
    }
    if (track == item) {
        return true;
    }
    if (sameNormalizedURL(track->resolvedFileURL(), item->resolvedFileURL())
        || sameNormalizedURL(track->resolvedOriginalURL(), item->resolvedOriginalURL())) {
        return true;
    }
    // Last resort when neither pair of URLs agrees. An empty descriptor is turned away, since two
    // empty ones would say nothing about the track.
    const auto descriptor = track->originalLocationDescriptor();
    if (!descriptor || descriptor->isEmpty()) {
        return false;
    }
    const auto other = item->originalLocationDescriptor();
    return other && *descriptor == *other;
}

std::string MVPlaylistMetadataUppercaseTechnicalLabel(const std::optional<std::string>& text)
{
    if (!text) {
        return {};
    }
    const std::string trimmed = MVTextTrimmingWhitespaceAndNewlines(*text);
    return trimmed.empty() ? std::string() : MVTextUppercase(trimmed);
}

std::string MVPlaylistMetadataCodecDisplayName(const std::optional<std::string>& codecName)
{
    if (!codecName) {
        return {};
    }
    const std::string name = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(*codecName));
    if (name.empty()) {
        return {};
    }
    // The whole family shares one label, so `pcm_s16le` and `pcm_f32le` both give "PCM". Other
    // names must match the table exactly or are simply uppercased, as `flac` becomes "FLAC".
    if (name.starts_with("pcm_")) {
        return "PCM";
    }
    static const std::pair<const char*, const char*> kLabels[] = {
        {"aac_latm", "AAC"},
        {"eac3", "E-AC-3"},
        {"ac3", "AC-3"},
        {"ac4", "AC-4"},
        {"dca", "DTS"},
        {"dts", "DTS"},
        {"truehd", "TrueHD"},
        {"mlp", "MLP"},
    };
    for (const auto& [codec, label] : kLabels) {
        if (name == codec) {
            return label;
        }
    }
    return MVTextUppercase(name);
}

std::string MVPlaylistExpectedContainerDisplayNameForFileURL(const std::optional<MVURL>& url)
{
    if (!url) {
        return {};
    }
    const std::string extension = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(url->pathExtension()));
    if (extension.empty()) {
        return {};
    }
    static const std::pair<const char*, const char*> kLabels[] = {
        {"ogg", "OGG"},
        {"oga", "OGG"},
        {"opus", "OPUS"},
        {"ac3", "AC-3"},
        {"eac3", "E-AC-3"},
        {"ec3", "E-AC-3"},
        {"ac4", "AC-4"},
        {"dts", "DTS"},
        {"dtshd", "DTS-HD"},
        {"truehd", "TrueHD"},
        {"thd", "TrueHD"},
        {"mlp", "MLP"},
        {"mka", "MKA"},
        {"m4a", "M4A"},
        {"m4b", "M4A"},
        {"m4p", "M4A"},
        {"mov", "MOV"},
        {"mp4", "MP4"},
        {"3gp", "3GP"},
        {"3g2", "3G2"},
        {"mj2", "MJ2"},
        {"aif", "AIFF"},
        {"aiff", "AIFF"},
        {"aifc", "AIFF"},
        {"wav", "WAV"},
        {"bwf", "WAV"},
        {"bw64", "WAV"},
        {"rf64", "WAV"},
    };
    for (const auto& [known, label] : kLabels) {
        if (extension == known) {
            return label;
        }
    }
    // An unlisted extension is its own label: `flac` gives "FLAC".
    return MVPlaylistMetadataUppercaseTechnicalLabel(extension);
}

bool MVPlaylistItemHasStaleCachedContainerDisplayName(const MVPlaylistItemPtr& item)
{
    if (!item || !item->isPlayable()) {
        return false;
    }
    const std::string label = MVPlaylistMetadataUppercaseTechnicalLabel(item->formatDisplayName());
    const std::string codec = MVPlaylistMetadataCodecDisplayName(item->codecName());
    // Only a format label equal to the codec's is suspect. An `ac3` track in an `.mka` file stored
    // as "AC-3" is stale, as "MKA" is expected; in an `.ac3` file both are "AC-3" and it stands.
    if (label.empty() || codec.empty() || label != codec) {
        return false;
    }
    const std::string expected = MVPlaylistExpectedContainerDisplayNameForFileURL(item->fileURL());
    return !expected.empty() && expected != label;
}

bool MVPlaylistItemNeedsMetadataRefresh(const MVPlaylistItemPtr& item)
{
    if (!item) {
        return false;
    }
    const std::optional<MVURL> resolved = item->resolvedFileURL();
    if (!resolved || !resolved->isFileURL()) {
        return false;
    }
    const std::optional<MVURL> recorded = item->fileURL();
    if (!recorded || resolved->URLByStandardizingPath() != recorded->URLByStandardizingPath()) {
        return true; // found elsewhere than recorded
    }
    const bool hasError = item->errorMessage() && !item->errorMessage()->empty();
    const std::optional<std::string> signature = MVPlaylistItem::metadataSignatureForFileURL(resolved);
    if (!signature) {
        // No readable file: a missing file already recorded as such waits until it returns.
        const bool storedSignature = item->metadataSignature() && !item->metadataSignature()->empty();
        // False only for an item that is unplayable, has an error and holds no signature; any
        // other state still has to be brought into line with the absent file.
        return item->isPlayable() || !hasError || storedSignature;
    }
    // A missing or different signature means the stored values were not read from the file as it
    // is now.
    if (!item->metadataSignature() || item->metadataSignature()->empty() || *item->metadataSignature() != *signature) {
        return true;
    }
    // The file can be read, so an earlier failure is worth another try even though the signature
    // matches.
    if (!item->isPlayable() || hasError) {
        return true;
    }
    if (!item->title() || item->title()->empty() || MVMetadataStringLooksCorrupted(item->title())) {
        return true;
    }
    // Catches NaN, infinity and negative lengths; zero passes.
    if (!std::isfinite(item->duration()) || item->duration() < 0) {
        return true;
    }
    // A channel item may lack a channel count, and a bit rate can stand in for a missing bit
    // depth: depth 0 with a positive rate passes, both 0 does not. A positive depth also needs its
    // kind.
    if (item->sampleRate() <= 0 || (item->channelCount() <= 0 && item->playbackChannelIndex() == MVNotFound)
        || (item->bitDepth() <= 0 && item->bitRate() <= 0) || (item->bitDepth() > 0 && item->bitDepthKind() == 0)) {
        return true;
    }
    if (MVPlaylistItemHasStaleCachedContainerDisplayName(item)) {
        return true;
    }
    return !item->formatDisplayName() || item->formatDisplayName()->empty();
}
