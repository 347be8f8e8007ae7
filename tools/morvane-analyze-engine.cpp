// The analyses themselves; `morvane-analyze` (tools/launchers) starts this program with the
// allocator settings it runs best with. Run on its own, it gives the same results.
//
// morvane-analyze FILE... [--tempo [--meter 3|4]] [--loudness] [--key] [--channel N]
// Runs the program's analyses on each FILE and writes one JSON line per file and analysis to
// standard output, in the order of the files and, for each file, in the order tempo, loudness,
// key; with no analysis named all three run. --channel N analyses source channel N (from 0)
// alone instead of the whole file (the tempo analysis always takes the whole file). --help or -h
// prints the usage on standard output.
//   --tempo:    the tempo analyzer's result (--meter 3 or 4 fixes the meter, else automatic):
//               {"path", "bpm" (0 without a tempo), "bpmDisplay", "meter" ("4/4", "3/4", or null
//                without a tempo), "hasBPM", "confidence" (0 to 1; 0 without a tempo: it rates a
//                tempo found), "beats" (seconds: phase + k × interval of the reported grid over the
//                analysed audio, its phase placed on the onsets; [] without a tempo), "riskLevel",
//                "detail", "algorithmVersion"}; audio without a tempo is a result, not a failure
//   --loudness: {"path", "integratedLoudness" (LUFS), "loudnessRange" (LU), "truePeak" (dBTP),
//                "momentaryMax", "shortTermMax" (LUFS), "analysisDuration" (s), "algorithmVersion"}
//   --key:      the key analyzer's result (the whole file through the key detector's reader, MIDI
//               files through the built-in synthesizer; one channel through the media decoder):
//               {"path", "key", "displayLabel", "confidence", "stability", "hasModulation",
//                "referenceAFrequency", "tuningOffset", "trimStartSeconds", "trimEndSeconds",
//                "timeline": [{"startSeconds", "endSeconds", "classIndex", "tonicClass", "minor",
//                "confidence", "displayLabel", "relativeDisplayLabel"}], "analysisDuration" (s),
//                "algorithmVersion"}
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

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "media/MVAudioDecodeContract.h"

#include "MVToolUsage.h"

namespace {

using Json = nlohmann::ordered_json;

struct Options {
    bool help = false;
    std::vector<std::string> paths;
    bool tempo = false;
    int64_t meter = 0; // 0 automatic, else 3 or 4
    bool loudness = false;
    bool key = false;
    int64_t channel = MVAudioNoSelectedChannelIndex;
};

// One analysis of one file: the line to print and whether it succeeded.
struct Outcome {
    Json line;
    bool ok = true;
};

int usage(bool asked = false)
{
    return MVToolPrintUsage(
        "usage: morvane-analyze FILE... [--tempo [--meter 3|4]] [--loudness] [--key] [--channel N]\n"
        "  runs the analyses named (all three when none is), one JSON line per file and analysis\n",
        asked);
}

// A whole decimal integer argument, nothing else.
bool parseInteger(const char* text, int64_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (MVToolArgumentAsksForHelp(argument)) {
            options.help = true;
            return true;
        }
        if (argument == "--tempo") {
            options.tempo = true;
        } else if (argument == "--meter") {
            if (index + 1 >= argc || !parseInteger(argv[++index], options.meter)
                || (options.meter != 3 && options.meter != 4)) {
                return false;
            }
        } else if (argument == "--loudness") {
            options.loudness = true;
        } else if (argument == "--key") {
            options.key = true;
        } else if (argument == "--channel") {
            if (index + 1 >= argc) {
                return false;
            }
            if (!parseInteger(argv[++index], options.channel) || options.channel < 0) {
                return false;
            }
        } else if (argument.starts_with("--")) {
            return false;
        } else {
            options.paths.push_back(argument);
        }
    }
    // --meter only means something to the tempo analysis, so it is named with it.
    if (options.meter != 0 && !options.tempo) {
        return false;
    }
    if (!options.tempo && !options.loudness && !options.key) {
        options.tempo = options.loudness = options.key = true;
    }
    return !options.paths.empty();
}

