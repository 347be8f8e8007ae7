// What one action costs the real window: the track table's model tells the views only what
// changed (rows removed, inserted or moved, a re-sort as a layout change, dataChanged for the
// rows whose items changed), never a reset while the same playlist stays shown, and the window's
// full refresh runs a known number of times (a seek runs none). Every notice and refresh is
// counted exactly; clicks, double clicks, drags and keys are sent through the views as a user
// gives them. Played on the null audio device with generated WAV files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "app/MVAppTestApplication.h"
#include "app/MVCommandKeyEvents.h"
#include "app/MVMainQueueWaiting.h"
#include "app/MVMainWindowAnalysisFakes.h"
#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/commands/MVCommandSheetDialog.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVControllerCallCounter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistDisplayName.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVKeyEventConversion.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/tracktable/MVTableListDropSupport.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kShown = 1; // the stored playlist, behind the Temporary one
using Rows = std::map<int, int>; // row → how many times the model told it changed

struct Fixture {
    Fixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        // The window opens at the volume this process stored last, and a muting test stores 0:
        // every window here opens at full volume, and the preferences the commands change are
        // given back as they were found.
        MVStoreLastUsedVolumeGain(1);
        folder = MVTest::makeTemporaryDirectory("morvane-action-cost");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistItemPtr> items;
        for (const std::string name : {"a", "b", "c", "d", "e"}) {
            const fs::path path = folder / (name + ".wav");
            MVTest::writeWavFile(path, std::vector<float>(16000, 0.2f), 1, 8000, false);
            items.push_back(
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), name, 0, true, std::nullopt));
        }
        const std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, std::move(items))};
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [](const std::string&, const std::string&) {};
        options.errorSheetPresenter
            = [](QWidget*, const std::string&, const std::string&, std::function<void()> didEnd) { didEnd(); };
        controller = MVMakeMainWindowController(options);
        parts.emplace(controller->presenters());
        services = &controller->core();
        audio = controller->player();
        controller->showWindowAndActivate();
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
        p().selection.applyProgrammaticPlaylistSelectionIndexes({kShown}, kShown);
        p().selection.refreshSelections();
        p().selection.applyProgrammaticTrackSelectionRow(0, 0, kShown);
        // The launch's metadata refresh learns every file's length first.
        EXPECT_TRUE(waitFor([&] {
            return std::all_of(list().items().begin(), list().items().end(),
                [](const MVPlaylistItemPtr& item) { return item->duration() > 1.9; });
        }));
        // The lists' start-up fade has ended (it runs on the window's clock) and the save the
        // launch asked for is written, so neither lands inside an action's count.
        clock->advance(1.0);
        EXPECT_TRUE(waitFor([&] {
            const QWidget* views[] = {p().sidebar.playlistSidebarScrollView(), p().trackList.trackScrollView(),
                p().trackList.trackColumnHeaderView()};
            return std::all_of(std::begin(views), std::end(views),
                [](const QWidget* view) { return view == nullptr || view->graphicsEffect() == nullptr; });
        }));
        settleSave();
    }
    ~Fixture()
    {
        controller.reset();
        MVDrainMainQueue();
        MVStoreLastUsedVolumeGain(foundVolume);
        MVSetStoredInterfaceThemeMode(foundAppearance);
    }
    MVMainWindowController& c() { return *controller; }
    // The window's parts and services, asked of the controller once: what the test itself reads
    // stays out of the controller's count.
    MVMainWindowPresenters& p() { return *parts; }
    MVApplicationCore& core() { return *services; }
    MVPlaylist& list() { return *core().workingSet().playlists()[size_t(kShown)]; }
    QTableView* table() { return p().trackList.trackTable(); }
    QAbstractItemModel* model() { return table()->model(); }
    MVAudioPlayer& player() { return *audio; }
    // Until all that the last action set going has run.
    void settle() { ASSERT_TRUE(MVTest::waitForQuietQueues()); }
    bool waitFor(const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 5000); }
    // Until the debounced save the changes asked for has been written: it lands a moment after
    // the action, inside or outside a count, unless waited for.
    void settleSave()
    {
        ASSERT_TRUE(waitFor([&] { return !core().playlistPersistence()->hasPendingPersistRequest(); }));
        settle();
    }
    // The middle of the row's title, in the table's viewport.
    QPoint titleOfRow(int row) { return table()->visualRect(model()->index(row, 0)).center(); }
    // A click on the row's title: press and release.
    void clickRow(int row)
    {
        ASSERT_TRUE(table()->isVisible());
        QTest::mousePress(table()->viewport(), Qt::LeftButton, {}, titleOfRow(row));
        QTest::mouseRelease(table()->viewport(), Qt::LeftButton, {}, titleOfRow(row));
    }
    // A double click on the row's title as the window system sends it: press, release, the
    // second press as a double click, release.
    void doubleClickRow(int row)
    {
        clickRow(row);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, titleOfRow(row));
        QTest::mouseRelease(table()->viewport(), Qt::LeftButton, {}, titleOfRow(row));
    }
    // The key of the command's shortcut, pressed and released in the track table.
    void pressKeyOf(const std::string& command)
    {
        const auto shortcut = MVShortcutManager::sharedManager().shortcutForCommandIdentifier(command);
        ASSERT_TRUE(shortcut.has_value()) << command;
        QTest::keySequence(table(), MVKeySequenceForShortcut(*shortcut));
    }
    // Delete in the track table with its selected rows, and the Delete button of the sheet that
    // asks first, clicked.
    void deleteSelectedRows()
    {
        QTest::keyClick(table(), Qt::Key_Delete);
        MVCommandSheetDialog* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] {
            sheet = qobject_cast<MVCommandSheetDialog*>(QApplication::activeModalWidget());
            return sheet != nullptr && sheet->isVisible();
        }));
        QPushButton* remove = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == "Delete") {
                remove = button;
            }
        }
        ASSERT_NE(remove, nullptr);
        QTest::mouseClick(remove, Qt::LeftButton);
    }
    // A click on the title of the column's header section.
    void clickHeaderOf(const std::string& column)
    {
        MVTrackColumnHeaderView* header = p().trackList.trackColumnHeaderView();
        const std::vector<MVTrackColumnHeaderDescriptor>& columns = header->columnDescriptors();
        const auto found = std::find_if(columns.begin(), columns.end(),
            [&](const MVTrackColumnHeaderDescriptor& descriptor) { return descriptor.columnIdentifier == column; });
        ASSERT_NE(found, columns.end()) << column;
        const size_t index = size_t(found - columns.begin());
        ASSERT_LT(index, header->columnRects().size());
        const QPoint title = header->visualRect(header->columnRects()[index]).center().toPoint();
        QTest::mouseClick(header, Qt::LeftButton, {}, title);
    }
    // A drag of the row's title to just above the middle of row `dropRow` (the rows' end past the
    // last): the press, the mouse moved with the button held until the table begins the drag,
    // then the drag's entry, its moves across the rows and the drop, sent to the table as the
    // window system's drag loop sends them (the runner stands in for that loop). A press on a row
    // of a selection of several drags them all.
    void dragRowTo(int row, int dropRow)
    {
        auto* tracks = qobject_cast<MVContextMenuTableView*>(table());
        ASSERT_NE(tracks, nullptr);
        QWidget* viewport = tracks->viewport();
        const QPoint start = titleOfRow(row);
        const QRect last = tracks->visualRect(model()->index(model()->rowCount() - 1, 0));
        const QPoint target = dropRow < model()->rowCount()
            ? QPoint(start.x(), tracks->visualRect(model()->index(dropRow, 0)).center().y() - 2)
            : QPoint(start.x(), last.bottom() - 1);
        // The drag reports its own table as its source, as Qt's drag loop does.
        QObject* source = nullptr;
        const auto resolver = [&source](const QDropEvent*) { return source; };
        auto* drops = p().trackList.findChild<MVTableListDropSupport*>();
        ASSERT_NE(drops, nullptr);
        drops->setSourceResolver(resolver);
        if (MVInternalDragSourceGuard* guard = p().trackList.libraryPanel()->views().dropGuard) {
            guard->setSourceResolver(resolver);
        }
        bool dropped = false;
        tracks->setDragRunner([&](QDrag* drag, Qt::DropActions actions) {
            source = drag->source();
            QMimeData* data = drag->mimeData();
            QDragEnterEvent enter(start, actions, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &enter);
            const int steps = 4;
            for (int step = 1; step <= steps; ++step) {
                const QPoint at = start + (target - start) * step / steps;
                QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(viewport, &move);
            }
            QDropEvent drop(QPointF(target), actions, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &drop);
            dropped = drop.isAccepted();
            return dropped ? drop.dropAction() : Qt::IgnoreAction;
        });
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // The button held while the mouse moves down, a pixel at a time, until the drag begins.
        for (int dy = 1; dy <= 3 * QApplication::startDragDistance() + 8 && !dropped; ++dy) {
            const QPoint at = start + QPoint(0, dy);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, target);
        tracks->setDragRunner(nullptr);
        drops->setSourceResolver([](const QDropEvent* event) -> const QObject* { return event->source(); });
        if (MVInternalDragSourceGuard* guard = p().trackList.libraryPanel()->views().dropGuard) {
            guard->setSourceResolver([](const QDropEvent* event) { return event->source(); });
        }
        ASSERT_TRUE(dropped) << "row " << row << " to " << dropRow;
    }
    // Double-clicks the row, until the player plays it and the save it asked for is written.
    void playRow(int row)
    {
        doubleClickRow(row);
        ASSERT_TRUE(waitFor([&] {
            return core().playbackSession().playingTrackIndex() == row && player().state() == MVAudioPlayerStatePlaying;
        }));
        settleSave();
    }

    const float foundVolume = MVStoredLastUsedVolumeGain();
    const int64_t foundAppearance = MVStoredInterfaceThemeMode();
    fs::path folder;
    const std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    std::unique_ptr<MVMainWindowController> controller;
    std::optional<MVMainWindowPresenters> parts;
    MVApplicationCore* services = nullptr;
    std::shared_ptr<MVAudioPlayer> audio;
};

