// The real main window builds its sidebar and library through the panel builders: the lists
// are the working set's list tables inside smooth scroll views, placed by the header rules;
// the two builders' second runs add nothing; a language change rewrites the panels' texts;
// row drags offered by another program are refused before the lists see them; and the
// text-input warm-up field lives for a moment at start-up.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <limits>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/panels/MVSidebarChromeViews.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVTableListDropSupport.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackListTransition.h"

namespace {

// Gives an item whose URL points at "<title>.wav" inside the folder. No audio file is written at
// that path here, so the length comes from the seconds argument and not from reading a file.
MVPlaylistItemPtr item(const std::filesystem::path& folder, const std::string& title, double seconds)
{
    return MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath((folder / (title + ".wav")).string()), title, seconds, true, std::nullopt);
}

// Builds a real main window controller over a playlist store in a fresh temporary folder. The
// constructor only makes the controller; show() presents the window and waits for the lists, so a
// test can look at the state before, during or after the first presentation.
struct Fixture {
    explicit Fixture(int64_t language = MVAppLanguageEnglish)
    {
        // Qt needs its application object before any widget is made, so this comes before
        // everything else.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The language is stored before the controller exists, so the first texts are already made
        // in the language the test asked for.
        MVSetStoredAppLanguage(language);
        folder = MVTest::makeTemporaryDirectory("morvane-main-panels");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        // The stored order b, a, c with 30, 10 and 20 seconds matches neither the order by title
        // (a, b, c) nor the order by length (a, c, b), in either direction.
        const std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{item(folder, "b", 30), item(folder, "a", 10), item(folder, "c", 20)})};
        // The playlists must be on disk before the controller is made, because the controller gets
        // only the store's URL.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = std::make_shared<MVTest::SteppedInterfaceClock>();
        // Calls done at once, so closing the controller doesn't wait for a fade or a device to
        // finish.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [](const std::string&, const std::string&) {};
        // Reports the sheet as ended straight away. Code that waits for didEnd goes on without a
        // user to press a button.
        options.errorSheetPresenter
            = [](QWidget*, const std::string&, const std::string&, std::function<void()> didEnd) { didEnd(); };
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // The controller goes first and the queue is drained after it, so that blocks it left
        // behind run now and not in the middle of the next test. The language is put back last
        // because the stored value outlives the fixture.
        controller.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
    }
    void show()
    {
        controller->showWindowAndActivate();
        // The lists are made after the window is shown, in work on the main queue. Without this
        // wait the table pointers read by the tests could still be null.
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
        // A fixed size, followed by a round of events, lets the layout settle before a test
        // measures any geometry.
        controller->window()->resize(1100, 700);
        QCoreApplication::processEvents();
    }
    MVMainWindowController& c() { return *controller; }

    std::filesystem::path folder;
    std::unique_ptr<MVMainWindowController> controller;
};

// Gives the view's rectangle in the coordinates of content, which must be an ancestor of the view
// for mapTo to work. Being a QRect, its right() and bottom() are the last pixel inside: a view at
// 0 with height 31 has bottom() 30. That is why the tests add or subtract 1 at the edges.
QRect inContent(const QWidget* view, const QWidget* content)
{
    return QRect(view->mapTo(content, QPoint(0, 0)), view->size());
}

std::string help(const QWidget* view)
{
    return MVHoverHelpTracker::hoverHelpTextForView(view).value_or("<none>");
}

} // namespace

