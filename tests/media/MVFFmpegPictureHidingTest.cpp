// Attached pictures FFmpeg would copy into memory at every open of a FLAC or MP4 file are shown
// to it as free space: the readers that never use them read none, the probe and the artwork
// reader only what fits in one cover's bound, and every field they report stays FFmpeg's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "MVFileProbeTestSupport.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVFFmpegOggPictureHiding.h"
#include "media/MVFFmpegPictureHiding.h"
#include "platform/MVFileDescriptor.h"

using namespace MVProbeTest;

namespace {

// A real PNG with zeros after its end (decoders stop at its end chunk), `size` bytes in all.
Bytes paddedPNG(const Bytes& png, size_t size)
{
    Bytes padded = png;
    padded.resize(size, 0);
    return padded;
}

std::vector<MVFFmpegBytePatch> patchesFor(const std::filesystem::path& file, size_t budget)
{
    const MVFileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(descriptor.valid()) << file;
    return MVFFmpegPatchesHidingAttachedPictures(descriptor.get(), budget);
}

// Bytes FFmpeg read through our inputs while `work` ran.
template <typename Work> uint64_t bytesReadBy(Work&& work)
{
    const uint64_t before = MVFFmpegInputBytesRead();
    work();
    return MVFFmpegInputBytesRead() - before;
}

// Decodes the whole file in stereo as the player does; `frames` gets the frames decoded.
void decodeWhole(const std::string& file, uint64_t* frames)
{
    *frames = 0;
    MVResult<std::unique_ptr<MVFFmpegDecoder>> decoder = MVFFmpegDecoder::create(file,
        MVAudioDecodeContract::create(MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex, {"L", "R"}, {},
            MVAudioDownmixPolicyResamplerLayout, false));
    ASSERT_TRUE(decoder.ok()) << decoder.error().debugDescription();
    while (!decoder.value()->isAtEndOfStream()) {
        auto chunk = decoder.value()->decodeNextChunk();
        ASSERT_TRUE(chunk.ok()) << chunk.error().debugDescription();
        *frames += chunk.value()->frameCount();
    }
}

// A tag of ffprobe's output, whatever the case of its name ("" when absent).
std::string ffprobeTag(const nlohmann::json& tags, const std::string& name)
{
    if (!tags.is_object()) {
        return "";
    }
    for (const auto& [key, value] : tags.items()) {
        std::string lower = key;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == name && value.is_string()) {
            return value.get<std::string>();
        }
    }
    return "";
}

// The probe's fields against ffprobe, which reads the file with every picture in it.
void expectProbeMatchesFFprobe(const std::filesystem::path& file, const MVFFmpegAudioFileInfo& info)
{
    const nlohmann::json reference = ffprobe(file);
    ASSERT_TRUE(reference.is_object());
    const nlohmann::json& format = reference["format"];
    const nlohmann::json* audio = nullptr;
    for (const nlohmann::json& stream : reference["streams"]) {
        if (stream["codec_type"] == "audio") {
            audio = &stream;
        }
    }
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(info.codecName(), (*audio)["codec_name"].get<std::string>());
    EXPECT_EQ(info.sampleRate(), std::stoll((*audio)["sample_rate"].get<std::string>()));
    EXPECT_EQ(info.channelCount(), (*audio)["channels"].get<int64_t>());
    EXPECT_EQ(info.formatName(), format["format_name"].get<std::string>());
    const double duration = std::stod(
        audio->contains("duration") ? (*audio)["duration"].get<std::string>() : format["duration"].get<std::string>());
    EXPECT_NEAR(info.duration(), duration, 0.001);
    // ffprobe's bit rate is the container's, from the size of the whole file.
    const int64_t bitRate = std::stoll(
        audio->contains("bit_rate") ? (*audio)["bit_rate"].get<std::string>() : format["bit_rate"].get<std::string>());
    EXPECT_EQ(info.bitRate(), bitRate);
    // Ogg keeps its comments with the stream.
    nlohmann::json tags = format.value("tags", nlohmann::json::object());
    if (tags.empty()) {
        tags = audio->value("tags", nlohmann::json::object());
    }
    EXPECT_EQ(info.displayName(), ffprobeTag(tags, "title"));
    ASSERT_TRUE(info.artist());
    EXPECT_EQ(*info.artist(), ffprobeTag(tags, "artist"));
}

class MVFFmpegPictureHiding : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MVTest::makeTemporaryDirectory("picture-hiding");
        m_png = makePNG(m_folder / "cover.png", "red");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path m_folder;
    Bytes m_png;
};

} // namespace

