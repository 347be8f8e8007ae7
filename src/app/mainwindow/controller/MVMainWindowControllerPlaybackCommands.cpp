// The commands behind the toolbar slots and the menus: mute and the gain lock (the control
// panel's), ZUNO Mode, the theme and playback-mode cycles, the tuning-fork tone and the
// settings window. Each changes the player, a playlist or a preference and lets the interface
// refresh catch up.

#include <QPointer>
#include <cmath>

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackCommands.h"
#include "app/mainwindow/playback/MVPlaylistPlaybackModePresentation.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVVolumeFormatting.h"
#include "library/MVPlaylist.h"
#include "platform/MVURL.h"

int64_t MVNextAppearanceMode(int64_t mode)
{
    return mode >= 0 && mode < 3 ? mode + 1 : 0;
}

int64_t MVNextPlaylistPlaybackMode(int64_t mode)
{
    if (mode >= 0 && mode < 3) {
        return mode + 1;
    }
    return mode == 3 ? 0 : MVPlaylistPlaybackModePlayOnce;
}

MVPlaylistItemPtr MVTuningForkPlaybackItem(const MVURL& url, double duration)
{
    return MVPlaylistItem::createWithFileURL(url, MVTuningForkDisplayName(), duration > 0 ? duration : 0, true, {});
}

void MVMainWindowController::toggleMute()
{
    m_parts->controlPanel->toggleMute();
}

void MVMainWindowController::toggleGainLock()
{
    m_parts->controlPanel->toggleGainLock();
}

void MVMainWindowController::toggleZUNOMode()
{
    m_appearance.zunoModeEnabled = !m_appearance.zunoModeEnabled;
    m_parts->artwork->setZunoModeEnabled(m_appearance.zunoModeEnabled);
    if (m_hasCompletedFullInterfaceAssembly) {
        applyAccentThemeToInterfacePanels();
    }
    if (m_parts->toolbar) {
        m_parts->toolbar->refreshToolbarButtons();
    }
    m_parts->timeline->refreshPlaybackTimelineAllowPositionQuery(false, false);
}

void MVMainWindowController::cycleAppearanceMode()
{
    m_appearance.interfaceThemeMode = MVNextAppearanceMode(m_appearance.interfaceThemeMode);
    if (m_chrome) {
        m_chrome->applyInterfaceThemeMode(m_appearance.interfaceThemeMode);
    } else {
        MVSetStoredInterfaceThemeMode(m_appearance.interfaceThemeMode);
    }
    m_parts->toolbar->refreshToolbarButtons();
}

void MVMainWindowController::cycleSelectedPlaylistPlaybackMode()
{
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    if (!playlist) {
        return;
    }
    m_workingSet.setPlaybackMode(*playlist, MVNextPlaylistPlaybackMode(playlist->playbackMode()));
    refreshInterface();
}
