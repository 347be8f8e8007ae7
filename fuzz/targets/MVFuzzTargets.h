#pragma once

// The parsers of outside input, each as one function that takes any bytes and must return
// within bounded time and memory without a fault. libFuzzer drives them (fuzz/), and an
// ordinary test replays every stored input through them (tests/fuzz/).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

using MVFuzzFunction = int (*)(const uint8_t* data, size_t size);

struct MVFuzzTarget {
    std::string_view name; // also the folder of its inputs under fuzz/corpus and fuzz/regression
    MVFuzzFunction function;
};

int MVFuzzWAVChunks(const uint8_t* data, size_t size);
int MVFuzzMetadataText(const uint8_t* data, size_t size);
int MVFuzzMIDI(const uint8_t* data, size_t size);
int MVFuzzSubtitles(const uint8_t* data, size_t size);
int MVFuzzBinaryPlist(const uint8_t* data, size_t size);
int MVFuzzPlaylists(const uint8_t* data, size_t size);
int MVFuzzProbe(const uint8_t* data, size_t size);

inline const std::vector<MVFuzzTarget>& MVFuzzAllTargets()
{
    static const std::vector<MVFuzzTarget> targets = {
        {"wav_chunks", MVFuzzWAVChunks},
        {"metadata_text", MVFuzzMetadataText},
        {"midi", MVFuzzMIDI},
        {"subtitles", MVFuzzSubtitles},
        {"binary_plist", MVFuzzBinaryPlist},
        {"playlists", MVFuzzPlaylists},
        {"probe", MVFuzzProbe},
    };
    return targets;
}

// A file of the process's own scratch folder (in memory where /dev/shm exists) holding the
// bytes, named `name`; rewritten on every call.
std::filesystem::path MVFuzzWriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
