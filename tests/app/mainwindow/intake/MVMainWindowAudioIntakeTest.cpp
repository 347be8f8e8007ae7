// Files entering the main window's playlists through the real controller: each usable file once,
// tracks added again to ordinary playlists but not to the Temporary playlist, polyphonic WAV
// files split into channel tracks after a question, the metadata of new tracks resolved in the
// background, and the status line's progress text of a long batch.

#include "app/MVMainWindowIntakeTestSupport.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItemEditor.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"

using namespace MVIntakeTest;

namespace {

// Compared word for word with the last sheet text, so a change of wording in the app has to be
// made here too.
const std::string kNoFiles = "No importable audio files were detected.";

// Names follow playlist order, and an item without a file URL yields an empty string instead of
// being skipped. The result therefore has one entry per item, and a missing URL shows up as a
// mismatch at its own position.
std::vector<std::string> fileNames(const MVPlaylistPtr& playlist)
{
    std::vector<std::string> names;
    for (const MVPlaylistItemPtr& item : playlist->items()) {
        names.push_back(item->fileURL() ? item->fileURL()->lastPathComponent() : "");
    }
    return names;
}

} // namespace

// Index 1 is the list passed to Window, because the Temporary playlist stands at index 0. The
// second half reuses the playlist filled by the first, so its final count depends on the three
// rows made before.
TEST(MVMainWindowAudioIntake, UsableFilesAreAddedOnceAndAnOrdinaryPlaylistTakesAFileAgain)
{
    Window w(Lists{{"List", {"a.wav"}}});
    const MVURL a = w.wav("a.wav");
    const MVURL b = w.wav("b.wav");
    // A directory carrying an audio extension: going by the name alone would let it through.
    fs::create_directory(w.folder / "album.wav");
    w.show();
    w.select(1);
    // Six addresses go in and two survive, so the playlist grows from one row to three.
    w.c().presenters().audioIntake.addAudioURLs(
        {a, b, a, MVURL::fileURLWithPath((w.folder / "album.wav").string()), w.url("missing.wav"),
            *MVURL::URLWithString("https://example.com/c.wav")},
        1, false);
    ASSERT_TRUE(w.waitForIntake());
    // The held file comes again; the duplicate, the folder, the missing file and the web
    // address are left out.
    EXPECT_EQ(fileNames(w.playlist(1)), (std::vector<std::string>{"a.wav", "a.wav", "b.wav"}));
    EXPECT_EQ(w.c().presenters().trackList.trackTable()->model()->rowCount(), 3);
    // Adding tracks has to leave a save requested, or the new rows would exist only in memory.
    EXPECT_TRUE(w.c().core().playlistPersistence()->hasPendingPersistRequest());
    EXPECT_FALSE(w.c().player()->currentURL().has_value()) << "adding does not play";
    // The metadata of the new tracks is resolved in the background.
    EXPECT_TRUE(w.waitFor([&] {
        // The items are read from the playlist again at each poll, so the check sees whatever the
        // playlist holds at that moment.
        const auto& items = w.playlist(1)->items();
        // Indexes 1 and 2 are the tracks just added; index 0 was there before and is not checked.
        // The duration is a lower bound, which an unresolved length of zero fails.
        return items[1]->duration() > 0.4 && items[2]->duration() > 0.4 && items[2]->sampleRate() == 8000;
    }));

    // Nothing usable: the message, the playlist untouched.
    w.c().presenters().audioIntake.addAudioURLs(
        {w.url("missing.wav"), MVURL::fileURLWithPath((w.folder / "album.wav").string())}, 1, false);
    ASSERT_TRUE(w.waitForIntake());
    // Calling back() on an empty container is undefined, so an empty list has to end the test
    // here.
    ASSERT_FALSE(w.sheets.empty());
    EXPECT_EQ(w.sheets.back(), kNoFiles);
    EXPECT_EQ(w.playlist(1)->items().size(), 3u);
}

