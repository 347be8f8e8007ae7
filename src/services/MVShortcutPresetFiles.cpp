// Shortcut preset files (".morvanekeys"): reading, validating, writing, applying and importing.

#include <sys/stat.h>

#include "foundation/MVAppDirectories.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVText.h"
#include "services/MVPresetFileSupport.h"
#include "services/MVShortcutManager.h"

// Must stay lowercase and without a dot: isShortcutPresetFileURL lowercases the URL's extension
// and compares it with this text exactly.
const std::string MVShortcutPresetFileExtension = "morvanekeys";
const std::string MVShortcutPresetFormatIdentifier = "com.morvane.shortcut-preset";
// Rewritten on every successful ensureShortcutLibraryReady call, so hand edits to the file of this
// name do not last.
const std::string MVShortcutPresetDefaultFilename = "Default.morvanekeys";
const std::string MVShortcutPresetCurrentFilename = "Current.morvanekeys";
const std::string MVShortcutPresetBuiltinDefaultKind = "builtin-default";
const std::string MVShortcutPresetErrorDomain = "MVShortcutPresetErrorDomain";

namespace {

const char* const kImportedShortcutFallbackBase = "Imported Shortcuts";

} // namespace

// Without a text the generic message is used. The final message is stored twice, as the error's
// own description and under the userInfo key, so both ways of reading it agree.
MVError MVShortcutPresetError(int64_t code, const std::optional<std::string>& text)
{
    MVError error(MVShortcutPresetErrorDomain, code, text.value_or("Shortcut preset error"));
    error.userInfo["NSLocalizedDescription"] = MVValue(error.localizedDescription);
    return error;
}

// Checks run from cheap to specific: local file URL, readable file, JSON object, then format. The
// "format" key is optional here, because MVShortcutPresetAssignmentsFromRoot also accepts a bare
// map that has none. Read failures are passed on unchanged.
MVResult<nlohmann::json> MVShortcutPresetValidatedRootDictionaryAtURL(const std::optional<MVURL>& url)
{
    if (!url || !url->isFileURL()) {
        return MVShortcutPresetError(
            MVShortcutPresetErrorInvalidFile, "The shortcut preset is not a valid local file.");
    }
    MVResult<std::string> text = MVPresetReadFile(url->path());
    if (!text) {
        return text.error();
    }
    std::optional<nlohmann::json> root = MVPresetParseJSON(*text);
    if (!root || !root->is_object()) {
        return MVShortcutPresetError(
            MVShortcutPresetErrorInvalidFile, "The shortcut preset must contain a JSON object.");
    }
    if (const auto format = root->find("format"); format != root->end()) {
        // The type test has to come first, since get_ref throws when the value is not a string. A
        // root with "format": 1 is therefore reported as the wrong format.
        if (!format->is_string() || format->get_ref<const std::string&>() != MVShortcutPresetFormatIdentifier) {
            return MVShortcutPresetError(MVShortcutPresetErrorWrongFormat, "This is not a Morvane shortcut preset.");
        }
    }
    return std::move(*root);
}

MVResult<nlohmann::json> MVShortcutPresetAssignmentsFromRoot(const nlohmann::json& root)
{
    if (!root.is_object()) {
        return MVShortcutPresetError(
            MVShortcutPresetErrorInvalidFile, "The shortcut preset does not contain a valid shortcuts object.");
    }
    // Either key marks the root as a wrapped preset, which must then hold an object under
    // "shortcuts". Without this, a root with only "format" would pass as a bare map, match no
    // command and come out as an empty but valid preset.
    if (root.contains("format") || root.contains("shortcuts")) {
        const auto shortcuts = root.find("shortcuts");
        if (shortcuts == root.end() || !shortcuts->is_object()) {
            return MVShortcutPresetError(
                MVShortcutPresetErrorInvalidFile, "The shortcut preset does not contain a valid shortcuts object.");
        }
        return *shortcuts;
    }
    // A bare map of command identifier to entry.
    return root;
}

std::string MVShortcutPresetFilenameFromURL(const MVURL& url)
{
    return MVPresetFilenameFromURL(url, kImportedShortcutFallbackBase, MVShortcutPresetFileExtension);
}

MVURL MVShortcutUniqueLibraryURLForFilename(const MVURL& folder, const std::string& filename)
{
    return MVPresetUniqueLibraryURLForFilename(
        folder, filename, kImportedShortcutFallbackBase, MVShortcutPresetFileExtension);
}