TEST_F(MVFFmpegPictureHiding, BigFLACPicturesAreNeitherReadNorHeldAndTheProbeStaysFFmpegs)
{
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-metadata", "title=Pictured",
        "-metadata", "artist=Someone", "-c:a", "flac", (m_folder / "plain.flac").string()});
    // Eight 3 MB pictures, the last one the front cover: more than one cover's bound in all.
    constexpr size_t kPictureBytes = 3 << 20;
    std::vector<FLACBlock> pictures;
    for (int index = 0; index < 8; ++index) {
        pictures.push_back({6, pictureBody(index == 7 ? 3 : 0, paddedPNG(m_png, kPictureBytes))});
    }
    const auto file = m_folder / "pictures.flac";
    MVTest::writeFileBytes(file, flacWithBlocks(MVTest::readFileBytes(m_folder / "plain.flac"), pictures));
    ASSERT_GT(std::filesystem::file_size(file), MVFFmpegDescribedPictureByteBudget + 4 * kPictureBytes / 3);

    // The probe sees only the pictures that fit in one cover's bound, and reports what ffprobe does.
    MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> info = std::shared_ptr<const MVFFmpegAudioFileInfo>();
    const uint64_t probed = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(file); });
    ASSERT_TRUE(info.ok()) << info.error().debugDescription();
    EXPECT_LE(probed, MVFFmpegDescribedPictureByteBudget + (1 << 20));
    expectProbeMatchesFFprobe(file, *info.value());

    // A reader of sound alone reads none of them, and its container holds none.
    MVAVFormatContextHandle container;
    const uint64_t opened = bytesReadBy([&] {
        ASSERT_GE(MVFFmpegOpenLocalFileInput(file, container), 0);
        ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
    });
    EXPECT_LT(opened, 1u << 20);
    EXPECT_EQ(container->nb_streams, 1u);
    EXPECT_EQ(MVFFmpegAttachedPictureByteCount(container.get()), 0u);
    container.reset();

    // The decoder plays all of the audio without reading a picture.
    uint64_t frames = 0;
    const uint64_t decoded = bytesReadBy([&] { decodeWhole(file, &frames); });
    EXPECT_NEAR(static_cast<double>(frames), 48000.0, 100.0);
    EXPECT_LT(decoded, 1u << 20);

    // The artwork is still the front cover, read from the blocks one at a time.
    const auto artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file);
    ASSERT_TRUE(artwork.ok());
    ASSERT_TRUE(artwork.value());
    EXPECT_EQ(artwork.value()->size(), kPictureBytes);
}

TEST_F(MVFFmpegPictureHiding, FLACPictureBlocksReadAsPaddingInPlace)
{
    // fLaC, a STREAMINFO, a 40-byte picture, a 30-byte picture flagged as the last block.
    auto build = [](const Bytes& prefix) {
        Bytes file = prefix;
        file.insert(file.end(), {'f', 'L', 'a', 'C', 0x00, 0, 0, 34});
        file.resize(file.size() + 34, 0);
        file.insert(file.end(), {0x06, 0, 0, 40});
        file.resize(file.size() + 40, 0);
        file.insert(file.end(), {0x86, 0, 0, 30});
        file.resize(file.size() + 30 + 100, 0);
        return file;
    };
    const auto plain = m_folder / "blocks.flac";
    MVTest::writeFileBytes(plain, build({}));
    struct Case {
        size_t budget;
        std::vector<std::pair<int64_t, uint8_t>> expected;
    };
    for (const Case& test :
        {Case{0, {{42, 0x01}, {86, 0x81}}}, Case{40, {{86, 0x81}}}, Case{39, {{42, 0x01}}}, Case{70, {}}}) {
        const std::vector<MVFFmpegBytePatch> patches = patchesFor(plain, test.budget);
        ASSERT_EQ(patches.size(), test.expected.size()) << "budget " << test.budget;
        for (size_t index = 0; index < patches.size(); ++index) {
            EXPECT_EQ(patches[index].offset, test.expected[index].first);
            EXPECT_EQ(patches[index].bytes, std::string(1, static_cast<char>(test.expected[index].second)));
        }
    }
    // After an ID3v2 tag (10-byte header, 20 bytes of tag) the blocks move with the stream.
    const auto tagged = m_folder / "tagged.flac";
    Bytes tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    tag.resize(30, 0);
    MVTest::writeFileBytes(tagged, build(tag));
    const std::vector<MVFFmpegBytePatch> moved = patchesFor(tagged, 0);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].offset, 72);
    // A file that is neither FLAC nor MP4, and one whose block runs past its end, get none or
    // what was found before it.
    const auto other = m_folder / "other.bin";
    MVTest::writeFileBytes(other, Bytes(200, 0x55));
    EXPECT_TRUE(patchesFor(other, 0).empty());
    Bytes cut = build({});
    cut.resize(60);
    const auto truncated = m_folder / "cut.flac";
    MVTest::writeFileBytes(truncated, cut);
    EXPECT_EQ(patchesFor(truncated, 0).size(), 1u);

    // The patches land wherever a read falls.
    const std::vector<MVFFmpegBytePatch> patches = {{10, "abc"}};
    uint8_t buffer[4] = {'-', '-', '-', '-'};
    MVFFmpegApplyBytePatches(patches, 11, buffer, sizeof buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "bc--");
    MVFFmpegApplyBytePatches(patches, 7, buffer, sizeof buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "bc-a");
}

