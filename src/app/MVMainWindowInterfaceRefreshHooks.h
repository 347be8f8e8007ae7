#pragma once

// What the interface refresh and the timeline ask of parts of the main window that are built
// on their own (hover help, the inline editors, the analysis presentation, the toolbar, the
// artwork, ZUNO Mode, the tuning fork). Each part
// installs its entry when it is built; an entry left empty answers the neutral value (no text,
// no editor, nothing to do). GUI thread only.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "library/MVPlaylist.h"
#include "playback/MVAudioPlayerMeters.h"
#include "ui/controls/MVSymbolImages.h"

struct MVMainWindowInterfaceRefreshHooks {
    // Hover help: the help text of the control under the pointer, and attaching help to a view.
    std::function<std::string()> activeHoverHelpText;
    std::function<void(QWidget* view, const std::string& text)> setHoverHelpText;
    // The inline editors: whether the elapsed-time editor is open.
    std::function<bool()> hasActiveCurrentTimeEditor;
    // The analysis presentation: the tempo status and the playback status of the selected
    // playlist (none: the player's message, else "Ready."), the meter button, the track
    // context label.
    std::function<std::string(const MVPlaylistPtr& selectedPlaylist)> resolvedTempoStatusTextForSelectedPlaylist;
    std::function<std::optional<std::string>(const MVPlaylistPtr& selectedPlaylist)>
        resolvedPlaybackStatusTextForSelectedPlaylist;
    std::function<void()> refreshBPMMeterButton;
    // The toolbar slots and the artwork of what plays.
    std::function<void()> refreshToolbarButtons;
    std::function<void()> refreshDisplayedArtwork;
    // ZUNO Mode: switching the overlay, and feeding it (none is silence).
    std::function<void(bool enabled)> setZunoModeEnabled;
    std::function<void(const std::optional<MVAudioPlayerReactiveSnapshot>& snapshot)> applyAudioReactiveSnapshot;
    // Whether the loaded file is the built-in tuning-fork tone.
    std::function<bool()> currentPlaybackIsTuningFork;
};
