#pragma once

// The keeper of keyboard shortcuts: the command table, the current assignment of shortcuts to
// commands (never two commands with equal shortcuts), and the shortcut preset files.
//
// Every change is written to "Current.morvanekeys" in the shortcut preset folder before it
// takes effect, and announced with MVShortcutAssignmentsDidChangeNotification (object: the
// manager). At creation the manager reads that file back; a file it cannot use is set aside as
// "Current.morvanekeys.corrupt-<UTC time>" (it can be imported again) and replaced by the
// defaults. "Default.morvanekeys" is rewritten whenever the folder is made ready.
//
// Main thread only; no locks. The program uses the one instance of `sharedManager()`; tests
// make their own on a folder of their own.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "services/MVKeyboardShortcut.h"
#include "services/MVShortcutCommandDescriptor.h"

extern const std::string MVShortcutAssignmentsDidChangeNotification;

extern const std::string MVShortcutPresetFileExtension; // "morvanekeys"
extern const std::string MVShortcutPresetFormatIdentifier; // "com.morvane.shortcut-preset"
extern const std::string MVShortcutPresetDefaultFilename; // "Default.morvanekeys"
extern const std::string MVShortcutPresetCurrentFilename; // "Current.morvanekeys"
extern const std::string MVShortcutPresetBuiltinDefaultKind; // "builtin-default"
extern const std::string MVShortcutPresetErrorDomain; // "MVShortcutPresetErrorDomain"

// Error codes of MVShortcutPresetErrorDomain.
inline constexpr int64_t MVShortcutPresetErrorInvalidFile = 1;
inline constexpr int64_t MVShortcutPresetErrorWrongFormat = 2;
inline constexpr int64_t MVShortcutPresetErrorUnknownCommand = 3;
inline constexpr int64_t MVShortcutPresetErrorInvalidEntry = 4;
inline constexpr int64_t MVShortcutPresetErrorConflict = 5;
inline constexpr int64_t MVShortcutPresetErrorWriteFailed = 6;

// Command identifier → shortcut; a command without a shortcut has no entry.
using MVShortcutAssignments = std::map<std::string, MVKeyboardShortcut>;

// A key the program gives to something that is not a command of the table (a menu item's fixed
// key such as Close Window's, a window's own key), with the title that names its owner.
struct MVReservedShortcut {
    MVKeyboardShortcut shortcut;
    std::string title;
};
using MVReservedShortcutProvider = std::function<std::vector<MVReservedShortcut>()>;

// An error of the preset domain; "Shortcut preset error" when no text is given.
MVError MVShortcutPresetError(int64_t code, const std::optional<std::string>& text);
// The root object of a preset file: a local file, JSON, an object, no foreign "format".
MVResult<nlohmann::json> MVShortcutPresetValidatedRootDictionaryAtURL(const std::optional<MVURL>& url);
// The assignment map: "shortcuts" when the root has "format" or "shortcuts", else the root.
MVResult<nlohmann::json> MVShortcutPresetAssignmentsFromRoot(const nlohmann::json& root);
std::string MVShortcutPresetFilenameFromURL(const MVURL& url);
MVURL MVShortcutUniqueLibraryURLForFilename(const MVURL& folder, const std::string& filename);

class MVShortcutManager {
public:
    static MVShortcutManager& sharedManager();

    // A manager on the preset folder of the application folders.
    MVShortcutManager();
    // A manager on the given preset folder.
    explicit MVShortcutManager(MVURL presetFolder);

    MVShortcutManager(const MVShortcutManager&) = delete;
    MVShortcutManager& operator=(const MVShortcutManager&) = delete;

    // The 28 commands in table order, texts in the interface language of this moment.
    static std::vector<MVShortcutCommandDescriptor> buildCommandDescriptors();

    const std::vector<MVShortcutCommandDescriptor>& commandDescriptors() const { return m_commandDescriptors; }
    const MVShortcutAssignments& assignmentsByCommandIdentifier() const { return m_assignments; }
    const MVShortcutCommandDescriptor* commandDescriptorForIdentifier(
        const std::optional<std::string>& identifier) const;
    std::optional<MVKeyboardShortcut> shortcutForCommandIdentifier(const std::optional<std::string>& identifier) const;
    std::optional<MVKeyboardShortcut> defaultShortcutForCommandIdentifier(
        const std::optional<std::string>& identifier) const;
    // Every command that has a default, mapped to it.
    MVShortcutAssignments defaultAssignments() const;
    // Key-down events only: the first command in table order whose shortcut matches.
    const MVShortcutCommandDescriptor* commandDescriptorMatchingEvent(const MVKeyEvent& event) const;
    // The command (other than `excluding`) that holds an equal shortcut.
    std::optional<std::string> conflictingCommandIdentifierForShortcut(
        const std::optional<MVKeyboardShortcut>& shortcut, const std::optional<std::string>& excluding) const;

