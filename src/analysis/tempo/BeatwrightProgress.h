#pragma once

// Progress of a tempo analysis: at the start of each of eight named stages the engine hands the
// caller one event dictionary naming the stage and the fraction done of the current file and of
// the whole batch. Events are delivered synchronously on the analysis thread; the analysis waits
// for the callback to return.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/tempo/BeatwrightJSON.h"
#include "platform/MVURL.h"

using BeatwrightProgressHandler = std::function<void(const BeatwrightJSON& event)>;

// One file's progress reporting; created by the analysis only when the caller gave a handler.
struct BeatwrightProgressContext {
    BeatwrightProgressHandler handler;
    std::optional<MVURL> fileURL;
    uint64_t currentFileIndex = 1; // 1-based position in the batch
    uint64_t totalFiles = 1;
};

// The eight stages in order, each {"key", "label"}: decode, segment selection, rhythm feature
// extraction, candidate extraction, beat tracking, meter/path evaluation, global aggregation,
// finalize. Built once.
const BeatwrightJSON& BeatwrightAnalysisStages();

// The 0-based position of the stage whose "key" is `stageKey`; the last position when none is.
uint64_t BeatwrightAnalysisStageIndex(std::string_view stageKey);

// The event for a stage (11 keys: "event", "currentFileName", "currentFilePath",
// "currentFileIndex", "totalFiles", "stageKey", "stageLabel", "stageIndex", "stageCount",
// "fileProgress", "overallProgress"). Index 0 and total 0 read as 1; the index is at most the
// total; an unknown stage reports "finalize".
BeatwrightJSON BeatwrightProgressEvent(const BeatwrightProgressContext& context, std::string_view stageKey);

// Calls the context's handler once with the stage's event; nothing without a context or handler.
void BeatwrightEmitProgressStage(const BeatwrightProgressContext* context, std::string_view stageKey);
