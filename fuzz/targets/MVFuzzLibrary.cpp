// Fuzz targets of the files a user or another program hands the library: subtitles, binary
// property lists and the playlists file.

#include "MVFuzzTargets.h"

#include <string>

#include "library/MVPlaylistStore.h"
#include "library/MVSubtitleDocument.h"
#include "library/MVSubtitleParsing.h"
#include "platform/MVBinaryPlistReader.h"

int MVFuzzSubtitles(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)MVParseLRCCues(text);
    (void)MVParseIntervalSubtitleBlocks(text, false);
    (void)MVParseIntervalSubtitleBlocks(text, true);
    (void)MVParseASSCues(text);
    // The whole document path: decoding of the bytes, then the parser the extension picks.
    static const char* const names[] = {"a.srt", "a.lrc", "a.ass", "a.vtt", "a.ssa", "a.txt"};
    const std::filesystem::path file
        = MVFuzzWriteScratchFile(names[data[0] % (sizeof names / sizeof names[0])], data + 1, size - 1);
    (void)MVSubtitleDocument::documentWithFileURL(MVURL::fileURLWithPath(file.string()));
    return 0;
}

int MVFuzzBinaryPlist(const uint8_t* data, size_t size)
{
    auto document = MVBinaryPlistDocument::open(data, size);
    if (!document) {
        return 0;
    }
    const MVBinaryPlistDocument& plist = *document;
    const MVBinaryPlistDocument::Reference top = plist.topObject();
    (void)plist.decode(top, {});
    if (plist.kind(top) == MVBinaryPlistDocument::Kind::Array) {
        if (auto elements = plist.arrayElements(top, {})) {
            for (const MVBinaryPlistDocument::Reference element : *elements) {
                (void)plist.kind(element);
            }
        }
    } else if (plist.kind(top) == MVBinaryPlistDocument::Kind::Dictionary) {
        (void)plist.dictionaryEntries(top, {});
    }
    return 0;
}

int MVFuzzPlaylists(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = MVFuzzWriteScratchFile(MVPlaylistStoreFileName, data, size);
    MVPlaylistStore store(MVURL::fileURLWithPath(file.string()));
    MVError error;
    (void)store.loadPlaylists(&error);
    // A damaged file was moved aside, a repaired one copied aside: nothing to keep between inputs.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ignored)) {
        if (entry.path().filename().string().rfind(MVPlaylistStoreCorruptedBackupPrefix, 0) == 0) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    return 0;
}
