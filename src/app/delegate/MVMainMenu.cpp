/*
 * Describes the menu bar as plain data and turns that data into Qt menus. MVMainMenuSpecification
 * makes the tree of items with localized titles; MVBuildMainMenuBar walks it, gives each top title
 * a mnemonic, and makes the actions with the keys that MVMenuKeyEquivalentForItem finds. Opening a
 * menu and choosing an item both end in the one target handler, which gets the item's action and
 * represented object and must outlive the bar. The lookups at the end work without a bar: one
 * lists the fixed keys, the other maps a shortcut command to its action.
 */
#include "app/delegate/MVMainMenu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <functional>
#include <map>

#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStringFormat.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"
#include "ui/controls/MVKeyEventConversion.h"

namespace {

using Item = MVMainMenuItemSpec;
using Action = MVMenuAction;
using Target = MVMenuTarget;

Item separator()
{
    Item item;
    item.separator = true;
    return item;
}

// The identifier does two jobs. It finds the command's current key, and as the represented object
// it forms, with the action, the identity under which buildMenu shares one QAction between menus.
Item command(std::string title, Action action, const std::string& identifier, Target target = Target::Controller)
{
    Item item;
    item.title = std::move(title);
    item.action = action;
    item.target = target;
    item.shortcutCommandIdentifier = identifier;
    item.representedObject = identifier;
    return item;
}

// For items whose key is not one of the user's shortcut commands; an empty key with mask 0 shows
// none. The represented object stays empty, so two such items with the same action would become
// one unless the caller sets it.
Item fixed(std::string title, Action action, std::string key, uint64_t mask, Target target)
{
    Item item;
    item.title = std::move(title);
    item.action = action;
    item.target = target;
    item.fixedKeyEquivalent = std::move(key);
    item.fixedModifierMask = mask;
    return item;
}

std::string pair(const char* chinese, const char* english)
{
    return MVLocalizedPair(chinese, english);
}

// A title shown as it stands: '&' is no mnemonic here.
QString menuText(const std::string& text)
{
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Asks the handler again about the items of a menu that is about to open, submenus included, so
// their state is fresh at that moment.
void validateMenu(QMenu* menu, MVMainMenuTargetHandler& handler)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        // The action that opens a submenu lacks the property buildMenu sets on real items. That
        // tells the two apart, and the handler is asked only about the entries inside.
        if (action->menu() != nullptr && !action->property(MVMenuActionPropertyName).isValid()) {
            validateMenu(action->menu(), handler);
            continue;
        }
        const auto menuAction = static_cast<MVMenuAction>(action->property(MVMenuActionPropertyName).toInt());
        const std::string represented = action->property(MVMenuRepresentedObjectPropertyName).toString().toStdString();
        // An item the specification disabled stays disabled whatever the handler would say.
        // Checking for updates is the exception: its disabled state came from a check that was
        // running when the menus were specified, so it has to be asked again.
        if (!action->property("mvStaticallyDisabled").toBool() || menuAction == MVMenuAction::CheckForUpdates) {
            std::optional<std::string> title;
            action->setEnabled(handler.validateMenuAction(menuAction, represented, &title));
            // Without a title from the handler the text stays as it is, including one set at an
            // earlier opening. A new title goes through menuText, or an '&' in it would turn into
            // a mnemonic.
            if (title) {
                action->setText(menuText(*title));
            }
        }
    }
}

// The items already made, by action and represented object: a command that stands in two menus
// is one QAction shown in both, so its key has one owner and fires once.
using SharedItems = std::map<std::pair<int, std::string>, QAction*>;

