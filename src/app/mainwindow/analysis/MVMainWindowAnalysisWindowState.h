#pragma once

// What the analysis presenter asks of the window, read where it is kept: whether the window has
// been shown (the window's own record), and the track table's row its context menu last opened
// on (the track selection's). GUI thread only; both outlive it.

#include <cstdint>

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"

class MVListSelectionCoordinator;

class MVMainWindowAnalysisWindowState final : public MVMainWindowAnalysisPresenterHost {
public:
    MVMainWindowAnalysisWindowState(const bool& windowPresented, const MVListSelectionCoordinator& trackSelection);

    int64_t analysisPresenterLastContextMenuTrackRow() const override;
    bool analysisPresenterWindowPresented() const override { return m_windowPresented; }

private:
    const bool& m_windowPresented;
    const MVListSelectionCoordinator& m_trackSelection;
};
