// The track menu's "Split Channels" / "Collapse Channel Split" in the real main window: the row
// of a polyphonic WAV file becomes one row per channel and back, while the selection, the
// playing and the queued track stay on their items and a tempo analysis of the playlist stops.

#include "app/MVMainWindowAnalysisFakes.h"
#include "app/MVMainWindowIntakeTestSupport.h"
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <set>

#include "library/MVPlaylistItemEditor.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerStatus.h"

using namespace MVIntakeTest;

namespace {

// t0 t1 t2 poly t4 t5 t6 t7 in the saved playlist "List" (index 1); poly has 4 channel tracks.
struct SplitWindow : Window {
    SplitWindow()
        : Window(Lists{{"List", {"t0.wav", "t1.wav", "t2.wav", "poly.wav", "t4.wav", "t5.wav", "t6.wav", "t7.wav"}}})
    {
        for (const char* name : {"t0.wav", "t1.wav", "t2.wav", "t4.wav", "t5.wav", "t6.wav", "t7.wav"}) {
            wav(name);
        }
        polyphonicWav("poly.wav", 4);
        show();
        select(1);
    }
    const std::vector<MVPlaylistItemPtr>& items() { return playlist(1)->items(); }
    void edit(int64_t index, const std::function<void(MVPlaylistItemEditor&)>& change)
    {
        std::vector<MVPlaylistItemPtr> list = items();
        list[size_t(index)] = list[size_t(index)]->itemByApplyingEditor(change);
        playlist(1)->setItems(std::move(list));
        c().presenters().selection.refreshSelections();
    }
    bool trigger(int64_t row, const std::string& title)
    {
        QAction* action = entry(openTrackMenu(row), title);
        if (action == nullptr) {
            return false;
        }
        action->trigger();
        return true;
    }
    std::vector<int64_t> channels()
    {
        std::vector<int64_t> result;
        for (const MVPlaylistItemPtr& item : items()) {
            result.push_back(item->playbackChannelIndex() == MVNotFound ? -1 : item->playbackChannelIndex());
        }
        return result;
    }
};

} // namespace

TEST(MVMainWindowChannelSplit, SplittingARowKeepsTheSelectionThePlayingAndTheQueuedTrackOnTheirItems)
{
    SplitWindow w;
    // A mono file offers no entry.
    QMenu* mono = w.openTrackMenu(0);
    EXPECT_EQ(w.entry(mono, "Split Channels"), nullptr);
    EXPECT_EQ(w.entry(mono, "Collapse Channel Split"), nullptr);

    w.edit(3, [](MVPlaylistItemEditor& editor) {
        editor.bpm = 120;
        editor.detectedMeterNumerator = 3;
        editor.detectedMeterDenominator = 4;
    });
    MVMainWindowController& c = w.c();
    ASSERT_TRUE(c.presenters().playback.loadTrackAtIndex(7, 1, true, false, nullptr));
    MVTest::queueAt(c, 1, 5);
    c.presenters().analysis.beginTempoAnalysisForTrackItem(w.items()[0], "t0", 1, 0, 0);
    ASSERT_NE(c.presenters().analysis.taskState().run<MVTempoAnalysisKind>().task, nullptr);
    c.presenters().selection.applyProgrammaticTrackSelectionIndexes({3, 7}, 3, 1);
    const MVPlaylistItemPtr seventh = w.items()[7];

    ASSERT_TRUE(w.trigger(3, "Split Channels"));
    EXPECT_EQ(w.channels(), (std::vector<int64_t>{-1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1}));
    EXPECT_EQ(w.items()[3]->title(), "poly · Channel 1/4");
    EXPECT_EQ(w.items()[6]->title(), "poly · Channel 4/4");
    for (int64_t index = 3; index < 7; ++index) {
        EXPECT_EQ(w.items()[size_t(index)]->bpm(), 0);
        EXPECT_EQ(w.items()[size_t(index)]->detectedMeterNumerator(), 0);
        EXPECT_EQ(w.items()[size_t(index)]->sourceChannelCount(), 4);
    }
    // Rows 3 and 7 selected, row 3 split in 4: channel 1 at row 3 and the old row 7 at 10.
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), (MVIndexSet{3, 10}));
    EXPECT_EQ(c.presenters().selection.currentTrackIndex(), 3);
    std::set<int> tableRows;
    for (const QModelIndex& index : c.presenters().trackList.trackTable()->selectionModel()->selectedRows()) {
        tableRows.insert(index.row());
    }
    EXPECT_EQ(tableRows, (std::set<int>{3, 10})) << "the table shows the same selection";
    EXPECT_EQ(w.items()[10], seventh);
    // The split stands before the playing track: its index moves by 3; so does the queue.
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 10);
    EXPECT_EQ(c.core().playbackSession().playingItem(), seventh);
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), 8);
    EXPECT_EQ(c.presenters().analysis.taskState().run<MVTempoAnalysisKind>().task, nullptr)
        << "the tempo analysis of the playlist stops";
    EXPECT_EQ(c.presenters().trackList.trackTable()->model()->rowCount(), 11);
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
}