Outcome failure(const std::string& path, const MVError& error)
{
    return {
        Json{{"path", path},
            {"error", Json{{"domain", error.domain}, {"code", error.code}, {"message", error.localizedDescription}}}},
        false};
}

Outcome analyzeTempo(const std::string& path, const Options& options)
{
    MVError error;
    BeatwrightBeatGrid grid;
    const MVBPMAnalysisResultPtr result = MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(path), options.channel,
        options.meter, options.meter != 0 ? 4 : 0, {}, {}, &error, &grid);
    if (!result) {
        return failure(path, error);
    }
    Json meter = nullptr;
    if (result->detectedMeterNumerator() > 0 && result->detectedMeterDenominator() > 0) {
        meter = std::to_string(result->detectedMeterNumerator()) + "/"
            + std::to_string(result->detectedMeterDenominator());
    }
    Json beats = Json::array();
    if (result->hasBPM()) {
        for (double time : grid.beatTimes()) {
            beats.push_back(time);
        }
    }
    return {Json{
        {"path", path},
        {"bpm", result->bpm()},
        {"bpmDisplay", result->bpmDisplayString()},
        {"meter", meter},
        {"hasBPM", result->hasBPM()},
        {"confidence", result->confidence()},
        {"beats", std::move(beats)},
        {"riskLevel", result->riskLevel().value_or(std::string())},
        {"detail", result->detailMessage().value_or(std::string())},
        {"algorithmVersion", result->algorithmVersion()},
    }};
}

Outcome analyzeLoudness(const std::string& path, const Options& options)
{
    const auto analyzed = MVLoudnessAnalyzer::analyzeURL(MVURL::fileURLWithPath(path), options.channel);
    if (!analyzed) {
        return failure(path, analyzed.error());
    }
    const MVLoudnessAnalysisResult& result = **analyzed;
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

Json keySegmentLine(const MVKeyTimelineSegment& segment)
{
    return {{"startSeconds", segment.startSeconds()}, {"endSeconds", segment.endSeconds()},
        {"classIndex", segment.classIndex()}, {"tonicClass", segment.tonicClass()}, {"minor", segment.isMinor()},
        {"confidence", segment.confidence()}, {"displayLabel", segment.displayLabel()},
        {"relativeDisplayLabel", segment.relativeDisplayLabel()}};
}

Outcome analyzeKey(const std::string& path, const Options& options)
{
    const auto analyzed = MVKeyAnalyzer::analyzeURL(MVURL::fileURLWithPath(path), options.channel);
    if (!analyzed) {
        return failure(path, analyzed.error());
    }
    const MVKeyAnalysisResult& result = **analyzed;
    const key_candidate key = {0, static_cast<int32_t>(result.tonicClass()), result.isMinor() ? 1 : 0, 0.0f, 0.0f};
    Json timeline = Json::array();
    for (const auto& segment : result.timelineSegments()) {
        timeline.push_back(keySegmentLine(*segment));
    }
    return {Json{
        {"path", path},
        {"key", MVKeyAnalyzerDisplayLabelFromCandidate(key)},
        {"displayLabel", result.displayLabel()},
        {"confidence", result.confidence()},
        {"stability", result.stability()},
        {"hasModulation", result.hasModulation()},
        {"referenceAFrequency", result.referenceAFrequency()},
        {"tuningOffset", result.tuningOffset()},
        {"trimStartSeconds", result.trimStartSeconds()},
        {"trimEndSeconds", result.trimEndSeconds()},
        {"timeline", std::move(timeline)},
        {"analysisDuration", result.analysisDuration()},
        {"algorithmVersion", result.algorithmVersion()},
    }};
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        return usage();
    }
    if (options.help) {
        return usage(true);
    }
    std::vector<std::function<Outcome(const std::string&, const Options&)>> analyses;
    if (options.tempo) {
        analyses.emplace_back(analyzeTempo);
    }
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
            allSucceeded = allSucceeded && outcome.ok;
            std::printf("%s\n", outcome.line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
            std::fflush(stdout);
        }
    }
    return allSucceeded ? 0 : 1;
}
