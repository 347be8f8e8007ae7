/*
 * Writes the panels' texts in the app's current language. An observer, a child of the controller,
 * listens for the language notification and starts the rewrite. The rewrite gathers the sidebar,
 * control panel and track search widgets into one struct and passes it to the shared text
 * function, with two callbacks that lead back to the controller for the gain lock's help and the
 * hover help.
 */
#include <QPointer>

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowPanelTexts.h"
#include "foundation/MVLocalization.h"
#include "platform/MVNotificationCenter.h"
#include "ui/panels/MVPanelPresentation.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace {

class MVPanelTextRefreshObserver : public QObject {
public:
    explicit MVPanelTextRefreshObserver(MVMainWindowController& controller)
        : QObject(&controller)
    {
        QPointer<MVMainWindowController> weak(&controller);
        MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
        m_observation = MVNotificationObservation(
            center, center.addObserver(MVAppLanguageDidChangeNotification, [weak](const MVNotification&) {
                // The notification center isn't tied to the controller's lifetime, so the weak
                // pointer is tested first; during termination the texts stay as they are.
                if (weak && !weak->preparingForTermination()) {
                    MVApplyLocalizedStringsToMainWindowPanels(*weak);
                }
            }));
    }

private:
    // Held as a member so that the observation object lives as long as this observer, which the
    // controller deletes as its child.
    MVNotificationObservation m_observation;
};

} // namespace

void MVInstallMainWindowPanelTextRefresh(MVMainWindowController& controller)
{
    if (controller.findChild<MVPanelTextRefreshObserver*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        new MVPanelTextRefreshObserver(controller);
    }
}

void MVApplyLocalizedStringsToMainWindowPanels(MVMainWindowController& controller)
{
    // The widget pointers are collected afresh on each call, so a rewrite uses the widgets the
    // controller holds at that moment.
    MVInterfacePanelTextViews views;
    MVMainWindowSidebarPanelViews& sidebar = controller.sidebarPanelViews();
    views.createPlaylistButton = sidebar.createPlaylistButton;
    views.renamePlaylistButton = sidebar.renamePlaylistButton;
    views.deletePlaylistButton = sidebar.deletePlaylistButton;
    views.addTracksButton = sidebar.addTracksButton;
    const MVMainWindowControlPanelViews& control = controller.controlPanelViews();
    // The seek buttons keep the control panel's own tinted presentation.
    views.previousButton = control.previousButton;
    views.playPauseButton = control.playPauseButton;
    views.nextButton = control.nextButton;
    views.playbackModeButton = control.playbackModeButton;
    views.volumeMuteButton = control.volumeMuteButton;
    views.coverArtworkView = control.coverArtworkView.data();
    const std::shared_ptr<MVMainWindowTrackSearchState>& search = controller.trackSearchController().state();
    views.trackSearchField = search->trackSearchField.data();
    views.trackSearchEmptyLabel = search->trackSearchEmptyLabel;
    views.trackSearchIcon = search->trackSearchIconView;
    QPointer<MVMainWindowController> weak(&controller);
    // The gain lock rewrites its help only with a new symbol: forget the last one, then refresh.
    views.refreshGainLockHelp = [weak] {
        if (weak) {
            weak->symbolPresentationCache().lastGainLockSymbolName.reset();
            weak->refreshInterface();
        }
    };
    // Hover help goes through the controller's own setter instead of straight to the widget; the
    // text is optional, so a view can also be passed without one.
    MVApplyLocalizedStringsToInterfacePanels(views, [weak](QWidget* view, const std::optional<std::string>& text) {
        if (weak) {
            weak->setHoverHelpText(view, text);
        }
    });
}
