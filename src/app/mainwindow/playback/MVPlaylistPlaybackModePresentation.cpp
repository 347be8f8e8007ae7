/*
 * Maps a playlist playback mode number to its symbol name and its tooltip, and supplies the tuning
 * fork's display name.
 */
#include "app/mainwindow/playback/MVPlaylistPlaybackModePresentation.h"

#include "foundation/MVLocalization.h"

std::string MVTuningForkDisplayName()
{
    return MVLocalizedPair("音叉", "Tuning Fork");
}

std::string MVPlaylistPlaybackModeSymbolName(int64_t mode)
{
    switch (mode) {
    case 1:
        return "repeat.1";
    case 2:
        return "shuffle";
    case 3:
        return "nosign";
    default:
        return "arrow.trianglehead.2.clockwise";
    }
}

// Each text names the current mode and the one a click leads to, in the cycle 0, 1, 2, 3 and back
// to 0. A change to that order has to be made in these texts too.
std::string MVPlaylistPlaybackModeTooltip(int64_t mode)
{
    switch (mode) {
    case 1:
        return MVLocalizedPair(
            "当前：单曲循环，点击切换到随机播放", "Current: Repeat One. Click to switch to Shuffle.");
    case 2:
        return MVLocalizedPair(
            "当前：随机播放，点击切换到只播放这一次", "Current: Shuffle. Click to switch to Play Once.");
    case 3:
        return MVLocalizedPair(
            "当前：只播放这一次，点击切换到顺序播放", "Current: Play Once. Click to switch to Sequential.");
    default:
        return MVLocalizedPair(
            "当前：顺序播放，点击切换到单曲循环", "Current: Sequential. Click to switch to Repeat One.");
    }
}