// Looks at the URL alone and never opens the file. Case does not matter in the extension, so
// "Keys.MORVANEKEYS" is accepted.
bool MVShortcutManager::isShortcutPresetFileURL(const std::optional<MVURL>& url)
{
    return url && url->isFileURL() && MVTextLowercase(url->pathExtension()) == MVShortcutPresetFileExtension;
}

MVURL MVShortcutManager::defaultPresetFileURL() const
{
    return m_folder.URLByAppendingPathComponent(MVShortcutPresetDefaultFilename, false);
}

MVURL MVShortcutManager::currentPresetFileURL() const
{
    return m_folder.URLByAppendingPathComponent(MVShortcutPresetCurrentFilename, false);
}

// The folder has to exist before the default preset can be written into it. Every call rewrites
// that file, so a write failure makes the whole library count as not ready.
bool MVShortcutManager::ensureShortcutLibraryReady(MVError* error)
{
    if (!MVEnsureDirectoryExistsAtURL(m_folder, false, error)) {
        return false;
    }
    return writeDefaultPresetToURL(defaultPresetFileURL(), error);
}

// Walks the command descriptors rather than the assignments, so every known command gets a key and
// an assignment without a descriptor is left out. A command with no shortcut is written as null,
// which on reading is different from a missing key:
// explicitCommandIdentifiersFromPresetAssignmentsRoot still counts it as named.
nlohmann::json MVShortcutManager::presetDictionaryForAssignments(
    const MVShortcutAssignments& assignments, const std::optional<std::string>& name, bool defaultPreset) const
{
    nlohmann::json shortcuts = nlohmann::json::object();
    for (const MVShortcutCommandDescriptor& descriptor : m_commandDescriptors) {
        const auto assigned = assignments.find(descriptor.identifier());
        shortcuts[descriptor.identifier()]
            = assigned != assignments.end() ? assigned->second.dictionaryRepresentation() : nlohmann::json(nullptr);
    }
    nlohmann::json preset = {{"name", name.value_or("Morvane Shortcuts")}, {"createdAt", MVPresetCreatedAtTimestamp()}};
    if (defaultPreset) {
        preset["kind"] = MVShortcutPresetBuiltinDefaultKind;
    }
    // The "format" value is the one MVShortcutPresetValidatedRootDictionaryAtURL compares against,
    // so a change to it must be made through the shared constant.
    return nlohmann::json{{"format", MVShortcutPresetFormatIdentifier}, {"formatVersion", 1},
        {"createdBy", MVPresetCreatedByObject()}, {"preset", std::move(preset)}, {"shortcuts", std::move(shortcuts)}};
}

// The error is written only on failure and may be null when the caller needs just the result.
bool MVShortcutManager::writeAssignments(const MVShortcutAssignments& assignments, const std::optional<MVURL>& url,
    const std::optional<std::string>& name, bool defaultPreset, MVError* error) const
{
    if (!url || !url->isFileURL()) {
        if (error != nullptr) {
            *error = MVShortcutPresetError(
                MVShortcutPresetErrorInvalidFile, "The shortcut preset destination is not a valid local file.");
        }
        return false;
    }
    // The optional holds a value when the write failed, so entering this branch means an error,
    // not success.
    if (std::optional<MVError> failure
        = MVPresetWriteJSONFile(url->path(), presetDictionaryForAssignments(assignments, name, defaultPreset))) {
        if (error != nullptr) {
            *error = *failure;
        }
        return false;
    }
    return true;
}

bool MVShortcutManager::writeCurrentPresetToURL(const std::optional<MVURL>& url, MVError* error) const
{
    return writeAssignments(m_assignments, url, "Morvane Shortcuts", false, error);
}

// Writes the built-in assignments, whatever the user has set at the moment, and marks the preset
// with the default kind.
bool MVShortcutManager::writeDefaultPresetToURL(const std::optional<MVURL>& url, MVError* error) const
{
    return writeAssignments(defaultAssignments(), url, "Default", true, error);
}

