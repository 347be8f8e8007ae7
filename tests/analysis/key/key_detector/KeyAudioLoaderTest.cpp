// The key detector's whole-file reader: FFmpeg and MIDI paths, buffer sizing, statuses, probing,
// and the shipped model on cadences written as MIDI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "analysis/key/key_detector/key_audio_loader.h"
#include "media/MVMIDITestFiles.h"
#include "platform/MVCancellation.h"
#include "support/MVTestSupport.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The directory is made on the first call and then shared by all tests in this process, so each
// test needs file names of its own.
std::filesystem::path folder()
{
    static const std::filesystem::path path = MVTest::makeTemporaryDirectory("key-audio-loader");
    return path;
}

// Interleaved frames with the same sine at amplitude 0.5 in both channels, so a mono mix that
// averages them must come out at 0.5 again.
std::vector<float> stereoTone(double frequency, uint64_t frames, int rate)
{
    std::vector<float> samples(frames * 2);
    for (uint64_t n = 0; n < frames; ++n) {
        const float value = float(0.5 * std::sin(2.0 * kPi * frequency * double(n) / rate));
        samples[2 * n] = value;
        samples[2 * n + 1] = value;
    }
    return samples;
}

// Chords of three or four notes, `beats` quarter notes each at 120 BPM, on channel 0.
std::vector<uint8_t> chordsMIDI(const std::vector<std::vector<int>>& chords, int beats)
{
    using namespace MVMIDITestFiles;
    std::vector<Event> events;
    uint64_t tick = 0;
    // 480 ticks make a quarter note, matching the division given to file() below. Two beats are
    // 960 ticks, one second at 120 BPM.
    const uint64_t length = uint64_t(beats) * 480;
    for (const auto& chord : chords) {
        for (int key : chord) {
            events.push_back(noteOn(tick, 0, key, 90));
            // Each note ends 10 ticks before the next chord begins. A key held over into the next
            // chord, such as 55 in the G major cadence, is thus released before it is struck
            // again.
            events.push_back(noteOff(tick + length - 10, 0, key));
        }
        tick += length;
    }
    return file(0, 480, {trackData(events)});
}

// A 16-bit mono WAV whose header states `rate`, built by hand so that any rate can be stated.
void writeWavWithStatedRate(const std::filesystem::path& path, uint32_t rate, uint32_t frames)
{
    std::vector<uint8_t> bytes;
    // Copies exactly four characters, without the terminating zero, as RIFF chunk names require.
    auto text = [&](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    // RIFF numbers are little-endian, so the lowest byte goes first whatever the byte order of the
    // machine.
    auto u32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(uint8_t(value >> shift));
        }
    };
    auto u16 = [&](uint16_t value) {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    };
    text("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's header make 36, plus 2 bytes per frame.
    u32(36 + frames * 2);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1);
    u32(rate);
    // Bytes per second, at 2 bytes per mono frame. The product is formed in 64 bits and capped, so
    // a stated rate above half the 32-bit range doesn't wrap to a small number.
    u32(uint32_t(std::min<uint64_t>(uint64_t(rate) * 2, UINT32_MAX)));
    u16(2);
    u16(16);
    text("data");
    u32(frames * 2);
    for (uint32_t n = 0; n < frames; ++n) {
        // One period spans 16 frames whatever rate is stated, so the tone's pitch follows the
        // header. The peak of 8000 stays well inside 16 bits.
        u16(uint16_t(int16_t(8000 * std::sin(2.0 * kPi * double(n) / 16.0))));
    }
    MVTest::writeFileBytes(path, bytes);
}

// The state a record must have after a failed read and after being freed: no pointer left to free
// or read through, and all counts 0.
bool bufferIsZero(const key_audio_buffer& buffer)
{
    return buffer.samples == nullptr && buffer.frame_count == 0 && buffer.channel_count == 0 && buffer.sample_rate == 0;
}

} // namespace

