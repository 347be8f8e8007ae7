/*
 * Checks where the program puts its data, cache and library folders, how it creates and tags them,
 * and how a folder under the older name is moved or merged into the new one. Tests of environment
 * variables start this same executable again with one disabled test selected; that child prints
 * "folder:name=path" lines, which the parent parses into a map and compares with the expected
 * paths. The remaining tests call the functions directly on temporary folders, because those
 * functions take their URLs or variable name as arguments. Checks of the disk follow the child's
 * exit, so they see its finished work.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "foundation/MVAppDirectories.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Set to empty in every child, so that a value present where the tests are run does not decide a
// result. A new folder variable belongs here too, or the default-path tests depend on the caller's
// environment.
const char* const kFolderVariables[] = {"MORVANE_APP_SUPPORT_DIR", "MORVANE_CACHE_DIR", "MORVANE_MANAGED_LIBRARY_DIR",
    "MORVANE_MANAGED_PLAYLISTS_DIR", "MORVANE_APPEARANCE_PRESETS_DIR", "MORVANE_SHORTCUT_PRESETS_DIR"};

// The folders are resolved once per process, so every environment is tried in a child
// process of this test program that runs the disabled test below and prints what it resolved.
std::map<std::string, std::string> resolveFoldersInChild(const fs::path& home,
    const std::vector<std::string>& environment, const std::string& scenario = "DISABLED_PrintFolders")
{
    // Every base folder lies under the temporary home, so a child that is given no other values
    // resolves all six folders inside it and leaves the real user's folders alone.
    std::vector<std::string> childEnvironment = {
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_MUSIC_DIR=" + (home / "Music").string(),
    };
    for (const char* variable : kFolderVariables) {
        childEnvironment.push_back(std::string(variable) + "="); // empty counts as unset
    }
    // The test's own entries come last because a name can then occur twice, as with
    // "MORVANE_CACHE_DIR=" followed by "MORVANE_CACHE_DIR=~/x"; the expectations rely on the later
    // one taking effect.
    childEnvironment.insert(childEnvironment.end(), environment.begin(), environment.end());
    // GoogleTest passes over names that begin with DISABLED_ unless the second flag is given;
    // without it the child would print no folder lines. The filter keeps the child to one
    // scenario, so that no other test resolves the folders first.
    const MVTest::ProcessResult result
        = MVTest::runProcess({MVTest::currentExecutablePath().string(),
                                 "--gtest_filter=MVAppDirectoriesChild." + scenario, "--gtest_also_run_disabled_tests"},
            childEnvironment);
    // Expectations that fail inside the child reach the parent only through its exit status, so
    // its whole output is attached to the message.
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
    std::map<std::string, std::string> folders;
    std::istringstream lines(result.standardOutput);
    std::string line;
    while (std::getline(lines, line)) {
        // GoogleTest's progress lines share the child's standard output; the prefix separates the
        // answers from them.
        if (line.rfind("folder:", 0) == 0) {
            // The first equals sign ends the name, so a path may contain others. In
            // "folder:caches=/cache/home/Morvane" it is at index 13: the 6 characters from index 7
            // give "caches", and the path starts at 14.
            const size_t equals = line.find('=');
            folders[line.substr(7, equals - 7)] = line.substr(equals + 1);
        }
    }
    // Both child scenarios print six names. Without this check a missing line would show up later
    // only as an empty string, since the tests mostly read the map with operator[], which adds
    // absent keys. A new folder has to be added to both scenarios and to this count.
    EXPECT_EQ(folders.size(), 6u) << result.standardOutput;
    return folders;
}

// Gives paths relative to the root, folders and hidden files included, such as "c" and
// "c/moved.txt". Links to folders are listed but not entered. Only names are compared, so a change
// of content or of type needs a check of its own.
std::vector<std::string> listTree(const fs::path& root)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries.push_back(fs::relative(entry.path(), root).string());
    }
    // Directory iteration has no defined order; sorting lets the lists be compared with literal
    // ones.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A rename within one file system keeps the inode number, while a copy gets a new one, which is
// how the tests tell the two apart. When stat fails the expectation is recorded and 0 is returned,
// as the structure starts zeroed.
ino_t inodeOf(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// Backup tools skip a folder that holds a cache-directory tag.
bool taggedAsCache(const fs::path& folder)
{
    // The status of the entry itself is taken, so even a dangling link of that name counts as a
    // tag. With the error code, a missing folder answers false and does not throw.
    std::error_code error;
    return fs::exists(fs::symlink_status(folder / "CACHEDIR.TAG", error));
}

} // namespace

TEST(MVAppDirectoriesChild, DISABLED_PrintFolders)
{
    // The words between "folder:" and "=" are the map keys the parent's tests look up, so renaming
    // one here means renaming it there.
    std::cout << "folder:appSupport=" << MVAppApplicationSupportDirectoryURL().path() << "\n"
              << "folder:caches=" << MVAppCachesDirectoryURL().path() << "\n"
              << "folder:root=" << MVManagedLibraryRootDirectoryURL().path() << "\n"
              << "folder:playlists=" << MVManagedPlaylistsDirectoryURL().path() << "\n"
              << "folder:appearance=" << MVAppearancePresetsDirectoryURL().path() << "\n"
              << "folder:shortcuts=" << MVShortcutPresetsDirectoryURL().path() << "\n";
    // Every answer is fixed for the life of the process and marked as a folder.
    EXPECT_EQ(MVAppCachesDirectoryURL(), MVAppCachesDirectoryURL());
    // The printed path carries no trailing slash, so the parent cannot see the folder mark; it has
    // to be checked here in the child.
    EXPECT_TRUE(MVManagedPlaylistsDirectoryURL().hasDirectoryPath());
}

// Needs a fresh process: the race exists only while no folder has been resolved yet, so nothing
// may ask for one before the threads start.
TEST(MVAppDirectoriesChild, DISABLED_ConcurrentFirstCalls)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<std::string> answers(8);
    for (size_t i = 0; i < answers.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run; the vector is shared by reference.
        threads.emplace_back([&, i] {
            answers[i] = MVAppCachesDirectoryURL().path() + "|" + MVAppApplicationSupportDirectoryURL().path() + "|"
                + MVShortcutPresetsDirectoryURL().path();
        });
    }
    // All threads must have ended before their answers are read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& answer : answers) {
        EXPECT_EQ(answer, answers.front());
    }
    // Printed after the join, from one thread, so that the lines stay whole for the parent's
    // parser.
    std::cout << "folder:appSupport=" << MVAppApplicationSupportDirectoryURL().path() << "\n"
              << "folder:caches=" << MVAppCachesDirectoryURL().path() << "\n"
              << "folder:root=" << MVManagedLibraryRootDirectoryURL().path() << "\n"
              << "folder:playlists=" << MVManagedPlaylistsDirectoryURL().path() << "\n"
              << "folder:appearance=" << MVAppearancePresetsDirectoryURL().path() << "\n"
              << "folder:shortcuts=" << MVShortcutPresetsDirectoryURL().path() << "\n";
}

TEST(MVAppDirectoriesConcurrency, ConcurrentFirstCallsMergeTheLegacyFolderOnce)
{
    const fs::path home = MVTest::makeTemporaryDirectory("folders-home");
    fs::create_directories(home / ".cache/Morvane Player/WaveformCache");
    // The new folder exists beside the old one, so this is the merge case, unlike the test below
    // in which the legacy folder stands alone.
    fs::create_directories(home / ".cache/Morvane");
    MVTest::writeFileText(home / ".cache/Morvane Player/WaveformCache/a.bin", "a");
    const auto folders = resolveFoldersInChild(home, {}, "DISABLED_ConcurrentFirstCalls");
    EXPECT_EQ(folders.at("caches"), (home / ".cache/Morvane").string());
    EXPECT_TRUE(fs::exists(home / ".cache/Morvane/WaveformCache/a.bin"));
    EXPECT_FALSE(fs::exists(home / ".cache/Morvane Player"));
}

TEST(MVAppDirectories, OnlyManagedPlaylistsVariablePlacesRootAndPresetsBesideIt)
{
    const fs::path home = MVTest::makeTemporaryDirectory("folders-home");
    // The root is taken as the parent of the playlists folder, "/a/b" for "/a/b/lists", and both
    // preset folders follow from that root.
    auto folders = resolveFoldersInChild(home, {"MORVANE_MANAGED_PLAYLISTS_DIR=/a/b/lists"});
    EXPECT_EQ(folders["playlists"], "/a/b/lists");
    EXPECT_EQ(folders["root"], "/a/b");
    EXPECT_EQ(folders["appearance"], "/a/b/Appearance Presets");
    EXPECT_EQ(folders["shortcuts"], "/a/b/Shortcut Presets");

    // The library variable is ignored while the playlists variable is set.
    folders
        = resolveFoldersInChild(home, {"MORVANE_MANAGED_PLAYLISTS_DIR=/a/b/lists", "MORVANE_MANAGED_LIBRARY_DIR=/z"});
    EXPECT_EQ(folders["root"], "/a/b");

    // A folder's own variable wins over the place derived from the root: the shortcuts go to "/k",
    // while the appearance presets stay under "/z/lib".
    folders = resolveFoldersInChild(home, {"MORVANE_MANAGED_LIBRARY_DIR=/z/lib", "MORVANE_SHORTCUT_PRESETS_DIR=/k"});
    EXPECT_EQ(folders["root"], "/z/lib");
    EXPECT_EQ(folders["playlists"], "/z/lib/Playlists");
    EXPECT_EQ(folders["appearance"], "/z/lib/Appearance Presets");
    EXPECT_EQ(folders["shortcuts"], "/k");
}

TEST(MVAppDirectories, CacheVariableEmptyMeansDefaultAndTildeMeansHome)
{
    const fs::path home = MVTest::makeTemporaryDirectory("folders-home");
    // In the fourth case "." is dropped, the double slash becomes one, ".." takes "v" away and the
    // final slash goes, which leaves "/t/u/w". The relative case expects the parent's current
    // folder, so it relies on the child starting in the same one.
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"", (home / ".cache/Morvane").string()},
        {"~/x", (home / "x").string()},
        {"~", home.string()},
        {"/t/./u//v/../w/", "/t/u/w"},
        {"rel/dir", (fs::current_path() / "rel/dir").string()},
    };
    for (const auto& testCase : cases) {
        auto folders = resolveFoldersInChild(home, {"MORVANE_CACHE_DIR=" + testCase.value});
        EXPECT_EQ(folders["caches"], testCase.expected) << "MORVANE_CACHE_DIR=" << testCase.value;
    }
}

TEST(MVAppDirectories, DefaultsFollowTheXDGBaseDirectories)
{
    const fs::path home = MVTest::makeTemporaryDirectory("folders-home");
    // The music folder is not overridden here, so the library root comes from the helper's
    // XDG_MUSIC_DIR, the Music folder in the temporary home.
    auto folders = resolveFoldersInChild(home, {"XDG_DATA_HOME=/data/home", "XDG_CACHE_HOME=/cache/home"});
    EXPECT_EQ(folders["appSupport"], "/data/home/Morvane");
    EXPECT_EQ(folders["caches"], "/cache/home/Morvane");
    EXPECT_EQ(folders["root"], (home / "Music/Morvane").string());
    EXPECT_EQ(folders["playlists"], (home / "Music/Morvane/Playlists").string());

    // Empty or relative XDG values are ignored; the music folder comes from user-dirs.dirs.
    fs::create_directories(home / ".config");
    // Found through the XDG_CONFIG_HOME the helper sets. The music entry comes after a comment and
    // another folder's entry, and its quotes and $HOME must be resolved to give the Tunes folder.
    MVTest::writeFileText(home / ".config/user-dirs.dirs",
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    // XDG_MUSIC_DIR has to be emptied explicitly, because the helper sets it and the entry in the
    // file would then not be what is tested.
    folders = resolveFoldersInChild(home, {"XDG_DATA_HOME=", "XDG_CACHE_HOME=relative", "XDG_MUSIC_DIR="});
    EXPECT_EQ(folders["appSupport"], (home / ".local/share/Morvane").string());
    EXPECT_EQ(folders["caches"], (home / ".cache/Morvane").string());
    EXPECT_EQ(folders["root"], (home / "Tunes/Morvane").string());
}

TEST(MVAppDirectories, ResolvingCreatesNothing)
{
    const fs::path home = MVTest::makeTemporaryDirectory("folders-home");
    // The returned map is not needed; the helper still checks that the child succeeded and printed
    // all six folders.
    resolveFoldersInChild(home, {});
    EXPECT_TRUE(listTree(home).empty()) << "the home folder gained entries";
}

TEST(MVAppDirectories, LegacyFolderAloneIsMovedInOneStepAndCachesAreTagged)
{
    const fs::path home = MVTest::makeTemporaryDirectory("folders-home");
    const fs::path legacySupport = home / ".local/share/Morvane Player";
    const fs::path legacyCaches = home / ".cache/Morvane Player";
    fs::create_directories(legacySupport / "sub");
    fs::create_directories(legacyCaches);
    MVTest::writeFileText(legacySupport / "playlists.plist", "lists");
    MVTest::writeFileText(legacySupport / ".hidden", "secret");
    MVTest::writeFileText(legacyCaches / "waveform.bin", "wave");
    // Read before the child starts, since the old paths are gone afterwards.
    const ino_t supportInode = inodeOf(legacySupport);
    const ino_t fileInode = inodeOf(legacySupport / "playlists.plist");

    auto folders = resolveFoldersInChild(home, {});
    const fs::path support = home / ".local/share/Morvane";
    const fs::path caches = home / ".cache/Morvane";
    EXPECT_EQ(folders["appSupport"], support.string());
    EXPECT_EQ(folders["caches"], caches.string());
    EXPECT_FALSE(fs::exists(legacySupport));
    EXPECT_FALSE(fs::exists(legacyCaches));
    // Moved, not copied.
    EXPECT_EQ(inodeOf(support), supportInode);
    // The folder and the file in it both keep their inode: the folder was renamed as a whole, not
    // created anew and filled entry by entry.
    EXPECT_EQ(inodeOf(support / "playlists.plist"), fileInode);
    EXPECT_TRUE(fs::exists(support / ".hidden"));
    EXPECT_TRUE(fs::exists(support / "sub"));
    EXPECT_TRUE(taggedAsCache(caches));
    // The application data must stay untagged, or backups would leave out the user's playlists.
    EXPECT_FALSE(taggedAsCache(support));
}

TEST(MVAppDirectories, FileInTheWayOfAppDataFolderLeavesLegacyFolderInUse)
{
    const fs::path home = MVTest::makeTemporaryDirectory("folders-home");
    const fs::path legacy = home / ".local/share/Morvane Player";
    fs::create_directories(legacy);
    MVTest::writeFileText(legacy / "playlists.plist", "lists");
    MVTest::writeFileText(home / ".local/share/Morvane", "a file, not a folder");
    // Taken once both the legacy folder and the obstructing file exist, so the later comparison
    // covers the two of them.
    const std::vector<std::string> before = listTree(home);

    auto folders = resolveFoldersInChild(home, {});
    // Falling back to the legacy path keeps the playlists reachable although the new name is
    // taken.
    EXPECT_EQ(folders["appSupport"], legacy.string());
    EXPECT_EQ(listTree(home), before);
    // The listing holds names only, so it would not notice the file being replaced by a folder.
    EXPECT_TRUE(fs::is_regular_file(home / ".local/share/Morvane"));
}

// Runs in this process, without a child: the function reads the variable on each call, so one test
// can go through several values. The variable is unset at the end to keep it from later tests.
TEST(MVAppDirectories, EnvironmentVariableValues)
{
    const std::string home = MVHomeDirectoryPath();
    ::setenv("MORVANE_TEST_FOLDER", "", 1);
    EXPECT_FALSE(MVResolvedEnvironmentDirectoryURL("MORVANE_TEST_FOLDER").has_value());
    ::unsetenv("MORVANE_TEST_FOLDER");
    EXPECT_FALSE(MVResolvedEnvironmentDirectoryURL("MORVANE_TEST_FOLDER").has_value());
    ::setenv("MORVANE_TEST_FOLDER", "/music/\xC3\x28", 1); // not UTF-8
    // The byte C3 opens a two-byte sequence and must be followed by a byte from 80 to BF; 28 is an
    // ordinary "(", so the whole value is refused.
    EXPECT_FALSE(MVResolvedEnvironmentDirectoryURL("MORVANE_TEST_FOLDER").has_value());
    ::setenv("MORVANE_TEST_FOLDER", "/m\xC3\xBCsik//a/", 1);
    std::optional<MVURL> url = MVResolvedEnvironmentDirectoryURL("MORVANE_TEST_FOLDER");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->path(), "/m\xC3\xBCsik/a");
    EXPECT_TRUE(url->hasDirectoryPath());
    // The path is plain UTF-8 without a final slash, while the URL text percent-encodes the two
    // bytes of "ü" as %C3%BC and ends in a slash because it names a folder.
    EXPECT_EQ(url->absoluteString(), "file:///m%C3%BCsik/a/");
    ::setenv("MORVANE_TEST_FOLDER", "~/a/../b", 1);
    EXPECT_EQ(MVResolvedEnvironmentDirectoryURL("MORVANE_TEST_FOLDER")->path(), home + "/b");
    ::setenv("MORVANE_TEST_FOLDER", "~root/x", 1);
    // The "~name" form means that user's home in the password database, so the expected value is
    // looked up there and not assumed to be "/root".
    const passwd* rootEntry = ::getpwnam("root");
    ASSERT_NE(rootEntry, nullptr);
    EXPECT_EQ(MVResolvedEnvironmentDirectoryURL("MORVANE_TEST_FOLDER")->path(),
        MVStandardizedPath(std::string(rootEntry->pw_dir) + "/x"));
    ::unsetenv("MORVANE_TEST_FOLDER");
}

TEST(MVAppDirectories, EnsureDirectoryReportsThePartsErrors)
{
    MVError error;
    EXPECT_FALSE(MVEnsureDirectoryExistsAtURL(std::nullopt, false, &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    // 22 is EINVAL on Linux.
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "目录路径无效。");
    EXPECT_FALSE(MVEnsureDirectoryExistsAtURL(std::nullopt, false)); // no slot: nothing reported

    const fs::path root = MVTest::makeTemporaryDirectory("ensure");
    MVTest::writeFileText(root / "file", "x");
    // Reset before the next call, so that values left from the previous failure cannot satisfy the
    // checks.
    error = MVError();
    EXPECT_FALSE(MVEnsureDirectoryExistsAtURL(MVURL::fileURLWithPath((root / "file").string(), true), false, &error));
    EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
    EXPECT_EQ(error.code, 516);
    EXPECT_EQ(error.localizedDescription, "目标路径已存在且不是目录。");
    ASSERT_EQ(error.userInfo.count("NSFilePath"), 1u);
    EXPECT_EQ(error.userInfo.at("NSFilePath").stringValue(), (root / "file").string());

    // Below a file: the system's error.
    error = MVError();
    // The parent is a regular file, so the system refuses with ENOTDIR, and that code is passed on
    // in the POSIX domain. A file at the target itself is reported in the Cocoa domain instead.
    EXPECT_FALSE(
        MVEnsureDirectoryExistsAtURL(MVURL::fileURLWithPath((root / "file/sub").string(), true), false, &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code, ENOTDIR);

    // None of the three levels exists yet; one call has to create them all.
    const MVURL deep = MVURL::fileURLWithPath((root / "a/b/c").string(), true);
    EXPECT_TRUE(MVEnsureDirectoryExistsAtURL(deep, false, &error));
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    EXPECT_FALSE(taggedAsCache(root / "a/b/c"));
    // An existing folder is tagged when asked, and stays tagged on the next call.
    EXPECT_TRUE(MVEnsureDirectoryExistsAtURL(deep, true, &error));
    EXPECT_TRUE(taggedAsCache(root / "a/b/c"));
    // The signature line is 43 characters long, 11 for "Signature: " and 32 hexadecimal digits, so
    // the file must hold more than that line alone.
    EXPECT_EQ(MVTest::readFileBytes(root / "a/b/c/CACHEDIR.TAG").size() > 43, true);
    EXPECT_TRUE(MVEnsureDirectoryExistsAtURL(deep, true, &error));
    // Tagging twice leaves exactly one entry, with no temporary file beside it.
    EXPECT_EQ(listTree(root / "a/b/c"), std::vector<std::string>{"CACHEDIR.TAG"});

    // A symbolic link to a folder counts as a folder.
    fs::create_directory_symlink(root / "a", root / "link");
    EXPECT_TRUE(MVDirectoryExistsAtURL(MVURL::fileURLWithPath((root / "link").string())));
    EXPECT_TRUE(MVEnsureDirectoryExistsAtURL(MVURL::fileURLWithPath((root / "link").string(), true), false, &error));
    EXPECT_FALSE(MVDirectoryExistsAtURL(std::nullopt));
    EXPECT_FALSE(MVDirectoryExistsAtURL(MVURL::fileURLWithPath((root / "file").string())));
}

// Covers each kind of meeting: a.plist differs on the two sides, b.plist and .hidden exist only in
// the legacy folder, c is a folder on both sides with one identical and one new file, and d is a
// file on one side and a folder on the other.
TEST(MVAppDirectories, LegacyMergeKeepsEveryUserFile)
{
    const fs::path root = MVTest::makeTemporaryDirectory("merge");
    const fs::path preferred = root / "Morvane";
    const fs::path legacy = root / "Morvane Player";
    fs::create_directories(preferred / "c");
    fs::create_directories(legacy / "c");
    fs::create_directories(legacy / "d/inner");
    MVTest::writeFileText(preferred / "a.plist", "new a");
    MVTest::writeFileText(legacy / "a.plist", "old a");
    MVTest::writeFileText(legacy / "b.plist", "old b");
    MVTest::writeFileText(legacy / ".hidden", "hidden");
    MVTest::writeFileText(preferred / "c/same.txt", "same");
    MVTest::writeFileText(legacy / "c/same.txt", "same");
    MVTest::writeFileText(legacy / "c/moved.txt", "moved");
    MVTest::writeFileText(preferred / "d", "a file where the legacy side has a folder");
    MVTest::writeFileText(legacy / "d/inner/keep.txt", "keep");

    MVError error;
    const std::optional<MVURL> answer = MVResolveDirectoryURLByMergingLegacyDirectory(
        MVURL::fileURLWithPath(preferred.string(), true), MVURL::fileURLWithPath(legacy.string(), true), false, &error);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->path(), preferred.string());

    // "d" has no entries below it, which shows that the preferred side's file was not replaced by
    // the legacy folder.
    EXPECT_EQ(listTree(preferred),
        (std::vector<std::string>{".hidden", "a.plist", "b.plist", "c", "c/moved.txt", "c/same.txt", "d"}));
    EXPECT_EQ(MVTest::readFileBytes(preferred / "a.plist"), MVTest::readFileBytes(root / "Morvane/a.plist"));
    // The clashing items stay in the legacy folder, which stays in place; the identical copy
    // and the moved items are gone from it.
    EXPECT_EQ(listTree(legacy), (std::vector<std::string>{"a.plist", "d", "d/inner", "d/inner/keep.txt"}));
    std::vector<uint8_t> oldA = MVTest::readFileBytes(legacy / "a.plist");
    EXPECT_EQ(std::string(oldA.begin(), oldA.end()), "old a");
    // A clash is reported even though a folder was answered, so a caller cannot take a returned
    // URL to mean that nothing was left behind.
    EXPECT_EQ(error.code, 516);

    // Once the clashes are gone, the next merge empties and removes the legacy folder.
    fs::remove(legacy / "a.plist");
    fs::remove(preferred / "d");
    // Takes the source first and the destination second, the reverse of the resolving function,
    // whose first argument is the preferred folder.
    EXPECT_TRUE(MVMergeDirectoryContents(
        MVURL::fileURLWithPath(legacy.string(), true), MVURL::fileURLWithPath(preferred.string(), true)));
    EXPECT_TRUE(fs::exists(preferred / "d/inner/keep.txt"));
    // Resolving again, now without clashes, must still answer the preferred folder; the legacy
    // folder's absence is checked only after this call.
    EXPECT_EQ(MVResolveDirectoryURLByMergingLegacyDirectory(MVURL::fileURLWithPath(preferred.string(), true),
                  MVURL::fileURLWithPath(legacy.string(), true), false)
                  ->path(),
        preferred.string());
    EXPECT_FALSE(fs::exists(legacy));
}

TEST(MVAppDirectories, LegacyMergeWithoutClashesRemovesTheLegacyFolder)
{
    const fs::path root = MVTest::makeTemporaryDirectory("merge");
    const fs::path preferred = root / "Morvane";
    const fs::path legacy = root / "Morvane Player";
    fs::create_directories(preferred);
    fs::create_directories(legacy / "WaveformCache");
    MVTest::writeFileText(legacy / ".state", "hidden");
    MVTest::writeFileText(legacy / "WaveformCache/x.bin", "x");
    // Both sides hold the same tag, byte for byte. Identical files are no clash, so the legacy
    // copy is dropped; otherwise a tagged legacy cache could never be removed.
    MVTest::writeFileText(preferred / "CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    MVTest::writeFileText(legacy / "CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");

    const std::optional<MVURL> answer = MVResolveDirectoryURLByMergingLegacyDirectory(
        MVURL::fileURLWithPath(preferred.string(), true), MVURL::fileURLWithPath(legacy.string(), true), true);
    EXPECT_EQ(answer->path(), preferred.string());
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(listTree(preferred),
        (std::vector<std::string>{".state", "CACHEDIR.TAG", "WaveformCache", "WaveformCache/x.bin"}));
}

TEST(MVAppDirectories, LegacyMergeEdgeCases)
{
    const fs::path root = MVTest::makeTemporaryDirectory("merge");
    // So far these are only names: neither folder exists on disk until the second half of the
    // test, and the empty listing below depends on that.
    const MVURL preferred = MVURL::fileURLWithPath((root / "new").string(), true);
    const MVURL legacy = MVURL::fileURLWithPath((root / "old").string(), true);
    // No preferred folder: the legacy folder (or none) is answered, nothing is touched.
    EXPECT_EQ(MVResolveDirectoryURLByMergingLegacyDirectory(std::nullopt, legacy, false)->path(), legacy.path());
    EXPECT_FALSE(MVResolveDirectoryURLByMergingLegacyDirectory(std::nullopt, std::nullopt, false).has_value());
    // No legacy folder on disk: the preferred folder is answered and not created.
    EXPECT_EQ(MVResolveDirectoryURLByMergingLegacyDirectory(preferred, legacy, true)->path(), preferred.path());
    EXPECT_EQ(MVResolveDirectoryURLByMergingLegacyDirectory(preferred, std::nullopt, true)->path(), preferred.path());
    // Two of the calls above asked for a cache tag; even so, no folder was created to hold one.
    EXPECT_TRUE(listTree(root).empty());

    // A file in the way of the preferred folder: code 516, the legacy folder is answered untouched.
    MVTest::writeFileText(root / "new", "file");
    fs::create_directories(root / "old");
    MVTest::writeFileText(root / "old/keep", "keep");
    MVError error;
    // The answer falls back to the legacy folder, as in the child test with a file in the way, and
    // the error is filled in as well.
    EXPECT_EQ(MVResolveDirectoryURLByMergingLegacyDirectory(preferred, legacy, false, &error)->path(), legacy.path());
    EXPECT_EQ(error.code, 516);
    EXPECT_EQ(listTree(root / "old"), std::vector<std::string>{"keep"});
}
