#include "library/MVPlaylistItem.h"

#include <cmath>

#include "library/MVPlaylistItemNormalization.h"

namespace {

constexpr double kMaximumMetadataTempo = 1000.0;

int64_t nonNegative(int64_t value)
{
    return value < 0 ? 0 : value;
}

// A confidence: finite values clamped to 0..1, anything else 0.
double clampedConfidence(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

} // namespace

std::shared_ptr<MVPlaylistItem> MVPlaylistItem::makeItem(const MVPlaylistItemArguments& a)
{
    std::shared_ptr<MVPlaylistItem> item(new MVPlaylistItem());
    MVPlaylistItem& i = *item;
    i.m_originalURL = MVPlaylistItemNormalizedFileURL(a.originalURL);
    i.m_managedURL = MVPlaylistItemNormalizedFileURL(a.managedURL);
    i.m_managed = a.managed && i.m_managedURL.has_value();
    // Refreshed from the file that is there now (bookmark, volume identity).
    i.m_originalLocationDescriptor = MVMergedFileLocationDescriptor(a.originalLocationDescriptor, i.m_originalURL);
    i.m_title = a.title;
    i.m_duration = a.duration;
    i.m_playable = a.playable;
    i.m_errorMessage = a.errorMessage;
    i.m_metadataSignature = a.metadataSignature;
    i.m_playbackChannelIndex = a.playbackChannelIndex;
    i.m_sourceChannelCount = nonNegative(a.sourceChannelCount);
    i.m_sampleRate = nonNegative(a.sampleRate);
    i.m_bitDepth = nonNegative(a.bitDepth);
    i.m_bitDepthKind = i.m_bitDepth < 1 ? MVPlaylistItemBitDepthKindNone : a.bitDepthKind;
    i.m_bitRate = nonNegative(a.bitRate);
    i.m_channelCount = nonNegative(a.channelCount);
    i.m_formatDisplayName = a.formatDisplayName;
    i.m_artist = a.artist;
    i.m_metadataTempo
        = (std::isfinite(a.metadataTempo) && a.metadataTempo > 0 && a.metadataTempo <= kMaximumMetadataTempo)
        ? a.metadataTempo
        : 0;
    i.m_codecName = a.codecName;
    i.m_timecodeRange = a.timecodeRange;
    i.m_timecodeFrameRate = a.timecodeFrameRate;
    i.m_finderLabelNumbers = MVPlaylistItemNormalizedFinderLabelNumbers(a.finderLabelNumbers);
    i.m_recordingDevice = a.recordingDevice;
    i.m_hasBPM = std::isfinite(a.bpm) && a.bpm > 0;
    i.m_bpm = i.m_hasBPM ? a.bpm : 0;
    i.m_bpmConfidence = clampedConfidence(a.bpmConfidence);
    i.m_bpmAlgorithmVersion = i.m_hasBPM ? a.bpmAlgorithmVersion : std::nullopt;
    i.m_detectedMeterNumerator = nonNegative(a.detectedMeterNumerator);
    i.m_detectedMeterDenominator = nonNegative(a.detectedMeterDenominator);
    i.m_preferredMeterNumerator = nonNegative(a.preferredMeterNumerator);
    i.m_preferredMeterDenominator = nonNegative(a.preferredMeterDenominator);
    i.m_meterConfidence = clampedConfidence(a.meterConfidence);
    i.m_meterWasOverridden
        = a.meterWasOverridden && i.m_preferredMeterNumerator > 0 && i.m_preferredMeterDenominator > 0;
    return item;
}

MVPlaylistItemPtr MVPlaylistItem::create(const MVPlaylistItemArguments& arguments)
{
    return makeItem(arguments);
}

MVPlaylistItemPtr MVPlaylistItem::create(const std::optional<MVURL>& originalURL,
    const std::optional<MVURL>& managedURL, bool managed, const std::optional<std::string>& title, double duration,
    bool playable, const std::optional<std::string>& errorMessage)
{
    MVPlaylistItemArguments arguments;
    arguments.originalURL = originalURL;
    arguments.managedURL = managedURL;
    arguments.managed = managed;
    arguments.title = title;
    arguments.duration = duration;
    arguments.playable = playable;
    arguments.errorMessage = errorMessage;
    arguments.metadataSignature
        = metadataSignatureForFileURL(managed && managedURL.has_value() ? managedURL : originalURL);
    return makeItem(arguments);
}

MVPlaylistItemPtr MVPlaylistItem::createWithFileURL(const std::optional<MVURL>& fileURL,
    const std::optional<std::string>& title, double duration, bool playable,
    const std::optional<std::string>& errorMessage)
{
    return create(fileURL, std::nullopt, false, title, duration, playable, errorMessage);
}

MVPlaylistItemPtr MVPlaylistItem::createWithFileURL(
    const std::optional<MVURL>& fileURL, MVPlaylistItemArguments arguments)
{
    arguments.originalURL = fileURL;
    arguments.managedURL = std::nullopt;
    arguments.managed = false;
    arguments.originalLocationDescriptor = std::nullopt;
    return makeItem(arguments);
}

std::optional<std::string> MVPlaylistItem::metadataSignatureForFileURL(const std::optional<MVURL>& url)
{
    return MVPlaylistItemResolvedMetadataSignatureForFileURL(url);
}

void MVPlaylistItem::mv_applySourceChannelRoleKeys(const std::vector<std::string>& keys)
{
    m_sourceChannelRoleKeys
        = MVPlaylistItemNormalizedSourceChannelRoleKeys(std::optional<std::vector<std::string>>(keys));
}

void MVPlaylistItem::mv_applyNormalizedSourceChannelRoleKeys(std::vector<std::string> keys)
{
    m_sourceChannelRoleKeys = std::move(keys);
}

void MVPlaylistItem::mv_applyNormalizedTrackNote(const std::optional<std::string>& note)
{
    m_trackNote = note;
}

std::optional<MVURL> MVPlaylistItem::fileURL() const
{
    return currentFileURL();
}

const std::optional<MVURL>& MVPlaylistItem::currentFileURL() const
{
    if (m_managed && m_managedURL.has_value() && MVFileURLExists(m_managedURL)) {
        return m_managedURL;
    }
    return m_originalURL;
}

std::optional<MVURL> MVPlaylistItem::resolvedOriginalURL() const
{
    // A managed item's source may have changed since the copy was made; its signature
    // describes the copy, so it is no test for the source.
    const std::optional<std::string> expectedSignature = m_managed ? std::nullopt : m_metadataSignature;
    std::optional<MVURL> resolved
        = MVResolvedFileURLForStoredURL(m_originalURL, m_originalLocationDescriptor, expectedSignature);
    return resolved.has_value() ? resolved : m_originalURL;
}

std::optional<MVURL> MVPlaylistItem::resolvedFileURL() const
{
    if (m_managed && m_managedURL.has_value() && MVFileURLExists(m_managedURL)) {
        return m_managedURL;
    }
    return resolvedOriginalURL();
}
