/*
 * Checks how a playlist store reads, writes and protects its file, looking at the results on disk
 * as well as at what the calls return. A typical test puts a good, damaged or hand-built file at a
 * temporary path, opens a store on it, loads or saves, and then compares the error, the file's
 * bytes, its modification date and the backups lying beside it. Some tests keep one store object
 * through several calls, because a load that could not set a damaged file aside changes what the
 * next save must do. Others open a fresh store each time to stand for a new launch. The helpers
 * only build paths and dictionaries, so a test has to create the folder before it writes into it
 * directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

// "playlists-corrupt-" + "yyyyMMdd-HHmmss-SSS" + "-" + a lower-case UUID + ".plist".
bool looksLikeBackupName(const std::string& name)
{
    // D stands for a decimal digit and H for a lower-case hexadecimal digit; the other characters
    // must match as they are. This works because the fixed parts contain no capital D or H. The
    // length is 80: 18 for the prefix, 19 for the date part, a hyphen, 36 for the UUID and 6 for
    // the extension.
    const std::string shape = "playlists-corrupt-DDDDDDDD-DDDDDD-DDD-HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH.plist";
    if (name.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = name[i];
        const bool ok = shape[i] == 'D' ? (c >= '0' && c <= '9')
            : shape[i] == 'H'           ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
                                        : c == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Holds only paths: making one touches nothing on disk, so a test can see whether the store itself
// creates the folder.
struct StoreFolder {
    fs::path folder;
    fs::path storage;

    explicit StoreFolder(const fs::path& base)
        : folder(base)
        , storage(base / "playlists.plist")
    {
    }

    // Makes a separate store object on the same path at each call. A test about what a store
    // remembers between a load and a save must keep the returned object instead of calling this
    // again.
    MVPlaylistStore open() const { return MVPlaylistStore(MVURL::fileURLWithPath(storage.string())); }

    // Lists names by their prefix alone, so folders and files with another extension are included,
    // while a different case or a leading dot is not. Directory order is unspecified, hence the
    // sort before any comparison. The iterator throws when the folder does not exist, so call this
    // only once it has been created.
    std::vector<std::string> backups() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("playlists-corrupt-")) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The temporary directory exists but its "support" subfolder does not. Saving through the store or
// calling writePlist creates it; tests that write raw bytes first must call create_directories
// themselves.
StoreFolder makeStoreFolder()
{
    return StoreFolder(MVTest::makeTemporaryDirectory("morvane-playlists") / "support");
}

// Sets a known old date, so that any later write shows up as a changed one without sleeping
// between two saves. A failed ASSERT leaves only this helper, and the calling test runs on.
void setModificationTime(const fs::path& path, int64_t unixSeconds)
{
    const timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; if stat fails, the
// zeroed struct makes the result 0. The date of 1000000000 seconds becomes 10^18 nanoseconds,
// which still fits in the signed 64-bit result.
int64_t modificationTimeNanoseconds(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The playback mode is a plain MVValue rather than a number, so that tests can store modes of the
// wrong range or type, such as 7 or the text "2".
MVValue playlistDictionary(
    const std::string& playlistID, const std::string& name, MVValue::Array items, MVValue playbackMode = MVValue(0))
{
    return MVValue(MVValue::Dictionary{
        {"id", playlistID}, {"name", name}, {"items", MVValue(std::move(items))}, {"playbackMode", playbackMode}});
}

// Gives an item that loads without repair. A test that wants a refused item builds a dictionary
// without a path instead.
MVValue itemDictionary(const std::string& path, const std::string& title)
{
    return MVValue(MVValue::Dictionary{{"path", path}, {"originalPath", path}, {"title", title}, {"duration", 1.5},
        {"playable", true}, {"errorMessage", ""}});
}

// Creates the parent folder first, since the store folder starts out missing. The writer returns
// an optional error, so an empty result means success.
void writePlist(const fs::path& path, const MVValue& root)
{
    fs::create_directories(path.parent_path());
    ASSERT_FALSE(MVPlist::writeFileAtomically(path, root).has_value());
}

} // namespace

// A missing file counts as an empty library and not as an error. The load goes to the real default
// location, so this holds only where the test run's application support folder has no
// playlists.plist.
TEST(MVPlaylistStore, DefaultStorageIsInTheApplicationSupportFolder)
{
    MVPlaylistStore store;
    EXPECT_EQ(store.storageURL(),
        MVAppApplicationSupportDirectoryURL().URLByAppendingPathComponent("playlists.plist", false));
    MVError error;
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    EXPECT_TRUE(error.domain.empty());
}

TEST(MVPlaylistStore, FirstSaveCreatesTheFileThatPythonReadsBack)
{
    const StoreFolder folder = makeStoreFolder();
    MVPlaylistStore store = folder.open();
    MVError error;
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    EXPECT_TRUE(error.domain.empty());
    // Loading must have no effect on disk: the folder appears with the first save and not before.
    EXPECT_FALSE(fs::exists(folder.folder));

    MVPlaylistItemPtr item = MVPlaylistItem::createWithFileURL(
        MVURL::fileURLWithPath("/Music/A - B.flac"), "B \u266a", 61.25, true, std::string());
    // The same item is listed twice on purpose: duplicates within a playlist have to survive the
    // save as two entries, which the count of 2 confirms both in Python and after loading.
    MVPlaylist first("p-1", "Morning", false, MVPlaylistPlaybackModeRepeatOne, {item, item});
    MVPlaylist second("p-2", "\u665a\u4e0a", false, true, MVURL::fileURLWithPath("/lib/Evening", true),
        MVPlaylistPlaybackModePlayOnce, {});
    ASSERT_TRUE(store.savePlaylistRepresentations(
        MVValue::Array{first.persistentRepresentation(), second.persistentRepresentation()}, &error))
        << error.debugDescription();

    const std::vector<uint8_t> bytes = MVTest::readFileBytes(folder.storage);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");

    // An independent reader shows that the file is a real property list and not merely something
    // the store can read back itself. The use of get() for the managed keys matters: the None
    // values expected for p-1 show that an ordinary playlist is written without those keys, while
    // p-2 carries both.
    const MVTest::ProcessResult python = MVTest::runProcess({"/usr/bin/python3", "-c",
        "import plistlib,sys\n"
        "root=plistlib.load(open(sys.argv[1],'rb'))\n"
        "assert isinstance(root,list)\n"
        "for p in root:\n"
        "  print(p['id'],p['name'],p['playbackMode'],p.get('managed'),p.get('managedFolderPath'),len(p['items']))\n"
        "  for i in p['items']: print(' ',i['path'],i['title'],i['duration'],i['playable'])\n",
        folder.storage.string()});
    ASSERT_EQ(python.exitCode, 0) << python.standardError;
    EXPECT_EQ(python.standardOutput,
        "p-1 Morning 1 None None 2\n"
        "  /Music/A - B.flac B \u266a 61.25 True\n"
        "  /Music/A - B.flac B \u266a 61.25 True\n"
        "p-2 \u665a\u4e0a 3 True /lib/Evening 0\n");

    const std::vector<MVPlaylistPtr> loaded = store.loadPlaylists(&error);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->playlistID(), "p-1");
    EXPECT_EQ(loaded[0]->name(), "Morning");
    EXPECT_EQ(loaded[0]->playbackMode(), MVPlaylistPlaybackModeRepeatOne);
    ASSERT_EQ(loaded[0]->items().size(), 2u);
    // Compares by content, as loading builds new item objects and pointers could not be equal.
    EXPECT_TRUE(loaded[0]->items()[0]->isSemanticallyEqualToPlaylistItem(item));
    EXPECT_TRUE(loaded[1]->isManaged());
    EXPECT_EQ(loaded[1]->managedFolderURL()->path(), "/lib/Evening");
    EXPECT_TRUE(loaded[1]->items().empty());
}

TEST(MVPlaylistStore, SavingNothingWritesAnEmptyArray)
{
    const StoreFolder folder = makeStoreFolder();
    MVPlaylistStore store = folder.open();
    MVError error;
    // No list at all is treated as an empty list: the save succeeds and writes an array with no
    // elements, so the next load finds a valid file.
    ASSERT_TRUE(store.savePlaylistRepresentations(std::nullopt, &error)) << error.debugDescription();
    MVResult<MVValue> root = MVPlist::readFile(folder.storage);
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(*root, MVValue(MVValue::Array{}));
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    EXPECT_TRUE(error.domain.empty());
}

TEST(MVPlaylistStore, SavingTheSamePlaylistsTwiceLeavesTheFileAlone)
{
    const StoreFolder folder = makeStoreFolder();
    MVPlaylistStore store = folder.open();
    const MVValue::Array playlists{playlistDictionary("a", "A", {itemDictionary("/m/1.wav", "one")})};
    ASSERT_TRUE(store.savePlaylistRepresentations(playlists));
    // Backdating the file makes a rewrite visible even if it produced the same bytes, which a
    // comparison of contents would miss.
    setModificationTime(folder.storage, 1000000000);
    const int64_t before = modificationTimeNanoseconds(folder.storage);
    // Backups beyond the eight kept: an unchanged save prunes nothing.
    for (int i = 0; i < 10; ++i) {
        MVTest::writeFileText(folder.folder / ("playlists-corrupt-old-" + std::to_string(i) + ".plist"), "x");
    }

    MVError error;
    ASSERT_TRUE(store.savePlaylistRepresentations(playlists, &error));
    EXPECT_EQ(modificationTimeNanoseconds(folder.storage), before);
    EXPECT_EQ(folder.backups().size(), 10u);

    // A changing save writes and prunes.
    const MVValue::Array changed{playlistDictionary("a", "A renamed", {})};
    // The new name and the missing item make the bytes differ, so this save goes through to the
    // file. Only then is the backup limit applied, taking the ten planted files down to eight.
    ASSERT_TRUE(store.savePlaylistRepresentations(changed, &error));
    EXPECT_NE(modificationTimeNanoseconds(folder.storage), before);
    EXPECT_EQ(folder.backups().size(), 8u);
}

TEST(MVPlaylistStore, ARootThatIsNoArrayIsSetAsideWithTheErrorCodes)
{
    const StoreFolder folder = makeStoreFolder();
    // This is a well-formed property list, so parsing succeeds and the refusal comes from the
    // store's own check that the root is an array. That is why the underlying error below has the
    // store's domain with code 1 and not the parser's domain.
    writePlist(folder.storage, MVValue(MVValue::Dictionary{{"id", "x"}}));
    const std::vector<uint8_t> damaged = MVTest::readFileBytes(folder.storage);

    MVPlaylistStore store = folder.open();
    MVError error;
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    EXPECT_FALSE(fs::exists(folder.storage));
    const std::vector<std::string> backups = folder.backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(looksLikeBackupName(backups[0])) << backups[0];
    EXPECT_EQ(MVTest::readFileBytes(folder.folder / backups[0]), damaged);

    // The date part is today's local date, to the day (allowing for a midnight in between).
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y%m%d", &local);
    // The backup was named moments ago. If midnight passed since then, its name has the previous
    // day, and the time one minute back gives that date. On other days both strings are the same.
    const std::time_t earlier = now - 60;
    ::localtime_r(&earlier, &local);
    char yesterday[16];
    std::strftime(yesterday, sizeof yesterday, "%Y%m%d", &local);
    // Skips the 18 characters of the prefix and takes the eight digits of the date.
    const std::string datePart = backups[0].substr(std::string("playlists-corrupt-").size(), 8);
    EXPECT_TRUE(datePart == today || datePart == yesterday) << datePart;

    EXPECT_EQ(error.domain, "com.morvane.playlist.store");
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription, "歌单存档已损坏，已自动备份到“" + backups[0] + "”。");
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->domain, "com.morvane.playlist.store");
    EXPECT_EQ(error.underlying->code, 1);
    EXPECT_EQ(error.underlying->localizedDescription, "歌单存档格式无效。");
    // The damaged file has been moved away, so nothing is left that a save could destroy and the
    // store is free to write.
    EXPECT_FALSE(store.needsSetAsideBeforeSaving());
}

TEST(MVPlaylistStore, AStoreLargerThanTheLimitIsSetAsideUnread)
{
    // A valid store padded past the limit (sparse): set aside from its size alone, whole, before
    // a byte of it is read (it once took its size in memory first).
    const StoreFolder folder = makeStoreFolder();
    writePlist(folder.storage, MVValue(MVValue::Array{}));
    // Growing the file appends zeros, which takes almost no disk space on file systems with sparse
    // files. One byte over the limit is the smallest size that must be refused.
    fs::resize_file(folder.storage, MVPlaylistStoreMaximumFileBytes + 1);

    MVPlaylistStore store = folder.open();
    MVError error;
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    EXPECT_FALSE(fs::exists(folder.storage));
    const std::vector<std::string> backups = folder.backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(fs::file_size(folder.folder / backups[0]), MVPlaylistStoreMaximumFileBytes + 1);
    EXPECT_EQ(error.domain, "com.morvane.playlist.store");
    EXPECT_EQ(error.code, 2);
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->domain, MVPlistErrorDomain);
    // The exact code matters here. The padded file could not be parsed either, because a binary
    // property list keeps its trailer in the last 32 bytes and those are now zeros; this code
    // shows that the size was the reason.
    EXPECT_EQ(error.underlying->code, MVPlistErrorTooLarge);

    // Without an error slot it is not moved, but never saved over.
    writePlist(folder.storage, MVValue(MVValue::Array{}));
    fs::resize_file(folder.storage, MVPlaylistStoreMaximumFileBytes + 1);
    MVPlaylistStore second = folder.open();
    EXPECT_TRUE(second.loadPlaylists(nullptr).empty());
    EXPECT_TRUE(second.needsSetAsideBeforeSaving());
}

TEST(MVPlaylistStore, ATruncatedFileIsSetAsideWithTheParserErrorAsCause)
{
    const StoreFolder folder = makeStoreFolder();
    writePlist(
        folder.storage, MVValue(MVValue::Array{playlistDictionary("a", "A", {itemDictionary("/m/1.wav", "one")})}));
    std::vector<uint8_t> bytes = MVTest::readFileBytes(folder.storage);
    // Half the file lacks the offset table and the trailer at its end, without which no object can
    // be found. The failure therefore comes from the parser, and its domain is expected as the
    // cause under the store's code 2.
    bytes.resize(bytes.size() / 2);
    MVTest::writeFileBytes(folder.storage, bytes);

    MVPlaylistStore store = folder.open();
    MVError error;
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    EXPECT_EQ(error.code, 2);
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->domain, MVPlistErrorDomain);
    ASSERT_EQ(folder.backups().size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(folder.folder / folder.backups()[0]), bytes);
}

// Contrasts two outcomes. Content that is readable but not a proper playlist is repaired: the load
// succeeds, the original stays and a copy is put aside. Broken encoding at any of the four spots
// makes the load return nothing and moves the file away, even when the broken object belongs to
// something the repair would have dropped.
TEST(MVPlaylistStore, DamageAnywhereInABinaryFileSetsItAside)
{
    // A playlist with an item, a playlist without an identifier (kept under a new one), one with
    // an extra key and a root element that is no playlist: damage under any of them damages the
    // file, as a read of the whole file would find, even where the reader skips what it finds.
    const MVValue root(MVValue::Array{
        playlistDictionary("a", "A", {itemDictionary("/m/ONE.wav", "one")}),
        MVValue(MVValue::Dictionary{{"name", "no id"}, {"items", MVValue::Array{itemDictionary("/m/TWO.wav", "two")}}}),
        MVValue(
            MVValue::Dictionary{{"id", "c"}, {"name", "C"}, {"items", MVValue::Array{}}, {"extra", "/m/THREE.wav"}}),
        MVValue("/m/FOUR.wav"),
    });
    const std::vector<uint8_t> good = *MVBinaryPlistSerialize(root);
    {
        const StoreFolder folder = makeStoreFolder();
        fs::create_directories(folder.folder);
        MVTest::writeFileBytes(folder.storage, good);
        MVError error;
        const std::vector<MVPlaylistPtr> loaded = folder.open().loadPlaylists(&error);
        // Undamaged, but not all as it stands: loaded with repairs, the file copied aside.
        EXPECT_EQ(error.domain, "com.morvane.playlist.store") << error.debugDescription();
        EXPECT_EQ(error.code, MVPlaylistStoreErrorRepaired);
        // Four root elements give three playlists: the bare text is dropped, while the playlist
        // without an identifier and the one with the extra key are kept in order.
        ASSERT_EQ(loaded.size(), 3u);
        EXPECT_EQ(loaded[0]->playlistID(), "a");
        ASSERT_EQ(loaded[0]->items().size(), 1u);
        EXPECT_EQ(loaded[0]->items()[0]->title(), "one");
        EXPECT_EQ(loaded[1]->name(), "no id");
        ASSERT_EQ(loaded[1]->items().size(), 1u);
        EXPECT_EQ(loaded[1]->items()[0]->title(), "two");
        EXPECT_EQ(loaded[2]->playlistID(), "c");
        EXPECT_TRUE(loaded[2]->items().empty());
        EXPECT_EQ(MVTest::readFileBytes(folder.storage), good);
        ASSERT_EQ(folder.backups().size(), 1u);
        EXPECT_EQ(MVTest::readFileBytes(folder.folder / folder.backups()[0]), good);
    }
    for (const std::string target : {"/m/ONE.wav", "/m/TWO.wav", "/m/THREE.wav", "/m/FOUR.wav"}) {
        std::vector<uint8_t> damaged = good;
        // Finds the text itself; the byte before it is the object's marker, as texts shorter than
        // 15 characters hold their length in its low four bits. "/m/ONE.wav" has 10 characters and
        // so the marker 0x5A. Changed to 0x5F it promises an integer object next, but the next
        // byte is '/', 0x2F, which is not an integer marker. A target of 15 or more characters
        // would need a different way to break it.
        const auto at = std::search(damaged.begin(), damaged.end(), target.begin(), target.end());
        ASSERT_NE(at, damaged.end()) << target;
        *(at - 1) = 0x5F; // the text's length now claims to follow as an integer object: it does not
        const StoreFolder folder = makeStoreFolder();
        fs::create_directories(folder.folder);
        MVTest::writeFileBytes(folder.storage, damaged);
        MVError error;
        EXPECT_TRUE(folder.open().loadPlaylists(&error).empty()) << target;
        EXPECT_EQ(error.domain, "com.morvane.playlist.store") << target;
        EXPECT_EQ(error.code, 2) << target;
        ASSERT_TRUE(error.underlying) << target;
        EXPECT_EQ(error.underlying->domain, MVPlistErrorDomain) << target;
        EXPECT_FALSE(fs::exists(folder.storage)) << target;
        EXPECT_EQ(folder.backups().size(), 1u) << target;
    }
}

// Shared objects are legal in a binary property list and must load for each playlist that refers
// to them, while a cycle must end in an error instead of endless recursion. In a dictionary object
// the key references come before the value references: {0xD3, 3, 11, 4, 9, 9, 5} reads as id "a",
// name "a" and items from object 5.
TEST(MVPlaylistStore, ItemArraysSharedOrHoldingTheirOwnPlaylistAreReadSafely)
{
    // Hand-made: two playlists share one item array; then an item array that holds the root.
    // Objects: 0 root [1, 2]; 1 {id: "a", items: 5}; 2 {id: "b", items: 5}; 3 "id"; 4 "items";
    // 5 [6]; 6 {path: 7}; 7 "/m/x.wav"; 8 "path"; 9 "a"; 10 "b"; 11 "name".
    const std::vector<std::vector<uint8_t>> objects = {
        {0xA2, 1, 2},
        {0xD3, 3, 11, 4, 9, 9, 5},
        {0xD3, 3, 11, 4, 10, 10, 5},
        {0x52, 'i', 'd'},
        {0x55, 'i', 't', 'e', 'm', 's'},
        {0xA1, 6},
        {0xD1, 8, 7},
        {0x58, '/', 'm', '/', 'x', '.', 'w', 'a', 'v'},
        {0x54, 'p', 'a', 't', 'h'},
        {0x51, 'a'},
        {0x51, 'b'},
        {0x54, 'n', 'a', 'm', 'e'},
    };
    // Lays out the header, the objects, a table of their offsets and the 32-byte trailer. Offsets
    // and references take one byte each, so the file must keep its table below position 256. For
    // the first list the objects fill 54 bytes after the 8 of the header: object 1 starts at 11
    // and the table at 62. The trailer's three 8-byte numbers are the object count, the root's
    // index 0 and the table's position, high byte first.
    const auto build = [](const std::vector<std::vector<uint8_t>>& list) {
        std::vector<uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint8_t> offsets;
        for (const std::vector<uint8_t>& object : list) {
            offsets.push_back(static_cast<uint8_t>(bytes.size()));
            bytes.insert(bytes.end(), object.begin(), object.end());
        }
        const uint8_t table = static_cast<uint8_t>(bytes.size());
        bytes.insert(bytes.end(), offsets.begin(), offsets.end());
        const std::vector<uint8_t> trailer = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0,
            static_cast<uint8_t>(list.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, table};
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        return bytes;
    };
    {
        const StoreFolder folder = makeStoreFolder();
        fs::create_directories(folder.folder);
        MVTest::writeFileBytes(folder.storage, build(objects));
        MVError error;
        const std::vector<MVPlaylistPtr> loaded = folder.open().loadPlaylists(&error);
        EXPECT_TRUE(error.domain.empty()) << error.debugDescription();
        ASSERT_EQ(loaded.size(), 2u);
        for (const MVPlaylistPtr& playlist : loaded) {
            ASSERT_EQ(playlist->items().size(), 1u);
            EXPECT_EQ(playlist->items()[0]->originalURL()->path(), "/m/x.wav");
        }
    }
    std::vector<std::vector<uint8_t>> cyclic = objects;
    // The path now runs from the root to a playlist, to its items and back to the root. The whole
    // file is expected to be refused with the parser's error as cause, rather than loaded without
    // the offending item.
    cyclic[5] = {0xA2, 6, 0}; // the item array also holds the root
    const StoreFolder folder = makeStoreFolder();
    fs::create_directories(folder.folder);
    MVTest::writeFileBytes(folder.storage, build(cyclic));
    MVError error;
    EXPECT_TRUE(folder.open().loadPlaylists(&error).empty());
    EXPECT_EQ(error.code, 2);
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->domain, MVPlistErrorDomain);
}

TEST(MVPlaylistStore, ADamagedFileLoadedWithoutAnErrorStaysUntilTheNextSaveSetsItAside)
{
    const StoreFolder folder = makeStoreFolder();
    fs::create_directories(folder.folder);
    MVTest::writeFileText(folder.storage, "this is not a property list");

    MVPlaylistStore store = folder.open();
    // With no error slot the caller could not be told where the file went, so it is left in place
    // with all its 27 bytes. The store object remembers the damage, and it has to be the same
    // object that saves below.
    EXPECT_TRUE(store.loadPlaylists().empty());
    EXPECT_EQ(MVTest::readFileBytes(folder.storage).size(), 27u);
    EXPECT_TRUE(folder.backups().empty());
    EXPECT_TRUE(store.needsSetAsideBeforeSaving());

    // The save after it must not replace the damaged file unseen: it is set aside first.
    MVError error;
    ASSERT_TRUE(store.savePlaylistRepresentations(MVValue::Array{playlistDictionary("n", "New", {})}, &error))
        << error.debugDescription();
    const std::vector<std::string> backups = folder.backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(folder.folder / backups[0]).size(), 27u);
    // One playlist loads, so the new list is in a file of its own and the damaged bytes live on
    // only in the backup.
    EXPECT_EQ(store.loadPlaylists().size(), 1u);
    EXPECT_FALSE(store.needsSetAsideBeforeSaving());
}

TEST(MVPlaylistStore, AnUnreadableFileIsReportedLeftInPlaceAndNeverSavedOver)
{
    const StoreFolder folder = makeStoreFolder();
    // A folder where the file should be cannot be read as one.
    fs::create_directories(folder.storage);
    MVTest::writeFileText(folder.storage / "keep.txt", "precious");

    MVPlaylistStore store = folder.open();
    MVError error;
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    // A failure to read says nothing about the contents, so the system's error is passed on with
    // its own domain and nothing is moved. This differs from a damaged file, which is set aside
    // during the load when an error slot is given.
    EXPECT_EQ(error.domain, MVPOSIXErrorDomain);
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_TRUE(fs::is_directory(folder.storage));
    EXPECT_TRUE(folder.backups().empty());

    // The save needs the path for itself, so whatever stands there is moved aside first. Here that
    // is a whole folder, and keep.txt must still be inside it afterwards.
    ASSERT_TRUE(store.savePlaylistRepresentations(MVValue::Array{playlistDictionary("n", "New", {})}, &error))
        << error.debugDescription();
    const std::vector<std::string> backups = folder.backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(folder.folder / backups[0] / "keep.txt").size(), 8u);
    EXPECT_TRUE(fs::is_regular_file(folder.storage));
}

TEST(MVPlaylistStore, AFailedSetAsideBlocksSavesUntilTheFileIsGone)
{
    // A folder so deep that the file's own path fits the system's limit but its backup's
    // longer name does not: moving it aside fails.
    fs::path deep = MVTest::makeTemporaryDirectory("morvane-playlists");
    const std::string component(150, 'd');
    // Stops with a path of 3799 to 3949 bytes, because another step of 151 would reach 3950. The
    // last component then needs 93 to 243 characters to bring the total to 4043, which stays under
    // the usual limit of 255 for one name. Changing any of these numbers means checking both
    // limits again.
    while (deep.string().size() + component.size() + 1 < 3950) {
        deep /= component;
    }
    // The folder's path is 4043 bytes: the file's path is 4059, a backup's about 4125.
    deep /= std::string(4043 - deep.string().size() - 1, 'e');
    ASSERT_TRUE(fs::create_directories(deep));
    const StoreFolder folder(deep);
    ASSERT_LT(folder.storage.string().size(), 4096u);
    MVTest::writeFileText(folder.storage, "damaged");

    MVPlaylistStore store = folder.open();
    MVError error;
    EXPECT_TRUE(store.loadPlaylists(&error).empty());
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription, "歌单存档已损坏，且自动备份失败。");
    // Two failures are reported together: the underlying error tells why the file was refused, and
    // backupError in the user info tells why it could not be moved.
    ASSERT_TRUE(error.userInfo.contains("backupError"));
    EXPECT_EQ(*error.userInfo.at("backupError").find("code"), MVValue(ENAMETOOLONG));
    ASSERT_TRUE(error.underlying);

    // Saving would have replaced every playlist with the new list: it is refused instead.
    MVError saveError;
    // The save tries to set the file aside again and fails again, so it must give up before
    // writing. The seven bytes checked below are the original "damaged" text.
    EXPECT_FALSE(store.savePlaylistRepresentations(MVValue::Array{}, &saveError));
    EXPECT_EQ(saveError.domain, "com.morvane.playlist.store");
    EXPECT_EQ(saveError.code, 2);
    EXPECT_EQ(MVTest::readFileBytes(folder.storage).size(), 7u);
    EXPECT_TRUE(store.needsSetAsideBeforeSaving());

    // Once the file is gone (the user moved it), saving works again.
    fs::rename(folder.storage, MVTest::makeTemporaryDirectory("morvane-rescued") / "playlists.plist");
    EXPECT_TRUE(store.savePlaylistRepresentations(MVValue::Array{}, &saveError));
    EXPECT_FALSE(store.needsSetAsideBeforeSaving());
}

// Ten candidates are dated 100 seconds apart, so numbers 0 and 1 are the oldest and have to go.
// The one with the extension .PLIST proves that case is ignored there: if it were not counted,
// only nine candidates would remain and number 1 would survive.
TEST(MVPlaylistStore, PruningKeepsTheEightNewestBackups)
{
    const StoreFolder folder = makeStoreFolder();
    fs::create_directories(folder.folder);
    for (int i = 0; i < 10; ++i) {
        const fs::path backup
            = folder.folder / ("playlists-corrupt-" + std::to_string(i) + (i == 4 ? ".PLIST" : ".plist"));
        MVTest::writeFileText(backup, "x");
        setModificationTime(backup, 1700000000 + 100 * i);
    }
    // Never candidates, however old.
    const std::vector<fs::path> others{folder.folder / "playlists-corrupt-x.txt",
        folder.folder / ".playlists-corrupt-h.plist", folder.folder / "other-corrupt-1.plist",
        folder.folder / "Playlists-corrupt-2.plist"};
    for (const fs::path& other : others) {
        MVTest::writeFileText(other, "x");
        setModificationTime(other, 1000);
    }
    fs::create_directories(folder.folder / "playlists-corrupt-dir.plist");
    setModificationTime(folder.folder / "playlists-corrupt-dir.plist", 1000);

    MVPlaylistStore store = folder.open();
    ASSERT_TRUE(store.savePlaylistRepresentations(MVValue::Array{playlistDictionary("a", "A", {})}));

    // These two share the prefix and so show up in backups(), though one is a folder and the other
    // has the wrong extension. Both are older than the numbered files, so they would have been
    // deleted first had they counted.
    std::vector<std::string> expected{"playlists-corrupt-dir.plist", "playlists-corrupt-x.txt"};
    for (int i = 2; i < 10; ++i) {
        expected.push_back("playlists-corrupt-" + std::to_string(i) + (i == 4 ? ".PLIST" : ".plist"));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.backups(), expected);
    // backups() cannot see three of these names, as their prefix differs, so each file is checked
    // directly.
    for (const fs::path& other : others) {
        EXPECT_TRUE(fs::exists(other)) << other;
    }
    EXPECT_TRUE(fs::exists(folder.storage));
}

// Each element has one fault, and the checks below go by position. Ten elements are written and
// nine are loaded: the text that is no dictionary is dropped, so the two "temporary" playlists end
// up at 7 and 8. Adding an element in the middle shifts the indexes after it.
TEST(MVPlaylistStore, PlaylistDictionariesAreReadTolerantly)
{
    const StoreFolder folder = makeStoreFolder();
    writePlist(folder.storage,
        MVValue(MVValue::Array{
            playlistDictionary("seven", "Mode 7", {}, MVValue(7)),
            playlistDictionary("text", "Mode text", {}, MVValue("2")),
            MVValue(MVValue::Dictionary{
                {"id", "unmanaged"}, {"name", "U"}, {"items", MVValue::Array{}}, {"managedFolderPath", "/lib/U"}}),
            MVValue(MVValue::Dictionary{{"id", "managed"}, {"name", "M"}, {"items", MVValue::Array{}},
                {"managed", "YES"}, {"managedFolderPath", ""}}),
            MVValue(MVValue::Dictionary{{"id", "no-items"}, {"name", "N"}}),
            MVValue(MVValue::Dictionary{{"id", ""}, {"name", "empty id"}, {"items", MVValue::Array{}}}),
            MVValue(MVValue::Dictionary{{"id", "no-name"}, {"items", MVValue::Array{}}}),
            MVValue("not a dictionary"),
            playlistDictionary("temporary", "Temporary",
                {itemDictionary("/m/1.wav", "one"), MVValue(5), MVValue(MVValue::Dictionary{{"title", "no path"}}),
                    itemDictionary("/m/2.wav", "two")}),
            playlistDictionary("temporary", "Duplicate", {}),
        }));

    MVPlaylistStore store = folder.open();
    MVError error;
    const std::vector<MVPlaylistPtr> loaded = store.loadPlaylists(&error);
    // Only the element that is no dictionary and the two refused items are left out; the file
    // is copied aside for them and for the repaired headers.
    EXPECT_EQ(error.domain, "com.morvane.playlist.store");
    EXPECT_EQ(error.code, MVPlaylistStoreErrorRepaired);
    ASSERT_EQ(folder.backups().size(), 1u);
    ASSERT_EQ(loaded.size(), 9u);
    // A mode outside the known range falls back to sequential, whereas the text "2" is accepted as
    // the number it spells.
    EXPECT_EQ(loaded[0]->playbackMode(), MVPlaylistPlaybackModeSequential);
    EXPECT_EQ(loaded[1]->playbackMode(), MVPlaylistPlaybackModeShuffle);
    // A folder path alone does not make a playlist managed. In the next one the text "YES" does,
    // and its empty folder path is read as no folder.
    EXPECT_FALSE(loaded[2]->isManaged());
    EXPECT_EQ(loaded[2]->managedFolderURL(), std::nullopt);
    EXPECT_TRUE(loaded[3]->isManaged());
    EXPECT_EQ(loaded[3]->managedFolderURL(), std::nullopt);
    EXPECT_EQ(loaded[4]->playlistID(), "no-items");
    EXPECT_TRUE(loaded[4]->items().empty());
    EXPECT_EQ(loaded[5]->name(), "empty id");
    EXPECT_NE(loaded[5]->playlistID(), "");
    EXPECT_EQ(loaded[6]->playlistID(), "no-name");
    EXPECT_EQ(loaded[6]->name(), MVLocalizedPair("未命名歌单", "Untitled Playlist"));
    // Neither stored "temporary" is taken for the window's own: each gets an identifier of its own.
    EXPECT_EQ(loaded[7]->name(), "Temporary");
    EXPECT_NE(loaded[7]->playlistID(), "temporary");
    ASSERT_EQ(loaded[7]->items().size(), 2u);
    EXPECT_EQ(loaded[7]->items()[1]->title(), std::optional<std::string>("two"));
    EXPECT_EQ(loaded[8]->name(), "Duplicate");
    EXPECT_NE(loaded[8]->playlistID(), "temporary");
    EXPECT_NE(loaded[8]->playlistID(), loaded[7]->playlistID());
    for (const MVPlaylistPtr& playlist : loaded) {
        EXPECT_FALSE(playlist->isTemporary());
    }
}

TEST(MVPlaylistStore, ARepairedFileLoadedAgainBeforeASaveIsSetAsideOnce)
{
    // Launches that end before their save (a crash) set the same file aside once, never pushing
    // the older backups out; each is told the one name.
    const StoreFolder folder = makeStoreFolder();
    // The identifier is a number instead of a text, which is enough to make the load a repairing
    // one while the playlist itself is kept.
    writePlist(folder.storage,
        MVValue(MVValue::Array{MVValue(MVValue::Dictionary{{"id", 7}, {"name", "N"}, {"items", MVValue::Array{}}})}));
    const std::vector<uint8_t> original = MVTest::readFileBytes(folder.storage);
    for (int i = 0; i < 8; ++i) {
        const fs::path older
            = folder.folder / ("playlists-corrupt-2001010" + std::to_string(i) + "-000000-000-x.plist");
        MVTest::writeFileText(older, "an older damaged file");
        setModificationTime(older, 1000000000 + i);
    }
    std::vector<std::string> messages;
    for (int launch = 0; launch < 3; ++launch) {
        MVError error;
        // Each round uses a new store object, so the earlier copy can only be recognised from what
        // is on disk and not from memory.
        ASSERT_EQ(folder.open().loadPlaylists(&error).size(), 1u);
        EXPECT_EQ(error.code, MVPlaylistStoreErrorRepaired);
        messages.push_back(error.localizedDescription);
    }
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(messages[2], messages[0]);
    std::vector<std::string> copies;
    // The copy is found by its contents, since its name is made fresh at load time. The older
    // backups hold a different text and cannot match.
    for (const std::string& name : folder.backups()) {
        if (MVTest::readFileBytes(folder.folder / name) == original) {
            copies.push_back(name);
        }
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(messages[0].find(copies[0]), std::string::npos);
    // Eight old backups and one new copy make nine, so one old file is pruned. Had each of the
    // three launches made a copy, three old ones would have been lost.
    EXPECT_EQ(folder.backups().size(), 8u) << "the oldest of the older backups gave way once";
}

TEST(MVPlaylistStore, SaveFailuresLeaveTheFileUnchanged)
{
    const StoreFolder folder = makeStoreFolder();
    MVPlaylistStore store = folder.open();
    ASSERT_TRUE(store.savePlaylistRepresentations(MVValue::Array{playlistDictionary("a", "A", {})}));
    const std::vector<uint8_t> before = MVTest::readFileBytes(folder.storage);

    MVError error;
    // A property list has no null, so the list cannot be serialised. The error has to come up
    // before the existing file is replaced.
    EXPECT_FALSE(store.savePlaylistRepresentations(MVValue::Array{MVValue()}, &error));
    EXPECT_EQ(error.domain, MVPlistErrorDomain);
    EXPECT_EQ(MVTest::readFileBytes(folder.storage), before);

    // Something that is not a folder where the folder should be.
    const fs::path blocked = MVTest::makeTemporaryDirectory("morvane-playlists") / "support";
    // A plain file takes the place of the folder, so the folder can neither be created nor used,
    // and the save must report that rather than succeed.
    MVTest::writeFileText(blocked, "a file");
    MVPlaylistStore blockedStore(MVURL::fileURLWithPath((blocked / "playlists.plist").string()));
    EXPECT_FALSE(blockedStore.savePlaylistRepresentations(MVValue::Array{}, &error));
    EXPECT_EQ(error.domain, MVCocoaErrorDomain);
    EXPECT_EQ(error.code, 516);
}

TEST(MVPlaylistStore, BackupURLsAreFreshAndBesideTheFile)
{
    const MVURL file = MVURL::fileURLWithPath("/some/folder/playlists.xml");
    const MVURL first = MVPlaylistStore::backupURLForCorruptedStoreAtURL(file);
    const MVURL second = MVPlaylistStore::backupURLForCorruptedStoreAtURL(file);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.URLByDeletingLastPathComponent().path(), "/some/folder");
    EXPECT_TRUE(looksLikeBackupName(first.lastPathComponent())) << first.lastPathComponent();
    // Version 4, RFC 4122 variant.
    EXPECT_EQ(first.lastPathComponent()[18 + 20 + 14], '4');
}

TEST(MVPlaylistStoreConcurrency, LargeLoadKeepsFileOrderAndDropsRefusedItemsInPlace)
{
    // Enough items and bytes that the file is decoded and its items read on several threads.
    const StoreFolder folder = makeStoreFolder();
    const fs::path media = folder.folder / "media";
    // Also creates the store folder above it, which the direct write of the file further down
    // relies on.
    fs::create_directories(media);
    MVValue::Array playlists;
    for (int p = 0; p < 12; ++p) {
        MVValue::Array items;
        for (int i = 0; i < 1000; ++i) {
            // Refuses items 5, 102, 199 and so on up to 975, which is 11 in each playlist and
            // leaves 989. Gaps spread over the whole list would expose results put together in the
            // wrong order or at the wrong place.
            if (i % 97 == 5) {
                items.emplace_back(MVValue::Dictionary{{"title", "no path: refused"}});
                continue;
            }
            const std::string path = (media / ("p" + std::to_string(p) + "-" + std::to_string(i) + ".wav")).string();
            items.push_back(itemDictionary(path, "T " + std::to_string(p) + "." + std::to_string(i)));
        }
        playlists.push_back(
            playlistDictionary("id-" + std::to_string(p), "P" + std::to_string(p), std::move(items), p % 4));
    }
    // Placed in the middle so that the playlists after it move up by one: "id-3" is the fifth
    // element in the file but must load at index 3.
    playlists.insert(playlists.begin() + 3, MVValue("not a playlist"));
    MVTest::writeFileBytes(folder.storage, *MVBinaryPlistSerialize(MVValue(playlists)));
    ASSERT_GT(fs::file_size(folder.storage), 1u << 20);

    MVError error;
    const std::vector<MVPlaylistPtr> loaded = folder.open().loadPlaylists(&error);
    // The refused items and the element that is no playlist: loaded with repairs.
    EXPECT_EQ(error.code, MVPlaylistStoreErrorRepaired) << error.debugDescription();
    ASSERT_EQ(loaded.size(), 12u);
    for (int p = 0; p < 12; ++p) {
        const MVPlaylist& playlist = *loaded[p];
        EXPECT_EQ(playlist.playlistID(), "id-" + std::to_string(p));
        EXPECT_EQ(playlist.playbackMode(), p % 4);
        std::vector<std::string> titles;
        for (const MVPlaylistItemPtr& item : playlist.items()) {
            titles.push_back(item->title().value_or(""));
        }
        std::vector<std::string> expected;
        for (int i = 0; i < 1000; ++i) {
            if (i % 97 != 5) {
                expected.push_back("T " + std::to_string(p) + "." + std::to_string(i));
            }
        }
        // Compares whole lists of titles, so a swapped, missing or repeated item fails the test
        // even when the count is right.
        EXPECT_EQ(titles, expected) << p;
    }
}

// A list handed over is freed on several threads after the save: the file is the same as for a
// list lent, an unchanged handed-over save still leaves the file alone, and a list that cannot
// be serialised is still refused.
TEST(MVPlaylistStoreConcurrency, AHandedOverListIsWrittenWhileItIsFreed)
{
    // Builds an equal list at each call, because a list that was handed over can no longer be used
    // for comparison or for a second save.
    const auto makeList = [] {
        MVValue::Array playlists;
        for (int p = 0; p < 20; ++p) {
            MVValue::Array items;
            for (int i = 0; i < 400; ++i) {
                items.push_back(itemDictionary(
                    "/m/" + std::to_string(p) + "/" + std::to_string(i) + ".wav", "T " + std::to_string(i)));
            }
            playlists.push_back(
                playlistDictionary("id-" + std::to_string(p), "P" + std::to_string(p), std::move(items)));
        }
        return playlists;
    };
    const StoreFolder lent = makeStoreFolder();
    const StoreFolder handed = makeStoreFolder();
    MVPlaylistStore lentStore = lent.open();
    MVPlaylistStore handedStore = handed.open();
    const MVValue::Array list = makeList();
    MVError error;
    ASSERT_TRUE(lentStore.savePlaylistRepresentations(list, &error)) << error.debugDescription();
    // Passing a temporary gives the list away, while the named constant list above is only lent
    // and stays intact. The two files must match byte for byte.
    ASSERT_TRUE(handedStore.savePlaylistRepresentations(makeList(), &error)) << error.debugDescription();
    EXPECT_EQ(MVTest::readFileBytes(handed.storage), MVTest::readFileBytes(lent.storage));
    EXPECT_EQ(handedStore.loadPlaylists(&error).size(), 20u);

    setModificationTime(handed.storage, 1000000000);
    const int64_t before = modificationTimeNanoseconds(handed.storage);
    ASSERT_TRUE(handedStore.savePlaylistRepresentations(makeList(), &error));
    EXPECT_EQ(modificationTimeNanoseconds(handed.storage), before);

    MVValue::Array unwritable = makeList();
    // The null comes after 20 complete playlists, so the refusal is tested with a large list that
    // also has to be freed on the failure path. The unchanged date below shows that the file was
    // not replaced.
    unwritable.push_back(MVValue());
    EXPECT_FALSE(handedStore.savePlaylistRepresentations(std::move(unwritable), &error));
    EXPECT_FALSE(error.domain.empty());
    EXPECT_EQ(modificationTimeNanoseconds(handed.storage), before);
}

TEST(MVPlaylistStore, BitFlippedFilesLoadOrAreSetAsideNeverCrash)
{
    MVValue::Array playlists;
    for (int p = 0; p < 3; ++p) {
        MVValue::Array items;
        for (int i = 0; i < 5; ++i) {
            // The two extra keys bring a nested array of mixed types and a real number into the
            // file, so that flips can hit more kinds of objects.
            MVValue item = itemDictionary("/m/" + std::to_string(p) + "-" + std::to_string(i) + ".wav", "t");
            (*item.dictionaryIf())["finderLabelNumbers"] = MVValue::Array{1, "2"};
            (*item.dictionaryIf())["bpm"] = 120.5;
            items.push_back(std::move(item));
        }
        playlists.push_back(playlistDictionary("id" + std::to_string(p), "P", std::move(items), p));
    }
    const std::vector<uint8_t> good = *MVBinaryPlistSerialize(MVValue(playlists));
    const StoreFolder folder = makeStoreFolder();
    fs::create_directories(folder.folder);
    // A fixed seed makes each run use the same sequence, so a failing round can be repeated from
    // its number.
    std::mt19937 random(31);
    int loaded = 0;
    int setAside = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int flip = 0; flip < 1 + round % 3; ++flip) {
            // Leaves the first eight bytes alone so that the file still announces itself as a
            // binary property list and the damage reaches the decoder. A round makes one to three
            // flips, and two of them may hit the same bit and cancel out.
            bytes[8 + random() % (bytes.size() - 8)] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        // Written anew in each round, because an earlier one may have moved the file away or left
        // it in place.
        MVTest::writeFileBytes(folder.storage, bytes);
        MVError error;
        const std::vector<MVPlaylistPtr> result = folder.open().loadPlaylists(&error);
        if (error.domain.empty() || error.code == MVPlaylistStoreErrorRepaired) {
            // Loaded, perhaps with repairs (a flipped key, a flipped type): the file stays.
            ++loaded;
            // Flips can cost a playlist but must not produce more than the three that were
            // written.
            EXPECT_LE(result.size(), 3u);
            EXPECT_TRUE(fs::exists(folder.storage));
        } else {
            ++setAside;
            EXPECT_EQ(error.domain, "com.morvane.playlist.store") << round;
            EXPECT_EQ(error.code, 2) << round;
            EXPECT_TRUE(result.empty());
            EXPECT_FALSE(fs::exists(folder.storage));
        }
    }
    // Makes sure that both branches were taken; otherwise the checks in one of them might never
    // have run.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(setAside, 0);
    // All rounds share one folder and no save takes place, so this shows that loads which set
    // files aside keep to the limit of eight as well.
    EXPECT_LE(folder.backups().size(), 8u);
}