// handleDroppedFiles is given no playlist index, so the target can come only from the selection
// made beforehand.
TEST(MVMainWindowAudioIntake, DroppedFilesAreAddedToTheSelectedPlaylistAndTheFirstPlays)
{
    Window w(Lists{{"List", {}}});
    const MVURL a = w.wav("a.wav");
    const MVURL b = w.wav("b.wav");
    w.show();
    // Without this selection nothing in the test would say that the files belong in playlist 1.
    w.select(1);
    // As the window's drop area hands them over.
    w.c().chrome().handleDroppedFiles({a, b});
    // Playback starts some time after the drop, so the test polls the playing index; both names
    // are expected in the list by the time the first track plays.
    ASSERT_TRUE(w.waitFor([&] { return w.c().core().playbackSession().playingTrackIndex() == 0; }));
    EXPECT_EQ(w.c().core().playbackSession().playingPlaylistIndex(), 1);
    EXPECT_EQ(fileNames(w.playlist(1)), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// Four rounds act on one Temporary playlist and build on each other: a new file, the same file
// again, a held file with a new one, and a missing file. The true argument asks for playback; the
// sorting test passes false and expects no loaded file.
TEST(MVMainWindowAudioIntake, TheTemporaryPlaylistTakesEachFileOnceAndPlaysTheFirstGiven)
{
    Window w;
    const MVURL a = w.wav("a.wav");
    const MVURL b = w.wav("b.wav");
    w.show();
    // Gives an empty string when nothing is playing or the item has no file URL, so the polls
    // below simply fail to match instead of dereferencing null.
    auto playing = [&] {
        const MVPlaylistItemPtr item = w.c().core().playbackSession().playingItem();
        return item && item->fileURL() ? item->fileURL()->lastPathComponent() : std::string();
    };

    w.c().presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist({a}, true, 0);
    ASSERT_TRUE(w.waitFor([&] { return playing() == "a.wav"; }));
    EXPECT_EQ(w.c().presenters().selection.selectedPlaylistIndex(), 0);
    EXPECT_EQ(w.c().core().playbackSession().playingTrackIndex(), 0);

    // A held file is not added again; its row plays.
    w.c().player()->unload();
    // The playing item has to be cleared between rounds; left in place, it would satisfy the next
    // wait for a.wav before the new call had done anything.
    w.c().core().playbackSession().clearPlaying();
    w.c().presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist({a}, true, 0);
    ASSERT_TRUE(w.waitFor([&] { return playing() == "a.wav"; }));
    EXPECT_EQ(fileNames(w.playlist(0)), (std::vector<std::string>{"a.wav"}));

    // The first held, the second new: the second is added, the first plays.
    w.c().player()->unload();
    w.c().core().playbackSession().clearPlaying();
    w.c().presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist({a, b}, true, 0);
    ASSERT_TRUE(w.waitFor([&] { return playing() == "a.wav"; }));
    EXPECT_EQ(fileNames(w.playlist(0)), (std::vector<std::string>{"a.wav", "b.wav"}));
    // Index 0, not 1: what plays is the first file given, although the only row added in this
    // round is b.wav.
    EXPECT_EQ(w.c().core().playbackSession().playingTrackIndex(), 0);

    // Nothing usable: the message; the primed title goes.
    w.c().presenters().audioIntake.primeColdLaunchNowPlayingTitleWithAudioURLs({w.url("missing.wav")});
    // Checked as present first, so that its absence below proves it was cleared and not that it
    // was never set.
    ASSERT_TRUE(w.c().presenters().audioIntake.primedColdLaunchNowPlayingTitle().has_value());
    w.c().presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist({w.url("missing.wav")}, true, 0);
    ASSERT_TRUE(w.waitForIntake());
    EXPECT_EQ(w.sheets.back(), kNoFiles);
    EXPECT_FALSE(w.c().presenters().audioIntake.primedColdLaunchNowPlayingTitle().has_value());
    EXPECT_EQ(w.playlist(0)->items().size(), 2u);
}

// Tells the manual index, a track's place in items(), from the visible row, its place after
// sorting. The files arrive as b, d, a, so a.wav has manual index 2, while the title order a, b, d
// puts it in row 0.
TEST(MVMainWindowAudioIntake, AppendingToASortedTemporaryPlaylistSelectsTheSortedRow)
{
    Window w;
    w.show();
    w.c().presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist(
        {w.wav("b.wav"), w.wav("d.wav")}, false, 0);
    ASSERT_TRUE(w.waitForIntake());
    w.select(0);
    // The 1 sorts ascending, which is why a.wav is expected in the top row.
    w.c().presenters().trackList.setTrackSortForPlaylist(w.playlist(0), MVTrackSortColumnTitle, 1);
    w.c().presenters().selection.refreshSelections();
    w.c().presenters().audioIntake.appendExternalAudioURLsToTemporaryPlaylist({w.wav("a.wav")}, false, 0);
    ASSERT_TRUE(w.waitFor([&] { return w.playlist(0)->items().size() == 3; }));
    // Manual index 2, shown first by title.
    const MVPlaylistItemPtr added = w.playlist(0)->items()[2];
    // The lookup takes the item itself, not an index, and answers with the row in display order.
    const int64_t row = w.c().core().workingSet().visibleRowForTrackItem(added.get(), w.playlist(0).get());
    EXPECT_EQ(row, 0);
    // The selection may follow the new row with a delay, so it is polled; the table is read only
    // after this wait.
    EXPECT_TRUE(w.waitFor([&] {
        return w.c().presenters().selection.trackSelectionCoordinator().selectionIndexes() == MVIndexSet{row};
    }));
    // The table shows the same row selected.
    const QModelIndexList shown = w.c().presenters().trackList.trackTable()->selectionModel()->selectedRows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().row(), row);
    // The working set keeps the manual index while the table holds the visible row. Taking the
    // visible 0 for a manual index would point at b.wav.
    EXPECT_EQ(w.c().core().workingSet().selectedTrackIndex(), 2);
    EXPECT_FALSE(w.c().player()->currentURL().has_value());
}

// Each case gets a window and playlist of its own, so counts and questions start from nothing
// every time.
TEST(MVMainWindowAudioIntake, APolyphonicFileBecomesOneTrackPerChannelWhenTheAnswerIsToSplit)
{
    // split is the answer given to the question. firstTitles is only the beginning of the expected
    // titles: two of eight when the file is split, the single title when it stays whole.
    struct Case {
        MVAppLanguage language;
        bool split;
        std::vector<std::string> firstTitles;
    };
    const Case cases[] = {
        {MVAppLanguageEnglish, true, {"poly · Channel 1/8", "poly · Channel 2/8"}},
        {MVAppLanguageSimplifiedChinese, true, {"poly · 轨道 1/8", "poly · 轨道 2/8"}},
        {MVAppLanguageEnglish, false, {"poly"}},
    };
    for (const Case& test : cases) {
        Window w(Lists{{"List", {}}});
        // Stored before the file goes in, so that the new tracks are titled in the language of the
        // case.
        MVSetStoredAppLanguage(test.language);
        const MVURL poly = w.polyphonicWav("poly.wav", 8);
        w.answer = test.split;
        w.c().presenters().audioIntake.addAudioURLs({poly}, 1, false);
        ASSERT_TRUE(w.waitForIntake());
        // The question comes up in every case; the answer only decides how many tracks follow.
        EXPECT_EQ(w.questions, (std::vector<std::string>{"poly.wav"}));
        const auto& items = w.playlist(1)->items();
        // Has to stop the case on a wrong count, because the range built below would otherwise run
        // past the end of titles.
        ASSERT_EQ(items.size(), test.split ? 8u : 1u);
        const std::vector<std::string> titles = w.titles(1);
        EXPECT_EQ(
            std::vector<std::string>(titles.begin(), titles.begin() + int(test.firstTitles.size())), test.firstTitles);
        for (size_t index = 0; index < items.size(); ++index) {
            // Channel indexes count from zero and titles from one, so item 0 is "Channel 1/8". A
            // track for the whole file has MVNotFound as its channel and a source channel count of
            // 0.
            EXPECT_EQ(items[index]->playbackChannelIndex(), test.split ? int64_t(index) : MVNotFound);
            EXPECT_EQ(items[index]->sourceChannelCount(), test.split ? 8 : 0);
        }
        if (test.split) {
            EXPECT_EQ(titles.back(), test.language == MVAppLanguageEnglish ? "poly · Channel 8/8" : "poly · 轨道 8/8");
        }
    }
}

TEST(MVMainWindowAudioIntake, EachCandidateIsAskedAboutInTurnUnlessSplittingIsAutomatic)
{
    Window w(Lists{{"List", {}}});
    const std::vector<MVURL> candidates
        = {w.polyphonicWav("p1.wav", 2), w.polyphonicWav("p2.wav", 3), w.polyphonicWav("p3.wav", 4)};
    const MVURL surround = w.surroundWav("surround.wav");

    // One question at a time, in order; a 5.1 file whose channels are all named is not asked about.
    w.answerAtOnce = false;
    // The surround file goes into a copy, which leaves candidates as it was for the second batch.
    std::vector<MVURL> batch = candidates;
    batch.push_back(surround);
    w.c().presenters().audioIntake.addAudioURLs(batch, 1, false);
    for (const std::string name : {"p1.wav", "p2.wav", "p3.wav"}) {
        ASSERT_TRUE(w.waitFor([&] { return !w.pendingAnswers.empty(); }));
        // Exactly one waiting answer shows that the next question is held back until this one is
        // answered.
        EXPECT_EQ(w.pendingAnswers.size(), 1u);
        EXPECT_EQ(w.questions.back(), name);
        // The answer is taken out of the queue before it is called, since calling it can bring up
        // the next question, whose entry then stands alone.
        auto reply = std::move(w.pendingAnswers.front());
        w.pendingAnswers.pop_front();
        // p2.wav is declined and the other two are split, so one refusal must not carry over to
        // the next file.
        reply(name != std::string("p2.wav"));
    }
    ASSERT_TRUE(w.waitForIntake());
    EXPECT_EQ(w.questions.size(), 3u);
    // 2 channels, the whole p2, 4 channels, the whole 5.1 file.
    EXPECT_EQ(w.playlist(1)->items().size(), 2u + 1u + 4u + 1u);
    EXPECT_EQ(w.playlist(1)->items().back()->playbackChannelIndex(), MVNotFound);

    // With automatic splitting nothing is asked.
    MVSetStoredAutomaticallySplitRuvuVAR(true);
    // Emptied so that the check below speaks only of the second batch.
    w.questions.clear();
    w.c().presenters().audioIntake.addAudioURLs(candidates, 1, false);
    ASSERT_TRUE(w.waitForIntake());
    EXPECT_TRUE(w.questions.empty());
    // The 8 tracks of the first batch stay and the same files come in again, now with p2.wav split
    // too: 8 + 2 + 3 + 4 = 17.
    EXPECT_EQ(w.playlist(1)->items().size(), 8u + 2u + 3u + 4u);
}

// The intake begins before the note is written and ends after it. Writing back a list remembered
// from the beginning would lose the note.
TEST(MVMainWindowAudioIntake, ANoteWrittenWhileAQuestionIsOpenIsKept)
{
    Window w(Lists{{"List", {"a.wav"}}});
    w.wav("a.wav");
    const MVURL poly = w.polyphonicWav("poly.wav", 2);
    w.show();
    w.select(1);
    w.answerAtOnce = false;
    w.c().presenters().audioIntake.addAudioURLs({poly}, 1, false);
    ASSERT_TRUE(w.waitFor([&] { return !w.pendingAnswers.empty(); }));
    ASSERT_TRUE(w.c().presenters().trackList.commitTrackNote(std::string("keep me"), w.playlist(1)->playlistID(), 0));
    // Answering only after the note is committed is what puts the edit in the middle of the
    // intake.
    w.pendingAnswers.front()(true);
    w.pendingAnswers.clear();
    ASSERT_TRUE(w.waitForIntake());
    const auto& items = w.playlist(1)->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->trackNote(), "keep me");
    EXPECT_EQ(items[1]->playbackChannelIndex(), 0);
}

