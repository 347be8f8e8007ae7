/*
 * Pins down the tables of supported media extensions and content types, and the lookups that work
 * on them. Exact sizes and a few fixed positions catch an entry that is added, lost or moved, and
 * cross-checks tie the extension table to the content types. Further tests cover how input is
 * normalised before a lookup, which subtitle URLs are accepted, and that threads calling at the
 * same time get the same table object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "foundation/MVSupportedMediaTypes.h"

namespace {

// Compares whole strings and respects case, so items must be given in the form the tables use.
bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST(MVSupportedMediaTypes, TablesHaveTheStatedSizesAndOrder)
{
    // The sizes in this test depend on each other. A new audio extension changes this count and
    // the playable total, and usually the eligible and preferred counts too.
    EXPECT_EQ(MVSupportedAudioFilenameExtensions().size(), 33u);
    EXPECT_EQ(MVSupportedAudioFilenameExtensions().front(), "mp3");
    EXPECT_EQ(MVSupportedAudioFilenameExtensions().back(), "mxf");
    // The 33 audio extensions without ac4 and mxf.
    EXPECT_EQ(MVDefaultAssociationEligibleAudioFilenameExtensions().size(), 31u);
    EXPECT_FALSE(contains(MVDefaultAssociationEligibleAudioFilenameExtensions(), "ac4"));
    EXPECT_FALSE(contains(MVDefaultAssociationEligibleAudioFilenameExtensions(), "mxf"));
    EXPECT_EQ(MVSupportedAudioDocumentContentTypeIdentifiers().size(), 28u);
    EXPECT_EQ(MVSupportedAudioDocumentContentTypeIdentifiers().front(), "public.audio");
    EXPECT_EQ(MVSupportedAudioAssociationContentTypeIdentifiers().size(), 26u);
    EXPECT_FALSE(contains(MVSupportedAudioAssociationContentTypeIdentifiers(), "com.morvane.ac4-audio"));
    EXPECT_EQ(MVSupportedVideoFilenameExtensions().size(), 6u);
    EXPECT_EQ(MVSupportedSubtitleFilenameExtensions().size(), 6u);
    EXPECT_EQ(MVSupportedPlayableMediaFilenameExtensions().size(), 39u);
    // Audio comes first: 33 audio entries fill indexes 0 to 32, so index 33 is the first of the 6
    // video entries, and 33 + 6 gives the 39 above.
    EXPECT_EQ(MVSupportedPlayableMediaFilenameExtensions()[33], "mp4");
    EXPECT_EQ(MVSupportedPlayableMediaLegacyOpenPanelFileTypes(), MVSupportedPlayableMediaFilenameExtensions());

    // 32 extensions have a preferred type (all but mxf); 27 content types have a name.
    int preferred = 0;
    for (const std::string& extension : MVSupportedAudioFilenameExtensions()) {
        // A true result adds 1, so the sum counts the extensions that have a preferred type.
        preferred += MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension(extension).has_value();
    }
    EXPECT_EQ(preferred, 32);
    int named = 0;
    for (const std::string& type : MVSupportedAudioDocumentContentTypeIdentifiers()) {
        named += MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier(type).has_value();
    }
    // One of the 28 types has no name: public.audio, as the lookup test below confirms.
    EXPECT_EQ(named, 27);
    // Every preferred type is a document type.
    for (const std::string& extension : MVSupportedAudioFilenameExtensions()) {
        if (auto type = MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension(extension)) {
            EXPECT_TRUE(contains(MVSupportedAudioDocumentContentTypeIdentifiers(), *type)) << *type;
        }
    }
}

TEST(MVSupportedMediaTypes, LookupsNormaliseExtensionsButMatchContentTypesExactly)
{
    EXPECT_EQ(
        MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension(" .WAV "), "com.microsoft.waveform-audio");
    // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
    // the escape before it. The bytes C2 A0 are a no-break space in UTF-8, which is trimmed like
    // the other white space.
    EXPECT_EQ(MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension("\n\xC2\xA0"
                                                                                   "Flac\t"),
        "org.xiph.flac");
    EXPECT_EQ(MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension("ac4"), "com.morvane.ac4-audio");
    EXPECT_FALSE(MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension("mxf").has_value());
    EXPECT_FALSE(MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension("").has_value());
    // Only one leading dot is dropped, so this becomes ".wav", which matches no entry.
    EXPECT_FALSE(MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension("..wav").has_value());

    EXPECT_EQ(MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier("public.mp3"), "MP3");
    EXPECT_FALSE(MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier("PUBLIC.MP3").has_value());
    EXPECT_EQ(MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier("public.mpeg-4-audio"), "MPEG-4 Audio");
    EXPECT_FALSE(MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier("public.audio").has_value());
    EXPECT_EQ(MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier("com.morvane.ac4-audio"), "AC-4");

    EXPECT_EQ(MVNormalizedAudioExtension("  .MP3\r\n"), "mp3");
    // Nothing is left after the dot is removed, and the result is an empty string, not an error.
    EXPECT_EQ(MVNormalizedSubtitleExtension("."), "");
    // The bytes C3 84 are Ä and C3 A4 are ä, so lower-casing only ASCII letters would not pass.
    EXPECT_EQ(MVNormalizedSubtitleExtension("\xC3\x84SS"), "\xC3\xA4ss"); // full Unicode lower-casing
}

TEST(MVSupportedMediaTypes, SubtitleFilesAreRecognisedByExtension)
{
    EXPECT_TRUE(MVSubtitleFileURLHasSupportedExtension(MVURL::fileURLWithPath("/m/notes.SRT")));
    EXPECT_TRUE(MVSubtitleFileURLHasSupportedExtension(MVURL::fileURLWithPath("/m/song.lrc")));
    EXPECT_FALSE(MVSubtitleFileURLHasSupportedExtension(MVURL::fileURLWithPath("/m/notes.txt")));
    // The file is named srt but has no extension.
    EXPECT_FALSE(MVSubtitleFileURLHasSupportedExtension(MVURL::fileURLWithPath("/m/srt")));
    // The extension matches, but the URL is not a file URL, and that alone rejects it.
    EXPECT_FALSE(MVSubtitleFileURLHasSupportedExtension(MVURL::URLWithString("https://example.com/a.srt")));
    EXPECT_FALSE(MVSubtitleFileURLHasSupportedExtension(std::nullopt));
}

TEST(MVSupportedMediaTypesConcurrency, FirstUseFromManyThreadsBuildsOneTable)
{
    // One slot per thread, sized before the threads start. No two threads write the same element,
    // so no lock is needed.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&, i] {
            // Keeps the address of the returned reference, so that the identity of the table can
            // be compared and not just its contents.
            seen[i] = &MVSupportedPlayableMediaFilenameExtensions();
            EXPECT_EQ(MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension("wav"),
                "com.microsoft.waveform-audio");
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read only after all joins. Eight equal addresses collapse to one set element, while a second
    // table would add another.
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
}