// Calls itself for submenus and passes the same `shared` map down, so a repeated command is found
// at any depth. The connections keep `handler` by reference, so it must live as long as the menu.
QMenu* buildMenu(const QString& title, const std::vector<Item>& items, MVMainMenuTargetHandler& handler,
    QWidget* parent, SharedItems& shared)
{
    auto* menu = new QMenu(title, parent);
    // The mnemonic mark is dropped from the name, so "&File" is found as "File". A title such as
    // "文件(&F)" keeps its letter and becomes "文件(F)".
    menu->setObjectName(QString(title).remove(QLatin1Char('&')));
    for (const Item& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        if (!item.submenu.empty()) {
            // Submenu titles are only escaped; mnemonics are handed out to the titles on the bar.
            QMenu* submenu = buildMenu(menuText(item.title), item.submenu, handler, menu, shared);
            menu->addMenu(submenu);
            continue;
        }
        // The first item with an identity makes the action, and a later one only adds it again,
        // without its own title or enabled state being read. Focus Search, for instance, stands
        // under Edit › Find and under View as one action, and so does Settings… in two menus.
        // Items with no action are not shared, since an equal identity says nothing about them.
        const std::pair<int, std::string> identity{static_cast<int>(item.action), item.representedObject};
        if (const auto found = shared.find(identity); found != shared.end() && item.action != Action::None) {
            menu->addAction(found->second);
            continue;
        }
        auto* action = new QAction(menuText(item.title), menu);
        shared.emplace(identity, action);
        const MVMenuKeyEquivalent key = MVMenuKeyEquivalentForItem(item);
        if (key.shortcut) {
            action->setShortcut(MVKeySequenceForShortcut(*key.shortcut));
        }
        // Shown only: the window's dispatch runs the commands (see the header).
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setProperty(MVMenuActionPropertyName, static_cast<int>(item.action));
        action->setProperty(MVMenuRepresentedObjectPropertyName, QString::fromStdString(item.representedObject));
        action->setProperty("mvShortcutCommandIdentifier", QString::fromStdString(item.shortcutCommandIdentifier));
        // The property lets validateMenu tell this item from one the handler disabled at the last
        // opening, which must be asked about again.
        if (!item.enabled) {
            action->setEnabled(false);
            action->setProperty("mvStaticallyDisabled", true);
        }
        // Action and represented object are copied into the connection, since the specification
        // may be gone by the time an item is chosen. With the menu as context, the connection ends
        // when the menu does.
        QObject::connect(action, &QAction::triggered, menu,
            [&handler, menuAction = item.action, represented = item.representedObject] {
                handler.performMenuAction(menuAction, represented);
            });
        menu->addAction(action);
    }
    // Nothing refreshes the items between openings: until a menu first opens, its items show the
    // state the specification gave them.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &handler] { validateMenu(menu, handler); });
    return menu;
}

// While the bar holds the keyboard (after Alt), its navigation keys and the letters of its
// titles are the bar's: no item's shortcut takes them first (Right would jump, Space play).
class BarKeyboardKeys : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the bar alone, which is why the cast to QWidget holds.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ShortcutOverride to the focused widget before it looks for a shortcut.
        // Accepting it makes the key arrive as an ordinary key press, so the bar can use it.
        // Without focus on the bar the filter stays out of the way.
        if (event->type() != QEvent::ShortcutOverride || !static_cast<QWidget*>(watched)->hasFocus()) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Two modifiers are set aside: the keypad flag that keypad Enter and arrows carry, and
        // Shift, as in Shift+Tab or a capital letter. Ctrl still counts, so Ctrl+O remains a
        // shortcut while the bar has focus.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const bool navigation = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up
            || key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Space || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
            || key->key() == Qt::Key_Escape;
        // Judged by the text the key types and not by its code, so letters of a non-Latin layout
        // count too.
        const bool letter = key->text().size() == 1 && key->text().at(0).isLetterOrNumber();
        if ((modifiers == Qt::NoModifier || modifiers == Qt::AltModifier) && (navigation || letter)) {
            event->accept();
            return true;
        }
        return false;
    }
};

// Titles with a character of these scripts get a Latin letter in brackets. Others, such as
// Cyrillic or Greek ones, find a mnemonic among their own letters.
bool isIdeographicOrSyllabic(QChar::Script script)
{
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana
        || script == QChar::Script_Hangul || script == QChar::Script_Bopomofo;
}

} // namespace

