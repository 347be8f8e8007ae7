// The sidebar, library and search interface builders: what they build, where it goes, that
// each half builds once, and the drag rules of the two lists.

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <limits>

#include "ui/MVUITestApplication.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/mainwindow/MVTrackSearchInterface.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/panels/MVSidebarChromeViews.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace {

// A view's rectangle in an ancestor's coordinates, so that views with different parents can be
// compared. QWidget::mapTo requires the second argument to be a parent, direct or not, of the
// first.
QRect rectIn(const QWidget* view, const QWidget* ancestor)
{
    return QRect(view->mapTo(ancestor, QPoint(0, 0)), view->size());
}

// A 260 by 500 content view with a sidebar panel in it, nothing built yet. The application comes
// from the base class because bases are constructed before members, and the QWidget member needs
// it.
struct SidebarWindow : MVTest::UITestApplicationFirst {
    QWidget content;
    std::shared_ptr<MVMainWindowTrackSearchState> search = std::make_shared<MVMainWindowTrackSearchState>();
    MVSidebarPanel* panel = nullptr;
    int creates = 0;
    bool pendingFade = false;

    SidebarWindow()
    {
        content.resize(260, 500);
        MVSidebarPanelActions actions;
        // The flag is read when the panel asks, not when the action is made, so a test can set it
        // between the two build steps. The captured pointer means this object must stay where it
        // was constructed.
        actions.pendingInitialSelectionAnimation = [this] { return pendingFade; };
        panel = new MVSidebarPanel(&content, search, actions);
    }
};

} // namespace

TEST(MVSidebarPanel, FramesFollowTheHeaderRules)
{
    // The arguments are the sizes of the content, the title and the button row. 138 is four
    // buttons of 30 plus three gaps of 6.
    const MVSidebarPanelFrames frames = MVComputeSidebarPanelFrames(QSizeF(260, 500), QSizeF(80, 22), QSizeF(138, 30));
    EXPECT_EQ(frames.title, QRectF(16, 13, 80, 22));
    // The button row ends 16 before the trailing edge, centred on the title.
    EXPECT_EQ(frames.buttonStack, QRectF(260 - 16 - 138, 13 + 11 - 15, 138, 30));
    // The row starts 4 below the title (13 + 22 + 4 = 39) and keeps 9 free on each side: 260 - 18
    // = 242.
    EXPECT_EQ(frames.searchRow, QRectF(9, 13 + 22 + 4, 242, 33.8));
    EXPECT_EQ(frames.headerOverlay, QRectF(0, 0, 260, 39 + 33.8));
    // The shadow and the list share their top edge at 39 + 33.8 = 72.8, so the shadow falls on the
    // first 36 points of the list.
    EXPECT_EQ(frames.boundaryShadow, QRectF(0, 72.8, 260, 36));
    EXPECT_EQ(frames.list, QRectF(0, 72.8, 260, 500 - 72.8));
    // Never narrower than 160.
    EXPECT_EQ(MVComputeSidebarPanelFrames(QSizeF(100, 300), QSizeF(80, 22), QSizeF(138, 30)).searchRow.width(), 160);
}

TEST(MVSidebarPanel, ButtonsMoveTogetherRatherThanRunUnderALongTitle)
{
    struct Case {
        double content;
        double title;
        double spacing;
    };
    // Four 30-point buttons; the title starts at 16, the row ends 16 before the edge, 4 between.
    for (const Case& c : {Case{260, 50, 6}, Case{260, 86, 6}, Case{260, 87, 5}, Case{250, 95, 0.0}, Case{250, 90, 1},
             Case{200, 95, 0}}) {
        SCOPED_TRACE(std::to_string(c.content) + " wide, title " + std::to_string(c.title));
        // The room left over is shared by three gaps, rounded down and kept between 0 and 6. For
        // 260 and 87: 260 - 16 - 87 - 4 - 16 - 120 = 17, and 17 / 3 gives 5. For 250 and 95 the
        // room is -1, which gives 0 rather than overlapping buttons.
        EXPECT_EQ(MVSidebarButtonStackSpacing(c.content, c.title, 4, 120), c.spacing);
    }
    // A single button has no gaps to divide the room by, so the normal spacing comes back even
    // when the title is far too long.
    EXPECT_EQ(MVSidebarButtonStackSpacing(100, 200, 1, 30), MVSidebarButtonSpacing);
}

