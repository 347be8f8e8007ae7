// The main menu bar of the application delegate: its menus and keys in English, rebuilt on
// shortcut and language changes, validated before a menu shows; the settings openers, the about
// panel and the update alerts with a fake update service; revealing a file through the file
// manager's D-Bus interface on a private session bus.

#include <gtest/gtest.h>

#include <QDialogButtonBox>

#include <QApplication>
#include <QDBusConnection>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "app/MVAppTestApplication.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/delegate/MVAppDelegateMenuState.h"
#include "app/delegate/MVMainMenu.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestHTTPSServer.h"
#include "support/MVTestPrivateBus.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVKeyEventConversion.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace fs = std::filesystem;

namespace {

// Builds a real MVAppDelegate in the test application and reads its menu bar back by visible
// titles, so the checks compare what a user would see. The constructor puts language and shortcuts
// in a known state before the delegate exists; launch() then runs the launch and drains the main
// queue, and the lookups walk the bar as it stands at that moment. UpdateHarness adds recorders in
// place of the update services, so a test ends a check or a download itself by calling the stored
// completion. Language, shortcuts, transfer settings and user defaults outlive a harness, so tests
// that change them put them back.
struct Harness {
    Harness()
    {
        MVTest::appTestApplication();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvane"));
        // Set before the delegate is built, so the menus start in English with the default keys
        // whatever an earlier test left behind.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVShortcutManager::sharedManager().resetAllShortcutsToDefaults();
        folder = MVTest::makeTemporaryDirectory("morvane-menu");
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        // The callbacks capture this harness and write into its vectors, so it has to stay at one
        // address. The unique_ptr member and the declared destructor leave it neither copyable nor
        // movable.
        options.controllerOptions.alertPresenter
            = [this](const std::string& title, const std::string&) { errors.push_back(title); };
        options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // Records the exit code instead of ending the process, which would take the test run down
        // with it.
        options.exitProcess = [this](int code) { exits.push_back(code); };
        delegate = std::make_unique<MVAppDelegate>(options);
    }
    ~Harness()
    {
        // Reset by hand because members are destroyed in reverse order: exits and errors would
        // otherwise go before the delegate whose callbacks write into them. The drain then runs
        // work still queued, and the shortcuts are reset last, when no menu bar is left to follow
        // the change.
        delegate.reset();
        MVDrainMainQueue();
        MVShortcutManager::sharedManager().resetAllShortcutsToDefaults();
    }
    // Kept apart from the constructor so that a test or a derived harness can still replace
    // services on the delegate before the launch runs.
    void launch()
    {
        delegate->applicationDidFinishLaunching();
        MVDrainMainQueue();
    }
    // A bar title as read, without its Alt mnemonic ("&File", "文件(&F)").
    static QString plainTitle(QString text)
    {
        // The bracketed form goes first, while its ampersand is still there to match: "文件(&F)"
        // becomes "文件". "P&laylist" has no bracket at its end, so it just loses the ampersand and
        // becomes "Playlist".
        return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove(QLatin1Char('&'));
    }
    // Searches the current bar on each call, so a test need not hold a menu pointer across a
    // rebuild. Gives null when no title matches.
    QMenu* menu(const QString& title) const
    {
        for (QAction* action : delegate->mainMenuBar()->actions()) {
            if (action->menu() != nullptr && plainTitle(action->text()) == title) {
                return action->menu();
            }
        }
        return nullptr;
    }
    QAction* item(const QString& menuTitle, const QString& title) const
    {
        QMenu* found = menu(menuTitle);
        if (found == nullptr) {
            return nullptr;
        }
        for (QAction* action : found->actions()) {
            // Item titles are compared exactly as they stand, with no mnemonic removed, and the
            // ellipsis is the single character "…", not three dots.
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    }
    // A missing item gives "<missing>" and not an empty string, so a row that expects no key still
    // fails when the item itself is gone. PortableText keeps the spelling, such as "Ctrl+O",
    // independent of platform and locale.
    std::string key(const QString& menuTitle, const QString& title) const
    {
        QAction* action = item(menuTitle, title);
        return action == nullptr ? std::string("<missing>")
                                 : action->shortcut().toString(QKeySequence::PortableText).toStdString();
    }

    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
    std::vector<std::string> errors;
    std::vector<int> exits;
};

// Keeps the ampersands, unlike plainTitle(), so the comparisons cover the Alt mnemonics as well as
// the words.
std::vector<std::string> menuTitles(QMenuBar* bar)
{
    std::vector<std::string> titles;
    for (QAction* action : bar->actions()) {
        titles.push_back(action->text().toStdString());
    }
    return titles;
}

} // namespace

TEST(MVMainMenu, EnglishMenusWithTheDefaultKeys)
{
    Harness h;
    h.launch();
    QMenuBar* bar = h.delegate->mainMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(h.delegate->mainMenuBuildCount(), 2u); // before and after the controller exists
    EXPECT_EQ(menuTitles(bar),
        (std::vector<std::string>{
            "&Morvane", "&File", "&Edit", "&Playback", "P&laylist", "&Audio", "&View", "&Window"}));
    const struct {
        const char* menu;
        const char* item;
        const char* key;
    } rows[] = {
        {"File", "Open…", "Ctrl+O"},
        {"Morvane", "Settings…", "Ctrl+,"},
        {"Window", "Settings…", "Ctrl+,"},
        {"Morvane", "Quit Morvane", "Ctrl+Q"},
        {"Morvane", "About Morvane", ""},
        {"Playback", "Play", "Space"},
        {"Playback", "Mute", "Ctrl+M"},
        {"Window", "Minimize", ""}, // Ctrl+M is Mute's: one key, one command
        {"Playback", "Unlock Gain", "Ctrl+Shift+G"},
        {"Audio", "Play Selected Audio Next", "Ctrl+Alt+N"},
        {"Playlist", "Rename Playlist", ""},
        {"Audio", "Remove Selected Audio", ""},
        {"Playlist", "Convert to Managed Library", ""},
        {"Edit", "Redo", "Ctrl+Shift+Z"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(h.key(row.menu, row.item), row.key) << row.menu << " / " << row.item;
    }
    // Every item only shows its keys: the window's dispatch runs them.
    for (QAction* action : bar->findChildren<QAction*>()) {
        if (!action->property(MVMenuActionPropertyName).isValid()) {
            continue; // separators and the menus' own actions
        }
        // A window-wide context would let Qt answer the key itself, beside the window's own
        // dispatch. With WidgetShortcut the key is shown without being claimed for the whole
        // window.
        EXPECT_EQ(action->shortcutContext(), Qt::WidgetShortcut) << action->text().toStdString();
    }
    // Services, Hide, Hide Others and Show All are left out.
    EXPECT_EQ(h.item("Morvane", "Hide Morvane"), nullptr);
    EXPECT_EQ(h.item("Morvane", "Services"), nullptr);
    // The bar sits in the main window (its band) when no global menu takes it.
    EXPECT_EQ(bar->window(), h.delegate->mainWindowController()->window());
}

// The Audio menu ends with the analyses' commands, in order, each in the interface language,
// showing its shortcut command's key and run by that command.
TEST(MVMainMenu, TheAudioMenuEndsWithTheAnalysisCommandsInOrder)
{
    MVTest::appTestApplication();
    const struct {
        MVAppLanguage language;
        std::vector<std::string> titles;
    } languages[] = {
        {MVAppLanguageEnglish, {"Analyze BPM", "Toggle Selected Audio Meter", "Analyze Key", "Analyze Loudness"}},
        {MVAppLanguageSimplifiedChinese, {"BPM 分析", "切换当前音频拍号", "KEY 测调", "响度测量"}},
    };
    const std::pair<MVMenuAction, const std::string*> commands[] = {
        {MVMenuAction::AnalyzeTempoForSelectedTrack, &MVShortcutCommandAnalyzeBPM},
        {MVMenuAction::ToggleSelectedTrackMeter, &MVShortcutCommandToggleMeter},
        {MVMenuAction::AnalyzeKeyForSelectedTrack, &MVShortcutCommandAnalyzeKey},
        {MVMenuAction::AnalyzeLoudnessForSelectedTrack, &MVShortcutCommandAnalyzeLoudness},
    };
    for (const auto& [language, titles] : languages) {
        // The specification is plain data with titles already in the stored language, so the
        // language is set before each call and no delegate is needed. Titles here carry no
        // mnemonic: "Audio", where the bar shows "&Audio".
        MVSetStoredAppLanguage(language);
        const std::vector<MVMainMenuSpec> menus = MVMainMenuSpecification("Morvane", false);
        const auto audio = std::find_if(menus.begin(), menus.end(), [&](const MVMainMenuSpec& menu) {
            return menu.title == (language == MVAppLanguageEnglish ? "Audio" : "音频");
        });
        ASSERT_NE(audio, menus.end()) << language;
        const std::vector<MVMainMenuItemSpec>& items = audio->items;
        // Three items, a separator at index 3 and the four analysis commands at 4 to 7 make 8. The
        // assertion also keeps the indexes below in range and fails when an item is added after
        // the analyses.
        ASSERT_EQ(items.size(), 4u + std::size(commands)) << language;
        EXPECT_TRUE(items[3].separator);
        for (size_t index = 0; index < std::size(commands); ++index) {
            const MVMainMenuItemSpec& item = items[4 + index];
            EXPECT_EQ(item.title, titles[index]) << language;
            EXPECT_EQ(item.action, commands[index].first) << item.title;
            EXPECT_EQ(item.target, MVMenuTarget::Controller) << item.title;
            EXPECT_EQ(item.shortcutCommandIdentifier, *commands[index].second) << item.title;
            EXPECT_EQ(item.representedObject, *commands[index].second) << item.title;
            // Closes the circle: the shortcut command leads back to the same action the item
            // carries, so pressing the key and choosing the item do the same thing.
            EXPECT_EQ(MVMenuActionForShortcutCommandIdentifier(*commands[index].second), commands[index].first)
                << item.title;
        }
    }
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
}

// The menus' fixed keys are taken for the shortcut settings: recording Ctrl+W for a command
// asks first, naming File › Close Window, instead of silently taking the window's key.
TEST(MVMainMenu, TheMenusFixedKeysAreTaken)
{
    Harness h;
    h.launch();
    MVShortcutManager& manager = MVShortcutManager::sharedManager();
    // The Command modifier of the shortcut type is what the bar shows as Ctrl, so ctrl("w") is the
    // key that File › Close Window shows as "Ctrl+W".
    const auto ctrl = [](const char* key) {
        return std::optional<MVKeyboardShortcut>(
            MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(key, MVShortcutModifierCommand));
    };
    EXPECT_EQ(manager.reservedShortcutOwnerTitle(ctrl("w")), "File › Close Window");
    EXPECT_EQ(manager.reservedShortcutOwnerTitle(ctrl("c")), "Edit › Copy");
    EXPECT_EQ(manager.reservedShortcutOwnerTitle(ctrl("a")), "Edit › Select All");
    EXPECT_EQ(manager.reservedShortcutOwnerTitle(ctrl("m")), std::nullopt) << "Mute holds Ctrl+M";
    EXPECT_EQ(manager.reservedShortcutOwnerTitle(ctrl("j")), std::nullopt);
    MVError error;
    // The refused call must change nothing: the conflict is reported, the command stays without a
    // shortcut, and Close Window goes on showing its key.
    EXPECT_FALSE(manager.setShortcut(ctrl("w"), MVShortcutCommandCheckForUpdates, false, &error));
    EXPECT_EQ(error.code, MVShortcutPresetErrorConflict);
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(MVShortcutCommandCheckForUpdates).has_value());
    EXPECT_EQ(h.key("File", "Close Window"), "Ctrl+W");
    // In Chinese the owner is named in Chinese.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // The main queue is not drained after the language change, so the owner's title has to be
    // right when asked for and may not wait for a rebuild of the bar.
    EXPECT_EQ(manager.reservedShortcutOwnerTitle(ctrl("w")), "文件 › 关闭窗口");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    // Ends the delegate early to show that the reservations go with it. The menu lookups of the
    // harness must not be used after this, while its destructor copes with the empty pointer.
    h.delegate.reset();
    EXPECT_EQ(manager.reservedShortcutOwnerTitle(ctrl("w")), std::nullopt) << "gone with the menus";
}

// Each key the bar shows, with the actions of the items that show it.
std::map<std::string, std::set<int>> actionsByShownKey(QMenuBar* bar)
{
    std::map<std::string, std::set<int>> byKey;
    for (QAction* action : bar->findChildren<QAction*>()) {
        const QVariant menuAction = action->property(MVMenuActionPropertyName);
        // Items without a key are skipped; otherwise they would gather under the empty string and
        // look like a clash.
        if (!menuAction.isValid() || action->shortcut().isEmpty()) {
            continue;
        }
        // A set of actions, not a count of items: "Settings…" shows Ctrl+, in two menus but
        // carries one action, so the set has size 1. Two different commands on one key give size
        // 2, which is the clash looked for.
        byKey[action->shortcut().toString(QKeySequence::PortableText).toStdString()].insert(menuAction.toInt());
    }
    return byKey;
}

TEST(MVMainMenu, NoPresetShowsOneKeyForTwoCommands)
{
    Harness h;
    h.launch();
    MVShortcutManager& shortcuts = MVShortcutManager::sharedManager();
    // The built-in preset, then one preset for each fixed key of the bar that gives the key to
    // a command (Rename Playlist has none by default).
    struct Preset {
        std::string name;
        std::string fixedKey;
        uint64_t mask = 0;
    };
    // An empty fixedKey marks the round that keeps the defaults. The other rounds come from the
    // menu specification itself, so a newly added fixed key is covered without editing this test.
    std::vector<Preset> presets = {{"built-in default", "", 0}};
    for (const MVMainMenuSpec& menu : MVMainMenuSpecification("Morvane", false)) {
        for (const MVMainMenuItemSpec& item : menu.items) {
            if (!item.fixedKeyEquivalent.empty()) {
                presets.push_back({item.title + " key", item.fixedKeyEquivalent, item.fixedModifierMask});
            }
        }
    }
    // At least seven fixed keys must have been found besides the default round; without this the
    // loop could pass while testing almost nothing.
    ASSERT_GE(presets.size(), 8u);
    for (const Preset& preset : presets) {
        SCOPED_TRACE(preset.name);
        // Starts each round from the defaults, so the key given by the previous preset cannot
        // linger and cause or hide a clash.
        ASSERT_TRUE(shortcuts.resetAllShortcutsToDefaults());
        std::optional<MVKeyboardShortcut> given;
        if (!preset.fixedKey.empty()) {
            given = MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(preset.fixedKey, preset.mask);
            // The doubled braces matter: nlohmann reads a list of string-and-value pairs as an
            // object, so "shortcuts" maps the command to its key. With one pair fewer it would
            // become a two-element array.
            nlohmann::json file = {{"format", MVShortcutPresetFormatIdentifier},
                {"shortcuts", {{MVShortcutCommandRenamePlaylist, given->dictionaryRepresentation()}}}};
            const fs::path path = h.folder / "given.morvanekeys";
            MVTest::writeFileText(path, file.dump());
            MVError error;
            ASSERT_TRUE(shortcuts.applyPresetAtURL(MVURL::fileURLWithPath(path.string()), &error))
                << error.localizedDescription;
        }
        // Drained first, so that a rebuild waiting in the main queue is done before the keys are
        // read.
        MVDrainMainQueue();
        for (const auto& [key, actions] : actionsByShownKey(h.delegate->mainMenuBar())) {
            EXPECT_EQ(actions.size(), 1u) << key << " is shown by " << actions.size() << " commands";
        }
        // Uniqueness alone would also hold if the preset's key had been dropped. This check makes
        // sure the command really shows it, so the item with the fixed key is the one that gave
        // way.
        if (given) {
            EXPECT_EQ(h.key("Playlist", "Rename Playlist"),
                MVKeySequenceForShortcut(*given).toString(QKeySequence::PortableText).toStdString());
        }
    }
    ASSERT_TRUE(shortcuts.resetAllShortcutsToDefaults());
}

TEST(MVMainMenu, ShortcutAndLanguageChangesRebuildTheBarOnce)
{
    Harness h;
    h.launch();
    MVShortcutManager& shortcuts = MVShortcutManager::sharedManager();
    // Counts are compared as differences from here, so the number of builds during the launch does
    // not matter.
    const uint64_t builds = h.delegate->mainMenuBuildCount();
    ASSERT_TRUE(shortcuts.setShortcut(std::nullopt, MVShortcutCommandQuitApplication, false));
    MVDrainMainQueue();
    EXPECT_EQ(h.delegate->mainMenuBuildCount(), builds + 1);
    EXPECT_EQ(h.key("Morvane", "Quit Morvane"), "");

    ASSERT_TRUE(shortcuts.setShortcut(
        MVKeyboardShortcut::shortcutWithKeyCode(15, "r", MVShortcutModifierCommand | MVShortcutModifierOption),
        MVShortcutCommandRenamePlaylist, true));
    MVDrainMainQueue();
    EXPECT_EQ(h.key("Playlist", "Rename Playlist"), "Ctrl+Alt+R");

    // Read again because the second shortcut change has moved the count too. Although a language
    // change touches many titles, it must cost exactly one build.
    const uint64_t before = h.delegate->mainMenuBuildCount();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    MVDrainMainQueue();
    EXPECT_EQ(h.delegate->mainMenuBuildCount(), before + 1);
    // The bracketed letters are the English mnemonics, so Alt+F or Alt+L opens the same menu in
    // both languages.
    EXPECT_EQ(menuTitles(h.delegate->mainMenuBar()),
        (std::vector<std::string>{
            "&Morvane", "文件(&F)", "编辑(&E)", "播放(&P)", "歌单(&L)", "音频(&A)", "视图(&V)", "窗口(&W)"}));
    EXPECT_NE(h.item("Morvane", "退出 Morvane"), nullptr);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
}

TEST(MVMainMenu, ItemsAreValidatedBeforeTheirMenuShows)
{
    Harness h;
    h.launch();
    MVMainWindowController& c = *h.delegate->mainWindowController();
    // Row 0 is the Temporary playlist, which can be neither renamed nor deleted but still takes
    // audio; the three checks below rest on this selection.
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({0}, 0);
    // Emitting the signal that Qt sends before a menu pops up runs the validation without opening
    // a menu, which would need a visible window and a grab.
    emit h.menu("Playlist")->aboutToShow();
    EXPECT_FALSE(h.item("Playlist", "Rename Playlist")->isEnabled());
    EXPECT_FALSE(h.item("Playlist", "Delete Playlist")->isEnabled());
    EXPECT_TRUE(h.item("Playlist", "Add Audio to Playlist")->isEnabled());
    emit h.menu("Playback")->aboutToShow();
    EXPECT_FALSE(h.item("Playback", "Play")->isEnabled());
    EXPECT_TRUE(h.item("Playback", "Mute")->isEnabled());
    // Validation changes titles as well as enabled states: at volume 0 the next aboutToShow turns
    // "Mute" into "Unmute", and a lookup by the old title then finds nothing.
    c.player()->setVolumeLevel(0);
    emit h.menu("Playback")->aboutToShow();
    EXPECT_NE(h.item("Playback", "Unmute"), nullptr);
    // A rebuild starts again from the static titles.
    h.delegate->installMainMenu();
    // The volume is still 0 here. A rebuilt menu says "Mute" until its next aboutToShow validates
    // it again.
    EXPECT_NE(h.item("Playback", "Mute"), nullptr);
    // Items of the delegate.
    emit h.menu("Morvane")->aboutToShow();
    EXPECT_TRUE(h.item("Morvane", "Check for Updates…")->isEnabled());
    EXPECT_TRUE(h.item("Morvane", "Settings…")->isEnabled());
}

TEST(MVMainMenu, SettingsOpenAtTheAskedPage)
{
    Harness h;
    h.launch();
    // The section is passed as a plain number, and 3 has to stay the Shortcuts page for callers
    // that use it.
    h.delegate->openPreferencesWindowSelectingSection(3);
    ASSERT_NE(h.delegate->settingsWindowController(), nullptr);
    EXPECT_EQ(h.delegate->settingsWindowController()->selectedSection(), MVSettingsSection::Shortcuts);
    // The controller's matrix routing command opens the audio page.
    h.delegate->mainWindowController()->presenters().commands.performMenuAction(
        MVMenuAction::OpenMultichannelMatrixSettings);
    EXPECT_EQ(h.delegate->settingsWindowController()->selectedSection(), MVSettingsSection::Audio);
    h.delegate->mainWindowController()->presenters().commands.openSettingsWindow();
    EXPECT_TRUE(h.delegate->settingsWindowController()->window()->isVisible());
}

TEST(MVMainMenu, AboutPanelNamesTheDecoderAndTheOutput)
{
    Harness h;
    h.launch();
    h.delegate->openAboutPanel();
    ASSERT_NE(h.delegate->aboutPanel(), nullptr);
    // Found by its object name, so renaming the label in the panel breaks this lookup; the
    // assertion below stops the test before a null pointer is used.
    auto* credits = h.delegate->aboutPanel()->findChild<QLabel*>("MVAboutCredits");
    ASSERT_NE(credits, nullptr);
    // In the interface language: no Chinese in the English panel.
    EXPECT_EQ(credits->text().toStdString(), "FFmpeg decoding\nPulseAudio output\n\nLicence: GPL-3.0-or-later");
    // Above the OK button, not under it.
    auto* buttons = h.delegate->aboutPanel()->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // Lays the panel out at its proper size before positions are read. geometry() is relative to
    // the parent widget, so comparing the two is sound just as long as the label and the button
    // box share one parent.
    h.delegate->aboutPanel()->adjustSize();
    EXPECT_LE(credits->geometry().bottom(), buttons->geometry().top())
        << credits->geometry().bottom() << " vs " << buttons->geometry().top();
    EXPECT_EQ(h.delegate->aboutPanel()->windowTitle().toStdString(), "About Morvane");
    // Wide enough for its title beside the window buttons.
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GE(
        h.delegate->aboutPanel()->width(), title.horizontalAdvance(h.delegate->aboutPanel()->windowTitle()) + 100);
    h.delegate->aboutPanel()->close();
    QApplication::processEvents();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    h.delegate->openAboutPanel();
    // Looked up again instead of reusing the earlier pointer, since the reopened panel need not be
    // the same widget. Its text must follow the language set between the two openings.
    credits = h.delegate->aboutPanel()->findChild<QLabel*>("MVAboutCredits");
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->text().toStdString(), "FFmpeg 解码\nPulseAudio 输出\n\n许可证：GPL-3.0-or-later");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
}