TEST_F(MVFFmpegPictureHiding, BigM4ACoversAreNeitherReadNorHeldAndSmallOnesStillShow)
{
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-metadata", "title=Covered",
        "-metadata", "artist=Someone", "-c:a", "aac", (m_folder / "plain.m4a").string()});
    const Bytes small = makePNG(m_folder / "small.png", "blue");
    const size_t bigBytes = MVFFmpegArtworkMaximumBytes + (4 << 20);
    MVTest::writeFileBytes(m_folder / "big.png", paddedPNG(m_png, bigBytes));
    // One "covr" item holding the pictures in the order given, as ffmpeg writes them.
    auto m4a = [&](const std::string& name, const std::vector<std::string>& covers) {
        std::vector<std::string> arguments = {"-i", (m_folder / "plain.m4a").string()};
        for (const std::string& cover : covers) {
            arguments.insert(arguments.end(), {"-f", "image2", "-i", (m_folder / cover).string()});
        }
        arguments.insert(arguments.end(), {"-map", "0"});
        for (size_t index = 0; index < covers.size(); ++index) {
            arguments.insert(arguments.end(),
                {"-map", std::to_string(index + 1), "-disposition:v:" + std::to_string(index), "attached_pic"});
        }
        arguments.insert(arguments.end(), {"-c", "copy", (m_folder / name).string()});
        makeMedia(arguments);
        return m_folder / name;
    };
    struct Case {
        std::vector<std::string> covers;
        std::optional<Bytes> artwork;
    };
    for (const Case& test : {Case{{"big.png"}, std::nullopt}, Case{{"small.png", "big.png"}, small},
             Case{{"big.png", "small.png"}, small}, Case{{"big.png", "small.png", "big.png"}, small}}) {
        std::string name;
        for (const std::string& cover : test.covers) {
            name += cover.substr(0, cover.find('.')) + "-";
        }
        SCOPED_TRACE(name);
        const auto file = m4a(name + ".m4a", test.covers);
        ASSERT_GT(std::filesystem::file_size(file), bigBytes);

        MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> info = std::shared_ptr<const MVFFmpegAudioFileInfo>();
        const uint64_t probed = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(file); });
        ASSERT_TRUE(info.ok()) << info.error().debugDescription();
        EXPECT_LT(probed, 1u << 20);
        expectProbeMatchesFFprobe(file, *info.value());

        MVResult<std::optional<MVArtworkBytes>> artwork = std::optional<MVArtworkBytes>();
        const uint64_t read = bytesReadBy([&] { artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file); });
        ASSERT_TRUE(artwork.ok()) << artwork.error().debugDescription();
        EXPECT_EQ(artwork.value(), test.artwork);
        EXPECT_LT(read, 1u << 20);

        // A reader of sound alone holds no cover at all; the audio reads as before.
        MVAVFormatContextHandle container;
        ASSERT_GE(MVFFmpegOpenLocalFileInput(file, container), 0);
        ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
        EXPECT_EQ(container->nb_streams, 1u);
        EXPECT_EQ(MVFFmpegAttachedPictureByteCount(container.get()), 0u);
    }
}

namespace {

// An ID3v2 tag of `version` (3: plain frame sizes, 4: sizes as four 7-bit bytes) holding APIC
// frames with these PNG images.
Bytes id3WithPictures(int version, const std::vector<Bytes>& images)
{
    auto size = [&](Bytes& bytes, size_t value, bool safe) {
        for (int index = 3; index >= 0; --index) {
            bytes.push_back(static_cast<uint8_t>(safe ? (value >> (7 * index)) & 0x7F : value >> (8 * index)));
        }
    };
    Bytes body;
    for (const Bytes& image : images) {
        Bytes payload = {0};
        for (const char c : std::string("image/png")) {
            payload.push_back(static_cast<uint8_t>(c));
        }
        payload.insert(payload.end(), {0, 3, 0});
        payload.insert(payload.end(), image.begin(), image.end());
        body.insert(body.end(), {'A', 'P', 'I', 'C'});
        size(body, payload.size(), version == 4);
        body.insert(body.end(), {0, 0});
        body.insert(body.end(), payload.begin(), payload.end());
    }
    Bytes tag = {'I', 'D', '3', static_cast<uint8_t>(version), 0, 0};
    size(tag, body.size(), true);
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

} // namespace

TEST_F(MVFFmpegPictureHiding, BigID3PicturesAreNeitherReadNorHeldAndSmallOnesStillShow)
{
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-metadata", "title=Tagged",
        "-metadata", "artist=Someone", "-id3v2_version", "3", "-c:a", "libmp3lame", (m_folder / "plain.mp3").string()});
    const Bytes plain = MVTest::readFileBytes(m_folder / "plain.mp3");
    const Bytes small = makePNG(m_folder / "small.png", "blue");
    const Bytes big = paddedPNG(m_png, MVFFmpegArtworkMaximumBytes + (4 << 20));
    struct Case {
        int version;
        std::vector<Bytes> images;
        std::optional<Bytes> artwork;
    };
    int number = 0;
    for (const Case& test :
        {Case{3, {big}, std::nullopt}, Case{4, {big, small}, small}, Case{3, {small, big}, small}}) {
        SCOPED_TRACE(number);
        // The picture tag goes in front of the tag ffmpeg wrote (FFmpeg reads one after the other).
        Bytes bytes = id3WithPictures(test.version, test.images);
        bytes.insert(bytes.end(), plain.begin(), plain.end());
        const auto file = m_folder / ("pictures-" + std::to_string(number++) + ".mp3");
        MVTest::writeFileBytes(file, bytes);

        MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> info = std::shared_ptr<const MVFFmpegAudioFileInfo>();
        const uint64_t probed = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(file); });
        ASSERT_TRUE(info.ok()) << info.error().debugDescription();
        EXPECT_LT(probed, 1u << 20);
        expectProbeMatchesFFprobe(file, *info.value());

        MVResult<std::optional<MVArtworkBytes>> artwork = std::optional<MVArtworkBytes>();
        const uint64_t read = bytesReadBy([&] { artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file); });
        ASSERT_TRUE(artwork.ok()) << artwork.error().debugDescription();
        EXPECT_EQ(artwork.value(), test.artwork);
        EXPECT_LT(read, 1u << 20);

        MVAVFormatContextHandle container;
        ASSERT_GE(MVFFmpegOpenLocalFileInput(file, container), 0);
        ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
        EXPECT_EQ(container->nb_streams, 1u);
        EXPECT_EQ(MVFFmpegAttachedPictureByteCount(container.get()), 0u);
    }
}

