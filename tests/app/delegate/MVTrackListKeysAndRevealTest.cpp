// The track list as the hand-over moves it (offscreen, the delegate and the main window in one
// process): a file handed to the running program that starts playing is scrolled into view at
// the foot of a long list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/MVAppDelegateTestOptions.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "foundation/MVLocalization.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

bool rowIsInView(QTableView* table, int row)
{
    const QRect rect = table->visualRect(table->model()->index(row, 0));
    return rect.isValid() && table->viewport()->rect().contains(rect.center());
}

int selectedRow(QTableView* table)
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
}

} // namespace

TEST(MVTrackListKeysAndReveal, AHandedOverTrackThatPlaysIsScrolledIntoView)
{
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-list-keys");
    MVAppDelegateOptions options = MVTest::quietDelegateOptions(folder);
    auto delegate = std::make_unique<MVAppDelegate>(options);
    delegate->applicationDidFinishLaunching();
    MVMainWindowController& c = *delegate->mainWindowController();
    const auto waitFor = [](const std::function<bool()>& predicate, int milliseconds = 20000) {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    };

    // Sixty tracks, then one more handed over while the first plays.
    std::vector<std::string> names;
    for (int index = 0; index < 60; ++index) {
        const fs::path path = folder / ("track-" + std::to_string(100 + index) + ".wav");
        MVTest::writeWavFile(path, std::vector<float>(4410, 0.1f), 1, 44100, false);
        names.push_back(path.string());
    }
    delegate->openFiles(names, "/");
    QTableView* table = c.presenters().trackList.trackTable();
    ASSERT_TRUE(waitFor([&] { return table->model()->rowCount() == 60; }));
    const fs::path last = folder / "handed-over.wav";
    MVTest::writeWavFile(last, std::vector<float>(44100 * 4, 0.1f), 1, 44100, false);
    delegate->openFiles({last.string()}, "/");
    ASSERT_TRUE(waitFor([&] { return c.core().playbackSession().playingTrackIndex() == 60; }));
    // The selection follows the playing track, and the list scrolls to it.
    EXPECT_TRUE(waitFor([&] { return selectedRow(table) == 60 && rowIsInView(table, 60); }));
    EXPECT_EQ(selectedRow(table), 60);
    EXPECT_TRUE(rowIsInView(table, 60)) << "the playing track is below the list's foot";

    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 60);

    delegate.reset();
    MVDrainMainQueue();
}