// What the model told its views and how often the window refreshed, from now on.
struct Told {
    explicit Told(Fixture& f)
        : resets(f.model(), &QAbstractItemModel::modelReset)
        , changed(f.model(), &QAbstractItemModel::dataChanged)
        , removed(f.model(), &QAbstractItemModel::rowsRemoved)
        , inserted(f.model(), &QAbstractItemModel::rowsInserted)
        , moved(f.model(), &QAbstractItemModel::rowsMoved)
        , layouts(f.model(), &QAbstractItemModel::layoutChanged)
        , refreshes(&f.c(), &MVMainWindowController::nowPlayingTitleDidRefresh)
    {
    }
    // Each row the model told changed, with how many times it was told.
    std::map<int, int> changedRows() const
    {
        std::map<int, int> rows;
        for (const QList<QVariant>& signal : changed) {
            for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row) {
                ++rows[row];
            }
        }
        return rows;
    }

    QSignalSpy resets, changed, removed, inserted, moved, layouts, refreshes;
    // The entries into the window controller's code.
    MVControllerCallCounter controller;
};

// How many of the controller's entries were into members whose names hold `part`.
int entriesInto(const MVControllerCallCounter& counter, const std::string& part)
{
    const std::vector<std::string> names = counter.names();
    return int(std::count_if(
        names.begin(), names.end(), [&](const std::string& name) { return name.find(part) != std::string::npos; }));
}

} // namespace

