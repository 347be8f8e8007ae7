/*
 * Runs real copies into a temporary managed root and checks what is left on disk afterwards: file
 * names, contents, manifests and kept files. A shared fixture lays out a music folder beside the
 * root, starts a copy run and pumps the main queue until the completion arrives. Later tests carry
 * the result further, turning destinations into playlist items, storing their origins, deleting
 * some originals and then removing the managed folder. The order matters there, since a file is
 * kept or deleted according to whether its original still exists at the moment of removal. The
 * rule throughout is that a user's file is not overwritten and its last copy is not deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "library/MVManagedLibraryController.h"
#include "library/MVManagedLibraryReverting.h"
#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVProcessManagedRoot.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

// As the fields are initialised in the order they are declared, base has to stay first: root and
// music are built from it. The music folder is created here but the managed root is not, so tests
// that plant something in it create the folders themselves.
struct CopyFixture {
    fs::path base = makeTemporaryDirectory("managed-copy");
    fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    fs::path music = base / "Music";
    MVManagedLibraryController controller;
    CopyFixture()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        fs::create_directories(music);
    }
    static MVURL url(const fs::path& path) { return MVURL::fileURLWithPath(path.string()); }
    // Creates the parent folders as well, which lets several sources share a file name, such as
    // a/Song.flac and b/Song.flac.
    fs::path source(const std::string& relative, const std::string& text)
    {
        auto path = music / relative;
        fs::create_directories(path.parent_path());
        writeFileText(path, text);
        return path;
    }

    // Success shows as a result without an error, failure as an error without a result. If neither
    // is set, the completion never arrived.
    struct Outcome {
        std::shared_ptr<const MVManagedLibraryCopyResult> result;
        std::optional<MVError> error;
        std::vector<double> fractions;
    };
    // The playlist carries no items; the files to copy come from the URLs alone. The name decides
    // the folder, so "Mix" ends up in root/Mix, and the identifier is P1 for each run, which makes
    // a second run with the same name meet its own folder again.
    Outcome run(const std::string& name, const std::vector<fs::path>& sources)
    {
        auto playlist = std::make_shared<const MVPlaylist>(
            "P1", name, false, MVPlaylistPlaybackMode(0), std::vector<MVPlaylistItemPtr>{});
        std::vector<MVURL> urls;
        for (const auto& s : sources) {
            urls.push_back(url(s));
        }
        auto outcome = std::make_shared<Outcome>();
        bool done = false;
        controller.prepareManagedCopiesForPlaylist(
            playlist, urls, [outcome](const std::string&, double f) { outcome->fractions.push_back(f); },
            [outcome, &done](std::shared_ptr<const MVManagedLibraryCopyResult> result, std::optional<MVError> error) {
                outcome->result = std::move(result);
                outcome->error = std::move(error);
                done = true;
            });
        // The completion comes through the main queue, which has to be run here or the wait would
        // end with nothing delivered. Running out of time is recorded as a failure, and the caller
        // still gets the unfilled outcome.
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return done; }, 10));
        return *outcome;
    }
};

// Sorted because a directory is listed in no particular order. The order is by byte, so hidden
// names come first and "Song (1).flac" precedes "Song.flac", a space being lower than a dot.
// Hidden files are listed too, which is how a leftover temporary file would show up.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(MVManagedLibraryCopying, NamesCollisionsAndCopiesARepeatedSourceOnce)
{
    CopyFixture f;
    auto a = f.source("a/Song.flac", "aaa");
    auto b = f.source("b/Song.flac", "bbbb");
    auto c = f.source("c/Song.flac", "ccccc");
    auto readme = f.source("README", "r");
    // Three different files are called Song.flac and the first is passed twice. They become
    // Song.flac, Song (1).flac and Song (2).flac, and the repeat takes the first one's
    // destination.
    auto outcome = f.run("Mix", {a, b, a, c, readme});
    ASSERT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.result);
    auto folder = f.root / "Mix";
    const auto& d = outcome.result->destinationURLs();
    // There is one destination for each source, in the same order, repeats included: five
    // destinations, though four files were copied.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].lastPathComponent(), "Song.flac");
    EXPECT_EQ(d[1].lastPathComponent(), "Song (1).flac");
    EXPECT_EQ(d[2], d[0]);
    EXPECT_EQ(d[3].lastPathComponent(), "Song (2).flac");
    EXPECT_EQ(d[4].lastPathComponent(), "README");
    // Four bytes is the length of "bbbb", so the numbered name really holds the second source.
    EXPECT_EQ(readFileBytes(folder / "Song (1).flac").size(), 4u);
    EXPECT_EQ(namesIn(folder),
        (std::vector<std::string>{".morvane-playlist.plist", "README", "Song (1).flac", "Song (2).flac", "Song.flac"}));
    ASSERT_FALSE(outcome.fractions.empty());
    EXPECT_EQ(outcome.fractions.front(), 0.0);
    EXPECT_EQ(outcome.fractions.back(), 1.0);

    // A second run: existing names are skipped and the copy inside the folder stands for itself.
    auto again = f.run("Mix", {a, folder / "Song.flac"});
    ASSERT_TRUE(again.result);
    // Song.flac, (1) and (2) are taken by the first run, so the next free number is 3. A source is
    // recognised as repeated within a run, not across runs.
    EXPECT_EQ(again.result->destinationURLs()[0].lastPathComponent(), "Song (3).flac");
    EXPECT_EQ(again.result->destinationURLs()[1].path(), (folder / "Song.flac").string());
}

TEST(MVManagedLibraryCopying, AFailedCopyUndoesTheRun)
{
    CopyFixture f;
    std::vector<fs::path> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(f.source("f" + std::to_string(i) + ".flac", std::string(1000, 'x')));
    }
    // A folder in place of the third file: it opens, but cannot be read.
    fs::remove(sources[2]);
    fs::create_directories(sources[2]);
    fs::create_directories(f.root / "Mix");
    // The folder already belongs to P1, the identifier the run uses. The manifest and earlier.flac
    // were there before, so undoing the run must leave both while removing whatever it copied
    // itself.
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P1", "Mix", CopyFixture::url(f.root / "Mix")));
    writeFileText(f.root / "Mix" / "earlier.flac", "kept");
    auto outcome = f.run("Mix", sources);
    EXPECT_FALSE(outcome.result);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(namesIn(f.root / "Mix"), (std::vector<std::string>{".morvane-playlist.plist", "earlier.flac"}));
}

TEST(MVManagedLibraryCopying, AFileThatAppearsAtTheDestinationIsNeverReplaced)
{
    CopyFixture f;
    // Three full chunks of 524288 bytes and a rest of 17, 1572881 bytes in all, so the progress
    // callback is expected four times.
    auto source = f.source("big.flac", std::string(3 * 524288 + 17, 'a'));
    auto folder = f.root / "Mix";
    fs::create_directories(folder);
    auto destination = folder / "big.flac";
    uint64_t copied = 0;
    int chunks = 0;
    MVError error;
    bool ok = f.controller.copyFileAtURL(
        CopyFixture::url(source), CopyFixture::url(destination), 3 * 524288 + 17, &copied,
        [&](double) {
            // The destination is free when the copy starts and gets taken halfway through, so a
            // check made only at the start would miss it.
            if (++chunks == 2) {
                writeFileText(destination, "the user's file");
            }
        },
        &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.domain, MVManagedLibraryErrorDomain);
    EXPECT_EQ(error.code, 9);
    // All four chunks were read before the refusal, so the collision is noticed when the finished
    // copy is put in place, not while it is being written.
    EXPECT_EQ(chunks, 4);
    EXPECT_EQ(copied, 3u * 524288 + 17);
    auto bytes = readFileBytes(destination);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the user's file");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"big.flac"})) << "no temporary file may remain";

    // The normal case: a complete copy with the source's modification time.
    auto other = folder / "copy.flac";
    // The third argument is 1 although the source has 1572881 bytes, and the copy is still
    // complete, so that number does not limit what is read. The byte counter and the progress
    // callback may both be left out.
    ASSERT_TRUE(f.controller.copyFileAtURL(CopyFixture::url(source), CopyFixture::url(other), 1, nullptr, {}, &error));
    EXPECT_EQ(readFileBytes(other), readFileBytes(source));
    EXPECT_EQ(fs::last_write_time(other), fs::last_write_time(source));
}

TEST(MVManagedLibraryCopying, SwitchingManagedModeOffKeepsEveryFileWhoseOnlyCopyIsInTheFolder)
{
    CopyFixture f;
    auto kept = f.source("kept.flac", "original stays");
    auto doomed = f.source("doomed.flac", "original goes");
    auto outcome = f.run("Mix", {kept, doomed});
    ASSERT_TRUE(outcome.result);
    auto folder = outcome.result->managedFolderURL();
    std::vector<MVPlaylistItemPtr> items;
    for (size_t i = 0; i < 2; ++i) {
        items.push_back(MVPlaylistItem::create(
            CopyFixture::url(i == 0 ? kept : doomed), outcome.result->destinationURLs()[i], true, "t", 1, true, {}));
    }
    // The origins have to be stored while the folder is in use, because removal later relies on
    // them to tell which copies still have an original elsewhere.
    ASSERT_TRUE(f.controller.writeTrackOriginsForPlaylistItems(items, folder));
    // From here on the copy in the folder is the last one of this song. The file dropped in next
    // has no recorded origin at all.
    fs::remove(doomed);
    writeFileText(f.root / "Mix" / "dropped.flac", "only copy");

    auto origins = f.controller.trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(folder);
    auto descriptors = f.controller.trackOriginalLocationDescriptorsByRelativeManagedPathAtManagedFolderURL(folder);
    auto reverted = MVManagedLibraryItemsByDisablingManagedModeWithTrackOrigins(items, folder, origins, descriptors);
    // Both items stay in the list. The one whose original exists points back to it and plays; the
    // other is marked unplayable with a message instead of vanishing.
    ASSERT_EQ(reverted.size(), 2u);
    EXPECT_FALSE(reverted[0]->isManaged());
    EXPECT_EQ(reverted[0]->originalURL()->path(), kept.string());
    EXPECT_TRUE(reverted[0]->isPlayable());
    EXPECT_FALSE(reverted[1]->isPlayable());
    EXPECT_TRUE(reverted[1]->errorMessage());

    std::vector<std::string> keptFiles;
    MVError error;
    // Succeeds although the folder stays. The copy of kept.flac is deleted because its original
    // exists, and the two files without another copy are reported by name.
    ASSERT_TRUE(f.controller.removeManagedFolderWithPlaylistID("P1", folder, &error, &keptFiles));
    EXPECT_EQ(keptFiles, (std::vector<std::string>{"doomed.flac", "dropped.flac"}));
    // The kept folder keeps its manifest: it stays the playlist's, so no sync takes it in as a
    // new playlist.
    EXPECT_EQ(namesIn(f.root / "Mix"),
        (std::vector<std::string>{MVManagedLibraryManifestFileName, "doomed.flac", "dropped.flac"}));
    EXPECT_EQ(f.controller.playlistIdentifierFromManagedFolderURL(folder), "P1");
    EXPECT_TRUE(fs::exists(kept));

    // Once only the program's own files remain, the folder goes.
    fs::remove(f.root / "Mix" / "doomed.flac");
    fs::remove(f.root / "Mix" / "dropped.flac");
    ASSERT_TRUE(f.controller.removeManagedFolderWithPlaylistID("P1", folder, &error, &keptFiles));
    EXPECT_FALSE(fs::exists(f.root / "Mix"));
    EXPECT_TRUE(f.controller.removeManagedFolderWithPlaylistID("P1", folder)) << "a missing folder is success";
}

TEST(MVManagedLibraryCopying, RemovalRefusesTheRootForeignAndOutsideFolders)
{
    CopyFixture f;
    fs::create_directories(f.root);
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P2", "Other", CopyFixture::url(f.root / "Other")));
    fs::create_directory_symlink(f.music, f.root / "Link");
    struct Case {
        fs::path folder;
        int code;
    };
    // The first four are refused for where they are: the root itself, a folder outside, a link
    // leading outside and a path that climbs out. The last lies properly inside, but its manifest
    // names P2, so it is refused with a code of its own.
    const Case cases[]
        = {{f.root, 10}, {f.music, 10}, {f.root / "Link", 10}, {f.root / ".." / "Music", 10}, {f.root / "Other", 11}};
    for (const auto& c : cases) {
        MVError error;
        EXPECT_FALSE(f.controller.removeManagedFolderWithPlaylistID(
            "P1", MVURL::fileURLWithPath(c.folder.string(), true), &error))
            << c.folder;
        EXPECT_EQ(error.code, c.code) << c.folder;
    }
    // A refusal must come before anything is deleted, so the foreign folder's manifest and the
    // music folder are still there.
    EXPECT_TRUE(fs::exists(f.root / "Other" / ".morvane-playlist.plist"));
    EXPECT_TRUE(fs::exists(f.music));
}

TEST(MVManagedLibraryCopying, SwitchingOffAfterASyncKeepsDroppedAndOrphanedFilesAndSaysSo)
{
    CopyFixture f;
    // The empty text merely creates the file and its folder; the sound data is written over it
    // next.
    auto stays = f.source("stays.wav", "");
    auto goes = f.source("goes.wav", "");
    writeWavFile(stays, std::vector<float>(1600, 0.5f), 2, 8000, false);
    writeWavFile(goes, std::vector<float>(2400, 0.5f), 2, 8000, false);
    auto outcome = f.run("Mix", {stays, goes});
    ASSERT_TRUE(outcome.result);
    auto folder = outcome.result->managedFolderURL();
    std::vector<MVPlaylistItemPtr> items;
    for (size_t i = 0; i < 2; ++i) {
        items.push_back(MVPlaylistItem::create(
            CopyFixture::url(i == 0 ? stays : goes), outcome.result->destinationURLs()[i], true, "t", 1, true, {}));
    }
    ASSERT_TRUE(f.controller.writeTrackOriginsForPlaylistItems(items, folder));
    std::vector<std::shared_ptr<MVPlaylist>> playlists{
        std::make_shared<MVPlaylist>("P1", "Mix", false, true, folder, MVPlaylistPlaybackMode(0), items)};

    // A file dropped straight into the folder joins the playlist as its own original.
    writeWavFile(f.root / "Mix" / "dropped.wav", std::vector<float>(800, 0.5f), 2, 8000, false);
    // The service has a controller of its own, so what it learns reaches the fixture's controller
    // through the files in the folder, not through shared memory.
    auto service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
    service->synchronizePlaylists(playlists);
    ASSERT_EQ(playlists[0]->items().size(), 3u);
    auto origins = f.controller.trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(folder);
    // The recorded origin is the file's own place in the managed folder. It exists, but it is no
    // second copy, so removal must not take it as leave to delete the file.
    ASSERT_EQ(origins.count("dropped.wav"), 1u);
    EXPECT_EQ(origins["dropped.wav"].path, (f.root / "Mix" / "dropped.wav").string());
    // Deleted after the sync, so that the loss is first met by the removal below, which has to
    // look at the disk again instead of relying on the recorded path.
    fs::remove(goes);

    bool done = false;
    std::optional<MVError> reported;
    std::vector<std::string> kept;
    f.controller.removeManagedFolderForPlaylist(
        *playlists[0], [&](std::optional<MVError> error, std::vector<std::string> files) {
            reported = std::move(error);
            kept = std::move(files);
            done = true;
        });
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return done; }, 10));
    // Keeping files is not a failure: the error stays empty and the names arrive in the list
    // beside it.
    EXPECT_FALSE(reported);
    EXPECT_EQ(kept, (std::vector<std::string>{"dropped.wav", "goes.wav"}));
    EXPECT_EQ(namesIn(f.root / "Mix"),
        (std::vector<std::string>{MVManagedLibraryManifestFileName, "dropped.wav", "goes.wav"}));
    EXPECT_TRUE(fs::exists(stays));
    // A plain WAV header takes 44 bytes, so a larger file shows that the sound was kept along with
    // the name.
    EXPECT_GT(fs::file_size(f.root / "Mix" / "goes.wav"), 44u);
}
