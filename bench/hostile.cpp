// Probe and decode time and peak memory on generated hostile files, at growing sizes, to show
// that each grows linearly (Google Benchmark fits the complexity: expect "N" lines):
//   bench_hostile [benchmark options]
//   BM_ProbeIXMLTracks/N        a WAV whose iXML declares N well-formed tracks
//   BM_ProbeIXMLUnclosedTags/N  a WAV whose iXML holds N unclosed <TRACK><FUNCTION> pairs
//   BM_DecodeMIDIChord/N        N simultaneous zero-length notes, one second decoded
//   BM_ProbeMIDILong/N          N notes a day apart (the duration is capped at a day)
// Each benchmark also reports "peak_MB": the resident peak of one probe or decode of the
// largest-but-one step, run in a child process so that the runs do not mix.
// The whole-program side (gigabyte files through `morvane-analyze` and the window, with time,
// peak memory and exit status per run) is bench/hostile-set.sh.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media/MVFFmpegDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The directory is created on the first call and reused afterwards, so each generated file lands
// in one place and main can remove them together at the end.
const std::filesystem::path& folder()
{
    static const std::filesystem::path made = [] {
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it chose.
        char pattern[] = "/tmp/morvane-bench-hostile-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(pattern);
    }();
    return made;
}

// Appends the low `size` bytes of the value, least significant first, as RIFF stores its numbers:
// 48000 (0xBB80) in four bytes becomes 80 BB 00 00.
void appendLE(Bytes& bytes, uint64_t value, int size)
{
    for (int index = 0; index < size; ++index) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
    }
}

// The mirror of appendLE for MIDI files, most significant byte first: 480 in two bytes becomes 01
// E0.
void appendBE(Bytes& bytes, uint64_t value, int size)
{
    for (int index = size - 1; index >= 0; --index) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
    }
}