TEST(KeyAudioLoader, StereoWavAt44100IsReadAsMonoAt22050WithoutRegrowth)
{
    const auto path = folder() / "tone.wav";
    MVTest::writeWavFile(path, stereoTone(440.0, 441000, 44100), 2, 44100, false);
    key_audio_buffer buffer = {};
    key_audio_load_statistics statistics = {};
    ASSERT_EQ(key_audio_load_file_with_statistics(path.c_str(), &buffer, &statistics), 0);
    EXPECT_EQ(buffer.channel_count, 1);
    EXPECT_EQ(buffer.sample_rate, 22050);
    // Ten seconds at half the rate give 220,500 frames. The margin of 64 leaves room for what the
    // resampler adds or drops at the ends.
    EXPECT_NEAR(double(buffer.frame_count), 220500.0, 64.0);
    // The expected 220,500 frames plus 65,536 spare ones. That room is why the growth count must
    // stay 0.
    EXPECT_EQ(statistics.initial_capacity_frames, 286036u);
    EXPECT_EQ(statistics.growth_count, 0);
    // The mono mix of two equal channels keeps the tone's level.
    float peak = 0;
    // Skips 1000 frames at either end, where the resampler's filter meets the edge of the tone and
    // may overshoot or fade.
    for (uint64_t i = 1000; i < buffer.frame_count - 1000; ++i) {
        peak = std::max(peak, std::fabs(buffer.samples[i]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    key_audio_free(&buffer);
    EXPECT_TRUE(bufferIsZero(buffer));
    // The first call cleared the record, so a second one has nothing to release. This and the null
    // call must both do nothing.
    key_audio_free(&buffer);
    key_audio_free(nullptr);
}

TEST(KeyAudioLoader, CapacityFollowsTheDeclaredLengthUpToTheReadLength)
{
    // The capacity is the declared length converted to 22,050 Hz and rounded up, plus 65,536
    // frames. For 3 frames at 48,000 Hz that is 1.38, so 2 extra. A length or rate of 0 tells
    // nothing about the size and leaves the 65,536 alone.
    EXPECT_EQ(key_audio_initial_capacity_frames(441000, 44100.0), 286036u);
    EXPECT_EQ(key_audio_initial_capacity_frames(0, 44100.0), 65536u);
    EXPECT_EQ(key_audio_initial_capacity_frames(1000, 0.0), 65536u);
    EXPECT_EQ(key_audio_initial_capacity_frames(3, 48000.0), 65536u + 2u);
    EXPECT_EQ(key_audio_initial_capacity_frames(INT64_MAX, 8000.0), 22050u * 1800u + 65536u)
        << "a declared length never sizes more than the 30 minutes that are read";
}

TEST(KeyAudioLoader, AFileWithoutADeclaredLengthIsReadWholeByDoubling)
{
    // FLAC written to an unseekable output never gets its sample count filled in.
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const auto path = folder() / "unknown-length.flac";
    const auto made = MVTest::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "sine=frequency=440:duration=40:sample_rate=44100", "-ac", "2", "-seekable", "0", path.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    key_audio_file_info info = {};
    ASSERT_EQ(key_audio_probe_file_macos(path.c_str(), &info), 0);
    // A length of 0 means the header doesn't state one. The probe still succeeds and gives the
    // rate and channels, so callers can't take 0 for an empty file.
    EXPECT_EQ(info.frame_count, 0);
    EXPECT_EQ(info.duration_seconds, 0.0);
    EXPECT_EQ(info.sample_rate, 44100.0);
    EXPECT_EQ(info.channel_count, 2);

    key_audio_buffer buffer = {};
    key_audio_load_statistics statistics = {};
    ASSERT_EQ(key_audio_load_file_with_statistics(path.c_str(), &buffer, &statistics), 0);
    EXPECT_NEAR(double(buffer.frame_count), 22050.0 * 40, 64.0);
    EXPECT_EQ(statistics.initial_capacity_frames, 65536u);
    // 40 seconds are 882,000 frames. Three doublings reach only 524,288, so the fourth is needed.
    EXPECT_EQ(statistics.growth_count, 4) << "65,536 doubled to 1,048,576 frames";
    EXPECT_EQ(statistics.final_capacity_frames, 1048576u);
    key_audio_free(&buffer);
}

TEST(KeyAudioLoader, AStereoFileOfTwentySixMinutesIsReadWhole)
{
    // The sink sized for the whole file once went to the resampler as one output count, which it
    // refuses past about 25 minutes of 22,050 Hz frames when it mixes channels.
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const auto path = folder() / "twenty-six-minutes.flac";
    const auto made = MVTest::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "anullsrc=r=44100:cl=stereo", "-t", "1560", "-c:a", "flac", path.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    key_audio_buffer buffer = {};
    key_audio_load_statistics statistics = {};
    ASSERT_EQ(key_audio_load_file_with_statistics(path.c_str(), &buffer, &statistics), 0);
    // 1,560 seconds give 34,398,000 frames, still under the 30-minute limit, so nothing may be
    // cut. The source is silence because only the length matters here.
    EXPECT_NEAR(double(buffer.frame_count), 22050.0 * 1560, 64.0);
    EXPECT_EQ(statistics.growth_count, 0);
    key_audio_free(&buffer);
}

TEST(KeyAudioLoader, ZerosAfterTheAudioEndTheReadInsteadOfFailingIt)
{
    // A second of MP3 followed by 48 MB of zeros: the read guard stops FFmpeg in the zeros, and
    // that stop is the end of the audio, not a reader failure.
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const auto path = folder() / "padded.mp3";
    const auto made = MVTest::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "libmp3lame", "-b:a", "128k", path.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    // Growing a file this way fills the new part with zeros. One second at 128 kbit/s is about 16
    // KB, so nearly the whole file is padding.
    std::filesystem::resize_file(path, uint64_t(48) << 20);
    key_audio_buffer buffer = {};
    ASSERT_EQ(key_audio_load_file_macos(path.c_str(), &buffer), 0);
    // The margin is a tenth of a second, wider than for WAV, because MP3 stores whole frames of
    // 1,152 samples and the encoder adds delay and padding.
    EXPECT_NEAR(double(buffer.frame_count), 22050.0, 2205.0);
    key_audio_free(&buffer);
}

TEST(KeyAudioLoader, FailuresGiveTheReaderStatusesAndAZeroedRecord)
{
    key_audio_buffer sentinel;
    // A pattern no reader would write, so both a stray write and a missing clear can be seen in
    // the record.
    std::memset(&sentinel, 0x5A, sizeof(sentinel));
    key_audio_buffer buffer = sentinel;
    EXPECT_EQ(key_audio_load_file_macos(nullptr, &buffer), 1);
    EXPECT_EQ(std::memcmp(&buffer, &sentinel, sizeof(buffer)), 0) << "a missing path leaves the record untouched";
    // An empty path counts as a missing one: status 1, and the record is not touched. Once there
    // is a path to try, a failure gives 4 and zeroes the record instead.
    EXPECT_EQ(key_audio_load_file_macos("", &buffer), 1);
    EXPECT_EQ(std::memcmp(&buffer, &sentinel, sizeof(buffer)), 0);
    EXPECT_EQ(key_audio_load_file_macos("/tmp/x.wav", nullptr), 1);

    const auto text = folder() / "notes.txt";
    MVTest::writeFileText(text, "not audio at all\n");
    const auto fakeMIDI = folder() / "fake.mid";
    MVTest::writeFileText(fakeMIDI, "not a MIDI file\n");
    // Plain text, text behind a .mid name, a file that doesn't exist and a directory must all end
    // the same way.
    for (const auto& path : {text, fakeMIDI, folder() / "absent.wav", folder()}) {
        // Restored on every pass, so a zeroed record proves that this call cleared it and not the
        // one before.
        buffer = sentinel;
        EXPECT_EQ(key_audio_load_file_macos(path.c_str(), &buffer), 4) << path;
        EXPECT_TRUE(bufferIsZero(buffer)) << path;
    }
    key_detector_result result;
    EXPECT_EQ(key_audio_detect_file_macos(text.c_str(), &result), 4);
    // Only 0 counts as success. Negative and positive codes alike become the reader's status 4.
    EXPECT_EQ(map_osstatus(0), 0);
    EXPECT_EQ(map_osstatus(-43), 4);
    EXPECT_EQ(map_osstatus(1), 4);
}

TEST(KeyAudioLoader, SampleRatesTheDecoderRefusesAreRefusedBeforeDecoding)
{
    // A 2 KB file at 1 Hz once took ten seconds and 800 MB to resample; one at 537 MHz sizes
    // buffers to match. Both are refused from the header, like the decoder does.
    struct Case {
        const char* name;
        int rate;
        uint64_t frames;
    };
    // The last two cases lie 1 Hz outside the accepted range of 1,000 to 1,536,000 Hz, which pins
    // both limits exactly together with the loop further down.
    for (const Case& c : {Case{"one-hertz.wav", 1, 1000}, Case{"five-hundred-megahertz.wav", 537000000, 3000},
             Case{"just-below.wav", 999, 2000}, Case{"just-above.wav", 1536001, 2000}}) {
        const auto path = folder() / c.name;
        writeWavWithStatedRate(path, uint32_t(c.rate), uint32_t(c.frames));
        key_audio_buffer buffer = {};
        EXPECT_EQ(key_audio_load_file_macos(path.c_str(), &buffer), 4) << c.name;
        EXPECT_TRUE(bufferIsZero(buffer)) << c.name;
        key_audio_file_info info = {};
        // Loading, probing and detecting must agree, so a file the loader refuses can't be
        // announced as readable by the probe.
        EXPECT_EQ(key_audio_probe_file_macos(path.c_str(), &info), 4) << c.name;
        key_detector_result result;
        EXPECT_EQ(key_audio_detect_file_macos(path.c_str(), &result), 4) << c.name;
    }
    // The bounds themselves are read.
    for (int rate : {1000, 1536000}) {
        const auto path = folder() / ("bound-" + std::to_string(rate) + ".wav");
        // A tenth of a second at either rate, 100 or 153,600 frames, so both must come out near
        // 2,205 frames.
        writeWavWithStatedRate(path, uint32_t(rate), uint32_t(rate / 10));
        key_audio_buffer buffer = {};
        ASSERT_EQ(key_audio_load_file_macos(path.c_str(), &buffer), 0) << rate;
        EXPECT_NEAR(double(buffer.frame_count), 2205.0, 64.0) << rate;
        key_audio_free(&buffer);
    }
}

TEST(KeyAudioLoader, AtMostThirtyMinutesAreRead)
{
    // 31 minutes at the lowest rate the decoder takes: a small file that reads as 41 million frames.
    constexpr int kRate = 1000;
    const auto path = folder() / "thirty-one-minutes.wav";
    // 1,860,000 samples, each standing for 22.05 output frames. Reading them all would give
    // 41,013,000 frames, against the limit of 39,690,000.
    std::vector<float> samples(uint64_t(kRate) * 31 * 60);
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = float(0.25 * std::sin(2.0 * kPi * 110.0 * double(n) / kRate));
    }
    MVTest::writeWavFile(path, samples, 1, kRate, false);
    key_audio_buffer buffer = {};
    key_audio_load_statistics statistics = {};
    ASSERT_EQ(key_audio_load_file_with_statistics(path.c_str(), &buffer, &statistics), 0);
    // Exact, unlike the other length checks: the read is cut at a frame count, so the resampler's
    // edges play no part.
    EXPECT_EQ(buffer.frame_count, kKeyAudioMaximumFrames);
    EXPECT_EQ(kKeyAudioMaximumFrames, 22050u * 1800u);
    // The buffer holds the limit plus one whole block, enough to reach the limit without growing.
    EXPECT_EQ(statistics.initial_capacity_frames, kKeyAudioMaximumFrames + kKeyAudioBlockFrames);
    EXPECT_EQ(statistics.growth_count, 0);
    key_audio_free(&buffer);
}

TEST(KeyAudioLoader, ProbeReportsTheFilesOwnFormat)
{
    const auto path = folder() / "probe.wav";
    MVTest::writeWavFile(path, stereoTone(440.0, 48000, 48000), 2, 48000, false);
    key_audio_file_info info = {};
    ASSERT_EQ(key_audio_probe_file_macos(path.c_str(), &info), 0);
    EXPECT_EQ(info.sample_rate, 48000.0);
    // Frames at the file's own rate, not single samples and not the 22,050 Hz frames that loading
    // gives.
    EXPECT_EQ(info.frame_count, 48000);
    EXPECT_EQ(info.channel_count, 2);
    EXPECT_DOUBLE_EQ(info.duration_seconds, 1.0);

    const auto midi = folder() / "probe.mid";
    MVTest::writeFileBytes(midi, MVMIDITestFiles::singleNote(0, 960));
    ASSERT_EQ(key_audio_probe_file_macos(midi.c_str(), &info), 0);
    // A MIDI file has no sample rate of its own; the probe gives 48,000 Hz stereo for it, while
    // loading the same kind of file gives 22,050 Hz mono.
    EXPECT_EQ(info.sample_rate, 48000.0);
    EXPECT_EQ(info.channel_count, 2);
    EXPECT_NEAR(info.duration_seconds, 1.12, 0.01) << "one second of note and its audible tail";

    EXPECT_EQ(key_audio_probe_file_macos(nullptr, &info), 1);
    EXPECT_EQ(key_audio_probe_file_macos((folder() / "absent.wav").c_str(), &info), 4);
}

TEST(KeyAudioLoader, MIDIFilesAreSynthesizedAndResampled)
{
    const auto path = folder() / "note.mid";
    MVTest::writeFileBytes(path, MVMIDITestFiles::singleNote(0, 1920));
    key_audio_buffer buffer = {};
    ASSERT_EQ(key_audio_load_file_macos(path.c_str(), &buffer), 0);
    EXPECT_EQ(buffer.sample_rate, 22050);
    EXPECT_EQ(buffer.channel_count, 1);
    // 1,920 ticks last two seconds, and the tail adds 0.12, about 46,746 frames in all.
    EXPECT_NEAR(double(buffer.frame_count), 2.12 * 22050, 64.0);
    float peak = 0;
    for (uint64_t i = 0; i < buffer.frame_count; ++i) {
        peak = std::max(peak, std::fabs(buffer.samples[i]));
    }
    // Shows only that the synthesizer made sound. The exact level depends on its instrument, so
    // the threshold is low.
    EXPECT_GT(peak, 0.01f);
    key_audio_free(&buffer);
}

// A stop asked for by the reading thread's cancellation scope ends the read between two blocks,
// for both readers: the status says so and nothing is handed over.
TEST(KeyAudioLoader, ACancellationScopeStopsTheReadBetweenBlocks)
{
    const auto wav = folder() / "cancelled.wav";
    MVTest::writeWavFile(wav, stereoTone(440.0, 441000, 44100), 2, 44100, false);
    const auto midi = folder() / "cancelled.mid";
    // Three chords of 8 beats last four seconds each, long enough for the reader to ask about a
    // stop several times.
    MVTest::writeFileBytes(midi, chordsMIDI({{60, 64, 67}, {65, 69, 72}, {67, 71, 74}}, 8));
    for (const auto& path : {wav, midi}) {
        int asks = 0;
        // Starts with one sample in it, so finding it empty afterwards proves that the cancelled
        // read cleared it.
        std::vector<float> samples{1.0f};
        {
            // Lets the first two questions pass and stops at the third, so the read is already
            // under way when it is cancelled. The enclosing braces end the scope before the second
            // read, which would otherwise be stopped too.
            const MVCancellationScope scope([&] { return ++asks >= 3; });
            EXPECT_EQ(key_audio_load_file_samples(path.c_str(), &samples, nullptr), KEY_DETECTOR_CANCELLED) << path;
        }
        // Exactly 3 means the reader stopped at the first yes and didn't ask again.
        EXPECT_EQ(asks, 3) << path << ": no block is read after the stop";
        EXPECT_TRUE(samples.empty()) << path;
        // Outside the scope the same read runs to the end.
        ASSERT_EQ(key_audio_load_file_samples(path.c_str(), &samples, nullptr), 0) << path;
        EXPECT_GT(samples.size(), 22050u) << path;
    }
}

TEST(KeyAudioLoader, ShippedModelNamesCadencesWrittenAsMIDI)
{
    // Each cadence goes from the tonic chord to the fourth and fifth degrees and back. In C minor
    // the fifth degree's chord has key 59, a B natural, so the model must name the minor key
    // despite a note from outside its natural scale.
    const struct {
        const char* name;
        std::vector<std::vector<int>> chords;
        const char* expected;
    } cases[] = {
        {"G major", {{43, 55, 59, 62}, {48, 55, 60, 64}, {50, 54, 57, 62}, {43, 55, 59, 62}}, "G major"},
        {"C minor", {{36, 48, 51, 55}, {41, 48, 53, 56}, {43, 50, 55, 59}, {36, 48, 51, 55}}, "C minor"},
    };
    for (const auto& test : cases) {
        std::vector<std::vector<int>> piece;
        // Three rounds of four chords at one second each give the model about 12 seconds to judge.
        for (int repeat = 0; repeat < 3; ++repeat) {
            piece.insert(piece.end(), test.chords.begin(), test.chords.end());
        }
        const auto path = folder() / (std::string(test.name) + ".mid");
        MVTest::writeFileBytes(path, chordsMIDI(piece, 2));
        key_detector_result result;
        ASSERT_EQ(key_audio_detect_file_macos(path.c_str(), &result), 0) << test.name;
        char label[32];
        // Candidates are ranked with the best first, so slot 0 is the key the detector names.
        key_detector_format_label(result.candidates[0].tonic, result.candidates[0].is_minor, label, sizeof(label));
        EXPECT_STREQ(label, test.expected);
    }
}
