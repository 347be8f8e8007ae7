// morvane-analyze FILE... --key
// Analyses each file and prints one JSON object per line. With --key: the file's key as the key
// detector finds it through the whole-file reader (MIDI files through the built-in synthesizer):
// {"path", "key", "displayLabel", "confidence", "referenceAFrequency", "tuningOffset",
//  "trimStartSeconds", "trimEndSeconds"}. A file that cannot be analysed prints
// {"path", "error": {"domain", "code", "message"}}; the exit status is then 1.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/tonal/key_detector/key_audio_loader.h"
#include "foundation/MVLocalization.h"

namespace {

using Json = nlohmann::ordered_json;

// ---- --key -----------------------------------------------------------------------------------

const char* const kKeyAnalyzerErrorDomain = "com.morvane.player.key-analyzer";

Json keyErrorLine(const std::string& path, int code, const std::string& message)
{
    return {{"path", path}, {"error", {{"domain", kKeyAnalyzerErrorDomain}, {"code", code}, {"message", message}}}};
}

// The key analyzer's message for a detector or reader status (its error code 1005).
std::string keyMessageForDetectorStatus(int status)
{
    switch (status) {
    case KEY_DETECTOR_INVALID_ARGUMENT:
        return MVLocalizedPair("测调输入无效。", "Invalid key-analysis input.");
    case KEY_DETECTOR_OUT_OF_MEMORY:
        return MVLocalizedPair("测调内存不足。", "Key analysis ran out of memory.");
    case KEY_DETECTOR_TOO_SHORT:
        return MVLocalizedPair("音频过短，无法可靠测调。", "Audio is too short for reliable key analysis.");
    default:
        return MVLocalizedPair("测调核心内部错误。", "The key-analysis core reported an internal error.");
    }
}

std::string keyLabel(int tonic, int isMinor)
{
    char label[32] = {};
    key_detector_format_label(tonic, isMinor, label, sizeof(label));
    return label;
}

std::string keyDisplayLabel(int tonic, int isMinor)
{
    char relative[32] = {};
    key_detector_format_relative_label(tonic, isMinor, relative, sizeof(relative));
    return keyLabel(tonic, isMinor) + " / " + relative;
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

Json analyzeKey(const std::string& path)
{
    key_audio_buffer buffer = {};
    const int loaded = key_audio_load_file_macos(path.c_str(), &buffer);
    if (loaded != KEY_DETECTOR_OK) {
        return keyErrorLine(path, 1005, keyMessageForDetectorStatus(loaded));
    }
    if (buffer.samples == nullptr || buffer.frame_count == 0 || buffer.channel_count <= 0 || buffer.sample_rate <= 0) {
        key_audio_free(&buffer);
        return keyErrorLine(path, 1001,
            MVLocalizedPair("音频解码后没有可分析的采样。", "Decoded audio produced no analyzable samples."));
    }
    key_detector_result result;
    const int status = key_detector_detect_interleaved_f32(
        buffer.samples, buffer.frame_count, buffer.channel_count, buffer.sample_rate, &result);
    key_audio_free(&buffer);
    if (status != KEY_DETECTOR_OK) {
        return keyErrorLine(path, 1005, keyMessageForDetectorStatus(status));
    }
    if (result.candidate_count <= 0 || result.candidates[0].tonic < 0 || result.candidates[0].tonic > 11) {
        return keyErrorLine(path, 1006, MVLocalizedPair("没有得到可靠调性。", "No reliable key could be resolved."));
    }
    const key_candidate& best = result.candidates[0];
    const double confidence = std::isfinite(best.confidence) ? std::clamp(double(best.confidence), 0.0, 1.0) : 0.0;
    const double referenceA
        = std::isfinite(result.reference_a_hz) && result.reference_a_hz > 0 ? double(result.reference_a_hz) : 440.0;
    return {{"path", path}, {"key", keyLabel(best.tonic, best.is_minor)},
        {"displayLabel", keyDisplayLabel(best.tonic, best.is_minor)}, {"confidence", confidence},
        {"referenceAFrequency", referenceA}, {"tuningOffset", finiteOr(result.tuning_offset, 0.0)},
        {"trimStartSeconds", double(result.trim_start_seconds)}, {"trimEndSeconds", double(result.trim_end_seconds)}};
}

// ---- command line ----------------------------------------------------------------------------

int usage()
{
    std::fputs("usage: morvane-analyze FILE... --key\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool key = false;
    std::vector<std::string> paths;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--key") == 0) {
            key = true;
        } else if (std::strncmp(argv[index], "--", 2) == 0) {
            return usage();
        } else {
            paths.emplace_back(argv[index]);
        }
    }
    if (!key || paths.empty()) {
        return usage();
    }
    int exitStatus = 0;
    for (const std::string& path : paths) {
        const Json line = analyzeKey(path);
        if (line.contains("error")) {
            exitStatus = 1;
        }
        std::puts(line.dump().c_str());
    }
    return exitStatus;
}