TEST_F(MVFFmpegPictureHiding, BigMatroskaAttachmentsAreNeitherReadNorHeldAndSmallOnesStillShow)
{
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "libvorbis",
        (m_folder / "plain.ogg").string()});
    const Bytes small = makePNG(m_folder / "small.png", "blue");
    MVTest::writeFileBytes(m_folder / "big.png", paddedPNG(m_png, MVFFmpegArtworkMaximumBytes + (4 << 20)));
    struct Case {
        std::vector<std::string> attachments;
        std::optional<Bytes> artwork;
    };
    int number = 0;
    for (const Case& test : {Case{{"big.png"}, std::nullopt}, Case{{"big.png", "small.png"}, small},
             Case{{"small.png", "big.png"}, small}}) {
        SCOPED_TRACE(number);
        const auto file = m_folder / ("attached-" + std::to_string(number++) + ".mka");
        std::vector<std::string> arguments
            = {"-i", (m_folder / "plain.ogg").string(), "-metadata", "title=Attached", "-metadata", "artist=Someone"};
        for (size_t index = 0; index < test.attachments.size(); ++index) {
            arguments.insert(arguments.end(),
                {"-attach", (m_folder / test.attachments[index]).string(), "-metadata:s:t:" + std::to_string(index),
                    "mimetype=image/png"});
        }
        arguments.insert(arguments.end(), {"-c", "copy", file.string()});
        makeMedia(arguments);

        MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> info = std::shared_ptr<const MVFFmpegAudioFileInfo>();
        const uint64_t probed = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(file); });
        ASSERT_TRUE(info.ok()) << info.error().debugDescription();
        EXPECT_LT(probed, 1u << 20);
        expectProbeMatchesFFprobe(file, *info.value());

        MVResult<std::optional<MVArtworkBytes>> artwork = std::optional<MVArtworkBytes>();
        const uint64_t read = bytesReadBy([&] { artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file); });
        ASSERT_TRUE(artwork.ok()) << artwork.error().debugDescription();
        EXPECT_EQ(artwork.value(), test.artwork);
        EXPECT_LT(read, 1u << 20);

        MVAVFormatContextHandle container;
        ASSERT_GE(MVFFmpegOpenLocalFileInput(file, container), 0);
        ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
        EXPECT_EQ(container->nb_streams, 1u);
    }
}

namespace {

// `text` in an ID3v2 text encoding: 0 Latin-1, 1 UTF-16 with a byte-order mark, 2 UTF-16 big
// endian, 3 UTF-8.
Bytes encodedText(const std::u32string& text, int encoding)
{
    Bytes bytes = {static_cast<uint8_t>(encoding)};
    if (encoding == 1) {
        bytes.insert(bytes.end(), {0xFF, 0xFE});
    }
    for (const char32_t c : text) {
        if (encoding == 0) {
            bytes.push_back(static_cast<uint8_t>(c));
        } else if (encoding == 1) {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
        } else if (encoding == 2) {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
        } else if (c < 0x80) {
            bytes.push_back(static_cast<uint8_t>(c));
        } else if (c < 0x800) {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(0xC0 | (c >> 6)), static_cast<uint8_t>(0x80 | (c & 0x3F))});
        } else {
            bytes.insert(bytes.end(),
                {static_cast<uint8_t>(0xE0 | (c >> 12)), static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<uint8_t>(0x80 | (c & 0x3F))});
        }
    }
    return bytes;
}

// A comment frame's payload: encoding, language, an empty description, then `text`.
Bytes commentPayload(const std::u32string& text, int encoding)
{
    Bytes bytes = {static_cast<uint8_t>(encoding), 'e', 'n', 'g'};
    const Bytes description = encodedText(U"", encoding);
    bytes.insert(bytes.end(), description.begin() + 1, description.end());
    bytes.insert(bytes.end(), encoding == 1 ? 2 : 1, 0);
    const Bytes body = encodedText(text, encoding);
    bytes.insert(bytes.end(), body.begin() + 1, body.end());
    return bytes;
}

std::string utf8(const std::u32string& text)
{
    const Bytes bytes = encodedText(text, 3);
    return std::string(bytes.begin() + 1, bytes.end());
}

// An ID3v2 tag of `version` (2: three-letter names, 3: plain sizes, 4: sizes as four 7-bit
// bytes, or plain ones as some encoders write them: `plainSizes`) holding these frames.
Bytes id3WithFrames(int version, const std::vector<std::pair<std::string, Bytes>>& frames, bool plainSizes = false)
{
    auto size = [&](Bytes& bytes, size_t value, bool safe, int count) {
        for (int index = count - 1; index >= 0; --index) {
            bytes.push_back(static_cast<uint8_t>(safe ? (value >> (7 * index)) & 0x7F : value >> (8 * index)));
        }
    };
    Bytes body;
    for (const auto& [name, payload] : frames) {
        body.insert(body.end(), name.begin(), name.end());
        size(body, payload.size(), version == 4 && !plainSizes, version == 2 ? 3 : 4);
        if (version != 2) {
            body.insert(body.end(), {0, 0});
        }
        body.insert(body.end(), payload.begin(), payload.end());
    }
    Bytes tag = {'I', 'D', '3', static_cast<uint8_t>(version), 0, 0};
    size(tag, body.size(), true, 4);
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

} // namespace

