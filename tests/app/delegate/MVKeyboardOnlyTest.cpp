// The main window used from the keyboard alone (offscreen, the delegate and the window in one
// process, Qt Test sending the key presses where the system would): the keys of an open menu
// stay in the menus and Left and Right walk the bar; F10 and Alt with a title's letter open the
// bar in every language; Shift+F10 and the Menu key open a list's context menu at its row;
// Delete asks to remove the selected tracks; Tab walks every part of the window a mouse user
// clicks; every key has one owner.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <map>
#include <set>

#include "app/MVAppDelegateTestOptions.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/delegate/MVMainMenu.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "foundation/MVLocalization.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVKeyboardFocusRing.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace {

// Each test builds one of these: a whole application on a temporary folder, with its main window
// shown and made active. Tests send keys through press, which picks the receiver as the system
// would, and then poll with waitFor, because menus, focus and playback settle through the event
// loop and the main queue. Confirmation sheets are collected in a list instead of being shown. The
// destructor puts back the volume and sets a fixed language, since stored preferences outlive the
// fixture.
struct KeyboardFixture {
    explicit KeyboardFixture(int64_t language = MVAppLanguageEnglish)
    {
        MVTest::appTestApplication();
        // The language is stored before the delegate launches, so the menu bar is built with
        // titles in that language.
        MVSetStoredAppLanguage(language);
        folder = MVTest::makeTemporaryDirectory("morvane-keyboard-only");
        MVAppDelegateOptions options = MVTest::quietDelegateOptions(folder);
        delegate = std::make_unique<MVAppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        // No sheet appears on screen: the request and its completion are kept, and nothing is
        // answered until a test calls the completion itself.
        c().presenters().commands.setCommandSheetPresenter(
            [this](QWidget*, const MVCommandSheet& sheet, MVCommandSheetCompletion completion) {
                sheets.push_back({sheet, std::move(completion)});
            });
        // Offscreen the application is never active by itself: the dispatch asks these.
        c().presenters().commands.setShortcutWindowStateProviders([] { return true; }, [this] { return c().window(); });
        initialVolume = c().player()->volume();
        QWidget* window = c().window();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        MVDrainMainQueue();
    }
    ~KeyboardFixture()
    {
        // Closing a submenu can leave its parent menu as the active popup, so this repeats until
        // none is left.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        // A muted volume is stored for the next launch: the tests after this one start as before.
        c().player()->setVolumeLevel(initialVolume);
        // The player belongs to the delegate's window controller, so the volume is restored before
        // this line. The drain afterwards runs what the teardown queued, so that it does not land
        // in the next test.
        delegate.reset();
        MVDrainMainQueue();
        // This is a fixed value, not the language found at the start: whatever a test chose, the
        // next one begins with Simplified Chinese stored.
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    MVMainWindowController& c() { return *delegate->mainWindowController(); }
    QMenuBar* bar() { return delegate->mainMenuBar(); }
    QMenu* menu(int index) { return bar()->actions().at(index)->menu(); }
    MVMainWindowTransportShuttle& shuttle() { return c().presenters().shuttle; }
    // The key goes where the system sends it: the open menu, else the focused widget.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // An open popup comes first even though the focus widget may still be the list behind it.
        // Without this order a key meant for a menu would be sent to the window.
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr) {
            target
                = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : QApplication::activeWindow();
        }
        // A failed assertion here leaves only this function, so the calling test goes on to its
        // own checks.
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    static bool waitFor(const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 5000); }

    // Tracks in the shown playlist (the Temporary one), the list focused on `row`.
    QTableView* tracksFocusedOnRow(int count, int row)
    {
        std::vector<std::string> names;
        for (int index = 0; index < count; ++index) {
            // Counting from 10 keeps the numbers at two digits for up to 90 tracks, so sorting by
            // name gives the same order as the index: track-10, track-11, track-12.
            const std::filesystem::path path = folder / ("track-" + std::to_string(10 + index) + ".wav");
            // 4410 mono samples at 44100 per second make a tenth of a second of sound.
            MVTest::writeWavFile(path, std::vector<float>(4410, 0.1f), 1, 44100, false);
            names.push_back(path.string());
        }
        delegate->openFiles(names, "/");
        QTableView* table = c().presenters().trackList.trackTable();
        // The count must match exactly, which works because the fixture starts with a fresh
        // folder. A second call on the same fixture would have to allow for the rows already
        // there.
        EXPECT_TRUE(MVWaitForDrainingMainQueue([&] { return table->model()->rowCount() == count; }, 20000));
        table->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == table; }));
        // This sets the current row and the selection together. The context menu test depends on
        // the current row, while removal works on the selected rows.
        table->selectionModel()->setCurrentIndex(
            table->model()->index(row, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        MVDrainMainQueue();
        return table;
    }
    // Finds an item by the action number stored on it, so the lookup does not depend on the
    // language. Only the menu's own items are searched, not those of its submenus, and null means
    // there is no match.
    QAction* itemOf(QMenu* menu, MVMenuAction action)
    {
        for (QAction* item : menu->actions()) {
            if (item->property(MVMenuActionPropertyName).toInt() == static_cast<int>(action)) {
                return item;
            }
        }
        return nullptr;
    }

    struct Sheet {
        MVCommandSheet sheet;
        MVCommandSheetCompletion completion;
    };
    std::filesystem::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
    // Requests stand in the order they were made. Tests clear the list before a key or command so
    // that a count of one belongs to that step.
    std::vector<Sheet> sheets;
    float initialVolume = 1.0f;
};

} // namespace

