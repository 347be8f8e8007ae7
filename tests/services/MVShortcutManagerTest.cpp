/*
 * Drives the shortcut manager against a real temporary folder and compares its state in memory
 * with the preset files it writes. Constructing a manager loads "Current.morvanekeys", fills in
 * defaults, and writes or sets files aside as needed, so a restart is played by constructing
 * another manager on the same folder. Later changes go through the manager's setters, which check
 * for conflicts, write the file and post a notification. The counts 28, 24 and 4 recur: commands
 * in the table, those with a default shortcut, and those without.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "foundation/MVLocalization.h"
#include "foundation/MVNotificationRecorder.h"
#include "services/MVShortcutManager.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr uint64_t kCommand = MVShortcutModifierCommand;
constexpr uint64_t kShiftCommand = MVShortcutModifierShift | MVShortcutModifierCommand;

// Builds a shortcut without a key code. Compared with ==, it also equals a shortcut that has a key
// code but the same characters and flags, so checks on the key code itself need keyCode() or the
// JSON.
MVKeyboardShortcut chars(const char* characters, uint64_t flags)
{
    return MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(characters, flags);
}

// Parsing throws on malformed text, so a damaged file fails the test at this point and does not
// pass as an empty object.
json readJSON(const fs::path& path)
{
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
    return json::parse(bytes.begin(), bytes.end());
}

// Collects the files whose name starts with the set-aside prefix; rfind with position 0 is a
// starts-with test. The folder has to exist, since the iterator throws otherwise, and the order of
// the result is unspecified.
std::vector<fs::path> setAsideFiles(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("Current.morvanekeys.corrupt-", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Gives the test a preset folder path under a temporary directory but starts no manager, so that
// files can be put in place before the first one loads.
class MVShortcutManagerTest : public ::testing::Test {
protected:
    // The "Shortcut Presets" folder itself is not created here; on a first launch the manager has
    // to make it. One test calls this again in a loop to move on to another folder.
    void SetUp() override { m_folder = MVTest::makeTemporaryDirectory("morvane-shortcuts") / "Shortcut Presets"; }

    MVURL folderURL() const { return MVURL::fileURLWithPath(m_folder.string(), true); }
    fs::path currentFile() const { return m_folder / "Current.morvanekeys"; }

    // A "Current.morvanekeys" holding these shortcuts, as an earlier run might have left it.
    void writeCurrent(const std::string& text)
    {
        fs::create_directories(m_folder);
        MVTest::writeFileText(currentFile(), text);
    }

    fs::path m_folder;
};

} // namespace

TEST_F(MVShortcutManagerTest, TheCommandTable)
{
    // The language is switched by hand and restored before the first assertion, so that a failing
    // ASSERT cannot leave it changed for later tests.
    const int64_t previous = MVStoredAppLanguage();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const std::vector<MVShortcutCommandDescriptor> english = MVShortcutManager::buildCommandDescriptors();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // Both tables are read after the language has been restored, yet keep their own texts. Titles
    // are therefore settled when the table is built, and a language change needs a new table.
    const std::vector<MVShortcutCommandDescriptor> chinese = MVShortcutManager::buildCommandDescriptors();
    MVSetStoredAppLanguage(previous);

    ASSERT_EQ(english.size(), 28u);
    EXPECT_EQ(english.front().identifier(), "file.open");
    EXPECT_EQ(english.back().identifier(), "analysis.loudness");
    std::set<std::string> withoutDefault;
    for (size_t i = 0; i < english.size(); ++i) {
        if (!english[i].defaultShortcut()) {
            withoutDefault.insert(english[i].identifier());
        }
        // Starts at i + 1 so that a pair is compared once and no command with itself. Two equal
        // defaults would make a fresh installation start with a conflict.
        for (size_t j = i + 1; j < english.size(); ++j) {
            if (english[i].defaultShortcut() && english[j].defaultShortcut()) {
                EXPECT_FALSE(*english[i].defaultShortcut() == *english[j].defaultShortcut())
                    << english[i].identifier() << " " << english[j].identifier();
            }
        }
    }
    // These four are why 28 commands give 24 default assignments in the counts further down.
    EXPECT_EQ(withoutDefault,
        (std::set<std::string>{"window.checkForUpdates", "playlist.rename", "playlist.delete", "track.remove"}));

    // Returns a copy, so the result does not depend on the table staying alive. A missing
    // identifier throws, which fails the test with its name.
    const auto find = [](const std::vector<MVShortcutCommandDescriptor>& table, const std::string& identifier) {
        for (const MVShortcutCommandDescriptor& descriptor : table) {
            if (descriptor.identifier() == identifier) {
                return descriptor;
            }
        }
        throw std::runtime_error("missing " + identifier);
    };
    EXPECT_EQ(find(english, "app.quit").title(), "Quit App");
    EXPECT_EQ(find(english, "app.quit").detail(), "Quit Morvane.");
    EXPECT_EQ(find(english, "app.quit").categoryTitle(), "File & Window");
    EXPECT_EQ(find(chinese, "app.quit").title(), "退出应用");
    EXPECT_EQ(find(chinese, "app.quit").detail(), "退出 Morvane。");
    EXPECT_EQ(find(english, "track.reveal").detail(), "Reveal the selected audio in the file manager.");
    EXPECT_EQ(find(chinese, "track.reveal").detail(), "在文件管理器中定位当前选中音频。");

    const MVShortcutCommandDescriptor rewind = find(english, "transport.rewindJump");
    ASSERT_TRUE(rewind.defaultShortcut());
    EXPECT_TRUE(rewind.defaultShortcut()->hasKeyCode());
    EXPECT_EQ(rewind.defaultShortcut()->keyCode(), 123);
    // The arrow defaults carry a key code, so the same character from key 7 does not match.
    // "file.open" below has none and follows the character to key 99.
    EXPECT_FALSE(rewind.defaultShortcut()->matchesEvent({MVKeyEvent::KeyDown, 7, "\uF702", 0}));
    const MVShortcutCommandDescriptor open = find(english, "file.open");
    EXPECT_TRUE(open.defaultShortcut()->matchesEvent({MVKeyEvent::KeyDown, 99, "o", kCommand}));

    // One identifier is an alias that leads to the command in the table. Names without an alias
    // come back unchanged, even unknown ones, so the result still has to be looked up; no
    // identifier gives an empty string.
    EXPECT_EQ(MVShortcutCanonicalCommandIdentifierForPresetIdentifier("transport.videoShuttleBackward"),
        "transport.rewindJump");
    EXPECT_EQ(MVShortcutCanonicalCommandIdentifierForPresetIdentifier("transport.rewindJump"), "transport.rewindJump");
    EXPECT_EQ(MVShortcutCanonicalCommandIdentifierForPresetIdentifier("no.such"), "no.such");
    EXPECT_EQ(MVShortcutCanonicalCommandIdentifierForPresetIdentifier(std::nullopt), "");
}

TEST_F(MVShortcutManagerTest, FirstLaunchWritesCurrentAndDefault)
{
    MVShortcutManager manager(folderURL());
    // 28 commands less the four without a default.
    EXPECT_EQ(manager.assignmentsByCommandIdentifier().size(), 24u);
    EXPECT_EQ(manager.assignmentsByCommandIdentifier(), manager.defaultAssignments());

    const json current = readJSON(currentFile());
    const json builtin = readJSON(m_folder / "Default.morvanekeys");
    EXPECT_EQ(current["format"], "com.morvane.shortcut-preset");
    EXPECT_EQ(current["formatVersion"], 1);
    EXPECT_EQ(current["createdBy"], json::parse(R"({"app":"Morvane","version":"0.1.0"})"));
    EXPECT_EQ(current["preset"]["name"], "Current");
    // The "kind" member marks the built-in preset; "Current" goes without it.
    EXPECT_FALSE(current["preset"].contains("kind"));
    EXPECT_TRUE(std::regex_match(
        current["preset"]["createdAt"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    ASSERT_EQ(current["shortcuts"].size(), 28u);
    int nulls = 0;
    for (const auto& item : current["shortcuts"].items()) {
        nulls += item.value().is_null() ? 1 : 0;
    }
    // Commands without a shortcut are written as null and not left out. Reading depends on this:
    // null means cleared, while a missing name means that the default may be filled in.
    EXPECT_EQ(nulls, 4);
    EXPECT_EQ(current["shortcuts"]["file.open"], json::parse(R"({"key":"o","modifiers":["command"]})"));
    EXPECT_EQ(
        current["shortcuts"]["transport.rewindJump"], json::parse(R"({"key":"\uf702","modifiers":[],"keyCode":123})"));
    EXPECT_EQ(builtin["preset"]["name"], "Default");
    EXPECT_EQ(builtin["preset"]["kind"], "builtin-default");
    EXPECT_EQ(builtin["shortcuts"], current["shortcuts"]);
    // An absent file is an ordinary first launch and not a damaged one, so nothing is set aside.
    EXPECT_TRUE(setAsideFiles(m_folder).empty());
}

TEST_F(MVShortcutManagerTest, AClearedCommandStaysClearedAcrossRestarts)
{
    {
        MVShortcutManager manager(folderURL());
        // The block ends the first manager before the second one starts, so the cleared state can
        // reach it through the file alone.
        ASSERT_TRUE(manager.setShortcut(std::nullopt, "transport.playPause", false));
    }
    EXPECT_TRUE(readJSON(currentFile())["shortcuts"]["transport.playPause"].is_null());
    MVShortcutManager restarted(folderURL());
    EXPECT_FALSE(restarted.shortcutForCommandIdentifier("transport.playPause"));
    // One fewer than the 24 defaults: the null entry kept the default from being filled in again.
    EXPECT_EQ(restarted.assignmentsByCommandIdentifier().size(), 23u);
}

TEST_F(MVShortcutManagerTest, ACommandTheFileDoesNotNameGetsItsDefault)
{
    writeCurrent(
        R"({"format":"com.morvane.shortcut-preset","shortcuts":{"file.open":{"key":"o","modifiers":["command"]}}})");
    MVShortcutManager manager(folderURL());
    EXPECT_EQ(manager.shortcutForCommandIdentifier("analysis.key"), chars("k", kShiftCommand));
    // The completed assignments are written back at once, so the file names the command from then
    // on.
    EXPECT_EQ(readJSON(currentFile())["shortcuts"]["analysis.key"],
        json::parse(R"({"key":"k","modifiers":["command","shift"]})"));
    EXPECT_TRUE(setAsideFiles(m_folder).empty());
}

TEST_F(MVShortcutManagerTest, ADefaultThatAnotherCommandHoldsIsNotAdded)
{
    // Every command named; only "analysis.key" missing, and its default is taken by "file.open".
    MVShortcutManager seed(folderURL());
    json root = readJSON(currentFile());
    root["shortcuts"].erase("analysis.key");
    root["shortcuts"]["file.open"] = json::parse(R"({"key":"k","modifiers":["shift","command"]})");
    writeCurrent(root.dump(2));
    const std::vector<uint8_t> before = MVTest::readFileBytes(currentFile());

    MVShortcutManager manager(folderURL());
    EXPECT_FALSE(manager.shortcutForCommandIdentifier("analysis.key"));
    EXPECT_EQ(manager.shortcutForCommandIdentifier("file.open"), chars("k", kShiftCommand));
    // As nothing could be added, the file is not rewritten. A rewrite would show in the bytes.
    EXPECT_EQ(MVTest::readFileBytes(currentFile()), before);
}

TEST_F(MVShortcutManagerTest, AnUnusableFileIsSetAsideBeforeTheDefaultsReplaceIt)
{
    // The first text is sound JSON but gives two commands the same shortcut: command M without a
    // key code equals command M at key 46. The rest fail on syntax, a top-level list, a foreign
    // format, an entry that is a number, and a missing "shortcuts" object.
    const char* const unusable[] = {
        R"({"shortcuts":{"volume.mute":{"key":"m","modifiers":["command"]},"volume.gainLock":{"key":"m","modifiers":["command"],"keyCode":46}}})",
        "not json at all",
        R"(["a list"])",
        R"({"format":"com.example.other","shortcuts":{}})",
        R"({"shortcuts":{"file.open":5}})",
        R"({"format":"com.morvane.shortcut-preset"})",
    };
    for (const char* text : unusable) {
        // Called by hand to get another folder for this text. In a shared folder the set-aside
        // files would add up and the expected count of one would fail.
        SetUp();
        writeCurrent(text);
        // Created before the manager so that a notification posted during construction would be
        // counted. Falling back to the defaults is expected to post none.
        MVTest::NotificationRecorder posted(MVShortcutAssignmentsDidChangeNotification);
        MVShortcutManager manager(folderURL());
        EXPECT_EQ(manager.assignmentsByCommandIdentifier(), manager.defaultAssignments()) << text;
        EXPECT_EQ(
            readJSON(currentFile())["shortcuts"]["file.open"], json::parse(R"({"key":"o","modifiers":["command"]})"))
            << text;
        const std::vector<fs::path> aside = setAsideFiles(m_folder);
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_TRUE(std::regex_match(
            aside.front().filename().string(), std::regex(R"(Current\.morvanekeys\.corrupt-\d{8}T\d{6}Z)")));
        // The kept file must hold the exact original bytes, so that a user can still repair it.
        const std::vector<uint8_t> kept = MVTest::readFileBytes(aside.front());
        EXPECT_EQ(std::string(kept.begin(), kept.end()), text);
        EXPECT_EQ(posted.count(), 0u);
    }
}

TEST_F(MVShortcutManagerTest, ASecondSetAsideInTheSameSecondKeepsTheFirst)
{
    writeCurrent("first broken file");
    {
        MVShortcutManager manager(folderURL());
    }
    // Overwrites the defaults the first manager has just written, so the second start meets a
    // broken file as well.
    writeCurrent("second broken file");
    {
        MVShortcutManager manager(folderURL());
    }
    // The stamp in the file name has a resolution of one second, so both files may ask for the
    // same name. The contents are collected in a set because the directory order is unspecified;
    // if one file had replaced the other, a text would be missing.
    std::set<std::string> contents;
    for (const fs::path& path : setAsideFiles(m_folder)) {
        const std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
        contents.emplace(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(contents, (std::set<std::string>{"first broken file", "second broken file"}));
}

TEST_F(MVShortcutManagerTest, ASetAsideFileCanBeImportedBack)
{
    MVShortcutManager seed(folderURL());
    ASSERT_TRUE(seed.setShortcut(chars("j", kCommand), "transport.playPause", false));
    fs::copy_file(currentFile(), m_folder / "mine.json");
    // Damage it only by a foreign format marker, then restart.
    json root = readJSON(currentFile());
    root["format"] = "com.example.other";
    writeCurrent(root.dump());
    MVShortcutManager manager(folderURL());
    ASSERT_EQ(setAsideFiles(m_folder).size(), 1u);
    // The foreign marker makes the whole file unusable, so the custom shortcut is gone and the
    // default, space, is back.
    EXPECT_EQ(manager.shortcutForCommandIdentifier("transport.playPause"), chars(" ", 0));

    // The user repairs the kept file and imports it again.
    json kept = readJSON(setAsideFiles(m_folder).front());
    kept["format"] = "com.morvane.shortcut-preset";
    const fs::path repaired = m_folder.parent_path() / "repaired.morvanekeys";
    MVTest::writeFileText(repaired, kept.dump());
    ASSERT_TRUE(manager.importAndApplyPresetAtURL(MVURL::fileURLWithPath(repaired.string())).ok());
    // The restored value differs from the default, which proves that it came from the repaired
    // file.
    EXPECT_EQ(manager.shortcutForCommandIdentifier("transport.playPause"), chars("j", kCommand));
}

TEST_F(MVShortcutManagerTest, ConflictsAreRefusedOrReplaced)
{
    MVShortcutManager manager(folderURL());
    MVTest::NotificationRecorder posted(MVShortcutAssignmentsDidChangeNotification);
    MVError error;
    // Command M is the default of "volume.mute". With replacing switched off the call fails with
    // code 5, leaves the old shortcut in place and posts nothing.
    EXPECT_FALSE(manager.setShortcut(chars("m", kCommand), "volume.gainLock", false, &error));
    EXPECT_EQ(error.domain, "MVShortcutPresetErrorDomain");
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.localizedDescription, "The shortcut is already assigned to another command.");
    EXPECT_EQ(manager.shortcutForCommandIdentifier("volume.gainLock"), chars("g", kShiftCommand));
    EXPECT_EQ(posted.count(), 0u);

    // A recorded one with a key code conflicts with the default that has none.
    EXPECT_EQ(manager.conflictingCommandIdentifierForShortcut(
                  MVKeyboardShortcut::shortcutWithKeyCode(46, "m", kCommand), "volume.gainLock"),
        "volume.mute");
    // The command passed as second argument is left out of the search, so it does not conflict
    // with its own shortcut. Having no shortcut conflicts with nothing.
    EXPECT_FALSE(manager.conflictingCommandIdentifierForShortcut(chars("m", kCommand), "volume.mute"));
    EXPECT_FALSE(manager.conflictingCommandIdentifierForShortcut(std::nullopt, std::nullopt));

    // With replacing switched on, the shortcut moves: "volume.mute" loses it and is written as
    // null. Both changes are saved together and announced by one notification.
    ASSERT_TRUE(
        manager.setShortcut(MVKeyboardShortcut::shortcutWithKeyCode(46, "m", kCommand), "volume.gainLock", true));
    EXPECT_FALSE(manager.shortcutForCommandIdentifier("volume.mute"));
    EXPECT_EQ(manager.shortcutForCommandIdentifier("volume.gainLock")->keyCode(), 46);
    ASSERT_EQ(posted.count(), 1u);
    EXPECT_EQ(posted.last().object, &manager);
    const json written = readJSON(currentFile());
    EXPECT_TRUE(written["shortcuts"]["volume.mute"].is_null());
    EXPECT_EQ(
        written["shortcuts"]["volume.gainLock"], json::parse(R"({"key":"m","modifiers":["command"],"keyCode":46})"));
}

TEST_F(MVShortcutManagerTest, UnknownCommandsAreRefused)
{
    MVShortcutManager manager(folderURL());
    // The aliases known from preset files are not accepted here, and neither is an empty name,
    // even though replacing is allowed.
    for (const char* identifier : {"transport.videoShuttleBackward", "transport.videoShuttleForward", "", "no.such"}) {
        // Declared inside the loop so that an error left from the previous identifier cannot
        // satisfy the checks.
        MVError error;
        EXPECT_FALSE(manager.setShortcut(chars("j", 0), identifier, true, &error)) << identifier;
        EXPECT_EQ(error.code, 3);
        EXPECT_EQ(error.localizedDescription, "The shortcut command is unknown.");
    }
    EXPECT_EQ(manager.commandDescriptorForIdentifier(std::nullopt), nullptr);
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(std::nullopt));
}

TEST_F(MVShortcutManagerTest, ClearingAndResetting)
{
    MVShortcutManager manager(folderURL());
    MVTest::NotificationRecorder posted(MVShortcutAssignmentsDidChangeNotification);
    // Setting what a command already has still writes and announces.
    ASSERT_TRUE(manager.setShortcut(chars("o", kCommand), "file.open", false));
    EXPECT_EQ(posted.count(), 1u);
    ASSERT_TRUE(manager.setShortcut(chars("x", kCommand), "playlist.rename", false));
    // This command has no default, so resetting it clears it.
    ASSERT_TRUE(manager.resetShortcutForCommandIdentifier("playlist.rename"));
    EXPECT_FALSE(manager.shortcutForCommandIdentifier("playlist.rename"));

    // Moves command O away from "file.open". The reset that follows takes it back without asking,
    // and "track.reveal" is left with no shortcut instead of returning to its own default.
    ASSERT_TRUE(manager.setShortcut(chars("o", kCommand), "track.reveal", true));
    EXPECT_FALSE(manager.shortcutForCommandIdentifier("file.open"));
    ASSERT_TRUE(manager.resetShortcutForCommandIdentifier("file.open"));
    EXPECT_EQ(manager.shortcutForCommandIdentifier("file.open"), chars("o", kCommand));
    EXPECT_FALSE(manager.shortcutForCommandIdentifier("track.reveal"));

    ASSERT_TRUE(manager.setShortcut(std::nullopt, "volume.mute", false));
    ASSERT_TRUE(manager.resetAllShortcutsToDefaults());
    EXPECT_EQ(manager.assignmentsByCommandIdentifier(), manager.defaultAssignments());
    // Seven successful calls, seven notifications: four sets, two single resets and one full
    // reset. The full reset counts once, however many commands it changes.
    EXPECT_EQ(posted.count(), 7u);
}

TEST_F(MVShortcutManagerTest, AChangeThatCannotBeWrittenChangesNothing)
{
    MVShortcutManager manager(folderURL());
    // Something the writer cannot replace stands where the file goes (root ignores permissions).
    fs::remove(currentFile());
    // Turns the path of the file into a directory with something in it, which a written file
    // cannot replace.
    fs::create_directories(currentFile() / "blocker");
    MVTest::NotificationRecorder posted(MVShortcutAssignmentsDidChangeNotification);
    MVError error;
    EXPECT_FALSE(manager.setShortcut(chars("j", kCommand), "transport.playPause", false, &error));
    EXPECT_FALSE(error.domain.empty());
    // The assignment in memory stays at the default, space. Memory and file must not drift apart,
    // or the change would vanish at the next start.
    EXPECT_EQ(manager.shortcutForCommandIdentifier("transport.playPause"), chars(" ", 0));
    EXPECT_FALSE(manager.resetAllShortcutsToDefaults());
    EXPECT_EQ(posted.count(), 0u);

    // A preset folder that cannot be made at all.
    const fs::path file = m_folder.parent_path() / "a file";
    MVTest::writeFileText(file, "x");
    // The parent of this folder is an ordinary file, so creating it fails. The manager still
    // starts, with the defaults in memory, but later changes are refused.
    MVShortcutManager blocked(MVURL::fileURLWithPath((file / "Presets").string(), true));
    EXPECT_EQ(blocked.assignmentsByCommandIdentifier(), blocked.defaultAssignments());
    EXPECT_FALSE(blocked.setShortcut(chars("j", kCommand), "transport.playPause", false, &error));
    EXPECT_EQ(posted.count(), 0u);
}

TEST_F(MVShortcutManagerTest, MatchesEventsInTableOrder)
{
    MVShortcutManager manager(folderURL());
    // The capital "K" is lowercased before the comparison, while shift still has to be present as
    // a flag.
    const MVShortcutCommandDescriptor* found
        = manager.commandDescriptorMatchingEvent({MVKeyEvent::KeyDown, 40, "K", kShiftCommand});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->identifier(), "analysis.key");
    EXPECT_EQ(manager.commandDescriptorMatchingEvent({MVKeyEvent::KeyUp, 40, "k", kShiftCommand}), nullptr);
    const MVShortcutCommandDescriptor* left = manager.commandDescriptorMatchingEvent(
        {MVKeyEvent::KeyDown, 123, "\uF702", MVShortcutModifierFunction | MVShortcutModifierNumericPad});
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->identifier(), "transport.rewindJump");
}

TEST_F(MVShortcutManagerTest, TheDefaultsRule)
{
    MVShortcutManager manager(folderURL());
    // Explicit commands stay as they are; others get defaults unless taken.
    const MVShortcutAssignments start = {{"volume.gainLock", chars("m", kCommand)}};
    // Of the 24 defaults, two belong to commands listed as explicit and are not filled in, even
    // though "transport.playPause" has no assignment. The default of "volume.mute" is dropped
    // because command M is already taken. That leaves 21, and the entry passed in makes 22.
    const MVShortcutAssignments completed = manager.assignmentsByApplyingMissingCommandDefaultsToAssignments(
        start, std::set<std::string>{"volume.gainLock", "transport.playPause"});
    EXPECT_FALSE(completed.count("volume.mute"));
    EXPECT_FALSE(completed.count("transport.playPause"));
    EXPECT_EQ(completed.size(), 22u); // 21 defaults and the explicit one
    // With no assignments and no explicit commands there is nothing to respect, so the full set of
    // defaults comes back.
    const MVShortcutAssignments fromNothing
        = manager.assignmentsByApplyingMissingCommandDefaultsToAssignments({}, std::nullopt);
    EXPECT_EQ(fromNothing, manager.defaultAssignments());
}
