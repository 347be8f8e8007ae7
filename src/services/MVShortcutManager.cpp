/*
 * Keeps the live map from command identifier to shortcut, answers lookups and key events from it,
 * and saves changes to the current preset file. A change is worked out on a copy, written by
 * persistAssignments and only then swapped in and announced by mv_replaceAssignments. At
 * construction the map is read from disk, with defaults filled in for commands the file does not
 * name. The code relies on no two commands holding equal shortcuts, so each path that adds an
 * entry must preserve that.
 */
#include "services/MVShortcutManager.h"

#include <cerrno>
#include <sys/stat.h>

#include "foundation/MVAppDirectories.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVSetAsideFile.h"

const std::string MVShortcutAssignmentsDidChangeNotification = "MVShortcutAssignmentsDidChangeNotification";

namespace {

// Uses lstat, which does not follow links, so a symbolic link with a missing target still counts
// as something in the way.
bool pathExists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

MVShortcutManager& MVShortcutManager::sharedManager()
{
    // Allocated once and never deleted, so the reference stays valid even for code that runs while
    // static objects are destroyed at exit. The first call reads the preset file and may write to
    // the folder.
    static MVShortcutManager* manager = new MVShortcutManager();
    return *manager;
}

MVShortcutManager::MVShortcutManager()
    : MVShortcutManager(MVShortcutPresetsDirectoryURL())
{
}

MVShortcutManager::MVShortcutManager(MVURL presetFolder)
    : m_folder(std::move(presetFolder))
    , m_commandDescriptors(buildCommandDescriptors())
{
    // Must run before the load, together with the descriptor table. The map stores positions in
    // the vector, so the vector must not be reordered afterwards.
    for (size_t index = 0; index < m_commandDescriptors.size(); ++index) {
        m_descriptorIndexByIdentifier.emplace(m_commandDescriptors[index].identifier(), index);
    }
    m_assignments = loadPersistedAssignmentsOrDefaults();
    // Needed even after a good load: loading reaches this step only through persistAssignments,
    // which is skipped when the saved file is already complete. A failure here does not stop
    // construction.
    ensureShortcutLibraryReady();
}

const MVShortcutCommandDescriptor* MVShortcutManager::commandDescriptorForIdentifier(
    const std::optional<std::string>& identifier) const
{
    // A missing identifier is looked up as "", which no command uses, so it gives null like an
    // unknown one. The pointer refers into the manager's own vector.
    const auto found = m_descriptorIndexByIdentifier.find(identifier.value_or(std::string()));
    return found == m_descriptorIndexByIdentifier.end() ? nullptr : &m_commandDescriptors[found->second];
}

std::optional<MVKeyboardShortcut> MVShortcutManager::shortcutForCommandIdentifier(
    const std::optional<std::string>& identifier) const
{
    const auto found = m_assignments.find(identifier.value_or(std::string()));
    if (found == m_assignments.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<MVKeyboardShortcut> MVShortcutManager::defaultShortcutForCommandIdentifier(
    const std::optional<std::string>& identifier) const
{
    const MVShortcutCommandDescriptor* descriptor = commandDescriptorForIdentifier(identifier);
    return descriptor != nullptr ? descriptor->defaultShortcut() : std::nullopt;
}

MVShortcutAssignments MVShortcutManager::defaultAssignments() const
{
    MVShortcutAssignments assignments;
    for (const MVShortcutCommandDescriptor& descriptor : m_commandDescriptors) {
        if (descriptor.defaultShortcut()) {
            assignments.emplace(descriptor.identifier(), *descriptor.defaultShortcut());
        }
    }
    return assignments;
}

const MVShortcutCommandDescriptor* MVShortcutManager::commandDescriptorMatchingEvent(const MVKeyEvent& event) const
{
    if (event.type != MVKeyEvent::KeyDown) {
        return nullptr;
    }
    // Goes through the table and not the assignment map, which is sorted by identifier; otherwise
    // the names would decide which of two matching commands wins.
    for (const MVShortcutCommandDescriptor& descriptor : m_commandDescriptors) {
        const auto assigned = m_assignments.find(descriptor.identifier());
        if (assigned != m_assignments.end() && assigned->second.matchesEvent(event)) {
            return &descriptor;
        }
    }
    return nullptr;
}

std::optional<std::string> MVShortcutManager::conflictingCommandIdentifierForShortcut(
    const std::optional<MVKeyboardShortcut>& shortcut, const std::optional<std::string>& excluding) const
{
    if (!shortcut) {
        return std::nullopt;
    }
    // With nothing to exclude this is "", which equals no command's identifier, so every
    // assignment is compared.
    const std::string excluded = excluding.value_or(std::string());
    for (const auto& [identifier, assigned] : m_assignments) {
        if (identifier != excluded && assigned == *shortcut) {
            return identifier;
        }
    }
    return std::nullopt;
}

std::optional<std::string> MVShortcutManager::reservedShortcutOwnerTitle(
    const std::optional<MVKeyboardShortcut>& shortcut) const
{
    // The provider is tested before use because calling an empty std::function throws.
    if (!shortcut || !m_reservedProvider || conflictingCommandIdentifierForShortcut(shortcut, std::nullopt)) {
        return std::nullopt;
    }
    for (const MVReservedShortcut& reserved : m_reservedProvider()) {
        if (reserved.shortcut == *shortcut) {
            return reserved.title;
        }
    }
    return std::nullopt;
}

bool MVShortcutManager::setShortcut(const std::optional<MVKeyboardShortcut>& shortcut,
    const std::string& commandIdentifier, bool replacingConflict, MVError* error)
{
    // Checked first, since nothing later would keep an unknown identifier out of the map.
    if (commandDescriptorForIdentifier(commandIdentifier) == nullptr) {
        if (error != nullptr) {
            *error = MVShortcutPresetError(MVShortcutPresetErrorUnknownCommand, "The shortcut command is unknown.");
        }
        return false;
    }
    MVShortcutAssignments updated = m_assignments;
    if (const std::optional<std::string> conflict
        = conflictingCommandIdentifierForShortcut(shortcut, commandIdentifier)) {
        if (!replacingConflict) {
            if (error != nullptr) {
                *error = MVShortcutPresetError(
                    MVShortcutPresetErrorConflict, "The shortcut is already assigned to another command.");
            }
            return false;
        }
        // Taking a shortcut leaves its former holder with none. Giving "m" with Command to
        // "file.open" removes the entry of "volume.mute" and, further down, replaces the "o" of
        // "file.open".
        updated.erase(*conflict);
    } else if (!replacingConflict && reservedShortcutOwnerTitle(shortcut)) {
        // Setting a command's own current shortcut again does not end here, because a key that
        // some command holds is not reported as reserved.
        if (error != nullptr) {
            *error = MVShortcutPresetError(
                MVShortcutPresetErrorConflict, "The shortcut is already assigned to another command.");
        }
        return false;
    }
    if (shortcut) {
        updated.insert_or_assign(commandIdentifier, *shortcut);
    } else {
        updated.erase(commandIdentifier);
    }
    if (!persistAssignments(updated, error)) {
        return false;
    }
    mv_replaceAssignments(std::move(updated));
    return true;
}

bool MVShortcutManager::resetShortcutForCommandIdentifier(const std::string& commandIdentifier, MVError* error)
{
    // Passing true takes the default back from whichever command holds it now. A command without a
    // default is cleared, and an unknown one is refused by setShortcut.
    return setShortcut(defaultShortcutForCommandIdentifier(commandIdentifier), commandIdentifier, true, error);
}

bool MVShortcutManager::resetAllShortcutsToDefaults(MVError* error)
{
    MVShortcutAssignments defaults = defaultAssignments();
    if (!persistAssignments(defaults, error)) {
        return false;
    }
    mv_replaceAssignments(std::move(defaults));
    return true;
}

void MVShortcutManager::mv_replaceAssignments(MVShortcutAssignments assignments)
{
    // Swapped before the post, so an observer that reads the manager sees the new map. The
    // constructor assigns directly and announces nothing.
    m_assignments = std::move(assignments);
    MVNotificationCenter::defaultCenter().post(MVShortcutAssignmentsDidChangeNotification, {}, this);
}

MVShortcutAssignments MVShortcutManager::loadPersistedAssignmentsOrDefaults()
{
    MVResult<nlohmann::json> root = MVShortcutPresetValidatedRootDictionaryAtURL(currentPresetFileURL());
    if (root) {
        MVResult<nlohmann::json> map = MVShortcutPresetAssignmentsFromRoot(*root);
        if (map) {
            MVResult<MVShortcutAssignments> parsed = assignmentsFromDictionary(*map);
            if (parsed) {
                // The named commands come from the file's map, not from the parsed result, where a
                // command without a shortcut has no entry and would wrongly get its default back.
                MVShortcutAssignments completed = assignmentsByApplyingMissingCommandDefaultsToAssignments(
                    *parsed, explicitCommandIdentifiersFromPresetAssignmentsRoot(*map));
                if (!(completed == *parsed)) {
                    persistAssignments(completed);
                }
                return completed;
            }
        }
    }
    // The user's own file is never lost: an unusable one is kept beside the fresh defaults,
    // and when it cannot be moved it stays untouched (the defaults then hold for this run).
    MVShortcutAssignments defaults = defaultAssignments();
    // On a first run nothing is at the path, so no move is tried and the defaults are written at
    // once.
    if (!pathExists(currentPresetFileURL().path()) || mv_setAsideCurrentPresetFile()) {
        persistAssignments(defaults);
    }
    return defaults;
}

bool MVShortcutManager::mv_setAsideCurrentPresetFile()
{
    return MVSetAsideFile(currentPresetFileURL().path()).ok();
}

bool MVShortcutManager::persistAssignments(const MVShortcutAssignments& assignments, MVError* error)
{
    if (!ensureShortcutLibraryReady(error)) {
        return false;
    }
    // A local error is used because the caller may pass none, and because an empty domain shows
    // that the writer failed without giving a reason; error 6 then stands in.
    MVError writeError;
    if (!writeAssignments(assignments, currentPresetFileURL(), "Current", false, &writeError)) {
        if (error != nullptr) {
            *error = writeError.domain.empty()
                ? MVShortcutPresetError(MVShortcutPresetErrorWriteFailed, "The shortcut preset could not be written.")
                : writeError;
        }
        return false;
    }
    return true;
}

MVShortcutAssignments MVShortcutManager::assignmentsByApplyingMissingCommandDefaultsToAssignments(
    const MVShortcutAssignments& assignments, const std::optional<std::set<std::string>>& explicitCommandIDs) const
{
    MVShortcutAssignments result = assignments;
    std::set<std::string> explicitSet;
    if (explicitCommandIDs) {
        explicitSet = *explicitCommandIDs;
    } else {
        for (const auto& entry : assignments) {
            explicitSet.insert(entry.first);
        }
    }
    for (const MVShortcutCommandDescriptor& descriptor : m_commandDescriptors) {
        const std::optional<MVKeyboardShortcut>& fallback = descriptor.defaultShortcut();
        // The last test protects a command that has a shortcut but is absent from the given set.
        if (!fallback || explicitSet.count(descriptor.identifier()) != 0
            || result.count(descriptor.identifier()) != 0) {
            continue;
        }
        // Compared with the growing result, so defaults added earlier in the loop count too. If
        // the file gives "m" with Command to "file.open" and does not name "volume.mute", mute
        // stays without a shortcut.
        bool taken = false;
        for (const auto& [identifier, shortcut] : result) {
            if (identifier != descriptor.identifier() && shortcut == *fallback) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            result.emplace(descriptor.identifier(), *fallback);
        }
    }
    return result;
}
