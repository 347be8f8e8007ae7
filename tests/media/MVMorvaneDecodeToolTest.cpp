/*
 * Runs the decode tool as a child process on generated four-channel WAV files and checks its exit
 * code and both of its output streams. Standard output carries the decoded samples as raw
 * interleaved floats, while standard error carries one JSON document: a description of the output
 * on success, or the error on failure. The exit code is therefore checked before standard error is
 * read as a description.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MVFFmpegDecoderTestSupport.h"

using namespace MVDecoderTest;

namespace {

const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-decode";

} // namespace

TEST(MVMorvaneDecodeTool, WritesRawFloatsAndDescribesTheOutput)
{
    const auto folder = MVTest::makeTemporaryDirectory("tool");
    const std::filesystem::path file = folder / "quad.wav";
    std::vector<float> input;
    for (int frame = 0; frame < 4800; ++frame) {
        for (int channel = 0; channel < 4; ++channel) {
            // The ramp repeats after 50 frames and each channel is shifted by 0.1, so a swapped
            // channel changes the data. Frame 10 of channel 2, for example, is about 0.1 + 0.2 =
            // 0.3.
            input.push_back(0.01f * static_cast<float>(frame % 50) + 0.1f * static_cast<float>(channel));
        }
    }
    MVTest::writeWavFile(file, input, 4, 48000, true);

    const MVTest::ProcessResult source = MVTest::runProcess({kTool, file.string(), "--mode", "source"});
    ASSERT_EQ(source.exitCode, 0) << source.standardError;
    const auto info = nlohmann::json::parse(source.standardError);
    EXPECT_EQ(info["channels"], 4);
    EXPECT_EQ(info["roleKeys"], (std::vector<std::string>{"CH1", "CH2", "CH3", "CH4"}));
    // There is no tolerance here: source mode has to return the very floats written, in the same
    // interleaved order.
    EXPECT_EQ(floatsFromBytes(source.standardOutput), input);

    const MVTest::ProcessResult picked
        = MVTest::runProcess({kTool, file.string(), "--mode", "channel", "--channel", "2"});
    ASSERT_EQ(picked.exitCode, 0) << picked.standardError;
    EXPECT_EQ(nlohmann::json::parse(picked.standardError)["roleKeys"], (std::vector<std::string>{"M"}));
    const std::vector<float> third = floatsFromBytes(picked.standardOutput);
    ASSERT_EQ(third.size(), 4800u);
    // The channel argument counts from zero, so 2 picks the third channel. Interleaved sample 10 *
    // 4 + 2 = 42 becomes sample 10 of the mono output.
    EXPECT_EQ(third[10], input[10 * 4 + 2]);

    const MVTest::ProcessResult late
        = MVTest::runProcess({kTool, file.string(), "--mode", "source", "--start", "0.05"});
    ASSERT_EQ(late.exitCode, 0) << late.standardError;
    // A start of 0.05 s at 48000 Hz skips 2400 frames, which leaves 2400 frames of 4 floats, 9600
    // in all.
    EXPECT_EQ(floatsFromBytes(late.standardOutput).size(), (4800u - 2400u) * 4u);
}

TEST(MVMorvaneDecodeTool, ReportsFailuresWithDomainCodeAndText)
{
    const auto folder = MVTest::makeTemporaryDirectory("tool");
    const std::filesystem::path file = folder / "quad.wav";
    MVTest::writeWavFile(file, std::vector<float>(400, 0.0f), 4, 48000, true);
    // The file has channels 0 to 3, so 4 is the first index past the end.
    const MVTest::ProcessResult result
        = MVTest::runProcess({kTool, file.string(), "--mode", "channel", "--channel", "4"});
    EXPECT_EQ(result.exitCode, 1);
    // Nothing may reach standard output on failure, or a caller reading the stream would take it
    // for samples.
    EXPECT_TRUE(result.standardOutput.empty());
    const auto error = nlohmann::json::parse(result.standardError);
    EXPECT_EQ(error["domain"], "com.morvane.ffmpeg");
    EXPECT_EQ(error["code"], 22);
    EXPECT_EQ(error["error"], "RuvuVAR 轨道索引超出范围。");
}