// Maps a key from a preset to the command it stands for, or to nothing when the key should be
// ignored. An empty canonical name is rejected at once, and other results need a command
// descriptor, except for the legacy shuttle keys.
std::optional<std::string> MVShortcutManager::resolvedPresetCommandIdentifierForIdentifier(
    const std::string& identifier) const
{
    const std::string canonical = MVShortcutCanonicalCommandIdentifierForPresetIdentifier(identifier);
    if (canonical.empty()) {
        return std::nullopt;
    }
    // Tests the identifier as it stood in the file, not the canonical one, and skips the
    // descriptor lookup for it.
    if (MVShortcutCommandIdentifierIsLegacyDirectionalShuttle(identifier)) {
        return canonical;
    }
    if (commandDescriptorForIdentifier(canonical) != nullptr) {
        return canonical;
    }
    return std::nullopt;
}

// The result has two levels. An error means the entry is malformed, while success with an empty
// optional means the command has no shortcut, as for JSON null. A string, number or array is an
// error, and so is an object that cannot be turned into a shortcut.
MVResult<std::optional<MVKeyboardShortcut>> MVShortcutManager::parsedShortcutEntryFromPresetObject(
    const nlohmann::json* object) const
{
    if (object == nullptr || object->is_null()) {
        return std::optional<MVKeyboardShortcut>();
    }
    if (object->is_object()) {
        std::optional<MVKeyboardShortcut> shortcut = MVKeyboardShortcut::shortcutWithDictionary(*object);
        if (!shortcut) {
            return MVShortcutPresetError(
                MVShortcutPresetErrorInvalidEntry, "The shortcut preset contains an unreadable shortcut.");
        }
        return shortcut;
    }
    return MVShortcutPresetError(
        MVShortcutPresetErrorInvalidEntry, "The shortcut preset contains an invalid shortcut entry.");
}

// One malformed entry under a recognised key fails the whole map. Commands with a null entry are
// missing from the result, so a caller that must tell null from absent also needs
// explicitCommandIdentifiersFromPresetAssignmentsRoot.
MVResult<MVShortcutAssignments> MVShortcutManager::assignmentsFromDictionary(const nlohmann::json& map) const
{
    if (!map.is_object()) {
        return MVShortcutPresetError(
            MVShortcutPresetErrorInvalidFile, "The shortcut preset does not contain a valid shortcuts object.");
    }
    // 1. Every entry under a key that names a command (or a legacy jump identifier).
    std::map<std::string, std::optional<MVKeyboardShortcut>> kept;
    for (const auto& [key, value] : map.items()) {
        // Unknown keys are skipped before their value is parsed, so a malformed entry under one of
        // them does not reject the preset.
        if (!resolvedPresetCommandIdentifierForIdentifier(key)) {
            continue;
        }
        MVResult<std::optional<MVKeyboardShortcut>> entry = parsedShortcutEntryFromPresetObject(&value);
        if (!entry) {
            return entry.error();
        }
        // Stored under the key from the file, not the canonical name, because step 3 has to tell
        // legacy entries from current ones.
        kept.emplace(key, *entry);
    }
    // 2. The plain commands.
    std::map<std::string, std::optional<MVKeyboardShortcut>> resolved;
    for (const auto& [key, entry] : kept) {
        if (key == MVShortcutCommandRewindJump || key == MVShortcutCommandForwardJump
            || MVShortcutCommandIdentifierIsLegacyDirectionalShuttle(key)) {
            continue;
        }
        // The dereference holds because step 1 kept only keys that resolve. If two keys resolve to
        // one command, the later one in sorted key order replaces the earlier, even with an empty
        // entry.
        resolved[*resolvedPresetCommandIdentifierForIdentifier(key)] = entry;
    }
    // 3. The jump commands, where a legacy shortcut wins over the current one.
    for (const auto& [current, legacy] :
        {std::pair{&MVShortcutCommandRewindJump, &MVShortcutCommandVideoShuttleBackward},
            std::pair{&MVShortcutCommandForwardJump, &MVShortcutCommandVideoShuttleForward}}) {
        const auto currentEntry = kept.find(*current);
        const auto legacyEntry = kept.find(*legacy);
        if (currentEntry == kept.end() && legacyEntry == kept.end()) {
            continue;
        }
        std::optional<MVKeyboardShortcut> winner;
        // A legacy entry wins only if it holds a shortcut. With legacy null and current set, the
        // current one is used; with both set, the legacy one; with both null, the winner stays
        // empty and step 4 drops the command.
        if (legacyEntry != kept.end() && legacyEntry->second) {
            winner = legacyEntry->second;
        } else if (currentEntry != kept.end() && currentEntry->second) {
            winner = currentEntry->second;
        }
        resolved[*current] = winner;
    }
    // 4. No two commands with equal shortcuts.
    MVShortcutAssignments assignments;
    for (const auto& [identifier, entry] : resolved) {
        // Empty entries are skipped before the comparison, so several commands without a shortcut
        // do not conflict with each other.
        if (!entry) {
            continue;
        }
        for (const auto& taken : assignments) {
            if (taken.second == *entry) {
                return MVShortcutPresetError(MVShortcutPresetErrorConflict,
                    "The shortcut preset assigns the same shortcut to multiple commands.");
            }
        }
        assignments.emplace(identifier, *entry);
    }
    return assignments;
}

