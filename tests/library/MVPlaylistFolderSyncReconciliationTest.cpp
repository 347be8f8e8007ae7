#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

#include <sys/fsuid.h>
#include <unistd.h>

#include "foundation/MVLocalization.h"
#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVProcessManagedRoot.h"
#include "library/MVTrackDisplayTitles.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFileProbeTestSupport.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "platform/MVPlist.h"
#include "support/MVHostileFiles.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using namespace MVTest;

namespace {

struct SyncFixture {
    fs::path base = makeTemporaryDirectory("folder-sync");
    fs::path root = MVTest::processManagedPlaylistsRoot(base / "Playlists");
    std::shared_ptr<MVPlaylistFolderSyncService> service;
    std::vector<std::shared_ptr<MVPlaylist>> playlists;

    SyncFixture()
    {
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", root.c_str(), 1);
        service = MVPlaylistFolderSyncService::create(std::make_shared<MVManagedLibraryController>());
    }
    void wav(const fs::path& path, int samples)
    {
        fs::create_directories(path.parent_path());
        writeWavFile(path, std::vector<float>(static_cast<size_t>(samples) * 2, 0.25f), 2, 8000, false);
    }
    MVPlaylistFolderSyncService::MutationResult sync(MVError* error = nullptr)
    {
        return service->synchronizePlaylists(playlists, error);
    }
};

ino_t inodeOf(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

MVURL folderURL(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string(), true);
}

std::shared_ptr<MVPlaylist> managedPlaylist(
    const std::string& id, const std::string& name, const fs::path& folder, std::vector<MVPlaylistItemPtr> items = {})
{
    return std::make_shared<MVPlaylist>(
        id, name, false, true, folderURL(folder), MVPlaylistPlaybackMode(0), std::move(items));
}

// A managed item for a copy in a folder, its own original.
MVPlaylistItemPtr copyItem(const fs::path& file)
{
    auto url = MVURL::fileURLWithPath(file.string());
    return MVPlaylistItem::create(url, url, true, file.stem().string(), 0.1, true, {});
}

// A 4-channel recorder take: a chna chunk names four tracks and the layout names no speakers.
void writeRecorderTake(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    MVProbeTest::WaveSpec spec;
    spec.channels = 4;
    spec.chnaTrackCount = 4;
    MVProbeTest::writeWave(path, spec);
}

// Reads of the folder's entries fail for the rest of the scope: without read permission, and
// when running as root, with a file-system user that the permission applies to.
class UnreadableFolder {
public:
    UnreadableFolder(const fs::path& folder, fs::perms perms)
        : m_folder(folder)
    {
        fs::permissions(folder, perms);
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
            m_droppedUser = true;
        }
    }
    ~UnreadableFolder()
    {
        if (m_droppedUser) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        fs::permissions(m_folder,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
    }
    UnreadableFolder(const UnreadableFolder&) = delete;
    UnreadableFolder& operator=(const UnreadableFolder&) = delete;

private:
    fs::path m_folder;
    bool m_droppedUser = false;
};

} // namespace

