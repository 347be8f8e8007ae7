// The list cells in a real window on an X server (Xvfb), light and dark, measured: a selected
// row filled with the accent at 0.96 over the background and its text white, unselected text
// dark on light and light on dark, three tag dots centred in their cell, the 3 × 20 accent bar
// of a managed playlist at x 3 of a 34-pixel sidebar row, and the open note editor's one-pixel
// outline. The test re-runs itself under Xvfb.

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "../MVSteppedInterfaceClock.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackNoteTextField.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// Row heights in pixels. The tables are set to them and the expected positions are worked out from
// them, so the two must change together.
constexpr int kTrackRow = 28;
constexpr int kSidebarRow = 34;

// A shown window with a sidebar table on the left and a track table on the right, brought into the
// state that is measured: track row 0 plain with tag dots, row 1 selected, row 2 with its note
// editor open. Both tables share one working set and one stepped clock.
struct Stage {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVTrackTableTest::Host host;
    MVPlaylistWorkingSet set{host};
    // The models are declared before the window, so the tables are gone by the time the models are
    // destroyed.
    std::unique_ptr<MVTrackTableModel> tracks;
    std::unique_ptr<MVPlaylistSidebarModel> sidebar;
    QWidget window;
    // Uses the window as parent in the initializer, so the window must stay declared above. The
    // window deletes both tables.
    QTableView* sidebarTable = new QTableView(&window);
    QTableView* trackTable = new QTableView(&window);
    MVListCellDelegate* sidebarCells = nullptr;
    MVListCellDelegate* trackCells = nullptr;
    // The solid colour behind the cells, against which the measurements decide what is ink and
    // from which the blended colours are computed.
    QColor background;
    int tagsColumn = MVTrackTableModel::sectionForColumnIdentifier(MVTrackFinderTagsColumnIdentifier);
    int notesColumn = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier);
    int nameColumn = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);

    explicit Stage(bool dark)
    {
        host.workingSet = &set;
        set.loadPlaylists({}, std::nullopt);
        std::vector<MVPlaylistItemPtr> items;
        for (const char* title : {"Morning Song", "Selected Track", "Noted", "Evening"}) {
            items.push_back(MVTrackTableTest::titled(title));
        }
        set.insertPlaylist(std::make_shared<MVPlaylist>("p1", "Managed", false, 0, items), MVNotFound);
        // Has to precede the reload of the track model, which reads the shown playlist.
        host.shownPlaylistIndex = 1;
        tracks = std::make_unique<MVTrackTableModel>(set, nullptr);
        sidebar = std::make_unique<MVPlaylistSidebarModel>(set);
        tracks->reloadForSelectedPlaylist();
        sidebar->reload();

        background = MVQColor(MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(
            dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light));
        MVSetWidgetAppearance(&window, dark ? MVAppearanceName::DarkAqua : MVAppearanceName::Aqua);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(sidebarTable);
        layout->addWidget(trackTable, 1);
        // Frames, grid, headers and scroll bars would add pixels of their own and shift the cells.
        // Without them, and with no layout margins, the sidebar viewport begins at the window's
        // top left corner.
        for (QTableView* table : {sidebarTable, trackTable}) {
            table->setFrameShape(QFrame::NoFrame);
            table->setShowGrid(false);
            table->verticalHeader()->hide();
            table->horizontalHeader()->hide();
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            QPalette palette = table->palette();
            // Empty cell area is painted with the palette's base colour, so it must equal the
            // background that the pixels are compared with.
            palette.setColor(QPalette::Base, background);
            table->setPalette(palette);
        }
        sidebarTable->setModel(sidebar.get());
        sidebarTable->setFixedWidth(220);
        sidebarTable->setColumnWidth(0, 220);
        sidebarTable->verticalHeader()->setDefaultSectionSize(kSidebarRow);
        trackTable->setModel(tracks.get());
        trackTable->verticalHeader()->setDefaultSectionSize(kTrackRow);
        for (int column = 0; column < tracks->columnCount(); ++column) {
            trackTable->setColumnWidth(column, column == nameColumn || column == notesColumn ? 160 : 80);
        }
        sidebarCells = new MVListCellDelegate(
            sidebarTable, MVPlaylistSidebarModel::TrailingTextRole, MVPlaylistSidebarModel::ContentInsetsRole, clock);
        // Row 1 of the sidebar is the inserted playlist, the only one that gets the bar.
        sidebarCells->setDecorator([](const QModelIndex& index, MVListTableCellView& cell) {
            cell.setShowsLeadingAccentBar(index.row() == 1);
        });
        sidebarTable->setItemDelegate(sidebarCells);
        trackCells = new MVListCellDelegate(trackTable, 0, MVTrackTableModel::ContentInsetsRole, clock);
        // The dots go into the unselected row 0, so they are measured on the plain background and
        // not on the selection fill.
        trackCells->setDecorator([this](const QModelIndex& index, MVListTableCellView& cell) {
            if (index.row() == 0 && index.column() == tagsColumn) {
                cell.setIndicatorColors({QColor(255, 59, 48), QColor(52, 199, 89), QColor(0, 122, 255)});
            }
        });
        trackCells->setNotesColumn(notesColumn);
        trackTable->setItemDelegate(trackCells);
        window.resize(1500, 200);
        window.show();
        // Not a fatal assertion: those return from the function, which GoogleTest does not allow
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        trackTable->selectRow(1);
        // Row 2 is neither selected nor decorated, so the half-transparent editor box lies on the
        // plain background.
        trackTable->edit(tracks->index(2, notesColumn));
        QCoreApplication::processEvents();
    }

    // Renders the window with its child widgets, the open editor included. Callers use widget
    // coordinates directly as pixel positions.
    QImage picture()
    {
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }
    // Where a track cell is in the window picture.
    QRect trackCell(int row, int column) const
    {
        return trackTable->visualRect(tracks->index(row, column))
            .translated(trackTable->viewport()->mapTo(&window, QPoint()));
    }
};

