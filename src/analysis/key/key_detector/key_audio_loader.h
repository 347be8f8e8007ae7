#pragma once

// The key detector's file interface: reads a whole audio file as 22,050 Hz 32-bit float into one
// heap buffer (FFmpeg for audio files, the built-in synthesizer for MIDI files), probes a file's
// format, and loads and detects in one call. Statuses are the detector's: 0 success, 1 invalid
// argument, 2 memory exhausted, 4 any failure of the file reader (never 3), 5 when a cancellation
// scope of the calling thread (MVCancellation) asked to stop between two packets (or synthesized
// chunks) of the read.
// Any thread; calls share no state. Nothing is kept between calls.

#include <cstdint>
#include <vector>

#include "analysis/key/key_detector/key_detector.h"

// Filled by key_audio_load_file_macos, released by key_audio_free.
struct key_audio_buffer {
    float* samples; // frame_count x channel_count interleaved values, owned
    uint64_t frame_count;
    int32_t channel_count; // 1: the reader mixes every source channel down to mono
    int32_t sample_rate; // 22,050 after a successful load
};

struct key_audio_file_info {
    double duration_seconds; // frame_count / sample_rate when both are above 0, else 0
    double sample_rate;
    int64_t frame_count;
    int32_t channel_count; // 1 when the file reports none
};

// How a load went, for tests and diagnostics.
struct key_audio_load_statistics {
    uint64_t initial_capacity_frames;
    uint64_t final_capacity_frames;
    int growth_count;
};

constexpr int kKeyAudioSampleRate = 22050;
constexpr uint64_t kKeyAudioBlockFrames = 65536;
// At most the first 30 minutes of a file are read, as for the tempo analysis: a key needs far
// less, and a tiny file that declares or synthesizes hours (a MIDI file, silence compressed to
// nothing) must not hold gigabytes. The buffer never grows past this length and one block.
constexpr uint64_t kKeyAudioMaximumFrames = uint64_t(kKeyAudioSampleRate) * 30 * 60;
// The first buffer never exceeds the length that is read, whatever length the file declares; a
// file without a declared length grows the buffer by doubling as it is read.
constexpr uint64_t kKeyAudioMaximumInitialFrames = kKeyAudioMaximumFrames;

// A missing (null or empty) path or record gives 1 and leaves the record untouched; otherwise the
// record is zeroed first and stays zeroed on every failure. A source rate the decoder refuses
// (outside 1,000 Hz to 1.536 MHz) gives 4 before anything is decoded.
int key_audio_load_file_macos(const char* path, key_audio_buffer* out);
int key_audio_load_file_with_statistics(const char* path, key_audio_buffer* out, key_audio_load_statistics* statistics);
// The same read into mono 22,050 Hz samples of the caller's own (no copy); `out` is emptied first.
int key_audio_load_file_samples(const char* path, std::vector<float>* out, key_audio_load_statistics* statistics);
// Frees the samples and zeroes the record; harmless on a zeroed or null record.
void key_audio_free(key_audio_buffer* buffer);
int key_audio_probe_file_macos(const char* path, key_audio_file_info* out);
// Loads the file and runs key_detector_detect_interleaved_f32 on it.
int key_audio_detect_file_macos(const char* path, key_detector_result* out);
// A reader status: 0 stays 0, anything else becomes 4.
int map_osstatus(int status);
// ceil(frames x 22,050 / rate) + 65,536, at least 65,536, at most 30 minutes plus one block.
uint64_t key_audio_initial_capacity_frames(int64_t file_frames, double file_sample_rate);
