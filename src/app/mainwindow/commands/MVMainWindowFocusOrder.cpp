/*
 * Builds the callback that lists the window's focusable parts in walking order. The returned
 * function holds references to the presenters and reads their views afresh on each call, so
 * widgets built or replaced later are picked up without registering them. The list is raw: null
 * entries stay in it, and the focus chain filters out what is null, hidden or disabled.
 */
#include "app/mainwindow/commands/MVMainWindowFocusOrder.h"

#include <QAbstractButton>

#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

std::function<std::vector<QWidget*>()> MVMainWindowFocusOrder(QWidget* window, MVMainWindowSidebarPresenter& sidebar,
    const MVMainWindowTrackListPresenter& trackList, const MVMainWindowControlPanelPresenter& controlPanel)
{
    // The window is held through a QPointer and may go away first, which turns the search field
    // entry into null. The presenters are captured by plain reference and must still exist
    // whenever the function is called.
    return [main = QPointer<QWidget>(window), &sidebar, &trackList, &controlPanel] {
        const MVMainWindowControlPanelViews& panel = controlPanel.controlPanelViews();
        const MVMainWindowSidebarPanelViews& buttons = sidebar.sidebarPanelViews();
        std::vector<QWidget*> parts{buttons.createPlaylistButton.data(), buttons.renamePlaylistButton.data(),
            buttons.deletePlaylistButton.data(), buttons.addTracksButton.data(),
            main ? main->findChild<MVTrackSearchTextField*>() : nullptr, sidebar.playlistSidebarTable(),
            trackList.trackColumnHeaderView(), trackList.trackTable(), panel.bpmMeterButton.data(),
            panel.tempoAnalyzeButton.data(), panel.tempoKeyButton.data(), panel.tempoLoudnessButton.data(),
            panel.previousButton.data(), panel.rewindSeekButton.data(), panel.playPauseButton.data(),
            panel.forwardSeekButton.data(), panel.nextButton.data(), panel.playbackModeButton.data()};
        // The grid is walked row by row, so Tab goes along a row before it drops to the next.
        if (const MVControlPanelUtilityGridView* grid = panel.utilityButtonsGridView) {
            for (int row = 0; row < MVControlUtilityGridRows; ++row) {
                for (int column = 0; column < MVControlUtilityGridColumns; ++column) {
                    QWidget* slot = grid->slotView(row, column);
                    // A slot is a container, so the button inside it is listed; a slot without one
                    // adds a null that the chain skips.
                    parts.push_back(slot != nullptr ? slot->findChild<QAbstractButton*>() : nullptr);
                }
            }
        }
        // The casts give the braced list one element type; with four different pointer types the
        // loop could not deduce it.
        for (QWidget* part :
            {static_cast<QWidget*>(panel.volumeMuteButton.data()), static_cast<QWidget*>(panel.volumeSlider.data()),
                static_cast<QWidget*>(panel.gainLockButton.data()), static_cast<QWidget*>(panel.gainSlider.data())}) {
            parts.push_back(part);
        }
        return parts;
    };
}
