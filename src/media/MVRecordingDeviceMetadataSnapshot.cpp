/*
 * Gathers the text metadata of an opened media file into one flat list of source, key and value
 * fields, plus the container names and the file's stem. The demuxer's dictionaries and text side
 * data, the WAV probe's XML and broadcast texts, and finally the file name are walked in a fixed
 * order. Every path ends in one append function, which trims and bounds each field. The growing
 * list is the only shared state: its size, checked by the dictionary, side data and XML walks,
 * limits the total across all of them. Null or empty inputs add nothing.
 */
#include "media/MVRecordingDeviceMetadataSnapshot.h"

#include <memory>
#include <unordered_map>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVXMLElementScanner.h"

namespace {

// A leaf element: an opening tag, text without angle brackets, the closing tag of the same
// name (any letter case). Elements holding other elements never match.

struct MVAVDictionaryDeleter {
    // `av_dict_free` wants the address of the pointer and nulls it; the by-value parameter
    // supplies that address, so only this local copy is nulled.
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
using MVAVDictionaryHandle = std::unique_ptr<AVDictionary, MVAVDictionaryDeleter>;

// Index 2 with the prefix "stream" gives "stream.2". The index is the position in the demuxer's
// array, not an id stored in the file.
std::string mv_indexedSource(std::string_view prefix, unsigned int index)
{
    std::string source(prefix);
    source.push_back('.');
    source += std::to_string(index);
    return source;
}

// The last path component without its extension; a leading dot alone is no extension
// (".wav" stays ".wav").
std::string mv_stem(const MVURL& url)
{
    std::string last = url.lastPathComponent();
    const std::string extension = url.pathExtension();
    if (!extension.empty()) {
        // The extra 1 is the dot: "take.wav" has 8 characters, less 3 and 1 leaves "take". An
        // empty extension must skip this, or the last character of the name would be lost.
        last.resize(last.size() - extension.size() - 1);
    }
    return last;
}

} // namespace

// A field needs all three parts after trimming; if one is missing, nothing is added. The function
// does not look at the list's size, so limiting the count is left to callers.
void MVFFmpegAppendRecordingDeviceField(std::vector<MVRecordingDeviceMetadataField>& fields,
    const std::optional<std::string>& source, const std::optional<std::string>& key,
    const std::optional<std::string>& value)
{
    auto trimmedSource = MVFFmpegTrimmedMetadataString(source);
    auto trimmedKey = MVFFmpegTrimmedMetadataString(key);
    auto trimmedValue = MVFFmpegTrimmedMetadataString(value);
    if (!trimmedSource || !trimmedKey || !trimmedValue) {
        return;
    }
    // An XML element can be as long as its chunk; a field is held within a tag's bound.
    trimmedValue->resize(MVFFmpegMetadataTextPrefix(*trimmedValue, MVFFmpegMetadataTextMaximumCharacters).size());
    trimmedKey->resize(MVFFmpegMetadataTextPrefix(*trimmedKey, MVFFmpegMetadataTextMaximumCharacters).size());
    fields.push_back({std::move(*trimmedSource), std::move(*trimmedKey), std::move(*trimmedValue)});
}

// The limit is tested against the whole list, so fields from earlier sources use up the room of
// later ones.
void MVFFmpegAppendRecordingDeviceFieldsFromDictionary(
    std::vector<MVRecordingDeviceMetadataField>& fields, const AVDictionary* dictionary, std::string_view source)
{
    if (dictionary == nullptr) {
        return;
    }
    const std::string sourceText(source);
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with the ignore-suffix flag matches every entry, and passing the previous entry
    // back resumes after it. Repeated keys therefore each yield a field.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr
        && fields.size() < MVRecordingDeviceMaximumGatheredFields) {
        MVFFmpegAppendRecordingDeviceField(fields, sourceText, MVFFmpegDecodedMetadataCString(entry->key),
            MVFFmpegDecodedMetadataCString(entry->value));
    }
}

void MVFFmpegAppendRecordingDeviceFieldsFromSideData(std::vector<MVRecordingDeviceMetadataField>& fields,
    const AVPacketSideData* sideData, int count, std::string_view source)
{
    if (sideData == nullptr || count <= 0) {
        return;
    }
    // Side data gets its own source name, such as "stream.0.strings_metadata", so its fields stay
    // distinct from the stream's ordinary tags.
    const std::string stringsSource = std::string(source) + ".strings_metadata";
    for (int index = 0; index < count && fields.size() < MVRecordingDeviceMaximumGatheredFields; ++index) {
        const AVPacketSideData& entry = sideData[index];
        // Only this type holds packed key and value strings; other side data must not reach the
        // unpacker.
        if (entry.type != AV_PKT_DATA_STRINGS_METADATA || entry.data == nullptr || entry.size == 0) {
            continue;
        }
        AVDictionary* unpacked = nullptr;
        const int status = av_packet_unpack_dictionary(entry.data, entry.size, &unpacked);
        MVAVDictionaryHandle dictionary(unpacked); // freed whether or not it is walked
        if (status >= 0 && dictionary) {
            MVFFmpegAppendRecordingDeviceFieldsFromDictionary(fields, dictionary.get(), stringsSource);
        }
    }
}

