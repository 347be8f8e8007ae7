#pragma once

// The main menu: its items as data (titles in the interface language, actions, the shortcut
// command each command item carries, fixed keys) and the QMenuBar built from them. The bar is
// built anew on every language or shortcut change, never patched. Every item only shows its
// keys (Qt::WidgetShortcut): the keyboard reaches the commands through the main window's
// shortcut dispatch. A command that stands in two menus (Settings…, New Playlist) is one QAction
// shown in both, so no key is ever an ambiguous Qt shortcut that fires neither (the bar takes
// them while it has the keyboard); a fixed key that a command holds (Ctrl+M, Mute's by
// default) is that command's alone and its fixed item shows none; keys no window took reach the items that act on the
// application, the window and the focused widget through MVMenuKeyEquivalentFilter. Command is
// Ctrl, Option Alt, Control Meta.
// Enabling and the titles that depend on state come from the target's validation, asked each
// time a menu is about to show.
// GUI thread only.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/MVKeyboardShortcut.h"
#include "services/MVShortcutManager.h"

class QMenuBar;
class QWidget;

// Every action a menu item or a shortcut command can send.
enum class MVMenuAction : int {
    None = 0,
    // The application delegate.
    OpenAboutPanel,
    OpenPreferencesWindow,
    CheckForUpdates,
    OpenDocument,
    // The application and the focused widget.
    Terminate,
    PerformClose,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    SelectAll,
    PerformMiniaturize,
    PerformZoom,
    ArrangeInFront,
    // The main window controller.
    ShowCreatePlaylistDialog,
    ShowRenamePlaylistDialog,
    ConfirmDeleteSelectedPlaylist,
    AddTracksToSelectedPlaylist,
    ToggleSelectedPlaylistManagedState,
    OpenSelectedManagedPlaylistFolder,
    FocusTrackSearchField,
    TogglePlayback,
    PreviousTrack,
    NextTrack,
    RewindTransportJump,
    ForwardTransportJump,
    ToggleTuningForkPlayback,
    ToggleMute,
    ToggleGainLock,
    CycleSelectedPlaylistPlaybackMode,
    OpenSelectedTrackInFinder,
    ConfirmRemoveSelectedTrackFromPlaylist,
    QueueSelectedTrackAsNext,
    AnalyzeTempoForSelectedTrack,
    ToggleSelectedTrackMeter,
    AnalyzeKeyForSelectedTrack,
    AnalyzeLoudnessForSelectedTrack,
    OpenMultichannelMatrixSettings,
    ToggleVideoWindowVisibility,
    CycleAppearanceMode,
    OpenSettingsWindow,
};

enum class MVMenuTarget { Delegate, Controller, Application, FirstResponder };

// The modifier bits of the stored vocabulary, as NSMenuItem masks use them.
inline constexpr uint64_t MVMenuModifierCommand = MVShortcutModifierCommand;
inline constexpr uint64_t MVMenuModifierOption = MVShortcutModifierOption;
inline constexpr uint64_t MVMenuModifierShift = MVShortcutModifierShift;

struct MVMainMenuItemSpec {
    bool separator = false;
    std::string title;
    MVMenuAction action = MVMenuAction::None;
    MVMenuTarget target = MVMenuTarget::FirstResponder;
    // The shortcut command whose current key the item shows; "" for none.
    std::string shortcutCommandIdentifier;
    // A fixed key (characters and modifier mask) for items without a command.
    std::string fixedKeyEquivalent;
    uint64_t fixedModifierMask = 0;
    // The command identifier (or the managed-library item's own string); "" for none.
    std::string representedObject;
    bool enabled = true;
    // A submenu (the Find item).
    std::vector<MVMainMenuItemSpec> submenu;
};

struct MVMainMenuSpec {
    std::string title;
    std::vector<MVMainMenuItemSpec> items;
    // The letter of the English title that opens the menu with Alt (0: the title's first free one).
    char mnemonic = 0;
};

// The bar's menus in order, titles in the current interface language. `processName` fills
// the "%@" titles; `updateBusy` disables "Check for Updates…".
std::vector<MVMainMenuSpec> MVMainMenuSpecification(const std::string& processName, bool updateBusy);

// The key an item shows: the command's current shortcut, or the fixed key; none without either.
struct MVMenuKeyEquivalent {
    std::string keyEquivalent;
    uint64_t modifierMask = 0;
    std::optional<MVKeyboardShortcut> shortcut;
};
MVMenuKeyEquivalent MVMenuKeyEquivalentForItem(const MVMainMenuItemSpec& item);

// The fixed keys of the bar's items, each named "Menu › Item", in menu order: the keys the
// shortcut settings count as taken (a command gets one only when the user says so).
std::vector<MVReservedShortcut> MVMainMenuReservedShortcuts(const std::vector<MVMainMenuSpec>& menus);

// The action a shortcut command runs; None for the legacy shuttle identifiers and any other text.
MVMenuAction MVMenuActionForShortcutCommandIdentifier(const std::string& identifier);

// The one who carries out and validates the items.
class MVMainMenuTargetHandler {
public:
    virtual ~MVMainMenuTargetHandler() = default;
    virtual void performMenuAction(MVMenuAction action, const std::string& representedObject) = 0;
    // Whether the item may be used now; may set a title that fits the state.
    virtual bool validateMenuAction(
        MVMenuAction action, const std::string& representedObject, std::optional<std::string>* title)
        = 0;
};

// The bar title with its Alt mnemonic: before `preferred` (case-insensitive) where the title has
// it, else before its first letter not in `used`; a title in Chinese, Japanese or Korean gets the
// Latin letter after it ("文件(&F)"). The letter taken is added to `used`; a '&' of the title
// shows as it stands.
QString MVMenuTitleWithMnemonic(const std::string& title, char preferred, std::u32string& used);

// A new bar with the menus (a command standing in two menus is one QAction); the items send to `handler`, which must
// outlive the bar.
QMenuBar* MVBuildMainMenuBar(
    const std::vector<MVMainMenuSpec>& menus, MVMainMenuTargetHandler& handler, QWidget* parent = nullptr);

// The QAction properties the builder sets.
inline constexpr const char* MVMenuActionPropertyName = "mvMenuAction";
inline constexpr const char* MVMenuRepresentedObjectPropertyName = "mvRepresentedObject";
