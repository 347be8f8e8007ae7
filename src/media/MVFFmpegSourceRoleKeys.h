#pragma once

// Role keys of a file's source channels, from the two places a file can state them: the
// channel layout FFmpeg reports for the audio stream, and the iXML track list of a WAV-family
// file (NAME, FUNCTION, INTERLEAVE_INDEX). A key set is used whole or not at all: either every
// channel gets a meaningful, distinct key (after canonicalisation, same count), or the result
// is empty and the caller falls back to its next source.
// Pure functions; any thread. The iXML synonym table is built once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVChannelRoleKeys.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "platform/MVValue.h"

extern "C" {
struct AVChannelLayout;
}

// The key of one FFmpeg channel identifier (AVChannel), or "" when it names no position.
std::string MVFFmpegRoleKeyForChannel(int channel);
// One key per channel of the layout; "CH<n>" where the layout names no position (every
// channel of a layout whose order is unspecified). Empty for no channels.
MVRoleKeyList MVFFmpegRoleKeysForChannelLayout(const AVChannelLayout* layout);

// The canonical semantic key set of `keys` for `expectedCount` channels, or empty.
MVRoleKeyList MVFFmpegSemanticRoleKeysOrEmpty(const MVRoleKeyList& keys, int64_t expectedCount);
MVRoleKeyList MVFFmpegSemanticRoleKeysOrEmpty(const MVValue& keys, int64_t expectedCount);
MVRoleKeyList MVFFmpegSemanticRoleKeysFromWaveMetadataProbe(
    const MVFFmpegWaveMetadataProbeResult* probe, int64_t channelCount);
MVRoleKeyList MVFFmpegSemanticRoleKeysFromIXMLString(const std::optional<std::string>& xml, int64_t channelCount);
// "CH" followed by decimal digits (any script), after trimming and upper-casing.
bool MVFFmpegRoleKeyLooksGeneric(std::string_view key);

// The file probe's choice: the layout's semantic keys when complete, else those of the
// WAV chunk probe's iXML (empty when there is no probe result or it gives no complete set).
MVRoleKeyList MVFFmpegProbeSourceRoleKeys(
    const AVChannelLayout* layout, const MVFFmpegWaveMetadataProbeResult* waveProbe);

// Steps of the iXML reading, exposed for tests.
// The key of a NAME or FUNCTION value. Runs of adjacent words are tried, longest first,
// before single words, so "Left Surround" gives LS rather than the L of its first word. When
// `acceptsSurroundPair` is false the ambiguous tokens "LS" and "RS" are passed over and the
// first one met is reported through `ambiguousToken`.
std::optional<std::string> MVFFmpegFirstCanonicalRoleKeyInIXMLValue(
    const std::optional<std::string>& value, bool acceptsSurroundPair, std::string* ambiguousToken = nullptr);
// The upper-cased runs of letters, marks and digits of the trimmed value, in order.
std::vector<std::string> MVFFmpegIXMLRoleTokenCandidates(const std::optional<std::string>& value);
bool MVFFmpegIXMLTokenIsAmbiguousSurroundPair(std::string_view token);
std::optional<std::string> MVFFmpegCanonicalRoleKeyForIXMLToken(std::string_view token, bool acceptsSurroundPair);