void MVFFmpegAppendRecordingDeviceFieldsFromXMLSegments(std::vector<MVRecordingDeviceMetadataField>& fields,
    const std::vector<std::string>& segments, std::string_view source)
{
    if (segments.empty() || source.empty()) {
        return;
    }
    const std::string sourceText(source);
    for (const std::string& segment : segments) {
        if (fields.size() >= MVRecordingDeviceMaximumGatheredFields) {
            return;
        }
        // Counts start afresh for each segment, so a name used up in one segment is accepted again
        // in the next.
        std::unordered_map<std::string, size_t> perName;
        for (const MVXMLElementMatch& match : MVXMLLeafElementMatches(segment)) {
            if (fields.size() >= MVRecordingDeviceMaximumGatheredFields) {
                return;
            }
            std::string name(match.name);
            for (char& c : name) {
                // Folds ASCII letters only, for counting: "Note" and "NOTE" share one count, while
                // the stored key keeps its original spelling.
                c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            }
            // The count rises before the append, so an element whose contents trim away still uses
            // one of its name's places.
            if (++perName[name] > MVRecordingDeviceMaximumFieldsPerXMLElementName) {
                continue;
            }
            MVFFmpegAppendRecordingDeviceField(
                fields, sourceText, std::string(match.name), std::string(match.contents));
        }
    }
}

// The order of the blocks decides which sources get in when the list fills up: container, streams,
// chapters, programs, then XML. `url` alone is enough for a snapshot, as both pointers may be
// null.
MVRecordingDeviceMetadataSnapshot MVFFmpegRecordingDeviceMetadataSnapshotForURL(const MVURL& url,
    const AVFormatContext* context, const MVFFmpegWaveMetadataProbeResult* waveProbe,
    std::string_view containerFormatName, std::string_view containerFormatLongName)
{
    MVRecordingDeviceMetadataSnapshot snapshot;
    snapshot.containerFormatName = std::string(containerFormatName);
    snapshot.containerFormatLongName = std::string(containerFormatLongName);
    std::vector<MVRecordingDeviceMetadataField>& fields = snapshot.fields;

    if (context != nullptr) {
        MVFFmpegAppendRecordingDeviceFieldsFromDictionary(fields, context->metadata, "format");
        for (unsigned int index = 0; index < context->nb_streams; ++index) {
            const AVStream* stream = context->streams != nullptr ? context->streams[index] : nullptr;
            if (stream == nullptr) {
                continue;
            }
            const std::string source = mv_indexedSource("stream", index);
            MVFFmpegAppendRecordingDeviceFieldsFromDictionary(fields, stream->metadata, source);
            // FFmpeg 5.1 keeps a stream's coded side data on the stream itself.
            MVFFmpegAppendRecordingDeviceFieldsFromSideData(fields, stream->side_data, stream->nb_side_data, source);
        }
        for (unsigned int index = 0; index < context->nb_chapters; ++index) {
            const AVChapter* chapter = context->chapters != nullptr ? context->chapters[index] : nullptr;
            if (chapter != nullptr) {
                MVFFmpegAppendRecordingDeviceFieldsFromDictionary(
                    fields, chapter->metadata, mv_indexedSource("chapter", index));
            }
        }
        for (unsigned int index = 0; index < context->nb_programs; ++index) {
            const AVProgram* program = context->programs != nullptr ? context->programs[index] : nullptr;
            if (program != nullptr) {
                MVFFmpegAppendRecordingDeviceFieldsFromDictionary(
                    fields, program->metadata, mv_indexedSource("program", index));
            }
        }
    }

    if (waveProbe != nullptr) {
        MVFFmpegAppendRecordingDeviceFieldsFromXMLSegments(fields, waveProbe->xmlSegments, "riff.ixml");
        // The table points at the probe's own optionals, so no text is copied until a field is
        // appended.
        const std::pair<const char*, const std::optional<std::string>*> bextFields[] = {
            {"description", &waveProbe->bextDescription},
            {"originator", &waveProbe->bextOriginator},
            {"originator_reference", &waveProbe->bextOriginatorReference},
        };
        for (const auto& [key, value] : bextFields) {
            if (*value && !(*value)->empty()) {
                // Appended without a look at the limit, as are the two file fields below, so the
                // finished list can exceed it by up to five.
                MVFFmpegAppendRecordingDeviceField(fields, std::string("riff.bext"), std::string(key), *value);
            }
        }
    }

    const std::optional<std::string> fileName = MVFFmpegTrimmedMetadataString(url.lastPathComponent());
    // Trimmed after the extension is cut, because the cut can expose a trailing space, as in "take
    // .wav".
    const std::optional<std::string> fileStem = MVFFmpegTrimmedMetadataString(mv_stem(url));
    MVFFmpegAppendRecordingDeviceField(fields, std::string("file"), std::string("file_name"), fileName);
    MVFFmpegAppendRecordingDeviceField(fields, std::string("file"), std::string("file_stem"), fileStem);
    // Holds the stem, not the full name: "take.wav" is stored here as "take", and the name with
    // its extension is found only in the `file_name` field.
    snapshot.fileName = fileStem;
    return snapshot;
}