TEST(MVPlaylistFolderSyncReconciliation, FollowsFilesAndFoldersChangedOutsideTheProgram)
{
    SyncFixture f;
    f.wav(f.root / "Road" / "one.wav", 800);
    f.wav(f.root / "Road" / "two.wav", 1600);
    auto created = f.sync();
    ASSERT_EQ(created.createdPlaylists.size(), 1u);
    ASSERT_EQ(f.playlists.size(), 1u);
    auto playlist = f.playlists[0];
    EXPECT_EQ(playlist->name(), "Road");
    ASSERT_EQ(playlist->items().size(), 2u);
    EXPECT_TRUE(playlist->items()[0]->isPlayable());

    // An analysis result on the first item must survive the file's rename.
    auto items = playlist->items();
    items[0] = items[0]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.bpm = 123; });
    playlist->setItems(items);

    // Renamed through a copy (a new inode): found again by its signature.
    auto oldPath = f.root / "Road" / "one.wav";
    auto newPath = f.root / "Road" / "zzz renamed.wav";
    fs::copy_file(oldPath, newPath);
    fs::last_write_time(newPath, fs::last_write_time(oldPath));
    fs::remove(oldPath);
    auto result = f.sync();
    EXPECT_TRUE(result.hasChanges());
    ASSERT_EQ(playlist->items().size(), 2u);
    // It keeps its place in the playlist, although its new name sorts last.
    EXPECT_EQ(playlist->items()[0]->managedURL()->path(), newPath.string());
    EXPECT_EQ(playlist->items()[0]->bpm(), 123);

    // The folder renamed outside: the playlist follows it by its manifest and takes its name.
    fs::rename(f.root / "Road", f.root / "Road Trip");
    result = f.sync();
    EXPECT_EQ(result.changedPlaylistIDs, std::vector<std::string>{playlist->playlistID()});
    EXPECT_EQ(playlist->name(), "Road Trip");
    EXPECT_EQ(playlist->managedFolderURL()->path(), (f.root / "Road Trip").string());
    EXPECT_EQ(playlist->items()[0]->bpm(), 123);
}

TEST(MVPlaylistFolderSyncReconciliation, ASecondSyncWithoutOutsideChangesWritesNothing)
{
    SyncFixture f;
    f.wav(f.root / "Mix" / "a.wav", 800);
    f.sync();
    ASSERT_EQ(f.playlists.size(), 1u);
    f.sync();
    auto manifest = f.root / "Mix" / ".morvane-playlist.plist";
    auto origins = f.root / "Mix" / ".morvane-track-origins.plist";
    auto manifestInode = inodeOf(manifest);
    auto originsInode = inodeOf(origins);
    ASSERT_NE(originsInode, 0u);

    // Every notice the watcher asks for, by playlist (none: the root); none is ever delivered.
    std::mutex askedMutex;
    std::vector<std::optional<std::string>> asked;
    f.service->setDelaySchedulerForTesting([&](double, const std::optional<std::string>& id, MVDispatchBlock) {
        std::lock_guard<std::mutex> lock(askedMutex);
        asked.push_back(id);
    });
    const auto askedFor = [&](const std::optional<std::string>& id) {
        std::lock_guard<std::mutex> lock(askedMutex);
        return std::count(asked.begin(), asked.end(), id);
    };
    f.service->reloadTrackedPlaylists({f.playlists.begin(), f.playlists.end()});
    auto result = f.sync();
    EXPECT_FALSE(result.hasChanges());
    EXPECT_EQ(inodeOf(manifest), manifestInode);
    EXPECT_EQ(inodeOf(origins), originsInode);
    // The kernel hands events over in order: once the watcher has asked a notice for a folder
    // made in the root after the sync, it has handled whatever the sync did.
    fs::create_directories(f.root / "After the sync");
    ASSERT_TRUE(MVTest::waitUntil([&] { return askedFor(std::nullopt) > 0; }));
    EXPECT_EQ(askedFor(f.playlists[0]->playlistID()), 0) << "an idle sync must not wake the watcher";
    EXPECT_EQ(askedFor(std::nullopt), 1);
    f.service->stop();
}