// The instrument the counts below rest on: each call from outside into the controller is one entry,
// named after the member it entered.
TEST(MVMainWindowActionCost, TheCounterSeesEachEntryIntoTheControllerByName)
{
    Fixture f;
    MVControllerCallCounter counter;
    f.c().presenters();
    f.c().core();
    f.c().presenters();
    ASSERT_EQ(counter.calls(), 3) << counter.listing();
    const std::vector<std::string> names = counter.names();
    EXPECT_EQ(names[0].rfind("MVMainWindowController::presenters", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind("MVMainWindowController::core", 0), 0u) << names[1];
}

TEST(MVMainWindowActionCost, PlayingARowRepaintsTheRowsThatLostAndGainedTheMark)
{
    Fixture f;
    f.playRow(0);
    Told told(f);
    f.playRow(2);
    EXPECT_EQ(told.resets.count(), 0);
    EXPECT_EQ(told.layouts.count(), 0);
    // The controller's part: the load shown, its one refresh. The click's selection, the play
    // request, the load's selection of the row, the player's reports and the timeline's tick
    // reach the presenters directly; the changes are heard, coalesced and saved outside it (the
    // save's questions, is the window ending? the search index, are the termination state's and
    // the search's), and the load's own refresh has shown them, so the coalesced refresh finds
    // nothing left to do.
    EXPECT_EQ(told.controller.calls(), 1) << told.controller.listing();
    EXPECT_EQ(entriesInto(told.controller, "MVMainWindowController::refreshInterface()"), 0)
        << told.controller.listing();
    EXPECT_EQ(entriesInto(told.controller, "::PlaybackWiring::playbackDidLoad("), 1) << told.controller.listing();
    // Row 0 lost the mark; row 2 is told twice: its item took the title the player read from the
    // file (the name it had looks like the file's), then it gained the mark.
    EXPECT_EQ(told.changedRows(), (Rows{{0, 1}, {2, 2}}));
    // One refresh, for the load: the click's selection of the row redraws what shows the
    // selected track, not the window.
    EXPECT_EQ(told.refreshes.count(), 1);
}

TEST(MVMainWindowActionCost, ALengthLearntWhilePlayingIsOneNoticeOfItsRow)
{
    Fixture f;
    // Row 2 as a track whose length nobody has learnt yet.
    const MVPlaylistItemPtr timeless
        = f.list().items()[2]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.duration = 0; });
    ASSERT_TRUE(f.core().workingSet().replaceItems(f.list(), {{2, timeless}}));
    f.settle();
    ASSERT_EQ(f.list().items()[2]->duration(), 0);
    Told told(f);
    f.playRow(2);
    EXPECT_GT(f.list().items()[2]->duration(), 1.9);
    EXPECT_EQ(told.resets.count(), 0);
    EXPECT_EQ(told.removed.count() + told.inserted.count() + told.moved.count() + told.layouts.count(), 0);
    // Row 2 is told three times: the title the player read, the now-playing mark, and the length
    // the player learnt (once: the working set's rows and the model follow the replacement, and
    // the mark goes with its row, nobody tells the row again).
    EXPECT_EQ(told.changedRows(), (Rows{{2, 3}}));
}

TEST(MVMainWindowActionCost, DeletingThePlayingRowRemovesThatRowAlone)
{
    Fixture f;
    f.playRow(1);
    const MVPlaylistItemPtr playing = f.list().items()[1];
    Told told(f);
    f.clickRow(1);
    f.deleteSelectedRows();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStateNoMedia; }));
    f.settleSave();
    ASSERT_EQ(f.list().items().size(), 4u);
    EXPECT_EQ(std::find(f.list().items().begin(), f.list().items().end(), playing), f.list().items().end());
    // The controller's part, 1: the window's one refresh after the removal. The timeline's tick
    // asks the windows it feeds whether it is seen; the player's reports as the removed track
    // stops go to the transport presenter, whose request for the window's refresh waits for the
    // removal's; the change is heard, coalesced and saved outside the controller. The keys go to
    // the window's commands (the Delete key's press and release offered to its shortcuts, the
    // table's Delete to the confirmation), the sheet's taking the window's activation to the
    // parts it ends things in, and the confirmed removal to the track removal.
    EXPECT_EQ(told.controller.calls(), 1) << told.controller.listing();
    for (const char* relay : {"::handleApplicationShortcutKeyEvent(",
             "::ChromeWiring::", "::VideoWiring::", "::CommandWiring::", "::mv_configureCommandPresenter()",
             "::mv_configureKeyboardNavigation()", "::mv_observeRuntimeNotifications()"}) {
        EXPECT_EQ(entriesInto(told.controller, relay), 0) << relay << "\n" << told.controller.listing();
    }
    EXPECT_EQ(f.model()->rowCount(), 4);
    EXPECT_EQ(told.resets.count(), 0);
    ASSERT_EQ(told.removed.count(), 1);
    EXPECT_EQ(told.removed.front().at(1).toInt(), 1);
    EXPECT_EQ(told.removed.front().at(2).toInt(), 1);
    EXPECT_EQ(told.inserted.count(), 0);
    EXPECT_EQ(told.changedRows(), Rows{});
    EXPECT_EQ(told.refreshes.count(), 1);
}