// A title too long for the room left of the four buttons is drawn smaller until it fits.
TEST(MVSidebarPanel, ALongTitleIsDrawnSmallerRatherThanUnderTheButtons)
{
    MVTest::uiTestApplication();
    QFont font;
    font.setBold(true);
    // The buttons' width without gaps: the gaps may shrink to nothing before the title has to.
    const double buttons = 4 * 30;
    for (const char* text : {"歌单", "Playlists", "プレイリスト", "Listes de lecture", "Плейлисты", "قوائم التشغيل"}) {
        const QString title = QString::fromUtf8(text);
        const double size = MVSidebarTitlePointSize(font, title, 220, buttons);
        EXPECT_LE(size, 18) << text;
        EXPECT_GE(size, 11) << text;
        QFont sized = font;
        sized.setPointSizeF(size);
        // 11 is the smallest size allowed, and a title may still be too wide there, so the fit is
        // demanded just above it. At 220 wide the room is 220 - 16 - 120 - 16 - 4 = 64.
        if (size > 11) {
            EXPECT_LE(QFontMetricsF(sized).horizontalAdvance(title), 220 - 16 - buttons - 16 - 4) << text;
        }
    }
    EXPECT_EQ(MVSidebarTitlePointSize(font, QStringLiteral("歌单"), 260, buttons), 18);
    EXPECT_LT(MVSidebarTitlePointSize(font, QStringLiteral("プレイリスト"), 220, buttons), 18);
}

// In every language and in both directions the title's text ends at least 4 before the first
// button; only a title that cannot fit at its smallest is cut, whole in its tooltip and
// accessible name, and a wider panel shows it whole again.
TEST(MVSidebarPanel, TheTitleKeepsItsGapToTheButtonsInEveryLanguageAndDirection)
{
    struct Case {
        const char* title;
        bool cutAtDefaultWidth;
    };
    const Case cases[]
        = {{"歌单", false}, {"Playlists", false}, {"プレイリスト", false}, {"재생목록", false}, {"Плейлисты", false},
            {"Listas", false}, {"Listes de lecture", true}, {"قوائم التشغيل", true}, {"प्लेलिस्ट", false}};
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SidebarWindow window;
        window.content.setLayoutDirection(direction);
        // Narrower than the fixture's 260. With the button gaps closed, 250 leaves 250 - 156 = 94
        // points for the title, while 374 leaves 218.
        window.content.resize(250, 500);
        ASSERT_TRUE(window.panel->configureShellIfNeeded());
        const MVSidebarPanelViews& views = window.panel->views();
        // One panel serves the whole table, so a font size, tooltip or cut text left over from the
        // previous title would show up as a failure.
        for (const Case& c : cases) {
            // Narrow first, then wide: the second pass checks that a cut or shrunken title
            // recovers.
            for (const int width : {250, 374}) {
                const QString whole = QString::fromUtf8(c.title);
                SCOPED_TRACE(std::string(c.title) + (direction == Qt::RightToLeft ? " right to left, " : ", ")
                    + std::to_string(width) + " wide");
                window.content.resize(width, 500);
                // As a language switch gives it.
                views.sidebarTitleLabel->setText(whole);
                // Fitting happens in the layout, which may replace the label's text and font; both
                // are read after it.
                window.panel->layoutNow();
                QLabel* title = views.sidebarTitleLabel;
                const QString shown = title->text();
                // Measured from the text rather than the label's frame, because the gap is
                // promised to what is drawn.
                const double text = QFontMetricsF(title->font()).horizontalAdvance(shown);
                const QRect label = rectIn(title, &window.content);
                const QRect stack = rectIn(views.buttonStack, &window.content);
                if (direction == Qt::LeftToRight) {
                    EXPECT_EQ(label.left(), 16);
                    EXPECT_LE(label.left() + text + 4, stack.left());
                } else {
                    // QRect::right() is the last pixel inside, hence the + 1 for the edge. Right
                    // to left mirrors the header: the title starts 16 from the right edge and the
                    // buttons end up 16 from the left.
                    EXPECT_EQ(label.right() + 1, width - 16);
                    EXPECT_GE(label.right() + 1 - text - 4, stack.right() + 1);
                    EXPECT_EQ(stack.left(), 16);
                }
                EXPECT_GE(title->font().pointSizeF(), 11);
                EXPECT_EQ(title->accessibleName(), whole);
                const bool cut = c.cutAtDefaultWidth && width == 250;
                if (cut) {
                    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                    // A joining letter before the ellipsis keeps its joined form (a zero-width joiner).
                    QString kept = shown.left(shown.size() - 1);
                    kept.remove(QChar(0x200D));
                    // What precedes the ellipsis has to be an unchanged beginning of the title.
                    // Trimming allows for a cut that falls at a space.
                    EXPECT_TRUE(whole.startsWith(kept.trimmed())) << shown.toStdString();
                    EXPECT_EQ(title->toolTip(), whole);
                } else {
                    EXPECT_EQ(shown, whole);
                    // A whole title needs no tooltip, and one set while the title was cut must be
                    // gone again.
                    EXPECT_TRUE(title->toolTip().isEmpty());
                }
                if (width == 374) {
                    EXPECT_EQ(title->font().pointSizeF(), 18) << "the wide panel has room at the full size";
                }
            }
        }
    }
}

