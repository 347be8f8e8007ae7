/*
 * Checks how a file is described by its volume and found again after that volume moves. Path keys,
 * containment and path-only descriptors are tested on plain text, while the fixture's tests write
 * real files below a temporary root and install a fake mount table over it. A descriptor (UUID,
 * name, relative path) proposes candidates on the mounted volumes, and a size-and-time signature
 * rules out candidates that hold other content. The mount table source is shared by the whole
 * process, so a test has to mount its volumes before it asks about files, and the fixture resets
 * the source afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVFileLocation.h"
#include "foundation/MVMountedVolumes.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A mount table of folders in a temporary folder, standing in for removable volumes.
class FakeVolumeSource final : public MVMountedVolumeSource {
public:
    explicit FakeVolumeSource(std::vector<MVMountedVolume> volumes)
        : m_volumes(std::move(volumes))
    {
    }
    std::vector<MVMountedVolume> mountedVolumes() override { return m_volumes; }

private:
    std::vector<MVMountedVolume> m_volumes;
};

// Gives each test its own root folder and a mount table that lists only folders below it. Files
// made outside those folders therefore belong to no volume, whatever is mounted on the real
// machine.
class MVFileLocationTest : public ::testing::Test {
protected:
    // Canonical, because descriptors are worked out from resolved paths: if the temporary folder
    // were itself reached through a symbolic link, the mount points built from this root would not
    // be prefixes of the files' resolved paths.
    void SetUp() override { m_root = fs::canonical(MVTest::makeTemporaryDirectory("locations")); }
    // The source outlives the fixture. Without this reset a later test, such as the one that looks
    // up "/" in the current table, would still see the fake volumes.
    void TearDown() override { MVSetMountedVolumeSource(nullptr); }

    // Creates the folder and returns a record for it, but mounts nothing: the record counts only
    // once it is passed to mount(). An empty uuid or name stands for a volume that has none.
    MVMountedVolume volume(const std::string& folder, const std::string& uuid, const std::string& name)
    {
        fs::create_directories(m_root / folder);
        MVMountedVolume v;
        v.mountPoint = (m_root / folder).string();
        v.uuid = uuid;
        v.name = name;
        v.fileSystemType = "ext4";
        return v;
    }

    // Replaces the whole table instead of adding to it, so a volume left out of a second call is
    // unmounted while its files stay on disk.
    void mount(std::vector<MVMountedVolume> volumes)
    {
        MVSetMountedVolumeSource(std::make_shared<FakeVolumeSource>(std::move(volumes)));
    }

    // A file of `size` bytes whose modification time is `seconds` after 2001-01-01 00:00:00 UTC.
    MVURL makeFile(const std::string& relative, size_t size, int64_t seconds, long nanoseconds = 0)
    {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        MVTest::writeFileText(path, std::string(size, 'x'));
        // 978307200 is 2001-01-01 00:00:00 UTC in Unix time. The nanoseconds always count forward,
        // so seconds = -86400 with 500000 ns means -86399.9995 s.
        const timespec times[2] = {{978307200 + seconds, nanoseconds}, {978307200 + seconds, nanoseconds}};
        // Has to come after the write, which sets the modification time to now. The path is
        // absolute, so AT_FDCWD has no effect on it.
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return MVURL::fileURLWithPath(path.string());
    }

    // Only builds the URL and creates nothing, which lets tests name files that are missing.
    MVURL url(const std::string& relative) const { return MVURL::fileURLWithPath((m_root / relative).string()); }

    fs::path m_root;
};

} // namespace

TEST(MVFileLocation, PathKeysAndContainment)
{
    EXPECT_EQ(MVNormalizedPathKeyForURL(std::nullopt), "");
    // "." and the doubled slash vanish and "c/.." cancels out, which leaves /a/b/d. The paths need
    // not exist.
    EXPECT_EQ(MVNormalizedPathKeyForURL(MVURL::fileURLWithPath("/a/./b//c/../d")), "/a/b/d");
    EXPECT_EQ(MVNormalizedPathKeyForURL(MVURL::fileURLWithPath("/Music/Café.flac")), "/Music/Café.flac");
    // A URL that is no file URL is keyed by its path alone, without the host, so one with no path
    // gives an empty key. The mailto URL has no slash-led path and is keyed by its whole text.
    EXPECT_EQ(MVNormalizedPathKeyForURL(MVURL::URLWithString("https://example.com/x/a.mp3")), "/x/a.mp3");
    EXPECT_EQ(MVNormalizedPathKeyForURL(MVURL::URLWithString("https://example.com")), "");
    EXPECT_EQ(
        MVNormalizedPathKeyForURL(MVURL::URLWithString("mailto:someone@example.com")), "mailto:someone@example.com");
    EXPECT_FALSE(MVNormalizedFileURL(std::nullopt).has_value());

    const struct {
        const char* file;
        const char* directory;
        bool contained;
        std::optional<std::string> relative;
    } cases[] = {
        {"/a/bc", "/a/b", false, std::nullopt},
        {"/a/b/c", "/a/b", true, "c"},
        {"/a/b/c/d.flac", "/a/b/", true, "c/d.flac"},
        {"/a/b", "/a/b", true, ""},
        {"/a/b/../x", "/a/b", false, std::nullopt},
        {"/x", "/", true, "x"},
        {"/A/b", "/a", false, std::nullopt},
    };
    // The edges: /a/bc shares the text "/a/b" but not the whole component, a directory contains
    // itself with the relative path "" (which differs from no value), and /a/b/../x becomes /a/x
    // before the comparison and so falls outside. The root already ends in a slash, and letter
    // case counts.
    for (const auto& c : cases) {
        const MVURL file = MVURL::fileURLWithPath(c.file);
        const MVURL directory = MVURL::fileURLWithPath(c.directory, true);
        EXPECT_EQ(MVFileURLIsEqualOrDescendantOfDirectory(file, directory), c.contained)
            << c.file << " in " << c.directory;
        EXPECT_EQ(MVRelativePathForFileURLInDirectory(file, directory), c.relative) << c.file << " in " << c.directory;
    }
    EXPECT_FALSE(MVFileURLIsEqualOrDescendantOfDirectory(std::nullopt, MVURL::fileURLWithPath("/")));
    EXPECT_FALSE(MVRelativePathForFileURLInDirectory(MVURL::fileURLWithPath("/a"), std::nullopt).has_value());
}

TEST(MVFileLocation, LegacyDescriptorsComeFromVolumePaths)
{
    // A volume's own folder leaves no relative path to record, and /home is no place where volumes
    // are mounted, so neither gives a descriptor.
    EXPECT_FALSE(MVLegacyFileLocationDescriptorForFileURL(MVURL::fileURLWithPath("/Volumes/Disk")).has_value());
    EXPECT_FALSE(MVLegacyFileLocationDescriptorForFileURL(MVURL::fileURLWithPath("/home/me/a.flac")).has_value());
    EXPECT_FALSE(MVLegacyFileLocationDescriptorForFileURL(std::nullopt).has_value());

    const struct {
        const char* path;
        const char* name;
        const char* relative;
    } cases[] = {
        {"/Volumes/Disk/a.flac", "Disk", "a.flac"},
        {"/Volumes/Disk/Music/a.flac", "Disk", "Music/a.flac"},
        {"/Volumes/Disk/Music/../b.flac", "Disk", "b.flac"},
        {"/media/me/Stick/x.wav", "Stick", "x.wav"},
        {"/run/media/me/Stick/Songs/x.wav", "Stick", "Songs/x.wav"},
    };
    // The volume's name sits at a different depth in each layout: right after /Volumes, but after
    // the user's name in /media/me/Stick and /run/media/me/Stick. Dot components are resolved
    // first, so Music/../b.flac is stored as b.flac.
    for (const auto& c : cases) {
        const std::optional<MVFileLocationDescriptor> descriptor
            = MVLegacyFileLocationDescriptorForFileURL(MVURL::fileURLWithPath(c.path));
        ASSERT_TRUE(descriptor.has_value()) << c.path;
        EXPECT_EQ(descriptor->volumeName, c.name);
        EXPECT_EQ(descriptor->volumeRelativePath, c.relative);
        // A path can tell a volume's name but not its UUID, so the UUID stays unset rather than
        // empty.
        EXPECT_FALSE(descriptor->volumeUUID.has_value());
    }
    // Nothing has to be mounted here: the volume's folder and name are read from the path itself.
    EXPECT_EQ(
        MVFileLocationVolumeURLForFileURL(MVURL::fileURLWithPath("/Volumes/Gone/a.flac"))->path(), "/Volumes/Gone");
    EXPECT_EQ(MVFileLocationVolumeNameForFileURL(MVURL::fileURLWithPath("/Volumes/Gone/a.flac")), "Gone");
}

TEST(MVFileLocation, NormalisingKeepsOnlyUsableEntries)
{
    MVValue::Dictionary dictionary;
    // Each entry fails for its own reason: a UUID that is no string, empty data, an empty name and
    // an unknown key. With nothing usable left the result is no descriptor at all, not an empty
    // one.
    dictionary["volumeUUID"] = MVValue(42);
    dictionary["bookmarkData"] = MVValue(MVValue::Data{});
    dictionary["volumeName"] = MVValue("");
    dictionary["other"] = MVValue("x");
    MVValue value(dictionary);
    EXPECT_FALSE(MVNormalizedFileLocationDescriptor(&value).has_value());
    // The cast picks the overload that takes an MVValue pointer, since the function also accepts a
    // descriptor.
    EXPECT_FALSE(MVNormalizedFileLocationDescriptor(static_cast<const MVValue*>(nullptr)).has_value());
    const MVValue text("volumeUUID");
    EXPECT_FALSE(MVNormalizedFileLocationDescriptor(&text).has_value());

    // The number under volumeUUID and the unknown key are still in the dictionary, so this also
    // shows that bad entries are dropped one by one without losing the good ones.
    dictionary["volumeName"] = MVValue("Disk");
    dictionary["bookmarkData"] = MVValue(MVValue::Data{1, 2});
    dictionary["volumeRelativePath"] = MVValue("Music/a.flac");
    value = MVValue(dictionary);
    std::optional<MVFileLocationDescriptor> descriptor = MVNormalizedFileLocationDescriptor(&value);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_FALSE(descriptor->volumeUUID.has_value());
    EXPECT_EQ(descriptor->volumeName, "Disk");
    EXPECT_EQ(descriptor->bookmarkData, (MVValue::Data{1, 2}));
    EXPECT_EQ(descriptor->volumeRelativePath, "Music/a.flac");
    MVValue::Dictionary expected;
    expected["volumeName"] = MVValue("Disk");
    expected["bookmarkData"] = MVValue(MVValue::Data{1, 2});
    expected["volumeRelativePath"] = MVValue("Music/a.flac");
    // Writing the descriptor back gives only the three kept keys; the unset UUID adds no entry.
    EXPECT_EQ(descriptor->dictionaryValue(), MVValue(expected));

    // A relative path that could leave its volume is never kept.
    for (const char* unsafe : {"/etc/passwd", "../x", "a/../../b", "./a", "a/.", ".."}) {
        // The path is the only entry, so refusing it leaves no descriptor. "./a" and "a/." stay
        // inside the volume but are refused too, as is an absolute path.
        MVValue::Dictionary d;
        d["volumeRelativePath"] = MVValue(unsafe);
        const MVValue v(d);
        EXPECT_FALSE(MVNormalizedFileLocationDescriptor(&v).has_value()) << unsafe;
    }
    MVFileLocationDescriptor direct;
    direct.volumeName = "Disk";
    direct.volumeRelativePath = "../../etc/passwd";
    // A descriptor filled in by hand goes through the same check. The name is still usable, so the
    // descriptor survives and only its path is removed.
    EXPECT_FALSE(MVNormalizedFileLocationDescriptor(direct)->volumeRelativePath.has_value());
}

TEST_F(MVFileLocationTest, ComparableSignaturesMatchTheMetadataSignatureForm)
{
    const MVURL file = makeFile("a.wav", 5, 1);
    // The form is the size in bytes, a bar, and the seconds since 2001 with six decimals: 5 bytes
    // written one second after the epoch give "5|1.000000".
    EXPECT_EQ(MVFileLocationComparableSignatureForFileURL(file), "5|1.000000");
    const MVURL quarter = makeFile("b.wav", 1048576, 757382400, 250000000);
    EXPECT_EQ(MVFileLocationComparableSignatureForFileURL(quarter), "1048576|757382400.250000");
    const MVURL old = makeFile("c.wav", 0, -86400, 500000);
    // A time before 2001 is negative and its fraction counts towards zero: -86400 + 0.0005 =
    // -86399.9995.
    EXPECT_EQ(MVFileLocationComparableSignatureForFileURL(old), "0|-86399.999500");
    EXPECT_FALSE(MVFileLocationComparableSignatureForFileURL(url("missing.wav")).has_value());
    EXPECT_FALSE(
        MVFileLocationComparableSignatureForFileURL(MVURL::fileURLWithPath(m_root.string(), true)).has_value());
    // The largest 64-bit size must come out digit for digit, and 0.51 microseconds rounds up to
    // the last decimal place.
    EXPECT_EQ(
        MVFormatFileSizeAndModificationTime(18446744073709551615ull, 0.00000051), "18446744073709551615|0.000001");
    // The same text as the C library's "%llu|%.6f" (this program never changes LC_NUMERIC).
    for (const double time : {0.0, 0.0000005, 1e-7, 123456789.1234565, -0.25, 757382400.25, 1e15 + 0.5, 3.9999995}) {
        char expected[128];
        std::snprintf(expected, sizeof expected, "%llu|%.6f", 42ull, time);
        EXPECT_EQ(MVFormatFileSizeAndModificationTime(42, time), expected) << time;
    }

    // A stored metadata signature has a further field after the size and time. It is cut off so
    // that the rest can be compared with a signature read from a file; text without a bar is kept
    // whole once trimmed, and blank text gives nothing.
    EXPECT_EQ(MVFileLocationComparableSignatureForMetadataSignature("5|1.000000|audio-metadata-v8"), "5|1.000000");
    EXPECT_EQ(MVFileLocationComparableSignatureForMetadataSignature(" 5|1.000000\n"), "5|1.000000");
    EXPECT_EQ(MVFileLocationComparableSignatureForMetadataSignature("  whole \n"), "whole");
    EXPECT_FALSE(MVFileLocationComparableSignatureForMetadataSignature(" \n").has_value());
    EXPECT_FALSE(MVFileLocationComparableSignatureForMetadataSignature(std::nullopt).has_value());
}

TEST_F(MVFileLocationTest, ExistenceAndVolumesOfFiles)
{
    // The label differs from the folder's name, so the checks below can tell that "Backup" comes
    // from the volume and not from its mount point.
    mount({volume("Disk", "UUID-1", "Backup")});
    const MVURL file = makeFile("Disk/Music/a.wav", 5, 1);
    EXPECT_TRUE(MVFileURLExists(file));
    EXPECT_TRUE(MVFileURLExists(MVURL::fileURLWithPath((m_root / "Disk").string(), true)));
    EXPECT_FALSE(MVFileURLExists(url("Disk/none.wav")));
    EXPECT_FALSE(MVFileURLExists(std::nullopt));
    EXPECT_FALSE(MVFileURLExists(MVURL::URLWithString("https://example.com/a.wav")));

    EXPECT_EQ(MVFileLocationVolumeURLForFileURL(file)->path(), (m_root / "Disk").string());
    EXPECT_EQ(MVFileLocationVolumeUUIDForFileURL(file), "UUID-1");
    EXPECT_EQ(MVFileLocationVolumeNameForFileURL(file), "Backup");
    const std::optional<MVFileLocationDescriptor> descriptor = MVFileLocationDescriptorForFileURL(file);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(descriptor->volumeUUID, "UUID-1");
    EXPECT_EQ(descriptor->volumeName, "Backup");
    EXPECT_EQ(descriptor->volumeRelativePath, "Music/a.wav");
    EXPECT_FALSE(descriptor->bookmarkData.has_value()); // no bookmarks on this system

    // A volume without a label is named after its mount point; a symbolic link into the
    // volume is placed by the file it leads to.
    mount({volume("Stick", "", "")});
    const MVURL onStick = makeFile("Stick/b.wav", 1, 1);
    EXPECT_EQ(MVFileLocationVolumeNameForFileURL(onStick), "Stick");
    // The empty UUID in the table is reported as no value. Otherwise two volumes without a UUID
    // would seem to share one.
    EXPECT_FALSE(MVFileLocationVolumeUUIDForFileURL(onStick).has_value());
    // The link lies directly in the root, outside the volume, so only the resolved path can place
    // it there.
    fs::create_symlink(m_root / "Stick/b.wav", m_root / "link.wav");
    EXPECT_EQ(MVFileLocationDescriptorForFileURL(url("link.wav"))->volumeRelativePath, "b.wav");
    // Outside every volume: nothing to say.
    EXPECT_FALSE(MVFileLocationDescriptorForFileURL(makeFile("loose.wav", 1, 1)).has_value());
}

TEST_F(MVFileLocationTest, MergingPrefersWhatTheFileTellsNow)
{
    mount({volume("Disk", "UUID-NEW", "Disk")});
    const MVURL file = makeFile("Disk/Music/a.wav", 5, 1);
    // Every stored entry differs from what the mounted file tells, so each check below shows which
    // side won.
    MVFileLocationDescriptor stored;
    stored.bookmarkData = MVValue::Data{9};
    stored.volumeUUID = "UUID-OLD";
    stored.volumeName = "Old";
    stored.volumeRelativePath = "old/a.wav";
    std::optional<MVFileLocationDescriptor> merged = MVMergedFileLocationDescriptor(stored, file);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->volumeUUID, "UUID-NEW");
    EXPECT_EQ(merged->volumeName, "Disk");
    EXPECT_EQ(merged->volumeRelativePath, "Music/a.wav");
    EXPECT_EQ(merged->bookmarkData, MVValue::Data{9}); // no fresh bookmark replaces it

    // A file that is gone keeps the stored entries, except what its path tells as a legacy descriptor.
    merged = MVMergedFileLocationDescriptor(stored, MVURL::fileURLWithPath("/Volumes/Gone/Music/b.wav"));
    ASSERT_TRUE(merged.has_value());
    // The path supplies a name and a relative path but no UUID, so the stored UUID remains beside
    // the new name.
    EXPECT_EQ(merged->volumeUUID, "UUID-OLD");
    EXPECT_EQ(merged->volumeName, "Gone");
    EXPECT_EQ(merged->volumeRelativePath, "Music/b.wav");
    // This missing file's path names no volume either, so the stored descriptor comes back
    // unchanged.
    EXPECT_EQ(MVMergedFileLocationDescriptor(stored, url("gone.wav")), stored);
    EXPECT_FALSE(MVMergedFileLocationDescriptor(std::nullopt, std::nullopt).has_value());
}

TEST_F(MVFileLocationTest, ARefreshCacheGivesTheDescriptorsOfARefreshWithout)
{
    // Files reached many ways: plain, through a folder that is a symbolic link into another
    // volume, a file that is itself a link, missing, outside every volume, beside a nested
    // volume; each asked twice, so that the second answer comes from what the cache learnt.
    mount({volume("Disk", "UUID-1", "Disk"), volume("Disk/Inner", "UUID-2", "Inner"), volume("Stick", "", "")});
    makeFile("Disk/Music/a.wav", 1, 1);
    makeFile("Disk/Music/b.wav", 1, 1);
    makeFile("Disk/Inner/c.wav", 1, 1);
    makeFile("Stick/Album/d.wav", 1, 1);
    makeFile("loose/e.wav", 1, 1);
    // The files come first because makeFile creates the folders that these links point to and lie
    // in.
    fs::create_directory_symlink(m_root / "Stick/Album", m_root / "Disk/Music/Linked");
    fs::create_symlink(m_root / "Stick/Album/d.wav", m_root / "Disk/Music/link.wav");
    const std::vector<std::string> files
        = {"Disk/Music/a.wav", "Disk/Music/b.wav", "Disk/Inner/c.wav", "Disk/Music/Linked/d.wav", "Disk/Music/link.wav",
            "Disk/Music/gone.wav", "Gone/Music/x.wav", "loose/e.wav", "Stick/Album/d.wav"};
    MVFileLocationDescriptor stored;
    stored.volumeUUID = "UUID-OLD";
    stored.volumeRelativePath = "old/x.wav";
    // One cache serves both rounds. It is const here yet still learns from the calls, so later
    // answers can rest on earlier ones.
    const MVFileLocationRefreshCache cache;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& file : files) {
            for (const std::optional<MVFileLocationDescriptor>& given :
                {std::optional<MVFileLocationDescriptor>(), std::optional<MVFileLocationDescriptor>(stored)}) {
                // The call without a cache is the reference: a cache may save work but must not
                // change a descriptor, whether or not a stored one is merged in.
                EXPECT_EQ(MVMergedFileLocationDescriptor(given, url(file), &cache),
                    MVMergedFileLocationDescriptor(given, url(file)))
                    << file << " round " << round;
            }
        }
    }
    // Only a folder on the way is a link here, so the file's real path is the folder's real path
    // plus its name. For a file that is itself a link, or is missing, that sum would be wrong, and
    // the cache gives no answer.
    EXPECT_EQ(cache.resolvedPathOfExistingFile((m_root / "Disk/Music/Linked/d.wav").string()),
        (m_root / "Stick/Album/d.wav").string());
    EXPECT_FALSE(cache.resolvedPathOfExistingFile((m_root / "Disk/Music/link.wav").string()).has_value());
    EXPECT_FALSE(cache.resolvedPathOfExistingFile((m_root / "Disk/Music/gone.wav").string()).has_value());
}

TEST_F(MVFileLocationTest, MovedFileIsFoundOnItsVolumeAtANewMountPoint)
{
    // The volume "Disk" (UUID-A) was mounted at Disk and is now mounted at "Disk 1"; another
    // volume of the same name holds an equal copy but has another UUID.
    mount({volume("Other", "UUID-B", "Disk"), volume("Disk 1", "UUID-A", "Disk")});
    const MVURL moved = makeFile("Disk 1/Music/a.wav", 5, 1);
    // Same size and time, hence the same signature "5|1.000000": only the UUID tells the two
    // copies apart.
    makeFile("Other/Music/a.wav", 5, 1);
    // Nothing exists at the old path, so the answer has to come from the descriptor.
    const MVURL stored = url("Disk/Music/a.wav");
    MVFileLocationDescriptor descriptor;
    descriptor.volumeUUID = "UUID-A";
    descriptor.volumeName = "Disk";
    descriptor.volumeRelativePath = "Music/a.wav";
    const std::string signature = "5|1.000000|audio-metadata-v8";

    std::optional<MVURL> resolved = MVResolvedFileURLForStoredURL(stored, descriptor, signature);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->path(), moved.path());

    // Without the signature the UUID alone still decides.
    resolved = MVResolvedFileURLForStoredURL(stored, descriptor, std::nullopt);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->path(), moved.path());

    // Once the right volume is gone, the other one never supplies the file.
    mount({volume("Other", "UUID-B", "Disk")});
    EXPECT_FALSE(MVResolvedFileURLForStoredURL(stored, descriptor, signature).has_value());
}

TEST_F(MVFileLocationTest, TwoEqualCopiesOnSameNamedVolumesAreAmbiguous)
{
    // Without UUIDs the name is all that selects a volume, and it selects both.
    mount({volume("One", "", "Disk"), volume("Two", "", "Disk")});
    makeFile("One/Music/a.wav", 5, 1);
    makeFile("Two/Music/a.wav", 5, 1);
    MVFileLocationDescriptor descriptor;
    descriptor.volumeName = "Disk";
    descriptor.volumeRelativePath = "Music/a.wav";
    // Both copies give "5|1.000000", so nothing favours either one, and the lookup returns no file
    // rather than a guess.
    EXPECT_FALSE(
        MVResolvedFileURLForStoredURL(url("Gone/Music/a.wav"), descriptor, "5|1.000000|audio-metadata-v8").has_value());

    // A copy that differs from the signature drops out, and the other is found.
    makeFile("Two/Music/a.wav", 6, 1);
    const std::optional<MVURL> resolved
        = MVResolvedFileURLForStoredURL(url("Gone/Music/a.wav"), descriptor, "5|1.000000|audio-metadata-v8");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->path(), (m_root / "One/Music/a.wav").string());
}

TEST_F(MVFileLocationTest, StoredPathHoldingAnotherFileIsSkipped)
{
    // Both mounts carry the stored UUID, so the signature has to decide between them.
    mount({volume("Disk", "UUID-A", "Disk"), volume("Disk 2", "UUID-A", "Disk")});
    const MVURL stored = makeFile("Disk/Music/a.wav", 6, 1); // another file now lies here
    const MVURL moved = makeFile("Disk 2/Music/a.wav", 5, 1);
    MVFileLocationDescriptor descriptor;
    descriptor.volumeUUID = "UUID-A";
    descriptor.volumeName = "Disk";
    descriptor.volumeRelativePath = "Music/a.wav";
    // The file at the stored path reads "6|1.000000" and is passed over even though it exists; the
    // copy on "Disk 2" reads "5|1.000000" and is taken.
    const std::optional<MVURL> resolved
        = MVResolvedFileURLForStoredURL(stored, descriptor, "5|1.000000|audio-metadata-v8");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->path(), moved.path());
}

TEST_F(MVFileLocationTest, ResolutionOfStoredURLsThatStillWork)
{
    mount({volume("Disk", "UUID-A", "Disk")});
    const MVURL file = makeFile("Disk/Music/a.wav", 5, 1);
    // The stored URL matches: it is the answer, normalised.
    std::optional<MVURL> resolved = MVResolvedFileURLForStoredURL(
        MVURL::fileURLWithPath((m_root / "Disk/Music/../Music/a.wav").string()), std::nullopt, "5|1.000000|x");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->path(), file.path());
    // A file outside every volume with no descriptor at all resolves to itself.
    const MVURL loose = makeFile("loose.wav", 3, 2);
    EXPECT_EQ(MVResolvedFileURLForStoredURL(loose, std::nullopt, std::nullopt)->path(), loose.path());
    // A file whose signature cannot be read is never skipped for it: a folder at the stored path.
    const MVURL folder = MVURL::fileURLWithPath((m_root / "Disk/Music").string());
    EXPECT_EQ(MVResolvedFileURLForStoredURL(folder, std::nullopt, "1|2")->path(), folder.path());

    EXPECT_FALSE(MVResolvedFileURLForStoredURL(std::nullopt, std::nullopt, std::nullopt).has_value());
    EXPECT_FALSE(
        MVResolvedFileURLForStoredURL(MVURL::URLWithString("https://example.com/a.wav"), std::nullopt, std::nullopt)
            .has_value());
    // With no file at the path and no descriptor there is nowhere else to look.
    EXPECT_FALSE(MVResolvedFileURLForStoredURL(url("nothing.wav"), std::nullopt, std::nullopt).has_value());
}

TEST(MVFileLocation, ProtectedApplicationDataLocations)
{
    const std::string home = MVHomeDirectoryPath();
    const struct {
        std::string path;
        bool isProtected;
    } cases[] = {
        {home + "/Library/Containers/org.other.app/Data/Music/a.flac", true},
        {home + "/Library/Containers", true},
        {home + "/Library/Group Containers/group.x/a.flac", true},
        {home + "/Library/Containers/com.morvane.player/Data/a.flac", false},
        {home + "/Library/Containers/com.morvane.player.helper/a.flac", true},
        {home + "/Library/ContainersX/a.flac", false},
        {home + "/Music/a.flac", false},
        {home + "/Library/Containers/com.morvane.player/../org.other/a.flac", true},
    };
    // The rule covers the container folders themselves and what lies below them, except the
    // program's own container. Names are compared as whole components, so
    // com.morvane.player.helper is another program's and ContainersX is no container folder. The
    // last path starts in the own container but leaves it through "..", so it has to be normalised
    // before the exception applies.
    for (const auto& c : cases) {
        EXPECT_EQ(MVFileURLIsInProtectedAppDataLocation(MVURL::fileURLWithPath(c.path)), c.isProtected) << c.path;
    }
    EXPECT_FALSE(MVFileURLIsInProtectedAppDataLocation(std::nullopt));
    // The path looks like a container path, but only file URLs can be protected.
    EXPECT_FALSE(
        MVFileURLIsInProtectedAppDataLocation(MVURL::URLWithString("https://example.com/Library/Containers/x")));
}

TEST(MVMountedVolumes, MountInfoIsParsedAndSystemVolumesHidden)
{
    // The number of fields before the lone "-" varies (none, one or two here), so the type and the
    // source have to be found from the dash and not by a fixed position. A space in a mount point
    // is written as the octal escape \040, so My\040Disk reads "My Disk".
    const std::string text = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                             "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 28 8:17 / /media/me/My\\040Disk rw,nosuid shared:20 master:3 - vfat /dev/sdb1 rw\n"
                             "41 28 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                             "42 28 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
                             "garbage line\n";
    const std::vector<MVMountedVolume> volumes = MVParseMountInfo(text);
    // Six lines go in and the garbage line is skipped without ending the parse.
    ASSERT_EQ(volumes.size(), 5u);
    EXPECT_TRUE(volumes[0].hidden);
    EXPECT_EQ(volumes[1].mountPoint, "/");
    EXPECT_EQ(volumes[1].source, "/dev/sda1");
    EXPECT_FALSE(volumes[1].hidden);
    EXPECT_EQ(volumes[2].mountPoint, "/media/me/My Disk");
    EXPECT_EQ(volumes[2].fileSystemType, "vfat");
    // This volume and /boot/efi are both vfat, yet only the latter is hidden, so the file system
    // type alone does not decide.
    EXPECT_FALSE(volumes[2].hidden);
    EXPECT_TRUE(volumes[3].hidden);
    EXPECT_TRUE(volumes[4].hidden);

    // The deepest mount point that holds the path wins. "My Disk2" merely begins with the same
    // text as "My Disk" and falls back to "/", and hidden volumes such as /proc are still found.
    EXPECT_EQ(MVMountedVolumeForPath(volumes, "/media/me/My Disk/a.flac")->mountPoint, "/media/me/My Disk");
    EXPECT_EQ(MVMountedVolumeForPath(volumes, "/media/me/My Disk2/a.flac")->mountPoint, "/");
    EXPECT_EQ(MVMountedVolumeForPath(volumes, "/proc")->mountPoint, "/proc");

    // The system's own table always has a volume for the root folder.
    const std::vector<MVMountedVolume> system = MVCurrentMountedVolumeSource()->mountedVolumes();
    ASSERT_FALSE(system.empty());
    EXPECT_TRUE(MVMountedVolumeForPath(system, "/").has_value());
}
