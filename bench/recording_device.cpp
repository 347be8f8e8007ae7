// Recording-device detection per probed file: a field recorder's WAV metadata (bext, iXML
// with a track list, FFmpeg's own tags), a tagged song, and the same field set on 8 threads
// at once, all through the shared compiled-pattern cache. Every field meets close to a
// hundred patterns; nothing is compiled after the first run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "media/MVRecordingDeviceDetector.h"

namespace {

MVRecordingDeviceMetadataSnapshot fieldRecorderSnapshot()
{
    MVRecordingDeviceMetadataSnapshot snapshot;
    snapshot.fields = {
        {"format", "encoded_by", "Sound Devices MixPre-6 II"},
        {"format", "time_reference", "172800000"},
        {"riff.ixml", "IXML_VERSION", "1.61"},
        {"riff.ixml", "PROJECT", "Harbor Nights"},
        {"riff.ixml", "SCENE", "12A"},
        {"riff.ixml", "TAKE", "3"},
        {"riff.ixml", "TAPE", "DAY04"},
        {"riff.ixml", "MANUFACTURER", "Sound Devices"},
        {"riff.ixml", "MODEL", "MixPre-6 II"},
        {"riff.ixml", "SERIAL", "QD 1234 5678"},
        {"riff.ixml", "NAME", "Boom"},
        {"riff.ixml", "NAME", "Lav 1"},
        {"riff.ixml", "NAME", "Lav 2"},
        {"riff.bext", "description", "sSPEED=025.000-ND\r\nsTAKE=3\r\nsUBITS=$00000000"},
        {"riff.bext", "originator", "Sound Devices MixPre-6 II"},
        {"riff.bext", "originator_reference", "USSDVQD12345678"},
        {"file", "file_name", "12A-T003.WAV"},
        {"file", "file_stem", "12A-T003"},
    };
    snapshot.fileName = "12A-T003";
    return snapshot;
}

MVRecordingDeviceMetadataSnapshot songSnapshot()
{
    MVRecordingDeviceMetadataSnapshot snapshot;
    snapshot.fields = {
        {"format", "title", "Walking Home"},
        {"format", "artist", "The Harbor Band"},
        {"format", "album", "Nights"},
        {"format", "encoder", "Lavf59.27.100"},
        {"file", "file_name", "01 Walking Home.mp3"},
        {"file", "file_stem", "01 Walking Home"},
    };
    snapshot.fileName = "01 Walking Home";
    return snapshot;
}

void BM_DetectFieldRecorder(benchmark::State& state)
{
    const auto snapshot = fieldRecorderSnapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MVRecordingDeviceDetector::detectFromSnapshot(snapshot));
    }
}
BENCHMARK(BM_DetectFieldRecorder);
BENCHMARK(BM_DetectFieldRecorder)->Threads(8)->UseRealTime();

void BM_DetectSong(benchmark::State& state)
{
    const auto snapshot = songSnapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MVRecordingDeviceDetector::detectFromSnapshot(snapshot));
    }
}
BENCHMARK(BM_DetectSong);

} // namespace

BENCHMARK_MAIN();