// No long batch runs here: the progress text is set directly on the intake, and the label is read
// after each step.
TEST(MVMainWindowAudioIntake, ALongBatchShowsItsProgressInTheStatusLineBelowAManagedOperation)
{
    Window w(Lists{{"List", {}}});
    w.show();
    w.select(1);
    QLabel* status = w.c().presenters().controlPanel.playbackStatusLabel();
    ASSERT_NE(status, nullptr);
    w.c().presenters().controlPanel.refreshPlaybackStatusLabel();
    // Taken after a refresh, so it is what the label shows with neither a progress text nor a
    // managed operation.
    const QString idle = status->text();
    w.intake().intakeSetProgressText(std::string("Adding audio files... 3/10"));
    EXPECT_EQ(status->text().toStdString(), "Adding audio files... 3/10");
    // A running managed operation's text stands first.
    w.c().managedLibraryOperationState().managedLibraryStatusText = "Copying into the managed library...";
    w.c().presenters().controlPanel.refreshPlaybackStatusLabel();
    EXPECT_EQ(status->text().toStdString(), "Copying into the managed library...");
    w.c().managedLibraryOperationState().managedLibraryStatusText.reset();
    // The managed text was reset just before without a refresh of its own, so it is this call that
    // has to bring the label back to the idle text.
    w.intake().intakeSetProgressText(std::nullopt);
    EXPECT_EQ(status->text(), idle);
}