// Updates

namespace {

// Replaces the network, the modal alerts and the file manager with recorders. The base constructor
// has already built the delegate, so the services are in place before launch(). A stored
// completion leaves its check or download in progress until the test calls it, which makes the
// states in between observable.
struct UpdateHarness : Harness {
    UpdateHarness()
    {
        MVAppDelegate::UpdateServices services;
        services.check
            = [this](MVUpdateManager::CheckCompletion completion) { checks.push_back(std::move(completion)); };
        services.download = [this](std::shared_ptr<const MVUpdateReleaseInfo> release,
                                MVUpdateManager::DownloadCompletion completion) {
            downloads.push_back({std::move(release), std::move(completion)});
        };
        services.runModalAlert = [this](const MVCommandSheet& alert) {
            alerts.push_back(alert);
            // Read when the alert runs, so a test can change the answer between two steps. The
            // default presses the first button, which accepts an offer at once.
            return answer;
        };
        services.revealFile = [this](const MVURL& url) { revealed.push_back(url); };
        delegate->setUpdateServices(services);
    }
    // The digest is 64 letters, the length of a SHA-256 in hex, and matches no real file; that is
    // enough because the fake download never checks it. An absent and an empty build or size can
    // both be passed, as the offer text has to treat them alike.
    static std::shared_ptr<const MVUpdateReleaseInfo> release(std::optional<std::string> build,
        std::optional<std::string> size, std::vector<std::string> notes, std::string version = "2.0")
    {
        return std::make_shared<MVUpdateReleaseInfo>("Morvane", version, build, std::nullopt, std::nullopt,
            MVURL::URLWithString("https://updates.example/p.deb"), std::nullopt, std::string(64, 'a'), size, notes,
            nullptr);
    }
    std::vector<MVUpdateManager::CheckCompletion> checks;
    std::vector<std::pair<std::shared_ptr<const MVUpdateReleaseInfo>, MVUpdateManager::DownloadCompletion>> downloads;
    std::vector<MVCommandSheet> alerts;
    std::vector<MVURL> revealed;
    int64_t answer = MVAlertFirstButtonReturn;
};

} // namespace

