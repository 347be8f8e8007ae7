#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "analysis/waveform/MVWaveformTestSupport.h"
#include "media/MVAudioDecodeContract.h"
#include "media/MVFFmpegDecoder.h"

// The stereo waveform of a multichannel file shows what the player plays: the decoder's
// stereo output under the legacy stereo mix policy. Waveform values are slice peaks, smoothed
// by at most 1.5 %.

namespace {

using namespace MVWaveformTest;

constexpr int kRate = 48000;
constexpr double kSegment = 0.25; // channel i sounds alone in segment i
constexpr double kTone = 0.2;
constexpr float kAmplitude = 0.5f;

// Channel i carries a 1 kHz tone during [i * kSegment, i * kSegment + kTone), silence elsewhere.
std::vector<float> channelSegments(int channels)
{
    const size_t frames = static_cast<size_t>((channels * kSegment + 0.25) * kRate);
    std::vector<float> samples(frames * static_cast<size_t>(channels), 0.0f);
    for (int channel = 0; channel < channels; ++channel) {
        const size_t first = static_cast<size_t>(channel * kSegment * kRate);
        const size_t last = first + static_cast<size_t>(kTone * kRate);
        for (size_t frame = first; frame < last; ++frame) {
            const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / kRate;
            samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)]
                = kAmplitude * static_cast<float>(std::sin(phase));
        }
    }
    return samples;
}

// The player's stereo decode: interleaved left/right.
std::vector<float> playbackStereo(const std::filesystem::path& file)
{
    const auto contract = MVAudioDecodeContract::create(MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex,
        {"L", "R"}, {}, MVAudioDownmixPolicyLegacyStereoMix, false);
    auto decoder = MVFFmpegDecoder::create(MVURL::fileURLWithPath(file.string()), contract);
    EXPECT_TRUE(decoder.ok()) << (decoder.ok() ? "" : decoder.error().debugDescription());
    std::vector<float> stereo;
    if (!decoder.ok()) {
        return stereo;
    }
    while (!(*decoder)->isAtEndOfStream()) {
        auto chunk = (*decoder)->decodeNextChunk();
        EXPECT_TRUE(chunk.ok());
        if (!chunk.ok() || !*chunk) {
            break;
        }
        stereo.insert(stereo.end(), (*chunk)->pcmData().begin(), (*chunk)->pcmData().end());
    }
    return stereo;
}

struct SegmentPeaks {
    std::vector<float> left;
    std::vector<float> right;
};

// The largest magnitude of each side in the middle of each segment.
SegmentPeaks decodedPeaks(const std::vector<float>& stereo, int segments)
{
    SegmentPeaks peaks{std::vector<float>(segments), std::vector<float>(segments)};
    for (int segment = 0; segment < segments; ++segment) {
        const size_t first = static_cast<size_t>((segment * kSegment + 0.03) * kRate);
        const size_t last = static_cast<size_t>((segment * kSegment + kTone - 0.03) * kRate);
        for (size_t frame = first; frame < last && 2 * frame + 1 < stereo.size(); ++frame) {
            peaks.left[segment] = std::max(peaks.left[segment], std::fabs(stereo[2 * frame]));
            peaks.right[segment] = std::max(peaks.right[segment], std::fabs(stereo[2 * frame + 1]));
        }
    }
    return peaks;
}

SegmentPeaks waveformPeaks(const std::vector<float>& waveform, double duration, int segments)
{
    const size_t bins = waveform.size() / 2;
    SegmentPeaks peaks{std::vector<float>(segments), std::vector<float>(segments)};
    for (int segment = 0; segment < segments; ++segment) {
        const size_t first = static_cast<size_t>(std::ceil((segment * kSegment + 0.03) / duration * bins));
        const size_t last = static_cast<size_t>((segment * kSegment + kTone - 0.03) / duration * bins);
        for (size_t bin = first; bin < last && bin < bins; ++bin) {
            peaks.left[segment] = std::max(peaks.left[segment], waveform[2 * bin]);
            peaks.right[segment] = std::max(peaks.right[segment], waveform[2 * bin + 1]);
        }
    }
    return peaks;
}

