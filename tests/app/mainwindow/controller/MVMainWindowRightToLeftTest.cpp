// The main window switched to Arabic while it runs: it mirrors as Qt's layouts do (the sidebar
// on the right, the columns running from the right with the header over its own column, the
// sidebar's title right of its buttons) while time keeps reading left to right (the elapsed
// time left of the waveform, the transport's buttons in their order); back in English it is as
// it was. A folder path the window shows in Arabic keeps its order: isolated, its leading slash
// first.

#include "app/MVMainWindowIntakeTestSupport.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <algorithm>
#include <map>
#include <unistd.h>

#include "app/MVInterfaceLanguageApplication.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackTableModel.h"

using namespace MVIntakeTest;

namespace {

QRect inWindow(const QWidget* view)
{
    return QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size());
}

// What the test compares in each direction.
struct Places {
    int windowWidth = 0;
    QRect sidebar;
    QRect trackList;
    QRect sidebarTitle;
    QRect sidebarButtons;
    // The shown columns as the header draws them and as the table places its cells, left to
    // right on the screen: identifier → left edge in the window.
    std::vector<std::pair<std::string, int>> headerColumns;
    std::vector<std::pair<std::string, int>> tableColumns;
    QRect elapsedTime;
    QRect waveform;
    QRect duration;
    QRect previousButton;
    QRect nextButton;
};

Places measure(MVMainWindowController& c)
{
    Places places;
    QWidget* window = c.window();
    places.windowWidth = window->width();
    places.sidebar = inWindow(c.presenters().sidebar.playlistSidebarScrollView());
    places.trackList = inWindow(c.presenters().trackList.trackTable());
    const MVSidebarPanelViews& sidebar = c.presenters().sidebar.sidebarPanel()->views();
    places.sidebarTitle = inWindow(sidebar.sidebarTitleLabel);
    places.sidebarButtons = inWindow(sidebar.buttonStack);

    const MVTrackColumnHeaderView* header = c.presenters().trackList.trackColumnHeaderView();
    const auto& descriptors = header->columnDescriptors();
    const auto& rects = header->columnRects();
    for (size_t index = 0; index < std::min(descriptors.size(), rects.size()); ++index) {
        const QPoint origin = header->mapTo(window, header->visualRect(rects[index]).topLeft().toPoint());
        places.headerColumns.emplace_back(descriptors[index].columnIdentifier, origin.x());
    }
    QTableView* table = c.presenters().trackList.trackTable();
    for (int section = 0; section < table->model()->columnCount(); ++section) {
        if (table->isColumnHidden(section)) {
            continue;
        }
        const QRect cell = table->visualRect(table->model()->index(0, section));
        places.tableColumns.emplace_back(MVTrackTableModel::columnIdentifierForSection(section),
            table->viewport()->mapTo(window, cell.topLeft()).x());
    }
    const auto byPlace = [](const auto& a, const auto& b) { return a.second < b.second; };
    std::sort(places.headerColumns.begin(), places.headerColumns.end(), byPlace);
    std::sort(places.tableColumns.begin(), places.tableColumns.end(), byPlace);

    const MVMainWindowControlPanelViews& panel = c.presenters().controlPanel.controlPanelViews();
    places.elapsedTime = inWindow(window->findChild<QWidget*>(QStringLiteral("currentTimeValueContainer")));
    places.waveform = inWindow(window->findChild<QWidget*>(QStringLiteral("waveformView")));
    places.duration = inWindow(window->findChild<QWidget*>(QStringLiteral("durationLabel")));
    places.previousButton = inWindow(panel.transportBlock->findChild<QWidget*>(QStringLiteral("previousButton")));
    places.nextButton = inWindow(panel.transportBlock->findChild<QWidget*>(QStringLiteral("nextButton")));
    return places;
}

std::vector<std::string> identifiers(const std::vector<std::pair<std::string, int>>& columns)
{
    std::vector<std::string> names;
    for (const auto& column : columns) {
        names.push_back(column.first);
    }
    return names;
}

// The rectangle's mirror image across a window of that width.
QRect mirrored(const QRect& rect, int width)
{
    return QRect(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height());
}

void switchLanguage(Window& w, MVAppLanguage language)
{
    MVSetStoredAppLanguage(language);
    MVApplyInterfaceLanguageToApplication(language);
    const bool rightToLeft = language == MVAppLanguageArabic;
    ASSERT_TRUE(w.waitFor([&] { return w.c().window()->isRightToLeft() == rightToLeft; }));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
}

// The same left and right edges, within rounding (the heights follow the language's fonts).
void expectNear(const QRect& actual, const QRect& expected, const char* what)
{
    EXPECT_LE(std::abs(actual.left() - expected.left()), 2) << what;
    EXPECT_LE(std::abs(actual.right() - expected.right()), 2) << what;
}

} // namespace