TEST(MVKeyboardOnly, ArrowsInAMenuOpenedWithTheMouseWalkTheBarAndNeverJump)
{
    KeyboardFixture f;
    ASSERT_NE(f.bar(), nullptr);
    ASSERT_EQ(f.bar()->window(), f.c().window());
    const QList<QAction*> titles = f.bar()->actions();
    // The test opens the title at index 1 and moves right to index 2, so the bar needs at least
    // three.
    ASSERT_GE(titles.size(), 3);
    QTest::mouseClick(f.bar(), Qt::LeftButton, {}, f.bar()->actionGeometry(titles[1]).center());
    ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == f.menu(1); }));

    f.press(Qt::Key_Right);
    EXPECT_TRUE(f.shuttle().pendingDirectionalTransportCommandIdentifier().empty()) << "Right in a menu jumps";
    EXPECT_FALSE(f.shuttle().isVideoShuttleActive());
    EXPECT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == f.menu(2); }))
        << "Right opens the next menu of the bar";
    f.press(Qt::Key_Left);
    EXPECT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == f.menu(1); }));
    EXPECT_TRUE(f.shuttle().pendingDirectionalTransportCommandIdentifier().empty()) << "Left in a menu jumps";
    f.press(Qt::Key_Escape);
}

TEST(MVKeyboardOnly, KeysInAContextMenuNeverReachTheJumpKeys)
{
    KeyboardFixture f;
    QMenu popup(f.c().window());
    popup.addAction("One");
    popup.addAction("Two");
    popup.popup(f.c().window()->mapToGlobal(QPoint(200, 200)));
    ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == &popup; }));
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
        f.press(key);
        EXPECT_TRUE(f.shuttle().pendingDirectionalTransportCommandIdentifier().empty()) << "key " << key;
    }
    popup.close();
    // Closed, the arrows are the jump keys again.
    ASSERT_TRUE(f.waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    // Press and release are sent apart, because the pending jump has to be read while the key is
    // still down.
    QTest::keyPress(f.c().window(), Qt::Key_Right);
    EXPECT_EQ(f.shuttle().pendingDirectionalTransportCommandIdentifier(), "transport.forwardJump");
    QTest::keyRelease(f.c().window(), Qt::Key_Right);
}