TEST(MVMainWindowChannelSplit, ThePlayingFileSplitAndCollapsedKeepsPlayingAndTheNotesAreGathered)
{
    SplitWindow w;
    MVMainWindowController& c = w.c();
    ASSERT_TRUE(c.presenters().playback.loadTrackAtIndex(3, 1, true, false, nullptr));
    const MVPlaylistItemPtr whole = w.items()[3];
    const std::optional<MVURL> playing = c.player()->currentURL();
    ASSERT_TRUE(playing.has_value());
    MVTest::queueAt(c, 1, 3);

    ASSERT_TRUE(w.trigger(3, "Split Channels"));
    // Playback goes on; the index stands on channel 1 and the whole item is detached.
    EXPECT_EQ(c.player()->currentURL(), playing);
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 3);
    EXPECT_EQ(c.core().playbackSession().detachedItem(), whole);
    EXPECT_EQ(c.core().playbackSession().queuedPlaylistIndex(), MVNotFound) << "the queued track was split";

    w.edit(3, [](MVPlaylistItemEditor& editor) { editor.trackNote = "kick"; });
    w.edit(5, [](MVPlaylistItemEditor& editor) { editor.trackNote = "snare"; });
    // Collapsing from channel 4 gives one whole-file row at the run's start with both notes.
    ASSERT_TRUE(w.trigger(6, "Collapse Channel Split"));
    EXPECT_EQ(w.channels(), (std::vector<int64_t>{-1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(w.items()[3]->title(), "poly");
    EXPECT_EQ(w.items()[3]->trackNote(), "kick / snare");
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 3);
    EXPECT_EQ(c.core().playbackSession().detachedItem(), whole);

    // A run broken by another track collapses in two pieces.
    ASSERT_TRUE(w.trigger(3, "Split Channels"));
    std::vector<MVPlaylistItemPtr> list = w.items();
    const MVPlaylistItemPtr moved = list[0];
    list.erase(list.begin());
    list.insert(list.begin() + 4, moved); // t1 t2 ch1 ch2 t0 ch3 ch4 ...
    w.playlist(1)->setItems(list);
    c.presenters().selection.refreshSelections();
    EXPECT_EQ(w.channels(), (std::vector<int64_t>{-1, -1, 0, 1, -1, 2, 3, -1, -1, -1, -1}));
    ASSERT_TRUE(w.trigger(2, "Collapse Channel Split"));
    EXPECT_EQ(w.channels(), (std::vector<int64_t>{-1, -1, -1, -1, 2, 3, -1, -1, -1, -1}));
    ASSERT_TRUE(w.trigger(4, "Collapse Channel Split"));
    EXPECT_EQ(w.channels(), (std::vector<int64_t>(9, -1)));
}

TEST(MVMainWindowChannelSplit, AFileThatNoLongerSplitsSaysSo)
{
    SplitWindow w;
    QAction* split = w.entry(w.openTrackMenu(3), "Split Channels");
    ASSERT_NE(split, nullptr);
    w.wav("poly.wav"); // now a mono file
    split->trigger();
    ASSERT_FALSE(w.sheets.empty());
    EXPECT_EQ(w.sheets.back(), "This file does not currently support channel split management.");
    EXPECT_EQ(w.items().size(), 8u);
}

// A user split the polyphonic file that was playing: playback ended at once ("Playback
// finished"). It goes on with the same sound and the position keeps moving, in a saved playlist
// and in a managed one (whose folder is looked at again after the split).
TEST(MVMainWindowChannelSplit, SplittingThePlayingFileKeepsItPlaying)
{
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "managed" : "saved");
        Window w(Lists{{managed ? "Long managed" : "Long", {"t0.wav", "poly.wav", "t2.wav"}}});
        w.wav("t0.wav");
        w.wav("t2.wav");
        MVProbeTest::WaveSpec spec;
        spec.channels = 4;
        spec.sampleRate = 8000;
        spec.seconds = 30;
        spec.chnaTrackCount = 4;
        MVProbeTest::writeWave(w.folder / "poly.wav", spec);
        w.show();
        w.select(1);
        MVMainWindowController& c = w.c();
        if (managed) {
            c.presenters().audioIntake.libraryIntake()->toggleSelectedPlaylistManagedState();
            ASSERT_TRUE(w.waitFor([&] { return w.playlist(1)->isManaged(); }, 15000));
        }
        ASSERT_TRUE(c.presenters().playback.loadTrackAtIndex(1, 1, true, false, nullptr));
        ASSERT_TRUE(w.waitFor([&] { return c.player()->state() == MVAudioPlayerStatePlaying; }));
        const std::optional<MVURL> playing = c.player()->currentURL();

        QAction* split = w.entry(w.openTrackMenu(1), "Split Channels");
        ASSERT_NE(split, nullptr);
        split->trigger();
        ASSERT_EQ(w.playlist(1)->items().size(), 6u);
        if (managed) {
            c.presenters().audioIntake.synchronizeManagedLibraryFromDisk(true);
        }
        const double splitAt = c.player()->currentTime();
        // Either it ends (the fault) or its position moves on.
        ASSERT_TRUE(w.waitFor([&] {
            return c.player()->state() != MVAudioPlayerStatePlaying || c.player()->currentTime() > splitAt + 0.3;
        }));
        EXPECT_EQ(c.player()->state(), MVAudioPlayerStatePlaying) << c.player()->statusMessage();
        EXPECT_EQ(c.player()->currentURL(), playing);
        EXPECT_NE(c.presenters().controlPanel.playbackStatusLabel()->text().toStdString(), "Playback finished.");
        EXPECT_NE(c.core().playbackSession().playingItem(), nullptr);
        EXPECT_EQ(w.playlist(1)->items().size(), 6u);
    }
}