TEST(MVMainWindowActionCost, ABPMResultChangesItsRowAlone)
{
    Fixture f;
    Told told(f);
    const auto result
        = std::make_shared<const MVBPMAnalysisResult>(true, 128, "", 0.9, 0.9, 0.8, 0.1, std::nullopt, std::nullopt,
            0.01, 4, 4, 0, 0, false, 30, MVBPMAnalyzer::algorithmVersion(), false, std::nullopt, std::nullopt);
    f.p().analysis.applyBPMAnalysisResult(result, 3, kShown, false);
    f.settleSave();
    // The analyses ask the window nothing: what they read is the working set's and the selection's.
    EXPECT_EQ(entriesInto(told.controller, "::AnalysisWiring::"), 0) << told.controller.listing();
    EXPECT_DOUBLE_EQ(f.list().items()[3]->bpm(), 128);
    // The one refresh after the change, nothing else: the change is heard and coalesced outside
    // the controller, and the save asks it nothing.
    EXPECT_EQ(told.controller.calls(), 1) << told.controller.listing();
    EXPECT_EQ(entriesInto(told.controller, "MVMainWindowController::refreshInterface()"), 1)
        << told.controller.listing();
    EXPECT_EQ(told.resets.count(), 0);
    EXPECT_EQ(told.removed.count() + told.inserted.count() + told.moved.count() + told.layouts.count(), 0);
    EXPECT_EQ(told.changedRows(), (Rows{{3, 1}}));
    EXPECT_EQ(told.refreshes.count(), 1);
}

// Each analysis kind's result as its run delivers it, on the selected row: a tempo result is
// written onto its item, changes that row alone and refreshes the window once; a key or a loudness
// result is stored beside the item, changes no row and refreshes only the analysis row. None
// resets or moves rows, and the selection stays.
TEST(MVMainWindowActionCost, AnAnalysisResultOfEachKindChangesItsRowAloneAndRefreshesAtMostOnce)
{
    using Start = void (MVMainWindowAnalysisPresenter::*)(QObject*);
    const struct {
        const char* kind;
        Start start;
        std::function<void(MVTest::HeldAnalyses::Run&)> finish;
        Rows rows;
        int refreshes;
        int changesDelivered;
    } cases[] = {
        {"tempo", &MVMainWindowAnalysisPresenter::analyzeTempoForSelectedTrack,
            [](MVTest::HeldAnalyses::Run& run) {
                run.finish(std::make_shared<const MVBPMAnalysisResult>(true, 128, "", 0.9, 0.9, 0.8, 0.1, std::nullopt,
                    std::nullopt, 0.01, 4, 4, 0, 0, false, 30, MVBPMAnalyzer::algorithmVersion(), false, std::nullopt,
                    std::nullopt));
            },
            Rows{{3, 1}}, 1, 1},
        {"key", &MVMainWindowAnalysisPresenter::analyzeKeyForSelectedTrack,
            [](MVTest::HeldAnalyses::Run& run) {
                run.finish(nullptr,
                    MVKeyAnalysisResult::create(true, 9, true, 0.8, 0.9, false, 440, 0, 0, 30, {}, 30,
                        MVKeyAnalyzer::algorithmVersion(), std::nullopt));
            },
            Rows{}, 0, 0},
        {"loudness", &MVMainWindowAnalysisPresenter::analyzeLoudnessForSelectedTrack,
            [](MVTest::HeldAnalyses::Run& run) {
                run.finish(nullptr, nullptr,
                    MVLoudnessAnalysisResult::create(
                        true, -14.2, -13, -12, -1, 5, 30, MVLoudnessAnalyzer::algorithmVersion()));
            },
            Rows{}, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.kind);
        Fixture f;
        MVMainWindowAnalysisPresenter& analysis = f.c().presenters().analysis;
        const MVURL caches = MVURL::fileURLWithPath((f.folder / "caches").string(), true);
        const auto tempos = MVBPMCacheStore::createInDirectory(caches);
        const auto keys = MVKeyCacheStore::createInDirectory(caches);
        const auto loudnesses = MVLoudnessCacheStore::createInDirectory(caches);
        analysis.setStores({tempos.get(), keys.get(), loudnesses.get()});
        MVTest::HeldAnalyses held;
        analysis.setTaskFactory(held.factory());
        f.clickRow(3);
        f.settle();
        (analysis.*test.start)(nullptr);
        ASSERT_EQ(held.runs.size(), 1u);
        ASSERT_TRUE(f.waitFor([&] { return held.runs[0]->started.load(); }));

        Told told(f);
        int heard = 0;
        const MVPlaylistChangeSubscription listening
            = f.core().workingSet().subscribe([&heard](const MVPlaylistChange&) { ++heard; });
        test.finish(*held.runs[0]);
        ASSERT_TRUE(f.waitFor([&] {
            return !analysis.bpmAnalysisRunning() && !analysis.keyAnalysisRunning()
                && !analysis.loudnessAnalysisRunning();
        }));
        f.settle();
        EXPECT_EQ(told.resets.count(), 0);
        EXPECT_EQ(told.removed.count() + told.inserted.count() + told.moved.count() + told.layouts.count(), 0);
        EXPECT_EQ(told.changedRows(), test.rows);
        EXPECT_EQ(told.refreshes.count(), test.refreshes);
        // The working set tells one change for a tempo result, none for the others. The
        // controller's part: the analyses ask it nothing, and a change is heard outside it, which
        // it enters only for the refresh after it. (The rest, the working set's host answering
        // the shown playlist and the status line's questions, and on a loaded machine timers of
        // the launch and the saving, is not counted exactly here.)
        EXPECT_EQ(heard, test.changesDelivered);
        EXPECT_EQ(entriesInto(told.controller, "::AnalysisWiring::"), 0) << told.controller.listing();
        EXPECT_EQ(entriesInto(told.controller, "MVMainWindowController::refreshInterface()"), test.refreshes)
            << told.controller.listing();
        const std::string kind = test.kind;
        const MVPlaylistItemPtr item = f.list().items()[3];
        const std::optional<MVURL> url = analysis.fileURLForItem(item);
        EXPECT_EQ(item->hasBPM(), kind == "tempo");
        EXPECT_EQ(MVTempoAnalysisKind::cachedResult(item, url, tempos.get()) != nullptr, kind == "tempo");
        EXPECT_EQ(MVKeyAnalysisKind::cachedResult(item, url, keys.get()) != nullptr, kind == "key");
        EXPECT_EQ(MVLoudnessAnalysisKind::cachedResult(item, url, loudnesses.get()) != nullptr, kind == "loudness");
        EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 3);
    }
}

