/*
 * Runs the probe tool on generated media and on a path that does not exist, and reads its standard
 * output as one JSON object per line, in the order of the arguments. A file that cannot be opened
 * still gets its own line, with the path and an error object, and turns the exit code to 1 without
 * suppressing the lines of the other files.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "MVFileProbeTestSupport.h"

namespace {

const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-probe";

} // namespace

TEST(MVMorvaneProbeTool, PrintsOneLinePerFileAndFailsForUnreadableOnes)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-tool");
    MVProbeTest::WaveSpec spec;
    spec.bits = 24;
    MVProbeTest::writeWave(folder / "a.wav", spec);
    // The PNG's bytes are kept because their count is the artwork size expected of the M4A below.
    const MVProbeTest::Bytes png = MVProbeTest::makePNG(folder / "cover.png", "red");
    // Input 0 is the tone and input 1 the picture. Copying the video stream keeps the PNG as it
    // is, without which the artwork size could not be compared, and the attached_pic disposition
    // marks it as cover art rather than as a video track.
    MVProbeTest::makeMedia(
        {"-f", "lavfi", "-i", "sine=duration=0.2", "-i", (folder / "cover.png").string(), "-map", "0", "-map", "1",
            "-c:a", "aac", "-c:v", "copy", "-disposition:v", "attached_pic", (folder / "b.m4a").string()});

    const MVTest::ProcessResult good
        = MVTest::runProcess({kTool, (folder / "a.wav").string(), (folder / "b.m4a").string()});
    EXPECT_EQ(good.exitCode, 0) << good.standardError;
    std::istringstream goodLines(good.standardOutput);
    std::string line;
    std::vector<nlohmann::json> objects;
    while (std::getline(goodLines, line)) {
        objects.push_back(nlohmann::json::parse(line));
    }
    // This must stop the test on a mismatch, because the checks below index both objects.
    ASSERT_EQ(objects.size(), 2u);
    // The test is for the presence of the key, so a field without a value, such as the artist of a
    // bare WAV, must still be written out.
    for (const char* key : {"duration", "channelCount", "sourceChannelRoleKeys", "sampleRate", "bitDepth",
             "bitDepthKind", "bitRate", "displayName", "artist", "metadataTempo", "codecName", "formatName",
             "formatLongName", "formatDisplayName", "timecodeRange", "timecodeFrameRate", "recordingDevice",
             "recordingDeviceDetection", "ruvuVARCandidate", "artworkByteCount"}) {
        EXPECT_TRUE(objects[0].contains(key)) << key;
    }
    EXPECT_EQ(objects[0]["codecName"], "pcm_s24le");
    EXPECT_EQ(objects[0]["bitDepth"], 24);
    EXPECT_EQ(objects[0]["artworkByteCount"], 0);
    EXPECT_EQ(objects[1]["formatDisplayName"], "M4A");
    EXPECT_EQ(objects[1]["artworkByteCount"], png.size());

    const MVTest::ProcessResult bad
        = MVTest::runProcess({kTool, (folder / "a.wav").string(), (folder / "missing.flac").string()});
    EXPECT_EQ(bad.exitCode, 1);
    std::istringstream badLines(bad.standardOutput);
    std::getline(badLines, line);
    // The second read overwrites the line of a.wav, so that the parse below sees the entry of the
    // missing file.
    std::getline(badLines, line);
    const nlohmann::json failure = nlohmann::json::parse(line);
    EXPECT_EQ(failure["path"], (folder / "missing.flac").string());
    EXPECT_EQ(failure["error"]["domain"], "com.morvane.ffmpeg");
    EXPECT_TRUE(failure["error"]["code"].is_number_integer());
    // Just the start of the message is fixed here, which leaves room for further detail after it.
    EXPECT_TRUE(failure["error"]["message"].get<std::string>().starts_with("FFmpeg 无法打开这个文件。"));
}