// `used` holds the letters already taken, in lower case, and grows by one with each mnemonic
// given. Pass the same string for all titles of a bar; the order of the calls then decides who
// gets a contested letter. "Playlist" with 'L' preferred becomes "P&laylist".
QString MVMenuTitleWithMnemonic(const std::string& title, char preferred, std::u32string& used)
{
    const QString text = QString::fromStdString(title);
    const QString escaped = menuText(title);
    const auto free = [&used](char32_t letter) { return used.find(letter) == std::u32string::npos; };
    // The cast to unsigned char comes first because char may be signed: the first byte of a
    // non-ASCII process name would otherwise turn into a huge code point.
    const char32_t hint = QChar::toLower(char32_t(static_cast<unsigned char>(preferred)));
    // Whole code points and not UTF-16 units, so that a character stored as a surrogate pair is
    // also judged by its real script.
    const QList<uint> codes = text.toUcs4();
    const bool ideographic = std::any_of(
        codes.begin(), codes.end(), [](uint code) { return isIdeographicOrSyllabic(QChar::script(char32_t(code))); });
    // Titles written without letters a keyboard types ("文件") take the English letter after
    // them, as desktop programs in these languages do: "文件(&F)".
    if (ideographic) {
        // With no preferred letter, or one already taken, the title goes without a mnemonic,
        // because two titles with the same letter would compete for one key.
        if (preferred == 0 || !free(hint)) {
            return escaped;
        }
        used.push_back(hint);
        return escaped + QStringLiteral("(&") + QChar(char16_t(QChar::toUpper(hint))) + QLatin1Char(')');
    }
    // Else the English letter where the title has it, else its first letter no other title took.
    int position = -1;
    // Skipped altogether when there is no preferred letter or it is taken; the search below then
    // chooses.
    for (int index = 0; index < text.size() && hint != 0 && free(hint); ++index) {
        if (text.at(index).toLower().unicode() == hint) {
            position = index;
            break;
        }
    }
    // Runs only if the preferred letter gave nothing, and stops at the first free one. With 'p'
    // taken, "Playback" would become "P&layback".
    for (int index = 0; position < 0 && index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (character.isLetter() && !character.isSurrogate() && free(character.toLower().unicode())) {
            position = index;
        }
    }
    // With every letter taken, or a title without letters, the title is shown plain and `used` is
    // left alone.
    if (position < 0) {
        return escaped;
    }
    used.push_back(text.at(position).toLower().unicode());
    // The halves are escaped apart, so that the single '&' put between them stays a mnemonic mark.
    // "R&B Mix" with its 'M' chosen gives "R&&B &Mix".
    return menuText(text.left(position).toStdString()) + QLatin1Char('&') + menuText(text.mid(position).toStdString());
}