TEST(MVPlaylistFolderSyncReconciliation, AMissingOrEmptyRootChangesNothing)
{
    SyncFixture f;
    auto folder = MVURL::fileURLWithPath((f.root / "Mix").string(), true);
    auto item = MVPlaylistItem::create(MVURL::fileURLWithPath((f.base / "a.wav").string()),
        MVURL::fileURLWithPath((f.root / "Mix" / "a.wav").string()), true, "a", 1, true, {});
    f.playlists.push_back(std::make_shared<MVPlaylist>(
        "P1", "Mix", false, true, folder, MVPlaylistPlaybackMode(0), std::vector<MVPlaylistItemPtr>{item}));
    for (int round = 0; round < 2; ++round) { // first the root is missing, then it is empty
        MVError error;
        auto result = f.sync(&error);
        EXPECT_FALSE(result.hasChanges());
        EXPECT_NE(error.code, 0);
        EXPECT_TRUE(f.playlists[0]->isManaged());
        EXPECT_EQ(f.playlists[0]->items().size(), 1u);
    }

    // A folder that is really gone while others exist: the playlist becomes ordinary.
    f.wav(f.root / "Other" / "b.wav", 800);
    auto result = f.sync();
    EXPECT_FALSE(f.playlists[0]->isManaged());
    EXPECT_FALSE(f.playlists[0]->items()[0]->isManaged());
    EXPECT_EQ(f.playlists.size(), 2u);
}

TEST(MVPlaylistFolderSyncReconciliation, PolyphonicTakesSplitIntoChannelItemsOnlyWhenAsked)
{
    SyncFixture f;
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    writeRecorderTake(f.root / "Takes" / "first.wav");
    auto probe
        = MVFFmpegDecoder::audioFileInfoForURL(MVURL::fileURLWithPath((f.root / "Takes" / "first.wav").string()));
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe.value()->isRuvuVARCandidate());
    ASSERT_EQ(probe.value()->channelCount(), 4);
    ASSERT_NE(probe.value()->sourceChannelRoleKeys().size(), 4u);

    // Preference off (the default): one whole-file item.
    ASSERT_FALSE(MVStoredAutomaticallySplitRuvuVAR());
    f.sync();
    ASSERT_EQ(f.playlists.size(), 1u);
    auto playlist = f.playlists[0];
    ASSERT_EQ(playlist->items().size(), 1u);
    EXPECT_EQ(playlist->items()[0]->playbackChannelIndex(), MVNotFound);
    EXPECT_EQ(playlist->items()[0]->sourceChannelCount(), 0);
    EXPECT_EQ(playlist->items()[0]->channelCount(), 4);

    // Preference on: a new take becomes one item per channel; the known take stays whole.
    ASSERT_TRUE(MVSetStoredAutomaticallySplitRuvuVAR(true));
    writeRecorderTake(f.root / "Takes" / "second.wav");
    f.sync();
    const auto& items = playlist->items();
    ASSERT_EQ(items.size(), 5u);
    auto secondURL = MVURL::fileURLWithPath((f.root / "Takes" / "second.wav").string());
    auto wholeTitle = MVTrackDisplayTitleForRawTitle(
        MVFFmpegDecoder::audioFileInfoForURL(secondURL).value()->displayName(), secondURL);
    ASSERT_FALSE(wholeTitle.empty());
    EXPECT_EQ(items[0]->playbackChannelIndex(), MVNotFound);
    auto signature = items[1]->metadataSignature();
    for (int64_t i = 0; i < 4; ++i) {
        const auto& item = items[static_cast<size_t>(i) + 1];
        EXPECT_EQ(item->playbackChannelIndex(), i);
        EXPECT_EQ(item->sourceChannelCount(), 4);
        EXPECT_EQ(item->channelCount(), 4);
        EXPECT_TRUE(item->isPlayable());
        EXPECT_EQ(item->managedURL()->lastPathComponent(), "second.wav");
        EXPECT_EQ(item->metadataSignature(), signature);
        EXPECT_EQ(item->title(), wholeTitle + " \u00B7 Channel " + std::to_string(i + 1) + "/4");
    }
    EXPECT_EQ(MVPlaylistFolderSyncDisplayTitleForRuvuVARChannel("", 2, 0), "Unknown Audio \u00B7 Channel 3");

    // A split file already in the playlist keeps its channel items where the user put them, with
    // their analysis, whatever the preference says now.
    ASSERT_TRUE(MVSetStoredAutomaticallySplitRuvuVAR(false));
    auto shuffled = playlist->items();
    shuffled[2] = shuffled[2]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.bpm = 98; });
    std::reverse(shuffled.begin() + 1, shuffled.end());
    playlist->setItems(shuffled);
    auto result = f.sync();
    EXPECT_FALSE(result.hasChanges());
    ASSERT_EQ(playlist->items().size(), 5u);
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(playlist->items()[static_cast<size_t>(i) + 1]->playbackChannelIndex(), 3 - i);
    }
    EXPECT_EQ(playlist->items()[3]->bpm(), 98);

    // The file deleted: all of its channel items go.
    fs::remove(f.root / "Takes" / "second.wav");
    f.sync();
    ASSERT_EQ(playlist->items().size(), 1u);
    EXPECT_EQ(playlist->items()[0]->managedURL()->lastPathComponent(), "first.wav");
}