TEST(MVMainWindowActionCost, AMetadataMergeOfOneItemChangesItsRowAlone)
{
    Fixture f;
    const MVPlaylistItemPtr before = f.list().items()[2];
    // The file grew to three seconds since its length was learnt.
    MVTest::writeWavFile(f.folder / "c.wav", std::vector<float>(24000, 0.2f), 1, 8000, false);
    Told told(f);
    f.core().metadataResolver()->enqueueMetadataResolutionForFileURL(
        before->resolvedFileURL(), before, f.list().playlistID(), 2, true);
    ASSERT_TRUE(f.waitFor([&] { return f.list().items()[2] != before; }));
    f.settleSave();
    EXPECT_GT(f.list().items()[2]->duration(), 2.9);
    // The resolver's landing (which refreshes the panels itself); the merge's change asks for no
    // refresh of its own, and the save asks the window nothing.
    EXPECT_EQ(told.controller.calls(), 1) << told.controller.listing();
    EXPECT_EQ(told.resets.count(), 0);
    EXPECT_EQ(told.removed.count() + told.inserted.count() + told.moved.count() + told.layouts.count(), 0);
    EXPECT_EQ(told.changedRows(), (Rows{{2, 1}}));
    EXPECT_EQ(told.refreshes.count(), 1);
}

TEST(MVMainWindowActionCost, SortingIsOneLayoutChange)
{
    Fixture f;
    Told told(f);
    f.clickHeaderOf(MVTrackNameColumnIdentifier);
    f.settleSave();
    EXPECT_EQ(told.resets.count(), 0);
    // The refresh the track list asks for; the sidebar reloads at the track list's own request.
    EXPECT_EQ(told.controller.calls(), 1) << told.controller.listing();
    EXPECT_EQ(told.layouts.count(), 1);
    EXPECT_EQ(told.removed.count() + told.inserted.count(), 0);
    EXPECT_EQ(told.changedRows(), Rows{});
    EXPECT_EQ(told.refreshes.count(), 1);
    EXPECT_EQ(f.p().trackList.trackTable()->model()->index(0, 0).data().toString(), "e");
}

TEST(MVMainWindowActionCost, DraggingARowIsOneMove)
{
    Fixture f;
    Told told(f);
    f.dragRowTo(0, 3);
    f.settleSave();
    ASSERT_EQ(f.list().items()[2]->title(), "a");
    // The controller's part, 1: the one refresh after the move. The change is heard and
    // coalesced outside it, the save asks it nothing, and the lists reload themselves when the
    // selections are refreshed once the drop clears the dragging state (the drag's end after it
    // finds nothing left to clear and refreshes nothing).
    EXPECT_EQ(told.controller.calls(), 1) << told.controller.listing();
    EXPECT_EQ(entriesInto(told.controller, "MVMainWindowController::refreshInterface()"), 1)
        << told.controller.listing();
    EXPECT_EQ(told.resets.count(), 0);
    EXPECT_EQ(told.moved.count(), 1);
    EXPECT_EQ(told.layouts.count() + told.removed.count() + told.inserted.count(), 0);
    EXPECT_EQ(told.changedRows(), Rows{});
    EXPECT_EQ(told.refreshes.count(), 1);
    EXPECT_EQ(f.model()->index(2, 0).data().toString(), "a");
}

