#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include "foundation/MVSecurityScopedAccess.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistStore.h"
#include "support/MVTestSupport.h"

// A save from snapshots writes its item dictionaries a batch at a time into the file; the bytes
// must be exactly those of the whole list of dictionaries, for every kind of item and playlist
// and for files small and large enough to need each size of object reference.

namespace {

namespace fs = std::filesystem;

// Bookmarks for every file, so that location descriptors carry data as well as texts.
class BookmarkingBackend final : public MVSecurityScopedAccessBackend {
public:
    bool startAccessing(const MVURL&) override { return true; }
    void stopAccessing(const MVURL&) override { }
    std::optional<MVValue::Data> bookmarkData(const MVURL& url, bool) override
    {
        return MVValue::Data(url.path().begin(), url.path().end());
    }
    std::optional<MVURL> resolveBookmarkData(const MVValue::Data&, bool, bool& isStale) override
    {
        isStale = false;
        return std::nullopt;
    }
};

struct Library {
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-playlist-snapshots");
    std::vector<MVPlaylistPtr> playlists;

    MVPlaylistStore store(const std::string& name) const
    {
        return MVPlaylistStore(MVURL::fileURLWithPath((folder / name).string()));
    }
};

// Items of every shape the dictionary writer knows: a real file with its location descriptor,
// managed copies present and gone, notes, role keys, labels, tempo and meter, texts that need
// UTF-16, empty titles, whole files and single channels.
std::vector<MVPlaylistItemPtr> variedItems(const fs::path& folder)
{
    const fs::path real = folder / "media" / "Artist - Real.flac";
    const fs::path copy = folder / "managed" / "Real copy.flac";
    fs::create_directories(real.parent_path());
    fs::create_directories(copy.parent_path());
    MVTest::writeFileText(real, "real");
    MVTest::writeFileText(copy, "copy");

    std::vector<MVPlaylistItemPtr> items;
    MVPlaylistItemArguments a;
    a.originalURL = MVURL::fileURLWithPath(real.string());
    a.title = "Real";
    a.duration = 201.5;
    a.playable = true;
    a.errorMessage = "";
    a.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(a.originalURL);
    a.sampleRate = 48000;
    a.bitDepth = 24;
    a.bitDepthKind = 1;
    a.bitRate = 1411200;
    a.channelCount = 2;
    a.formatDisplayName = "FLAC";
    a.artist = "Artist";
    a.codecName = "flac";
    a.finderLabelNumbers = {2, 5};
    a.bpm = 128;
    a.bpmConfidence = 0.9;
    a.bpmAlgorithmVersion = "tempo-v3";
    a.detectedMeterNumerator = 3;
    a.detectedMeterDenominator = 4;
    a.preferredMeterNumerator = 6;
    a.preferredMeterDenominator = 8;
    a.meterConfidence = 0.4;
    a.meterWasOverridden = true;
    items.push_back(MVPlaylistItem::create(a));

    MVPlaylistItemArguments managed = a;
    managed.managedURL = MVURL::fileURLWithPath(copy.string());
    managed.managed = true;
    managed.metadataTempo = 127.5;
    items.push_back(MVPlaylistItem::create(managed)->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.trackNote = "Bridge \u2192 chorus,\r\nthen fade ";
        editor.sourceChannelRoleKeys = std::vector<std::string>{"L", "R"};
    }));
    MVPlaylistItemArguments gone = managed;
    gone.managedURL = MVURL::fileURLWithPath((folder / "managed" / "gone.flac").string());
    gone.title = "";
    items.push_back(MVPlaylistItem::create(gone));

    MVPlaylistItemArguments channel;
    channel.originalURL = MVURL::fileURLWithPath("/Volumes/\u65e5\u672c/\u9759\u304b\u306a\u591c.wav");
    channel.title = "\u9759\u304b\u306a\u591c \U0001F319";
    channel.duration = -1;
    channel.errorMessage = "\u65e0\u6cd5\u6253\u5f00";
    channel.playbackChannelIndex = 3;
    channel.sourceChannelCount = 6;
    channel.timecodeRange = "01:00:00:00 - 01:02:00:00";
    channel.timecodeFrameRate = "25";
    channel.recordingDevice = "Field recorder";
    items.push_back(MVPlaylistItem::create(channel));
    items.push_back(
        MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/x/y.mp3"), std::nullopt, 0, false, std::nullopt));
    MVSetSecurityScopedAccessBackend(std::make_shared<BookmarkingBackend>());
    MVPlaylistItemArguments bookmarked = a;
    bookmarked.title = "Bookmarked";
    items.push_back(MVPlaylistItem::create(bookmarked));
    MVSetSecurityScopedAccessBackend(nullptr);
    EXPECT_TRUE(items.back()->originalLocationDescriptor()->bookmarkData.has_value());
    MVPlaylistItemArguments negative;
    negative.title = "negative";
    negative.playbackChannelIndex = -2;
    negative.sourceChannelCount = -4;
    items.push_back(MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/x/negative.wav"), negative));
    return items;
}

// `filler` more items with distinct texts and numbers, so that the file needs more objects.
Library makeLibrary(size_t filler)
{
    Library library;
    const std::vector<MVPlaylistItemPtr> varied = variedItems(library.folder);
    std::vector<MVPlaylistItemPtr> many;
    for (size_t i = 0; i < filler; ++i) {
        MVPlaylistItemArguments a;
        a.originalURL = MVURL::fileURLWithPath("/music/album " + std::to_string(i / 100) + "/" + std::to_string(i)
            + (i % 3 == 0 ? " \u00e9t\u00e9" : "") + ".m4a");
        a.title = "Track " + std::to_string(i % 500);
        a.duration = 100 + 0.25 * static_cast<double>(i);
        a.playable = i % 5 != 0;
        a.bitRate = 256000 + static_cast<int64_t>(i % 40);
        a.metadataSignature = std::to_string(i) + "|0.000000|audio-metadata-v8";
        many.push_back(MVPlaylistItem::create(a));
    }
    std::vector<MVPlaylistItemPtr> withNull = varied;
    withNull.insert(withNull.begin() + 2, nullptr);
    withNull.push_back(varied[0]); // the same item twice
    library.playlists.push_back(
        std::make_shared<MVPlaylist>("p-1", "Varied", false, MVPlaylistPlaybackModeShuffle, withNull));
    library.playlists.push_back(std::make_shared<MVPlaylist>("p-2", "\u6674\u308c", false, true,
        MVURL::fileURLWithPath((library.folder / "managed").string(), true), MVPlaylistPlaybackModePlayOnce,
        std::vector<MVPlaylistItemPtr>(varied.begin() + 1, varied.begin() + 3)));
    library.playlists.push_back(std::make_shared<MVPlaylist>("p-3", "Managed, no folder", false, true, std::nullopt,
        MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{}));
    library.playlists.push_back(nullptr);
    // The filler split unevenly, so that batches of items reach across playlists.
    const size_t split = filler / 3;
    library.playlists.push_back(std::make_shared<MVPlaylist>("p-4", "Many", false, MVPlaylistPlaybackModeSequential,
        std::vector<MVPlaylistItemPtr>(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(split))));
    library.playlists.push_back(std::make_shared<MVPlaylist>("p-5", "More", false, MVPlaylistPlaybackModeRepeatOne,
        std::vector<MVPlaylistItemPtr>(many.begin() + static_cast<std::ptrdiff_t>(split), many.end())));
    return library;
}

int64_t modificationTimeNanoseconds(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// Filler sizes for files whose object references take one, two and four bytes.
class MVPlaylistStoreSnapshotSizes : public testing::TestWithParam<size_t> { };

TEST_P(MVPlaylistStoreSnapshotSizes, SnapshotSavesWriteTheBytesOfTheWholeDictionaryList)
{
    const Library library = makeLibrary(GetParam());
    MVPlaylistStore dictionaries = library.store("dictionaries.plist");
    MVPlaylistStore snapshots = library.store("snapshots.plist");
    MVError error;
    ASSERT_TRUE(
        dictionaries.savePlaylistRepresentations(MVPlaylist::persistentRepresentations(library.playlists), &error))
        << error.debugDescription();
    ASSERT_TRUE(snapshots.savePlaylists(MVPlaylist::snapshots(library.playlists), &error)) << error.debugDescription();
    const std::vector<uint8_t> expected = MVTest::readFileBytes(library.folder / "dictionaries.plist");
    EXPECT_EQ(MVTest::readFileBytes(library.folder / "snapshots.plist"), expected);

    // Loading the file and saving what it gave writes the same bytes again.
    const std::vector<MVPlaylistPtr> loaded = dictionaries.loadPlaylists(&error);
    ASSERT_EQ(loaded.size(), 5u);
    MVPlaylistStore again = library.store("again.plist");
    ASSERT_TRUE(again.savePlaylists(MVPlaylist::snapshots(loaded), &error)) << error.debugDescription();
    EXPECT_EQ(MVTest::readFileBytes(library.folder / "again.plist"), expected);
}

INSTANTIATE_TEST_SUITE_P(ReferenceSizes, MVPlaylistStoreSnapshotSizes, testing::Values(0u, 150u, 7000u));

TEST(MVPlaylistStoreSnapshots, AnUnchangedSaveLeavesTheFileAloneAndAnUnwritableOneChangesNothing)
{
    const Library library = makeLibrary(10);
    MVPlaylistStore store = library.store("playlists.plist");
    const fs::path file = library.folder / "playlists.plist";
    MVError error;
    ASSERT_TRUE(store.savePlaylists(MVPlaylist::snapshots(library.playlists), &error)) << error.debugDescription();
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    const int64_t before = modificationTimeNanoseconds(file);
    ASSERT_TRUE(store.savePlaylists(MVPlaylist::snapshots(library.playlists), &error));
    EXPECT_EQ(modificationTimeNanoseconds(file), before);

    // A title that is no UTF-8 cannot be written: the save fails as the dictionary save does.
    std::vector<MVPlaylistPtr> broken = library.playlists;
    broken.push_back(std::make_shared<MVPlaylist>("p-6", "Broken", false, MVPlaylistPlaybackModeSequential,
        std::vector<MVPlaylistItemPtr>{MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/x/z.wav"), std::string("bad \xff title"), 1, true, std::nullopt)}));
    MVError expected;
    EXPECT_FALSE(library.store("other.plist")
                     .savePlaylistRepresentations(MVPlaylist::persistentRepresentations(broken), &expected));
    EXPECT_FALSE(store.savePlaylists(MVPlaylist::snapshots(broken), &error));
    EXPECT_EQ(error.domain, expected.domain);
    EXPECT_EQ(error.code, expected.code);
    EXPECT_EQ(error.localizedDescription, expected.localizedDescription);
    EXPECT_EQ(modificationTimeNanoseconds(file), before);
}

// A save is written to the file while it is made and compared with the file on the way: whatever
// the file held before (nothing, the same bytes but for a late one, a part of them, more, or
// bytes of another file), it holds exactly the new file afterwards and no temporary is left.
TEST(MVPlaylistStoreSaveConcurrency, ASaveReplacesWhateverTheFileHeldWithTheWholeNewFile)
{
    Library library = makeLibrary(9000);
    MVError error;
    ASSERT_TRUE(library.store("expected.plist")
                    .savePlaylistRepresentations(MVPlaylist::persistentRepresentations(library.playlists), &error))
        << error.debugDescription();
    const std::vector<uint8_t> expected = MVTest::readFileBytes(library.folder / "expected.plist");
    ASSERT_GT(expected.size(), size_t(1) << 20); // more than one of the pieces it is compared in

    std::vector<uint8_t> lateByte = expected;
    lateByte[lateByte.size() - 40] ^= 0x01; // in the offset table
    std::vector<uint8_t> middleByte = expected;
    middleByte[middleByte.size() / 2] ^= 0x20;
    std::vector<uint8_t> earlyByte = expected;
    earlyByte[12] ^= 0x01; // in the root array's references, written last
    const std::vector<uint8_t> prefix(
        expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 3));
    std::vector<uint8_t> longer = expected;
    longer.insert(longer.end(), 100, 'x');
    const std::vector<uint8_t> other(expected.size(), 'z');
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> before;
    };
    for (const Case& c : std::vector<Case>{{"no file", std::nullopt}, {"same", expected}, {"late byte", lateByte},
             {"middle byte", middleByte}, {"early byte", earlyByte}, {"prefix", prefix}, {"longer", longer},
             {"other", other}, {"empty", std::vector<uint8_t>()}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = library.folder / "cases";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = folder / "playlists.plist";
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        if (c.before.has_value()) {
            MVTest::writeFileBytes(file, *c.before);
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
        }
        MVPlaylistStore store(MVURL::fileURLWithPath(file.string()));
        ASSERT_TRUE(store.savePlaylists(MVPlaylist::snapshots(library.playlists), &error)) << error.debugDescription();
        EXPECT_EQ(MVTest::readFileBytes(file), expected);
        // Only a file that already held the bytes keeps its date: it was not written.
        EXPECT_EQ(modificationTimeNanoseconds(file) == 1000000000LL * 1000000000LL, c.before == expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }

    // The file, read in pieces side by side, loads as the playlists it was written from.
    const std::vector<MVPlaylistPtr> loaded = library.store("expected.plist").loadPlaylists(&error);
    MVPlaylistStore again = library.store("again.plist");
    ASSERT_TRUE(again.savePlaylists(MVPlaylist::snapshots(loaded), &error)) << error.debugDescription();
    EXPECT_EQ(MVTest::readFileBytes(library.folder / "again.plist"), expected);

    // A save into a folder that is not there makes it, as a dictionary save does.
    MVPlaylistStore nested(MVURL::fileURLWithPath((library.folder / "new" / "deeper" / "playlists.plist").string()));
    ASSERT_TRUE(nested.savePlaylists(MVPlaylist::snapshots(library.playlists), &error)) << error.debugDescription();
    EXPECT_EQ(MVTest::readFileBytes(library.folder / "new" / "deeper" / "playlists.plist"), expected);
}