// Looks at the panel twice, before and after the first presentation, then measures each part
// against the one above it: title, search row, glass, list and shadow. Last it runs the build
// steps again and compares widget counts.
TEST(MVMainWindowPanels, TheSidebarIsBuiltByItsPanelAndPlacedByTheHeaderRules)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    // The shell exists before the first presentation, the list only after it.
    ASSERT_NE(c.presenters().sidebar.sidebarPanel(), nullptr);
    ASSERT_NE(c.presenters().trackList.libraryPanel(), nullptr);
    EXPECT_NE(c.presenters().sidebar.sidebarPanel()->views().sidebarTitleLabel, nullptr);
    EXPECT_EQ(c.presenters().sidebar.sidebarPanel()->views().playlistSidebarTableView, nullptr);
    EXPECT_NE(c.presenters().trackList.libraryPanel()->views().trackHeaderGlassOverlayView, nullptr);
    EXPECT_EQ(c.presenters().trackList.libraryPanel()->views().trackTableView, nullptr);
    f.show();

    const MVSidebarPanelViews& v = c.presenters().sidebar.sidebarPanel()->views();
    QWidget* content = c.presenters().sidebar.sidebarPanel()->contentView();
    ASSERT_NE(v.playlistSidebarTableView, nullptr);
    // The controller's list is the panel's table, a list table over the sidebar model, inside
    // the smooth scroll view.
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable(), v.playlistSidebarTableView.data());
    // qobject_cast gives null for an object of another class, so this checks the table's real type
    // and not only that it exists.
    EXPECT_NE(qobject_cast<MVListTableView*>(c.presenters().sidebar.playlistSidebarTable()), nullptr);
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable()->model(), c.presenters().sidebar.playlistSidebarModel());
    ASSERT_NE(c.presenters().sidebar.playlistSidebarScrollView(), nullptr);
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarScrollView(), v.playlistSidebarScrollView.data());
    // The table must be the scroll view's document, not merely a widget placed near it.
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarScrollView()->documentArea(),
        c.presenters().sidebar.playlistSidebarTable());
    EXPECT_TRUE(c.presenters().sidebar.playlistSidebarTable()->isVisible());
    // Two rows for one stored playlist: the Temporary playlist at row 0 and "List" at row 1. Other
    // tests rely on these row numbers.
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable()->model()->rowCount(), 2);

    // Title 18 pt bold at (16, 13); four 30 × 30 buttons, the row centred on the title and
    // ending 16 before the trailing edge.
    QLabel* title = v.sidebarTitleLabel;
    EXPECT_EQ(title->text(), "Playlists");
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 18);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(inContent(title, content).topLeft(), QPoint(16, 13));
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(v.createPlaylistButton.data()),
             static_cast<QAbstractButton*>(v.renamePlaylistButton.data()),
             static_cast<QAbstractButton*>(v.deletePlaylistButton.data()),
             static_cast<QAbstractButton*>(v.addTracksButton.data())}) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), QSize(30, 30));
        EXPECT_TRUE(button->isVisible());
    }
    EXPECT_EQ(c.presenters().sidebar.sidebarPanelViews().deletePlaylistButton, v.deletePlaylistButton.data());
    // With content 300 wide the stack should end at 284, and right() would then be 283, hence the
    // added 1.
    const QRect stack = inContent(v.buttonStack, content);
    EXPECT_EQ(stack.right() + 1, content->width() - 16);
    // Centres of integer rectangles are rounded, so an odd and an even height can differ by one
    // pixel while still being centred.
    EXPECT_NEAR(stack.center().y(), inContent(title, content).center().y(), 1);

    // Search row inset 9 at each side, 4 below the title, 33.8 high; the glass from the top
    // to the row's bottom, clicks passing through; the list and the 36-point shadow from there.
    QWidget* row = c.trackSearchController().state()->trackSearchContainerView;
    const QRect search = inContent(row, content);
    EXPECT_EQ(search.left(), 9);
    // 18 is the inset of 9 taken off at both sides.
    EXPECT_EQ(search.width(), content->width() - 18);
    // bottom() + 1 is the first pixel below the title, and the gap of 4 is counted from there. For
    // a title 22 high at y 13 that gives 13 + 22 + 4 = 39.
    EXPECT_NEAR(search.top(), inContent(title, content).bottom() + 1 + 4, 1);
    // Widget heights are whole numbers, so 34 passes (0.2 away) while 33 fails (0.8 away).
    EXPECT_NEAR(search.height(), 33.8, 0.5);
    const QRect glass = inContent(v.headerOverlay, content);
    EXPECT_EQ(glass.top(), 0);
    EXPECT_EQ(glass.width(), content->width());
    // Both rectangles include their last pixel, so equal bottoms mean the glass stops exactly
    // where the search row does, and the list begins on the next pixel.
    EXPECT_EQ(glass.bottom(), search.bottom());
    EXPECT_TRUE(v.headerOverlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QRect list = inContent(c.presenters().sidebar.playlistSidebarScrollView(), content);
    EXPECT_EQ(list.top(), search.bottom() + 1);
    EXPECT_EQ(list.bottom(), content->height() - 1);
    EXPECT_EQ(list.width(), content->width());
    const QRect shadow = inContent(v.playlistBoundaryShadowView, content);
    EXPECT_EQ(shadow.top(), list.top());
    EXPECT_EQ(shadow.height(), 36);
    // Back to front: list, shadow, glass, then title, buttons and search row.
    const QObjectList& order = content->children();
    // indexOf searches direct children only and gives -1 for anything else, so views compared this
    // way have to be children of content itself. The const_cast just fits the list's element type;
    // nothing is changed.
    const auto at = [&](const QObject* view) { return order.indexOf(const_cast<QObject*>(view)); };
    EXPECT_LT(at(c.presenters().sidebar.playlistSidebarScrollView()), at(v.playlistBoundaryShadowView));
    EXPECT_LT(at(v.playlistBoundaryShadowView), at(v.headerOverlay));
    EXPECT_LT(at(v.headerOverlay), at(title));
    EXPECT_LT(at(v.headerOverlay), at(row));

    // Playlists move inside the program and go nowhere else; tracks copy and move inside and
    // only copy outside.
    auto* sidebar = qobject_cast<MVContextMenuTableView*>(c.presenters().sidebar.playlistSidebarTable());
    auto* tracks = qobject_cast<MVContextMenuTableView*>(c.presenters().trackList.trackTable());
    EXPECT_EQ(sidebar->manualDragLocalOperationMask(), Qt::MoveAction);
    EXPECT_EQ(sidebar->manualDragNonlocalOperationMask(), Qt::IgnoreAction);
    EXPECT_EQ(tracks->manualDragLocalOperationMask(), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(tracks->manualDragNonlocalOperationMask(), Qt::CopyAction);
    // The lists' menus are the analysis controller's, titled as the panels name them.
    EXPECT_EQ(sidebar->contextualMenu(), v.playlistContextMenu.data());
    EXPECT_EQ(v.playlistContextMenu->title(), "Playlist Actions");
    EXPECT_EQ(tracks->contextualMenu(), c.presenters().trackList.libraryPanel()->views().trackContextMenu.data());
    EXPECT_EQ(c.presenters().trackList.libraryPanel()->views().trackContextMenu->title(), "Track Actions");

    // A second build of either panel adds no table, menu or column.
    const auto tables = c.window()->findChildren<MVContextMenuTableView*>().size();
    const auto scrolls = c.window()->findChildren<MVWheelSmoothScrollView*>().size();
    const auto headers = c.window()->findChildren<MVTrackColumnHeaderView*>().size();
    // The steps return false when there was nothing left to build. configure() is then called as
    // well, since it is a separate way into the same work.
    EXPECT_FALSE(c.presenters().sidebar.sidebarPanel()->configureShellIfNeeded());
    EXPECT_FALSE(c.presenters().sidebar.sidebarPanel()->configureDeferredContentIfNeeded());
    EXPECT_FALSE(c.presenters().trackList.libraryPanel()->configureShellIfNeeded());
    EXPECT_FALSE(c.presenters().trackList.libraryPanel()->configureDeferredContentIfNeeded());
    c.presenters().sidebar.sidebarPanel()->configure();
    c.presenters().trackList.libraryPanel()->configure();
    EXPECT_EQ(c.window()->findChildren<MVContextMenuTableView*>().size(), tables);
    EXPECT_EQ(c.window()->findChildren<MVWheelSmoothScrollView*>().size(), scrolls);
    EXPECT_EQ(c.window()->findChildren<MVTrackColumnHeaderView*>().size(), headers);
    EXPECT_EQ(c.presenters().trackList.libraryPanel()->views().trackTableColumns.size(), 14u);
    // Equal counts could also come from one table being replaced by another, so the pointer is
    // compared too.
    EXPECT_EQ(c.presenters().sidebar.playlistSidebarTable(), v.playlistSidebarTableView.data());
}

// Checks that the presenter and the panel hand out the same views, then the geometry at two window
// sizes, then sorting through real clicks on the header.
TEST(MVMainWindowPanels, TheLibraryIsBuiltByItsPanelUnderA31PointHeader)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.show();
    const MVLibraryPanelViews& v = c.presenters().trackList.libraryPanel()->views();
    // The scroll view's parent serves as the coordinate space, which works because the header, the
    // glass and the transition picture lie under the same ancestor.
    QWidget* content = c.presenters().trackList.libraryPanel()->views().trackScrollView->parentWidget();
    EXPECT_EQ(c.presenters().trackList.trackTable(), v.trackTableView.data());
    EXPECT_NE(qobject_cast<MVListTableView*>(c.presenters().trackList.trackTable()), nullptr);
    EXPECT_EQ(c.presenters().trackList.trackTable()->model(), c.presenters().trackList.trackTableModel());
    EXPECT_EQ(c.presenters().trackList.trackScrollView(), v.trackScrollView.data());
    EXPECT_EQ(c.presenters().trackList.trackScrollView()->documentArea(), c.presenters().trackList.trackTable());
    EXPECT_EQ(c.presenters().trackList.trackColumnHeaderView(), v.trackColumnHeaderView.data());

    // Header and glass strip 31 high across the top; the list from 31 to the bottom.
    EXPECT_EQ(inContent(v.trackColumnHeaderView, content), QRect(0, 0, content->width(), 31));
    EXPECT_EQ(inContent(v.trackHeaderGlassOverlayView, content), QRect(0, 0, content->width(), 31));
    const QRect list = inContent(c.presenters().trackList.trackScrollView(), content);
    // The header's 31 points come off both the top and the height: in content 700 high the list
    // starts at 31 and is 669 high.
    EXPECT_EQ(list, QRect(0, 31, content->width(), content->height() - 31));
    // The cross-fade's picture lies exactly over the list and lets every click through.
    ASSERT_NE(c.presenters().trackList.trackListTransition(), nullptr);
    // The picture is reached in two ways, through the transition object here and through the
    // panel's views below. Both must have the list's geometry and ignore the mouse, or the picture
    // would swallow clicks meant for the rows.
    QWidget* picture = c.presenters().trackList.trackListTransition()->overlayView();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(inContent(picture, content), list);
    EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(inContent(v.trackListTransitionOverlayView, content), list);
    EXPECT_TRUE(v.trackListTransitionOverlayView->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A second size shows that the picture follows the list when the layout changes, and wasn't
    // just right the first time.
    c.window()->resize(1200, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(inContent(picture, content), inContent(c.presenters().trackList.trackScrollView(), content));
    EXPECT_EQ(inContent(c.presenters().trackList.trackScrollView(), content).bottom(), content->height() - 1);

    // Fourteen column records; the name column has no upper bound.
    ASSERT_EQ(v.trackTableColumns.size(), 14u);
    EXPECT_EQ(c.presenters().trackList.libraryPanel()->columnForIdentifier("track-name")->maxWidth,
        std::numeric_limits<double>::max());

    // A click on a header title sorts by that column, a second click the other way.
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    c.presenters().selection.refreshSelections();
    ASSERT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 3);
    MVTrackColumnHeaderView* header = c.presenters().trackList.trackColumnHeaderView();
    // Looks up the column by its identifier and clicks the centre of its drawn frame, in the
    // header's own coordinates. It returns false when the header has no such column, so the
    // assertion around the call stops the test instead of letting it go on without a click.
    const auto clickTitle = [&](const std::string& identifier) {
        for (const auto& descriptor : header->columnDescriptors()) {
            if (descriptor.columnIdentifier == identifier) {
                QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, descriptor.frame.center().toPoint());
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(clickTitle("track-duration"));
    // The queue is drained before the working set is read, so that work the click has put off is
    // done.
    MVDrainMainQueue();
    EXPECT_EQ(c.core().workingSet().selectedPlaylistTrackSortColumnIdentifier(), "track-duration");
    // Only the change of direction is checked. Which direction comes first is left open, so a
    // different default would not break this test.
    const auto firstDirection = c.core().workingSet().selectedPlaylistTrackSortDirection();
    ASSERT_TRUE(clickTitle("track-duration"));
    MVDrainMainQueue();
    EXPECT_NE(c.core().workingSet().selectedPlaylistTrackSortDirection(), firstDirection);
}

// Reads the English texts first, changes the stored language, drains the queue and compares again.
// Most texts are checked word for word; those that depend on state are also checked for being
// different from the English.
TEST(MVMainWindowPanels, AChangeToChineseRewritesThePanelsTexts)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.show();
    const MVSidebarPanelViews& sidebar = c.presenters().sidebar.sidebarPanel()->views();
    const auto& search = *c.trackSearchController().state();
    const MVMainWindowControlPanelViews& control = c.presenters().controlPanel.controlPanelViews();
    QWidget* timeCell = c.presenters().inlineEditors.inlineEditorViews().currentTimeActivationView;
    ASSERT_NE(timeCell, nullptr);
    ASSERT_NE(control.gainLockButton, nullptr);
    EXPECT_EQ(help(sidebar.createPlaylistButton), "New Playlist");
    EXPECT_EQ(help(timeCell), "Double-click the current time and enter h:m:s to seek.");
    // These three are kept as copies in English, because the same views will hold the new texts
    // later on.
    const std::string englishGainLock = help(control.gainLockButton);
    const std::string englishMode = help(control.playbackModeButton);
    const std::string nameTitle = c.presenters().trackList.libraryPanel()->columnForIdentifier("track-name")->title;

    // The test posts no notification itself: storing the language and draining the queue has to be
    // enough to rewrite the panels. The assertion stops the test if the change wasn't taken.
    ASSERT_TRUE(MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese));
    MVDrainMainQueue();
    EXPECT_EQ(sidebar.sidebarTitleLabel->text(), "歌单");
    EXPECT_EQ(sidebar.playlistContextMenu->title(), "歌单操作");
    EXPECT_EQ(c.presenters().trackList.libraryPanel()->views().trackContextMenu->title(), "歌曲操作");
    EXPECT_EQ(search.trackSearchField->placeholderText(), "搜索全部歌单");
    EXPECT_EQ(search.trackSearchEmptyLabel->text(), "未找到匹配音频");
    // Each entry pairs a view with the help text it must show after the change. A new button with
    // a help text can be covered by adding a line here.
    const std::vector<std::pair<QWidget*, std::string>> helps{{sidebar.createPlaylistButton, "新建歌单"},
        {sidebar.renamePlaylistButton, "重命名歌单"}, {sidebar.deletePlaylistButton, "删除歌单"},
        {sidebar.addTracksButton, "向歌单加入音频"}, {control.previousButton, "上一首"},
        {control.playPauseButton, "播放或暂停"}, {control.nextButton, "下一首"}, {control.volumeMuteButton, "切换静音"},
        // No playable track is selected: the analysis row's helps say so.
        {control.tempoAnalyzeButton, "先选中一首可播放的歌曲，再进行 BPM 测速。"},
        {control.tempoKeyButton, "先选中一首可播放的歌曲，再进行 KEY 测调。"},
        // The two a plain pass would leave in English.
        {control.gainLockButton, "解锁增益调节"}, {timeCell, "双击当前时间并输入时:分:秒即可跳转"}};
    for (const auto& [view, text] : helps) {
        // The expected text is printed with a null view, since the pointer alone wouldn't tell
        // which entry failed.
        ASSERT_NE(view, nullptr) << text;
        EXPECT_EQ(help(view), text);
    }
    EXPECT_NE(help(control.gainLockButton), englishGainLock);
    // The mode button's help tells the playlist's mode, in the new language.
    EXPECT_NE(help(control.playbackModeButton), englishMode);
    // rfind with position 0 can only match at the very start, so the result is 0 exactly when the
    // text begins with this prefix. The rest of the text depends on the playback mode and isn't
    // fixed here.
    EXPECT_EQ(help(control.playbackModeButton).rfind("当前", 0), 0u) << help(control.playbackModeButton);
    // The column titles follow too, in the records and in the drawn header.
    const std::string chineseNameTitle
        = c.presenters().trackList.libraryPanel()->columnForIdentifier("track-name")->title;
    EXPECT_NE(chineseNameTitle, nameTitle);
    // Searches the drawn columns for the new title rather than relying on a column's position. One
    // match is enough.
    bool headerShowsIt = false;
    for (const auto& descriptor : c.presenters().trackList.trackColumnHeaderView()->columnDescriptors()) {
        headerShowsIt = headerShowsIt || descriptor.title == chineseNameTitle;
    }
    EXPECT_TRUE(headerShowsIt);
}

// The palettes are compared with colours worked out for the mode in force, so a widget that kept
// the colours it was built with fails on one of the passes.
TEST(MVMainWindowPanels, ASwitchOfThemeRecoloursTheSidebarTitleAndTheSearchField)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.show();
    QLabel* title = c.presenters().sidebar.sidebarPanel()->views().sidebarTitleLabel;
    QLineEdit* field = c.trackSearchController().state()->trackSearchField;
    ASSERT_NE(title, nullptr);
    ASSERT_NE(field, nullptr);
    // Built in one appearance, switched to the other and back while the window is open.
    for (const int64_t mode : {1, 2, 1}) {
        const bool dark = mode == 2;
        SCOPED_TRACE(dark ? "dark" : "light");
        c.chrome().applyInterfaceThemeMode(mode);
        MVDrainMainQueue();
        QCoreApplication::processEvents();
        // The title and the typed text share the label colour, while the placeholder uses the
        // secondary one. Placeholder and text are separate palette roles, so recolouring one
        // doesn't carry over to the other.
        EXPECT_EQ(title->palette().color(QPalette::WindowText),
            MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(dark)));
        EXPECT_EQ(field->palette().color(QPalette::PlaceholderText),
            MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark)));
        EXPECT_EQ(
            field->palette().color(QPalette::Text), MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(dark)));
    }
    // Ends with the stored mode at 0, so later tests don't depend on the mode the loop applied
    // last.
    MVSetStoredInterfaceThemeMode(0);
}