// A focused slider takes its own arrows (and Home, End, the page keys): they move the slider
// and start no jump; with the focus back on the list Left and Right are the jump keys again.
TEST(MVKeyboardOnly, AFocusedSliderTakesItsOwnArrowKeys)
{
    KeyboardFixture f;
    QTableView* table = f.tracksFocusedOnRow(2, 0);
    const MVMainWindowControlPanelViews& panel = f.c().presenters().controlPanel.controlPanelViews();
    struct Case {
        const char* name;
        QSlider* slider;
    };
    // The gain slider moves once its lock is open.
    ASSERT_NE(panel.gainLockButton, nullptr);
    // Remembered so that the end of the test locks the slider again only if it was locked at the
    // start.
    const bool wasLocked = !panel.gainSlider->isEnabled();
    if (wasLocked) {
        panel.gainLockButton->click();
    }
    ASSERT_TRUE(f.waitFor([&] { return panel.gainSlider->isEnabled(); }));
    for (const Case& c : {Case{"volume", panel.volumeSlider.data()}, Case{"gain", panel.gainSlider.data()}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.slider, nullptr);
        c.slider->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(f.waitFor([&] { return QApplication::focusWidget() == c.slider; }));
        // Starting from the middle leaves room to move both ways; at an end, one key of each pair
        // could not change the value.
        c.slider->setValue((c.slider->minimum() + c.slider->maximum()) / 2);
        struct Step {
            Qt::Key key;
            int direction; // +1 up, -1 down, 2 to the maximum, -2 to the minimum
        };
        // The first six keys come in opposite pairs, so the slider stays near the middle. End and
        // Home come last because they drive it to its limits.
        for (const Step step :
            {Step{Qt::Key_Right, 1}, Step{Qt::Key_Left, -1}, Step{Qt::Key_Up, 1}, Step{Qt::Key_Down, -1},
                Step{Qt::Key_PageUp, 1}, Step{Qt::Key_PageDown, -1}, Step{Qt::Key_End, 2}, Step{Qt::Key_Home, -2}}) {
            SCOPED_TRACE(step.key);
            // Taken anew for every key, so each step is compared with where the previous key left
            // the slider, not with the middle.
            const int before = c.slider->value();
            QTest::keyPress(c.slider, step.key);
            EXPECT_TRUE(f.shuttle().pendingDirectionalTransportCommandIdentifier().empty()) << "the key started a jump";
            QTest::keyRelease(c.slider, step.key);
            EXPECT_TRUE(f.shuttle().pendingDirectionalTransportCommandIdentifier().empty());
            EXPECT_FALSE(f.shuttle().isVideoShuttleActive());
            const int after = c.slider->value();
            // A slider drawn from the right (right to left) still moves.
            if (step.direction == 2) {
                EXPECT_TRUE(after == c.slider->maximum() || after == c.slider->minimum()) << after;
            } else if (step.direction == -2) {
                EXPECT_TRUE(after == c.slider->maximum() || after == c.slider->minimum()) << after;
            } else {
                // Only a change is asked for, not its direction, as a mirrored slider may answer
                // Right with a lower value. The +1 and -1 of the steps are therefore treated
                // alike.
                EXPECT_NE(after, before) << "the slider did not move";
            }
        }
    }
    // Back in the list, Right is the jump key.
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(f.waitFor([&] { return QApplication::focusWidget() == table; }));
    QTest::keyPress(table, Qt::Key_Right);
    EXPECT_EQ(f.shuttle().pendingDirectionalTransportCommandIdentifier(), "transport.forwardJump");
    QTest::keyRelease(table, Qt::Key_Right);
    // The stored lock as the tests after this one expect it.
    if (wasLocked) {
        panel.gainLockButton->click();
    }
}

