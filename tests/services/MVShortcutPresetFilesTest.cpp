/*
 * Puts preset files through the manager's reading, applying, importing and exporting, starting
 * from small JSON texts written outside the preset folder. A text is parsed into assignments,
 * checked as a whole, completed with defaults and then applied; a refused one must leave memory,
 * the current file and the folder as they were. Importing does the same and also keeps a copy
 * under a free name. Several tests first move one command off its default, so that a result equal
 * to the defaults cannot be mistaken for no change.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/MVNotificationRecorder.h"
#include "services/MVShortcutManager.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr uint64_t kCommand = MVShortcutModifierCommand;

MVKeyboardShortcut chars(const char* characters, uint64_t flags)
{
    return MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(characters, flags);
}

// Starts a manager on an empty temporary folder before the test body runs, so "Current" and
// "Default" already exist by then. The manager sits behind a pointer because it can be built only
// once the folder path is known.
class MVShortcutPresetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = MVTest::makeTemporaryDirectory("morvane-shortcut-presets");
        m_manager
            = std::make_unique<MVShortcutManager>(MVURL::fileURLWithPath((m_root / "Shortcut Presets").string(), true));
    }

    // Writes the text to a "Desktop" folder beside the preset folder, which makes it an outside
    // file for an import. Using a name again overwrites the earlier file.
    MVURL preset(const std::string& name, const std::string& text)
    {
        fs::create_directories((m_root / "Desktop" / name).parent_path());
        MVTest::writeFileText(m_root / "Desktop" / name, text);
        return MVURL::fileURLWithPath((m_root / "Desktop" / name).string());
    }

    MVShortcutManager& manager() { return *m_manager; }
    fs::path folder() const { return m_root / "Shortcut Presets"; }

    fs::path m_root;
    std::unique_ptr<MVShortcutManager> m_manager;
};

} // namespace

TEST_F(MVShortcutPresetFiles, ABareMapReplacesEverythingElseWithDefaults)
{
    ASSERT_TRUE(manager().setShortcut(chars("j", kCommand), "transport.playPause", false));
    MVTest::NotificationRecorder posted(MVShortcutAssignmentsDidChangeNotification);
    MVError error;
    // A map without "format" and "shortcuts" is accepted as the shortcuts themselves. Applying
    // replaces and does not merge: the custom command J is lost because the file does not name
    // that command, which returns to its default.
    ASSERT_TRUE(manager().applyPresetAtURL(
        preset("bare.morvanekeys", R"({"file.open":{"key":"k","modifiers":["command"]}})"), &error))
        << error.debugDescription();
    EXPECT_EQ(manager().shortcutForCommandIdentifier("file.open"), chars("k", kCommand));
    EXPECT_EQ(manager().shortcutForCommandIdentifier("transport.playPause"), chars(" ", 0));
    EXPECT_EQ(manager().assignmentsByCommandIdentifier().size(), 24u);
    // Two commands changed, but the preset is applied as one step.
    EXPECT_EQ(posted.count(), 1u);
}

TEST_F(MVShortcutPresetFiles, RefusedFilesChangeNothing)
{
    struct Case {
        const char* text;
        int64_t code;
        const char* message;
    };
    // Code 1 stands for a wrong overall shape, 2 for a foreign format, 4 for a bad entry and 5 for
    // a shortcut used twice. Code 4 has two messages: one for a value that is neither an object
    // nor null, one for an object that cannot be read as a shortcut. A text with the right format
    // but no "shortcuts" is refused and not taken for a bare map. In the last text, command M with
    // key code 46 and without one count as the same.
    const Case cases[] = {
        {R"({"format":"com.morvane.shortcut-preset"})", 1,
            "The shortcut preset does not contain a valid shortcuts object."},
        {R"({"shortcuts":[]})", 1, "The shortcut preset does not contain a valid shortcuts object."},
        {R"({"format":"com.morvane.appearance-preset","shortcuts":{}})", 2, "This is not a Morvane shortcut preset."},
        {R"({"format":7,"shortcuts":{}})", 2, "This is not a Morvane shortcut preset."},
        {"no json here", 1, "The shortcut preset must contain a JSON object."},
        {R"([{"file.open":null}])", 1, "The shortcut preset must contain a JSON object."},
        {R"({"shortcuts":{"file.open":5}})", 4, "The shortcut preset contains an invalid shortcut entry."},
        {R"({"shortcuts":{"file.open":"cmd+o"}})", 4, "The shortcut preset contains an invalid shortcut entry."},
        {R"({"shortcuts":{"file.open":{"key":""}}})", 4, "The shortcut preset contains an unreadable shortcut."},
        {R"({"shortcuts":{"volume.mute":{"key":"m","modifiers":["command"],"keyCode":46},
            "volume.gainLock":{"key":"m","modifiers":["command"]}}})",
            5, "The shortcut preset assigns the same shortcut to multiple commands."},
    };
    // Moves the state away from the defaults; otherwise a refused file that wrongly reset
    // everything would go unnoticed.
    ASSERT_TRUE(manager().setShortcut(chars("j", kCommand), "transport.playPause", false));
    const MVShortcutAssignments before = manager().assignmentsByCommandIdentifier();
    const std::vector<uint8_t> fileBefore = MVTest::readFileBytes(folder() / "Current.morvanekeys");
    MVTest::NotificationRecorder posted(MVShortcutAssignmentsDidChangeNotification);
    for (const Case& c : cases) {
        MVError error;
        EXPECT_FALSE(manager().applyPresetAtURL(preset("refused.morvanekeys", c.text), &error)) << c.text;
        EXPECT_EQ(error.domain, "MVShortcutPresetErrorDomain") << c.text;
        EXPECT_EQ(error.code, c.code) << c.text;
        EXPECT_EQ(error.localizedDescription, c.message) << c.text;
        // The import has to fail with the same code, and before copying, as the folder listing
        // below confirms.
        const MVResult<MVURL> imported = manager().importAndApplyPresetAtURL(preset("refused2.morvanekeys", c.text));
        EXPECT_FALSE(imported.ok());
        EXPECT_EQ(imported.error().code, c.code);
    }
    EXPECT_EQ(manager().assignmentsByCommandIdentifier(), before);
    EXPECT_EQ(MVTest::readFileBytes(folder() / "Current.morvanekeys"), fileBefore);
    EXPECT_EQ(posted.count(), 0u);
    // Nothing refused was copied into the folder.
    for (const auto& entry : fs::directory_iterator(folder())) {
        EXPECT_TRUE(
            entry.path().filename() == "Current.morvanekeys" || entry.path().filename() == "Default.morvanekeys")
            << entry.path();
    }

    MVError error;
    // Failing to read the file passes on the system's own error domain, unlike a file that was
    // read and found invalid.
    EXPECT_FALSE(manager().applyPresetAtURL(MVURL::fileURLWithPath((m_root / "missing.morvanekeys").string()), &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    // An address that is not a file is refused with its own message, and no URL at all gives code
    // 1.
    EXPECT_FALSE(manager().applyPresetAtURL(MVURL::URLWithString("https://example.com/a.morvanekeys"), &error));
    EXPECT_EQ(error.localizedDescription, "The shortcut preset is not a valid local file.");
    EXPECT_FALSE(manager().applyPresetAtURL(std::nullopt, &error));
    EXPECT_EQ(error.code, 1);
}

TEST_F(MVShortcutPresetFiles, MapsThatApplyAsDefaultsOrClearOneCommand)
{
    struct Case {
        const char* text;
        size_t assigned;
        const char* cleared;
    };
    // An empty map, with or without the "shortcuts" wrapper, means the defaults. A null entry
    // clears its command, giving 24 - 1 = 23. An unknown command is skipped before its value is
    // checked, so the 5 does no harm here although it would be refused for "file.open". An alias
    // and its command both set to null clear one command, not two.
    const Case cases[] = {
        {R"({"shortcuts":{}})", 24, nullptr},
        {R"({})", 24, nullptr},
        {R"({"shortcuts":{"volume.mute":null}})", 23, "volume.mute"},
        {R"({"shortcuts":{"no.such.command":5,"volume.mute":null}})", 23, "volume.mute"},
        {R"({"shortcuts":{"transport.rewindJump":null,"transport.videoShuttleBackward":null}})", 23,
            "transport.rewindJump"},
    };
    for (const Case& c : cases) {
        // Set again on each pass, because applying the previous text has already put this command
        // back to its default.
        ASSERT_TRUE(manager().setShortcut(chars("j", kCommand), "transport.playPause", false));
        MVError error;
        ASSERT_TRUE(manager().applyPresetAtURL(preset("map.morvanekeys", c.text), &error)) << c.text;
        EXPECT_EQ(manager().assignmentsByCommandIdentifier().size(), c.assigned) << c.text;
        EXPECT_EQ(manager().shortcutForCommandIdentifier("transport.playPause"), chars(" ", 0)) << c.text;
        if (c.cleared != nullptr) {
            EXPECT_FALSE(manager().shortcutForCommandIdentifier(c.cleared)) << c.text;
        }
    }
}

// Reads files that name the rewind command by its alias, alone or next to its current name. A
// shortcut under the alias wins over the current entry, but a null there gives way to it.
TEST_F(MVShortcutPresetFiles, LegacyJumpEntriesWinWhenTheyHoldAShortcut)
{
    const std::string left = R"({"key":"\uf702","modifiers":[],"keyCode":123})";
    const std::string j = R"({"key":"j","modifiers":[]})";
    struct Case {
        std::string legacy;
        std::string current;
        std::optional<MVKeyboardShortcut> expected;
    };
    // An empty second text stands for leaving the current name out, which differs from "null". The
    // third row, null under both names, must end without an assignment.
    const Case cases[] = {
        {j, left, chars("j", 0)},
        {"null", left, MVKeyboardShortcut::shortcutWithKeyCode(123, "\uF702", 0)},
        {"null", "null", std::nullopt},
        {j, "", chars("j", 0)},
    };
    for (const Case& c : cases) {
        // Glues the JSON together by hand. The last row, for example, becomes an object whose
        // "shortcuts" holds just the alias with the key "j".
        std::string text = R"({"shortcuts":{"transport.videoShuttleBackward":)" + c.legacy;
        if (!c.current.empty()) {
            text += R"(,"transport.rewindJump":)" + c.current;
        }
        text += "}}";
        const MVResult<MVShortcutAssignments> read
            = manager().assignmentsFromPresetURL(preset("legacy.morvanekeys", text));
        ASSERT_TRUE(read.ok()) << text;
        const auto found = read->find("transport.rewindJump");
        EXPECT_EQ(found != read->end(), c.expected.has_value()) << text;
        if (c.expected && found != read->end()) {
            // Identifiers include the key code, so the arrow has to come back with 123; == would
            // also accept a shortcut that had lost it.
            EXPECT_EQ(found->second.canonicalIdentifier(), c.expected->canonicalIdentifier()) << text;
        }
        // The alias itself must not survive as a key, since the command table does not know it.
        EXPECT_FALSE(read->count("transport.videoShuttleBackward"));
        // The command counts as explicitly named under its current name even when the value is
        // null. Otherwise its default would be filled in and undo the clearing.
        EXPECT_TRUE(manager()
                        .explicitCommandIdentifiersFromPresetAssignmentsRoot(json::parse(text)["shortcuts"])
                        .count("transport.rewindJump"));
    }
}

TEST_F(MVShortcutPresetFiles, ImportingChoosesAFreeName)
{
    const std::string valid = R"({"shortcuts":{"file.open":{"key":"k","modifiers":["command"]}}})";
    const MVURL myKeys = preset("My Keys.morvanekeys", valid);
    const MVResult<MVURL> first = manager().importAndApplyPresetAtURL(myKeys);
    // Importing the same file again keeps the first copy and numbers the second, starting at 2.
    const MVResult<MVURL> second = manager().importAndApplyPresetAtURL(myKeys);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->lastPathComponent(), "My Keys.morvanekeys");
    EXPECT_EQ(second->lastPathComponent(), "My Keys 2.morvanekeys");
    EXPECT_TRUE(fs::exists(folder() / "My Keys 2.morvanekeys"));

    struct Case {
        const char* source;
        const char* stored;
    };
    // Blanks around the name are trimmed before the extension, and a name with nothing left gets a
    // stock one. A missing extension is added, but a different one such as ".json" is kept.
    const Case cases[] = {
        {" .morvanekeys", "Imported Shortcuts.morvanekeys"},
        {"Keys", "Keys.morvanekeys"},
        {"Keys.json", "Keys.json"},
        {"  Padded  .morvanekeys", "Padded.morvanekeys"},
    };
    for (const Case& c : cases) {
        const MVResult<MVURL> stored = manager().storeImportedPresetAtURL(preset(c.source, valid));
        ASSERT_TRUE(stored.ok()) << c.source;
        EXPECT_EQ(stored->lastPathComponent(), c.stored);
    }
}

TEST_F(MVShortcutPresetFiles, ImportingTheDefaultFromTheFolderCopiesNothing)
{
    // Takes command O from "file.open", so that going back to the defaults is a visible change.
    ASSERT_TRUE(manager().setShortcut(chars("o", kCommand), "track.reveal", true));
    // The extra "." makes the path differ in spelling from the folder's own. The file must still
    // be recognized as lying inside it, and the returned path comes without the dot.
    const MVURL inFolder = MVURL::fileURLWithPath((folder() / "." / "Default.morvanekeys").string());
    const MVResult<MVURL> result = manager().importAndApplyPresetAtURL(inFolder);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->path(), (folder() / "Default.morvanekeys").string());
    EXPECT_EQ(manager().assignmentsByCommandIdentifier(), manager().defaultAssignments());
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder())) {
        ++files;
    }
    // Just "Current" and "Default"; a copy would have made three.
    EXPECT_EQ(files, 2u);
    EXPECT_TRUE(MVShortcutManager::isShortcutPresetFileURL(inFolder));
    // The extension is compared without regard to case.
    EXPECT_TRUE(MVShortcutManager::isShortcutPresetFileURL(MVURL::fileURLWithPath("/x/A.MorvaneKeys")));
    EXPECT_FALSE(MVShortcutManager::isShortcutPresetFileURL(MVURL::fileURLWithPath("/x/A.morvanetheme")));
    EXPECT_FALSE(MVShortcutManager::isShortcutPresetFileURL(std::nullopt));
}

TEST_F(MVShortcutPresetFiles, ExportNamesEveryCommandAndReadsBackExactly)
{
    ASSERT_TRUE(manager().setShortcut(std::nullopt, "volume.mute", false));
    // This command has no default, and its shortcut carries a key code. With "volume.mute"
    // cleared, the export covers a null, a key code and untouched defaults at once.
    ASSERT_TRUE(
        manager().setShortcut(MVKeyboardShortcut::shortcutWithKeyCode(40, "k", kCommand | MVShortcutModifierControl),
            "playlist.delete", false));
    const MVURL destination = MVURL::fileURLWithPath((m_root / "Morvane Shortcuts.morvanekeys").string());
    MVError error;
    ASSERT_TRUE(manager().writeCurrentPresetToURL(destination, &error)) << error.debugDescription();
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(destination.path());
    const json root = json::parse(bytes.begin(), bytes.end());
    // The preset takes its name from the destination file, without the extension.
    EXPECT_EQ(root["preset"]["name"], "Morvane Shortcuts");
    EXPECT_EQ(root["shortcuts"].size(), 28u);
    EXPECT_TRUE(root["shortcuts"]["volume.mute"].is_null());
    // Sorted keys, pretty-printed.
    const std::string text(bytes.begin(), bytes.end());
    // A missing "createdBy" would fail as well, because find then returns the largest possible
    // value.
    EXPECT_LT(text.find("\"createdBy\""), text.find("\"format\""));
    EXPECT_NE(text.find("\n  "), std::string::npos);

    const MVResult<MVShortcutAssignments> back = manager().assignmentsFromPresetURL(destination);
    ASSERT_TRUE(back.ok());
    // Equal sizes together with the lookups below show that both maps hold the same commands; at()
    // throws for a missing one.
    ASSERT_EQ(back->size(), manager().assignmentsByCommandIdentifier().size());
    for (const auto& [identifier, shortcut] : manager().assignmentsByCommandIdentifier()) {
        EXPECT_EQ(back->at(identifier).canonicalIdentifier(), shortcut.canonicalIdentifier()) << identifier;
    }

    EXPECT_FALSE(manager().writeCurrentPresetToURL(MVURL::URLWithString("https://example.com/x"), &error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, "The shortcut preset destination is not a valid local file.");
    EXPECT_FALSE(manager().writeDefaultPresetToURL(std::nullopt, &error));
    // An error made without a description falls back to a general text.
    EXPECT_EQ(MVShortcutPresetError(4, std::nullopt).localizedDescription, "Shortcut preset error");
}