// Runs the same drag twice with the same data and the same target. Only the source that the guards
// are told about differs, so a difference in the result comes from that source.
TEST(MVMainWindowPanels, RowDragsFromAnotherProgramAreRefusedBeforeTheListsSeeThem)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.show();
    // Selecting row 1 puts the stored playlist's three tracks in the table, so there is a row to
    // drag while the Temporary playlist at row 0 stays the target.
    c.presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    c.presenters().selection.refreshSelections();
    auto* tracks = qobject_cast<MVContextMenuTableView*>(c.presenters().trackList.trackTable());
    auto* sidebar = qobject_cast<MVContextMenuTableView*>(c.presenters().sidebar.playlistSidebarTable());
    ASSERT_NE(tracks, nullptr);
    ASSERT_NE(sidebar, nullptr);
    ASSERT_EQ(tracks->model()->rowCount(), 3);

    // The drop support is told every drag is ours, so only the guard in front of it can refuse.
    auto* dropSupport = c.presenters().trackList.findChild<MVTableListDropSupport*>();
    ASSERT_NE(dropSupport, nullptr);
    dropSupport->setSourceResolver([tracks](const QDropEvent*) -> const QObject* { return tracks; });
    // The resolvers below capture this variable by reference, so setting it before a drag changes
    // what both guards see without installing them again.
    QObject* source = nullptr;
    for (MVInternalDragSourceGuard* guard : {c.presenters().sidebar.sidebarPanel()->views().dropGuard.data(),
             c.presenters().trackList.libraryPanel()->views().dropGuard.data()}) {
        ASSERT_NE(guard, nullptr);
        guard->setSourceResolver([&](const QDropEvent*) { return source; });
    }

    // Drag the first track onto the Temporary playlist's row.
    const QPoint target = sidebar->visualRect(sidebar->model()->index(0, 0)).center();
    // One run of the drag: the object the guards are told it came from, and whether enter and drop
    // must be accepted. A null source stands for another program, as Qt knows a drag's source only
    // inside its own process.
    struct Case {
        const char* name;
        QObject* source;
        bool accepted;
    };
    for (const Case& test :
        {Case{"from another program", nullptr, false}, Case{"from our track table", tracks, true}}) {
        SCOPED_TRACE(test.name);
        source = test.source;
        // Counted anew for each case, so the result of one drag doesn't disturb the check on the
        // next.
        const size_t before = c.playlists()[0]->items().size();
        bool entered = false;
        bool dropped = false;
        // Takes the place of the system's drag loop, which would need a real pointer. It sends the
        // enter and drop events itself and returns the resulting action, as a finished drag would.
        // The data is the table's own, so the payload under test is the real one.
        tracks->setDragRunner([&](QDrag* drag, Qt::DropActions actions) {
            QMimeData* data = drag->mimeData();
            EXPECT_TRUE(data->hasFormat(QLatin1String(MVTrackDragPasteboardType)));
            QDragEnterEvent enter(target, actions, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(sidebar->viewport(), &enter);
            // An event can be accepted while its action is still "ignore", which is no offer to
            // drop, so both are checked.
            entered = enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
            // The drop is sent even when the enter was refused. The guard must therefore turn the
            // drop away by itself and can't lean on the earlier refusal.
            QDropEvent drop(QPointF(target), actions, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(sidebar->viewport(), &drop);
            dropped = drop.isAccepted();
            return dropped ? drop.dropAction() : Qt::IgnoreAction;
        });
        tracks->selectRowIndexes({0});
        // True in both cases: the return value tells that a drag was run, not that its drop was
        // taken.
        ASSERT_TRUE(tracks->performManualDrag({0}));
        MVDrainMainQueue();
        EXPECT_EQ(entered, test.accepted);
        EXPECT_EQ(dropped, test.accepted);
        // With n items before, a refused drag leaves n and an accepted one gives n + 1.
        EXPECT_EQ(c.playlists()[0]->items().size(), before + (test.accepted ? 1 : 0));
    }
    // The runner holds references to variables of the loop that no longer exist, so it is taken
    // away before anything else could start a drag.
    tracks->setDragRunner(nullptr);
}

// Calls showWindowAndActivate() directly instead of the fixture's show(), which runs the main
// queue until the assembly is complete; by then the field might already be gone.
TEST(MVMainWindowPanels, TheWarmupFieldHoldsTheFocusForAMomentAtStartup)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    auto& state = *c.trackSearchController().state();
    // The flag is read from this controller's search state, and a new fixture starts with it
    // unset.
    EXPECT_FALSE(state.trackSearchTextInputSystemPrewarmed);
    c.showWindowAndActivate();
    // Made once, off screen, with the search field's font; the lists' assembly then takes the
    // focus, so the field goes without giving it back.
    EXPECT_TRUE(state.trackSearchTextInputSystemPrewarmed);
    // A QPointer turns null when its widget is deleted, so it can be asked about the field after
    // the field has gone.
    QPointer<QWidget> warmup = state.trackSearchTextInputWarmupField;
    ASSERT_NE(warmup, nullptr);
    EXPECT_EQ(warmup->geometry(), QRect(-4000, -4000, 8, 8));
    EXPECT_EQ(warmup->font(), state.trackSearchField->font());
    // The field belongs to the main window although it lies outside the visible area, so the
    // window's focus chain includes it.
    EXPECT_EQ(warmup->window(), c.window());
    // QWidget::focusWidget() tells which child the window would give the focus to. It doesn't need
    // the window to be active, so the check also holds where the test window can't come to the
    // front.
    EXPECT_EQ(c.window()->focusWidget(), c.presenters().sidebar.playlistSidebarTable());
    // The result is left unused because the next line makes the same check and reports it.
    MVRunMainQueueUntil([&] { return warmup.isNull(); }, 2);
    EXPECT_TRUE(warmup.isNull());
    EXPECT_EQ(state.trackSearchTextInputWarmupField, nullptr);
    // Deleting the field must leave the focus where the assembly put it.
    EXPECT_EQ(c.window()->focusWidget(), c.presenters().sidebar.playlistSidebarTable());
    // Once per process: later presentations make no second field.
    c.showWindowAndActivate();
    EXPECT_EQ(state.trackSearchTextInputWarmupField, nullptr);
    // Searched by object name as well, because the state's pointer being null doesn't rule out a
    // second field still hanging in the window.
    EXPECT_EQ(c.window()->findChild<QLineEdit*>("trackSearchTextInputWarmupField"), nullptr);
}

// Calls the same function twice with the focus in the search field. Only the field's content
// differs, so the content decides whether the focus moves.
TEST(MVMainWindowPanels, AStartWithFocusInTheEmptySearchFieldMovesItToThePlaylists)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    f.show();
    auto& state = *c.trackSearchController().state();
    state.trackSearchField->setFocus(Qt::OtherFocusReason);
    // Without this the next check could pass just because the playlists had the focus all along.
    ASSERT_EQ(c.window()->focusWidget(), state.trackSearchField.data());
    c.trackSearchController().establishInitialMainWindowFirstResponderIfNeeded();
    EXPECT_EQ(c.window()->focusWidget(), c.presenters().sidebar.playlistSidebarTable());
    // With a query typed the field keeps it.
    state.trackSearchField->setFocus(Qt::OtherFocusReason);
    // The text must be in place before the call, since the function decides from what the field
    // holds at that time.
    state.trackSearchField->setText("a");
    c.trackSearchController().establishInitialMainWindowFirstResponderIfNeeded();
    EXPECT_EQ(c.window()->focusWidget(), state.trackSearchField.data());
}