TEST(MVKeyboardOnly, FTenOpensTheFirstMenuAndACommandRunsFromTheKeyboardAlone)
{
    KeyboardFixture f;
    // A known volume above zero, so that reading exactly 0 later can only mean that Mute ran.
    f.c().player()->setVolumeLevel(0.6f);
    f.c().window()->setFocus();
    f.press(Qt::Key_F10);
    ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == f.menu(0); })) << "F10 opens no menu";
    EXPECT_NE(f.menu(0)->activeAction(), nullptr) << "the first item is ready for Return";
    // Left round the bar's end to Playback (Window, View, Audio, Playlist, Playback), Down to
    // Mute, Return.
    for (int step = 0; step < 5; ++step) {
        // Five steps from index 0 end at index 3 on a bar of eight titles: 0, 7, 6, 5, 4, 3.
        // Adding or moving a title changes this count.
        f.press(Qt::Key_Left);
    }
    ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == f.menu(3); }));
    QAction* mute = f.itemOf(f.menu(3), MVMenuAction::ToggleMute);
    ASSERT_NE(mute, nullptr);
    // Walks down until Mute is highlighted, without relying on its position. The limit of 20 turns
    // an item that cannot be reached into a failed assertion below instead of an endless loop.
    for (int step = 0; step < 20 && f.menu(3)->activeAction() != mute; ++step) {
        f.press(Qt::Key_Down);
    }
    ASSERT_EQ(f.menu(3)->activeAction(), mute);
    f.press(Qt::Key_Return);
    EXPECT_TRUE(f.waitFor([&] { return f.c().player()->volume() == 0.0f; })) << "Mute did not run";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Unmuted again: the mute is stored for the next launch.
    f.c().presenters().commands.performMenuAction(MVMenuAction::ToggleMute);
    EXPECT_TRUE(f.waitFor([&] { return f.c().player()->volume() > 0.0f; }));
}

TEST(MVKeyboardOnly, AltWithATitlesLetterOpensItsMenuInEveryLanguage)
{
    for (const int64_t language : {MVAppLanguageEnglish, MVAppLanguageSimplifiedChinese, MVAppLanguageJapanese,
             MVAppLanguageFrench, MVAppLanguageRussian}) {
        // A new fixture for each language, destroyed at the end of the pass, so every bar is built
        // from its own stored language.
        KeyboardFixture f(language);
        SCOPED_TRACE(MVDisplayNameForAppLanguage(language));
        std::set<QString> letters;
        for (QAction* title : f.bar()->actions()) {
            // The sequence is read from the ampersand in the title and is empty when there is
            // none. File written with a marked F gives Alt+F.
            const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
            EXPECT_FALSE(mnemonic.isEmpty()) << title->text().toStdString() << " has no mnemonic";
            // The insert reports false when the same sequence is already in the set, which is how
            // two titles sharing a letter are caught.
            EXPECT_TRUE(letters.insert(mnemonic.toString()).second)
                << "two titles share " << mnemonic.toString().toStdString();
        }
        // Alt+F is File's wherever the title shows the Latin letter or is written in CJK.
        if (language == MVAppLanguageEnglish || language == MVAppLanguageSimplifiedChinese
            || language == MVAppLanguageJapanese) {
            f.c().window()->setFocus();
            f.press(Qt::Key_F, Qt::AltModifier);
            EXPECT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == f.menu(1); }))
                << "Alt+F opens no menu";
            f.press(Qt::Key_Escape);
        }
    }
}

TEST(MVKeyboardOnly, ALoneAltFocusesTheBarWhereTheStyleAllowsIt)
{
    KeyboardFixture f;
    // Whether Alt alone moves to the bar is the style's choice, so the test is skipped where the
    // style says no.
    if (!f.bar()->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, f.bar())) {
        GTEST_SKIP() << "the style does not navigate the bar with Alt";
    }
    f.c().window()->setFocus();
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : f.c().window();
    // No other key comes between press and release, which is what makes it a lone Alt. The release
    // carries no modifier because Alt is already up by then.
    QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(target, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(f.waitFor([&] { return QApplication::focusWidget() == f.bar(); }));
}

