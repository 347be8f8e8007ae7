// The controller's side of the analyses: it owns the analysis controller and hands the
// interface refresh, the main menu's commands and the shutdown to it.

#include "app/MVMainWindowAnalysisController.h"
#include "app/MVMainWindowController.h"

// Creates the analysis controller and plugs it into two tables of callbacks: the refresh hooks,
// which ask it for status texts and the meter button, and the command hooks, which start its
// analyses. The three item key hooks answer from the main controller's own m_analysisTasks
// instead. The two forwarding methods at the end test m_analysis first, so they do nothing until
// the installation has run.
void MVMainWindowController::mv_installAnalysisHooks()
{
    m_analysis = std::make_unique<MVMainWindowAnalysisController>(*this);
    // The hooks capture this plain pointer and not m_analysis itself, so they must not run once
    // that object has been reset or replaced. A second installation replaces the object and sets
    // all of these hooks again.
    MVMainWindowAnalysisController* analysis = m_analysis.get();
    m_refreshHooks.resolvedTempoStatusTextForSelectedPlaylist = [analysis](const MVPlaylistPtr& playlist) {
        return analysis->resolvedTempoStatusTextForSelectedPlaylist(playlist);
    };
    m_refreshHooks.resolvedPlaybackStatusTextForSelectedPlaylist = [analysis](const MVPlaylistPtr& playlist) {
        return analysis->resolvedPlaybackStatusTextForSelectedPlaylist(playlist);
    };
    m_refreshHooks.refreshBPMMeterButton = [analysis] { analysis->refreshBPMMeterButton(); };

    MVMainWindowCommandHooks& hooks = commandHooks();
    hooks.analyzeTempoForSelectedTrack = [analysis] { analysis->analyzeTempoForSelectedTrack(); };
    hooks.toggleSelectedTrackMeter = [analysis] { analysis->toggleSelectedTrackMeter(); };
    hooks.analyzeKeyForSelectedTrack = [analysis] { analysis->analyzeKeyForSelectedTrack(); };
    hooks.analyzeLoudnessForSelectedTrack = [analysis] { analysis->analyzeLoudnessForSelectedTrack(); };
    // With no active item the hook gives an empty string, so its callers compare keys without
    // handling an optional.
    hooks.activeBPMAnalysisItemKey
        = [this] { return m_analysisTasks.activeBPMAnalysisItemKey.value_or(std::string()); };
    hooks.activeKeyAnalysisItemKey
        = [this] { return m_analysisTasks.activeKeyAnalysisItemKey.value_or(std::string()); };
    hooks.activeLoudnessAnalysisItemKey
        = [this] { return m_analysisTasks.activeLoudnessAnalysisItemKey.value_or(std::string()); };
}

void MVMainWindowController::cancelActiveAnalysisTasks()
{
    if (m_analysis) {
        m_analysis->cancelActiveAnalysisTasks();
    }
}

void MVMainWindowController::refreshSelectedTempoTrackContextPresentation()
{
    if (m_analysis) {
        m_analysis->refreshSelectedTempoTrackContextPresentation();
    }
}