TEST(MVMainMenu, TwoQuickChecksStartOne)
{
    UpdateHarness h;
    h.launch();
    h.delegate->checkForUpdates();
    h.delegate->checkForUpdates();
    // The first completion is held and not called, so the second request meets a check still
    // running and is dropped. The assertion also guards the use of checks[0] below.
    ASSERT_EQ(h.checks.size(), 1u);
    EXPECT_TRUE(h.delegate->updateCheckInProgress());
    emit h.menu("Morvane")->aboutToShow();
    EXPECT_FALSE(h.item("Morvane", "Check for Updates…")->isEnabled());
    // A menu built now shows the item disabled too.
    h.delegate->installMainMenu();
    EXPECT_FALSE(h.item("Morvane", "Check for Updates…")->isEnabled());
    // Ends the check by hand. Availability 0 without an error means up to date, and the missing
    // latest version is printed as "Unknown".
    h.checks[0](std::make_shared<MVUpdateCheckResult>(0, "1.0", std::nullopt, nullptr, std::nullopt));
    EXPECT_FALSE(h.delegate->updateCheckInProgress());
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.alerts[0].message, "You're up to date");
    EXPECT_EQ(h.alerts[0].informativeText, "Current version 1.0; latest server version Unknown.");
    // No aboutToShow is emitted after the completion, so the end of the check has to enable the
    // item by itself.
    EXPECT_TRUE(h.item("Morvane", "Check for Updates…")->isEnabled());
}

