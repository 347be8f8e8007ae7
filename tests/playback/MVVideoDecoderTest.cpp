/*
 * Runs the FFmpeg-backed decoder on media generated into temporary folders, and its pure helper
 * functions on tables of values. Most tests write a file, open it through createWithURL and pull
 * pictures with decodeNextFrame. That call has three outcomes the tests keep apart: an error, a
 * null frame at the end of the stream, or a picture. Results have to be checked before their value
 * is read, which is why ASSERT guards the dereferences and EXPECT the plain facts. Error texts are
 * compared whole, with FFmpeg's part of them fetched at run time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "playback/MVVideoDecoder.h"
#include "playback/MVVideoDecoderSupport.h"
#include "playback/MVVideoTestMedia.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

// Gives FFmpeg's own wording for a code, so the expected texts follow the linked library instead
// of a copied string.
std::string ffmpegText(int code)
{
    char buffer[64] = {};
    av_strerror(code, buffer, sizeof(buffer));
    return buffer;
}

// Returns null when opening fails, so callers assert the pointer before using it. The failure is
// recorded here with EXPECT because ASSERT cannot be used in a function that returns a value;
// error() is evaluated only when the expectation fails.
std::shared_ptr<MVVideoDecoder> openDecoder(const std::filesystem::path& path)
{
    auto decoder = MVVideoDecoder::createWithURL(MVURL::fileURLWithPath(path.string()));
    EXPECT_TRUE(decoder.ok()) << decoder.error().debugDescription();
    return decoder.ok() ? decoder.value() : nullptr;
}

// Mean absolute difference of the BGR channels of a decoded frame and tightly packed BGRA rows.
double meanDifference(const MVVideoFrame& frame, const std::vector<uint8_t>& reference)
{
    double total = 0;
    size_t count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            // Three of the four bytes are compared; the alpha byte is left out.
            for (int c = 0; c < 3; ++c) {
                // The frame's rows are addressed through bytesPerRow, as they may be padded, while
                // the reference has exactly width * 4 bytes a row. In a 320-wide reference, pixel
                // (1, 1) starts at (320 + 1) * 4 = 1284.
                const size_t ours = static_cast<size_t>(y) * frame.bytesPerRow() + static_cast<size_t>(x) * 4 + c;
                const size_t theirs = (static_cast<size_t>(y) * frame.width() + x) * 4 + c;
                total += std::abs(int(frame.pixels()[ours]) - int(reference[theirs]));
                ++count;
            }
        }
    }
    // For 320 x 240 the divisor is 230,400 samples. A frame without pixels would give 0 / 0, a NaN
    // that fails the caller's less-than check.
    return total / static_cast<double>(count);
}

} // namespace

TEST(MVVideoDecoder, OpensH264FileWithItsFactsAndDecodesEveryFrameInOrder)
{
    const auto folder = MVTest::makeTemporaryDirectory("video-decoder");
    const auto path = MVVideoTest::makeTestPatternMP4(folder, "pattern.mp4");
    auto decoder = openDecoder(path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->naturalSize(), (MVVideoSize{320, 240}));
    EXPECT_DOUBLE_EQ(decoder->nominalFrameRate(), 30.0);
    EXPECT_NEAR(decoder->duration(), 3.0, 0.05);
    EXPECT_EQ(decoder->codecName(), "h264");
    EXPECT_EQ(decoder->decoderBackendIdentifier(), "ffmpeg");
    EXPECT_EQ(decoder->backendKind(), MVVideoDecoderBackendKind::FFmpeg);
    // Pins the number as well as the name, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<unsigned>(decoder->backendKind()), 1U);
    EXPECT_EQ(decoder->streamIndex(), 0);
    EXPECT_EQ(decoder->displayRotationQuarterTurns(), 0);

    std::vector<double> times;
    MVVideoFramePtr first;
    for (;;) {
        auto frame = decoder->decodeNextFrame();
        ASSERT_TRUE(frame.ok()) << frame.error().debugDescription();
        // A successful result holding null is the normal end of the stream, not an error; it is
        // the only way out of the loop besides a failed assertion.
        if (!frame.value()) {
            break;
        }
        if (!first) {
            first = frame.value();
        }
        times.push_back(frame.value()->presentationTime());
    }
    EXPECT_TRUE(decoder->isAtEndOfStream());
    // Three seconds at 30 frames a second. The exact count also shows that frames still held
    // inside the codec are handed out before the end is reported.
    ASSERT_EQ(times.size(), 90U);
    for (size_t index = 0; index < times.size(); ++index) {
        // Frame 45, for example, is due at 1.5 s. Comparing by index catches frames that are
        // reordered, repeated or dropped.
        EXPECT_NEAR(times[index], index / 30.0, 1e-6);
    }
    EXPECT_EQ(first->width(), 320);
    EXPECT_EQ(first->height(), 240);
    EXPECT_NEAR(first->duration(), 1.0 / 30.0, 1e-9);
    EXPECT_EQ(first->displaySize(), (MVVideoSize{320, 240}));
    // The BGRA picture matches FFmpeg's own conversion of the same frame.
    const auto reference = MVVideoTest::referenceFirstFrameBGRA(path);
    // Has to be an assertion: meanDifference indexes the reference by the frame's size and checks
    // no bounds.
    ASSERT_EQ(reference.size(), 320U * 240U * 4U);
    EXPECT_LT(meanDifference(*first, reference), 3.0);
}

TEST(MVVideoDecoder, RotationFromTheDisplayMatrixSwapsTheDisplaySize)
{
    const auto folder = MVTest::makeTemporaryDirectory("video-decoder-rotation");
    const auto path = MVVideoTest::makeTestPatternMP4(folder, "pattern.mp4", 320, 240, 30, 1);
    // The ffmpeg tool stores rotate=270 as a matrix FFmpeg reads as -90 degrees (a picture that
    // needs a clockwise quarter turn, as phones record portrait video), and rotate=90 as +90.
    struct Case {
        // The tag is what the copy is made with; quarterTurns counts clockwise turns, so tag 270
        // gives 1 and tag 90 gives 3. An odd number of turns swaps the sides of the expected size.
        int tag;
        int quarterTurns;
        MVVideoSize size;
    };
    for (const Case& c : {Case{270, 1, {240, 320}}, Case{90, 3, {240, 320}}, Case{180, 2, {320, 240}}}) {
        SCOPED_TRACE(c.tag);
        const auto rotated = MVVideoTest::makeRotatedCopy(path, "rotated" + std::to_string(c.tag) + ".mp4", c.tag);
        auto decoder = openDecoder(rotated);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->displayRotationQuarterTurns(), c.quarterTurns);
        EXPECT_EQ(decoder->naturalSize(), c.size);
        auto frame = decoder->decodeNextFrame();
        ASSERT_TRUE(frame.ok() && frame.value());
        EXPECT_EQ(frame.value()->displayRotationQuarterTurns(), c.quarterTurns);
        EXPECT_EQ(frame.value()->displaySize(), c.size);
        EXPECT_EQ(frame.value()->width(), 320); // the picture stays as coded
    }
}

// FFmpeg exposes a picture embedded in an MP3 as a video stream of its own. The decoder has to
// pass over it and report that no stream was found, or every song with a cover would count as a
// video.
TEST(MVVideoDecoder, CoverArtIsNoVideo)
{
    const auto folder = MVTest::makeTemporaryDirectory("video-decoder-cover");
    const auto path = MVVideoTest::makeCoverArtMP3(folder);
    auto decoder = MVVideoDecoder::createWithURL(MVURL::fileURLWithPath(path.string()));
    ASSERT_FALSE(decoder.ok());
    EXPECT_EQ(decoder.error().domain, "com.morvane.video-decoder");
    EXPECT_EQ(decoder.error().code, AVERROR_STREAM_NOT_FOUND);
    EXPECT_EQ(decoder.error().localizedDescription,
        "没有找到可显示的视频流。（" + ffmpegText(AVERROR_STREAM_NOT_FOUND) + "）");
}

// Three refusals at different depths: a URL that is no file, a file that does not exist, and a
// file whose bytes are no media. The first carries the code -1, the second FFmpeg's own code.
TEST(MVVideoDecoder, RefusesWhatIsNotALocalVideoFile)
{
    auto web = MVVideoDecoder::createWithURL(*MVURL::URLWithString("https://example.com/a.mp4"));
    ASSERT_FALSE(web.ok());
    EXPECT_EQ(web.error().localizedDescription, "无效的视频文件路径。");
    EXPECT_EQ(web.error().code, -1);

    const auto folder = MVTest::makeTemporaryDirectory("video-decoder-missing");
    auto missing = MVVideoDecoder::createWithURL(MVURL::fileURLWithPath((folder / "none.mp4").string()));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, AVERROR(ENOENT));
    EXPECT_EQ(
        missing.error().localizedDescription, "FFmpeg 无法打开这个视频文件。（" + ffmpegText(AVERROR(ENOENT)) + "）");

    // Bytes that are no media at all.
    MVTest::writeFileText(folder / "garbage.mp4", std::string(4096, 'x'));
    // Only the domain is checked, which leaves open the code FFmpeg gives for unrecognisable
    // bytes.
    auto garbage = MVVideoDecoder::createWithURL(MVURL::fileURLWithPath((folder / "garbage.mp4").string()));
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error().domain, "com.morvane.video-decoder");
}

TEST(MVVideoDecoder, SeekingAfterTheEndYieldsFramesAgain)
{
    const auto folder = MVTest::makeTemporaryDirectory("video-decoder-seek");
    const auto path = MVVideoTest::makeTestPatternMP4(folder, "pattern.mp4");
    auto decoder = openDecoder(path);
    ASSERT_TRUE(decoder);
    while (true) {
        auto frame = decoder->decodeNextFrame();
        ASSERT_TRUE(frame.ok());
        if (!frame.value()) {
            break;
        }
    }
    ASSERT_TRUE(decoder->isAtEndOfStream());
    // The call returns an optional error, so an empty one means success. 1.5 s is frame 45; with
    // key frames at 0, 30 and 60, decoding resumes at frame 30, that is 1.0 s. A caller that wants
    // the picture at 1.5 s has to decode on from there.
    ASSERT_FALSE(decoder->seekToTime(1.5).has_value());
    EXPECT_FALSE(decoder->isAtEndOfStream());
    auto frame = decoder->decodeNextFrame();
    ASSERT_TRUE(frame.ok() && frame.value());
    // Decoding resumes at the key frame at or before the time (one every 30 frames here).
    EXPECT_NEAR(frame.value()->presentationTime(), 1.0, 1e-6);
    // Times outside the video are clamped, not refused.
    EXPECT_FALSE(decoder->seekToTime(-5).has_value());
    frame = decoder->decodeNextFrame();
    ASSERT_TRUE(frame.ok() && frame.value());
    EXPECT_NEAR(frame.value()->presentationTime(), 0.0, 1e-6);
    // Only the acceptance of a time far past the end is checked, not which frame would follow.
    EXPECT_FALSE(decoder->seekToTime(1e9).has_value());
}

TEST(MVVideoDecoderSupport, QuarterTurnsFromDegreesAndMatrices)
{
    struct Case {
        double clockwise;
        int turns;
    };
    // Angles go to the nearest quarter, halves away from zero, and are wrapped into 0 to 3
    // afterwards. The order matters for -45: it is -0.5 turns, rounds to -1 and wraps to 3, while
    // wrapping first would give 315, 3.5 turns and finally 0. NaN and infinity count as no
    // rotation.
    for (const Case& c : {Case{0, 0}, Case{90, 1}, Case{-90, 3}, Case{180, 2}, Case{270, 3}, Case{360, 0}, Case{450, 1},
             Case{45, 1}, Case{-45, 3}, Case{44.9, 0}, Case{135, 2}, Case{NAN, 0}, Case{INFINITY, 0}}) {
        EXPECT_EQ(MVVideoDecoderNormalizedQuarterTurnsForDegrees(c.clockwise), c.turns) << c.clockwise;
    }
    int32_t matrix[9];
    struct MatrixCase {
        double counterClockwise;
        int turns;
    };
    // The signs are opposite to the table above: -90 counter-clockwise is one clockwise turn. The
    // half turn is written as -180 because that is the sign FFmpeg returns when it reads the
    // matrix back.
    for (const MatrixCase& c : {MatrixCase{-90, 1}, MatrixCase{90, 3}, MatrixCase{-180, 2}, MatrixCase{0, 0}}) {
        // av_display_rotation_set takes clockwise degrees; FFmpeg reads matrices back counter-clockwise.
        av_display_rotation_set(matrix, -c.counterClockwise);
        // Confirms FFmpeg's sign convention first, so a failure of the next check points at the
        // helper and not at the matrix.
        ASSERT_NEAR(av_display_rotation_get(matrix), c.counterClockwise, 1e-6);
        EXPECT_EQ(MVVideoDecoderQuarterTurnsFromDisplayMatrix(matrix), c.turns) << c.counterClockwise;
    }
    EXPECT_EQ(MVVideoDecoderOrientedDisplaySize(320, 240, 1), (MVVideoSize{240, 320}));
    EXPECT_EQ(MVVideoDecoderOrientedDisplaySize(320, 240, 2), (MVVideoSize{320, 240}));
}

TEST(MVVideoDecoderSupport, ErrorTextsAndTimes)
{
    // An empty message falls back to a general text, and -1 stands in when there is no FFmpeg
    // code.
    EXPECT_EQ(MVVideoDecoderError("").localizedDescription, "视频解码失败。");
    EXPECT_EQ(MVVideoDecoderError("").code, -1);
    const MVError wrapped = MVVideoDecoderFFmpegError(AVERROR_EOF, "读取视频数据失败。");
    EXPECT_EQ(wrapped.localizedDescription, "读取视频数据失败。（" + ffmpegText(AVERROR_EOF) + "）");
    EXPECT_EQ(wrapped.code, AVERROR_EOF);
    // With no message of its own, the error is FFmpeg's text alone, without the brackets.
    EXPECT_EQ(MVVideoDecoderFFmpegError(AVERROR_EOF, "").localizedDescription, ffmpegText(AVERROR_EOF));
    EXPECT_EQ(MVVideoDecoderSafeString(nullptr), "");
    // These two bytes are not valid UTF-8; such text becomes empty instead of being passed on.
    EXPECT_EQ(MVVideoDecoderSafeString("\xff\xfe"), "");
    EXPECT_EQ(MVVideoDecoderFiniteNonNegativeTime(-1), 0);
    EXPECT_EQ(MVVideoDecoderFiniteNonNegativeTime(NAN), 0);
    EXPECT_EQ(MVVideoDecoderFiniteNonNegativeTime(2.5), 2.5);
    EXPECT_TRUE(MVVideoDecoderTimeBaseIsValid({1, 90000}));
    EXPECT_FALSE(MVVideoDecoderTimeBaseIsValid({0, 0}));
}

TEST(MVVideoDecoder, LargePicturesAreConvertedWithinTheFrameBoundAndTheLargestRefused)
{
    const auto folder = MVTest::makeTemporaryDirectory("video-decoder-large");
    // The bound is on the area, 8,294,400 pixels, not on either side.
    constexpr int64_t kFrameBound = int64_t(3840) * 2160;
    // A one-frame YUV4MPEG2 file of flat grey; `frameBytes` of the frame are written (the
    // header alone tells the size, so a refused stream needs none).
    auto writeY4M = [](const std::filesystem::path& path, int width, int height, size_t frameBytes) {
        const std::string header
            = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F1:1 Ip A1:1 C420jpeg\nFRAME\n";
        std::vector<uint8_t> bytes(header.begin(), header.end());
        // 128 in all three planes is mid grey: half brightness with neutral colour.
        bytes.resize(bytes.size() + frameBytes, 128);
        MVTest::writeFileBytes(path, bytes);
    };
    struct Case {
        std::string name;
        int width;
        int height;
        bool opens;
    };
    // MJPEG decodes at a reduced size of its own (one and two halvings here); raw video is
    // decoded in full and scaled down; past 8,192 x 8,192 pixels a stream is refused.
    const std::vector<Case> cases = {
        {"small.avi", 640, 360, true},
        {"wide.avi", 6000, 4000, true},
        {"large.avi", 8000, 6000, true},
        {"raw.y4m", 6000, 4000, true},
        {"huge.y4m", 9000, 8000, false},
    };
    // Traced by area: 6000 x 4000 halves once to 3000 x 2000, which fits. 8000 x 6000 halves to
    // 4000 x 3000, still 12 million pixels, so it needs a second halving to 2000 x 1500. 9000 x
    // 8000 is 72 million, above the 67,108,864 of 8,192 x 8,192.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        if (path.extension() == ".y4m") {
            // 4:2:0 stores a full brightness plane and two quarter-size colour planes, 1.5 bytes a
            // pixel: 36,000,000 bytes for 6000 x 4000.
            const size_t frameBytes = c.opens ? size_t(c.width) * c.height * 3 / 2 : 1000;
            writeY4M(path, c.width, c.height, frameBytes);
        } else {
            MVVideoTest::runFFmpeg({"-f", "lavfi", "-i",
                "color=c=gray:s=" + std::to_string(c.width) + "x" + std::to_string(c.height) + ":r=1:d=1", "-c:v",
                "mjpeg", "-pix_fmt", "yuvj420p", path.string()});
        }
        auto decoder = MVVideoDecoder::createWithURL(MVURL::fileURLWithPath(path.string()));
        if (!c.opens) {
            // The refusal comes on opening, before any frame is asked for.
            ASSERT_FALSE(decoder.ok());
            EXPECT_EQ(decoder.error().domain, "com.morvane.video-decoder");
            EXPECT_EQ(decoder.error().localizedDescription, "FFmpeg 视频帧无法分配像素缓冲。");
            continue;
        }
        ASSERT_TRUE(decoder.ok()) << decoder.error().debugDescription();
        // The display size stays the stream's own; only the frame's pixels are bounded.
        EXPECT_EQ(decoder.value()->naturalSize(), (MVVideoSize{double(c.width), double(c.height)}));
        auto frame = decoder.value()->decodeNextFrame();
        ASSERT_TRUE(frame.ok()) << frame.error().debugDescription();
        ASSERT_TRUE(frame.value());
        const MVVideoFrame& picture = *frame.value();
        EXPECT_LE(int64_t(picture.width()) * picture.height(), kFrameBound);
        // A picture already within the bound keeps its exact size.
        if (int64_t(c.width) * c.height <= kFrameBound) {
            EXPECT_EQ(picture.width(), c.width);
            EXPECT_EQ(picture.height(), c.height);
        }
        EXPECT_NEAR(double(picture.width()) / picture.height(), double(c.width) / c.height, 0.01);
        EXPECT_EQ(picture.displaySize(), (MVVideoSize{double(c.width), double(c.height)}));
        // Grey stays grey through the scaling.
        const uint8_t middle
            = picture.pixels()[size_t(picture.height() / 2) * picture.bytesPerRow() + size_t(picture.width() / 2) * 4];
        // Reads the blue byte of the centre pixel, which is enough because grey has equal
        // channels; the margin of 8 leaves room for rounding and range conversion.
        EXPECT_NEAR(int(middle), 128, 8);
    }
}
