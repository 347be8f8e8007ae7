#pragma once

// What the main window's commands (MVMainWindowCommandPresenter) need: the hooks through which
// other parts of the program provide their commands, the dialogs the commands ask with, and
// the validation of menu items as a pure function of one snapshot of the window's state.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/MVMainMenu.h"
#include "platform/MVURL.h"

class QWidget;

// Commands that other parts of the main window provide. Each part sets its hooks when it is
// built; a command without its hook is shown disabled and does nothing.
struct MVMainWindowCommandHooks {
    // The application delegate.
    std::function<void()> openPreferencesWindow;
    std::function<void()> openPreferencesWindowSelectingAudio;
    std::function<void()> checkForUpdates;
    // Track search.
    std::function<void()> focusTrackSearchField;
    std::function<bool()> hasTrackSearchField;
    // Analyses of the selected track, and the identity keys of the running ones ("" for none).
    std::function<void()> analyzeTempoForSelectedTrack;
    std::function<void()> toggleSelectedTrackMeter;
    std::function<void()> analyzeKeyForSelectedTrack;
    std::function<void()> analyzeLoudnessForSelectedTrack;
    std::function<std::string()> activeBPMAnalysisItemKey;
    std::function<std::string()> activeKeyAnalysisItemKey;
    std::function<std::string()> activeLoudnessAnalysisItemKey;
    // The managed library.
    std::function<void()> toggleSelectedPlaylistManagedState;
    std::function<void()> openSelectedManagedPlaylistFolder;
    std::function<bool()> managedLibraryOperationInProgress;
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
    // Other parts (a missing hook reads as unavailable).
    bool tuningForkAvailable = false;
    bool tuningForkActive = false;
    bool canToggleVideoWindow = false;
    bool videoWindowVisible = false;
    bool hasTrackSearchField = false;
    bool bpmAnalysisRunning = false;
    bool keyAnalysisRunning = false;
    bool loudnessAnalysisRunning = false;
    // Which of the hooked commands exist.
    bool canCycleAppearance = false;
    bool canAnalyzeTempo = false;
    bool canToggleMeter = false;
    bool canAnalyzeKey = false;
    bool canAnalyzeLoudness = false;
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