// Exactly four characters of the identifier are copied, so shorter names need padding, as in "fmt
// " with its trailing space.
void appendChunk(Bytes& bytes, const char* identifier, const Bytes& payload)
{
    bytes.insert(bytes.end(), identifier, identifier + 4);
    appendLE(bytes, payload.size(), 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // RIFF chunks start on even offsets. The padding byte after an odd payload is not counted in
    // the size written above.
    if (payload.size() % 2 == 1) {
        bytes.push_back(0);
    }
}

std::filesystem::path writeFile(const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path path = folder() / name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// Builds a valid 16-bit stereo PCM file at 48 kHz around the given XML. The audio stays at 0.1 s
// of silence whatever the XML's length, so only the metadata grows between sizes.
std::filesystem::path waveWithIXML(const std::string& name, const std::string& xml)
{
    Bytes fmt;
    appendLE(fmt, 1, 2);
    appendLE(fmt, 2, 2);
    appendLE(fmt, 48000, 4);
    // Bytes per second: 48000 frames of 4 bytes each (2 channels of 2 bytes).
    appendLE(fmt, 192000, 4);
    appendLE(fmt, 4, 2);
    appendLE(fmt, 16, 2);
    Bytes body = {'W', 'A', 'V', 'E'};
    appendChunk(body, "fmt ", fmt);
    appendChunk(body, "iXML", Bytes(xml.begin(), xml.end()));
    appendChunk(body, "data", Bytes(4800 * 4, 0));
    Bytes file = {'R', 'I', 'F', 'F'};
    // The RIFF size covers the "WAVE" tag and the chunks, but not the eight bytes of "RIFF" and
    // the size itself.
    appendLE(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return writeFile(name, file);
}

std::filesystem::path ixmlTracks(int count)
{
    std::string xml
        = "<BWFXML><PROJECT>Bench</PROJECT><TRACK_LIST><TRACK_COUNT>" + std::to_string(count) + "</TRACK_COUNT>";
    for (int index = 1; index <= count; ++index) {
        const std::string number = std::to_string(index);
        xml += "<TRACK><CHANNEL_INDEX>" + number + "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + number
            + "</INTERLEAVE_INDEX><NAME>Mic " + number + "</NAME><FUNCTION>L</FUNCTION></TRACK>";
    }
    xml += "</TRACK_LIST></BWFXML>";
    return waveWithIXML("tracks-" + std::to_string(count) + ".wav", xml);
}

// Nothing is ever closed, so each pair sits two levels deeper than the one before: 4,000 pairs
// nest 8,000 elements inside TRACK_LIST.
std::filesystem::path ixmlUnclosed(int count)
{
    std::string xml = "<BWFXML><TRACK_LIST>";
    for (int index = 0; index < count; ++index) {
        xml += "<TRACK><FUNCTION>";
    }
    return waveWithIXML("unclosed-" + std::to_string(count) + ".wav", xml);
}

// Encodes a MIDI variable-length quantity: seven bits per byte, highest group first, with the top
// bit set on all bytes but the last. 5200 is 40 * 128 + 80, which gives A8 50; zero still gives
// one byte.
Bytes variableLength(uint32_t value)
{
    Bytes bytes = {static_cast<uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0) {
        bytes.insert(bytes.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    }
    return bytes;
}

std::filesystem::path midiFile(const std::string& name, uint16_t division, const Bytes& events)
{
    Bytes track = events;
    // Each track must finish with an end-of-track event, here at delta 0, so callers pass only
    // their own events.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes file = {'M', 'T', 'h', 'd'};
    // The header holds six bytes: format 0, one track, and the ticks per quarter note.
    appendBE(file, 6, 4);
    appendBE(file, 0, 2);
    appendBE(file, 1, 2);
    appendBE(file, division, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    appendBE(file, track.size(), 4);
    file.insert(file.end(), track.begin(), track.end());
    return writeFile(name, file);
}

std::filesystem::path midiChord(int count)
{
    Bytes events;
    for (int index = 0; index < count; ++index) {
        // Every note-on has delta 0, so all of them fall on tick 0. Index 9 is moved to channel 0
        // because General MIDI reserves that channel number for percussion. The key and channel
        // pairs repeat after 128 notes.
        events.insert(events.end(),
            {0x00, static_cast<uint8_t>(0x90 | (index % 16 == 9 ? 0 : index % 16)), static_cast<uint8_t>(index % 128),
                100});
    }
    return midiFile("chord-" + std::to_string(count) + ".mid", 480, events);
}

std::filesystem::path midiLong(int count)
{
    // One tick per quarter at the slowest tempo (almost 17 s a tick): 5,200 ticks apart is a day.
    Bytes events = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    for (int index = 0; index < count; ++index) {
        // The first note starts at once. With FF FF FF microseconds per quarter, a tick lasts
        // about 16.78 s, so 5200 ticks are about 87,200 s, just over the 86,400 s of a day.
        const Bytes delta = variableLength(index == 0 ? 0 : 5200);
        events.insert(events.end(), delta.begin(), delta.end());
        events.insert(events.end(), {0x90, static_cast<uint8_t>(index % 128), 100});
        // The note-off comes one tick after its note-on.
        events.insert(events.end(), {0x01, 0x80, static_cast<uint8_t>(index % 128), 0});
    }
    return midiFile("long-" + std::to_string(count) + ".mid", 1, events);
}

void probe(const std::filesystem::path& file)
{
    auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
    if (!info) {
        std::fprintf(stderr, "probe failed: %s\n", info.error().localizedDescription.c_str());
        std::exit(1);
    }
    benchmark::DoNotOptimize(info);
}

// The time includes opening the decoder. The frame count is checked between chunks, so the last
// chunk may run past 48,000 frames, and a shorter stream stops at its end.
void decodeOneSecond(const std::filesystem::path& file)
{
    auto contract = MVAudioDecodeContract::create(MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex, {"L", "R"},
        {}, MVAudioDownmixPolicyResamplerLayout, false);
    auto decoder = MVFFmpegDecoder::create(file, contract);
    if (!decoder) {
        std::fprintf(stderr, "open failed: %s\n", decoder.error().localizedDescription.c_str());
        std::exit(1);
    }
    size_t frames = 0;
    while (frames < 48000 && !(*decoder)->isAtEndOfStream()) {
        auto chunk = (*decoder)->decodeNextChunk();
        if (!chunk) {
            std::exit(1);
        }
        frames += (*chunk)->frameCount();
    }
}

// The resident peak, in megabytes, of `work` run once in a child process.
double childPeakMegabytes(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // Linux reports ru_maxrss in kilobytes.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Shared body of the benchmarks: the file is made before the timed loop and the child measurement
// runs after it, so neither counts in the reported time.
void runCase(benchmark::State& state, const std::function<std::filesystem::path(int)>& make,
    const std::function<void(const std::filesystem::path&)>& work)
{
    const int size = static_cast<int>(state.range(0));
    const std::filesystem::path file = make(size);
    for (auto _ : state) {
        work(file);
    }
    // Gives the complexity fit its N for this run.
    state.SetComplexityN(size);
    state.counters["peak_MB"] = childPeakMegabytes([&] { work(file); });
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
}

void BM_ProbeIXMLTracks(benchmark::State& state)
{
    runCase(state, ixmlTracks, probe);
}

void BM_ProbeIXMLUnclosedTags(benchmark::State& state)
{
    runCase(state, ixmlUnclosed, probe);
}

void BM_DecodeMIDIChord(benchmark::State& state)
{
    runCase(state, midiChord, decodeOneSecond);
}

void BM_ProbeMIDILong(benchmark::State& state)
{
    runCase(state, midiLong, probe);
}

} // namespace

// Range takes both limits and the powers of the multiplier between them, so the sizes are 1250,
// 2048, 4096, 8192, 16384 and 20000. oN fixes the fitted curve to linear; the reported RMS shows
// how well the times follow it.
BENCHMARK(BM_ProbeIXMLTracks)
    ->RangeMultiplier(2)
    ->Range(1250, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ProbeIXMLUnclosedTags)
    ->RangeMultiplier(2)
    ->Range(4000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DecodeMIDIChord)
    ->RangeMultiplier(2)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ProbeMIDILong)
    ->RangeMultiplier(2)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