TEST(MVSidebarPanel, ShellThenDeferredContentEachBuildOnce)
{
    SidebarWindow window;
    MVSidebarPanel& panel = *window.panel;
    EXPECT_TRUE(panel.configureShellIfNeeded());
    // The same views object is read throughout the test: fields that are null now are filled in by
    // the deferred build further down.
    const MVSidebarPanelViews& views = panel.views();
    ASSERT_TRUE(views.sidebarTitleLabel);
    EXPECT_EQ(views.sidebarTitleLabel->text(), QStringLiteral("歌单"));
    EXPECT_EQ(views.sidebarTitleLabel->font().pointSizeF(), 18);
    EXPECT_TRUE(views.sidebarTitleLabel->font().bold());
    EXPECT_FALSE(views.playlistSidebarTableView) << "the list waits for the first presentation";
    EXPECT_EQ(rectIn(views.sidebarTitleLabel, &window.content).topLeft(), QPoint(16, 13));
    for (QToolButton* button : {views.createPlaylistButton.data(), views.renamePlaylistButton.data(),
             views.deletePlaylistButton.data(), views.addTracksButton.data()}) {
        EXPECT_EQ(button->size(), QSize(30, 30));
    }
    // Ends 16 before the trailing edge, vertically centred on the title.
    const QRect stack = rectIn(views.buttonStack, &window.content);
    EXPECT_EQ(stack.right() + 1, 260 - 16);
    EXPECT_NEAR(stack.center().y(), rectIn(views.sidebarTitleLabel, &window.content).center().y(), 1);
    // A click is the button's own signal, which the owner connects to.
    QObject::connect(views.createPlaylistButton, &QToolButton::clicked, [&window] { ++window.creates; });
    views.createPlaylistButton->click();
    EXPECT_EQ(window.creates, 1);

    // The search row is found through the shared search state, not the panel's views, yet its
    // parent is the panel's content view.
    QWidget* row = window.search->trackSearchContainerView;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parentWidget(), &window.content);
    const QRect rowRect = rectIn(row, &window.content);
    EXPECT_EQ(rowRect.left(), 9);
    EXPECT_EQ(rowRect.right() + 1, 260 - 9);
    EXPECT_EQ(rowRect.top(), rectIn(views.sidebarTitleLabel, &window.content).bottom() + 1 + 4);
    EXPECT_EQ(rowRect.height(), 34) << "33.8 points on whole pixels";
    // The glass covers the header down to the search row's bottom and lets clicks through;
    // its cut-out is the search well.
    EXPECT_EQ(rectIn(views.headerOverlay, &window.content), QRect(0, 0, 260, rowRect.bottom() + 1));
    EXPECT_FALSE(views.headerOverlay->allowsHitTesting());
    EXPECT_EQ(views.headerOverlay->cutoutSourceView(), window.search->trackSearchBackgroundView.data());
    EXPECT_EQ(views.headerOverlay->cutoutCornerRadius(), 8);
    // The point lies above both the title and the buttons, so the glass is the one view there that
    // could have caught the click.
    EXPECT_EQ(window.content.childAt(100, 5), nullptr) << "a click on the glass reaches what lies under it";
    // Stacking, front to back: search row over the overlay over the shadow.
    const QObjectList& children = window.content.children();
    EXPECT_LT(children.indexOf(views.playlistBoundaryShadowView), children.indexOf(views.headerOverlay));
    EXPECT_LT(children.indexOf(views.headerOverlay), children.indexOf(row));

    // The return value says whether anything was built, so a repeated call answers false.
    EXPECT_FALSE(panel.configureShellIfNeeded());
    // Set before the deferred build, because that is when the list takes over the pending fade.
    window.pendingFade = true;
    EXPECT_TRUE(panel.configureDeferredContentIfNeeded());
    ASSERT_TRUE(views.playlistSidebarTableView);
    MVContextMenuTableView* table = views.playlistSidebarTableView;
    // Style 2 is expected since the action now answers true; the next test leaves the flag false
    // and expects another style.
    EXPECT_EQ(table->selectionCoordinator().pendingSelectionAnimationStyle(), 2);
    EXPECT_EQ(views.playlistContextMenu->title(), QStringLiteral("歌单操作"));
    EXPECT_EQ(table->contextualMenu(), views.playlistContextMenu.data());
    // Playlist rows may be moved within the program but offer nothing to other programs.
    EXPECT_EQ(table->manualDragLocalOperationMask(), Qt::MoveAction);
    EXPECT_EQ(table->manualDragNonlocalOperationMask(), Qt::IgnoreAction);
    EXPECT_EQ(table->horizontalHeader()->defaultSectionSize(), 220);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The list starts at the search row's bottom; its first 36 points lie under the shadow.
    const QRect list = rectIn(views.playlistSidebarScrollView, &window.content);
    EXPECT_EQ(list.top(), rowRect.bottom() + 1);
    EXPECT_EQ(list.bottom() + 1, 500);
    EXPECT_EQ(rectIn(views.playlistBoundaryShadowView, &window.content), QRect(0, list.top(), 260, 36));
    // The list is built after the shadow but has to lie beneath it, so being the newest child must
    // not put it in front.
    EXPECT_LT(children.indexOf(views.playlistSidebarScrollView), children.indexOf(views.playlistBoundaryShadowView));

    // Built again: nothing new.
    const int childCount = window.content.children().size();
    // Runs over both halves when both are already built. The child count, the table pointer and
    // the number of menus would each show a second build.
    panel.configure();
    EXPECT_EQ(window.content.children().size(), childCount);
    EXPECT_EQ(views.playlistSidebarTableView.data(), table);
    EXPECT_EQ(table->findChildren<QMenu*>().size(), 1);
}

