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
    i.m_fields.originalURL = MVPlaylistItemNormalizedFileURL(a.originalURL);
    i.m_fields.managedURL = MVPlaylistItemNormalizedFileURL(a.managedURL);
    i.m_fields.managed = a.managed && i.m_fields.managedURL.has_value();
    // Refreshed from the file that is there now (bookmark, volume identity).
    i.m_fields.originalLocationDescriptor
        = MVMergedFileLocationDescriptor(a.originalLocationDescriptor, i.m_fields.originalURL);
    i.m_fields.title = a.title;
    i.m_fields.duration = a.duration;
    i.m_fields.playable = a.playable;
    i.m_fields.errorMessage = a.errorMessage;
    i.m_fields.metadataSignature = a.metadataSignature;
    i.m_fields.playbackChannelIndex = a.playbackChannelIndex;
    i.m_fields.sourceChannelCount = nonNegative(a.sourceChannelCount);
    i.m_fields.sampleRate = nonNegative(a.sampleRate);
    i.m_fields.bitDepth = nonNegative(a.bitDepth);
    i.m_fields.bitDepthKind = i.m_fields.bitDepth < 1 ? MVPlaylistItemBitDepthKindNone : a.bitDepthKind;
    i.m_fields.bitRate = nonNegative(a.bitRate);
    i.m_fields.channelCount = nonNegative(a.channelCount);
    i.m_fields.formatDisplayName = a.formatDisplayName;
    i.m_fields.artist = a.artist;
    i.m_fields.metadataTempo
        = (std::isfinite(a.metadataTempo) && a.metadataTempo > 0 && a.metadataTempo <= kMaximumMetadataTempo)
        ? a.metadataTempo
        : 0;
    i.m_fields.codecName = a.codecName;
    i.m_fields.timecodeRange = a.timecodeRange;
    i.m_fields.timecodeFrameRate = a.timecodeFrameRate;
    i.m_fields.finderLabelNumbers = MVPlaylistItemNormalizedFinderLabelNumbers(a.finderLabelNumbers);
    i.m_fields.recordingDevice = a.recordingDevice;
    i.m_hasBPM = std::isfinite(a.bpm) && a.bpm > 0;
    i.m_fields.bpm = i.m_hasBPM ? a.bpm : 0;
    i.m_fields.bpmConfidence = clampedConfidence(a.bpmConfidence);
    i.m_fields.bpmAlgorithmVersion = i.m_hasBPM ? a.bpmAlgorithmVersion : std::nullopt;
    i.m_fields.detectedMeterNumerator = nonNegative(a.detectedMeterNumerator);
    i.m_fields.detectedMeterDenominator = nonNegative(a.detectedMeterDenominator);
    i.m_fields.preferredMeterNumerator = nonNegative(a.preferredMeterNumerator);
    i.m_fields.preferredMeterDenominator = nonNegative(a.preferredMeterDenominator);
    i.m_fields.meterConfidence = clampedConfidence(a.meterConfidence);
    i.m_fields.meterWasOverridden
        = a.meterWasOverridden && i.m_fields.preferredMeterNumerator > 0 && i.m_fields.preferredMeterDenominator > 0;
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
    if (m_fields.managed && m_fields.managedURL.has_value() && MVFileURLExists(m_fields.managedURL)) {
        return m_fields.managedURL;
    }
    return m_fields.originalURL;
}

std::optional<MVURL> MVPlaylistItem::resolvedOriginalURL() const
{
    // A managed item's source may have changed since the copy was made; its signature
    // describes the copy, so it is no test for the source.
    const std::optional<std::string> expectedSignature = m_fields.managed ? std::nullopt : m_fields.metadataSignature;
    std::optional<MVURL> resolved
        = MVResolvedFileURLForStoredURL(m_fields.originalURL, m_fields.originalLocationDescriptor, expectedSignature);
    return resolved.has_value() ? resolved : m_fields.originalURL;
}

std::optional<MVURL> MVPlaylistItem::resolvedFileURL() const
{
    if (m_fields.managed && m_fields.managedURL.has_value() && MVFileURLExists(m_fields.managedURL)) {
        return m_fields.managedURL;
    }
    return resolvedOriginalURL();
}