TEST(MVPlaylistFolderSyncReconciliation, AdoptsByNameOnlyAFolderThatNamesNoPlaylist)
{
    SyncFixture f;
    // "Mix" lost its manifest; two playlists want it. The first in array order adopts it.
    f.wav(f.root / "Mix" / "a.wav", 800);
    f.playlists.push_back(managedPlaylist("P1", "Mix", f.root / "Mix", {copyItem(f.root / "Mix" / "a.wav")}));
    f.playlists.push_back(managedPlaylist("P2", "Mix", f.root / "Mix", {copyItem(f.root / "Mix" / "a.wav")}));
    // "Old" belongs to a playlist that no longer exists; a playlist that wants the name does not take it.
    f.wav(f.root / "Old" / "b.wav", 800);
    MVManagedLibraryController controller;
    ASSERT_TRUE(controller.writeManifestForPlaylistID("GONE", "Old", folderURL(f.root / "Old")));
    auto oldManifest = readFileBytes(f.root / "Old" / ".morvane-playlist.plist");
    f.playlists.push_back(managedPlaylist("P3", "Old", f.root / "Old", {copyItem(f.root / "Old" / "b.wav")}));

    auto result = f.sync();
    EXPECT_EQ(result.changedPlaylistIDs, (std::vector<std::string>{"P2", "P3"}));
    EXPECT_TRUE(result.createdPlaylists.empty()) << "neither folder becomes a new playlist";
    ASSERT_EQ(f.playlists.size(), 3u);
    EXPECT_TRUE(f.playlists[0]->isManaged());
    EXPECT_EQ(controller.playlistIdentifierFromManagedFolderURL(folderURL(f.root / "Mix")), "P1");
    EXPECT_FALSE(f.playlists[1]->isManaged());
    EXPECT_FALSE(f.playlists[1]->items()[0]->isManaged());
    EXPECT_FALSE(f.playlists[2]->isManaged());
    EXPECT_EQ(readFileBytes(f.root / "Old" / ".morvane-playlist.plist"), oldManifest);
    EXPECT_TRUE(fs::exists(f.root / "Old" / "b.wav"));
}

// The entries of the folder named "<name>.corrupt-…".
std::vector<fs::path> setAsideCopies(const fs::path& folder, const std::string& name)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(name + ".corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// The entry of the folder that is the file with this inode, if any is left.
std::optional<fs::path> entryWithInode(const fs::path& folder, ino_t inode)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info { };
        if (::lstat(entry.path().c_str(), &info) == 0 && info.st_ino == inode) {
            return entry.path();
        }
    }
    return std::nullopt;
}