TEST(MVSidebarPanel, DeferredBuilderBuildsTheShellFirstAndPendingStyleIsLeftAlone)
{
    SidebarWindow window;
    // The shell is deliberately not built first: the deferred half has to supply it, since the
    // list is placed below the header.
    window.panel->configureDeferredContentIfNeeded();
    EXPECT_TRUE(window.panel->views().sidebarTitleLabel);
    EXPECT_TRUE(window.panel->views().playlistSidebarTableView);
    EXPECT_NE(
        window.panel->views().playlistSidebarTableView->selectionCoordinator().pendingSelectionAnimationStyle(), 2);
    // No content view: nothing at all.
    MVSidebarPanel orphan(nullptr, std::make_shared<MVMainWindowTrackSearchState>(), {});
    EXPECT_FALSE(orphan.configureShellIfNeeded());
    EXPECT_FALSE(orphan.configureDeferredContentIfNeeded());
}

TEST(MVLibraryPanel, ColumnsAreMadeButNotShown)
{
    // The name column has no upper width limit, whereas the artist column below has a finite one.
    // Neither needs an application, as they are plain descriptions and not widgets.
    const MVTrackTableColumn name = MVCreateTrackTableColumn("track-name");
    EXPECT_EQ(name.maxWidth, std::numeric_limits<double>::max());
    EXPECT_EQ(name.resizingMask, 2);
    const MVTrackTableColumn artist = MVCreateTrackTableColumn("track-artist");
    EXPECT_LT(artist.maxWidth, std::numeric_limits<double>::max());

    MVTest::uiTestApplication();
    QWidget content;
    content.resize(600, 400);
    content.show();
    int visibilityApplied = 0;
    std::vector<std::string> sorted;
    MVLibraryPanelActions actions;
    // Halves the movement so that the owner's answer can be told apart from the panel simply
    // handing the delta back.
    actions.resizeUpdate = [](int64_t, double delta) { return delta / 2; };
    actions.applyStoredTrackColumnVisibility = [&] { ++visibilityApplied; };
    auto* panel = new MVLibraryPanel(&content, actions);
    EXPECT_TRUE(panel->configureShellIfNeeded());
    // The glass over the header belongs to the shell; the table itself is still missing, as the
    // next check shows.
    EXPECT_EQ(rectIn(panel->views().trackHeaderGlassOverlayView, &content), QRect(0, 0, 600, 31));
    EXPECT_FALSE(panel->views().trackTableView);
    EXPECT_TRUE(panel->configureDeferredContentIfNeeded());
    const MVLibraryPanelViews& views = panel->views();
    ASSERT_EQ(views.trackTableColumns.size(), 14u);
    EXPECT_EQ(views.trackTableColumns.front().identifier, "track-name");
    EXPECT_EQ(views.trackTableColumns.back().identifier, "track-recording-device");
    // The fourteen columns exist as descriptions held in the views. The table has no model, so
    // building it puts no column on screen.
    EXPECT_EQ(views.trackTableView->model(), nullptr) << "no column in the table yet";
    // The build asks the owner to apply the stored column visibility, and does so exactly once.
    EXPECT_EQ(visibilityApplied, 1);
    EXPECT_EQ(views.trackContextMenu->title(), QStringLiteral("歌曲操作"));
    EXPECT_EQ(views.trackTableView->manualDragLocalOperationMask(), Qt::CopyAction | Qt::MoveAction);
    // Unlike playlists, tracks can leave the program, but just as a copy: a move stays internal.
    EXPECT_EQ(views.trackTableView->manualDragNonlocalOperationMask(), Qt::CopyAction);

    // The header band is 31 high; the list fills the rest; the overlay lies exactly over it.
    EXPECT_EQ(rectIn(views.trackColumnHeaderView, &content), QRect(0, 0, 600, 31));
    EXPECT_EQ(rectIn(views.trackScrollView, &content), QRect(0, 31, 600, 369));
    // The frames have to follow a resize without another build: 420 - 31 = 389 for the list.
    content.resize(640, 420);
    EXPECT_EQ(rectIn(views.trackScrollView, &content), QRect(0, 31, 640, 389));
    // The transition overlay keeps the list's frame even while hidden, so it is already in place
    // when it is shown.
    EXPECT_EQ(rectIn(views.trackListTransitionOverlayView, &content), rectIn(views.trackScrollView, &content));
    EXPECT_TRUE(views.trackListTransitionOverlayView->isHidden());
    EXPECT_TRUE(views.trackListTransitionOverlayView->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QObjectList& children = content.children();
    // From back to front: list, transition overlay, header glass, column header. The header stays
    // above the glass, and the transition never covers either of them.
    EXPECT_LT(children.indexOf(views.trackScrollView), children.indexOf(views.trackListTransitionOverlayView));
    EXPECT_LT(
        children.indexOf(views.trackListTransitionOverlayView), children.indexOf(views.trackHeaderGlassOverlayView));
    EXPECT_LT(children.indexOf(views.trackHeaderGlassOverlayView), children.indexOf(views.trackColumnHeaderView));

    // The header's gestures reach the owner: a sort as a signal, a divider's move as an answer.
    QObject::connect(views.trackColumnHeaderView, &MVTrackColumnHeaderView::sortRequested,
        [&](const std::string& identifier) { sorted.push_back(identifier); });
    // Starts the sort from code in place of a mouse click. The identifier must arrive once and
    // unchanged.
    views.trackColumnHeaderView->dispatchSortInteractionForColumnIdentifier("track-duration");
    EXPECT_EQ(sorted, std::vector<std::string>{"track-duration"});
    // Divider 0 moved by 10 returns 5, the result of the owner's halving action.
    EXPECT_EQ(views.trackColumnHeaderView->dispatchResizeUpdateForDividerIndex(0, 10), 5);

    EXPECT_FALSE(panel->configureDeferredContentIfNeeded());
    // Still fourteen: a repeated build must not append a second set.
    EXPECT_EQ(panel->views().trackTableColumns.size(), 14u);
    delete panel;
    // Once the panel is gone its handlers do nothing and report no width change.
}

TEST(MVTrackSearchInterface, RowAndResultsGeometry)
{
    // The second argument is the height of the field. The background loses 6 on each side (242 -
    // 12 = 230), 1 at the top and 8 at the bottom (33.8 - 9 = 24.8).
    const MVTrackSearchRowFrames row = MVComputeTrackSearchRowFrames(QSizeF(242, 33.8), 18);
    EXPECT_EQ(row.background, QRectF(6, 1, 230, 24.8));
    EXPECT_EQ(row.icon, QRectF(10, (24.8 - 13) / 2, 13, 13));
    EXPECT_EQ(row.field.left(), 30) << "7 after the icon";
    // The icon and field frames are relative to the background, not the row, so the right edge is
    // 10 inside its width of 230.
    EXPECT_DOUBLE_EQ(row.field.right(), 230 - 10);
    EXPECT_DOUBLE_EQ(row.field.center().y(), 12.4);
    // The empty label keeps 12 free on each side (420 - 24 = 396) and is centred vertically: (44 -
    // 16) / 2 = 14.
    const MVTrackSearchResultsFrames results = MVComputeTrackSearchResultsFrames(QSizeF(420, 44), 16);
    EXPECT_EQ(results.scrollView, QRectF(0, 0, 420, 44));
    EXPECT_EQ(results.emptyLabel, QRectF(12, 14, 396, 16));
}

TEST(MVTrackSearchInterface, BuildsOneSetOfViews)
{
    MVTest::uiTestApplication();
    MVMainWindowTrackSearchState state;
    MVEnsureTrackSearchInterfaceConfigured(state);
    QWidget* container = state.trackSearchContainerView;
    ASSERT_NE(container, nullptr);
    // A second call on the same state must keep the existing container, whose pointer other views
    // may already hold.
    MVEnsureTrackSearchInterfaceConfigured(state);
    EXPECT_EQ(state.trackSearchContainerView.data(), container);

    EXPECT_EQ(container->minimumWidth(), 160);
    EXPECT_EQ(state.trackSearchField->placeholderText(), QStringLiteral("搜索全部歌单"));
    EXPECT_EQ(state.trackSearchField->font().pointSizeF(), 12.5);
    // No completer and no predictive input: nothing but the program's own results should offer
    // suggestions while typing.
    EXPECT_EQ(state.trackSearchField->completer(), nullptr);
    EXPECT_TRUE(state.trackSearchField->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    EXPECT_EQ(state.trackSearchField->parentWidget(), state.trackSearchBackgroundView.data());
    EXPECT_EQ(state.trackSearchIconView->parentWidget(), state.trackSearchBackgroundView.data());
    // 34 stands for the row's 33.8 on whole pixels, and the background then comes out 25 high
    // instead of 24.8.
    container->resize(242, 34);
    // Qt holds back the resize event of a hidden widget until it is shown, so the frames can be
    // read after this call.
    container->show();
    EXPECT_EQ(state.trackSearchBackgroundView->geometry(), QRect(6, 1, 230, 25));
    EXPECT_EQ(state.trackSearchIconView->geometry().topLeft().x(), 10);
    EXPECT_EQ(state.trackSearchIconView->size(), QSize(13, 13));
    EXPECT_EQ(state.trackSearchField->geometry().left(), 30);
    EXPECT_EQ(state.trackSearchField->geometry().right() + 1, 220);

    // The results list: hidden, in no window yet, rows of 44 and one 520 column.
    MVFloatingGlassContainerView* results = state.trackSearchResultsContainerView;
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isHidden());
    // Without a parent the results view belongs to no window; it can be placed in one later.
    EXPECT_EQ(results->parentWidget(), nullptr);
    EXPECT_EQ(results->cornerRadius(), 10);
    QTableView* table = state.trackSearchResultsTableView;
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 44);
    EXPECT_EQ(table->horizontalHeader()->defaultSectionSize(), 520);
    EXPECT_EQ(state.trackSearchResultsContentInsets.right(), 18);
    EXPECT_EQ(state.trackSearchResultsScrollView->documentArea(), table);
    EXPECT_TRUE(state.trackSearchEmptyLabel->isHidden());
    EXPECT_EQ(state.trackSearchEmptyLabel->text(), QStringLiteral("未找到匹配音频"));
    EXPECT_EQ(state.trackSearchEmptyLabel->alignment(), Qt::AlignCenter);
    results->resize(420, 52);
    results->show();
    // The scroll view fills the glass block's content view, so its size is compared with that and
    // not with the 420 by 52 given to the container.
    EXPECT_EQ(state.trackSearchResultsScrollView->geometry(), QRect(QPoint(0, 0), results->contentView()->size()));
}

