/*
 * Builds files with known cover pictures, reads the artwork back through the decoder class and
 * compares it byte for byte. FLAC files are assembled from one plain encode plus handmade metadata
 * blocks, which gives control over picture types, order and damaged lengths; MP3 and M4A covers
 * come from the ffmpeg command line. The remaining checks call the parsing helpers directly with
 * broken payloads. Finding no picture is a normal empty result, while a file that cannot be opened
 * is an error.
 */
#include <gtest/gtest.h>

#include <array>

#include "MVFileProbeTestSupport.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegEmbeddedArtwork.h"

using namespace MVProbeTest;

namespace {

std::optional<MVArtworkBytes> artworkOrFail(const std::filesystem::path& file)
{
    auto artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file);
    EXPECT_TRUE(artwork.ok()) << file << ": " << artwork.error().debugDescription();
    // An error also becomes an empty result here, but the line above has already failed the test,
    // so it cannot pass for a file without a picture.
    return artwork.ok() ? artwork.value() : std::nullopt;
}

// What the ffmpeg command line copies out of the file's picture stream.
Bytes ffmpegCopiedPicture(const std::filesystem::path& file, const std::filesystem::path& output)
{
    // Stream copy writes the stored picture without encoding it again, so its bytes can be
    // compared directly.
    makeMedia({"-i", file.string(), "-an", "-c:v", "copy", "-frames:v", "1", "-f", "image2", output.string()});
    return MVTest::readFileBytes(output);
}

