// The main window follows the stored preferences as they change while it runs: theme mode and
// custom text tone, interface language and the accent. (The seek steps and how a click starts
// playback are followed by the control panel and the track search themselves; the track list
// reads the latter at each click.)
// The settings window and imported appearance presets change them; each handler of the
// preferences' wiring reads the stored value, so a change shows at once rather than after a
// restart. None acts once termination began.

#include "app/core/MVThemeService.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowPanelTexts.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/panels/MVPanelPresentation.h"
#include "ui/video/MVSubtitleWindowController.h"

struct MVMainWindowController::Parts::PreferenceWiring final : Wiring {
    explicit PreferenceWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    // A theme mode or custom text tone change: the theme is applied again unless the mode is the
    // one shown and the tone did not change.
    void interfaceThemeModeDidChange(const MVNotification& notification)
    {
        MVMainWindowController& c = m_controller;
        if (c.m_termination.isPreparing() || !c.m_chrome) {
            return;
        }
        int64_t mode = MVStoredInterfaceThemeMode();
        const auto value = notification.userInfo.find("mode");
        if (value != notification.userInfo.end() && value->second.isNumber()) {
            mode = MVNormalizedInterfaceThemeMode(value->second.integerValue());
        }
        // A new custom text tone recolours the custom theme although its mode stays.
        if (mode == c.m_appearance.interfaceThemeMode
            && notification.name != MVInterfaceCustomTextToneDidChangeNotification) {
            return;
        }
        c.m_appearance.interfaceThemeMode = mode;
        c.m_chrome->applyInterfaceThemeMode(mode);
    }

    // The panels' texts, the three lists, the player's status line and the lyrics window in the
    // interface language; nothing before the panels are assembled (their assembly applies the
    // texts itself).
    void reloadLocalizedStrings()
    {
        MVMainWindowController& c = m_controller;
        if (c.m_termination.isPreparing() || !c.m_hasCompletedFullInterfaceAssembly) {
            return;
        }
        MVApplyLocalizedStringsToMainWindowPanels(c);
        c.m_parts->sidebar->reloadPlaylistSidebar();
        c.reloadTrackTable();
        // The column titles changed length: the columns are fitted to them again.
        c.m_parts->trackList->updateTrackTableColumnWidths();
        // The index names the Temporary playlist in the language it was built in.
        c.trackSearchController().invalidateTrackSearchIndex();
        c.m_parts->trackList->redrawTrackTableTexts();
        c.trackSearchController().reloadResultsTable();
        c.m_player->reloadLocalizedStatusMessage();
        if (MVSubtitleWindowController* lyrics = c.m_parts->subtitles->subtitleWindowController()) {
            lyrics->reloadLocalizedStrings();
        }
        c.refreshInterface();
    }

    // Chrome, panel controls, the lists' selection and the waveform in the new accent; nothing
    // before the panels are assembled.
    void accentThemeDidChange()
    {
        MVMainWindowController& c = m_controller;
        if (c.m_termination.isPreparing() || !c.m_hasCompletedFullInterfaceAssembly) {
            return;
        }
        c.m_chrome->applyChromeAppearance();
        c.applyAccentThemeToInterfacePanels();
        c.m_parts->sidebar->reloadPlaylistSidebar();
        c.reloadTrackTable();
        c.m_parts->trackList->redrawTrackTableTexts();
        c.trackSearchController().reloadResultsTable();
        c.m_parts->sidebar->applyAccentToSelectionColours();
        c.m_parts->trackList->applyAccentToListSelections();
        if (MVWaveformView* waveform = c.m_parts->timeline->waveformView()) {
            waveform->update();
        }
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_observePreferenceNotifications()
{
    if (!m_preferenceConnections.empty()) {
        return;
    }
    Parts::PreferenceWiring* wiring = &m_parts->addWiring(std::make_unique<Parts::PreferenceWiring>(*this));
    // Preferences may be stored from any thread; their signals land on the window's own. The
    // wiring lives as long as the window.
    using Handler = void (*)(Parts::PreferenceWiring&, const MVNotification&);
    const auto relay = [this, wiring](Handler handler) {
        return [this, wiring, handler](const MVNotification& notification) {
            if (!m_termination.isPreparing()) {
                handler(*wiring, notification);
            }
        };
    };
    const auto observe = [&](const std::string& name, Handler handler) {
        m_preferenceConnections.push_back(
            connect(&MVNotificationSignal::named(name), &MVNotificationSignal::posted, this, relay(handler)));
    };
    const auto themeMode
        = [](Parts::PreferenceWiring& w, const MVNotification& n) { w.interfaceThemeModeDidChange(n); };
    observe(MVInterfaceThemeModeDidChangeNotification, themeMode);
    observe(MVInterfaceCustomTextToneDidChangeNotification, themeMode);
    observe(MVAppLanguageDidChangeNotification,
        [](Parts::PreferenceWiring& w, const MVNotification&) { w.reloadLocalizedStrings(); });
    // Through the core's theme service: the observation ends when the core stops.
    m_preferenceConnections.push_back(connect(&m_core->themeService(), &MVThemeService::changed, this, [this, wiring] {
        if (!m_termination.isPreparing()) {
            wiring->accentThemeDidChange();
        }
    }));
}

void MVMainWindowController::applyAccentThemeToInterfacePanels()
{
    MVInterfacePanelAccentViews views;
    const MVMainWindowSidebarPanelViews& sidebar = m_parts->sidebar->sidebarPanelViews();
    views.sidebarActionButtons = {sidebar.createPlaylistButton, sidebar.renamePlaylistButton,
        sidebar.deletePlaylistButton, sidebar.addTracksButton};
    const MVMainWindowControlPanelViews& control = controlPanelViews();
    views.transportButtons = {control.previousButton, control.rewindSeekButton, control.playPauseButton,
        control.forwardSeekButton, control.nextButton, control.volumeMuteButton, control.playbackModeButton};
    views.refreshToolbarButtons = [toolbar = QPointer<MVMainWindowToolbarPresenter>(m_parts->toolbar.get())] {
        if (toolbar) {
            toolbar->refreshToolbarButtons();
        }
    };
    MVApplyAccentThemeToInterfacePanels(views);
    // The unlocked gain lock is drawn in the accent too; it redraws only for a new symbol.
    m_parts->controlPanel->invalidateGainLockSymbol();
}
