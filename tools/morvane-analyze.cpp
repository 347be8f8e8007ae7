// morvane-analyze FILE... --loudness [--channel N]
// Runs the program's analyses on each FILE and writes one JSON line per file and analysis to
// standard output, in the order of the files. --channel N measures source channel N (from 0)
// alone instead of the whole file.
//   --loudness: {"path", "integratedLoudness" (LUFS), "loudnessRange" (LU), "truePeak" (dBTP),
//                "momentaryMax", "shortTermMax" (LUFS), "analysisDuration" (s), "algorithmVersion"}
// A file that fails gives {"path", "error": {"domain", "code", "message"}}; the exit status is
// then 1 (2 for a usage error).

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/tonal/MVLoudnessAnalyzer.h"
#include "media/MVAudioDecodeContract.h"

namespace {

using Json = nlohmann::ordered_json;

struct Options {
    std::vector<std::string> paths;
    bool loudness = false;
    int64_t channel = MVAudioNoSelectedChannelIndex;
};

// One analysis of one file: the line to print and whether it succeeded.
struct Outcome {
    Json line;
    bool ok = true;
};

int usage()
{
    std::fputs("usage: morvane-analyze FILE... --loudness [--channel N]\n", stderr);
    return 2;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--loudness") {
            options.loudness = true;
        } else if (argument == "--channel") {
            if (index + 1 >= argc) {
                return false;
            }
            const char* text = argv[++index];
            const char* end = text + std::strlen(text);
            const auto [stop, error] = std::from_chars(text, end, options.channel);
            if (error != std::errc() || stop != end || options.channel < 0) {
                return false;
            }
        } else if (argument.starts_with("--")) {
            return false;
        } else {
            options.paths.push_back(argument);
        }
    }
    return !options.paths.empty() && options.loudness;
}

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

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        return usage();
    }
    std::vector<std::function<Outcome(const std::string&, const Options&)>> analyses;
    if (options.loudness) {
        analyses.emplace_back(analyzeLoudness);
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
