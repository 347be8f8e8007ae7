/*
 * Answers which audio, video and subtitle files are supported, and maps audio extensions to
 * content types and content types to display names. Two constant tables feed the audio answers,
 * and the narrower or wider lists are derived from them by filtering and joining. Each list or map
 * is built on the first call that needs it and then shared by reference, so one getter may trigger
 * another's construction. Extensions are normalised before any lookup, while content type
 * identifiers must match exactly.
 */
#include "foundation/MVSupportedMediaTypes.h"

#include <algorithm>
#include <map>

#include "platform/MVText.h"

namespace {

// One audio extension and the content type it maps to. Extensions must be written in lower case
// and without a dot, because lookups compare them with normalised input.
struct AudioType {
    const char* extension;
    const char* contentType; // nullptr: no preferred content type
};

// Row order is the order of the published extension list. Several extensions may share a content
// type, as "wav" and "bwf" do, but an extension should appear once: the lookup map keeps the first
// row and ignores later ones.
const AudioType kAudioTypes[] = {
    {"mp3", "public.mp3"},
    {"aac", "public.aac-audio"},
    {"m4a", "com.apple.m4a-audio"},
    {"m4b", "com.apple.protected-mpeg-4-audio-b"},
    {"m4p", "com.apple.protected-mpeg-4-audio"},
    {"aif", "public.aiff-audio"},
    {"aiff", "public.aiff-audio"},
    {"aifc", "public.aifc-audio"},
    {"wav", "com.microsoft.waveform-audio"},
    {"bwf", "com.microsoft.waveform-audio"},
    {"bw64", "com.morvane.bw64-audio"},
    {"rf64", "com.morvane.rf64-audio"},
    {"flac", "org.xiph.flac"},
    {"ogg", "org.xiph.ogg-audio"},
    {"oga", "org.xiph.ogg-audio"},
    {"opus", "org.xiph.opus"},
    {"mid", "public.midi-audio"},
    {"midi", "public.midi-audio"},
    {"caf", "com.apple.coreaudio-format"},
    {"w64", "com.sony.wave64"},
    {"snd", "public.au-audio"},
    {"au", "public.au-audio"},
    {"ac3", "public.ac3-audio"},
    {"eac3", "public.enhanced-ac3-audio"},
    {"ec3", "com.morvane.ec3-audio"},
    {"ac4", "com.morvane.ac4-audio"},
    {"dts", "com.morvane.dts-audio"},
    {"dtshd", "com.morvane.dtshd-audio"},
    {"truehd", "com.morvane.truehd-audio"},
    {"thd", "com.morvane.truehd-audio"},
    {"mlp", "com.morvane.mlp-audio"},
    {"mka", "com.morvane.matroska-audio"},
    {"mxf", nullptr},
};

// A content type with the name shown for it. Names need not be unique: two identifiers both read
// "E-AC-3", so a name cannot be turned back into an identifier.
struct ContentType {
    const char* identifier;
    const char* displayName; // nullptr: not named
};

// Kept by hand apart from the extension table. A content type newly used there needs a row here as
// well, or it will be absent from the identifier lists and have no display name.
const ContentType kContentTypes[] = {
    {"public.audio", nullptr},
    {"public.mp3", "MP3"},
    {"public.aac-audio", "AAC"},
    {"public.mpeg-4-audio", "MPEG-4 Audio"},
    {"com.apple.m4a-audio", "M4A"},
    {"com.apple.protected-mpeg-4-audio", "Protected MPEG-4 Audio"},
    {"com.apple.protected-mpeg-4-audio-b", "Protected MPEG-4 Audiobook"},
    {"public.aiff-audio", "AIFF"},
    {"public.aifc-audio", "AIFF-C"},
    {"com.microsoft.waveform-audio", "WAV / BWF"},
    {"org.xiph.flac", "FLAC"},
    {"org.xiph.ogg-audio", "OGG / OGA"},
    {"org.xiph.opus", "Opus"},
    {"public.midi-audio", "MIDI"},
    {"com.apple.coreaudio-format", "CAF"},
    {"com.sony.wave64", "Wave64"},
    {"com.morvane.bw64-audio", "BW64"},
    {"com.morvane.rf64-audio", "RF64"},
    {"public.au-audio", "AU / SND"},
    {"public.ac3-audio", "AC-3"},
    {"public.enhanced-ac3-audio", "E-AC-3"},
    {"com.morvane.ec3-audio", "E-AC-3"},
    {"com.morvane.ac4-audio", "AC-4"},
    {"com.morvane.dts-audio", "DTS"},
    {"com.morvane.dtshd-audio", "DTS-HD"},
    {"com.morvane.truehd-audio", "TrueHD"},
    {"com.morvane.mlp-audio", "MLP"},
    {"com.morvane.matroska-audio", "Matroska Audio"},
};

// Copies the list without the removed items, keeping the order. The comparison is by content,
// since a std::string stands on one side, and it is exact, so a misspelt or upper-case entry
// silently removes nothing.
std::vector<std::string> without(const std::vector<std::string>& list, std::initializer_list<const char*> removed)
{
    std::vector<std::string> result;
    for (const std::string& item : list) {
        if (std::none_of(removed.begin(), removed.end(), [&](const char* r) { return item == r; })) {
            result.push_back(item);
        }
    }
    return result;
}

// Keeps the first occurrence of each item in its place, which sorting would not do. It searches
// the result for every item, which is quadratic but fine for a few dozen extensions.
std::vector<std::string> uniqueInOrder(const std::vector<std::string>& list)
{
    std::vector<std::string> result;
    for (const std::string& item : list) {
        if (std::find(result.begin(), result.end(), item) == result.end()) {
            result.push_back(item);
        }
    }
    return result;
}

// Trimmed of white space and line breaks, lower-cased, one leading "." removed.
std::string normalizedExtension(std::string_view extension)
{
    // Trimming has to come before the dot test, or a leading blank would hide the dot: " .MP3"
    // becomes ".mp3" and then "mp3". Only one dot goes, so "..wav" ends as ".wav" and matches
    // nothing.
    std::string result = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(extension));
    if (!result.empty() && result.front() == '.') {
        result.erase(0, 1);
    }
    return result;
}

} // namespace

