/*
 * Checks how a demuxer's comma-separated format name and a file's extension combine into the
 * container label shown to the user. The format name is split into clean tokens, the extension
 * picks among the labels that fit them, and a token's own label serves when the extension is
 * absent or disagrees.
 */
#include <gtest/gtest.h>

#include "media/MVFFmpegContainerDisplayName.h"

TEST(MVFFmpegContainerDisplayName, NameFollowsTheExtensionWhenTheContainerAgrees)
{
    struct Case {
        std::string formatName;
        std::string file;
        std::string expected;
    };
    // "ogg" with .opus gives OPUS but with .flac stays OGG, and a FLAC stream named .mp3 is still
    // FLAC. With no format name the upper-cased extension is used, or a dash when there is none.
    const Case cases[] = {
        {"mov,mp4,m4a,3gp,3g2,mj2", "/a/song.m4a", "M4A"},
        {"mov,mp4,m4a,3gp,3g2,mj2", "/a/song.mp4", "MP4"},
        {"mov,mp4,m4a,3gp,3g2,mj2", "/a/book.m4b", "M4B"},
        {"mov,mp4,m4a,3gp,3g2,mj2", "/a/clip.3gp", "3GP"},
        {"mov,mp4,m4a,3gp,3g2,mj2", "/a/noextension", "M4A"},
        {"matroska,webm", "/a/song.mka", "MKA"},
        {"matroska,webm", "/a/film.mkv", "MKV"},
        {"matroska,webm", "/a/film.webm", "WEBM"},
        {"matroska,webm", "/a/noextension", "WEBM"},
        {"ogg", "/a/song.opus", "OPUS"},
        {"ogg", "/a/song.flac", "OGG"},
        {"wav", "/a/take.wav", "WAV"},
        {"eac3", "/a/mix.ec3", "E-AC-3"},
        {"ac3", "/a/mix.ac3", "AC-3"},
        {"dts", "/a/mix.dtshd", "DTS-HD"},
        {"truehd", "/a/mix.thd", "TrueHD"},
        {"aiff", "/a/song.aif", "AIFF"},
        {"flac", "/a/mislabelled.mp3", "FLAC"},
        {"", "/a/song.Xyz", "XYZ"},
        {"", "/a/noextension", "—"},
        {" MP3 , mp3,", "/a/x", "MP3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVFFmpegResolvedContainerDisplayName(c.formatName, c.file), c.expected)
            << c.formatName << " " << c.file;
        EXPECT_EQ(MVFFmpegResolvedFormatDisplayName(c.formatName, c.file), c.expected);
    }
}

TEST(MVFFmpegContainerDisplayName, TokensAndLabels)
{
    // Tokens are trimmed and lower-cased; blanks and repeats are dropped, and the order of first
    // appearance stays.
    EXPECT_EQ(MVFFmpegContainerTokens(" Mov, mp4 ,,mov,\nM4A "), (std::vector<std::string>{"mov", "mp4", "m4a"}));
    EXPECT_TRUE(MVFFmpegContainerTokens("").empty());
    // An empty candidate matches nothing, so here "mp4" alone makes the result true.
    EXPECT_TRUE(MVFFmpegContainerTokensContainAny({"mov", "mp4"}, {"", "mp4"}));
    EXPECT_FALSE(MVFFmpegContainerTokensContainAny({"mov"}, {""}));
    EXPECT_FALSE(MVFFmpegContainerTokensContainAny({}, {"mov"}));
    EXPECT_EQ(MVFFmpegContainerDisplayLabelForToken(" DCA "), "DTS");
    EXPECT_EQ(MVFFmpegContainerDisplayLabelForToken("aifc"), "AIFF");
    EXPECT_EQ(MVFFmpegContainerDisplayLabelForToken("matroska"), "Matroska");
    EXPECT_EQ(MVFFmpegContainerDisplayLabelForToken("w64"), "W64");
    EXPECT_EQ(MVFFmpegContainerDisplayLabelForToken("  "), "");
    EXPECT_EQ(MVFFmpegUppercaseTechnicalLabel(" \tflac\n"), "FLAC");
}