TEST_F(MVFFmpegPictureHiding, LongID3TextFramesAreReadOnlyAsFarAsTheirBoundedText)
{
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-id3v2_version", "0", "-c:a",
        "libmp3lame", (m_folder / "plain.mp3").string()});
    const Bytes plain = MVTest::readFileBytes(m_folder / "plain.mp3");
    // 1 MB (or more) each: far past the bound of tag text, the same text in every encoding.
    auto repeated = [](const std::u32string& start, const std::u32string& part, size_t count) {
        std::u32string text = start;
        for (size_t index = 0; index < count; ++index) {
            text += part;
        }
        return text;
    };
    const std::u32string latinTitle = repeated(U"Huge title ", U"café nocturne ", 80000);
    const std::u32string wideTitle = repeated(U"Ω ", U"夜の運転 ", 120000);
    const std::u32string artist = repeated(U"", U"Ärtist ", 160000);
    struct Case {
        int version;
        int encoding;
        std::u32string title;
        bool plainSizes = false;
    };
    int number = 0;
    for (const Case& test : {Case{3, 0, latinTitle}, Case{3, 1, wideTitle}, Case{4, 3, wideTitle},
             Case{4, 1, latinTitle}, Case{4, 0, latinTitle, true}, Case{2, 0, latinTitle}}) {
        SCOPED_TRACE(number);
        const bool short3 = test.version == 2;
        const Bytes tag = id3WithFrames(test.version,
            {{short3 ? "TT2" : "TIT2", encodedText(test.title, test.encoding)},
                {short3 ? "COM" : "COMM", commentPayload(artist, test.encoding)},
                {short3 ? "TP1" : "TPE1", encodedText(artist, test.encoding)},
                {short3 ? "TAL" : "TALB", encodedText(U"Short album", test.encoding)}},
            test.plainSizes);
        Bytes bytes = tag;
        bytes.insert(bytes.end(), plain.begin(), plain.end());
        const auto file = m_folder / ("texts-" + std::to_string(number++) + ".mp3");
        MVTest::writeFileBytes(file, bytes);
        ASSERT_GT(tag.size(), 2u << 20);

        // The probe reads the start of each frame and reports the title and artist cut to the bound,
        // as it did from the whole text.
        MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> info = std::shared_ptr<const MVFFmpegAudioFileInfo>();
        const uint64_t probed = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(file); });
        ASSERT_TRUE(info.ok()) << info.error().debugDescription();
        EXPECT_LT(probed, 1u << 19);
        const std::string title = utf8(test.title);
        EXPECT_EQ(
            info.value()->displayName(), MVFFmpegMetadataTextPrefix(title, MVFFmpegMetadataTextMaximumCharacters));
        ASSERT_TRUE(info.value()->artist());
        EXPECT_EQ(
            *info.value()->artist(), MVFFmpegMetadataTextPrefix(utf8(artist), MVFFmpegMetadataTextMaximumCharacters));

        // A reader of sound reads as little, and the frames after the long ones still read.
        MVAVFormatContextHandle container;
        const uint64_t opened = bytesReadBy([&] {
            ASSERT_GE(MVFFmpegOpenLocalFileInput(file, container), 0);
            ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
        });
        EXPECT_LT(opened, 1u << 19);
        const AVDictionaryEntry* album = av_dict_get(container->metadata, "album", nullptr, 0);
        ASSERT_NE(album, nullptr);
        EXPECT_STREQ(album->value, "Short album");
        const AVDictionaryEntry* cut = av_dict_get(container->metadata, "title", nullptr, 0);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(title.compare(0, std::strlen(cut->value), cut->value), 0);
        EXPECT_GT(std::strlen(cut->value), MVFFmpegMetadataTextMaximumBytes - 4);
    }
}

namespace {

Bytes latin1(const std::string& text, bool terminated = true)
{
    Bytes bytes(text.begin(), text.end());
    if (terminated) {
        bytes.push_back(0);
    }
    return bytes;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// A chapter frame: its identifier, 0–1.5 s, no byte offsets, then these frames with plain sizes.
Bytes chapterPayload(const std::vector<std::pair<std::string, Bytes>>& frames)
{
    Bytes bytes = latin1("chapter-1");
    appendBE(bytes, 0, 4);
    appendBE(bytes, 1500, 4);
    appendBE(bytes, 0xFFFFFFFF, 4);
    appendBE(bytes, 0xFFFFFFFF, 4);
    for (const auto& [name, payload] : frames) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        appendBE(bytes, payload.size(), 4);
        bytes.insert(bytes.end(), {0, 0});
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    return bytes;
}

} // namespace

TEST_F(MVFFmpegPictureHiding, LongID3FramesOfOtherKindsCostNothingAndTheTagStillReads)
{
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-id3v2_version", "0", "-c:a",
        "libmp3lame", (m_folder / "plain.mp3").string()});
    const Bytes plain = MVTest::readFileBytes(m_folder / "plain.mp3");
    const Bytes blob(3 << 20, 0x5A);
    std::u32string longTitle = U"Chapter ";
    for (int index = 0; index < 200000; ++index) {
        longTitle += U"nocturne ";
    }
    const Bytes object = joined({{0}, latin1("application/octet-stream"), latin1("blob.bin"), latin1("blob"), blob});
    struct Case {
        std::string label;
        int version;
        std::string name;
        Bytes payload;
    };
    const std::vector<Case> cases = {
        {"general object", 3, "GEOB", object},
        {"general object v2.2", 2, "GEO", object},
        {"private data", 4, "PRIV", joined({latin1("owner@example.com"), blob})},
        {"private data v2.3", 3, "PRIV", joined({latin1("owner@example.com"), blob})},
        {"chapter with a long title", 4, "CHAP",
            chapterPayload({{"TIT2", encodedText(longTitle, 0)}, {"TIT3", encodedText(U"Sub", 0)}})},
        {"chapter with a big picture", 3, "CHAP", chapterPayload({{"TIT2", encodedText(U"Short", 0)}, {"APIC", blob}})},
        {"table of contents", 3, "CTOC", joined({latin1("toc"), {0x03, 1}, latin1("chapter-1"), blob})},
        {"unknown frame", 4, "ZZZZ", blob},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const bool short3 = test.version == 2;
        Bytes bytes = id3WithFrames(test.version,
            {{short3 ? "TT2" : "TIT2", encodedText(U"Framed", 0)}, {test.name, test.payload},
                {short3 ? "TP1" : "TPE1", encodedText(U"Someone", 0)},
                {short3 ? "TAL" : "TALB", encodedText(U"Short album", 0)}});
        bytes.insert(bytes.end(), plain.begin(), plain.end());
        const auto file = m_folder / (test.name + "-" + std::to_string(test.version) + ".mp3");
        MVTest::writeFileBytes(file, bytes);

        MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> info = std::shared_ptr<const MVFFmpegAudioFileInfo>();
        const uint64_t probed = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(file); });
        ASSERT_TRUE(info.ok()) << info.error().debugDescription();
        EXPECT_LT(probed, 1u << 19);
        expectProbeMatchesFFprobe(file, *info.value());

        MVAVFormatContextHandle container;
        const uint64_t opened = bytesReadBy([&] {
            ASSERT_GE(MVFFmpegOpenLocalFileInput(file, container), 0);
            ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
        });
        EXPECT_LT(opened, 1u << 19);
        const AVDictionaryEntry* album = av_dict_get(container->metadata, "album", nullptr, 0);
        ASSERT_NE(album, nullptr);
        EXPECT_STREQ(album->value, "Short album");

        // A chapter stays one, as ffprobe lists it, its long title cut to its start.
        const MVTest::ProcessResult listed
            = MVTest::runProcess({"ffprobe", "-v", "error", "-print_format", "json", "-show_chapters", file.string()});
        const nlohmann::json chapters = nlohmann::json::parse(listed.standardOutput, nullptr, false)["chapters"];
        ASSERT_TRUE(chapters.is_array());
        ASSERT_EQ(container->nb_chapters, chapters.size());
        EXPECT_EQ(container->nb_chapters, test.name == "CHAP" ? 1u : 0u);
        for (unsigned int index = 0; index < container->nb_chapters; ++index) {
            const AVChapter* chapter = container->chapters[index];
            EXPECT_EQ(chapter->start, chapters[index]["start"].get<int64_t>());
            EXPECT_EQ(chapter->end, chapters[index]["end"].get<int64_t>());
            const std::string expected = ffprobeTag(chapters[index].value("tags", nlohmann::json::object()), "title");
            const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(expected.compare(0, std::strlen(title->value), title->value), 0);
            EXPECT_GE(std::strlen(title->value), std::min<size_t>(expected.size(), MVFFmpegMetadataTextMaximumBytes));
        }
    }
}