class WaveformPlaybackFold : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MVTest::makeTemporaryDirectory("waveform-playback-fold");
        if (!haveFFmpeg()) {
            GTEST_SKIP() << "ffmpeg is needed to write the layouts";
        }
    }
    void TearDown() override { drainPrunes(); }

    // The segments of `channels` channels in FFmpeg's layout `layout`, encoded as `name`.
    std::filesystem::path write(const std::string& name, const std::string& layout, int channels,
        const std::vector<std::string>& codec = {"-c:a", "pcm_f32le"})
    {
        const std::vector<float> samples = channelSegments(channels);
        const std::filesystem::path raw = m_folder / (name + ".raw");
        std::vector<uint8_t> bytes(samples.size() * sizeof(float));
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        MVTest::writeFileBytes(raw, bytes);
        const std::filesystem::path file = m_folder / name;
        std::vector<std::string> arguments
            = {"-f", "f32le", "-ar", std::to_string(kRate), "-ch_layout", layout, "-i", raw.string()};
        arguments.insert(arguments.end(), codec.begin(), codec.end());
        arguments.push_back(file.string());
        runFFmpeg(arguments);
        return file;
    }

    void expectWaveformShowsPlayback(const std::filesystem::path& file, int channels, float tolerance)
    {
        const std::vector<float> stereo = playbackStereo(file);
        ASSERT_FALSE(stereo.empty());
        const double duration = static_cast<double>(stereo.size() / 2) / kRate;
        MVError error;
        const MVWaveformSamples waveform
            = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 4096, 1, MVNotFound, {}, {}, &error);
        ASSERT_TRUE(waveform) << error.debugDescription();
        ASSERT_EQ(waveform->size(), 8192u);
        const SegmentPeaks played = decodedPeaks(stereo, channels);
        const SegmentPeaks shown = waveformPeaks(*waveform, duration, channels);
        for (int channel = 0; channel < channels; ++channel) {
            EXPECT_NEAR(shown.left[channel], played.left[channel], tolerance) << "left, channel " << channel;
            EXPECT_NEAR(shown.right[channel], played.right[channel], tolerance) << "right, channel " << channel;
        }
        m_played = played;
    }

    std::filesystem::path m_folder;
    SegmentPeaks m_played;
};

const char* const k714WithLFE2 = "FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR+TBL+TBR+LFE2";

TEST_F(WaveformPlaybackFold, SevenOneFourWithSecondLFEInEveryContainer)
{
    // QuickTime keeps the layout, so both leave the remix to the resampler; WAV cannot state
    // the second LFE, so the layout is unknown and both fold by position.
    for (const char* name : {"714-lfe2.mov", "714-lfe2.wav"}) {
        SCOPED_TRACE(name);
        expectWaveformShowsPlayback(write(name, k714WithLFE2, 13), 13, 0.015f);
    }
}

TEST_F(WaveformPlaybackFold, LeftOfCentrePairIsRemixedAsPlaybackRemixesIt)
{
    // FL FR FC LFE BL BR FLC FRC: every channel named, so the resampler remixes it.
    expectWaveformShowsPlayback(write("wide.wav", "7.1(wide)", 8), 8, 0.015f);
    EXPECT_GT(m_played.left[6], 0.1f);
    EXPECT_NEAR(m_played.right[6], 0.0f, 0.01f);
}

TEST_F(WaveformPlaybackFold, AmbisonicComponentsFoldToAStereoPair)
{
    const MVTest::ProcessResult encoders = MVTest::runProcess({"ffmpeg", "-hide_banner", "-encoders"});
    if (encoders.standardOutput.find("libopus") == std::string::npos) {
        GTEST_SKIP() << "ffmpeg has no Opus encoder for the ambisonic file";
    }
    // The resampler cannot remix ambisonic components: playback folds them, W to both sides,
    // Y left and inverted right, the others nowhere.
    const auto file
        = write("ambisonic.ogg", "ambisonic 1", 4, {"-c:a", "libopus", "-mapping_family", "2", "-b:a", "256k"});
    expectWaveformShowsPlayback(file, 4, 0.05f);
    EXPECT_GT(m_played.left[0], 0.2f);
    EXPECT_GT(m_played.right[0], 0.2f);
    EXPECT_GT(m_played.left[1], 0.2f);
    EXPECT_LT(m_played.left[2], 0.05f);
    EXPECT_LT(m_played.left[3], 0.05f);
}

} // namespace
