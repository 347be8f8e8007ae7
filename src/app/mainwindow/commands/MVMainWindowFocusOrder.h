#pragma once

// The main window's parts in Tab order, as they are now: the sidebar's buttons, the search field
// above the playlists, the playlists, the column header (sorting from the keyboard), the tracks,
// then the control panel from the analysis row and the transport to the utility buttons and the
// volume block. What MVMainWindowFocusChain walks. GUI thread only; the presenters outlive the
// order they give.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class MVMainWindowControlPanelPresenter;
class MVMainWindowSidebarPresenter;
class MVMainWindowTrackListPresenter;

// The parts (some null before the lists are built) read from the presenters at each call.
std::function<std::vector<QWidget*>()> MVMainWindowFocusOrder(QWidget* window, MVMainWindowSidebarPresenter& sidebar,
    const MVMainWindowTrackListPresenter& trackList, const MVMainWindowControlPanelPresenter& controlPanel);
