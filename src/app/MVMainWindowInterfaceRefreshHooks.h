#pragma once

// What the interface refresh and the timeline ask of parts of the main window that are built
// on their own (hover help, the inline editors, the analysis presentation, the toolbar, the
// tuning fork). Each part installs its entry when it is built; an entry left empty answers the
// neutral value (no text, no editor, nothing to do). GUI thread only.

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
    // The analysis presentation's tempo status. The status line's text before the refresh's own
    // (none: the managed operation's text, the player's message, the selected playlist's size,
    // else "Ready."); the managed library puts its intake progress here.
    std::function<std::string(const MVPlaylistPtr& selectedPlaylist)> resolvedTempoStatusTextForSelectedPlaylist;
    std::function<std::optional<std::string>(const MVPlaylistPtr& selectedPlaylist)>
        resolvedPlaybackStatusTextForSelectedPlaylist;
    // The toolbar slots.
    std::function<void()> refreshToolbarButtons;
    // Whether the loaded file is the built-in tuning-fork tone.
    std::function<bool()> currentPlaybackIsTuningFork;
};