TEST(MVPlaylistFolderSyncReconciliation, ADamagedHiddenFileIsSetAsideAndTheFolderStaysItsPlaylists)
{
    struct Damage {
        const char* name;
        std::optional<std::vector<uint8_t>> bytes; // none: a special file
        MVSpecialFileKind kind = MVSpecialFileKind::FIFO;
        bool manifestOnly = false; // damage for a manifest, a usable track-origins file
    };
    const auto text = [](const std::string& value) { return std::vector<uint8_t>(value.begin(), value.end()); };
    std::vector<uint8_t> truncated = MVPlist::serializeBinary(MVManagedLibraryManifestDictionary("P1", "Mix")).value();
    truncated.resize(truncated.size() / 2);
    const std::vector<Damage> damages = {
        {"XML nested 200000 deep", text(deeplyNestedXMLPropertyList(200000))},
        {"root of the wrong kind", MVPlist::serializeBinary(MVValue::Array{"P1"}).value()},
        {"identifier of the wrong kind",
            MVPlist::serializeBinary(MVValue::Dictionary{{"playlistID", 5}, {"playlistName", "Mix"}}).value(),
            MVSpecialFileKind::FIFO, true},
        {"truncated", truncated},
        {"not a property list", text("not a property list")},
        {"FIFO", std::nullopt, MVSpecialFileKind::FIFO},
        {"folder", std::nullopt, MVSpecialFileKind::Folder},
    };
    // One root for every case (the process keeps the first it is given): each case has folders of its own.
    SyncFixture f;
    int caseNumber = 0;
    for (const Damage& damage : damages) {
        for (const std::string& hidden : {MVManagedLibraryManifestFileName, MVManagedLibraryTrackOriginsFileName}) {
            if (damage.manifestOnly && hidden != MVManagedLibraryManifestFileName) {
                continue;
            }
            SCOPED_TRACE(std::string(damage.name) + " as " + hidden);
            const std::string number = std::to_string(++caseNumber);
            const fs::path mix = f.root / ("Mix " + number);
            f.wav(mix / "a.wav", 800);
            const std::string id = "P" + number;
            const auto playlist = managedPlaylist(id, mix.filename().string(), mix, {copyItem(mix / "a.wav")});
            f.playlists.push_back(playlist);
            // A folder that no playlist knows yet, with the same damage.
            const fs::path stray = f.root / ("Stray " + number);
            f.wav(stray / "b.wav", 800);
            std::map<fs::path, ino_t> originals;
            for (const fs::path& folder : {mix, stray}) {
                if (damage.bytes) {
                    writeFileBytes(folder / hidden, *damage.bytes);
                } else {
                    makeSpecialFile(folder / hidden, damage.kind);
                }
                originals[folder] = inodeOf(folder / hidden);
            }

            MVPlaylistFolderSyncService::MutationResult result;
            bool returned = false;
            ASSERT_TRUE(runWithoutBlocking(
                [&] {
                    result = f.sync();
                    returned = true;
                },
                mix / hidden));
            ASSERT_TRUE(returned);

            // The playlist keeps its folder and track; the stray folder is taken in once.
            EXPECT_TRUE(playlist->isManaged());
            EXPECT_EQ(playlist->items().size(), 1u);
            ASSERT_EQ(result.createdPlaylists.size(), 1u);
            EXPECT_EQ(result.createdPlaylists[0]->name(), stray.filename().string());
            EXPECT_EQ(result.createdPlaylists[0]->items().size(), 1u);
            MVManagedLibraryController controller;
            EXPECT_EQ(controller.playlistIdentifierFromManagedFolderURL(folderURL(mix)), id);
            // What stood there is kept as it was: set aside beside its replacement wherever the
            // sync wrote one, else where it was.
            for (const fs::path& folder : {mix, stray}) {
                const std::optional<fs::path> kept = entryWithInode(folder, originals[folder]);
                ASSERT_TRUE(kept.has_value()) << folder << ": the original is gone";
                if (damage.bytes) {
                    EXPECT_EQ(readFileBytes(*kept), *damage.bytes);
                }
                if (hidden == MVManagedLibraryManifestFileName || folder == mix) {
                    EXPECT_EQ(setAsideCopies(folder, hidden), std::vector<fs::path>{*kept}) << folder;
                }
            }
            // A second sync finds nothing more to set aside and nothing to take in.
            const auto again = f.sync();
            EXPECT_TRUE(again.createdPlaylists.empty());
            EXPECT_EQ(setAsideCopies(mix, hidden).size(), 1u);
        }
    }
}