TEST(MVKeyboardOnly, MenuTitleMnemonics)
{
    struct Case {
        const char* title;
        char preferred;
        const char* expected;
    };
    // Three outcomes are covered. A title that contains the preferred letter gets the marker in
    // front of it, accented capitals included. A Chinese, Japanese or Korean title gets the Latin
    // letter added in brackets. A Cyrillic title uses a letter of its own. In the last row the
    // title's own ampersand is doubled and the marker follows, so R, two ampersands, one ampersand
    // and B make the expected text.
    const Case cases[] = {
        {"File", 'F', "&File"},
        {"文件", 'F', "文件(&F)"},
        {"ファイル", 'F', "ファイル(&F)"},
        {"파일", 'F', "파일(&F)"},
        {"Fichier", 'F', "&Fichier"},
        {"Édition", 'E', "&Édition"},
        {"Файл", 'F', "&Файл"},
        {"R&B", 'B', "R&&&B"},
    };
    for (const Case& row : cases) {
        // Empty for every row, so letters taken by one case do not affect the next.
        std::u32string used;
        EXPECT_EQ(MVMenuTitleWithMnemonic(row.title, row.preferred, used).toStdString(), row.expected) << row.title;
    }
    // A letter another title took is passed over.
    std::u32string used;
    // From here one set is shared by the four calls, and their order matters: this one takes P.
    EXPECT_EQ(MVMenuTitleWithMnemonic("Playback", 'P', used).toStdString(), "&Playback");
    EXPECT_EQ(MVMenuTitleWithMnemonic("Lecture", 'P', used).toStdString(), "&Lecture");
    // L went to the title before, so the marker moves on to the next free letter, i.
    EXPECT_EQ(MVMenuTitleWithMnemonic("Liste", 'L', used).toStdString(), "L&iste");
    // P is taken and the title has no Latin letter to fall back on, so it comes back without a
    // mnemonic.
    EXPECT_EQ(MVMenuTitleWithMnemonic("播放", 'P', used).toStdString(), "播放");
}

TEST(MVKeyboardOnly, ShiftFTenAndTheMenuKeyOpenTheListsContextMenuAtTheCurrentRow)
{
    KeyboardFixture f;
    // Row 3 of six is neither the first nor the last, so a menu that ignored the current row and
    // opened at either end would be noticed.
    QTableView* table = f.tracksFocusedOnRow(6, 3);
    QMenu* menu = f.c().presenters().contextMenus.trackContextMenu();
    auto* list = qobject_cast<MVContextMenuTableView*>(table);
    ASSERT_NE(list, nullptr);
    for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}}) {
        f.press(key, modifiers);
        ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == menu; })) << "key " << key;
        EXPECT_EQ(list->selectionCoordinator().lastContextMenuRow(), 3);
        const QRect row = table->visualRect(table->model()->index(3, 1));
        // The menu's corner is in screen coordinates and the row's rectangle in those of the
        // viewport, so the corner is converted before they are compared.
        const QPoint at = table->viewport()->mapFromGlobal(menu->geometry().topLeft());
        // One row height of tolerance: a row 24 pixels high with its bottom at 95 accepts a menu
        // top from 71 to 119.
        EXPECT_NEAR(at.y(), row.bottom(), row.height()) << "the menu opens at the row";
        menu->close();
        ASSERT_TRUE(f.waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

TEST(MVKeyboardOnly, DeleteAndBackspaceInTheTrackListAskToRemoveTheSelectedTracks)
{
    KeyboardFixture f;
    QTableView* table = f.tracksFocusedOnRow(4, 1);
    // Both keys only ask. Clearing the list on the second pass drops the request made by Delete
    // unanswered, so the sheet answered after the loop is the one from Backspace.
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        f.sheets.clear();
        f.press(key);
        ASSERT_EQ(f.sheets.size(), 1u) << "key " << key << " asks nothing";
        // The text is compared in English, the language the fixture stores by default.
        EXPECT_EQ(f.sheets[0].sheet.message, "Remove from Playlist");
    }
    EXPECT_EQ(table->model()->rowCount(), 4) << "nothing goes before the answer";
    // Answering with the first button confirms the removal. One row was selected, so four rows
    // become three.
    f.sheets[0].completion(MVAlertFirstButtonReturn, "");
    EXPECT_TRUE(f.waitFor([&] { return table->model()->rowCount() == 3; }));
}