TEST(MVMainMenu, TheUpdateOfferListsVersionsAndNotes)
{
    // Never launched: the harness is here for the application and the English language, while the
    // texts come from a free function fed with made-up releases.
    UpdateHarness h;
    EXPECT_EQ(MVUpdateAvailableInformativeText("1.0", *UpdateHarness::release(std::nullopt, std::nullopt, {"Faster"})),
        "Current version 1.0\nLatest version 2.0\n\n\n\n• Faster");
    EXPECT_EQ(MVUpdateAvailableInformativeText("1.0", *UpdateHarness::release("42", "12 MB", {"One", "Two"})),
        "Current version 1.0\nLatest version 2.0\nBuild 42\n\nFile size: 12 MB\n\n\n• One\n• Two");
    // Empty strings count as absent: no "Build" or "File size" line appears, and the same four
    // line breaks follow the version as in the first case. An empty list of notes gets a sentence
    // in place of bullets.
    EXPECT_EQ(MVUpdateAvailableInformativeText("1.0", *UpdateHarness::release("", "", {})),
        "Current version 1.0\nLatest version 2.0\n\n\n\nNo additional release notes were provided.");
}

TEST(MVMainMenu, AVerifiedDownloadIsShownNeverOpened)
{
    UpdateHarness h;
    h.launch();
    const auto release = UpdateHarness::release("7", "1 MB", {});
    // Availability 1 with a release makes the offer. The default answer accepts it inside this
    // call, so the download has already been requested when the call returns.
    h.delegate->presentUpdateCheckResult(
        std::make_shared<MVUpdateCheckResult>(1, "1.0", std::nullopt, release, std::nullopt));
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.alerts[0].message, "Update available");
    ASSERT_EQ(h.downloads.size(), 1u);
    EXPECT_TRUE(h.delegate->updateDownloadInProgress());
    h.delegate->checkForUpdates(); // refused while downloading
    EXPECT_TRUE(h.checks.empty());

    // Verification failed: the error, nothing offered.
    h.downloads[0].second(nullptr, MVUpdateManager::errorWithCode(MVUpdateErrorVerificationFailed, "Digest mismatch."));
    ASSERT_EQ(h.alerts.size(), 2u);
    EXPECT_EQ(h.alerts[1].message, "Update package verification failed");
    EXPECT_EQ(h.alerts[1].informativeText, "Digest mismatch.");
    EXPECT_TRUE(h.alerts[1].warning);
    EXPECT_TRUE(h.revealed.empty());

    // A verified file is offered in the file manager.
    h.delegate->beginDownloadingUpdateRelease(release);
    ASSERT_EQ(h.downloads.size(), 2u);
    const MVURL file = MVURL::fileURLWithPath((h.folder / "Morvane-Update.deb").string());
    h.downloads[1].second(std::make_shared<MVUpdateDownloadResult>(release, file, std::string(64, 'a')), std::nullopt);
    ASSERT_EQ(h.alerts.size(), 3u);
    EXPECT_EQ(h.alerts[2].message, "Update package is ready");
    EXPECT_EQ(h.alerts[2].informativeText, "2.0 has been downloaded and verified.\nShow it in the file manager?");
    EXPECT_EQ(h.alerts[2].buttons[0], "Show in File Manager");
    ASSERT_EQ(h.revealed.size(), 1u);
    EXPECT_EQ(h.revealed[0], file);
    // Cancel reveals nothing.
    h.answer = MVAlertSecondButtonReturn;
    // Without a release there is no version to name, so the text falls back on the file name. The
    // count of revealed files stays at 1, from the accepted alert before.
    h.delegate->presentDownloadedUpdateAtURL(file, nullptr);
    EXPECT_EQ(h.alerts.back().informativeText,
        "Morvane-Update.deb has been downloaded and verified.\nShow it in the file manager?");
    EXPECT_EQ(h.revealed.size(), 1u);
}