TEST_F(MVFFmpegPictureHiding, AValueAfterADescriptionTooLongToReadIsKept)
{
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-id3v2_version", "0", "-c:a",
        "libmp3lame", (m_folder / "plain.mp3").string()});
    const Bytes plain = MVTest::readFileBytes(m_folder / "plain.mp3");
    std::u32string description = U"Described ";
    for (int index = 0; index < 30000; ++index) {
        description += U"élan 夜 ";
    }
    std::u32string longValue = U"Value ";
    for (int index = 0; index < 200000; ++index) {
        longValue += U"end ";
    }
    struct Case {
        int version;
        std::string name;
        int encoding;
        std::u32string value;
    };
    int number = 0;
    for (const Case& test : {Case{3, "TXXX", 3, U"kept value"}, Case{4, "TXXX", 1, U"kept value"},
             Case{3, "COMM", 1, U"kept comment"}, Case{4, "COMM", 3, longValue}, Case{2, "COM", 0, U"kept comment"},
             Case{4, "USLT", 2, U"kept lyrics"}, Case{2, "TXX", 1, longValue}}) {
        SCOPED_TRACE(number);
        const bool described = test.name.front() == 'T';
        // Encoding, language for comments and lyrics, the description ended, then the value.
        const std::u32string shownDescription = test.encoding == 0 ? std::u32string(U"Described élan ") : description;
        std::u32string wholeDescription = shownDescription;
        while (wholeDescription.size() < 140000) {
            wholeDescription += shownDescription;
        }
        Bytes payload = encodedText(wholeDescription, test.encoding);
        if (!described) {
            payload.insert(payload.begin() + 1, {'e', 'n', 'g'});
        }
        payload.insert(payload.end(), test.encoding == 1 || test.encoding == 2 ? 2 : 1, 0);
        const Bytes value = encodedText(test.value, test.encoding);
        payload.insert(payload.end(), value.begin() + 1, value.end());
        const bool short3 = test.version == 2;
        Bytes bytes = id3WithFrames(test.version,
            {{short3 ? "TT2" : "TIT2", encodedText(U"Described", 0)}, {test.name, payload},
                {short3 ? "TAL" : "TALB", encodedText(U"Short album", 0)}});
        bytes.insert(bytes.end(), plain.begin(), plain.end());
        const auto file = m_folder / ("described-" + std::to_string(number++) + ".mp3");
        MVTest::writeFileBytes(file, bytes);

        MVAVFormatContextHandle container;
        const uint64_t opened = bytesReadBy([&] {
            ASSERT_GE(MVFFmpegOpenLocalFileInput(file, container), 0);
            ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
        });
        EXPECT_LT(opened, 1u << 19);
        const AVDictionaryEntry* album = av_dict_get(container->metadata, "album", nullptr, 0);
        ASSERT_NE(album, nullptr);
        EXPECT_STREQ(album->value, "Short album");

        // ffprobe reads the whole description as the tag's name: ours is its start, the value
        // the same (its start when it is long).
        const nlohmann::json tags = ffprobe(file)["format"].value("tags", nlohmann::json::object());
        std::string expectedValue;
        std::string expectedName;
        for (const auto& [key, tagValue] : tags.items()) {
            if (key.size() > 100000) {
                expectedName = key;
                expectedValue = tagValue.get<std::string>();
            }
        }
        ASSERT_FALSE(expectedName.empty());
        const AVDictionaryEntry* kept = nullptr;
        for (const AVDictionaryEntry* entry = nullptr;
             (entry = av_dict_get(container->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
            if (std::strlen(entry->key) > 1000) {
                kept = entry;
            }
        }
        ASSERT_NE(kept, nullptr) << "the value was lost";
        const std::string keptName = kept->key;
        EXPECT_LE(keptName.size(), MVFFmpegMetadataTextMaximumBytes + 16);
        EXPECT_EQ(keptName.substr(0, 64), expectedName.substr(0, 64));
        const std::string keptValue = kept->value;
        EXPECT_EQ(expectedValue.compare(0, keptValue.size(), keptValue), 0);
        EXPECT_GE(keptValue.size(), std::min<size_t>(expectedValue.size(), MVFFmpegMetadataTextMaximumBytes));
    }
}

namespace {

std::string base64(const Bytes& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t index = 0; index < bytes.size(); index += 3) {
        const uint32_t value = (uint32_t{bytes[index]} << 16)
            | (index + 1 < bytes.size() ? uint32_t{bytes[index + 1]} << 8 : 0)
            | (index + 2 < bytes.size() ? uint32_t{bytes[index + 2]} : 0);
        text += kAlphabet[(value >> 18) & 63];
        text += kAlphabet[(value >> 12) & 63];
        text += index + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
        text += index + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
    }
    return text;
}

// An Ogg Vorbis, Opus or FLAC file made by ffmpeg with `pictures` added to its header packets
// (as METADATA_BLOCK_PICTURE comments after its own, or as FLAC PICTURE packets after its
// blocks); every page after the identification written anew, checksums included.
Bytes oggWithPictures(const Bytes& original, const std::vector<Bytes>& pictures)
{
    struct Page {
        Bytes header;
        Bytes body;
    };
    std::vector<Page> pages;
    for (size_t position = 0; position + 27 <= original.size();) {
        const size_t segments = original[position + 26];
        size_t size = 0;
        for (size_t index = 0; index < segments; ++index) {
            size += original[position + 27 + index];
        }
        const auto start = original.begin() + static_cast<std::ptrdiff_t>(position);
        pages.push_back({Bytes(start, start + static_cast<std::ptrdiff_t>(27 + segments)),
            Bytes(start + static_cast<std::ptrdiff_t>(27 + segments),
                start + static_cast<std::ptrdiff_t>(27 + segments + size))});
        position += 27 + segments + size;
    }
    const bool flac = pages.at(0).body.size() > 5 && pages[0].body[0] == 0x7F && pages[0].body[1] == 'F';
    std::vector<Bytes> packets(1);
    size_t next = 0;
    auto done = [&] {
        const size_t finished = packets.size() - 1;
        if (finished == 0) {
            return false;
        }
        if (flac) {
            return finished >= 2 && (packets[finished - 1][0] & 0x80) != 0;
        }
        return finished == (packets[0][1] == 'v' ? 3u : 2u);
    };
    while (!done()) {
        const Page& page = pages.at(next++);
        size_t offset = 0;
        for (size_t index = 27; index < page.header.size(); ++index) {
            const uint8_t lace = page.header[index];
            packets.back().insert(packets.back().end(), page.body.begin() + static_cast<std::ptrdiff_t>(offset),
                page.body.begin() + static_cast<std::ptrdiff_t>(offset + lace));
            offset += lace;
            if (lace < 255) {
                packets.emplace_back();
            }
        }
    }
    packets.pop_back();
    if (flac) {
        packets.back()[0] &= 0x7F;
        for (const Bytes& picture : pictures) {
            Bytes block = {6};
            appendBE(block, picture.size(), 3);
            block.insert(block.end(), picture.begin(), picture.end());
            packets.push_back(block);
        }
        packets.back()[0] |= 0x80;
        packets[0][7] = static_cast<uint8_t>((packets.size() - 1) >> 8);
        packets[0][8] = static_cast<uint8_t>(packets.size() - 1);
    } else {
        Bytes& comments = packets[1];
        const bool vorbis = comments[0] == 3;
        size_t at = vorbis ? 7 : 8;
        at += 4
            + (comments[at] | (comments[at + 1] << 8) | (comments[at + 2] << 16) | (size_t{comments[at + 3]} << 24));
        const uint32_t count
            = comments[at] | (comments[at + 1] << 8) | (comments[at + 2] << 16) | (uint32_t{comments[at + 3]} << 24);
        Bytes rebuilt(comments.begin(), comments.begin() + static_cast<std::ptrdiff_t>(at));
        appendLE(rebuilt, count + pictures.size(), 4);
        // The existing comments (with the framing bit of Vorbis dropped), then the pictures.
        rebuilt.insert(
            rebuilt.end(), comments.begin() + static_cast<std::ptrdiff_t>(at + 4), comments.end() - (vorbis ? 1 : 0));
        for (const Bytes& picture : pictures) {
            const std::string field = "METADATA_BLOCK_PICTURE=" + base64(picture);
            appendLE(rebuilt, field.size(), 4);
            rebuilt.insert(rebuilt.end(), field.begin(), field.end());
        }
        if (vorbis) {
            rebuilt.push_back(1);
        }
        comments = rebuilt;
    }
    Bytes file;
    uint32_t sequence = 0;
    const Bytes serial(pages[0].header.begin() + 14, pages[0].header.begin() + 18);
    auto writePage = [&](uint8_t flags, uint64_t granule, const Bytes& laces, const uint8_t* body, size_t size) {
        Bytes page = {'O', 'g', 'g', 'S', 0, flags};
        appendLE(page, granule, 8);
        page.insert(page.end(), serial.begin(), serial.end());
        appendLE(page, sequence++, 4);
        appendLE(page, 0, 4);
        page.push_back(static_cast<uint8_t>(laces.size()));
        page.insert(page.end(), laces.begin(), laces.end());
        page.insert(page.end(), body, body + size);
        const uint32_t checksum = MVFFmpegOggChecksum(page.data(), page.size());
        for (int index = 0; index < 4; ++index) {
            page[22 + static_cast<size_t>(index)] = static_cast<uint8_t>(checksum >> (8 * index));
        }
        file.insert(file.end(), page.begin(), page.end());
    };
    for (size_t number = 0; number < packets.size(); ++number) {
        const Bytes& packet = packets[number];
        Bytes laces(packet.size() / 255, 255);
        laces.push_back(static_cast<uint8_t>(packet.size() % 255));
        size_t offset = 0;
        for (size_t first = 0; first < laces.size(); first += 255) {
            const Bytes chunk(laces.begin() + static_cast<std::ptrdiff_t>(first),
                laces.begin() + static_cast<std::ptrdiff_t>(std::min(first + 255, laces.size())));
            size_t size = 0;
            for (const uint8_t lace : chunk) {
                size += lace;
            }
            const bool last = first + 255 >= laces.size();
            writePage(static_cast<uint8_t>((number == 0 && first == 0 ? 0x02 : 0) | (first > 0 ? 0x01 : 0)),
                last ? 0 : ~uint64_t{0}, chunk, packet.data() + offset, size);
            offset += size;
        }
    }
    for (size_t index = next; index < pages.size(); ++index) {
        const Page& page = pages[index];
        uint64_t granule = 0;
        for (int byte = 7; byte >= 0; --byte) {
            granule = (granule << 8) | page.header[6 + static_cast<size_t>(byte)];
        }
        const Bytes laces(page.header.begin() + 27, page.header.end());
        writePage(page.header[5], granule, laces, page.body.data(), page.body.size());
    }
    return file;
}

} // namespace