// The titles are put into the current language when this runs, so a change of language needs a new
// specification and a new bar. The result is only data: no QAction is made here.
std::vector<MVMainMenuSpec> MVMainMenuSpecification(const std::string& processName, bool updateBusy)
{
    std::vector<MVMainMenuSpec> menus;
    const auto withName = [&processName](const char* chinese, const char* english) {
        return MVLocalizedFormat(chinese, english, processName);
    };

    // The application menu. Services, Hide, Hide Others and Show All have no meaning on this
    // desktop and are left out.
    Item check = command(pair("检查更新…", "Check for Updates…"), Action::CheckForUpdates,
        MVShortcutCommandCheckForUpdates, Target::Delegate);
    check.enabled = !updateBusy;
    Item about;
    about.title = withName("关于 %@", "About %@");
    about.action = Action::OpenAboutPanel;
    about.target = Target::Delegate;
    Item quit = command(
        withName("退出 %@", "Quit %@"), Action::Terminate, MVShortcutCommandQuitApplication, Target::FirstResponder);
    // The handler gets Quit without a command identifier. The key isn't affected, because it is
    // looked up through shortcutCommandIdentifier, which stays set.
    quit.representedObject.clear();
    menus.push_back({processName,
        {about, separator(),
            command(pair("设置…", "Settings…"), Action::OpenPreferencesWindow, MVShortcutCommandOpenSettings,
                Target::Delegate),
            check, separator(), quit}});

    // New Playlist and Add Audio to Playlist come back in the Playlist menu with the same
    // identity. This menu is built first, so the titles given here are the ones shown in both
    // places; keep them alike.
    menus.push_back({pair("文件", "File"),
        {command(pair("打开…", "Open…"), Action::OpenDocument, MVShortcutCommandOpenFile, Target::Delegate),
            separator(),
            command(
                pair("新建歌单", "New Playlist"), Action::ShowCreatePlaylistDialog, MVShortcutCommandCreatePlaylist),
            command(pair("向歌单加入音频", "Add Audio to Playlist"), Action::AddTracksToSelectedPlaylist,
                MVShortcutCommandAddTracksToPlaylist),
            separator(),
            fixed(pair("关闭窗口", "Close Window"), Action::PerformClose, "w", MVMenuModifierCommand,
                Target::FirstResponder)}});

    Item find;
    find.title = pair("查找", "Find");
    find.submenu
        = {command(pair("聚焦搜索框", "Focus Search"), Action::FocusTrackSearchField, MVShortcutCommandFocusSearch)};
    menus.push_back({pair("编辑", "Edit"),
        {fixed(pair("撤销", "Undo"), Action::Undo, "z", MVMenuModifierCommand, Target::FirstResponder),
            fixed(pair("重做", "Redo"), Action::Redo, "z", MVMenuModifierShift | MVMenuModifierCommand,
                Target::FirstResponder),
            separator(), fixed(pair("剪切", "Cut"), Action::Cut, "x", MVMenuModifierCommand, Target::FirstResponder),
            fixed(pair("复制", "Copy"), Action::Copy, "c", MVMenuModifierCommand, Target::FirstResponder),
            fixed(pair("粘贴", "Paste"), Action::Paste, "v", MVMenuModifierCommand, Target::FirstResponder),
            fixed(pair("删除", "Delete"), Action::Delete, "", 0, Target::FirstResponder),
            fixed(pair("全选", "Select All"), Action::SelectAll, "a", MVMenuModifierCommand, Target::FirstResponder),
            separator(), find}});

    // Titles such as Play and Mute are starting texts, shown until the handler supplies another
    // one when the menu opens.
    menus.push_back({pair("播放", "Playback"),
        {command(pair("播放", "Play"), Action::TogglePlayback, MVShortcutCommandTogglePlayback),
            command(pair("上一首", "Previous Track"), Action::PreviousTrack, MVShortcutCommandPreviousTrack),
            command(pair("下一首", "Next Track"), Action::NextTrack, MVShortcutCommandNextTrack), separator(),
            command(pair("左键后退 / 长按快退", "Left Transport / Hold to Reverse"), Action::RewindTransportJump,
                MVShortcutCommandRewindJump),
            command(pair("右键前进 / 长按快进", "Right Transport / Hold to Forward"), Action::ForwardTransportJump,
                MVShortcutCommandForwardJump),
            command(pair("播放音叉参考音", "Play Tuning Fork"), Action::ToggleTuningForkPlayback,
                MVShortcutCommandToggleTuningFork),
            command(pair("静音", "Mute"), Action::ToggleMute, MVShortcutCommandToggleMute),
            command(pair("解锁增益", "Unlock Gain"), Action::ToggleGainLock, MVShortcutCommandToggleGainLock),
            separator(),
            command(pair("切换歌单播放模式", "Cycle Playlist Playback Mode"), Action::CycleSelectedPlaylistPlaybackMode,
                MVShortcutCommandCyclePlaylistPlaybackMode)}});

    // This item and the next have neither a shortcut command nor a key, so fixed() leaves their
    // represented object empty. It is set by hand to give the handler a name to go by along with
    // the action.
    Item managedToggle = fixed(pair("转为本地托管", "Convert to Managed Library"),
        Action::ToggleSelectedPlaylistManagedState, "", 0, Target::Controller);
    managedToggle.representedObject = "menu.playlist.managedToggle";
    Item managedFolder = fixed(pair("打开托管歌单路径", "Open Managed Playlist Folder"),
        Action::OpenSelectedManagedPlaylistFolder, "", 0, Target::Controller);
    managedFolder.representedObject = "menu.playlist.openManagedFolder";
    menus.push_back({pair("歌单", "Playlist"),
        {command(pair("新建歌单", "New Playlist"), Action::ShowCreatePlaylistDialog, MVShortcutCommandCreatePlaylist),
            command(pair("重命名歌单", "Rename Playlist"), Action::ShowRenamePlaylistDialog,
                MVShortcutCommandRenamePlaylist),
            command(pair("删除歌单", "Delete Playlist"), Action::ConfirmDeleteSelectedPlaylist,
                MVShortcutCommandDeletePlaylist),
            separator(),
            command(pair("向歌单加入音频", "Add Audio to Playlist"), Action::AddTracksToSelectedPlaylist,
                MVShortcutCommandAddTracksToPlaylist),
            separator(), managedToggle, managedFolder}});

    // Kept in a variable of its own because the analysis rows are appended to it before it moves
    // into the list. The separator at its end divides those rows from the commands above.
    MVMainMenuSpec audio{pair("音频", "Audio"),
        {command(pair("打开当前音频位置", "Reveal Selected Audio"), Action::OpenSelectedTrackInFinder,
             MVShortcutCommandRevealSelectedTrack),
            command(pair("从歌单移除当前音频", "Remove Selected Audio"), Action::ConfirmRemoveSelectedTrackFromPlaylist,
                MVShortcutCommandRemoveSelectedTrack),
            command(pair("下一首播放当前音频", "Play Selected Audio Next"), Action::QueueSelectedTrackAsNext,
                MVShortcutCommandQueueSelectedTrackNext),
            separator()}};
    // The analysis kinds' commands, in the kinds' order.
    for (const MVIndexedAnalysisKindCommand& entry : MVAnalysisKindCommandTable()) {
        // MVMenuActionForShortcutCommandIdentifier reads the same table, so one row gives a kind
        // both its menu item and its shortcut's action. The identifier pointer is dereferenced
        // without a test, so each row must have one.
        const MVAnalysisKindCommand& analysis = entry.command;
        audio.items.push_back(command(
            pair(analysis.chineseTitle, analysis.englishTitle), analysis.action, *analysis.shortcutCommandIdentifier));
    }
    menus.push_back(std::move(audio));

    menus.push_back({pair("视图", "View"),
        {command(pair("聚焦搜索框", "Focus Search"), Action::FocusTrackSearchField, MVShortcutCommandFocusSearch),
            separator(),
            command(pair("打开矩阵路由", "Open Matrix Routing"), Action::OpenMultichannelMatrixSettings,
                MVShortcutCommandOpenMatrixRouting),
            command(pair("显示视频窗口", "Show Video Window"), Action::ToggleVideoWindowVisibility,
                MVShortcutCommandToggleVideoWindow),
            command(pair("切换界面主题", "Cycle Interface Theme"), Action::CycleAppearanceMode,
                MVShortcutCommandCycleAppearanceMode)}});

    menus.push_back({pair("窗口", "Window"),
        {fixed(pair("最小化", "Minimize"), Action::PerformMiniaturize, "m", MVMenuModifierCommand,
             Target::FirstResponder),
            fixed(pair("缩放", "Zoom"), Action::PerformZoom, "", 0, Target::FirstResponder), separator(),
            command(pair("设置…", "Settings…"), Action::OpenPreferencesWindow, MVShortcutCommandOpenSettings,
                Target::Delegate),
            separator(),
            fixed(pair("全部置前", "Bring All to Front"), Action::ArrangeInFront, "", 0, Target::Application)}});
    // The letters of the English titles (the application menu takes the process name's first).
    const char kMnemonics[] = {processName.empty() ? 'M' : processName.front(), 'F', 'E', 'P', 'L', 'A', 'V', 'W'};
    // Letters and menus are paired by position: adding, removing or moving a menu means doing the
    // same in kMnemonics. Both lengths are tested, so a mismatch leaves a menu without a letter
    // and doesn't read past the array.
    for (size_t index = 0; index < menus.size() && index < std::size(kMnemonics); ++index) {
        menus[index].mnemonic = kMnemonics[index];
    }
    return menus;
}