std::string base64(const Bytes& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes make a 24-bit group that is read as four 6-bit digits; missing bytes count as
    // zero and show as '='. The single byte 0x4D gives digits 19 and 16, so "TQ==".
    for (size_t index = 0; index < bytes.size(); index += 3) {
        uint32_t group = uint32_t{bytes[index]} << 16;
        if (index + 1 < bytes.size()) {
            group |= uint32_t{bytes[index + 1]} << 8;
        }
        if (index + 2 < bytes.size()) {
            group |= bytes[index + 2];
        }
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += index + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += index + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

// Lengths and counts are 4-byte little-endian numbers. The vendor text is four characters long,
// which puts the comment count at offset 8 and the first comment's length at 12; the damage tests
// patch those offsets.
Bytes vorbisComments(const std::vector<std::string>& comments)
{
    Bytes body;
    const std::string vendor = "test";
    appendLE(body, vendor.size(), 4);
    body.insert(body.end(), vendor.begin(), vendor.end());
    appendLE(body, comments.size(), 4);
    for (const std::string& comment : comments) {
        appendLE(body, comment.size(), 4);
        body.insert(body.end(), comment.begin(), comment.end());
    }
    return body;
}

// Only borrows the bytes, so a view of a temporary must be used up within the same expression.
std::string_view view(const Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class MVFFmpegEmbeddedArtwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MVTest::makeTemporaryDirectory("artwork");
        m_back = makePNG(m_folder / "back.png", "blue");
        m_front = makePNG(m_folder / "front.png", "red");
        // The tests tell the pictures apart by their bytes, so identical ones would prove nothing
        // about which was chosen.
        ASSERT_NE(m_back, m_front);
        makeMedia({"-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "flac", (m_folder / "plain.flac").string()});
        m_plainFLAC = MVTest::readFileBytes(m_folder / "plain.flac");
    }

    // In a FLAC file block type 6 is a PICTURE and type 4 a Vorbis comment block.
    std::filesystem::path flac(const std::string& name, const std::vector<FLACBlock>& blocks)
    {
        const std::filesystem::path file = m_folder / name;
        MVTest::writeFileBytes(file, flacWithBlocks(m_plainFLAC, blocks));
        return file;
    }

    std::filesystem::path m_folder;
    Bytes m_back;
    Bytes m_front;
    Bytes m_plainFLAC;
};

} // namespace

TEST_F(MVFFmpegEmbeddedArtwork, FLACFrontCoverWinsOverAnEarlierPicture)
{
    // Picture type 3 is the front cover; 0 and 4 are other kinds. The later front cover replaces
    // the earlier picture.
    const auto both = flac("both.flac", {{6, pictureBody(0, m_back)}, {6, pictureBody(3, m_front)}});
    EXPECT_EQ(artworkOrFail(both), m_front);
    // Between two front covers the first one stays.
    const auto frontFirst = flac("front-first.flac", {{6, pictureBody(3, m_front)}, {6, pictureBody(3, m_back)}});
    EXPECT_EQ(artworkOrFail(frontFirst), m_front);
    // Without a front cover the first picture stays, whatever the types are.
    const auto onlyBack = flac("back.flac", {{6, pictureBody(4, m_back)}, {6, pictureBody(0, m_front)}});
    EXPECT_EQ(artworkOrFail(onlyBack), m_back);
    EXPECT_EQ(artworkOrFail(m_folder / "plain.flac"), std::nullopt);
}

TEST_F(MVFFmpegEmbeddedArtwork, FLACPictureCommentsAndCoverArt)
{
    const Bytes wrapped = pictureBody(0, m_front);
    // The lower-case name also checks that comment names are matched without regard to case.
    const auto blockPicture
        = flac("comment.flac", {{4, vorbisComments({"TITLE=x", "metadata_block_picture=" + base64(wrapped)})}});
    EXPECT_EQ(artworkOrFail(blockPicture), m_front); // the picture inside, not the whole structure

    // COVERART holds the image itself, with no picture structure around it.
    const auto coverArt = flac("coverart.flac", {{4, vorbisComments({"COVERART=" + base64(m_back)})}});
    EXPECT_EQ(artworkOrFail(coverArt), m_back);

    // A comment block counts as a front cover, so a later type-3 PICTURE is not reached.
    const auto commentFirst = flac(
        "comment-first.flac", {{4, vorbisComments({"COVERART=" + base64(m_back)})}, {6, pictureBody(3, m_front)}});
    EXPECT_EQ(artworkOrFail(commentFirst), m_back);
}

TEST_F(MVFFmpegEmbeddedArtwork, TruncatedPicturesAreIgnored)
{
    // A data length that runs past its block.
    const auto overlong = flac("overlong.flac", {{6, pictureBody(3, m_front, 100000)}});
    EXPECT_EQ(artworkOrFail(overlong), std::nullopt);
    // The broken picture claims to be a front cover, but it must not displace the good one already
    // found.
    const auto afterGood = flac("after-good.flac", {{6, pictureBody(0, m_back)}, {6, pictureBody(3, m_front, 100000)}});
    EXPECT_EQ(artworkOrFail(afterGood), m_back);

    // A file cut inside a PICTURE block: the walk stops there.
    Bytes cut = flacWithBlocks(m_plainFLAC, {{6, pictureBody(0, m_back)}, {6, pictureBody(3, m_front)}});
    // Adds up the 4-byte file marker, the 38-byte STREAMINFO block with its header, the first
    // picture with its 4-byte header, and then the next header with 20 bytes of its body. The
    // first picture stays whole and the front cover is cut.
    cut.resize(4 + 38 + 4 + pictureBody(0, m_back).size() + 4 + 20);
    // This helper has no way to report an error, so a missing file looks the same as one without a
    // picture.
    EXPECT_EQ(MVFFmpegFLACFallbackArtworkDataForURL(m_folder / "missing.flac"), std::nullopt);
    MVTest::writeFileBytes(m_folder / "cut.flac", cut);
    EXPECT_EQ(MVFFmpegFLACFallbackArtworkDataForURL(m_folder / "cut.flac"), m_back);

    // Lengths near the 32-bit limit are checked without wrapping.
    Bytes hostile = pictureBody(3, m_front);
    for (size_t at : {size_t{4}}) {
        // Sets the length at offset 4, the one for the MIME type, to 0xFFFFFFFF; added to an
        // offset in 32 bits it would wrap to a small number.
        hostile[at] = hostile[at + 1] = hostile[at + 2] = hostile[at + 3] = 0xFF;
    }
    EXPECT_EQ(MVFFmpegFLACImageDataFromPicturePayload(view(hostile), nullptr), std::nullopt);
    // A picture structure has eight 4-byte fields, 32 bytes even when its texts and image are
    // empty, so 31 is one too few.
    EXPECT_EQ(MVFFmpegFLACImageDataFromPicturePayload(view(Bytes(31, 0)), nullptr), std::nullopt);
    // A well-formed structure with no image bytes counts as no picture.
    EXPECT_EQ(MVFFmpegFLACImageDataFromPicturePayload(view(pictureBody(3, {})), nullptr), std::nullopt);

    Bytes manyComments = vorbisComments({"COVERART=" + base64(m_back)});
    manyComments[4 + 4] = 0xFF; // the comment count, far beyond what is there
    // Together with the line above this turns the count of 1 into 0xFF0000FF, so reading has to
    // stop at the end of the block and not at the count.
    manyComments[4 + 4 + 3] = 0xFF;
    EXPECT_EQ(MVFFmpegFLACArtworkDataFromVorbisCommentBlock(view(manyComments)), m_back); // what is there is read
    Bytes longComment = vorbisComments({"COVERART=" + base64(m_back)});
    // Offset 15 is the highest byte of the first comment's length, which so becomes more than two
    // thousand million.
    longComment[4 + 4 + 4 + 3] = 0x7F; // the comment's length runs past the block
    EXPECT_EQ(MVFFmpegFLACArtworkDataFromVorbisCommentBlock(view(longComment)), std::nullopt);
}

TEST_F(MVFFmpegEmbeddedArtwork, AttachedPicturesOfMP3AndM4A)
{
    const std::string sine = "sine=duration=0.5";
    const std::string cover = (m_folder / "front.png").string();
    // The MP3 cover gets its picture type from the comment text, while the M4A one is marked by
    // its stream disposition.
    makeMedia({"-f", "lavfi", "-i", sine, "-i", cover, "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
        "-id3v2_version", "3", "-metadata:s:v", "comment=Cover (front)", (m_folder / "a.mp3").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-i", cover, "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "copy",
        "-disposition:v", "attached_pic", (m_folder / "a.m4a").string()});
    for (const char* name : {"a.mp3", "a.m4a"}) {
        SCOPED_TRACE(name);
        const auto artwork = artworkOrFail(m_folder / name);
        ASSERT_TRUE(artwork);
        // Checked against ffmpeg's own copy first and then against the original PNG, so a
        // difference shows whether the file or the reader changed the picture.
        EXPECT_EQ(*artwork, ffmpegCopiedPicture(m_folder / name, m_folder / (std::string(name) + ".png")));
        EXPECT_EQ(*artwork, m_front);
    }
}

TEST_F(MVFFmpegEmbeddedArtwork, FilesWithoutPicturesGiveNoneAndNoError)
{
    WaveSpec spec;
    writeWave(m_folder / "a.wav", spec);
    EXPECT_EQ(artworkOrFail(m_folder / "a.wav"), std::nullopt);
    // A bare 14-byte MIDI header that declares no tracks: there is nothing to play in it, yet
    // asking for artwork must still give none rather than an error.
    MVTest::writeFileBytes(m_folder / "a.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 1, 0xE0});
    EXPECT_EQ(artworkOrFail(m_folder / "a.mid"), std::nullopt);

    const auto missing = MVFFmpegDecoder::embeddedArtworkDataForURL(m_folder / "missing.flac");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, "com.morvane.ffmpeg");
    EXPECT_TRUE(missing.error().localizedDescription.starts_with("FFmpeg 无法打开这个文件。"));
}

TEST(MVFFmpegEmbeddedArtworkRules, PreferenceAndBase64)
{
    // Starts at a value that is no picture type, so the write of 0 can be seen.
    int64_t type = -7;
    const MVArtworkBytes first = {1};
    const MVArtworkBytes second = {2};
    EXPECT_EQ(MVFFmpegFLACPreferredArtworkData(std::nullopt, -1, first, 0, &type), first);
    EXPECT_EQ(type, 0);
    // Type 4 is not a front cover, so it does not replace the picture already held; type 3 on the
    // next line does.
    EXPECT_EQ(MVFFmpegFLACPreferredArtworkData(first, 0, second, 4, &type), first);
    EXPECT_EQ(MVFFmpegFLACPreferredArtworkData(first, 0, second, 3, &type), second);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(MVFFmpegFLACPreferredArtworkData(first, 3, second, 3, &type), first);
    // An empty candidate is passed over even though it claims to be a front cover.
    EXPECT_EQ(MVFFmpegFLACPreferredArtworkData(first, 0, MVArtworkBytes{}, 3, &type), first);

    // The line break and the asterisk are skipped, which leaves "aGVsbG8=" to decode.
    EXPECT_EQ(MVFFmpegBase64DecodedIgnoringUnknownCharacters("aGVs\nbG8*="), (MVArtworkBytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(MVFFmpegFLACImageDataFromBase64PictureString("  ", nullptr), std::nullopt);
    // FLAC block numbers put the highest byte first, unlike the little-endian lengths inside
    // Vorbis comments.
    EXPECT_EQ(MVFFmpegBigEndianUInt32(std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}.data()), 0x12345678u);
}
