// Fuzz targets of the media layer: the WAV chunk walk, the XML and bext texts of WAV files,
// the MIDI reader and synthesizer, and the whole probe and decode of a file.

#include "MVFuzzTargets.h"

#include <cstring>
#include <string>

#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "media/MVFFmpegTempoHint.h"
#include "media/MVFFmpegTimecode.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "media/MVMIDIFileReader.h"
#include "media/MVMIDIRenderer.h"
#include "media/MVRecordingDeviceDetector.h"
#include "media/MVRecordingDeviceMetadataSnapshot.h"

namespace {

// What one input may render or decode: enough to pass every code path, bounded so that a
// long file costs no more than a short one. A MIDI chunk can carry hundreds of voices, each
// costly under the sanitizers: two chunks and one after a seek.
constexpr int kMaximumDecodedChunks = 3;
constexpr int kMaximumRenderedChunks = 2;

// What the probe does with a WAV file's metadata once the chunks are walked.
void mv_useWaveProbe(const MVFFmpegWaveMetadataProbeResult& probe)
{
    (void)MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(&probe);
    for (const std::string& segment : probe.xmlSegments) {
        for (int64_t channels : {1, 2, 6}) {
            (void)MVFFmpegSemanticRoleKeysFromIXMLString(segment, channels);
        }
    }
    (void)MVFFmpegDetectedTimecodeRange(nullptr, nullptr, &probe, 48000, 60.0);
    (void)MVFFmpegDetectedTimecodeFrameRateDisplayString(nullptr, nullptr, &probe, std::nullopt);
    (void)MVFFmpegResolvedMetadataTempo(
        nullptr, nullptr, probe.xmlSegments, probe.bextDescription, "take 120bpm.wav", probe.acidTempo, 8.0);
    (void)MVRecordingDeviceDetector::detectFromSnapshot(MVFFmpegRecordingDeviceMetadataSnapshotForURL(
        MVURL::fileURLWithPath("/fuzz/take.wav"), nullptr, &probe, "wav", "WAV / WAVE (Waveform Audio)"));
}

} // namespace

int MVFuzzWAVChunks(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = MVFuzzWriteScratchFile("chunks.wav", data, size);
    mv_useWaveProbe(MVFFmpegProbeWaveMetadataChunks(file));
    return 0;
}

int MVFuzzMetadataText(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The first byte picks the chunk the rest is the payload of.
    static const char* const kinds[] = {"iXML", "axml", "bext", "BEXT", "acid", "chna", "fmt "};
    const char* kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
    uint8_t identifier[4];
    std::memcpy(identifier, kind, 4);
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    MVFFmpegWaveMetadataProbeResult probe;
    probe.fmtChannelCount = 2;
    MVFFmpegApplyWaveMetadataChunk(probe, identifier, std::string_view(kind, 4), payload);
    mv_useWaveProbe(probe);
    return 0;
}

int MVFuzzMIDI(const uint8_t* data, size_t size)
{
    auto sequence = MVMIDISequenceFromData(data, size, "fuzz");
    if (!sequence) {
        return 0;
    }
    MVMIDIRenderer renderer(*sequence);
    for (int chunk = 0; chunk < kMaximumRenderedChunks && !renderer.isAtEndOfStream(); ++chunk) {
        if (!renderer.nextChunk(4096)) {
            return 0;
        }
    }
    // A seek primes the voices sounding there: far into the file too.
    if (!renderer.seekToTime(renderer.duration() / 2)) {
        (void)renderer.nextChunk(4096);
    }
    return 0;
}

int MVFuzzProbe(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The first byte picks the name's extension: some readers go by it.
    static const char* const names[] = {"a.wav", "a.mp3", "a.flac", "a.m4a", "a.ogg", "a.mid", "a.aiff", "a"};
    const std::filesystem::path file
        = MVFuzzWriteScratchFile(names[data[0] % (sizeof names / sizeof names[0])], data + 1, size - 1);
    (void)MVFFmpegDecoder::audioFileInfoForURL(file);
    (void)MVFFmpegDecoder::embeddedArtworkDataForURL(file);
    // The same request for every input: made once.
    static const auto contract = MVAudioDecodeContract::create(MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex,
        {"L", "R"}, {}, MVAudioDownmixPolicyResamplerLayout, false);
    auto decoder = MVFFmpegDecoder::create(file, contract);
    if (!decoder) {
        return 0;
    }
    for (int chunk = 0; chunk < kMaximumDecodedChunks && !(*decoder)->isAtEndOfStream(); ++chunk) {
        if (!(*decoder)->decodeNextChunk()) {
            break;
        }
    }
    return 0;
}