// The running tempo analysis belongs to its playlist, not to the place the playlist stood at:
// after its playlist was dragged in front of another, a split in the other playlist leaves it
// running and a split in its own stops it.
TEST(MVMainWindowChannelSplit, ASplitStopsOnlyTheTempoAnalysisOfItsOwnPlaylistAfterThePlaylistsMoved)
{
    Window w(Lists{{"A", {"a0.wav", "polyA.wav"}}, {"B", {"b0.wav", "polyB.wav"}}});
    for (const char* name : {"a0.wav", "b0.wav"}) {
        w.wav(name);
    }
    w.polyphonicWav("polyA.wav", 4);
    w.polyphonicWav("polyB.wav", 4);
    w.show();
    MVMainWindowController& c = w.c();
    MVTest::HeldAnalyses held;
    MVMainWindowAnalysisPresenter& analysis = c.presenters().analysis;
    analysis.setTaskFactory(held.factory());
    const MVPlaylistPtr a = w.playlist(1);
    const MVPlaylistPtr b = w.playlist(2);
    ASSERT_EQ(a->name(), "A");
    ASSERT_EQ(b->name(), "B");

    // The tempo of B's first track, from its track menu.
    w.select(2);
    QAction* analyze = w.entry(w.openTrackMenu(0), "Analyze BPM");
    ASSERT_NE(analyze, nullptr);
    analyze->trigger();
    ASSERT_EQ(held.runs.size(), 1u);
    const MVBPMAnalysisTaskPtr running = analysis.taskState().run<MVTempoAnalysisKind>().task;
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(analysis.bpmAnalysisRunningInPlaylist(*b));

    // B dragged in front of A: B at 1, A at 2.
    c.presenters().trackList.movePlaylistsAtIndexes({2}, 1);
    ASSERT_EQ(w.playlist(1), b);
    ASSERT_EQ(w.playlist(2), a);
    EXPECT_TRUE(analysis.bpmAnalysisRunningInPlaylist(*b));
    EXPECT_FALSE(analysis.bpmAnalysisRunningInPlaylist(*a));

    const auto split = [&](int64_t playlistIndex) {
        w.select(playlistIndex);
        QAction* entry = w.entry(w.openTrackMenu(1), "Split Channels");
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_EQ(w.playlist(playlistIndex)->items().size(), 5u);
    };
    // A split in A leaves B's analysis running.
    split(2);
    EXPECT_EQ(analysis.taskState().run<MVTempoAnalysisKind>().task, running) << "the analysis of B stopped";
    EXPECT_FALSE(running->isCancelled());
    // A split in B stops it.
    split(1);
    EXPECT_EQ(analysis.taskState().run<MVTempoAnalysisKind>().task, nullptr) << "the analysis of B still runs";
    EXPECT_TRUE(running->isCancelled());
}