TEST(MVMainWindowActionCost, DraggingARowOfASortedTableIsOneMoveAndTheSelectionGoesWithIt)
{
    Fixture f;
    f.clickHeaderOf(MVTrackNameColumnIdentifier);
    f.settle();
    ASSERT_EQ(f.model()->index(4, 0).data().toString(), "a");
    ASSERT_EQ(f.p().selection.currentTrackIndex(), 4) << "the selected \"a\" followed the sort";
    Told told(f);
    f.dragRowTo(4, 0);
    f.settle();
    EXPECT_EQ(f.model()->index(0, 0).data().toString(), "a");
    EXPECT_EQ(f.list().items()[0]->title(), "a") << "a sorted table changes only its own order";
    EXPECT_EQ(told.resets.count(), 0);
    EXPECT_EQ(told.moved.count() + told.layouts.count(), 1);
    EXPECT_EQ(told.removed.count() + told.inserted.count(), 0);
    EXPECT_EQ(told.changedRows(), Rows{});
    EXPECT_EQ(told.refreshes.count(), 1);
    EXPECT_EQ(f.p().selection.currentTrackIndex(), 0);
    EXPECT_EQ(f.p().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{0});
    const QItemSelectionModel* table = f.p().trackList.trackTable()->selectionModel();
    ASSERT_EQ(table->selectedRows().size(), 1);
    EXPECT_EQ(table->selectedRows().front().row(), 0);

    // Rows apart ("d" and "b" of "aedcb"), dragged by "b" to the end: they stay selected, "b"
    // current.
    f.p().selection.applyProgrammaticTrackSelectionIndexes({2, 4}, 4, kShown);
    f.settle();
    f.dragRowTo(4, 5);
    f.settle();
    QStringList shown;
    for (int row = 0; row < f.model()->rowCount(); ++row) {
        shown << f.model()->index(row, 0).data().toString();
    }
    EXPECT_EQ(shown.join(""), "aecdb");
    EXPECT_EQ(f.p().selection.currentTrackIndex(), 4);
    EXPECT_EQ(f.p().selection.trackSelectionCoordinator().selectionIndexes(), (MVIndexSet{3, 4}));
    std::set<int> tableRows;
    for (const QModelIndex& index : table->selectedRows()) {
        tableRows.insert(index.row());
    }
    EXPECT_EQ(tableRows, (std::set<int>{3, 4}));
}

