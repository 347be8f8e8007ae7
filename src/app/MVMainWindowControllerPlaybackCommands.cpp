// The commands behind the transport and volume controls, the toolbar slots and the menus:
// volume and mute, the gain stage and its lock, ZUNO Mode, the theme and playback-mode cycles,
// the tuning-fork tone and the settings window. Each changes the player, a playlist or a
// preference and lets the interface refresh catch up.

#include <QPointer>
#include <cmath>

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowPlaybackCommands.h"
#include "app/MVPlaylistPlaybackModePresentation.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVVolumeFormatting.h"

namespace {

// At or below this a volume counts as silent.
constexpr float kSilentVolume = 0.0001f;

} // namespace

// Steps through 0, 1, 2, 3 and back to 0; a value outside that range, such as -1 or 7, also gives
// 0.
int64_t MVNextAppearanceMode(int64_t mode)
{
    return mode >= 0 && mode < 3 ? mode + 1 : 0;
}

// The same cycle from 0 to 3, except that an unknown value such as 9 leads to PlayOnce instead of
// 0.
int64_t MVNextPlaylistPlaybackMode(int64_t mode)
{
    if (mode >= 0 && mode < 3) {
        return mode + 1;
    }
    return mode == 3 ? 0 : MVPlaylistPlaybackModePlayOnce;
}

// The comparison turns a negative or NaN duration into 0. The item is marked available without
// looking at the disk.
MVPlaylistItemPtr MVTuningForkPlaybackItem(const MVURL& url, double duration)
{
    return MVPlaylistItem::createWithFileURL(url, MVTuningForkDisplayName(), duration > 0 ? duration : 0, true, {});
}

void MVMainWindowController::applyVolumeGain(double gain)
{
    m_player->setVolumeLevel(static_cast<float>(MVClampVolumeGain(gain)));
    // The volume is read back, so what gets stored and remembered is the player's value and not
    // the request. A silent volume is stored as the last used one but never replaces the level
    // that unmuting returns to.
    const float applied = m_player->volume();
    if (applied > kSilentVolume) {
        m_volumeState.lastNonZeroVolumeBeforeMute = applied;
    }
    MVStoreLastUsedVolumeGain(applied);
    refreshInterface();
}

void MVMainWindowController::audioPlayerVolumeDidChange(const MVNotification& notification)
{
    if (m_preparingForTermination || notification.object != m_player.get()) {
        return;
    }
    refreshVolumePresentationAllowExpensivePresentationUpdates(m_hasPresentedMainWindow);
}

void MVMainWindowController::volumeChanged()
{
    if (MVAccentSlider* slider = m_controlPanelViews.volumeSlider) {
        applyVolumeGain(slider->doubleValue());
    }
}

void MVMainWindowController::toggleMute()
{
    const float volume = m_player->volume();
    float target = 0.0f;
    if (volume <= kSilentVolume) {
        target = m_volumeState.lastNonZeroVolumeBeforeMute > kSilentVolume ? m_volumeState.lastNonZeroVolumeBeforeMute
                                                                           : MVResolvedLaunchVolumeGain();
        // Reached when the launch volume is silent too, so unmuting always gives sound; the
        // negated comparison also catches NaN.
        if (!(target > kSilentVolume)) {
            target = 1.0f;
        }
    } else {
        m_volumeState.lastNonZeroVolumeBeforeMute = volume;
    }
    applyVolumeGain(target);
}

void MVMainWindowController::toggleGainLock()
{
    const bool unlock = !m_player->isGainUnlocked();
    // Unlocking starts from the gain the player reports, while locking passes 0 dB.
    applyGainUnlocked(unlock, unlock ? m_player->gainDB() : 0.0f);
}

void MVMainWindowController::gainChanged()
{
    MVAccentSlider* slider = m_controlPanelViews.gainSlider;
    if (slider == nullptr) {
        return;
    }
    if (!m_player->isGainUnlocked()) {
        // A locked stage holds 0 dB: the knob goes back.
        slider->setDoubleValue(0);
        return;
    }
    applyGainUnlocked(true, static_cast<float>(slider->doubleValue()));
}

void MVMainWindowController::toggleZUNOMode()
{
    // The flag flips first because the steps below work from the new mode.
    m_appearance.zunoModeEnabled = !m_appearance.zunoModeEnabled;
    m_artwork->setZunoModeEnabled(m_appearance.zunoModeEnabled);
    // Before the assembly is complete there are no finished panels to recolour.
    if (m_hasCompletedFullInterfaceAssembly) {
        applyAccentThemeToInterfacePanels();
    }
    if (m_refreshHooks.refreshToolbarButtons) {
        m_refreshHooks.refreshToolbarButtons();
    }
    // Neither a position query nor a now-playing update is asked for, as the mode changes only how
    // the interface looks.
    m_timeline->refreshPlaybackTimelineAllowPositionQuery(false, false);
}

void MVMainWindowController::cycleAppearanceMode()
{
    m_appearance.interfaceThemeMode = MVNextAppearanceMode(m_appearance.interfaceThemeMode);
    if (m_chrome) {
        m_chrome->applyInterfaceThemeMode(m_appearance.interfaceThemeMode);
    } else {
        MVSetStoredInterfaceThemeMode(m_appearance.interfaceThemeMode);
    }
    m_toolbar->refreshToolbarButtons();
}

void MVMainWindowController::cycleSelectedPlaylistPlaybackMode()
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (!playlist) {
        return;
    }
    // Going through the working set lets its subscribers hear of the change, which is how a save
    // gets scheduled.
    m_workingSet.setPlaybackMode(*playlist, MVNextPlaylistPlaybackMode(playlist->playbackMode()));
    refreshInterface();
}
