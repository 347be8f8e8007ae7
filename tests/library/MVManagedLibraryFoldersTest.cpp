/*
 * These tests run a real MVManagedLibraryController on real folders in a temporary directory and
 * check what is left on disk as well as what is returned. A FolderFixture opens each test and
 * points the controller at its root through an environment variable. Playlists are plain values;
 * what ties a folder to one of them is the playlist ID in the manifest inside that folder, so
 * ownership is set up and read back through manifests. Refusals are told apart by error code: 1, 2
 * and 4 come from preparing a folder, 5 and 6 from renaming or moving one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "library/MVManagedLibraryController.h"
#include "library/MVProcessManagedRoot.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

// Members are initialised in the order they are declared, so base must stay above root, which is
// computed from it. The controller is already constructed when the constructor body sets the
// variable.
struct FolderFixture {
    fs::path base = makeTemporaryDirectory("managed-folders");
    fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    MVManagedLibraryController controller;
    // The last argument makes setenv replace a value left by an earlier fixture in the same
    // process; the variable is not restored when the fixture ends. setenv copies the text, so the
    // pointer need not outlive the call.
    FolderFixture() { ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1); }
    MVURL url(const std::string& name) const { return MVURL::fileURLWithPath((root / name).string(), true); }
    // With no folder given, the playlist has none recorded, as before its first prepare. Tests
    // pass one to play a playlist that already has a folder, or one whose record is wrong.
    static MVPlaylist playlist(const std::string& id, const std::string& name, std::optional<MVURL> folder = {})
    {
        return MVPlaylist(id, name, false, true, folder, MVPlaylistPlaybackMode(0), {});
    }
};

// Files cannot grow for the rest of the scope (as on a full disk: folders can still be made,
// no file takes a byte).
class FullDisk {
public:
    // The limit belongs to the whole process, so while it holds, any write that would grow a
    // regular file fails, including test output redirected to a file. Keep the scope as small as
    // the call under test.
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, the
        // write fails with an error instead, and that is what the controller must handle. This has
        // to come before the limit is lowered.
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_saved;
        // Only the soft limit drops. The hard limit keeps its value, because a process without
        // privileges could not raise it again in the destructor.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undone in reverse: the limit goes back first, so there is no moment with a zero limit and
    // the default signal action.
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    // A copy would lift the limit when it is destroyed, while the other object's scope still
    // counts on it.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedSignal)(int) = nullptr;
};

} // namespace

TEST(MVManagedLibraryFolders, TrimsTheNameForTheFolderAndKeepsItInTheManifest)
{
    FolderFixture f;
    auto playlist = FolderFixture::playlist("P1", "  Road Trip  ");
    auto folder = f.controller.preparedManagedFolderURLForPlaylist(&playlist);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), (f.root / "Road Trip").string());
    auto manifest = f.controller.manifestDictionaryForManagedFolderURL(folder);
    ASSERT_TRUE(manifest);
    // The manifest is the only place that still has the outer spaces; the folder name alone could
    // not give them back.
    EXPECT_EQ(manifest->at("playlistName").stringValue(), "  Road Trip  ");
    EXPECT_EQ(manifest->at("playlistID").stringValue(), "P1");
}

TEST(MVManagedLibraryFolders, RefusesNamesThatBreakTheRule)
{
    FolderFixture f;
    // The string with the NUL needs its explicit length: built from the bare literal it would stop
    // at "a", which is a good name. The name of three spaces tests that the rule looks at the
    // trimmed text.
    const std::string names[] = {"", "   ", ".hidden", "a/b", "a:b", std::string("a\0b", 3), "../../evil", ".."};
    for (const auto& name : names) {
        EXPECT_FALSE(MVManagedLibraryPlaylistFolderNameIsValid(name)) << name;
        auto playlist = FolderFixture::playlist("P", name);
        MVError error;
        EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(&playlist, &error)) << name;
        EXPECT_EQ(error.code, 2) << name;
        // A sound playlist with a real folder, so that the refusal below can only come from the
        // new name. From the second round on, "Fine" already exists with the manifest of "P" and
        // is taken up again.
        auto existing = FolderFixture::playlist("P", "Fine", f.url("Fine"));
        ASSERT_TRUE(f.controller.preparedManagedFolderURLForPlaylist(&existing));
        // Cleared so that the code 2 from the prepare above cannot linger. The same bad name gives
        // 2 when preparing and 5 when renaming.
        error = MVError();
        EXPECT_FALSE(f.controller.renameManagedFolderForPlaylist(existing, name, &error)) << name;
        EXPECT_EQ(error.code, 5) << name;
    }
    // Looks where a joined, unchecked name would have landed: from a root directly below base,
    // "../evil" ends in base and "../../evil" beside it.
    EXPECT_FALSE(fs::exists(f.base / "evil"));
    EXPECT_FALSE(fs::exists(f.base.parent_path() / "evil"));
    MVError error;
    EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(nullptr, &error));
    EXPECT_EQ(error.code, 1);
}

TEST(MVManagedLibraryFolders, ForeignFoldersAreNeitherTakenNorReplaced)
{
    FolderFixture f;
    // A folder without a manifest belongs to no playlist as far as the controller can tell, so a
    // matching name is not enough to take it.
    fs::create_directories(f.root / "Mix");
    writeFileText(f.root / "Mix" / "keep.flac", "user data");
    auto playlist = FolderFixture::playlist("P1", "Mix");
    MVError error;
    EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(&playlist, &error));
    EXPECT_EQ(error.code, 4);

    // The same folder with this playlist's manifest is adopted.
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P1", "Mix", f.url("Mix")));
    EXPECT_TRUE(f.controller.preparedManagedFolderURLForPlaylist(&playlist));

    // Renaming onto another playlist's folder: code 6, both folders stay.
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P2", "Other", f.url("Other")));
    // The recorded folder is what a rename moves. Its manifest names P1 by now, so the refusal
    // below is about the target, not the source.
    auto owned = FolderFixture::playlist("P1", "Mix", f.url("Mix"));
    error = MVError();
    EXPECT_FALSE(f.controller.renameManagedFolderForPlaylist(owned, "Other", &error));
    EXPECT_EQ(error.code, 6);
    EXPECT_EQ(f.controller.playlistIdentifierFromManagedFolderURL(f.url("Other")), "P2");
    // "user data" is 9 bytes, so the file is still there and whole after the refused rename.
    EXPECT_EQ(readFileBytes(f.root / "Mix" / "keep.flac").size(), 9u);

    // A free name: the folder moves with its files and the manifest records the new name.
    auto renamed = f.controller.renameManagedFolderForPlaylist(owned, " New ");
    ASSERT_TRUE(renamed);
    // " New " is trimmed for the folder and kept as given in the manifest, the same split as when
    // a folder is first prepared.
    EXPECT_EQ(renamed->path(), (f.root / "New").string());
    EXPECT_TRUE(fs::exists(f.root / "New" / "keep.flac"));
    EXPECT_FALSE(fs::exists(f.root / "Mix"));
    EXPECT_EQ(f.controller.manifestDictionaryForManagedFolderURL(renamed)->at("playlistName").stringValue(), " New ");
}

TEST(MVManagedLibraryFolders, ARecordedFolderOutsideTheRootIsNeverUsed)
{
    FolderFixture f;
    auto outside = f.base / "Elsewhere";
    fs::create_directories(outside);
    writeFileText(outside / "song.flac", "x");
    auto playlist = FolderFixture::playlist("P1", "Elsewhere", MVURL::fileURLWithPath(outside.string(), true));
    auto folder = f.controller.preparedManagedFolderURLForPlaylist(&playlist);
    ASSERT_TRUE(folder);
    // The result is built from the root and the playlist's name; the recorded location outside the
    // root has no say in it.
    EXPECT_EQ(folder->path(), (f.root / "Elsewhere").string());
    EXPECT_TRUE(fs::exists(outside / "song.flac"));
    // A manifest here would mark a folder of the user's as managed.
    EXPECT_FALSE(fs::exists(outside / ".morvane-playlist.plist"));
}

TEST(MVManagedLibraryFolders, EnsureManifestPreparesTheFolderAndWritesOnlyWhatChanged)
{
    FolderFixture f;
    auto playlist = FolderFixture::playlist("P1", "  Late Night ");
    MVError error;
    ASSERT_TRUE(f.controller.ensureManifestForPlaylist(&playlist, &error));
    auto manifestPath = f.root / "Late Night" / ".morvane-playlist.plist";
    // The playlist value records no folder, so the test finds it by the trimmed name.
    auto manifest = f.controller.manifestDictionaryForManagedFolderURL(f.url("Late Night"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->at("playlistID").stringValue(), "P1");
    EXPECT_EQ(manifest->at("playlistName").stringValue(), "  Late Night ");
    EXPECT_EQ(manifest->at("version").integerValue(), 1);

    // Again with nothing changed: the file is left as it is (a rewrite would wake the watcher,
    // and would carry the time of now instead of the old time set here).
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(manifestPath, old);
    auto recorded = FolderFixture::playlist("P1", "  Late Night ", f.url("Late Night"));
    ASSERT_TRUE(f.controller.ensureManifestForPlaylist(&recorded));
    EXPECT_EQ(fs::last_write_time(manifestPath), old);
    // A changed name is written.
    auto renamed = FolderFixture::playlist("P1", "Late Night", f.url("Late Night"));
    // "  Late Night " and "Late Night" trim to the same folder name, so nothing moves and the
    // manifest's playlistName is the only thing that differs.
    ASSERT_TRUE(f.controller.ensureManifestForPlaylist(&renamed));
    EXPECT_NE(fs::last_write_time(manifestPath), old);
    EXPECT_EQ(f.controller.manifestDictionaryForManagedFolderURL(f.url("Late Night"))->at("playlistName").stringValue(),
        "Late Night");

    // Failures are those of preparing, and nothing is written.
    struct Case {
        // A pointer, so that "no playlist" can be a row of the table. The playlists pointed to
        // must outlive the array.
        const MVPlaylist* playlist;
        int code;
    };
    auto badName = FolderFixture::playlist("P2", "a/b");
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P3", "Taken", f.url("Taken")));
    auto foreign = FolderFixture::playlist("P2", "Taken");
    // The codes match those of preparedManagedFolderURLForPlaylist: no playlist, a name that
    // breaks the rule, a folder whose manifest names someone else.
    const Case cases[] = {{nullptr, 1}, {&badName, 2}, {&foreign, 4}};
    for (const auto& c : cases) {
        error = MVError();
        EXPECT_FALSE(f.controller.ensureManifestForPlaylist(c.playlist, &error)) << c.code;
        // The domain shows that the controller refused by its own rule; the bare number could also
        // come from some other kind of error.
        EXPECT_EQ(error.domain, MVManagedLibraryErrorDomain);
        EXPECT_EQ(error.code, c.code);
    }
    EXPECT_EQ(f.controller.playlistIdentifierFromManagedFolderURL(f.url("Taken")), "P3");
}

TEST(MVManagedLibraryFolders, IsManagedLibraryURLMeansTheRootOrBelowIt)
{
    FolderFixture f;
    struct Case {
        std::optional<MVURL> url;
        bool expected;
    };
    // The comparison must work on whole path components after ".." is resolved. "Mix/../b.flac" is
    // b.flac in the root and counts, "../a.flac" leaves the root and does not. The root's path
    // followed by " Old" or "x" shares the text of the root but is a sibling, which a plain prefix
    // test would let in.
    const Case cases[] = {
        {MVURL::fileURLWithPath(f.root.string(), true), true},
        {MVURL::fileURLWithPath(f.root.string() + "/", true), true},
        {f.url("Mix"), true},
        {MVURL::fileURLWithPath((f.root / "Mix" / "a.flac").string()), true},
        {MVURL::fileURLWithPath((f.root / "Mix" / ".." / "b.flac").string()), true},
        {MVURL::fileURLWithPath(f.root.string() + " Old"), false},
        {MVURL::fileURLWithPath(f.root.string() + "x/a.flac"), false},
        {MVURL::fileURLWithPath((f.root / ".." / "a.flac").string()), false},
        {MVURL::fileURLWithPath(f.base.string(), true), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.controller.isManagedLibraryURL(c.url), c.expected) << (c.url ? c.url->path() : "none");
    }
}

TEST(MVManagedLibraryFolders, ACaseOnlyRenameGivesTheFolderTheNewCase)
{
    FolderFixture f;
    auto playlist = FolderFixture::playlist("P1", "Mix");
    auto folder = f.controller.preparedManagedFolderURLForPlaylist(&playlist);
    ASSERT_TRUE(folder);
    writeFileText(f.root / "Mix" / "song.flac", "user data");
    // The value carries the new name with the old folder, "MIX" with ".../Mix", so the two differ
    // in case alone.
    auto owned = FolderFixture::playlist("P1", "MIX", folder);
    auto renamed = f.controller.renameManagedFolderForPlaylist(owned, "MIX");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->lastPathComponent(), "MIX");
    std::vector<std::string> names;
    // The directory is listed because a volume that ignores case would answer yes for "MIX" even
    // if the entry were still spelled "Mix". The single expected entry also rules out a leftover
    // second folder.
    for (const auto& entry : fs::directory_iterator(f.root)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"MIX"});
    EXPECT_EQ(readFileBytes(f.root / "MIX" / "song.flac").size(), 9u);
    EXPECT_EQ(f.controller.manifestDictionaryForManagedFolderURL(renamed)->at("playlistName").stringValue(), "MIX");

    // The move through a temporary name, as a volume that ignores case needs: it never replaces
    // a folder, and when the name is taken the folder goes back where it was.
    ASSERT_TRUE(MVManagedLibraryMoveFolderThroughTemporaryName(f.url("MIX"), f.url("Mix")));
    EXPECT_TRUE(fs::exists(f.root / "Mix" / "song.flac"));
    fs::create_directories(f.root / "Taken");
    writeFileText(f.root / "Taken" / "theirs.flac", "x");
    MVError error;
    // The first step, to the temporary name, can succeed here; the second cannot, because "Taken"
    // exists. The checks below therefore cover the way back as well.
    EXPECT_FALSE(MVManagedLibraryMoveFolderThroughTemporaryName(f.url("Mix"), f.url("Taken"), &error));
    EXPECT_EQ(error.code, 6);
    names.clear();
    for (const auto& entry : fs::directory_iterator(f.root)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no set order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Mix", "Taken"})) << "no temporary folder may remain";
    EXPECT_TRUE(fs::exists(f.root / "Mix" / "song.flac"));
    EXPECT_TRUE(fs::exists(f.root / "Taken" / "theirs.flac"));
    // An empty folder, which a plain move would silently replace, stays too.
    fs::create_directories(f.root / "Empty");
    error = MVError();
    EXPECT_FALSE(MVManagedLibraryMoveFolderThroughTemporaryName(f.url("Mix"), f.url("Empty"), &error));
    EXPECT_EQ(error.code, 6);
    EXPECT_TRUE(fs::exists(f.root / "Mix" / "song.flac"));
    EXPECT_TRUE(fs::is_directory(f.root / "Empty"));
}

TEST(MVManagedLibraryFolders, RenamingNeverTakesAnotherPlaylistsFolderOrLeavesTheRoot)
{
    FolderFixture f;
    // The playlist records a folder that belongs to another playlist: that folder stays put.
    ASSERT_TRUE(f.controller.writeManifestForPlaylistID("P2", "Other", f.url("Other")));
    writeFileText(f.root / "Other" / "theirs.flac", "x");
    // P1 records "Other", but the manifest there says P2, and the manifest wins. The rename then
    // acts as for a playlist without a folder and makes "Mine".
    auto confused = FolderFixture::playlist("P1", "Other", f.url("Other"));
    auto renamed = f.controller.renameManagedFolderForPlaylist(confused, "Mine");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->path(), (f.root / "Mine").string());
    EXPECT_EQ(f.controller.playlistIdentifierFromManagedFolderURL(f.url("Mine")), "P1");
    EXPECT_EQ(f.controller.playlistIdentifierFromManagedFolderURL(f.url("Other")), "P2");
    EXPECT_TRUE(fs::exists(f.root / "Other" / "theirs.flac"));

    // A name that is a link in the root to a folder elsewhere: refused, nothing written there.
    auto outside = f.base / "Outside";
    fs::create_directories(outside);
    // "Linked" is harmless as text; what breaks the rule is that the entry leads out of the root.
    // It gives the codes of a bad name, 2 when preparing and 5 when renaming.
    fs::create_directory_symlink(outside, f.root / "Linked");
    auto linked = FolderFixture::playlist("P3", "Linked");
    MVError error;
    EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(&linked, &error));
    EXPECT_EQ(error.code, 2);
    auto mine = FolderFixture::playlist("P1", "Mine", renamed);
    error = MVError();
    EXPECT_FALSE(f.controller.renameManagedFolderForPlaylist(mine, "Linked", &error));
    EXPECT_EQ(error.code, 5);
    // An empty target shows that not even a manifest was written through the link.
    EXPECT_TRUE(fs::is_empty(outside));
    // The refused rename leaves P1's own folder in place with its manifest.
    EXPECT_TRUE(fs::exists(f.root / "Mine" / ".morvane-playlist.plist"));

    // A recorded folder outside the root is not moved: renaming prepares a folder in the root.
    fs::create_directories(f.base / "Elsewhere");
    writeFileText(f.base / "Elsewhere" / "song.flac", "x");
    auto stray
        = FolderFixture::playlist("P4", "Elsewhere", MVURL::fileURLWithPath((f.base / "Elsewhere").string(), true));
    renamed = f.controller.renameManagedFolderForPlaylist(stray, "Stray");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->path(), (f.root / "Stray").string());
    EXPECT_TRUE(fs::exists(f.base / "Elsewhere" / "song.flac"));
    EXPECT_FALSE(fs::exists(f.base / "Elsewhere" / ".morvane-playlist.plist"));
}

// A new playlist's folder whose manifest cannot be written is taken back: a folder left without
// a manifest would be found by the next sync as a second playlist of the same name.
TEST(MVManagedLibraryFolders, AFolderWhoseManifestCannotBeWrittenIsNotLeftBehind)
{
    FolderFixture f;
    auto made = FolderFixture::playlist("P0", "Other");
    // Made while writing still works, so the root holds another playlist's finished folder and the
    // clean-up can be seen to touch only the new one.
    ASSERT_TRUE(f.controller.preparedManagedFolderURLForPlaylist(&made));
    auto playlist = FolderFixture::playlist("P1", "New");
    MVError error;
    {
        // The inner block ends the limit before the checks run and before the second attempt
        // below.
        FullDisk full;
        EXPECT_FALSE(f.controller.preparedManagedFolderURLForPlaylist(&playlist, &error));
    }
    // Only the presence of an error is checked, since which code a failed write gives is not fixed
    // here.
    EXPECT_FALSE(error.domain.empty());
    EXPECT_FALSE(fs::exists(f.root / "New"));
    EXPECT_TRUE(fs::exists(f.root / "Other" / ".morvane-playlist.plist"));
    // With room again the same call makes it.
    auto folder = f.controller.preparedManagedFolderURLForPlaylist(&playlist);
    ASSERT_TRUE(folder);
    // Compared as an optional: a folder without a readable ID would give an empty one and fail
    // here, not throw.
    EXPECT_EQ(f.controller.playlistIdentifierFromManagedFolderURL(folder), std::optional<std::string>("P1"));
}