// Collects canonical names by key alone, without looking at the values, so commands set to null
// are included.
std::set<std::string> MVShortcutManager::explicitCommandIdentifiersFromPresetAssignmentsRoot(
    const nlohmann::json& map) const
{
    std::set<std::string> identifiers;
    if (!map.is_object()) {
        return identifiers;
    }
    for (const auto& item : map.items()) {
        if (std::optional<std::string> identifier = resolvedPresetCommandIdentifierForIdentifier(item.key())) {
            identifiers.insert(*identifier);
        }
    }
    return identifiers;
}

MVResult<MVShortcutAssignments> MVShortcutManager::assignmentsFromPresetURL(const std::optional<MVURL>& url) const
{
    MVResult<nlohmann::json> root = MVShortcutPresetValidatedRootDictionaryAtURL(url);
    if (!root) {
        return root.error();
    }
    MVResult<nlohmann::json> map = MVShortcutPresetAssignmentsFromRoot(*root);
    if (!map) {
        return map.error();
    }
    return assignmentsFromDictionary(*map);
}

// Repeats the steps of assignmentsFromPresetURL instead of calling it, because the raw map is
// needed afterwards to find which commands the file names.
bool MVShortcutManager::applyPresetAtURL(const std::optional<MVURL>& url, MVError* error)
{
    const auto fail = [error](const MVError& failure) {
        if (error != nullptr) {
            *error = failure;
        }
        return false;
    };
    MVResult<nlohmann::json> root = MVShortcutPresetValidatedRootDictionaryAtURL(url);
    if (!root) {
        return fail(root.error());
    }
    MVResult<nlohmann::json> map = MVShortcutPresetAssignmentsFromRoot(*root);
    if (!map) {
        return fail(map.error());
    }
    MVResult<MVShortcutAssignments> parsed = assignmentsFromDictionary(*map);
    if (!parsed) {
        return fail(parsed.error());
    }
    MVShortcutAssignments completed = assignmentsByApplyingMissingCommandDefaultsToAssignments(
        *parsed, explicitCommandIdentifiersFromPresetAssignmentsRoot(*map));
    // Saving comes before the swap, so a failed save leaves the assignments in memory as they
    // were. The move below must also wait until the save has read the map.
    if (!persistAssignments(completed, error)) {
        return false;
    }
    mv_replaceAssignments(std::move(completed));
    return true;
}

// The source is fully parsed before copying, so a rejected preset never reaches the library
// folder. That check also fails for a missing URL, which is what makes the later dereferences of
// url valid.
MVResult<MVURL> MVShortcutManager::storeImportedPresetAtURL(const std::optional<MVURL>& url)
{
    MVError error;
    if (!ensureShortcutLibraryReady(&error)) {
        return error;
    }
    MVResult<MVShortcutAssignments> valid = assignmentsFromPresetURL(url);
    if (!valid) {
        return valid.error();
    }
    // A preset already in the library is not copied again, so importing it twice creates no
    // duplicate.
    if (MVPresetURLLiesInsideFolder(*url, m_folder)) {
        return url->URLByStandardizingPath();
    }
    const MVURL destination = MVShortcutUniqueLibraryURLForFilename(m_folder, MVShortcutPresetFilenameFromURL(*url));
    if (std::optional<MVError> failure = MVPresetCopyFile(url->path(), destination.path())) {
        return *failure;
    }
    return destination;
}

// Applies the stored file rather than the source, so the preset is read and parsed a second time.
// If applying fails, the stored copy stays in the library.
MVResult<MVURL> MVShortcutManager::importAndApplyPresetAtURL(const std::optional<MVURL>& url)
{
    MVResult<MVURL> stored = storeImportedPresetAtURL(url);
    if (!stored) {
        return stored;
    }
    MVError error;
    if (!applyPresetAtURL(*stored, &error)) {
        return error;
    }
    return stored;
}