TEST(MVKeyboardOnly, EditItemsFollowTheFocusedListWhenTheMenuOpensWithTheMouse)
{
    KeyboardFixture f;
    QTableView* table = f.tracksFocusedOnRow(4, 2);
    QMenu* edit = f.menu(2);
    QTest::mouseClick(f.bar(), Qt::LeftButton, {}, f.bar()->actionGeometry(edit->menuAction()).center());
    ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == edit; }));
    EXPECT_TRUE(f.itemOf(edit, MVMenuAction::SelectAll)->isEnabled());
    QAction* remove = f.itemOf(edit, MVMenuAction::Delete);
    EXPECT_TRUE(remove->isEnabled()) << "Delete is greyed with a track selected";
    f.sheets.clear();
    // The request is checked without waiting, so it has to reach the sheet list during this call.
    // It is left unanswered, which keeps the tracks and the selection for the checks that follow.
    remove->trigger();
    edit->close();
    EXPECT_EQ(f.sheets.size(), 1u) << "Edit › Delete asks as Remove Selected Audio does";
    // The focus elsewhere in the window: the items still act on the track list's selection.
    table->clearFocus();
    QTest::mouseClick(f.bar(), Qt::LeftButton, {}, f.bar()->actionGeometry(edit->menuAction()).center());
    ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == edit; }));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(f.itemOf(edit, MVMenuAction::SelectAll)->isEnabled());
    edit->close();
    // Nothing selected: Delete is greyed.
    table->clearSelection();
    QTest::mouseClick(f.bar(), Qt::LeftButton, {}, f.bar()->actionGeometry(edit->menuAction()).center());
    ASSERT_TRUE(f.waitFor([&] { return QApplication::activePopupWidget() == edit; }));
    // The item is looked at while the menu is open, after a new click on the bar, so it shows the
    // state for the selection as it is now.
    EXPECT_FALSE(remove->isEnabled());
    edit->close();
}