TEST(MVInternalDragSourceGuard, RowDragsFromOtherProgramsAreRefused)
{
    MVTest::uiTestApplication();
    QWidget window;
    auto* tracks = new QTableView(&window);
    auto* playlists = new QTableView(&window);
    playlists->setAcceptDrops(true);
    // A table receives its drags through its viewport, so drops are enabled there as well as on
    // the table.
    playlists->viewport()->setAcceptDrops(true);
    auto* guard = new MVInternalDragSourceGuard(playlists);
    guard->addAcceptedSource(tracks);
    // Stands in for the drag's origin. The resolver captures it by reference, so each case picks
    // its source without a real drag taking place.
    QObject* source = nullptr;
    guard->setSourceResolver([&](const QDropEvent*) { return source; });

    QMimeData rows;
    // The guard restricts this row format. Row numbers mean something just for the list they came
    // from, so the origin has to be one of the accepted tables.
    rows.setData(QLatin1String(MVTrackDragPasteboardType), "0,1");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.flac")});
    struct Case {
        const char* name;
        QMimeData* data;
        QObject* source;
        bool accepted;
    };
    // A null source means the drag began in another program. Rows are then refused but files are
    // welcome; a viewport counts as its table, and another widget of the same window does not.
    for (const Case& c : {Case{"rows from another program", &rows, nullptr, false},
             Case{"rows from our track table", &rows, tracks, true},
             Case{"rows from the track table's viewport", &rows, tracks->viewport(), true},
             Case{"rows from a widget that is not one of the lists", &rows, &window, false},
             Case{"files from another program", &files, nullptr, true}}) {
        SCOPED_TRACE(c.name);
        source = c.source;
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction | Qt::CopyAction, c.data, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(guard->acceptsEvent(&drop), c.accepted);
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, c.data, Qt::LeftButton, Qt::NoModifier);
        // A refused event is stopped before the list sees it.
        if (!c.accepted) {
            // Accepted beforehand, so that finding the event refused afterwards proves the guard
            // changed it.
            enter.accept();
            // Sent to the viewport, where Qt would deliver it, so this tests the guard as an event
            // filter and not just its decision function.
            QCoreApplication::sendEvent(playlists->viewport(), &enter);
            EXPECT_FALSE(enter.isAccepted());
            EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
        }
    }
}