// A command's key is asked of the shortcut manager at each call, so it follows the settings of
// that moment, but a bar already built keeps the keys it got. An item with a command identifier
// doesn't fall back to a fixed key: when the command has no shortcut, the result is empty.
MVMenuKeyEquivalent MVMenuKeyEquivalentForItem(const MVMainMenuItemSpec& item)
{
    MVMenuKeyEquivalent key;
    if (!item.shortcutCommandIdentifier.empty()) {
        key.shortcut = MVShortcutManager::sharedManager().shortcutForCommandIdentifier(item.shortcutCommandIdentifier);
        if (key.shortcut) {
            key.keyEquivalent = key.shortcut->menuKeyEquivalent();
            key.modifierMask = key.shortcut->menuKeyEquivalentModifierMask();
            // A shortcut with no menu form is dropped whole, so the shortcut and its text are
            // either both set or both empty for a command.
            if (key.keyEquivalent.empty()) {
                key.shortcut.reset();
                key.modifierMask = 0;
            }
        }
        return key;
    }
    if (!item.fixedKeyEquivalent.empty()) {
        const MVKeyboardShortcut fixed = MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(
            item.fixedKeyEquivalent, item.fixedModifierMask);
        // One key, one command: a key the user's shortcuts give a command (Ctrl+M mutes by
        // default) is that command's alone, and the fixed item shows none.
        if (MVShortcutManager::sharedManager().conflictingCommandIdentifierForShortcut(fixed, std::nullopt)) {
            return key;
        }
        key.keyEquivalent = item.fixedKeyEquivalent;
        key.modifierMask = item.fixedModifierMask;
        key.shortcut = fixed;
    }
    return key;
}