// After each action the window's selection, the table's and the current row name the track the
// user chose, wherever the action put it.
TEST(MVMainWindowActionCost, TheSelectionStaysOnTheChosenTrackThroughEachAction)
{
    Fixture f;
    f.p().selection.applyProgrammaticTrackSelectionRow(1, 1, kShown); // "b"
    f.settle();
    struct Step {
        const char* action;
        std::function<void(Fixture&)> perform;
        const char* shown;
    };
    // A click on a column's header.
    const auto sortBy = [](const std::string& column) { return [column](Fixture& f) { f.clickHeaderOf(column); }; };
    const Step steps[] = {
        {"sorted descending", sortBy(MVTrackNameColumnIdentifier), "edcba"},
        {"dragged in the sorted table", [](Fixture& f) { f.p().trackList.moveTracksAtIndexes({3}, kShown, 0); },
            "bedca"},
        {"sorted ascending", sortBy(MVTrackNameColumnIdentifier), "abcde"},
        {"unsorted", sortBy(MVTrackNameColumnIdentifier), "abcde"},
        {"a track above removed",
            [](Fixture& f) { emit f.p().commands.trackRemovalRequested(f.list().items()[0], 0, {0}); }, "bcde"},
        {"a track dragged above it", [](Fixture& f) { f.p().trackList.moveTracksAtIndexes({3}, kShown, 0); }, "ebcd"},
        {"it dragged to the end", [](Fixture& f) { f.p().trackList.moveTracksAtIndexes({1}, kShown, 4); }, "ecdb"},
        // All of one length, in some order; the file that grows goes first, still the chosen one.
        {"sorted by length", sortBy(MVTrackDurationColumnIdentifier), "????"},
        {"its file grew, so a merge moves it",
            [](Fixture& f) {
                const MVPlaylistItemPtr before = f.list().items()[3];
                ASSERT_EQ(before->title(), "b");
                MVTest::writeWavFile(f.folder / "b.wav", std::vector<float>(24000, 0.2f), 1, 8000, false);
                f.core().metadataResolver()->enqueueMetadataResolutionForFileURL(
                    before->resolvedFileURL(), before, f.list().playlistID(), 3, true);
                ASSERT_TRUE(f.waitFor([&] { return f.list().items()[3] != before; }));
            },
            "b???"},
        {"sorted by title", sortBy(MVTrackNameColumnIdentifier), "edcb"},
        {"a track above it removed while sorted",
            [](Fixture& f) {
                const std::vector<MVPlaylistItemPtr>& items = f.list().items();
                const auto d = std::find_if(
                    items.begin(), items.end(), [](const MVPlaylistItemPtr& item) { return item->title() == "d"; });
                ASSERT_NE(d, items.end());
                const int64_t index = d - items.begin();
                emit f.p().commands.trackRemovalRequested(*d, index, {index});
            },
            "ecb"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        step.perform(f);
        f.settle();
        QString shown;
        for (int row = 0; row < f.model()->rowCount(); ++row) {
            shown += f.model()->index(row, 0).data().toString();
        }
        // '?' stands for any track.
        const std::string wanted = step.shown;
        ASSERT_EQ(size_t(shown.size()), wanted.size()) << shown.toStdString();
        for (size_t index = 0; index < wanted.size(); ++index) {
            ASSERT_TRUE(wanted[index] == '?' || wanted[index] == shown.at(qsizetype(index)))
                << shown.toStdString() << " is not " << wanted;
        }
        const int64_t row = shown.indexOf('b');
        EXPECT_EQ(f.p().selection.currentTrackIndex(), row);
        EXPECT_EQ(f.p().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{row});
        const QModelIndexList table = f.p().trackList.trackTable()->selectionModel()->selectedRows();
        ASSERT_EQ(table.size(), 1);
        EXPECT_EQ(table.front().row(), row);
    }
}

// A playlist made, moved and deleted reaches the sidebar as one row inserted, moved or removed,
// and the sidebar shows selected the playlist the window shows.
TEST(MVMainWindowActionCost, PlaylistCommandsChangeTheSidebarsRowsAlone)
{
    Fixture f;
    QTableView* sidebar = f.p().sidebar.playlistSidebarTable();
    QAbstractItemModel* rows = sidebar->model();
    struct Step {
        const char* command;
        std::function<void(Fixture&)> perform;
        const char* told; // i inserted, m moved, r removed
        const char* shown;
    };
    const Step steps[] = {
        {"a playlist made", [](Fixture& f) { emit f.p().commands.playlistCreationRequested("New"); }, "i", "New"},
        {"it dragged to the top", [](Fixture& f) { f.p().trackList.movePlaylistsAtIndexes({2}, 0); }, "m", "New"},
        {"it deleted",
            [](Fixture& f) {
                emit f.p().commands.playlistDeletionRequested({f.core().workingSet().indexOfPlaylistWithIdentifier(
                    f.core().workingSet().selectedPlaylist()->playlistID())});
            },
            "r", nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        std::string told;
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, sidebar, [&] { told += 'i'; });
        QObject::connect(rows, &QAbstractItemModel::rowsMoved, sidebar, [&] { told += 'm'; });
        QObject::connect(rows, &QAbstractItemModel::layoutChanged, sidebar, [&] { told += 'l'; });
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved, sidebar, [&] { told += 'r'; });
        QObject::connect(rows, &QAbstractItemModel::modelReset, sidebar, [&] { told += 'R'; });
        Told tracks(f);
        step.perform(f);
        f.settle();
        QObject::disconnect(rows, nullptr, sidebar, nullptr);
        EXPECT_EQ(told, step.told);
        EXPECT_EQ(tracks.refreshes.count(), 1);
        const MVPlaylistWorkingSet& set = f.core().workingSet();
        ASSERT_EQ(rows->rowCount(), int(set.playlists().size()));
        const int64_t selected = set.selectedPlaylistIndex();
        ASSERT_NE(selected, MVNotFound);
        if (step.shown != nullptr) {
            EXPECT_EQ(set.playlists()[size_t(selected)]->name(), step.shown);
        }
        EXPECT_EQ(rows->index(int(selected), 0).data().toString().toStdString(),
            MVPlaylistDisplayName(*set.playlists()[size_t(selected)]));
        EXPECT_EQ(f.p().selection.playlistSelectionCoordinator().selectionIndexes(), MVIndexSet{selected});
        const QModelIndexList table = sidebar->selectionModel()->selectedRows();
        ASSERT_EQ(table.size(), 1);
        EXPECT_EQ(table.front().row(), selected);
    }
}

