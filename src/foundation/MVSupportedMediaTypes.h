#pragma once

// Which files the player accepts: audio, video and subtitle file name extensions, the content
// types under which it offers itself as the default opener of audio files, the preferred content
// type of each audio extension and a display name per content type.
// The lists are immutable process-wide tables, built once on first use (safe under concurrent
// first calls); every function may be called from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVURL.h"

const std::vector<std::string>& MVSupportedAudioFilenameExtensions(); // 33
const std::vector<std::string>& MVDefaultAssociationEligibleAudioFilenameExtensions(); // 31: without "mxf", "ac4"
const std::vector<std::string>& MVSupportedAudioDocumentContentTypeIdentifiers(); // 28
const std::vector<std::string>& MVSupportedAudioAssociationContentTypeIdentifiers(); // 26: without "public.audio", ac4
const std::vector<std::string>& MVSupportedVideoFilenameExtensions(); // 6
const std::vector<std::string>& MVSupportedPlayableMediaFilenameExtensions(); // 39: audio then video
const std::vector<std::string>& MVSupportedPlayableMediaLegacyOpenPanelFileTypes(); // the same 39
const std::vector<std::string>& MVSupportedSubtitleFilenameExtensions(); // 6

// The preferred content type of an audio extension (normalised first), or none.
std::optional<std::string> MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension(
    std::string_view extension);
// The display name of a content type, matched exactly, or none.
std::optional<std::string> MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier(std::string_view contentType);

// True for a file URL whose extension, normalised, is a subtitle extension.
bool MVSubtitleFileURLHasSupportedExtension(const std::optional<MVURL>& url);

// Extension normal form: blanks and line breaks trimmed at both ends, lower-cased, one leading
// "." removed. May be empty.
std::string MVNormalizedAudioExtension(std::string_view extension);
std::string MVNormalizedSubtitleExtension(std::string_view extension);