// Pairs each fixed key with the path to its item, such as "File › Close Window". A key is listed
// even while MVMenuKeyEquivalentForItem hides it because a user's shortcut has taken it. Items
// that get their key from a shortcut command are left out.
std::vector<MVReservedShortcut> MVMainMenuReservedShortcuts(const std::vector<MVMainMenuSpec>& menus)
{
    std::vector<MVReservedShortcut> reserved;
    // A std::function, because the lambda has to call itself by name for submenus. Capturing by
    // reference works since it runs only inside this function.
    const std::function<void(const std::string&, const std::vector<Item>&)> collect
        = [&](const std::string& path, const std::vector<Item>& items) {
              for (const Item& item : items) {
                  const std::string title = path + " › " + item.title;
                  if (!item.submenu.empty()) {
                      collect(title, item.submenu);
                  } else if (!item.separator && !item.fixedKeyEquivalent.empty()) {
                      reserved.push_back({MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(
                                              item.fixedKeyEquivalent, item.fixedModifierMask),
                          title});
                  }
              }
          };
    for (const MVMainMenuSpec& menu : menus) {
        collect(menu.title, menu.items);
    }
    return reserved;
}

// An empty or unknown identifier gives None. The settings command gives OpenSettingsWindow here
// but OpenPreferencesWindow in the menus, so a handler that serves both keys and menus has to know
// the two actions.
MVMenuAction MVMenuActionForShortcutCommandIdentifier(const std::string& identifier)
{
    struct Row {
        // The address of the identifier and not a copy: the table is static, so it must point to
        // objects that live as long as the program.
        const std::string* identifier;
        MVMenuAction action;
    };
    // In the order of the shortcut table.
    static const Row kRows[] = {
        {&MVShortcutCommandOpenFile, Action::OpenDocument},
        {&MVShortcutCommandOpenSettings, Action::OpenSettingsWindow},
        {&MVShortcutCommandCheckForUpdates, Action::CheckForUpdates},
        {&MVShortcutCommandQuitApplication, Action::Terminate},
        {&MVShortcutCommandTogglePlayback, Action::TogglePlayback},
        {&MVShortcutCommandPreviousTrack, Action::PreviousTrack},
        {&MVShortcutCommandNextTrack, Action::NextTrack},
        {&MVShortcutCommandRewindJump, Action::RewindTransportJump},
        {&MVShortcutCommandForwardJump, Action::ForwardTransportJump},
        {&MVShortcutCommandToggleTuningFork, Action::ToggleTuningForkPlayback},
        {&MVShortcutCommandCyclePlaylistPlaybackMode, Action::CycleSelectedPlaylistPlaybackMode},
        {&MVShortcutCommandToggleMute, Action::ToggleMute},
        {&MVShortcutCommandToggleGainLock, Action::ToggleGainLock},
        {&MVShortcutCommandCycleAppearanceMode, Action::CycleAppearanceMode},
        {&MVShortcutCommandOpenMatrixRouting, Action::OpenMultichannelMatrixSettings},
        {&MVShortcutCommandToggleVideoWindow, Action::ToggleVideoWindowVisibility},
        {&MVShortcutCommandFocusSearch, Action::FocusTrackSearchField},
        {&MVShortcutCommandCreatePlaylist, Action::ShowCreatePlaylistDialog},
        {&MVShortcutCommandRenamePlaylist, Action::ShowRenamePlaylistDialog},
        {&MVShortcutCommandDeletePlaylist, Action::ConfirmDeleteSelectedPlaylist},
        {&MVShortcutCommandAddTracksToPlaylist, Action::AddTracksToSelectedPlaylist},
        {&MVShortcutCommandRevealSelectedTrack, Action::OpenSelectedTrackInFinder},
        {&MVShortcutCommandRemoveSelectedTrack, Action::ConfirmRemoveSelectedTrackFromPlaylist},
        {&MVShortcutCommandQueueSelectedTrackNext, Action::QueueSelectedTrackAsNext},
    };
    if (identifier.empty()) {
        return Action::None;
    }
    for (const Row& row : kRows) {
        if (*row.identifier == identifier) {
            return row.action;
        }
    }
    // The analysis kinds' commands come last in the shortcut table.
    for (const MVIndexedAnalysisKindCommand& entry : MVAnalysisKindCommandTable()) {
        if (*entry.command.shortcutCommandIdentifier == identifier) {
            return entry.command.action;
        }
    }
    return Action::None;
}

// The caller gets a bar owned by `parent`, and the bar owns its menus. `handler` is not owned,
// only referred to, and must outlive them.
QMenuBar* MVBuildMainMenuBar(
    const std::vector<MVMainMenuSpec>& menus, MVMainMenuTargetHandler& handler, QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The filter is a child of the bar and goes with it.
    bar->installEventFilter(new BarKeyboardKeys(bar));
    // One map and one list of letters serve the whole loop: a command repeated in another menu is
    // found again, and no two titles get the same mnemonic. Both are needed only while the bar is
    // being built.
    SharedItems shared;
    std::u32string used;
    for (const MVMainMenuSpec& spec : menus) {
        bar->addMenu(
            buildMenu(MVMenuTitleWithMnemonic(spec.title, spec.mnemonic, used), spec.items, handler, bar, shared));
    }
    return bar;
}
