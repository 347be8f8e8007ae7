// The window used from the keyboard: Tab walks its parts in one order (a ring shows the button
// or slider it reached), and Delete in the lists
// asks for the removal of what they have selected, as the menu items do (with their sheets).

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/commands/MVMainWindowFocusChain.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVKeyboardFocusRing.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

void MVMainWindowController::mv_configureKeyboardNavigation()
{
    // The last step of the window's making: the commands the keys reach read its parts now.
    mv_attachCommandsToTheirParts();
    MVMainAppWindow* main = window();
    if (main == nullptr) {
        return;
    }
    // The lists are made with the deferred assembly (asked for by the window's first showing,
    // not here, so that the start-up keeps its order).
    m_blocksAfterFullInterfaceAssembly.push_back([this] {
        MVMainWindowCommandPresenter* commands = m_parts->commands.get();
        if (auto* sidebar = qobject_cast<MVContextMenuTableView*>(playlistSidebarTable())) {
            connect(sidebar, &MVContextMenuTableView::deletionKeyPressed, commands,
                &MVMainWindowCommandPresenter::confirmDeleteSelectedPlaylist);
        }
        if (auto* tracks = qobject_cast<MVContextMenuTableView*>(trackTable())) {
            connect(tracks, &MVContextMenuTableView::deletionKeyPressed, commands,
                &MVMainWindowCommandPresenter::confirmRemoveSelectedTrackFromPlaylist);
        }
    });
    // Tab walks the window as it reads: the sidebar's buttons, the search field above the
    // playlists, the playlists, the column header (sorting from the keyboard), the tracks, then the control panel from
    // the analysis row and the transport to the utility buttons and the volume block.
    new MVMainWindowFocusChain(
        main,
        [this, main] {
            const MVMainWindowControlPanelViews& panel = controlPanelViews();
            const MVMainWindowSidebarPanelViews& sidebar = m_parts->sidebar->sidebarPanelViews();
            std::vector<QWidget*> parts{sidebar.createPlaylistButton.data(), sidebar.renamePlaylistButton.data(),
                sidebar.deletePlaylistButton.data(), sidebar.addTracksButton.data(),
                main->findChild<MVTrackSearchTextField*>(), playlistSidebarTable(),
                m_parts->trackList->trackColumnHeaderView(), trackTable(), panel.bpmMeterButton.data(),
                panel.tempoAnalyzeButton.data(), panel.tempoKeyButton.data(), panel.tempoLoudnessButton.data(),
                panel.previousButton.data(), panel.rewindSeekButton.data(), panel.playPauseButton.data(),
                panel.forwardSeekButton.data(), panel.nextButton.data(), panel.playbackModeButton.data()};
            if (const MVControlPanelUtilityGridView* grid = panel.utilityButtonsGridView) {
                for (int row = 0; row < MVControlUtilityGridRows; ++row) {
                    for (int column = 0; column < MVControlUtilityGridColumns; ++column) {
                        QWidget* slot = grid->slotView(row, column);
                        parts.push_back(slot != nullptr ? slot->findChild<QAbstractButton*>() : nullptr);
                    }
                }
            }
            for (QWidget* part :
                {static_cast<QWidget*>(panel.volumeMuteButton.data()), static_cast<QWidget*>(panel.volumeSlider.data()),
                    static_cast<QWidget*>(panel.gainLockButton.data()),
                    static_cast<QWidget*>(panel.gainSlider.data())}) {
                parts.push_back(part);
            }
            return parts;
        },
        this);
    // Where the keyboard is, for the drawn buttons and sliders that show no focus of their own.
    new MVKeyboardFocusRing(main);
}