TEST(MVMainMenu, UpdateErrorsAndTermination)
{
    UpdateHarness h;
    h.launch();
    // Hands back a copy of the newest alert. It relies on each result presented here showing one,
    // as back() on an empty vector is undefined.
    const auto present = [&h](uint64_t availability, std::optional<MVError> error) {
        h.delegate->presentUpdateCheckResult(
            std::make_shared<MVUpdateCheckResult>(availability, "1.0", std::nullopt, nullptr, std::move(error)));
        return h.alerts.back();
    };
    MVError tooOld = MVUpdateManager::errorWithCode(MVUpdateErrorSystemTooOld, "");
    // The error wins over the availability: 0 alone would say the application is up to date. The
    // empty description is replaced by a sentence of its own.
    EXPECT_EQ(present(0, tooOld).message, "System version does not meet the update requirement");
    EXPECT_EQ(h.alerts.back().informativeText, "This system is too old to install the update.");
    // Availability 1 promises an update, but there is no release to offer, so it is reported as a
    // failed fetch instead of an empty offer.
    EXPECT_EQ(present(1, std::nullopt).message, "Unable to fetch update information");
    EXPECT_EQ(
        h.alerts.back().informativeText, "The update server could not be reached right now. Please try again later.");
    EXPECT_EQ(present(2, std::nullopt).informativeText, "Current version 1.0; the latest server version is Unknown.");
    // A failed fetch describes itself with the alert's own title: the sentence is said once, and
    // the explanation takes its place; any other description stands as it is.
    const std::string unreachable = "The update server could not be reached right now. Please try again later.";
    // The first two rows differ in the final full stop alone, so the comparison with the alert's
    // title has to ignore it; the third shares nothing with the title and is kept.
    const std::pair<std::string, std::string> described[] = {
        {"Unable to fetch update information.", unreachable},
        {"Unable to fetch update information", unreachable},
        {"The request timed out.", "The request timed out."},
    };
    for (const auto& [description, informative] : described) {
        const MVCommandSheet alert = present(0, MVUpdateManager::errorWithCode(1, description));
        EXPECT_EQ(alert.message, "Unable to fetch update information");
        EXPECT_EQ(alert.informativeText, informative) << description;
    }

    h.delegate->checkForUpdates();
    ASSERT_EQ(h.checks.size(), 1u);
    h.delegate->requestTermination();
    // Taken after the termination request, so that whatever alerts came before do not count
    // against the late result.
    const size_t shown = h.alerts.size();
    h.checks[0](std::make_shared<MVUpdateCheckResult>(0, "1.0", std::nullopt, nullptr, std::nullopt));
    EXPECT_EQ(h.alerts.size(), shown); // a late result shows nothing
    EXPECT_FALSE(h.delegate->updateCheckInProgress());
    // The progress flag is clear by now, so this request is refused because of the termination and
    // not because a check is running.
    h.delegate->checkForUpdates();
    EXPECT_EQ(h.checks.size(), 1u);
    h.delegate->openAboutPanel();
    // Null shows that the panel was never created, not merely left hidden; the settings window
    // below is held to the same rule.
    EXPECT_EQ(h.delegate->aboutPanel(), nullptr);
    h.delegate->openPreferencesWindow();
    EXPECT_EQ(h.delegate->settingsWindowController(), nullptr);
}

