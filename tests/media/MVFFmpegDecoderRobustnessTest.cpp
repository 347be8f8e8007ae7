/*
 * Makes a short valid tone per format, damages it by cutting it short and by flipping bits, and
 * runs every damaged copy through the decoder under three contracts. The three tests differ only
 * in the file name, whose extension picks the format. A refused open counts as a pass if it
 * carries a message; an accepted file is decoded, then sought and decoded once more. The decoders
 * live inside the inner loop, so the closing instance count can demand zero.
 */
#include <gtest/gtest.h>

#include "MVFFmpegDecoderTestSupport.h"

using namespace MVDecoderTest;

namespace {

// Opens and decodes every damaged variant of a valid file: each must end in an error value or
// the end of the stream, never in a crash or a sanitizer report.
void decodeDamagedVariants(
    const std::filesystem::path& folder, const std::string& name, const std::vector<std::string>& encodeArguments)
{
    const std::filesystem::path original = folder / name;
    std::vector<std::string> arguments
        = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.6", "-ac", "2"};
    arguments.insert(arguments.end(), encodeArguments.begin(), encodeArguments.end());
    arguments.push_back(original.string());
    makeMedia(arguments);
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(original);
    // Keeps bytes.size() - 7 below from wrapping around.
    ASSERT_GT(bytes.size(), 64u);

    std::vector<std::vector<uint8_t>> variants;
    // The std::min below matters for a file of 65 to 99 bytes, where the length 100 would run past
    // the end.
    for (size_t length : {size_t{0}, size_t{4}, size_t{12}, size_t{44}, size_t{100}, bytes.size() / 3, bytes.size() / 2,
             bytes.size() - 7}) {
        variants.emplace_back(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
    }
    uint32_t state = 12345;
    for (int variant = 0; variant < 24; ++variant) {
        std::vector<uint8_t> flipped = bytes;
        // Variants 0 to 7 get 1 to 8 flips, and the pattern repeats. The even, header-damaging
        // variants thus get 1, 3, 5 or 7 flips; as an odd number of toggles cannot cancel out, at
        // least one bit stays changed.
        const int flips = 1 + variant % 8;
        for (int flip = 0; flip < flips; ++flip) {
            state = state * 1664525u + 1013904223u;
            // Half the variants damage the header region, where the parsing is.
            const size_t span = variant % 2 == 0 ? std::min<size_t>(bytes.size(), 256) : bytes.size();
            // Byte and bit come from above the lowest bits of the state, which repeat quickly in
            // this kind of generator.
            flipped[(state >> 8) % span] ^= static_cast<uint8_t>(1u << ((state >> 4) % 8));
        }
        variants.push_back(std::move(flipped));
    }

    const auto contracts = {stereoContract(), sourceLayoutContract(), channelContract(1)};
    int index = 0;
    for (const std::vector<uint8_t>& variant : variants) {
        const std::filesystem::path damaged = folder / ("damaged-" + std::to_string(index++) + "-" + name);
        MVTest::writeFileBytes(damaged, variant);
        for (const auto& contract : contracts) {
            auto opened = MVFFmpegDecoder::create(damaged, contract);
            if (!opened.ok()) {
                EXPECT_FALSE(opened.error().localizedDescription.empty());
                continue;
            }
            MVFFmpegDecoder& decoder = *opened.value();
            for (int call = 0; call < 20000 && !decoder.isAtEndOfStream(); ++call) {
                auto chunk = decoder.decodeNextChunk();
                if (!chunk.ok()) {
                    EXPECT_EQ(chunk.error().domain, "com.morvane.ffmpeg");
                    break;
                }
                ASSERT_EQ(chunk.value()->pcmData().size(),
                    size_t{chunk.value()->frameCount()} * static_cast<size_t>(decoder.outputChannels()));
            }
            // Seeking after an error or the end must also be survivable; the results are ignored
            // on purpose.
            decoder.seekToTime(0.2);
            decoder.decodeNextChunk();
        }
    }
    EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), 0u);
}

} // namespace

TEST(MVFFmpegDecoderRobustness, DamagedWavFilesFailCleanly)
{
    decodeDamagedVariants(MVTest::makeTemporaryDirectory("damaged"), "tone.wav", {});
}

TEST(MVFFmpegDecoderRobustness, DamagedMp3FilesFailCleanly)
{
    decodeDamagedVariants(MVTest::makeTemporaryDirectory("damaged"), "tone.mp3", {});
}

TEST(MVFFmpegDecoderRobustness, DamagedFlacFilesFailCleanly)
{
    decodeDamagedVariants(MVTest::makeTemporaryDirectory("damaged"), "tone.flac", {});
}
