// morvane-tempo-eval (--folder DIR | --manifest FILE) [--baseline REPORT] [--config JSON] --out REPORT
// Runs the tempo engine over an evaluation dataset, writes the batch report (JSON) atomically
// to REPORT and prints one JSON line with the figures:
//   {"files", "acc1" (share within 4 % of the target tempo), "within05BPM" (share within 0.5 BPM),
//    "exact" (share within the run's exactToleranceBPM), "exactToleranceBPM", "meterCorrect"
//    (share with the right meter), "regressed" (files worse than the baseline), "failed" (files
//    that could not be analysed), "algorithmVersion", "report"}
// Shares are over all files; a file without a known tempo counts as a miss.
// --baseline compares each file's error with a previous report; --config is a JSON object (a file
// or the text itself) laid over the engine's configuration. Progress goes to standard error.
// Exit status: 0 when the report was written, 1 on a failure, 2 on a usage error.

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/evaluation/BeatwrightBatchEvaluation.h"
#include "analysis/tempo/evaluation/BeatwrightEvaluationDatasets.h"
#include "platform/MVPlist.h"

#include "MVToolUsage.h"

namespace {

using Json = BeatwrightJSON;

struct Options {
    bool help = false;
    std::optional<std::string> folder;
    std::optional<std::string> manifest;
    std::optional<std::string> baseline;
    std::optional<std::string> config;
    std::optional<std::string> out;
};

int usage(bool asked = false)
{
    return MVToolPrintUsage("usage: morvane-tempo-eval (--folder DIR | --manifest FILE) [--baseline REPORT] "
                            "[--config JSON] --out REPORT\n",
        asked);
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        std::optional<std::string>* slot = nullptr;
        if (MVToolArgumentAsksForHelp(argument)) {
            options.help = true;
            return true;
        }
        if (argument == "--folder") {
            slot = &options.folder;
        } else if (argument == "--manifest") {
            slot = &options.manifest;
        } else if (argument == "--baseline") {
            slot = &options.baseline;
        } else if (argument == "--config") {
            slot = &options.config;
        } else if (argument == "--out") {
            slot = &options.out;
        } else {
            return false;
        }
        if (slot->has_value() || index + 1 >= argc || std::string(argv[index + 1]).empty()) {
            return false;
        }
        *slot = argv[++index];
    }
    return options.out && (options.folder.has_value() != options.manifest.has_value());
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "morvane-tempo-eval: %s\n", message.c_str());
    return 1;
}

int failWithError(const MVError& error)
{
    const Json line
        = {{"error", {{"domain", error.domain}, {"code", error.code}, {"message", error.localizedDescription}}}};
    std::printf("%s\n", line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return fail(error.debugDescription());
}

// The configuration overlay: inline JSON text, or the file it names.
std::optional<Json> configurationOverlay(const std::string& argument, std::string& problem)
{
    std::string text = argument;
    if (!argument.starts_with("{")) {
        auto read = BeatwrightReadWholeFile(argument);
        if (!read) {
            problem = read.error().localizedDescription;
            return std::nullopt;
        }
        text = std::move(*read);
    }
    Json overlay = Json::parse(text, nullptr, false);
    if (overlay.is_discarded() || !overlay.is_object()) {
        problem = "the configuration is not a JSON object: " + argument;
        return std::nullopt;
    }
    return overlay;
}

double numberOr(const Json& object, const char* key, double fallback)
{
    if (!object.is_object()) {
        return fallback;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

bool isTrue(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

Json figuresLine(const Json& report, const std::string& reportPath)
{
    size_t files = 0;
    size_t acc1 = 0;
    size_t withinHalf = 0;
    size_t exact = 0;
    size_t meter = 0;
    size_t failed = 0;
    for (const auto& row : report["rows"]) {
        ++files;
        const double target = numberOr(row, "targetBPM", 0);
        const double detected = row.contains("auto") ? numberOr(row["auto"], "bpm", 0) : 0;
        const double difference = std::fabs(detected - target);
        if (target > 0 && difference <= 0.04 * target) {
            ++acc1;
        }
        if (target > 0 && difference <= 0.5) {
            ++withinHalf;
        }
        exact += isTrue(row, "exactCorrect") ? 1 : 0;
        meter += isTrue(row, "meterCorrect") ? 1 : 0;
        failed += row.contains("analysisError") ? 1 : 0;
    }
    const auto share = [files](size_t count) { return files > 0 ? double(count) / double(files) : 0.0; };
    return Json{
        {"files", files},
        {"acc1", share(acc1)},
        {"within05BPM", share(withinHalf)},
        {"exact", share(exact)},
        {"exactToleranceBPM", report["exactToleranceBPM"]},
        {"meterCorrect", share(meter)},
        {"regressed", report["regressed"].size()},
        {"failed", failed},
        {"algorithmVersion", report["algorithmVersion"]},
        {"report", reportPath},
    };
}

void printProgress(const Json& event)
{
    const auto stage = event.find("stageKey");
    if (stage == event.end() || *stage != "decode") {
        return;
    }
    std::fprintf(stderr, "morvane-tempo-eval: [%s/%s] %s\n", event.value("currentFileIndex", Json(0)).dump().c_str(),
        event.value("totalFiles", Json(0)).dump().c_str(), event.value("currentFileName", std::string()).c_str());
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
    std::optional<Json> overlay;
    if (options.config) {
        std::string problem;
        overlay = configurationOverlay(*options.config, problem);
        if (!overlay) {
            return fail(problem);
        }
    }
    const std::optional<MVURL> baselineURL
        = options.baseline ? std::optional<MVURL>(MVURL::fileURLWithPath(*options.baseline)) : std::nullopt;
    const Json* configuration = overlay ? &*overlay : nullptr;

    MVError error;
    std::optional<Json> report;
    if (options.folder) {
        report = BeatwrightAnalyzeBatchFolderURL(
            MVURL::fileURLWithPath(*options.folder, true), baselineURL, configuration, printProgress, &error);
        if (!report && error.domain.empty()) {
            return fail("no audio files in " + *options.folder);
        }
    } else {
        report = BeatwrightAnalyzeBatchManifestURL(
            MVURL::fileURLWithPath(*options.manifest), baselineURL, configuration, printProgress, &error);
    }
    if (!report) {
        return failWithError(error);
    }

    const std::string text = report->dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
    if (const auto writeError = MVWriteFileAtomically(*options.out, text.data(), text.size())) {
        return fail("cannot write the report: " + writeError->debugDescription());
    }
    std::printf(
        "%s\n", figuresLine(*report, *options.out).dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return 0;
}