// The file manager on a private bus

class MVFakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    std::vector<QStringList> shown;

public slots:
    // The slot is the bus method itself: its name and its two arguments, a string list and a
    // string, form the signature the caller uses, so neither may change. The second argument is
    // not needed for the checks and is dropped.
    void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

TEST(MVMainMenu, RevealAsksTheFileManagerOnAPrivateBus)
{
    if (!MVTest::haveProgram("dbus-run-session")) {
        GTEST_SKIP() << "dbus-run-session is not installed";
    }
    // The test runs its own executable again on a fresh session bus. The DISABLED_ prefix keeps
    // the inner test out of ordinary runs, where it would claim the file manager's name on the
    // user's own bus; the flag and the filter let just that test run in the child.
    const MVTest::ProcessResult child
        = MVTest::runProcess(MVTest::privateSessionBusCommand({MVTest::currentExecutablePath().string(),
            "--gtest_also_run_disabled_tests", "--gtest_filter=MVMainMenu.DISABLED_RevealOnTheBus"}));
    MVTest::expectOneTestPassed(child);
}

TEST(MVMainMenu, DISABLED_RevealOnTheBus)
{
    MVTest::appTestApplication();
    // Opens a named connection of its own, apart from QDBusConnection::sessionBus(), for the fake
    // service.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager");
    ASSERT_TRUE(service.isConnected());
    MVFakeFileManager manager;
    // The object is registered before the service name, so a call sent as soon as the name appears
    // already finds it.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-reveal");
    const fs::path file = folder / "Morvane Update.deb";
    // Were it run, this file would leave a mark.
    MVTest::writeFileText(file, "#!/bin/sh\ntouch " + (folder / "ran").string() + "\n");
    // The execute bit is set so that an attempt to run the file would succeed and be noticed.
    fs::permissions(file, fs::perms::owner_all);
    std::optional<bool> answered;
    MVRevealFileInFileManager(MVURL::fileURLWithPath(file.string()), [&](bool shown) { answered = shown; });
    // Waiting must keep the event loop turning, because the fake manager's slot runs on this same
    // thread. The optional tells no answer yet from an answer of false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
    EXPECT_TRUE(*answered);
    ASSERT_EQ(manager.shown.size(), 1u);
    // A URI with its space encoded, as file managers expect.
    EXPECT_EQ(manager.shown[0],
        QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(manager.shown[0][0].startsWith("file:///"));
    EXPECT_TRUE(manager.shown[0][0].endsWith("/Morvane%20Update.deb"));
    EXPECT_FALSE(fs::exists(folder / "ran"));
}

// Updates from a local HTTPS server

TEST(MVMainMenu, UpdatesFromALocalServer)
{
    MVTest::HTTPSServer server;
    if (!server.started()) {
        GTEST_SKIP() << "no HTTPS test server (python3 and openssl are needed)";
    }
    Harness h;
    h.launch();
    MVUpdateTransferSettings settings;
    // The server's certificate comes from the test's own authority, so transfers have to be told
    // to accept it. The setting is shared by the process and is put back at the end.
    settings.certificateAuthorityFile = server.certificateFile();
    MVUpdateManager::setTransferSettings(settings);
    MVAppUserDefaults().setObject(MVUpdatePrimaryServerURLDefaultsKey, server.baseURL());
    const std::string digestOfABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The version is set so high that the running application is older and the offer is made.
    // Without a build or a size, the text goes from the version straight to the notes.
    const nlohmann::json document
        = {{"app", "Morvane"}, {"version", "999.0"}, {"minMacOS", "12.0"}, {"sha256", digestOfABC},
            {"downloadUrl", server.baseURL() + "/Morvane.deb"}, {"releaseNotes", {"Faster", "Safer"}}};
    server.setRoute("/updates/latest.json", MVTest::HTTPSRoute::answer(200, document.dump()));
    // One letter off the "abc" that the digest belongs to: the length is right, so the digest
    // alone can reject the package.
    server.setRoute("/Morvane.deb", MVTest::HTTPSRoute::answer(200, "abd"));

    std::vector<MVCommandSheet> alerts;
    std::vector<MVURL> revealed;
    // Just the alert and the reveal are replaced; checking and downloading stay real and go to the
    // local server.
    MVAppDelegate::UpdateServices services;
    services.runModalAlert = [&alerts](const MVCommandSheet& alert) {
        alerts.push_back(alert);
        return MVAlertFirstButtonReturn;
    };
    services.revealFile = [&revealed](const MVURL& url) { revealed.push_back(url); };
    h.delegate->setUpdateServices(services);
    // Waits for both flags because the accepted offer leads straight from the check into a
    // download. The queue is drained inside the condition so that completions posted to it can run
    // and clear the flags.
    const auto settle = [&] {
        return QTest::qWaitFor(
            [&] {
                MVDrainMainQueue();
                return !h.delegate->updateCheckInProgress() && !h.delegate->updateDownloadInProgress();
            },
            20000);
    };

    // Two quick checks ask the server once; the offer is taken and the package fails its digest.
    h.delegate->checkForUpdates();
    h.delegate->checkForUpdates();
    ASSERT_TRUE(settle());
    size_t metadataRequests = 0;
    for (const auto& request : server.requests()) {
        // The comparison adds 1 or 0. Counting by path is needed because the package is fetched
        // from the same server.
        metadataRequests += request.path == "/updates/latest.json";
    }
    EXPECT_EQ(metadataRequests, 1u);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Update available");
    // Searched for instead of compared whole, as the text before it names the running version,
    // which this test does not fix.
    EXPECT_NE(alerts[0].informativeText.find("Latest version 999.0\n\n\n\n• Faster\n• Safer"), std::string::npos)
        << alerts[0].informativeText;
    EXPECT_EQ(alerts[1].message, "Update package verification failed");
    EXPECT_TRUE(revealed.empty());

    // The right bytes: shown in the file manager, never run.
    server.setRoute("/Morvane.deb", MVTest::HTTPSRoute::answer(200, "abc"));
    h.delegate->checkForUpdates();
    ASSERT_TRUE(settle());
    // Two alerts from the rejected round and two from this one: the offer at index 2 and the
    // finished package at index 3.
    ASSERT_EQ(alerts.size(), 4u);
    EXPECT_EQ(alerts[3].message, "Update package is ready");
    ASSERT_EQ(revealed.size(), 1u);
    const fs::path package = revealed[0].path();
    EXPECT_EQ(MVTest::readFileBytes(package), (std::vector<uint8_t>{'a', 'b', 'c'}));
    // The downloaded package must not carry the owner's execute bit, so it cannot be started
    // directly from where it was saved.
    EXPECT_EQ(fs::status(package).permissions() & fs::perms::owner_exec, fs::perms::none);

    // Both settings outlive this test; left in place, later checks would ask a server that has
    // stopped and use its certificate file.
    MVAppUserDefaults().removeObject(MVUpdatePrimaryServerURLDefaultsKey);
    MVUpdateManager::setTransferSettings(MVUpdateTransferSettings());
}

#include "MVMainMenuTest.moc"