// The tables are never destroyed: background work (a sidecar lookup, an intake) may still
// ask for them while the process exits.
const std::vector<std::string>& MVSupportedAudioFilenameExtensions()
{
    // The static initialiser runs once even when several threads arrive together, and the list is
    // constant afterwards, so callers may keep the reference for the life of the process. The
    // other getters follow the same pattern.
    static const std::vector<std::string>& list = *new std::vector<std::string>([] {
        std::vector<std::string> result;
        for (const AudioType& type : kAudioTypes) {
            result.emplace_back(type.extension);
        }
        return result;
    }());
    return list;
}

const std::vector<std::string>& MVDefaultAssociationEligibleAudioFilenameExtensions()
{
    // Leaves out two extensions that the supported list still contains, so 31 of its 33 remain.
    // Files of these two kinds count as supported but are not offered here.
    static const std::vector<std::string>& list
        = *new std::vector<std::string>(without(MVSupportedAudioFilenameExtensions(), {"mxf", "ac4"}));
    return list;
}

const std::vector<std::string>& MVSupportedAudioDocumentContentTypeIdentifiers()
{
    static const std::vector<std::string>& list = *new std::vector<std::string>([] {
        std::vector<std::string> result;
        for (const ContentType& type : kContentTypes) {
            result.emplace_back(type.identifier);
        }
        return result;
    }());
    return list;
}

