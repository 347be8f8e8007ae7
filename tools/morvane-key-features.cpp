// morvane-key-features < JOBS
// Prints the key detector's 96-value absolute feature for stretches of audio files, computed by the
// detector's own code; the key model's training script reads it. Each input line is
//   PATH <TAB> DETUNE_CENTS <TAB> START_SECONDS <TAB> LENGTH_SECONDS
// (a length of 0 means to the end). A detuning plays the audio that many cents higher by declaring a
// scaled sample rate to the detector. Each output line is
//   PATH <TAB> DETUNE <TAB> START <TAB> LENGTH <TAB> STATUS <TAB> TUNING <TAB> F0 ... F95
// with STATUS the detector's status (the features are zeros unless it is 0). With --detect each line
// also ends in <TAB> KEY_CLASS <TAB> SEGMENTS: the whole detection's key (-1 when it fails) and the
// number of its timeline segments. Numbers are written locale-free. A file is loaded once for
// consecutive lines that name it.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "analysis/key/key_detector/key_audio_loader.h"

#include "MVToolUsage.h"

namespace {

std::string formatNumber(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

bool parseNumber(const std::string& text, double& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool detect = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--detect") {
            detect = true;
        } else {
            return MVToolPrintUsage(
                "usage: morvane-key-features [--detect] < JOBS\n", MVToolArgumentAsksForHelp(argv[i]));
        }
    }
    std::string loadedPath;
    key_audio_buffer buffer = {};
    int loadStatus = 0;
    std::string line;
    int exitStatus = 0;
    while (std::getline(std::cin, line)) {
        const auto fields = splitTabs(line);
        double detune = 0;
        double start = 0;
        double length = 0;
        if (fields.size() != 4 || !parseNumber(fields[1], detune) || !parseNumber(fields[2], start)
            || !parseNumber(fields[3], length) || start < 0 || length < 0) {
            std::fprintf(stderr, "morvane-key-features: bad job line: %s\n", line.c_str());
            exitStatus = 2;
            continue;
        }
        if (fields[0] != loadedPath) {
            key_audio_free(&buffer);
            loadedPath = fields[0];
            loadStatus = key_audio_load_file_macos(loadedPath.c_str(), &buffer);
        }
        int status = loadStatus;
        float feature[KEY_DETECTOR_FEATURE_SIZE] = {};
        float tuning = 0;
        int detectedClass = -1;
        int segments = 0;
        if (status == 0) {
            const uint64_t first
                = std::min<uint64_t>(uint64_t(std::llround(start * buffer.sample_rate)), buffer.frame_count);
            uint64_t frames = buffer.frame_count - first;
            if (length > 0) {
                frames = std::min<uint64_t>(frames, uint64_t(std::llround(length * buffer.sample_rate)));
            }
            const int rate = int(std::lround(buffer.sample_rate * std::pow(2.0, detune / 1200.0)));
            status = frames == 0
                ? 3
                : key_detector_extract_feature_interleaved_f32(buffer.samples + first * uint64_t(buffer.channel_count),
                    frames, buffer.channel_count, rate, feature, &tuning, nullptr, nullptr);
            if (status == 0 && detect) {
                key_detector_result result;
                if (key_detector_detect_interleaved_f32(buffer.samples + first * uint64_t(buffer.channel_count), frames,
                        buffer.channel_count, rate, &result)
                    == 0) {
                    detectedClass = result.best_class;
                    segments = result.segment_count;
                }
            }
        }
        std::string out = fields[0] + '\t' + fields[1] + '\t' + fields[2] + '\t' + fields[3] + '\t'
            + std::to_string(status) + '\t' + formatNumber(tuning);
        for (float value : feature) {
            out += '\t';
            out += formatNumber(value);
        }
        if (detect) {
            out += '\t' + std::to_string(detectedClass) + '\t' + std::to_string(segments);
        }
        out += '\n';
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }
    key_audio_free(&buffer);
    return exitStatus;
}
