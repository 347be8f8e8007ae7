// morvane-analyze FILE... [--loudness] [--key] [--channel N]
// Runs the program's analyses on each FILE and writes one JSON line per file and analysis to
// standard output, in the order of the files. --channel N measures source channel N (from 0)
// alone instead of the whole file (loudness).
//   --loudness: {"path", "integratedLoudness" (LUFS), "loudnessRange" (LU), "truePeak" (dBTP),
//                "momentaryMax", "shortTermMax" (LUFS), "analysisDuration" (s), "algorithmVersion"}
//   --key:      the key as the key detector finds it through the whole-file reader (MIDI files
//               through the built-in synthesizer): {"path", "key", "displayLabel", "confidence",
//               "referenceAFrequency", "tuningOffset", "trimStartSeconds", "trimEndSeconds"}
// A file that fails gives {"path", "error": {"domain", "code", "message"}}; the exit status is
// then 1 (2 for a usage error).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/tonal/MVLoudnessAnalyzer.h"
#include "analysis/tonal/key_detector/key_audio_loader.h"
#include "foundation/MVLocalization.h"
#include "media/MVAudioDecodeContract.h"

namespace {

using Json = nlohmann::ordered_json;

// Parses the command line into options, turns those into a list of analysis functions with one
// shared signature, and runs that list over each path. Each function returns an outcome instead of
// throwing or exiting on a reported failure, so one bad file costs its own line and the exit
// status but not the remaining work. The loudness path hands the file to an analyzer class and
// copies its results out. The key path loads the samples itself, passes them to the detector's C
// functions, frees them, and builds its line from the detector's best candidate.
struct Options {
    std::vector<std::string> paths;
    bool loudness = false;
    bool key = false;
    int64_t channel = MVAudioNoSelectedChannelIndex;
};

// One analysis of one file: the line to print and whether it succeeded.
struct Outcome {
    Json line;
    bool ok = true;
};

int usage()
{
    // Goes to standard error so that a program reading JSON lines from standard output never meets
    // this text.
    std::fputs("usage: morvane-analyze FILE... [--loudness] [--key] [--channel N]\n", stderr);
    return 2;
}

// Walks the arguments once, in any order, and returns false at the first one it can't use; the
// options may then be partly filled, so the caller must drop them. At least one path and at least
// one analysis are required.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--loudness") {
            options.loudness = true;
        } else if (argument == "--key") {
            options.key = true;
        } else if (argument == "--channel") {
            // The value is the next argument, so its presence is checked before the index moves on
            // to it.
            if (index + 1 >= argc) {
                return false;
            }
            const char* text = argv[++index];
            const char* end = text + std::strlen(text);
            const auto [stop, error] = std::from_chars(text, end, options.channel);
            // The parse must consume the whole text: "2" is accepted, "2x" stops at the x and is
            // refused, and so is an empty value. "-1" parses but fails the range test.
            if (error != std::errc() || stop != end || options.channel < 0) {
                return false;
            }
        } else if (argument.starts_with("--")) {
            return false;
        } else {
            // Anything not starting with two dashes counts as a file, including a name with a
            // single dash.
            options.paths.push_back(argument);
        }
    }
    return !options.paths.empty() && (options.loudness || options.key);
}

// Shapes an analyzer's error like the key path's error line and marks the outcome failed, which is
// what turns the exit status to 1.
Outcome failure(const std::string& path, const MVError& error)
{
    return {
        Json{{"path", path},
            {"error", Json{{"domain", error.domain}, {"code", error.code}, {"message", error.localizedDescription}}}},
        false};
}

Outcome analyzeLoudness(const std::string& path, const Options& options)
{
    const auto analyzed = MVLoudnessAnalyzer::analyzeURL(MVURL::fileURLWithPath(path), options.channel);
    if (!analyzed) {
        return failure(path, analyzed.error());
    }
    // The first dereference unwraps the successful result, the second follows the pointer it
    // holds; both are valid only after the check above.
    const MVLoudnessAnalysisResult& result = **analyzed;
    // Only the line is given here, so the success flag keeps its default of true.
    return {Json{
        {"path", path},
        {"integratedLoudness", result.integratedLoudnessLUFS()},
        {"loudnessRange", result.loudnessRangeLU()},
        {"truePeak", result.truePeakDBTP()},
        {"momentaryMax", result.momentaryMaxLUFS()},
        {"shortTermMax", result.shortTermMaxLUFS()},
        {"analysisDuration", result.analysisDuration()},
        {"algorithmVersion", result.algorithmVersion()},
    }};
}