// The opaque colour seen when the top colour is laid on the bottom one with the given alpha. The
// top colour's own alpha is not read, so callers pass it separately. A channel of 255 at 0.96 over
// 0 gives 244.8, rounded to 245.
QColor over(const QColor& top, double alpha, const QColor& bottom)
{
    auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// Compares channel by channel, so a failure names the part measured and prints the colour found.
void expectNear(const QColor& actual, const QColor& expected, int tolerance, const char* what)
{
    EXPECT_LE(std::abs(actual.red() - expected.red()), tolerance) << what << " " << actual.name().toStdString();
    EXPECT_LE(std::abs(actual.green() - expected.green()), tolerance) << what << " " << actual.name().toStdString();
    EXPECT_LE(std::abs(actual.blue() - expected.blue()), tolerance) << what << " " << actual.name().toStdString();
}

// The pixels of `area` that differ from `ground` by more than `threshold` in any channel.
QRect inkBounds(const QImage& image, const QRect& area, const QColor& ground, int threshold)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) > threshold || std::abs(c.green() - ground.green()) > threshold
                || std::abs(c.blue() - ground.blue()) > threshold) {
                // Uniting with a null rectangle yields the other one, so the first pixel found
                // needs no special case.
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Builds a stage in one appearance and measures a single picture of it. A failed fatal assertion
// leaves only this function, so the other appearance is still checked.
void checkAppearance(bool dark)
{
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
    Stage stage(dark);
    const QImage image = stage.picture();
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-list-cells-shots");
    // Kept for looking at after a failure; the checks read the image in memory.
    image.save(QString::fromStdString((folder / (dark ? "cells-dark.png" : "cells-light.png")).string()));

    // The selected row: the accent at 0.96 over the background, its text white.
    const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
    const QColor fill = over(accent, 0.96, stage.background);
    const QRect selected = stage.trackCell(1, stage.nameColumn);
    // Two opposite corners, two pixels in, show that the fill spans the whole cell and keep clear
    // of the text.
    expectNear(image.pixelColor(selected.left() + 2, selected.top() + 2), fill, 3, "fill");
    expectNear(image.pixelColor(selected.right() - 2, selected.bottom() - 2), fill, 3, "fill");
    // The threshold of 40 is far above the tolerance of 3 used for the fill, so small rounding
    // differences are not taken for text.
    const QRect selectedText = inkBounds(image, selected, fill, 40);
    ASSERT_FALSE(selectedText.isEmpty());
    int whitest = 0;
    for (int y = selectedText.top(); y <= selectedText.bottom(); ++y) {
        for (int x = selectedText.left(); x <= selectedText.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel is only as white as its lowest channel: (255, 60, 100) counts as 60. The
            // reddish fill can therefore not pass for white text.
            whitest = std::max(whitest, std::min({c.red(), c.green(), c.blue()}));
            // Text pixels lie between the fill and white: never darker than the fill.
            EXPECT_GE(c.lightness() + 3, fill.lightness());
        }
    }
    EXPECT_GE(whitest, 250);

    // Unselected text: dark on light, light on dark.
    const QRect plain = stage.trackCell(0, stage.nameColumn);
    int darkest = 255;
    int lightest = 0;
    for (int y = plain.top(); y <= plain.bottom(); ++y) {
        for (int x = plain.left(); x <= plain.right(); ++x) {
            darkest = std::min(darkest, image.pixelColor(x, y).lightness());
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
        }
    }
    if (dark) {
        EXPECT_GT(lightest, 180);
        EXPECT_GE(darkest + 3, stage.background.lightness());
    } else {
        EXPECT_LT(darkest, 90);
        EXPECT_LE(lightest, stage.background.lightness() + 3);
    }

    // Three tag dots centred in their cell.
    const QRect tags = stage.trackCell(0, stage.tagsColumn);
    const QRect dots = inkBounds(image, tags, stage.background, 24);
    ASSERT_FALSE(dots.isEmpty());
    const MVListTableCellView* tagCell = stage.trackCells->paintedCell(0, stage.tagsColumn);
    ASSERT_NE(tagCell, nullptr);
    // Centred means centred in the content area the cell draws into, which the insets may move
    // away from the middle of the cell.
    const QPointF centre = tagCell->drawingView().contentRect(QRectF(tags)).center();
    // QRect::center works on whole pixel indices: for 16 pixels starting at 0 it gives 7, while
    // the true centre is 8. Adding 0.5 takes the middle of that pixel, and the tolerance covers
    // the rest.
    EXPECT_NEAR(dots.center().x() + 0.5, centre.x(), 1.5);
    EXPECT_NEAR(dots.center().y() + 0.5, centre.y(), 1.5);
    // 16 × 8, and the white outline of 1.28 pixels around it where it shows (on dark).
    EXPECT_GE(dots.width(), 16);
    EXPECT_LE(dots.width(), 18);
    EXPECT_GE(dots.height(), 8);
    EXPECT_LE(dots.height(), 10);

    // The accent bar: 3 × 20 at x 3 of the 34-pixel managed playlist row.
    const int rowTop = stage.sidebarTable->rowViewportPosition(1);
    // Searches only x 0 to 6, so that the playlist's title cannot widen the bounds.
    const QRect bar = inkBounds(image, QRect(0, rowTop, 7, kSidebarRow), stage.background, 40);
    EXPECT_EQ(bar.left(), 3);
    EXPECT_EQ(bar.width(), 3);
    EXPECT_NEAR(bar.height(), 20, 1);
    // The bar is centred in its row: (34 − 20) / 2 = 7.
    EXPECT_NEAR(bar.top() - rowTop, 7, 1);
    // The middle of the bar, column 4 of 3 to 5 and half of 34 down, where the rounded ends have
    // no influence.
    expectNear(image.pixelColor(4, rowTop + 17), accent, 12, "bar");

    // The open note editor's 1-pixel outline: its top edge differs from the pixel below it.
    MVTrackNoteTextField* editor = stage.trackCells->activeNoteEditor();
    ASSERT_NE(editor, nullptr);
    const QRect box = QRect(editor->mapTo(&stage.window, QPoint()), editor->size());
    const QColor edge = image.pixelColor(box.center().x(), box.top());
    // Taken two pixels down and not one, to stay clear of the outline itself.
    const QColor inside = image.pixelColor(box.center().x(), box.top() + 2);
    const QColor outside = image.pixelColor(box.center().x(), box.top() - 1);
    EXPECT_NE(edge.rgb(), inside.rgb());
    EXPECT_NE(edge.rgb(), outside.rgb());
    const QColor expectedInside = over(editor->boxFillColor(), editor->boxFillColor().alphaF(), stage.background);
    expectNear(inside, expectedInside, 4, "editor fill");
    // The outline lies on the box fill, not on the bare background, so its colour is blended over
    // the expected inside.
    expectNear(edge, over(editor->boxStrokeColor(), editor->boxStrokeColor().alphaF(), expectedInside), 8, "outline");
}

} // namespace

// GoogleTest skips names that begin with DISABLED_ in an ordinary run, so the measuring test below
// does not run on whatever display is at hand; this one asks for it by its full name. The virtual
// screen is larger than the 1500 × 200 window and has 24-bit colour, which the narrow tolerances
// need.
TEST(MVListCellsScreenshot, OnX11)
{
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVListCellsScreenshot.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVListCellsScreenshot, DISABLED_OnX11)
{
    // The application has to exist before a stage creates its widgets.
    MVTest::uiTestApplication();
    checkAppearance(false);
    checkAppearance(true);
}