TEST_F(MVFFmpegPictureHiding, BigOggPicturesAreNeitherReadNorHeldAndTheProbeStaysFFmpegs)
{
    const Bytes small = makePNG(m_folder / "small.png", "blue");
    const Bytes big = paddedPNG(m_png, MVFFmpegArtworkMaximumBytes + (4 << 20));
    struct Case {
        std::string codec;
        std::vector<Bytes> images;
        bool smallShown;
    };
    int number = 0;
    for (const Case& test : {Case{"libvorbis", {big}, false}, Case{"libvorbis", {small, big, big}, true},
             Case{"libopus", {big, small}, false}, Case{"libopus", {small, big}, true}, Case{"flac", {big, big}, false},
             Case{"flac", {small, big}, false}}) {
        SCOPED_TRACE(test.codec + " " + std::to_string(number));
        const auto plain = m_folder / ("plain-" + std::to_string(number) + ".ogg");
        makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-metadata", "title=In Ogg",
            "-metadata", "artist=Someone", "-c:a", test.codec, "-f", "ogg", plain.string()});
        std::vector<Bytes> pictures;
        for (const Bytes& image : test.images) {
            pictures.push_back(pictureBody(3, image));
        }
        const auto file = m_folder / ("pictures-" + std::to_string(number++) + ".ogg");
        MVTest::writeFileBytes(file, oggWithPictures(MVTest::readFileBytes(plain), pictures));
        ASSERT_GT(std::filesystem::file_size(file), MVFFmpegArtworkMaximumBytes);

        // The probe reads the pages before the big picture and reports what ffprobe does, the
        // bit rate from the whole file's size included.
        MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> info = std::shared_ptr<const MVFFmpegAudioFileInfo>();
        const uint64_t probed = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(file); });
        ASSERT_TRUE(info.ok()) << info.error().debugDescription();
        EXPECT_LT(probed, (1u << 20) + 2 * small.size());
        expectProbeMatchesFFprobe(file, *info.value());

        // The artwork is the small picture before the big one, where FFmpeg reads Ogg pictures.
        MVResult<std::optional<MVArtworkBytes>> artwork = std::optional<MVArtworkBytes>();
        const uint64_t read = bytesReadBy([&] { artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file); });
        ASSERT_TRUE(artwork.ok()) << artwork.error().debugDescription();
        EXPECT_EQ(artwork.value(), test.smallShown ? std::optional<Bytes>(small) : std::nullopt);
        EXPECT_LT(read, (1u << 20) + 2 * small.size());

        // The decoder plays all of the sound without reading a picture.
        uint64_t frames = 0;
        const uint64_t decoded = bytesReadBy([&] { decodeWhole(file, &frames); });
        EXPECT_NEAR(static_cast<double>(frames), 48000.0, 400.0);
        EXPECT_LT(decoded, (1u << 20) + 2 * small.size());

        // Cut short inside the big picture (a download that stopped), the file is refused or read
        // as ffprobe reads it, without gathering the picture's pages.
        if (test.codec == "flac") {
            continue;
        }
        const auto cut = m_folder / ("cut-" + std::to_string(number) + ".ogg");
        Bytes bytes = MVTest::readFileBytes(file);
        bytes.resize(bytes.size() - big.size() / 3);
        MVTest::writeFileBytes(cut, bytes);
        const bool readable
            = MVTest::runProcess({"ffprobe", "-v", "quiet", "-show_format", cut.string()}).exitCode == 0;
        const uint64_t refused = bytesReadBy([&] { info = MVFFmpegDecoder::audioFileInfoForURL(cut); });
        EXPECT_EQ(info.ok(), readable);
        EXPECT_LT(refused, (1u << 20) + 2 * small.size());
    }
}