TEST(MVMainWindowRightToLeft, ArabicMirrorsThePanelsAndColumnsAndKeepsTimeLeftToRight)
{
    Window w(Lists{{"Mirror", {"a.wav", "b.wav"}}});
    w.wav("a.wav");
    w.wav("b.wav");
    w.show();
    w.select(1);
    w.c().window()->resize(1100, 700);
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    const Places english = measure(w.c());
    ASSERT_FALSE(w.c().window()->isRightToLeft());
    EXPECT_LT(english.sidebar.right(), english.trackList.left());
    EXPECT_LT(english.sidebarTitle.right(), english.sidebarButtons.left());
    ASSERT_GE(english.headerColumns.size(), 3u);
    EXPECT_EQ(english.headerColumns.front().first, MVTrackNameColumnIdentifier);

    switchLanguage(w, MVAppLanguageArabic);
    const Places arabic = measure(w.c());
    ASSERT_EQ(arabic.windowWidth, english.windowWidth);
    const int width = english.windowWidth;
    // The sidebar stands on the right, the list on the left, each where the other's mirror is.
    EXPECT_GT(arabic.sidebar.left(), arabic.trackList.right());
    expectNear(arabic.sidebar, mirrored(english.sidebar, width), "sidebar");
    expectNear(arabic.trackList, mirrored(english.trackList, width), "track list");
    // The sidebar's title on its right, its buttons to the left of it.
    EXPECT_GT(arabic.sidebarTitle.left(), arabic.sidebarButtons.right());
    // (The Arabic title is wider than "Playlists": it starts at the mirror of where that starts.)
    EXPECT_LE(std::abs(arabic.sidebarTitle.right() - mirrored(english.sidebarTitle, width).right()), 2);

    // The columns run from the right: the title column rightmost, the order reversed, and the
    // header's title over the table's own column.
    std::vector<std::string> reversed = identifiers(english.headerColumns);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(identifiers(arabic.headerColumns), reversed);
    EXPECT_EQ(identifiers(arabic.tableColumns), reversed);
    ASSERT_EQ(arabic.headerColumns.size(), arabic.tableColumns.size());
    for (size_t index = 0; index < arabic.headerColumns.size(); ++index) {
        EXPECT_LE(std::abs(arabic.headerColumns[index].second - arabic.tableColumns[index].second), 1)
            << arabic.headerColumns[index].first;
    }

    // Time reads left to right: the elapsed time, the waveform, the duration; the transport
    // keeps Previous left of Next.
    EXPECT_LT(arabic.elapsedTime.right(), arabic.waveform.left());
    EXPECT_LT(arabic.waveform.right(), arabic.duration.left());
    EXPECT_LT(arabic.previousButton.right(), arabic.nextButton.left());

    // Back in English, every place is as it was.
    switchLanguage(w, MVAppLanguageEnglish);
    const Places again = measure(w.c());
    EXPECT_EQ(again.sidebar, english.sidebar);
    EXPECT_EQ(again.trackList, english.trackList);
    EXPECT_EQ(again.sidebarTitle.topLeft(), english.sidebarTitle.topLeft());
    EXPECT_EQ(again.headerColumns, english.headerColumns);
    EXPECT_EQ(again.tableColumns, english.tableColumns);
}

TEST(MVMainWindowRightToLeft, AFolderPathShownInArabicKeepsItsOrder)
{
    Window w(Lists{{"Kept-" + std::to_string(::getpid()), {"a.wav", "b.wav"}}});
    w.wav("a.wav");
    w.wav("b.wav");
    w.show();
    w.select(1);
    switchLanguage(w, MVAppLanguageArabic);
    MVMainWindowManagedLibraryCommands& managed = *w.c().presenters().audioIntake.libraryIntake();
    managed.toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(w.waitFor([&] { return !w.intake().managedCommands().operationInProgress(); }, 15000));
    const std::optional<MVURL> folder = w.playlist(1)->managedFolderURL();
    ASSERT_TRUE(folder);
    fs::remove(w.folder / "b.wav"); // only the copy is left: the folder is kept
    w.sheets.clear();
    managed.toggleSelectedPlaylistManagedState();
    ASSERT_TRUE(w.waitFor([&] { return !w.intake().managedCommands().operationInProgress(); }, 15000));
    ASSERT_FALSE(w.sheets.empty());
    const std::string& notice = w.sheets.back();
    // The path runs left to right inside an isolate, its leading slash right after the isolate's
    // start (the right-to-left sentence once moved the slash to the path's far end).
    const std::string isolated = "\u2066" + folder->path() + "\u2069";
    EXPECT_NE(notice.find(isolated), std::string::npos) << notice;
    ASSERT_FALSE(folder->path().empty());
    EXPECT_EQ(folder->path().front(), '/');
    switchLanguage(w, MVAppLanguageEnglish);
}