    // Who else owns keys (the application's menus and windows); asked at every check, so its
    // titles follow the language. None (the default): no key is reserved.
    void setReservedShortcutProvider(MVReservedShortcutProvider provider) { m_reservedProvider = std::move(provider); }
    // The owner's title when the shortcut is a reserved key that no command holds (a command that
    // holds one has been given it: Ctrl+M mutes by default and Minimize shows no key).
    std::optional<std::string> reservedShortcutOwnerTitle(const std::optional<MVKeyboardShortcut>& shortcut) const;

    // Changes. Each writes the file first; on failure nothing changes, nothing is posted, and
    // `error` (when given) says why: 3 unknown command, 5 conflict, the file layer's error or 6.
    // A reserved key counts as a conflict for `setShortcut`: only `replacingConflict` takes it
    // (its owner then shows no key).
    bool setShortcut(const std::optional<MVKeyboardShortcut>& shortcut, const std::string& commandIdentifier,
        bool replacingConflict, MVError* error = nullptr);
    bool resetShortcutForCommandIdentifier(const std::string& commandIdentifier, MVError* error = nullptr);
    bool resetAllShortcutsToDefaults(MVError* error = nullptr);

    MVShortcutAssignments loadPersistedAssignmentsOrDefaults();
    bool persistAssignments(const MVShortcutAssignments& assignments, MVError* error = nullptr);
    // Gives each command that `explicitCommandIDs` (default: the assignments' keys) does not
    // name its default, unless another command already holds an equal shortcut.
    MVShortcutAssignments assignmentsByApplyingMissingCommandDefaultsToAssignments(
        const MVShortcutAssignments& assignments, const std::optional<std::set<std::string>>& explicitCommandIDs) const;

    // Preset files.
    static bool isShortcutPresetFileURL(const std::optional<MVURL>& url);
    const MVURL& shortcutLibraryDirectoryURL() const { return m_folder; }
    MVURL defaultPresetFileURL() const;
    MVURL currentPresetFileURL() const;

    bool ensureShortcutLibraryReady(MVError* error = nullptr);
    bool writeAssignments(const MVShortcutAssignments& assignments, const std::optional<MVURL>& url,
        const std::optional<std::string>& name, bool defaultPreset, MVError* error = nullptr) const;
    nlohmann::json presetDictionaryForAssignments(
        const MVShortcutAssignments& assignments, const std::optional<std::string>& name, bool defaultPreset) const;
    bool writeCurrentPresetToURL(const std::optional<MVURL>& url, MVError* error = nullptr) const;
    bool writeDefaultPresetToURL(const std::optional<MVURL>& url, MVError* error = nullptr) const;

    MVResult<MVShortcutAssignments> assignmentsFromPresetURL(const std::optional<MVURL>& url) const;
    MVResult<MVShortcutAssignments> assignmentsFromDictionary(const nlohmann::json& map) const;
    std::set<std::string> explicitCommandIdentifiersFromPresetAssignmentsRoot(const nlohmann::json& map) const;
    std::optional<std::string> resolvedPresetCommandIdentifierForIdentifier(const std::string& identifier) const;
    // A shortcut, none for null (or a missing value), or error 4.
    MVResult<std::optional<MVKeyboardShortcut>> parsedShortcutEntryFromPresetObject(const nlohmann::json* object) const;

    // Makes a file's assignments current as a whole; commands it does not name get their default.
    bool applyPresetAtURL(const std::optional<MVURL>& url, MVError* error = nullptr);
    // Copies a valid file into the folder under a free name (a file already there stays put).
    MVResult<MVURL> storeImportedPresetAtURL(const std::optional<MVURL>& url);
    MVResult<MVURL> importAndApplyPresetAtURL(const std::optional<MVURL>& url);

private:
    void mv_replaceAssignments(MVShortcutAssignments assignments);
    // Moves an unusable "Current.morvanekeys" aside; false when it could not be moved.
    bool mv_setAsideCurrentPresetFile();

    MVURL m_folder;
    std::vector<MVShortcutCommandDescriptor> m_commandDescriptors;
    std::map<std::string, size_t> m_descriptorIndexByIdentifier;
    MVShortcutAssignments m_assignments;
    MVReservedShortcutProvider m_reservedProvider;
};
