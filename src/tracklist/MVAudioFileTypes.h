#pragma once

// Which files the audio intake takes, and which of them must be probed because they may be
// polyphonic WAV files. Content types are shared-mime-info's (QMimeDatabase): a file's type is
// found by its name, by its content only when the name says nothing; "audio/*" stands for audio,
// "video/*" for movies and video, audio/x-wav (and what inherits it) for the WAV container.
// The extension lists are the program's own (MVSupportedMediaTypes).
// Every function reads the file system (stat, and for a nameless type the first bytes of the
// file): call them off the GUI thread for long lists. Thread-safe; no state.

#include <optional>
#include <string>
#include <vector>

#include "platform/MVURL.h"

// The MIME type of the file at the URL ("" when unknown or not a file URL).
std::string MVAudioFileContentType(const MVURL& url);

bool MVTypeIdentifierConformsToAudio(const std::string& contentType);
bool MVTypeIdentifierConformsToVideo(const std::string& contentType);
bool MVTypeIdentifierConformsToWaveContainerAudio(const std::string& contentType);
// The preferred type of the lower-cased extension, and whether it is audio; false when empty.
bool MVFilenameExtensionConformsToAudio(const std::string& extension);
// Trimmed and lower-cased, then membership in the video list / the playable-media list.
bool MVFilenameExtensionIsSupportedVideo(const std::string& extension);
bool MVFilenameExtensionIsSupportedPlayableMedia(const std::string& extension);

// An existing file (not a folder) of an audio or video type or of a playable extension.
bool MVIsAudioFileURL(const MVURL& url);
// File URLs only, standardised and prepared for reading, folders and unsupported files left
// out, each file once at its first place.
std::vector<MVURL> MVNormalizedAudioFileURLsFromURLs(const std::vector<MVURL>& urls);
// A WAV-family file (by content type, else by the extensions wav, bwf, bw64, rf64): only these
// can hold independent channel tracks, so only these are probed at intake.
bool MVPlaylistFileURLMayRequireRuvuVARAwareImportRouting(const std::optional<MVURL>& url);
