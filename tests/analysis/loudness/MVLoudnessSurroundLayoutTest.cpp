#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/loudness/MVLoudnessTestSignals.h"
#include "media/MVAudioDecodeContract.h"
#include "support/MVTestSupport.h"

using MVLoudnessTest::Signal;

namespace {

// WAVE_FORMAT_EXTENSIBLE channel masks of FFmpeg's named layouts.
constexpr uint32_t kFiveZeroMask = 0x37; // "5.0": FL FR FC BL BR
constexpr uint32_t kFiveZeroSideMask = 0x607; // "5.0(side)": FL FR FC SL SR
constexpr uint32_t kFiveOneMask = 0x3F; // "5.1": FL FR FC LFE BL BR
constexpr uint32_t kFiveOneSideMask = 0x60F; // "5.1(side)": FL FR FC LFE SL SR
constexpr uint32_t kSevenOneMask = 0x63F; // "7.1": FL FR FC LFE BL BR SL SR

class MVLoudnessSurroundLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MVTest::makeTemporaryDirectory("morvane-loudness-layouts"); }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path write(const std::string& name, const Signal& signal, uint32_t mask)
    {
        const std::filesystem::path path = m_folder / name;
        MVLoudnessTest::writeExtensibleWav(path, signal.samples, signal.channels, mask);
        return path;
    }

    static double integrated(const std::filesystem::path& path, int64_t channel = MVAudioNoSelectedChannelIndex)
    {
        const auto result = MVLoudnessAnalyzer::analyzeURL(MVURL::fileURLWithPath(path.string()), channel, {}, {});
        EXPECT_TRUE(result.ok()) << result.error().debugDescription();
        return result.ok() ? (*result)->integratedLoudnessLUFS() : NAN;
    }

    // FFmpeg's name for the file's channel layout, as ffprobe reports it.
    static std::string ffprobeLayout(const std::filesystem::path& path)
    {
        const MVTest::ProcessResult probe = MVTest::runProcess({"ffprobe", "-v", "error", "-show_entries",
            "stream=channel_layout", "-of", "default=noprint_wrappers=1:nokey=1", path.string()});
        std::string text = probe.standardOutput;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }

    // The integrated loudness FFmpeg's ebur128 filter measures, to three decimals.
    std::optional<double> ffmpegIntegrated(const std::filesystem::path& path)
    {
        const std::filesystem::path log = m_folder / (path.stem().string() + ".r128.txt");
        const MVTest::ProcessResult run
            = MVTest::runProcess({"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path.string(), "-af",
                "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=" + log.string(), "-f", "null", "-"});
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        std::ifstream lines(log);
        std::optional<double> last;
        for (std::string line; std::getline(lines, line);) {
            const std::string prefix = "lavfi.r128.I=";
            if (line.starts_with(prefix)) {
                last = std::stod(line.substr(prefix.size()));
            }
        }
        return last;
    }

    std::filesystem::path m_folder;
};

// EBU Tech 3341 test case 6: 1 kHz on L, R, C at -28, -28, -24 dBFS and on the surround pair
// at -30 dBFS, 20 s; -23.0 ± 0.1 LUFS. `lfe` adds a loud 60 Hz tone on channel 3, which the
// measurement must leave out.
Signal techCase6(int channels, bool lfe)
{
    const int surround = lfe ? 4 : 3;
    Signal signal(channels, 20.0);
    signal.addSine(0, -28.0, 0.0, 20.0);
    signal.addSine(1, -28.0, 0.0, 20.0);
    signal.addSine(2, -24.0, 0.0, 20.0);
    signal.addSine(surround, -30.0, 0.0, 20.0);
    signal.addSine(surround + 1, -30.0, 0.0, 20.0);
    if (lfe) {
        signal.addSine(3, -10.0, 0.0, 20.0, 60.0);
    }
    return signal;
}

} // namespace

TEST_F(MVLoudnessSurroundLayoutTest, TechCase6MeasuresMinus23InEveryFiveChannelLayout)
{
    const bool haveFFmpeg = MVTest::haveProgram("ffmpeg") && MVTest::haveProgram("ffprobe");
    const struct {
        const char* layout;
        uint32_t mask;
        bool lfe;
    } cases[] = {
        {"5.0", kFiveZeroMask, false},
        {"5.0(side)", kFiveZeroSideMask, false},
        {"5.1", kFiveOneMask, true},
        {"5.1(side)", kFiveOneSideMask, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const Signal signal = techCase6(c.lfe ? 6 : 5, c.lfe);
        const auto file = write(std::string("case6-") + c.layout + ".wav", signal, c.mask);
        const double measured = integrated(file);
        RecordProperty(std::string("LUFS ") + c.layout, std::to_string(measured));
        EXPECT_NEAR(measured, -23.0, 0.1);
        if (!haveFFmpeg) {
            continue;
        }
        // The file is in the layout FFmpeg knows by that name, and its ebur128 filter agrees.
        EXPECT_EQ(ffprobeLayout(file), c.layout);
        const std::optional<double> reference = ffmpegIntegrated(file);
        ASSERT_TRUE(reference.has_value());
        RecordProperty(std::string("ebur128 LUFS ") + c.layout, std::to_string(*reference));
        EXPECT_NEAR(measured, *reference, 0.1);
    }
    if (!haveFFmpeg) {
        GTEST_SKIP() << "ffmpeg or ffprobe missing: the comparison with its ebur128 filter was not made";
    }
}

TEST_F(MVLoudnessSurroundLayoutTest, SelectedBackChannelKeepsTheWeightItHasInItsLayout)
{
    // 1 kHz at peak 0.1 alone measures -23.00 LUFS at weight 1 and -21.51 at weight 1.41.
    Signal fiveZero(5, 4.0);
    fiveZero.addSineAmplitude(3, 0.1, 0.0, 4.0);
    Signal sevenOne(8, 4.0);
    sevenOne.addSineAmplitude(4, 0.1, 0.0, 4.0);
    sevenOne.addSineAmplitude(6, 0.1, 0.0, 4.0);
    const auto fiveZeroFile = write("back-5.0.wav", fiveZero, kFiveZeroMask);
    const auto sevenOneFile = write("back-7.1.wav", sevenOne, kSevenOneMask);
    const auto rounded = [](double value) { return std::round(value * 100.0) / 100.0; };
    // The back pair is the surround pair of "5.0", the rear pair of "7.1".
    EXPECT_EQ(rounded(integrated(fiveZeroFile)), -21.51);
    EXPECT_EQ(rounded(integrated(fiveZeroFile, 3)), -21.51);
    EXPECT_EQ(rounded(integrated(sevenOneFile, 4)), -23.00);
    EXPECT_EQ(rounded(integrated(sevenOneFile, 6)), -21.51);
}
