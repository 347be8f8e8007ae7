/*
 * Reads the presented flag and the context-menu row through stored references at each call, so
 * later changes show without any update here.
 */
#include "app/mainwindow/analysis/MVMainWindowAnalysisWindowState.h"

#include "ui/controls/MVListSelectionCoordinator.h"

MVMainWindowAnalysisWindowState::MVMainWindowAnalysisWindowState(
    const bool& windowPresented, const MVListSelectionCoordinator& trackSelection)
    : m_windowPresented(windowPresented)
    , m_trackSelection(trackSelection)
{
}

int64_t MVMainWindowAnalysisWindowState::analysisPresenterLastContextMenuTrackRow() const
{
    return m_trackSelection.lastContextMenuRow();
}
