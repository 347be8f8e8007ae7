/*
 * Builds progress events for the tempo analysis from a fixed, ordered list of stages and hands
 * them to the context's handler. A stage key is turned into its position in the list, and that
 * position gives both the progress within the file and, with the file's index, the progress over
 * the whole batch. Emitting a stage checks for cancellation first, so a cancelled run stops before
 * its handler hears of the new stage.
 */
#include "analysis/tempo/BeatwrightProgress.h"

#include <algorithm>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "platform/MVCancellation.h"

const BeatwrightJSON& BeatwrightAnalysisStages()
{
    // Built once, on first use. The order is the progress scale: inserting or moving a stage
    // shifts the fractions of the others.
    static const BeatwrightJSON stages = [] {
        const std::pair<const char*, const char*> table[] = {
            {"decode", "decode"},
            {"segment-selection", "segment selection"},
            {"rhythm-feature-extraction", "rhythm feature extraction"},
            {"candidate-extraction", "candidate extraction"},
            {"beat-tracking", "beat tracking"},
            {"meter-path-evaluation", "meter/path evaluation"},
            {"global-aggregation", "global aggregation"},
            {"finalize", "finalize"},
        };
        BeatwrightJSON list = BeatwrightJSON::array();
        for (const auto& [key, label] : table) {
            list.push_back(BeatwrightJSON{{"key", key}, {"label", label}});
        }
        return list;
    }();
    return stages;
}

uint64_t BeatwrightAnalysisStageIndex(std::string_view stageKey)
{
    const BeatwrightJSON& stages = BeatwrightAnalysisStages();
    for (size_t i = 0; i < stages.size(); ++i) {
        const auto key = stages[i].find("key");
        if (key != stages[i].end() && key->is_string() && key->get_ref<const std::string&>() == stageKey) {
            return i;
        }
    }
    // An unknown key falls back to the last stage, so a misspelt key shows up as a jump to
    // "finalize", not as an error.
    return stages.empty() ? 0 : stages.size() - 1;
}

BeatwrightJSON BeatwrightProgressEvent(const BeatwrightProgressContext& context, std::string_view stageKey)
{
    const BeatwrightJSON& stages = BeatwrightAnalysisStages();
    const uint64_t position = BeatwrightAnalysisStageIndex(stageKey);
    const uint64_t count = stages.size();
    // File indices count from 1. A zero total or index is taken as 1, and an index above the total
    // is cut to it, so the division below is defined.
    const uint64_t total = context.totalFiles == 0 ? 1 : context.totalFiles;
    const uint64_t current = std::min<uint64_t>(context.currentFileIndex == 0 ? 1 : context.currentFileIndex, total);
    // Counts the stages before this one: "beat-tracking" at position 4 of 8 gives 0.5, and for
    // file 2 of 4 the overall progress is (2 - 1 + 0.5) / 4 = 0.375. Even the last stage gives
    // only 7/8, so completion has to be signalled elsewhere.
    const double x = count == 0 ? 0.0 : static_cast<double>(position) / static_cast<double>(count);

    std::string key;
    std::string label;
    if (position < count) {
        const BeatwrightJSON& entry = stages[position];
        key = entry.value("key", std::string());
        label = entry.value("label", std::string());
    }
    BeatwrightJSON event = BeatwrightJSON::object();
    event["event"] = "progress";
    event["currentFileName"] = context.fileURL ? context.fileURL->lastPathComponent() : std::string();
    event["currentFilePath"] = context.fileURL ? context.fileURL->path() : std::string();
    event["currentFileIndex"] = current;
    event["totalFiles"] = total;
    event["stageKey"] = key;
    event["stageLabel"] = label;
    // Shown counting from 1, unlike the position used for the fractions.
    event["stageIndex"] = position + 1;
    event["stageCount"] = count;
    event["fileProgress"] = BeatwrightClamp(x, 0.0, 1.0);
    event["overallProgress"]
        = BeatwrightClamp((static_cast<double>(current) - 1.0 + x) / static_cast<double>(total), 0.0, 1.0);
    return event;
}

void BeatwrightEmitProgressStage(const BeatwrightProgressContext* context, std::string_view stageKey)
{
    // Every stage boundary is a cancellation point, with or without a progress handler.
    MVThrowIfCancellationRequested();
    if (context == nullptr || !context->handler) {
        return;
    }
    // The handler runs within this call, so a slow one delays the analysis.
    context->handler(BeatwrightProgressEvent(*context, stageKey));
}
