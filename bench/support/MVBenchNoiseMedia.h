#pragma once

// The two long files the decoding benchmarks read: ten minutes of stereo pink noise as FLAC at
// 44.1 kHz and five minutes of 5.1 white noise as 16-bit WAV at 48 kHz, made with ffmpeg in a
// fresh folder under /tmp.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/MVBenchProcess.h"

struct MVBenchNoiseMedia {
    std::filesystem::path folder;
    std::filesystem::path flac;
    std::filesystem::path wav;
};

// Exits the benchmark, naming it, when ffmpeg cannot make them.
inline MVBenchNoiseMedia MVBenchMakeNoiseMedia(const std::string& benchmarkName)
{
    std::string pattern = "/tmp/morvane-" + benchmarkName + "-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern.data());
    MVBenchNoiseMedia result{folder, folder / "stereo-10min.flac", folder / "surround-5min.wav"};
    const int flac = MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "anoisesrc=sample_rate=44100:duration=600:amplitude=0.2:color=pink", "-af", "pan=stereo|c0=c0|c1=0.7*c0",
        "-c:a", "flac", result.flac.string()});
    const int wav = MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "anoisesrc=sample_rate=48000:duration=300:amplitude=0.2", "-af",
        "pan=5.1|c0=c0|c1=0.9*c0|c2=0.8*c0|c3=0.3*c0|c4=0.6*c0|c5=0.5*c0", "-c:a", "pcm_s16le", result.wav.string()});
    if (flac != 0 || wav != 0) {
        std::fprintf(stderr, "%s: could not make the media with ffmpeg\n", benchmarkName.c_str());
        std::exit(1);
    }
    return result;
}