// The other commands a user gives, each with the window's refreshes and the table's notices it
// costs; only showing another playlist tells the table its rows anew.
TEST(MVMainWindowActionCost, EachCommandCostsItsCountedRefreshesAndRowNotices)
{
    Fixture f;
    struct Step {
        const char* command;
        std::function<void(Fixture&)> perform;
        int refreshes;
        int resets;
        Rows rows;
    };
    const Step steps[] = {
        {"rename the playlist",
            [](Fixture& f) { emit f.p().commands.playlistRenameRequested(f.c().playlists()[kShown], "Renamed"); }, 1, 0,
            {}},
        {"cycle its playback mode", [](Fixture& f) { f.pressKeyOf(MVShortcutCommandCyclePlaylistPlaybackMode); }, 1, 0,
            {}},
        {"queue a track",
            [](Fixture& f) { emit f.p().commands.trackQueueRequested(f.list().items()[3], f.list().playlistID()); }, 1,
            0, {}},
        {"show another playlist", [](Fixture& f) { f.p().sidebar.activatePlaylistAtIndex(0, false); }, 1, 1, {}},
        {"show it again", [](Fixture& f) { f.p().sidebar.activatePlaylistAtIndex(kShown, false); }, 1, 1, {}},
        {"click a row", [](Fixture& f) { f.clickRow(2); }, 0, 0, {}},
        // Its item retitled from the file, then marked; nothing played before.
        {"double-click a row", [](Fixture& f) { f.playRow(1); }, 1, 0, {{1, 2}}},
        // The queued track plays: the mark leaves row 1 for row 3, whose item is retitled too.
        {"play the next", [](Fixture& f) { f.pressKeyOf(MVShortcutCommandNextTrack); }, 1, 0, {{1, 1}, {3, 2}}},
        // The player's reports redraw the transport alone.
        {"pause", [](Fixture& f) { f.pressKeyOf(MVShortcutCommandTogglePlayback); }, 0, 0, {}},
        {"mute", [](Fixture& f) { f.pressKeyOf(MVShortcutCommandToggleMute); }, 1, 0, {}},
        {"lock the gain", [](Fixture& f) { f.pressKeyOf(MVShortcutCommandToggleGainLock); }, 1, 0, {}},
        {"cycle the appearance", [](Fixture& f) { f.pressKeyOf(MVShortcutCommandCycleAppearanceMode); }, 0, 0, {}},
    };
    const int64_t appearance = MVStoredInterfaceThemeMode();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        Told told(f);
        step.perform(f);
        f.settle();
        EXPECT_EQ(told.refreshes.count(), step.refreshes);
        EXPECT_EQ(told.resets.count(), step.resets);
        EXPECT_EQ(told.layouts.count(), 0);
        if (step.resets == 0) {
            EXPECT_EQ(told.changedRows(), step.rows);
        }
    }
    // The keys reached their commands.
    EXPECT_EQ(f.core().playbackSession().playingTrackIndex(), 3);
    EXPECT_EQ(f.player().state(), MVAudioPlayerStatePaused);
    EXPECT_FLOAT_EQ(f.player().volume(), 0.0f);
    EXPECT_TRUE(f.player().isGainUnlocked());
    EXPECT_NE(f.list().playbackMode(), MVPlaylistPlaybackModeSequential);
    EXPECT_NE(MVStoredInterfaceThemeMode(), appearance);
}

TEST(MVMainWindowActionCost, TheNowPlayingMarkFollowsThePlaybackSessionWithoutARefresh)
{
    Fixture f;
    f.playRow(0);
    MVPlaybackSession& session = f.core().playbackSession();
    {
        Told told(f);
        session.play(f.list().items()[3], f.list().playlistID());
        EXPECT_EQ(told.changedRows(), (Rows{{0, 1}, {3, 1}}));
        EXPECT_EQ(told.refreshes.count(), 0);
    }
    Told told(f);
    session.clearPlaying();
    EXPECT_EQ(told.changedRows(), (Rows{{3, 1}}));
    EXPECT_EQ(told.resets.count() + told.layouts.count(), 0);
    EXPECT_EQ(told.refreshes.count(), 0);
}

// A seek from the time editor or from a held jump key is a seek like any other: the timeline,
// the status line and the desktop's position follow, and the window's full refresh stays out.
TEST(MVMainWindowActionCost, ASeekFromTheTimeEditorOrAHeldJumpKeyRefreshesTheTimelineAlone)
{
    Fixture f;
    f.playRow(0);
    f.player().pause();
    ASSERT_TRUE(f.waitFor([&] { return f.player().state() == MVAudioPlayerStatePaused; }));
    f.settle();
    MVMainWindowTimelinePresenter& timeline = f.p().timeline;
    {
        Told told(f);
        ASSERT_TRUE(f.p().inlineEditors.commitEditedCurrentTimeString("0:01"));
        EXPECT_TRUE(f.waitFor([&] { return std::abs(f.player().currentTime() - 1.0) < 0.02; }));
        f.settle();
        EXPECT_EQ(timeline.playbackTimeLabel()->text(), "00:00:01");
        EXPECT_EQ(told.refreshes.count(), 0);
        // The typed time, the player's report and the timeline's refresh reach the presenters
        // directly: nothing enters the window's controller.
        EXPECT_EQ(told.controller.calls(), 0) << told.controller.listing();
        EXPECT_EQ(told.resets.count() + told.layouts.count(), 0);
    }
    MVMainWindowTransportShuttle& shuttle = f.p().shuttle;
    QWidget* window = f.c().window();
    double now = 1000;
    shuttle.setUptimeSource([&] { return now; });
    Told told(f);
    EXPECT_TRUE(f.p().commands.handleApplicationShortcutKeyEvent(
        MVTest::keyEventForCommand(MVShortcutCommandForwardJump, MVKeyEvent::KeyDown), window));
    shuttle.handlePendingDirectionalTransportHoldTimer();
    ASSERT_TRUE(shuttle.isVideoShuttleActive());
    for (int tick = 0; tick < 6; ++tick) {
        now += 1.0 / 60.0;
        shuttle.handleVideoShuttleTimer();
    }
    EXPECT_TRUE(f.p().commands.handleApplicationShortcutKeyEvent(
        MVTest::keyEventForCommand(MVShortcutCommandForwardJump, MVKeyEvent::KeyUp), window));
    EXPECT_FALSE(shuttle.isVideoShuttleActive());
    EXPECT_TRUE(f.waitFor([&] { return std::abs(f.player().currentTime() - 1.3) < 0.02; }));
    f.settle();
    EXPECT_EQ(timeline.lastKnownPlaybackTime(), shuttle.videoShuttlePresentationTime());
    EXPECT_EQ(f.player().state(), MVAudioPlayerStatePaused);
    EXPECT_EQ(told.refreshes.count(), 0);
    EXPECT_EQ(told.resets.count() + told.layouts.count(), 0);
}
