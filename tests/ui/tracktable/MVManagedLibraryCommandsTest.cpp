/*
 * Runs the managed-library commands of the track table on real files in a temporary folder, with a
 * host that records errors, alerts and messages for the test to read. The fixture loads one saved
 * playlist, then builds the controller and the commands around it, with a prober that judges a
 * file by its name. A test calls a command on the main thread and the copying goes on after the
 * call returns, so waitIdle has to run before the playlist, the folder or the recorded calls are
 * checked. Refusals are the exception: they are complete when the call returns. Two further tests
 * call the functions that rewrite item locations directly or ask for a single reconciliation, with
 * no copying at all.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/MVLocalization.h"
#include "library/MVPlaylistItemEditor.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "ui/MVUITestApplication.h"
#include "ui/tracktable/MVManagedLibraryCommands.h"

namespace fs = std::filesystem;

namespace {

// The two parameters are what separates the files of these tests: 2 channels and false for an
// ordinary file, 4 and true for one the import asks about splitting.
std::shared_ptr<const MVFFmpegAudioFileInfo> probeInfo(int64_t channels, bool candidate)
{
    return std::make_shared<MVFFmpegAudioFileInfo>(30, channels, std::vector<std::string>{}, 48000, 24,
        MVFFmpegBitDepthKindInteger, 0, "", std::nullopt, 0, "pcm_s24le", "wav", "WAV", "WAV", std::nullopt,
        std::nullopt, std::nullopt, nullptr, candidate);
}

struct Host : MVTrackTableTest::Host, MVManagedLibraryHost {
    // Declared before session, which is built on *set: members are destroyed in reverse order, so
    // the set outlives the session.
    std::unique_ptr<MVPlaylistWorkingSet> set;
    std::unique_ptr<MVPlaybackSession> session;
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    std::vector<std::string> statusTexts;
    std::vector<MVManagedLibraryAlert> alerts;
    std::vector<std::string> questions;
    // The answer managedConfirm gives; a test sets it to false before the command to play a user
    // who cancels.
    bool confirm = true;
    std::function<void()> duringConfirm;
    int reloads = 0;
    int appends = 0;
    int unloads = 0;
    std::vector<MVURL> revealed;
    // What the host reports as playing. managedUnloadPlayer clears it, so a later question finds
    // nothing playing.
    MVPlaylistItemPtr playing;
    // Not owned, and null until the fixture has created the commands, which need the host first.
    // Status changes before that point are passed over.
    MVManagedLibraryCommands* commands = nullptr;

    Host()
        : set(std::make_unique<MVPlaylistWorkingSet>(*this))
        , session(std::make_unique<MVPlaybackSession>(*set))
    {
        // The base host exists before the set does, so its pointer to the working set can only be
        // filled in here.
        workingSet = set.get();
    }
    MVPlaylistWorkingSet& managedWorkingSet() override { return *set; }
    // Answers before returning, so a cancelled command has ended by the time its call comes back
    // and needs no waitIdle.
    void managedConfirm(const MVManagedLibraryAlert& alert, std::function<void(bool)> answer) override
    {
        alerts.push_back(alert);
        answer(confirm);
    }
    // Always agrees to the split and keeps the path, which lets a test check which file the
    // question was about.
    void managedAskToSplit(const MVFFmpegAudioFileInfo&, const MVURL& url, std::function<void(bool)> answer) override
    {
        questions.push_back(url.path());
        answer(true);
    }
    // False keeps the import on the path that asks through managedAskToSplit.
    bool managedAutomaticallySplits() const override { return false; }
    void managedShowError(const std::string& message) override { errors.push_back(message); }
    void managedShowMessage(const std::string& message) override { messages.push_back(message); }
    void managedStatusTextDidChange() override
    {
        // Empty texts are left out, so statusTexts.back() is the last text with words in it and
        // not a cleared one.
        if (commands && !commands->statusText().empty()) {
            statusTexts.push_back(commands->statusText());
        }
    }
    void managedReloadAfterMutation() override { ++reloads; }
    void managedDidAppendItems(int64_t, int64_t, int64_t, bool) override { ++appends; }
    void managedScheduleMetadataRefresh() override { }
    void managedRevealFolder(const MVURL& folder) override { revealed.push_back(folder); }
    MVPlaylistItemPtr managedCurrentPlaybackItem() const override { return playing; }
    MVPlaylistItemPtr managedCurrentPlaybackDetachedItem() const override { return nullptr; }
    MVPlaybackSession* managedPlaybackSession() override { return session.get(); }
    void managedUnloadPlayer() override
    {
        ++unloads;
        playing = nullptr;
    }
};

// As a base class, UITestApplicationFirst is constructed before the members and destroyed after
// them. The members rely on their order too: root and sources are derived from base.
struct MVManagedLibraryCommandsTest : ::testing::Test, MVTest::UITestApplicationFirst {
    fs::path base = MVTest::makeTemporaryDirectory("morvane-managed-commands");
    // The root is read once per process: every test names its playlist after its own folder.
    fs::path root = base / "Playlists";
    fs::path sources = base / "music";
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<MVManagedLibraryController> controller;
    std::shared_ptr<MVManagedLibraryCommands> commands;

    MVManagedLibraryCommandsTest()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        // The expected sentences below are English. The destructor stores Simplified Chinese, so
        // this choice does not carry over to later tests of the process.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        fs::create_directories(sources);
        controller = std::make_shared<MVManagedLibraryController>();
        // No sync service is passed. The prober looks at the name alone, so the files may hold any
        // bytes: "damaged" fails, "poly" has four channels and is a split candidate, anything else
        // is stereo.
        commands = MVManagedLibraryCommands::create(
            host, controller, nullptr, [](const MVURL& url) -> MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>> {
                const std::string name = url.lastPathComponent();
                if (name.starts_with("damaged")) {
                    return MVError{"test", 1, "Damaged file"};
                }
                return probeInfo(name.starts_with("poly") ? 4 : 2, name.starts_with("poly"));
            });
        host->commands = commands.get();
        // The loaded playlist stands at index 1, because index 0 holds a list that does not count
        // as saved; RefusalsAndAnsweringCancelChangeNothing selects that one to be refused.
        host->set->loadPlaylists(
            {std::make_shared<MVPlaylist>("p1", base.filename().string(), false, 0, std::vector<MVPlaylistItemPtr>{})},
            std::nullopt);
        host->shownPlaylistIndex = 1;
    }
    ~MVManagedLibraryCommandsTest() override
    {
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
        ::unsetenv("MORVANE_MANAGED_PLAYLISTS_DIR");
    }
    // Looks the playlist up by index on each call. Once another playlist is inserted at 1, this
    // returns the inserted one, so a test that moves playlists has to address them itself.
    MVPlaylistPtr playlist() { return host->set->playlistAtIndex(1); }
    MVURL source(const std::string& name, const std::string& bytes = "audio bytes")
    {
        MVTest::writeFileText(sources / name, bytes);
        return MVURL::fileURLWithPath((sources / name).string());
    }
    MVPlaylistItemPtr track(const std::string& name)
    {
        return MVPlaylistItem::createWithFileURL(source(name), name, 1, true, std::nullopt);
    }
    // Waits for the operation first and then for work still queued behind it. A failed ASSERT here
    // leaves this helper only; the calling test runs on.
    void waitIdle()
    {
        ASSERT_TRUE(MVRunMainQueueUntil([&] { return !commands->operationInProgress(); }, 20));
        ASSERT_TRUE(MVTest::settleQueues());
    }
    // Names starting with a dot are left out, so hidden files in the folder do not disturb a
    // comparison. No folder, or one that does not exist, gives an empty list.
    std::vector<std::string> folderFiles(const std::optional<MVURL>& folder)
    {
        std::vector<std::string> names;
        if (folder && fs::exists(folder->path())) {
            for (const auto& entry : fs::directory_iterator(folder->path())) {
                if (!entry.path().filename().string().starts_with(".")) {
                    names.push_back(entry.path().filename().string());
                }
            }
        }
        // A directory is iterated in no particular order; sorting makes the result comparable with
        // a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(MVManagedLibraryCommandsTest, ConvertingAnEmptyPlaylistMakesItManaged)
{
    // The playlist is not managed yet, so the toggle takes the converting direction. With no track
    // to copy, a folder must still be made.
    commands->toggleSelectedPlaylistManagedState();
    waitIdle();
    EXPECT_TRUE(playlist()->isManaged());
    EXPECT_TRUE(playlist()->managedFolderURL().has_value());
    EXPECT_TRUE(playlist()->items().empty());
    EXPECT_TRUE(host->errors.empty());
}

TEST_F(MVManagedLibraryCommandsTest, RefusalsAndAnsweringCancelChangeNothing)
{
    host->confirm = false;
    // The host has already said no when this returns, so the state is checked without waiting.
    commands->convertSelectedPlaylistToManaged();
    EXPECT_FALSE(commands->operationInProgress());
    EXPECT_FALSE(playlist()->isManaged());
    host->shownPlaylistIndex = 0;
    commands->toggleSelectedPlaylistManagedState();
    // Still the one alert of the cancelled conversion: toggling an unsaved list does not even ask.
    EXPECT_EQ(host->alerts.size(), 1u);
    commands->convertSelectedPlaylistToManaged();
    EXPECT_EQ(host->errors.back(), "Please select a saved playlist first.");
    host->shownPlaylistIndex = 1;
    // Marks the commands busy without starting any work, so the busy state cannot end by itself
    // between the two refusals that follow.
    commands->beginOperation("x", "busy");
    commands->convertSelectedPlaylistToManaged();
    EXPECT_EQ(host->errors.back(), "A managed-library task is already running. Please wait.");
    commands->importAudioURLsIntoManagedPlaylist({source("a.mp3")}, 1, false);
    EXPECT_EQ(host->errors.back(), "A managed-library task is already running. Please wait.");
}

TEST_F(MVManagedLibraryCommandsTest, ConvertKeepsANoteAndATrackAddedWhileCopying)
{
    playlist()->setItems({track("a.mp3"), track("b.mp3")});
    commands->convertSelectedPlaylistToManaged();
    // Were the copy already finished, the edits below would come after it and the test would prove
    // nothing.
    ASSERT_TRUE(commands->operationInProgress());
    // While the copy runs: a note on the first track and a new track.
    const MVPlaylistItemPtr first = playlist()->items()[0];
    const MVPlaylistItemPtr noted = first->itemByReplacingTrackNote("intro");
    // Items are replaced, not changed in place. The copy began with first while the playlist now
    // holds noted, so the result has to be matched to the successor for the note to survive.
    host->set->replaceTrackItem(first, noted, *playlist());
    auto items = playlist()->items();
    items.push_back(track("c.mp3"));
    playlist()->setItems(items);
    waitIdle();
    // The first wait ends with the conversion, which began without c.mp3. The second one covers an
    // operation that starts as the first ends.
    waitIdle();
    ASSERT_TRUE(playlist()->isManaged());
    ASSERT_EQ(playlist()->items().size(), 3u);
    EXPECT_EQ(playlist()->items()[0]->trackNote(), "intro");
    for (const auto& item : playlist()->items()) {
        EXPECT_TRUE(item->isManaged());
        ASSERT_TRUE(item->managedURL());
        EXPECT_TRUE(fs::exists(item->managedURL()->path()));
    }
    EXPECT_EQ(folderFiles(playlist()->managedFolderURL()), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
}

// A folder named like a track cannot be read as a file (root included). The user reads our
// sentence in the interface language; the system's English text is only its detail.
TEST_F(MVManagedLibraryCommandsTest, ASystemFailureWhileCopyingShowsOurSentenceWithTheSystemsTextAsItsDetail)
{
    fs::create_directories(sources / "folder.mp3");
    playlist()->setItems({MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath((sources / "folder.mp3").string()), "folder.mp3", 1, true, std::nullopt)});
    commands->convertSelectedPlaylistToManaged();
    waitIdle();
    EXPECT_FALSE(playlist()->isManaged());
    // A failed conversion reports once and leaves the playlist as it was.
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0],
        "Failed to convert the playlist into managed mode. (" + std::generic_category().message(EISDIR) + ")");
}

TEST_F(MVManagedLibraryCommandsTest, ImportingFilesShowsTheStatusTextsAndAppendsManagedTracks)
{
    // Marks the playlist managed directly, without the question and the copying of a conversion.
    playlist()->setManaged(true);
    commands->importAudioURLsIntoManagedPlaylist(
        {source("a.mp3"), source("damaged.mp3"), source("poly.wav")}, 1, false);
    waitIdle();
    ASSERT_FALSE(host->statusTexts.empty());
    // The texts show the order of the work: files are copied first and probed afterwards.
    EXPECT_EQ(host->statusTexts.front(), "Copying into the managed library...");
    EXPECT_EQ(host->statusTexts.back(), "Reading audio metadata...");
    // The polyphonic file was asked about with its source, and split into its four channels.
    EXPECT_EQ(host->questions, std::vector<std::string>{(sources / "poly.wav").string()});
    const auto& items = playlist()->items();
    // One row for a.mp3, one for damaged.mp3 and four for the channels of poly.wav: 1 + 1 + 4 = 6,
    // in the order the files were given.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0]->originalURL()->path(), (sources / "a.mp3").string());
    EXPECT_TRUE(MVFileURLIsEqualOrDescendantOfDirectory(items[0]->managedURL(), playlist()->managedFolderURL()));
    // A file that cannot be probed still gets its row, not playable and carrying the prober's
    // text.
    EXPECT_FALSE(items[1]->isPlayable());
    EXPECT_EQ(items[1]->errorMessage(), "Damaged file");
    EXPECT_EQ(items[2]->title(), "poly \u00B7 Channel 1/4");
    // Titles count channels from 1 and the index counts from 0, so rows 2 to 5 have indexes 0 to 3
    // and the last is channel 4 of 4.
    EXPECT_EQ(items[5]->playbackChannelIndex(), 3);
    // The host is told once for the whole import, not once per file or row.
    EXPECT_EQ(host->appends, 1);
}

TEST_F(MVManagedLibraryCommandsTest, AnImportFollowsAMovedPlaylistAndADeletedOneTakesNothing)
{
    playlist()->setManaged(true);
    commands->importAudioURLsIntoManagedPlaylist({source("a.mp3")}, 1, false);
    // Pushes the target from index 1 to 2 while the import runs. The import was given index 1 and
    // must follow the playlist, not the number.
    host->set->insertPlaylist(
        std::make_shared<MVPlaylist>("p2", "Other", false, 0, std::vector<MVPlaylistItemPtr>{}), 1);
    waitIdle();
    EXPECT_EQ(host->set->playlistAtIndex(2)->items().size(), 1u);
    EXPECT_TRUE(host->set->playlistAtIndex(1)->items().empty());

    // Keeps the playlist alive after its removal, so its items and folder can still be looked at.
    const MVPlaylistPtr managed = host->set->playlistAtIndex(2);
    commands->importAudioURLsIntoManagedPlaylist({source("b.mp3")}, 2, false);
    // Removed while b.mp3 is being imported: the track must not be appended, and a.mp3 from the
    // first import stays the only one.
    host->set->removePlaylists({2});
    waitIdle();
    EXPECT_EQ(managed->items().size(), 1u);
    // Its copy is taken away again, so the folder sync does not adopt it.
    EXPECT_EQ(folderFiles(managed->managedFolderURL()), std::vector<std::string>{"a.mp3"});
}

TEST_F(MVManagedLibraryCommandsTest, DraggedTracksBecomeClonesAndAShortResultAppendsNothing)
{
    playlist()->setManaged(true);
    // A note and a tempo are set so that the clones can be told from items made afresh from the
    // copied files.
    const MVPlaylistItemPtr noted = track("a.mp3")->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.trackNote = "n";
        editor.bpm = 128;
    });
    EXPECT_TRUE(commands->importCopiedTrackItems({noted, track("b.mp3")}, 1));
    waitIdle();
    ASSERT_EQ(playlist()->items().size(), 2u);
    EXPECT_EQ(playlist()->items()[0]->trackNote(), "n");
    EXPECT_EQ(playlist()->items()[0]->bpm(), 128);
    EXPECT_EQ(playlist()->items()[0]->title(), "a.mp3");
    EXPECT_TRUE(playlist()->items()[0]->isManaged());
    EXPECT_FALSE(commands->importCopiedTrackItems({}, 1));
    // The same copy count checked on its own: a short result gives no clones.
    EXPECT_TRUE(MVManagedCopiedItemsFromSourceItems({noted, noted}, {MVURL::fileURLWithPath("/x")}).empty());
}

TEST_F(MVManagedLibraryCommandsTest, DisablingKeepsFilesThatExistOnlyInTheFolder)
{
    playlist()->setItems({track("kept.mp3"), track("gone.mp3")});
    commands->convertSelectedPlaylistToManaged();
    waitIdle();
    ASSERT_TRUE(playlist()->isManaged());
    // Copied out before disabling, so the folder can be inspected whatever the playlist drops.
    const MVURL folder = *playlist()->managedFolderURL();
    // Removed after the conversion, which leaves the managed copy as the last one. dropped.wav is
    // the other case: a file in the folder that belongs to no track of the playlist.
    fs::remove(sources / "gone.mp3");
    MVTest::writeFileText(fs::path(folder.path()) / "dropped.wav", "dropped in");
    host->playing = playlist()->items()[1];
    commands->cancelSelectedPlaylistManaged();
    waitIdle();
    // The conversion asked first, so the question about disabling is the last alert. The reference
    // holds as long as no further alert is pushed.
    const std::string& text = host->alerts.back().informativeText;
    EXPECT_NE(text.find("These files exist only in the managed folder and will be kept:"), std::string::npos);
    EXPECT_NE(text.find("gone.mp3"), std::string::npos);
    EXPECT_NE(text.find("dropped.wav"), std::string::npos);
    // The sentence itself contains "kept:", but only the file's own name would match here. Its
    // original still exists, so its copy may go.
    EXPECT_EQ(text.find("kept.mp3"), std::string::npos);
    EXPECT_FALSE(playlist()->isManaged());
    EXPECT_EQ(folderFiles(folder), (std::vector<std::string>{"dropped.wav", "gone.mp3"}));
    // The row of the copy whose original is gone plays the kept copy.
    const MVPlaylistItemPtr gone = playlist()->items()[1];
    EXPECT_TRUE(gone->isPlayable());
    EXPECT_EQ(gone->originalURL()->path(), folder.URLByAppendingPathComponent("gone.mp3", false).path());
    EXPECT_EQ(playlist()->items()[0]->originalURL()->path(), (sources / "kept.mp3").string());
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_NE(host->messages[0].find(folder.path()), std::string::npos);
}

TEST_F(MVManagedLibraryCommandsTest, RevealingNamesWhatIsMissing)
{
    // Three states in turn: no folder known, a folder recorded but absent from disk, and a folder
    // that exists. The first two have their own sentences and reveal nothing.
    commands->openSelectedManagedPlaylistFolder();
    EXPECT_EQ(host->errors.back(), "The selected playlist does not have a managed folder to open.");
    playlist()->setManaged(true);
    const fs::path missing = base / "Missing";
    playlist()->setManagedFolderURL(MVURL::fileURLWithPath(missing.string(), true));
    commands->openSelectedManagedPlaylistFolder();
    EXPECT_EQ(host->errors.back(), "The managed folder for this playlist does not currently exist.");
    fs::create_directories(missing);
    commands->openSelectedManagedPlaylistFolder();
    ASSERT_EQ(host->revealed.size(), 1u);
}

TEST_F(MVManagedLibraryCommandsTest, RenamingAndBindingMoveLocationsIntoTheNewFolder)
{
    const MVURL oldFolder = MVURL::fileURLWithPath("/managed/Old", true);
    const MVURL newFolder = MVURL::fileURLWithPath("/managed/New", true);
    const auto inside = MVURL::fileURLWithPath("/managed/Old/a.wav");
    // Both locations point into the old folder, as for a track whose only file is the managed one.
    // The /managed paths need not exist, since the functions below just rewrite locations.
    const MVPlaylistItemPtr item
        = MVManagedLibraryPlaylistItemClone(track("a.wav"), inside, inside, true, std::string("sig"));
    const auto renamed = MVPlaylistItemsByRenamingManagedFolderFromItems({item}, oldFolder, newFolder);
    EXPECT_EQ(renamed[0]->managedURL()->path(), "/managed/New/a.wav");
    // The original lay inside the renamed folder as well, so it moves along: /managed/Old/a.wav
    // becomes /managed/New/a.wav.
    EXPECT_EQ(renamed[0]->originalURL()->path(), "/managed/New/a.wav");
    EXPECT_EQ(renamed[0]->metadataSignature(), "sig");
    const auto bound = MVPlaylistItemsByBindingManagedCopiesFromItems({item}, {MVURL::fileURLWithPath("/copy/a.wav")});
    EXPECT_EQ(bound[0]->originalURL()->path(), "/copy/a.wav");
    EXPECT_EQ(bound[0]->managedURL()->path(), "/copy/a.wav");
    // One item and no copies: the counts differ, so the very same item comes back unbound.
    EXPECT_EQ(MVPlaylistItemsByBindingManagedCopiesFromItems({item}, {}), std::vector<MVPlaylistItemPtr>{item});
}

TEST_F(MVManagedLibraryCommandsTest, PlaybackAndQueueLetGoOfFilesThatAreGone)
{
    const MVPlaylistItemPtr queued = track("q.mp3");
    playlist()->setItems({track("a.mp3"), queued});
    host->session->queue(queued, playlist()->playlistID());
    host->playing = playlist()->items()[0];
    // With both files in place, reconciling must leave the player and the queue alone. This makes
    // sure the later changes come from the removed files.
    commands->reconcilePlaybackState();
    EXPECT_EQ(host->unloads, 0);
    EXPECT_EQ(host->session->queuedTrackIndex(), 1);
    fs::remove(sources / "a.mp3");
    fs::remove(sources / "q.mp3");
    commands->reconcilePlaybackState();
    EXPECT_EQ(host->unloads, 1);
    EXPECT_EQ(host->session->queuedTrackIndex(), MVNotFound);
}