const std::vector<std::string>& MVSupportedAudioAssociationContentTypeIdentifiers()
{
    // Drops the generic "public.audio", which would cover audio of every kind, along with one
    // specific type. The document list itself is untouched, as the filter works on a copy.
    static const std::vector<std::string>& list = *new std::vector<std::string>(
        without(MVSupportedAudioDocumentContentTypeIdentifiers(), {"public.audio", "com.morvane.ac4-audio"}));
    return list;
}

const std::vector<std::string>& MVSupportedVideoFilenameExtensions()
{
    static const std::vector<std::string>& list
        = *new std::vector<std::string>{"mp4", "m4v", "mov", "mkv", "avi", "webm"};
    return list;
}

const std::vector<std::string>& MVSupportedPlayableMediaFilenameExtensions()
{
    static const std::vector<std::string>& list = *new std::vector<std::string>([] {
        // Works on a copy, since the audio list is shared and constant. Audio extensions come
        // first, then the video ones; the two do not overlap today, and uniqueInOrder keeps the
        // result free of repeats if one is ever added to both.
        std::vector<std::string> all = MVSupportedAudioFilenameExtensions();
        all.insert(all.end(), MVSupportedVideoFilenameExtensions().begin(), MVSupportedVideoFilenameExtensions().end());
        return uniqueInOrder(all);
    }());
    return list;
}

const std::vector<std::string>& MVSupportedPlayableMediaLegacyOpenPanelFileTypes()
{
    static const std::vector<std::string>& list
        = *new std::vector<std::string>(uniqueInOrder(MVSupportedPlayableMediaFilenameExtensions()));
    return list;
}

const std::vector<std::string>& MVSupportedSubtitleFilenameExtensions()
{
    static const std::vector<std::string>& list
        = *new std::vector<std::string>{"lrc", "irc", "srt", "vtt", "ass", "ssa"};
    return list;
}

std::optional<std::string> MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension(
    std::string_view extension)
{
    static const std::map<std::string, std::string>& table = *new std::map<std::string, std::string>([] {
        std::map<std::string, std::string> result;
        for (const AudioType& type : kAudioTypes) {
            // A row without a content type stays out of the map, so "mxf" gives nullopt just like
            // an unknown extension. The test is also required, because a std::string cannot be
            // built from a null pointer.
            if (type.contentType != nullptr) {
                result.emplace(type.extension, type.contentType);
            }
        }
        return result;
    }());
    // The argument may be in any case and may carry a leading dot: ".WAV" finds the row for "wav".
    const auto found = table.find(MVNormalizedAudioExtension(extension));
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier(std::string_view contentType)
{
    // The transparent comparator std::less<> lets find take the string_view as it is, without
    // building a std::string for each lookup.
    static const std::map<std::string, std::string, std::less<>>& table
        = *new std::map<std::string, std::string, std::less<>>([] {
              std::map<std::string, std::string, std::less<>> result;
              for (const ContentType& type : kContentTypes) {
                  if (type.displayName != nullptr) {
                      result.emplace(type.identifier, type.displayName);
                  }
              }
              return result;
          }());
    // No trimming or case folding happens here, unlike for extensions. A type that is listed but
    // unnamed, such as "public.audio", gives nullopt just as an unknown one does.
    const auto found = table.find(contentType);
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool MVSubtitleFileURLHasSupportedExtension(const std::optional<MVURL>& url)
{
    // The order matters: the optional must hold a value before it is dereferenced. Addresses that
    // are not file URLs are refused whatever their extension.
    if (!url.has_value() || !url->isFileURL()) {
        return false;
    }
    const std::string extension = MVNormalizedSubtitleExtension(url->pathExtension());
    const std::vector<std::string>& list = MVSupportedSubtitleFilenameExtensions();
    return !extension.empty() && std::find(list.begin(), list.end(), extension) != list.end();
}

std::string MVNormalizedAudioExtension(std::string_view extension)
{
    return normalizedExtension(extension);
}

std::string MVNormalizedSubtitleExtension(std::string_view extension)
{
    return normalizedExtension(extension);
}
