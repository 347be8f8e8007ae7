// The main window follows the stored preferences as they change while it runs: theme mode and
// custom text tone, interface language, seek steps, how a click starts playback, and the accent.
// The settings window and imported appearance presets change them; each handler reads the
// stored value, so a change shows at once rather than after a restart.

#include <QPointer>

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowPanelTexts.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/panels/MVControlPanelTransportBlocks.h"
#include "ui/panels/MVPanelPresentation.h"

void MVMainWindowController::mv_observePreferenceNotifications()
{
    if (!m_preferenceObservations.empty()) {
        return;
    }
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    QPointer<MVMainWindowController> weak(this);
    // Preferences may be stored from any thread; the window changes on its own.
    using Handler = void (*)(MVMainWindowController&, const MVNotification&);
    const auto relay = [weak](Handler handler) {
        return [weak, handler](const MVNotification& notification) {
            MVRunOnMainQueue([weak, handler, notification] {
                if (weak && !weak->m_preparingForTermination) {
                    handler(*weak, notification);
                }
            });
        };
    };
    const auto observe = [&](const std::string& name, Handler handler) {
        m_preferenceObservations.emplace_back(center, center.addObserver(name, relay(handler)));
    };
    const auto themeMode = [](MVMainWindowController& c, const MVNotification& n) { c.interfaceThemeModeDidChange(n); };
    observe(MVInterfaceThemeModeDidChangeNotification, themeMode);
    observe(MVInterfaceCustomTextToneDidChangeNotification, themeMode);
    observe(MVAppLanguageDidChangeNotification,
        [](MVMainWindowController& c, const MVNotification&) { c.languageDidChange(); });
    observe(MVTransportSeekPreferencesDidChangeNotification,
        [](MVMainWindowController& c, const MVNotification&) { c.transportSeekPreferencesDidChange(); });
    observe(MVTrackPlaybackActivationPreferenceDidChangeNotification,
        [](MVMainWindowController& c, const MVNotification&) { c.trackPlaybackActivationPreferenceDidChange(); });
    // Through the core's theme service: the observation ends when the core stops.
    m_preferenceObservations.push_back(m_core->themeService().observeChanges(
        relay([](MVMainWindowController& c, const MVNotification&) { c.accentThemeDidChange(); })));
}

void MVMainWindowController::interfaceThemeModeDidChange(const MVNotification& notification)
{
    if (m_preparingForTermination || !m_chrome) {
        return;
    }
    int64_t mode = MVStoredInterfaceThemeMode();
    const auto value = notification.userInfo.find("mode");
    if (value != notification.userInfo.end() && value->second.isNumber()) {
        mode = MVNormalizedInterfaceThemeMode(value->second.integerValue());
    }
    // A new custom text tone recolours the custom theme although its mode stays.
    if (mode == m_appearance.interfaceThemeMode
        && notification.name != MVInterfaceCustomTextToneDidChangeNotification) {
        return;
    }
    m_appearance.interfaceThemeMode = mode;
    m_chrome->applyInterfaceThemeMode(mode);
}

void MVMainWindowController::reloadLocalizedStrings()
{
    if (m_preparingForTermination || !m_hasCompletedFullInterfaceAssembly) {
        return;
    }
    MVApplyLocalizedStringsToMainWindowPanels(*this);
    m_sidebar->reloadPlaylistSidebar();
    reloadTrackTable();
    trackSearchController().reloadResultsTable();
    m_player->reloadLocalizedStatusMessage();
    refreshInterface();
}

void MVMainWindowController::trackPlaybackActivationPreferenceDidChange()
{
    // The track list reads the preference at each click; the search results connect to it.
    trackSearchController().updateTrackPlaybackActivationBehavior();
}

void MVMainWindowController::accentThemeDidChange()
{
    if (m_preparingForTermination || !m_hasCompletedFullInterfaceAssembly) {
        return;
    }
    m_chrome->applyChromeAppearance();
    applyAccentThemeToInterfacePanels();
    m_sidebar->reloadPlaylistSidebar();
    reloadTrackTable();
    trackSearchController().reloadResultsTable();
    m_sidebar->applyAccentToSelectionColours();
    m_trackList->applyAccentToListSelections();
    if (MVWaveformView* waveform = m_timeline->waveformView()) {
        waveform->update();
    }
}

void MVMainWindowController::applyAccentThemeToInterfacePanels()
{
    MVInterfacePanelAccentViews views;
    const MVMainWindowSidebarPanelViews& sidebar = m_sidebar->sidebarPanelViews();
    views.sidebarActionButtons = {sidebar.createPlaylistButton, sidebar.renamePlaylistButton,
        sidebar.deletePlaylistButton, sidebar.addTracksButton};
    const MVMainWindowControlPanelViews& control = controlPanelViews();
    views.transportButtons = {control.previousButton, control.rewindSeekButton, control.playPauseButton,
        control.forwardSeekButton, control.nextButton, control.volumeMuteButton, control.playbackModeButton};
    QPointer<MVMainWindowController> weak(this);
    views.refreshToolbarButtons = [toolbar = QPointer<MVMainWindowToolbarPresenter>(m_toolbar.get())] {
        if (toolbar) {
            toolbar->refreshToolbarButtons();
        }
    };
    const auto receiver = [](auto view) {
        return [view](const MVThemeColor& accent) {
            if (view) {
                view->setAccentColor(accent);
            }
        };
    };
    views.accentReceivers = {receiver(control.bpmMeterButton), receiver(control.tempoStatusCapsuleView),
        receiver(control.tempoAnalyzeButton), receiver(control.tempoKeyButton), receiver(control.tempoLoudnessButton)};
    MVApplyAccentThemeToInterfacePanels(views);
    // The unlocked gain lock is drawn in the accent too; it redraws only for a new symbol.
    m_controlPanel->invalidateGainLockSymbol();
}
