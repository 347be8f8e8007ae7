/*
 * Checks how the controller lists playlist folders, reads and writes the manifest and the track
 * origins kept in each folder, and decides whether a folder lies inside the managed root. The
 * tests that touch the disk first build a fixture that makes a temporary tree and exports its path
 * in the environment, so it has to exist before the controller is asked for anything. Files are
 * then planted by hand or written through the controller, and the answer is compared with them
 * down to the error domain and code. Two helpers support this: one reads a stored property list
 * back, the other tells a rewritten file from an untouched one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "library/MVManagedLibraryController.h"
#include "library/MVProcessManagedRoot.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

// The order of the fields matters: root is computed from base, and the constructor body then
// exports root. Moving base below root would read it before it is initialised. The variable
// belongs to the whole process and is not restored when the fixture goes away.
struct ManagedRoot {
    fs::path base = makeTemporaryDirectory("managed-root");
    fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    ManagedRoot() { ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1); }
    // Joins the name to the root without touching the disk, so it may name a folder that does not
    // exist yet or climb out again, as "../outside" does.
    MVURL url(const std::string& name) const { return MVURL::fileURLWithPath((root / name).string(), true); }
};

MVURL fileURL(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string());
}

// Gives 0 when the file cannot be examined. The callers take the number once the file is known to
// exist; a file replaced by renaming a new one over it gets another inode, so an equal number
// means it was left alone.
ino_t inodeOf(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A failed read is recorded as a test failure but does not stop the caller, which goes on with an
// empty value.
MVValue readPlist(const fs::path& path)
{
    auto parsed = MVPlist::readFile(path);
    EXPECT_TRUE(parsed);
    return parsed ? parsed.value() : MVValue();
}

} // namespace

TEST(MVManagedLibraryController, ListsFoldersInNaturalOrderAndReportsACreatedRoot)
{
    ManagedRoot fixture;
    MVManagedLibraryController controller;
    bool created = false;
    MVError error;
    // The root does not exist yet: listing it creates it, returns no folders and says so through
    // the flag.
    EXPECT_TRUE(controller.managedPlaylistDirectoryURLs(&error, &created).empty());
    EXPECT_TRUE(created);
    // Four entries, of which two count: the hidden folder and the plain file are left out. "mix 2"
    // must come before "Mix 10", which neither byte order ('M' sorts before 'm') nor a caseless
    // comparison by character ('1' before '2') would give.
    fs::create_directories(fixture.root / "Mix 10");
    fs::create_directories(fixture.root / "mix 2");
    fs::create_directories(fixture.root / ".hidden");
    writeFileText(fixture.root / "file.flac", "x");
    auto folders = controller.managedPlaylistDirectoryURLs(&error, &created);
    // The flag was still true from the first call, so false here shows that the controller also
    // writes it when it creates nothing.
    EXPECT_FALSE(created);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].lastPathComponent(), "mix 2");
    EXPECT_EQ(folders[1].lastPathComponent(), "Mix 10");
}

TEST(MVManagedLibraryController, ReadsManifestsTolerantly)
{
    ManagedRoot fixture;
    MVManagedLibraryController controller;
    auto folder = fixture.root / "A";
    fs::create_directories(folder);
    auto manifest = folder / ".morvane-playlist.plist";
    // The write returns an error or nothing, so a false result is success. A failed assertion
    // leaves just this lambda; the test itself carries on.
    auto write = [&](const MVValue& value) { ASSERT_FALSE(MVPlist::writeFileAtomically(manifest, value)); };

    MVError error;
    EXPECT_FALSE(controller.playlistIdentifierFromManagedFolderURL(fileURL(folder), &error));
    EXPECT_EQ(error.code, 0) << "a missing manifest is no error";

    // A number or an empty string gives no identifier. An unfamiliar version, 7 below, does not
    // keep a valid identifier from being read.
    write(MVValue::Dictionary{{"playlistID", 5}});
    EXPECT_FALSE(controller.playlistIdentifierFromManagedFolderURL(fileURL(folder)));
    write(MVValue::Dictionary{{"playlistID", ""}});
    EXPECT_FALSE(controller.playlistIdentifierFromManagedFolderURL(fileURL(folder)));
    write(MVValue::Dictionary{{"playlistID", "P1"}, {"version", 7}});
    EXPECT_EQ(controller.playlistIdentifierFromManagedFolderURL(fileURL(folder)), "P1");

    // This parses, but its root is an array, so the refusal comes from the library's own domain
    // with code 3. The error is reset first so that nothing from an earlier call can satisfy the
    // checks.
    write(MVValue::Array{"P1"});
    error = MVError();
    EXPECT_FALSE(controller.manifestDictionaryForManagedFolderURL(fileURL(folder), &error));
    EXPECT_EQ(error.domain, MVManagedLibraryErrorDomain);
    EXPECT_EQ(error.code, 3);

    // Here parsing itself fails, and the error comes from another domain. Together with the case
    // above this keeps "unreadable" and "readable but the wrong shape" apart.
    writeFileText(manifest, "not a property list at all");
    error = MVError();
    EXPECT_FALSE(controller.manifestDictionaryForManagedFolderURL(fileURL(folder), &error));
    EXPECT_NE(error.domain, MVManagedLibraryErrorDomain);
    EXPECT_NE(error.code, 0);
}

TEST(MVManagedLibraryController, WritesTheManifestOnlyWhenItsBytesChange)
{
    ManagedRoot fixture;
    MVManagedLibraryController controller;
    auto folder = fixture.root / "deep" / "B";
    bool wrote = false;
    // Neither "deep" nor "B" exists, so the write has to create both. A missing identifier and
    // name are stored as empty strings, not left out of the dictionary.
    ASSERT_TRUE(controller.writeManifestForPlaylistID(std::nullopt, std::nullopt, fileURL(folder), nullptr, &wrote));
    EXPECT_TRUE(wrote);
    auto manifest = folder / ".morvane-playlist.plist";
    EXPECT_EQ(
        readPlist(manifest), MVValue(MVValue::Dictionary{{"version", 1}, {"playlistID", ""}, {"playlistName", ""}}));

    ASSERT_TRUE(controller.writeManifestForPlaylistID("P", "  Name  ", fileURL(folder), nullptr, &wrote));
    EXPECT_TRUE(wrote);
    auto inode = inodeOf(manifest);
    // The same arguments produce the same bytes. The flag was true before the call, so the
    // controller must clear it itself, and the inode confirms that no identical file was swapped
    // in.
    ASSERT_TRUE(controller.writeManifestForPlaylistID("P", "  Name  ", fileURL(folder), nullptr, &wrote));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(inodeOf(manifest), inode) << "an unchanged manifest must not be replaced";
}

TEST(MVManagedLibraryController, WritesAndReadsTrackOrigins)
{
    ManagedRoot fixture;
    MVManagedLibraryController controller;
    auto folder = fixture.root / "C";
    fs::create_directories(folder);
    auto music = fixture.base / "Music";
    fs::create_directories(music);
    writeFileText(music / "a.flac", "a");
    writeFileText(folder / "a.flac", "a");
    writeFileText(folder / "b.flac", "b");

    // This item and the next name the same copy, a.flac, with different origins. One entry
    // results, holding the origin of the second item, whose file exists; gone.flac was never
    // created.
    auto first
        = MVPlaylistItem::create(fileURL(music / "gone.flac"), fileURL(folder / "a.flac"), true, "x", 1, true, {});
    auto later = MVPlaylistItem::create(fileURL(music / "a.flac"), fileURL(folder / "a.flac"), true, "x", 1, true, {});
    // Without an original, the copy's own path in the folder is recorded as its origin. The item
    // after it lies outside the folder and gets no entry, so four items make two entries.
    auto ownOrigin = MVPlaylistItem::create(std::nullopt, fileURL(folder / "b.flac"), true, "y", 1, true, {});
    auto outside = MVPlaylistItem::createWithFileURL(fileURL(music / "a.flac"), "z", 1, true, {});
    bool wrote = false;
    ASSERT_TRUE(controller.writeTrackOriginsForPlaylistItems(
        {first, later, ownOrigin, outside}, fileURL(folder), nullptr, &wrote));
    EXPECT_TRUE(wrote);
    auto entries = controller.trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(fileURL(folder));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries["a.flac"].path, (music / "a.flac").string());
    EXPECT_EQ(entries["b.flac"].path, (folder / "b.flac").string());
    auto origins = controller.trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(fileURL(folder));
    EXPECT_EQ(origins.at("a.flac").path(), (music / "a.flac").string());

    auto file = folder / ".morvane-track-origins.plist";
    auto stored = readPlist(file);
    auto version = stored.find("version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->integerValue(), 2);
    auto inode = inodeOf(file);
    ASSERT_TRUE(controller.writeTrackOriginsForPlaylistItems(
        {first, later, ownOrigin, outside}, fileURL(folder), nullptr, &wrote));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(inodeOf(file), inode);

    // No copy inside the folder: the file goes, and that is success.
    ASSERT_TRUE(controller.writeTrackOriginsForPlaylistItems({outside}, fileURL(folder)));
    EXPECT_FALSE(fs::exists(file));
    // With no folder there is nothing to write, and that counts as success too.
    EXPECT_TRUE(controller.writeTrackOriginsForPlaylistItems({later}, std::nullopt));
}

TEST(MVManagedLibraryController, ReadsTrackOriginsTolerantly)
{
    ManagedRoot fixture;
    MVManagedLibraryController controller;
    auto folder = fixture.root / "D";
    fs::create_directories(folder);
    auto file = folder / ".morvane-track-origins.plist";
    // Entries may be plain strings or dictionaries with a path. Of these five, two survive: the
    // trailing space of "/Music/a.flac " is trimmed, an empty location descriptor counts as none,
    // and the blank string, the number and the numeric path are dropped without spoiling the rest.
    ASSERT_FALSE(MVPlist::writeFileAtomically(file,
        MVValue::Dictionary{{"version", 1},
            {"entries",
                MVValue::Dictionary{
                    {"plain.flac", "/Music/a.flac "},
                    {"blank.flac", "   "},
                    {"dict.flac",
                        MVValue::Dictionary{{"path", "/Music/b.flac"}, {"locationDescriptor", MVValue::Dictionary{}}}},
                    {"number.flac", 4},
                    {"badpath.flac", MVValue::Dictionary{{"path", 3}}},
                }}}));
    auto entries = controller.trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(fileURL(folder));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries["plain.flac"].path, "/Music/a.flac");
    EXPECT_FALSE(entries["plain.flac"].locationDescriptor);
    EXPECT_EQ(entries["dict.flac"].path, "/Music/b.flac");
    EXPECT_FALSE(entries["dict.flac"].locationDescriptor);

    // A wrong type under "entries" reads as no origins and no error, while a root that is not a
    // dictionary, tried next, is reported with code 12.
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue::Dictionary{{"entries", MVValue::Array{"x"}}}));
    MVError error;
    EXPECT_TRUE(controller.trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(fileURL(folder), &error).empty());
    EXPECT_EQ(error.code, 0);

    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue::Array{"x"}));
    EXPECT_TRUE(controller.trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(fileURL(folder), &error).empty());
    EXPECT_EQ(error.domain, MVManagedLibraryErrorDomain);
    EXPECT_EQ(error.code, 12);
}

TEST(MVManagedLibraryController, FolderMustLieStrictlyInsideTheRootAfterResolvingLinks)
{
    ManagedRoot fixture;
    auto outside = fixture.base / "outside";
    fs::create_directories(outside);
    fs::create_directories(fixture.root / "In" / "Deeper");
    // The link sits inside the root by name but leads out of it, so comparing path text alone
    // would accept it.
    fs::create_directory_symlink(outside, fixture.root / "Link");
    auto root = MVURL::fileURLWithPath(fixture.root.string(), true);
    EXPECT_TRUE(MVManagedLibraryFolderLiesStrictlyInsideRoot(fixture.url("In"), root));
    // A folder need not exist to pass, so the check can be made before the folder is created.
    EXPECT_TRUE(MVManagedLibraryFolderLiesStrictlyInsideRoot(fixture.url("Not Yet"), root));
    // Strictly inside excludes the root itself, so an operation on a playlist folder cannot be
    // aimed at the folder holding them all.
    EXPECT_FALSE(MVManagedLibraryFolderLiesStrictlyInsideRoot(root, root));
    EXPECT_FALSE(MVManagedLibraryFolderLiesStrictlyInsideRoot(fixture.url("Link"), root));
    EXPECT_FALSE(MVManagedLibraryFolderLiesStrictlyInsideRoot(fixture.url("../outside"), root));
    EXPECT_FALSE(MVManagedLibraryFolderLiesStrictlyInsideRoot(fileURL(outside), root));
    EXPECT_FALSE(MVManagedLibraryFolderLiesStrictlyInsideRoot(std::nullopt, root));
}

TEST(MVManagedLibraryController, ErrorsCarryTheirLocalizedText)
{
    // The domain is spelled out here instead of taken from the constant, so changing the
    // constant's text fails this test.
    for (int code = 1; code <= 12; ++code) {
        auto error = MVManagedLibraryError(code);
        EXPECT_EQ(error.domain, "com.morvane.player.managed-library");
        EXPECT_FALSE(error.localizedDescription.empty()) << code;
    }
}