// The whole walk read back from the focus, once round: every part a mouse user clicks, in the
// order the window reads, never switching the shown playlist; the ring shows the button reached,
// and Space presses it.
TEST(MVKeyboardOnly, TabWalksTheWindowsPartsWithoutChangingTheShownPlaylist)
{
    KeyboardFixture f;
    QTableView* tracks = f.tracksFocusedOnRow(3, 0);
    QTableView* sidebar = f.c().presenters().sidebar.playlistSidebarTable();
    const MVMainWindowControlPanelViews& panel = f.c().presenters().controlPanel.controlPanelViews();
    // The playlist shown before the walk, compared after every Tab: moving the focus into the
    // sidebar or through it must not select another one.
    const int64_t shown = f.c().presenters().selection.selectedPlaylistIndex();
    sidebar->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(f.waitFor([&] { return QApplication::focusWidget() == sidebar; }));
    std::vector<QWidget*> walk{sidebar};
    std::string described = "sidebar";
    // The walk ends when the focus is back on the sidebar. Sixty steps is only an upper limit, and
    // running into it fails the check after the loop.
    for (int step = 0; step < 60; ++step) {
        f.press(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == sidebar) {
            break;
        }
        described += " → "
            + (now->objectName().isEmpty() ? std::string(now->metaObject()->className())
                                           : now->objectName().toStdString());
        // Meeting any other widget twice means Tab is caught in a smaller circle that leaves out
        // the sidebar.
        ASSERT_EQ(std::count(walk.begin(), walk.end(), now), 0) << "Tab went round early: " << described;
        walk.push_back(now);
        EXPECT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), shown)
            << "Tab switched the shown playlist: " << described;
    }
    EXPECT_EQ(QApplication::focusWidget(), sidebar) << "Tab comes round to the sidebar: " << described;
    // Gives the position in the walk, with the sidebar at 0. A widget that was not met gets the
    // length of the walk, which is one past the last position.
    const auto place = [&](QWidget* part) { return std::find(walk.begin(), walk.end(), part) - walk.begin(); };
    // Compares with the length because that is the position given to a widget the walk did not
    // meet; a null part counts as not reached.
    const auto reached = [&](QWidget* part) { return part != nullptr && place(part) < ptrdiff_t(walk.size()); };
    // The column header comes between the playlists and the tracks (sorting from the keyboard).
    QWidget* header = f.c().presenters().trackList.trackColumnHeaderView();
    EXPECT_EQ(place(header), 1) << "Tab from the sidebar goes to the column header: " << described;
    EXPECT_EQ(place(tracks), 2) << "then to the track list: " << described;
    // The control panel as it reads: analysis, transport, the volume block; every part a click
    // would reach now (a disabled one takes no click, nor Tab).
    const std::vector<QWidget*> panelParts{panel.tempoAnalyzeButton, panel.tempoKeyButton, panel.tempoLoudnessButton,
        panel.previousButton, panel.rewindSeekButton, panel.playPauseButton, panel.forwardSeekButton, panel.nextButton,
        panel.playbackModeButton, panel.volumeMuteButton, panel.volumeSlider, panel.gainLockButton, panel.gainSlider};
    // Each part must come later than the one before it, beginning after the track list. Other
    // widgets may stand between them, since only the order is compared.
    ptrdiff_t previous = place(tracks);
    int clickable = 0;
    for (size_t index = 0; index < panelParts.size(); ++index) {
        QWidget* part = panelParts[index];
        if (part == nullptr || !part->isVisible() || !part->isEnabled()) {
            // A skipped part leaves the previous position as it was, so the order is still checked
            // between the parts on either side of it.
            continue;
        }
        ++clickable;
        ASSERT_TRUE(reached(part)) << part->objectName().toStdString() << " is never reached: " << described;
        EXPECT_LT(previous, place(part)) << part->objectName().toStdString() << " out of order: " << described;
        previous = place(part);
    }
    // Keeps the loop from passing because nearly everything was skipped: of the 13 parts listed,
    // no more than five may be hidden or disabled.
    EXPECT_GE(clickable, 8) << described;
    EXPECT_GT(place(panel.tempoAnalyzeButton), place(tracks));
    // The sidebar's buttons and the search field lead back to the playlists.
    MVTrackSearchTextField* search = f.c().window()->findChild<MVTrackSearchTextField*>();
    // The search field is the last stop before the sidebar, which is also why Shift+Tab from the
    // sidebar has to land on it below.
    EXPECT_EQ(walk.back(), search) << described;
    const MVMainWindowSidebarPanelViews& buttons = f.c().presenters().sidebar.sidebarPanelViews();
    // The casts give the buttons one common type, so that they can stand in a single list.
    for (QWidget* button : {static_cast<QWidget*>(buttons.createPlaylistButton.data()),
             static_cast<QWidget*>(buttons.renamePlaylistButton.data()),
             static_cast<QWidget*>(buttons.deletePlaylistButton.data()),
             static_cast<QWidget*>(buttons.addTracksButton.data())}) {
        if (button != nullptr && button->isVisible() && button->isEnabled()) {
            EXPECT_TRUE(reached(button)) << button->accessibleName().toStdString() << ": " << described;
        }
    }
    // Every utility button shown is reached.
    for (QAbstractButton* utility : panel.utilityButtonsGridView->findChildren<QAbstractButton*>()) {
        if (utility->isVisible() && utility->isEnabled()) {
            EXPECT_TRUE(reached(utility)) << utility->objectName().toStdString() << ": " << described;
        }
    }

    // Shift+Tab goes back.
    f.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), search) << "Shift+Tab goes back";

    // To the play button: the ring is round it, and Space plays.
    while (QApplication::focusWidget() != panel.playPauseButton && QApplication::focusWidget() != nullptr) {
        // Goes on from the search field, past the sidebar and through the same circle, until the
        // play button has the focus.
        f.press(Qt::Key_Tab);
    }
    auto* ring = f.c().window()->findChild<MVKeyboardFocusRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->ringedControl(), panel.playPauseButton.data()) << "no ring round the focused button";
    // The button's rectangle is expressed in window coordinates so that it can be compared with
    // the ring's geometry.
    const QRect button(panel.playPauseButton->mapTo(f.c().window(), QPoint(0, 0)), panel.playPauseButton->size());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(button)) << "the ring is not round the button";
    // With 8 pixels to spare, about 4 on each side, a ring drawn round a whole group of buttons
    // would fail.
    EXPECT_LE(ring->width(), button.width() + 8);
    f.press(Qt::Key_Space);
    EXPECT_TRUE(f.waitFor([&] { return f.c().player()->state() == MVAudioPlayerStatePlaying; }))
        << "Space on the play button does not play";
    // Starting playback must leave the focus where it was, so that a second Space would reach the
    // same button.
    EXPECT_EQ(QApplication::focusWidget(), panel.playPauseButton.data());
    // A click elsewhere takes the ring away.
    QTest::mouseClick(
        tracks->viewport(), Qt::LeftButton, {}, tracks->visualRect(tracks->model()->index(1, 1)).center());
    // The click lands on a track row rather than on a control, and the ring has to let go of the
    // play button.
    EXPECT_TRUE(f.waitFor([&] { return ring->ringedControl() == nullptr; }));
}