// ---- --key -----------------------------------------------------------------------------------

const char* const kKeyAnalyzerErrorDomain = "com.morvane.player.key-analyzer";

// The "error" member matters beyond the output: analyzeKey recognises a failure by its presence.
Json keyErrorLine(const std::string& path, int code, const std::string& message)
{
    return {{"path", path}, {"error", {{"domain", kKeyAnalyzerErrorDomain}, {"code", code}, {"message", message}}}};
}

// The key analyzer's message for a detector or reader status (its error code 1005).
std::string keyMessageForDetectorStatus(int status)
{
    // A status without a case of its own gets the internal-error text, so a new detector status
    // still yields a message.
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
    // Zero-filled, so the text is an empty string if the formatter writes nothing. The return
    // copies it out of the local array.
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
    // JSON has no NaN or infinity, and the library would print null for them; the fallback keeps
    // the field a number.
    return std::isfinite(value) ? value : fallback;
}

// Loads, checks, detects and formats in that order, returning an error line at the first step that
// fails. Codes tell the stages apart: 1005 for a loader or detector status, 1001 for a load that
// gave no usable samples, 1006 for a detection without a usable key.
Json keyLine(const std::string& path)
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
    // The detector needs the samples until it returns. Freeing them before its status is looked at
    // lets the success and error paths below share this one call.
    key_audio_free(&buffer);
    if (status != KEY_DETECTOR_OK) {
        return keyErrorLine(path, 1005, keyMessageForDetectorStatus(status));
    }
    // The count is tested first, so the first candidate is read only if there is one. A tonic must
    // be one of the twelve pitch classes, 0 to 11.
    if (result.candidate_count <= 0 || result.candidates[0].tonic < 0 || result.candidates[0].tonic > 11) {
        return keyErrorLine(path, 1006, MVLocalizedPair("没有得到可靠调性。", "No reliable key could be resolved."));
    }
    const key_candidate& best = result.candidates[0];
    // The finite test comes first because clamping doesn't remove a NaN. A confidence of 1.2
    // becomes 1.0, and NaN becomes 0.0.
    const double confidence = std::isfinite(best.confidence) ? std::clamp(double(best.confidence), 0.0, 1.0) : 0.0;
    // A missing, zero or negative reference falls back to 440 Hz, the standard concert pitch.
    const double referenceA
        = std::isfinite(result.reference_a_hz) && result.reference_a_hz > 0 ? double(result.reference_a_hz) : 440.0;
    return {{"path", path}, {"key", keyLabel(best.tonic, best.is_minor)},
        {"displayLabel", keyDisplayLabel(best.tonic, best.is_minor)}, {"confidence", confidence},
        {"referenceAFrequency", referenceA}, {"tuningOffset", finiteOr(result.tuning_offset, 0.0)},
        {"trimStartSeconds", double(result.trim_start_seconds)}, {"trimEndSeconds", double(result.trim_end_seconds)}};
}

// The options parameter is there only to match the signature main stores; --channel has no effect
// on this analysis.
Outcome analyzeKey(const std::string& path, const Options&)
{
    Json line = keyLine(path);
    // Must be read before the line is moved into the outcome, as a moved-from value can no longer
    // be asked.
    const bool ok = !line.contains("error");
    return {std::move(line), ok};
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        return usage();
    }
    std::vector<std::function<Outcome(const std::string&, const Options&)>> analyses;
    // The order of these blocks fixes the order of each file's lines: loudness, then key, however
    // the options were typed.
    if (options.loudness) {
        analyses.emplace_back(analyzeLoudness);
    }
    if (options.key) {
        analyses.emplace_back(analyzeKey);
    }
    bool allSucceeded = true;
    for (const std::string& path : options.paths) {
        for (const auto& analysis : analyses) {
            const Outcome outcome = analysis(path, options);
            // Once false this stays false, yet the loops go on, so later files are still analysed.
            allSucceeded = allSucceeded && outcome.ok;
            // An indent of -1 keeps the object on one line. A path may hold bytes that aren't
            // valid UTF-8; the replace handler substitutes them, where the default would throw.
            std::printf("%s\n", outcome.line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
            // Flushed per line so that a reader on a pipe sees each result as soon as it is ready.
            std::fflush(stdout);
        }
    }
    return allSucceeded ? 0 : 1;
}
