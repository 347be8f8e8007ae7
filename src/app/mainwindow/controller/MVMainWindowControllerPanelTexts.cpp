/*
 * Gathers the main window's views that carry text from the presenters that own them, and passes
 * them with a few callbacks to MVApplyLocalizedStringsToInterfacePanels. The views are collected
 * afresh on each call and nothing is kept here, so a call made after a panel is built includes
 * what an earlier one had to leave out. The deferred assembly makes such a call once both lists
 * have been reloaded. Texts that need more than a view pointer, such as column titles, go through
 * the callbacks.
 */
#include <QPointer>

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowPanelTexts.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "foundation/MVLocalization.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVPanelPresentation.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/tracktable/MVTrackTableModel.h"

// The presenters, the chrome and the track search state must exist by now, as they are used
// unchecked; only the two list panels may still be absent.
void MVApplyLocalizedStringsToMainWindowPanels(MVMainWindowController& controller)
{
    MVInterfacePanelTextViews views;
    MVMainWindowSidebarPresenter& sidebarPresenter = controller.presenters().sidebar;
    const MVMainWindowSidebarPanelViews& sidebar = sidebarPresenter.sidebarPanelViews();
    views.createPlaylistButton = sidebar.createPlaylistButton;
    views.renamePlaylistButton = sidebar.renamePlaylistButton;
    views.deletePlaylistButton = sidebar.deletePlaylistButton;
    views.addTracksButton = sidebar.addTracksButton;
    // Null until the panel's shell is built; the title label and the menu then keep their defaults
    // in `views`.
    if (MVSidebarPanel* panel = sidebarPresenter.sidebarPanel()) {
        views.sidebarTitleLabel = panel->views().sidebarTitleLabel;
        views.playlistContextMenu = panel->views().playlistContextMenu;
    }
    if (MVLibraryPanel* panel = controller.presenters().trackList.libraryPanel()) {
        views.trackContextMenu = panel->views().trackContextMenu;
    }
    // The transport's buttons, the seek steps and the gain lock's help are the control panel's.
    controller.presenters().controlPanel.addLocalizedTextViews(views);
    const MVMainWindowControlPanelViews& control = controller.presenters().controlPanel.controlPanelViews();
    views.coverArtworkView = control.coverArtworkView.data();
    views.tempoAnalyzeButton = control.tempoAnalyzeButton.data();
    views.tempoKeyButton = control.tempoKeyButton.data();
    views.waveformView = controller.presenters().timeline.waveformView();
    const std::shared_ptr<MVMainWindowTrackSearchState>& search = controller.trackSearchController().state();
    views.trackSearchField = search->trackSearchField.data();
    views.trackSearchEmptyLabel = search->trackSearchEmptyLabel;
    views.trackSearchIcon = search->trackSearchIconView;
    // The callbacks hold this instead of the reference, so one run after the controller is
    // destroyed does nothing.
    QPointer<MVMainWindowController> weak(&controller);
    views.applyTrackColumnTitles = [weak] {
        if (!weak) {
            return;
        }
        // Looked up when the callback runs, so a panel built since is found.
        if (MVLibraryPanel* panel = weak->presenters().trackList.libraryPanel()) {
            panel->applyLocalizedColumnTitles();
        }
        // Checked apart from the panel, since either can be absent without the other.
        if (MVTrackTableModel* model = weak->presenters().trackList.trackTableModel()) {
            model->refreshColumnTitles();
        }
        weak->presenters().trackList.refreshTrackColumnHeader();
    };
    // The elapsed-time cell keeps the help it was made with unless it is given again.
    views.refreshCurrentTimeHelp = [weak] {
        if (weak && weak->presenters().inlineEditors.inlineEditorViews().currentTimeActivationView) {
            weak->setHoverHelpText(weak->presenters().inlineEditors.inlineEditorViews().currentTimeActivationView,
                MVLocalizedPair(
                    "双击当前时间并输入时:分:秒即可跳转", "Double-click the current time and enter h:m:s to seek."));
        }
    };
    // Guards the toolbar presenter itself: it is one of the controller's parts, destroyed before
    // the controller's QObject base clears pointers to the controller.
    views.refreshToolbarButtons = [toolbar = QPointer<MVMainWindowToolbarPresenter>(&controller.presenters().toolbar)] {
        if (toolbar) {
            toolbar->refreshToolbarButtons();
        }
    };
    controller.chrome().applyLocalizedWindowButtonNames();
    // Hover help goes through the controller, as for the elapsed-time cell; an absent text is
    // passed on unchanged.
    MVApplyLocalizedStringsToInterfacePanels(views, [weak](QWidget* view, const std::optional<std::string>& text) {
        if (weak) {
            weak->setHoverHelpText(view, text);
        }
    });
}