TEST(MVPlaylistFolderSyncReconciliation, AFolderThatCannotBeListedChangesNothing)
{
    SyncFixture f;
    f.wav(f.root / "Mix" / "a.wav", 800);
    f.wav(f.root / "Mix" / "b.wav", 1600);
    f.sync();
    ASSERT_EQ(f.playlists.size(), 1u);
    auto playlist = f.playlists[0];
    auto before = playlist->items();
    ASSERT_EQ(before.size(), 2u);
    // Everything on the way to the root must be open to the restricted user, so that only the
    // one folder fails.
    // (The root's own parent too: the root the process resolved may lie under another test's folder.)
    for (const fs::path& folder : {f.base, f.root.parent_path()}) {
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(f.root, fs::perms::all);

    struct Case {
        fs::perms perms;
        const char* what;
    };
    const Case cases[] = {{fs::perms::owner_write | fs::perms::owner_exec, "listing refused, manifest readable"},
        {fs::perms::none, "nothing readable, not even the manifest"}};
    int round = 0;
    for (const auto& c : cases) {
        // A new folder in the same sync proves that the sync ran.
        auto fresh = f.root / ("Fresh " + std::to_string(round++));
        f.wav(fresh / "c.wav", 800);
        fs::permissions(fresh, fs::perms::all);
        MVError error;
        MVPlaylistFolderSyncService::MutationResult result;
        {
            UnreadableFolder unreadable(f.root / "Mix", c.perms);
            result = f.sync(&error);
        }
        EXPECT_EQ(error.code, 0) << c.what << " " << error.localizedDescription;
        ASSERT_EQ(result.createdPlaylists.size(), 1u) << c.what;
        EXPECT_EQ(result.createdPlaylists[0]->name(), fresh.filename().string()) << c.what;
        EXPECT_EQ(result.changedPlaylistIDs, std::vector<std::string>{result.createdPlaylists[0]->playlistID()})
            << c.what;
        EXPECT_TRUE(playlist->isManaged()) << c.what;
        EXPECT_EQ(playlist->name(), "Mix") << c.what;
        EXPECT_EQ(playlist->items(), before) << c.what;
    }
    // Readable again: nothing had changed, so nothing changes.
    EXPECT_FALSE(f.sync().hasChanges());
    EXPECT_EQ(playlist->items().size(), 2u);
}

// A folder added while its manifest cannot be written (a full disk, a folder that refuses
// writes) becomes one managed playlist and stays one: later syncs keep it managed on its
// recorded folder and write the manifest once they can, never demoting it beside a second copy.
TEST(MVPlaylistFolderSyncReconciliation, AManifestThatCannotBeWrittenLeavesOnePlaylist)
{
    SyncFixture f;
    f.wav(f.root / "Other" / "x.wav", 800);
    f.sync();
    ASSERT_EQ(f.playlists.size(), 1u);
    // (The root's own parent too: the root the process resolved may lie under another test's folder.)
    for (const fs::path& folder : {f.base, f.root.parent_path()}) {
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(f.root, fs::perms::all);
    const fs::path added = f.root / "New";
    f.wav(added / "a.wav", 800);
    f.wav(added / "b.wav", 1600);
    const fs::path manifest = added / ".morvane-playlist.plist";
    {
        // Readable, but nothing can be written in it.
        UnreadableFolder unwritable(
            added, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
        for (int round = 0; round < 3; ++round) {
            MVError error;
            f.sync(&error);
            EXPECT_FALSE(error.domain.empty()) << "round " << round; // reported, not silent
            ASSERT_EQ(f.playlists.size(), 2u) << "round " << round;
            const auto& made = f.playlists[1];
            EXPECT_EQ(made->name(), "New") << "round " << round;
            EXPECT_TRUE(made->isManaged()) << "round " << round;
            EXPECT_EQ(made->items().size(), 2u) << "round " << round;
        }
        EXPECT_FALSE(fs::exists(manifest));
    }
    // Writable again: the manifest is written for the same playlist, and nothing else changes.
    const std::string id = f.playlists[1]->playlistID();
    MVError error;
    f.sync(&error);
    EXPECT_TRUE(error.domain.empty()) << error.localizedDescription;
    ASSERT_EQ(f.playlists.size(), 2u);
    EXPECT_TRUE(f.playlists[1]->isManaged());
    EXPECT_EQ(f.playlists[1]->playlistID(), id);
    ASSERT_TRUE(fs::exists(manifest));
    MVManagedLibraryController controller;
    EXPECT_EQ(controller.playlistIdentifierFromManagedFolderURL(folderURL(added)), std::optional<std::string>(id));
    EXPECT_FALSE(f.sync().hasChanges());
    EXPECT_EQ(f.playlists.size(), 2u);
}

TEST(MVPlaylistFolderSyncReconciliation, ALinkInTheRootLeadingOutsideIsIgnored)
{
    SyncFixture f;
    auto outside = f.base / "Outside";
    f.wav(outside / "a.wav", 800);
    fs::create_directories(f.root);
    fs::create_directory_symlink(outside, f.root / "Linked");
    MVManagedLibraryController controller;
    ASSERT_TRUE(controller.writeManifestForPlaylistID("P1", "Linked", folderURL(outside)));
    auto manifest = readFileBytes(outside / ".morvane-playlist.plist");
    f.wav(f.root / "Real" / "b.wav", 800);
    f.playlists.push_back(managedPlaylist("P1", "Linked", f.root / "Linked", {copyItem(outside / "a.wav")}));

    auto result = f.sync();
    ASSERT_EQ(result.createdPlaylists.size(), 1u);
    EXPECT_EQ(result.createdPlaylists[0]->name(), "Real");
    EXPECT_FALSE(f.playlists[0]->isManaged()) << "a folder reached through a link is no managed folder";
    EXPECT_EQ(readFileBytes(outside / ".morvane-playlist.plist"), manifest);
    EXPECT_FALSE(fs::exists(outside / ".morvane-track-origins.plist"));
}

TEST(MVPlaylistFolderSyncReconciliation, FollowsAFolderRenamedOnlyInLetterCase)
{
    SyncFixture f;
    f.wav(f.root / "Mix" / "a.wav", 800);
    f.sync();
    ASSERT_EQ(f.playlists.size(), 1u);
    auto playlist = f.playlists[0];
    auto id = playlist->playlistID();
    auto items = playlist->items();
    items[0] = items[0]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.bpm = 77; });
    playlist->setItems(items);

    fs::rename(f.root / "Mix", f.root / "mix");
    auto result = f.sync();
    EXPECT_EQ(result.changedPlaylistIDs, std::vector<std::string>{id});
    EXPECT_TRUE(result.createdPlaylists.empty());
    EXPECT_EQ(playlist->name(), "mix");
    EXPECT_EQ(playlist->managedFolderURL()->path(), (f.root / "mix").string());
    ASSERT_EQ(playlist->items().size(), 1u);
    EXPECT_EQ(playlist->items()[0]->managedURL()->path(), (f.root / "mix" / "a.wav").string());
    EXPECT_EQ(playlist->items()[0]->bpm(), 77);
    MVManagedLibraryController controller;
    auto manifest = controller.manifestDictionaryForManagedFolderURL(folderURL(f.root / "mix"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->at("playlistName").stringValue(), "mix");

    // The program's own case-only rename is kept by the next sync.
    auto renamed = controller.renameManagedFolderForPlaylist(*playlist, "MIX");
    ASSERT_TRUE(renamed);
    playlist->setName("MIX");
    playlist->setManagedFolderURL(renamed);
    f.sync();
    EXPECT_EQ(playlist->name(), "MIX");
    EXPECT_TRUE(fs::exists(f.root / "MIX" / "a.wav"));
}

TEST(MVPlaylistFolderSyncReconciliation, ItemsFollowFilesEditedInPlaceAndKeepThePlaylistsOrder)
{
    SyncFixture f;
    auto folder = f.root / "Mix";
    f.wav(folder / "a.wav", 800);
    f.wav(folder / "b.wav", 1600);
    f.wav(folder / "C.WAV", 2400);
    writeFileText(folder / "notes.txt", "not audio");
    writeFileText(folder / ".hidden.wav", "hidden");
    f.wav(folder / "sub" / "deep.wav", 800);
    writeFileText(folder / "broken.flac", "not really audio");
    f.sync();
    ASSERT_EQ(f.playlists.size(), 1u);
    auto playlist = f.playlists[0];
    std::vector<std::string> names;
    for (const auto& item : playlist->items()) {
        names.push_back(item->managedURL()->lastPathComponent());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.wav", "broken.flac", "C.WAV"}));
    const auto& broken = playlist->items()[2];
    EXPECT_FALSE(broken->isPlayable());
    EXPECT_EQ(broken->duration(), 0);
    ASSERT_TRUE(broken->errorMessage());
    EXPECT_FALSE(broken->errorMessage()->empty());

    // Analysis on "b", then the items shuffled and "b" rewritten in place with new content.
    auto items = playlist->items();
    items[1] = items[1]->itemByApplyingEditor([](MVPlaylistItemEditor& editor) { editor.bpm = 140; });
    std::reverse(items.begin(), items.end());
    playlist->setItems(items);
    auto oldSignature = items[2]->metadataSignature();
    f.wav(folder / "b.wav", 4000);
    auto result = f.sync();
    EXPECT_EQ(result.changedPlaylistIDs, std::vector<std::string>{playlist->playlistID()});
    names.clear();
    for (const auto& item : playlist->items()) {
        names.push_back(item->managedURL()->lastPathComponent());
    }
    // The playlist's own order stays; a file that turns up later joins at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"C.WAV", "broken.flac", "b.wav", "a.wav"}));
    EXPECT_EQ(playlist->items()[2]->bpm(), 140);
    EXPECT_NE(playlist->items()[2]->metadataSignature(), oldSignature);
    EXPECT_EQ(playlist->items()[2]->metadataSignature(),
        MVPlaylistItem::metadataSignatureForFileURL(MVURL::fileURLWithPath((folder / "b.wav").string())));
    f.wav(folder / "0 first.wav", 800);
    f.sync();
    ASSERT_EQ(playlist->items().size(), 5u);
    EXPECT_EQ(playlist->items()[4]->managedURL()->lastPathComponent(), "0 first.wav");
}

// A video the playlist had when it was converted stays its track while its copy is in the folder
// (and leaves with the copy); a video dropped into the folder is no new track.
TEST(MVPlaylistFolderSyncReconciliation, AKnownVideoStaysATrackAndANewOneIsNone)
{
    SyncFixture f;
    auto folder = f.root / "Clips";
    f.wav(folder / "b.wav", 800);
    writeFileText(folder / "a.mp4", "a video");
    writeFileText(folder / "z.mkv", "another video");
    f.playlists.push_back(
        managedPlaylist("P", "Clips", folder, {copyItem(folder / "b.wav"), copyItem(folder / "a.mp4")}));
    f.sync();
    auto playlist = f.playlists[0];
    ASSERT_EQ(playlist->items().size(), 2u);
    EXPECT_EQ(playlist->items()[0]->managedURL()->lastPathComponent(), "b.wav");
    EXPECT_EQ(playlist->items()[1]->managedURL()->lastPathComponent(), "a.mp4");
    auto controller = f.service->managedLibraryController();
    EXPECT_EQ(
        controller->trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(folderURL(folder)).count("a.mp4"), 1u);

    fs::remove(folder / "a.mp4");
    f.sync();
    ASSERT_EQ(playlist->items().size(), 1u);
    EXPECT_EQ(playlist->items()[0]->managedURL()->lastPathComponent(), "b.wav");
}
