#pragma once

// What the main window's commands (MVMainWindowCommandPresenter) need: the interfaces through
// which other parts of the program provide their commands, the dialogs the commands ask with, and
// the validation of menu items as a pure function of one snapshot of the window's state.
// GUI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/delegate/MVMainMenu.h"
#include "platform/MVURL.h"

class QWidget;

// Commands that other parts of the program provide, each through a narrow interface that part
// implements. The command presenter is given each provider once that part is built; a command
// whose provider is not set is shown disabled and does nothing. A provider outlives the
// presenter it was given to, or is taken back (set to null) before it goes.

// The settings window and the update check (the application delegate).
class MVMainWindowApplicationCommands {
public:
    virtual ~MVMainWindowApplicationCommands() = default;
    virtual void openPreferencesWindow() = 0;
    virtual void openPreferencesWindowSelectingAudio() = 0;
    virtual void checkForUpdates() = 0;
};

// The track search field (the track search controller).
class MVMainWindowTrackSearchCommands {
public:
    virtual ~MVMainWindowTrackSearchCommands() = default;
    virtual void focusTrackSearchFieldFromShortcut() = 0;
    virtual bool canFocusTrackSearchField() const = 0;
};

// The analysis commands of the selected track (the kinds' commands, MVAnalysisKindCommandTable),
// and whether an analysis of a kind (by its index) is running.
class MVMainWindowAnalysisCommands {
public:
    virtual ~MVMainWindowAnalysisCommands() = default;
    virtual void performAnalysisCommand(MVMenuAction action) = 0;
    virtual bool analysisOfKindRunning(size_t kind) const = 0;
};

// The managed library's commands on the selected playlist, and whether one of its operations runs.
class MVMainWindowManagedLibraryCommands {
public:
    virtual ~MVMainWindowManagedLibraryCommands() = default;
    virtual void toggleSelectedPlaylistManagedState() = 0;
    virtual void openSelectedManagedPlaylistFolder() = 0;
    virtual bool managedLibraryOperationInProgress() const = 0;
};

// An alert shown as a window-modal sheet on the main window. The first button confirms.
struct MVCommandSheet {
    bool warning = false;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    // A single-line text field of 260 × 24 below the texts.
    bool hasTextField = false;
    std::string fieldText;
    std::string fieldPlaceholder;
};
inline constexpr int64_t MVAlertFirstButtonReturn = 1000;
inline constexpr int64_t MVAlertSecondButtonReturn = 1001;
// The button's return code (1000 for the first) and the field's text.
using MVCommandSheetCompletion = std::function<void(int64_t returnCode, const std::string& fieldText)>;
using MVCommandSheetPresenter
    = std::function<void(QWidget* window, const MVCommandSheet& sheet, MVCommandSheetCompletion completion)>;
// The default: a window-modal dialog (MVCommandSheetDialog) on the window (application-modal
// without one).
void MVPresentCommandSheet(QWidget* window, const MVCommandSheet& sheet, MVCommandSheetCompletion completion);

// Everything the validation of an item reads, taken at once.
struct MVMainWindowItemValidationState {
    bool preparingForTermination = false;
    bool hasWindow = false;
    // The selected playlist.
    bool hasSelectedPlaylist = false;
    bool selectedPlaylistIsTemporary = false;
    bool selectedPlaylistIsManaged = false;
    bool selectedPlaylistHasManagedFolderPath = false;
    int64_t selectedPlaylistPlaybackMode = 0;
    bool selectedPlaylistHasPlayableTracks = false;
    bool singlePlaylistSelected = false;
    bool managedLibraryTaskRunning = false;
    // Playback.
    bool hasLoadedMedia = false;
    int64_t playerState = 0;
    double duration = 0;
    float volume = 1;
    bool gainUnlocked = false;
    bool canNavigate = false;
    // The selected track.
    bool hasSelectedTrack = false;
    bool selectedTrackIsPlayable = false;
    bool selectedTrackHasFileURL = false;
    bool hasTrackRowSelection = false;
    bool canQueueAsNext = false;
    // Other parts (a missing provider reads as unavailable).
    bool tuningForkAvailable = false;
    bool tuningForkActive = false;
    bool canToggleVideoWindow = false;
    bool videoWindowVisible = false;
    bool hasTrackSearchField = false;
    // Whether each analysis kind's analysis runs, by the kind's index.
    std::vector<bool> analysisRunning;
    // Which of the provided commands exist.
    bool canCycleAppearance = false;
    bool canRunAnalysisCommands = false;
    bool canToggleManagedState = false;
    bool canOpenManagedFolder = false;
    bool canOpenSettings = false;
    bool canOpenMatrixSettings = false;
};

struct MVItemValidation {
    bool enabled = false;
    std::optional<std::string> title;
};

// The enabling of an item and, for menu items, the title that fits the state (titles in the
// current interface language). `isMenuItem` NO: no title.
MVItemValidation MVValidateMainWindowItem(const MVMainWindowItemValidationState& state, MVMenuAction action,
    const std::string& representedIdentifier, bool isMenuItem = true);

// Shows the file selected in the desktop's file manager (org.freedesktop.FileManager1
// ShowItems on the session bus), else opens the folder that holds it. Nothing is run.
// `completion` (optional) learns whether the file manager answered the request.
void MVRevealFileInFileManager(const MVURL& fileURL, std::function<void(bool shownByFileManager)> completion = {});

// The command whose shortcut (from `shortcutForIdentifier`) matches a key-down or key-up event:
// a jump command as soon as one matches, else the first match in table order; "" for none.
std::string MVShortcutCommandIdentifierMatchingKeyEvent(const std::vector<std::string>& identifiersInTableOrder,
    const std::function<std::optional<MVKeyboardShortcut>(const std::string&)>& shortcutForIdentifier,
    const MVKeyEvent& event);