TEST(MVKeyboardOnly, EveryKeyHasOneOwnerAndFiresOnce)
{
    KeyboardFixture f;
    std::map<QString, std::vector<QAction*>> owners;
    std::set<QAction*> seen;
    QList<QAction*> actions = f.bar()->findChildren<QAction*>();
    // The bar is inside this window, so the recursive search finds many of the same actions again.
    for (QAction* action : f.c().window()->findChildren<QAction*>()) {
        actions.push_back(action);
    }
    for (QAction* action : actions) {
        // Without this check an action found both through the bar and through the window would
        // look like two owners of its key.
        if (!seen.insert(action).second) {
            continue;
        }
        for (const QKeySequence& key : action->shortcuts()) {
            if (!key.isEmpty()) {
                // An action with several shortcuts is entered under each of them, so alternative
                // keys are checked for clashes as well.
                owners[key.toString()].push_back(action);
            }
        }
    }
    // With no shortcuts found, the loop below would pass without checking anything.
    ASSERT_FALSE(owners.empty());
    for (const auto& [key, actionsOfKey] : owners) {
        EXPECT_EQ(actionsOfKey.size(), 1u) << key.toStdString() << " has " << actionsOfKey.size() << " owners";
    }
    // With the bar holding the keyboard, Ctrl+, opens Settings (it was an ambiguous overload).
    f.bar()->setFocus(Qt::MenuBarFocusReason);
    ASSERT_TRUE(f.waitFor([&] { return QApplication::focusWidget() == f.bar(); }));
    // Its arrows are its own, not the items' jump keys.
    f.press(Qt::Key_Right);
    EXPECT_TRUE(f.shuttle().pendingDirectionalTransportCommandIdentifier().empty()) << "Right on the bar jumps";
    // The focus is set on the bar once more, so the next key starts from there whatever Right did
    // to it.
    f.bar()->setFocus(Qt::MenuBarFocusReason);
    f.press(Qt::Key_Comma, Qt::ControlModifier);
    // The condition is polled, so it has to cope with there being no settings controller yet
    // before it asks for the window.
    EXPECT_TRUE(f.waitFor([&] {
        return f.delegate->settingsWindowController() != nullptr
            && f.delegate->settingsWindowController()->window()->isVisible();
    }));
}
