// The desktop program started on hostile stored files: the built `morvane` under Xvfb (with
// openbox) on the null sound device, with a private home, data, configuration and runtime folder.
// With its preferences file nested 200,000 arrays deep it starts, shows its window and has set the
// file aside byte-identical; with a FIFO where its current shortcuts belong it starts all the same;
// handed a shortcut preset nested 150,000 deep and a FIFO named as a theme by a second launch, it
// refuses both and keeps running. With a managed folder whose hidden manifest is nested 200,000
// deep and a playlist file whose tracks hold values of the wrong kind, it starts, sets the manifest
// aside byte-identical and writes a new one, and copies the playlist file aside byte-identical
// while it keeps every track. Each time SIGTERM ends it within 3 s. Serial: the deadlines are
// wall-clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/MVPlist.h"
#include "support/MVHostileFiles.h"
#include "support/MVTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path kProgram = fs::path(MORVANE_BINARY_DIR) / "morvane";

bool waitUntil(const std::function<bool()>& predicate, int milliseconds)
{
    return MVTest::waitUntil(predicate, milliseconds / 1000.0);
}

struct Program {
    Program()
    {
        folder = MVTest::makeTemporaryDirectory("morvane-damaged-store");
        for (const char* name :
            {"runtime", "config/morvane", "data/morvane", "cache", "home", "shortcuts", "managed"}) {
            fs::create_directories(folder / name);
        }
        ::chmod((folder / "runtime").c_str(), 0700);
    }
    ~Program()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    fs::path preferences() const { return folder / "config" / "morvane" / "standard.plist"; }
    fs::path currentShortcuts() const { return folder / "shortcuts" / "Current.morvanekeys"; }
    fs::path playlists() const { return folder / "data" / "morvane" / "playlists.plist"; }
    fs::path managed() const { return folder / "managed"; }

    std::vector<std::string> environment() const
    {
        std::vector<std::string> entries{"HOME=" + (folder / "home").string(),
            "XDG_RUNTIME_DIR=" + (folder / "runtime").string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
            "XDG_DATA_HOME=" + (folder / "data").string(), "XDG_CACHE_HOME=" + (folder / "cache").string(),
            "MORVANE_APP_SUPPORT_DIR=" + (folder / "data" / "morvane").string(),
            "MORVANE_SHORTCUT_PRESETS_DIR=" + (folder / "shortcuts").string(),
            "MORVANE_MANAGED_PLAYLISTS_DIR=" + (folder / "managed").string(), "MORVANE_AUDIO_BACKEND=null",
            "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0"};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry(*variable);
            const std::string name = entry.substr(0, entry.find('='));
            if (std::none_of(entries.begin(), entries.end(),
                    [&](const std::string& own) { return own.compare(0, name.size() + 1, name + "=") == 0; })) {
                entries.push_back(entry);
            }
        }
        return entries;
    }

    // Starts the program, or with `arguments` a second launch that hands them over; its process id.
    pid_t spawn(const std::vector<std::string>& arguments = {}) const
    {
        std::vector<std::string> argv{kProgram.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& argument : argv) {
            args.push_back(argument.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> env = environment();
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const std::string errors = (folder / "errors.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        pid_t child = -1;
        if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            child = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    void start() { pid = spawn(); }

    size_t visibleWindowCount() const
    {
        const MVTest::ProcessResult search
            = MVTest::runProcess({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        return size_t(std::count(search.standardOutput.begin(), search.standardOutput.end(), '\n'));
    }

    // True once the program shows a window; false when it ended or showed none in time.
    bool showsWindow()
    {
        return waitUntil(
                   [&] {
                       if (::waitpid(pid, &status, WNOHANG) == pid) {
                           exited = true;
                       }
                       const MVTest::ProcessResult search
                           = MVTest::runProcess({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
                       return exited || (search.exitCode == 0 && !search.standardOutput.empty());
                   },
                   60000)
            && !exited;
    }

    // SIGTERM; the seconds until the program ended, or nothing when it had not after `milliseconds`.
    std::optional<double> terminate(int milliseconds)
    {
        const auto start = Clock::now();
        ::kill(pid, SIGTERM);
        if (waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, milliseconds)) {
            exited = true;
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
        return std::nullopt;
    }

    std::string outcome() const
    {
        if (!exited) {
            return "is still running";
        }
        return WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                   : "ended with status " + std::to_string(WEXITSTATUS(status));
    }

    fs::path folder;
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

bool canRun()
{
    return MVTest::haveProgram("Xvfb") && MVTest::haveProgram("openbox") && MVTest::haveProgram("xdotool");
}

// The files of the folder whose name begins with `prefix`, other than `except`.
std::vector<fs::path> filesBeginningWith(const fs::path& folder, const std::string& prefix, const fs::path& except)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path() != except && entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

} // namespace

TEST(MVDamagedStoreProgram, StartsWithDeepPreferencesAndAFIFOForShortcuts)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVDamagedStoreProgram.DISABLED_DeepPreferencesOnX11"));
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVDamagedStoreProgram.DISABLED_ShortcutsFIFOOnX11"));
}

TEST(MVDamagedStoreProgram, KeepsRunningWhenHandedADeepShortcutPresetAndAFIFOTheme)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVDamagedStoreProgram.DISABLED_HandedOverPresetsOnX11"));
}

TEST(MVDamagedStoreProgram, StartsWithADeepManifestAndWrongTypedTracks)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfbWithWindowManager(
        "MVDamagedStoreProgram.DISABLED_DeepManifestAndWrongTypedTracksOnX11"));
}

TEST(MVDamagedStoreProgram, DISABLED_DeepManifestAndWrongTypedTracksOnX11)
{
    Program program;
    const fs::path mix = program.managed() / "Mix";
    fs::create_directories(mix);
    MVTest::writeWavFile(mix / "a.wav", std::vector<float>(800, 0.1f), 1, 8000, false);
    const std::string deep = MVTest::deeplyNestedXMLPropertyList(200000);
    const fs::path manifest = mix / ".morvane-playlist.plist";
    MVTest::writeFileText(manifest, deep);
    // A playlist whose tracks hold a number for a path (the original path still names the file),
    // an array for a note and a text for a duration.
    const auto track = [&](const std::string& name) {
        const std::string path = (program.folder / (name + ".wav")).string();
        MVTest::writeWavFile(path, std::vector<float>(800, 0.1f), 1, 8000, false);
        return MVValue::Dictionary{{"path", path}, {"originalPath", path}, {"title", name}, {"duration", 0.1},
            {"playable", true}, {"errorMessage", ""}};
    };
    MVValue::Dictionary first = track("first");
    first["path"] = MVValue(42);
    MVValue::Dictionary second = track("second");
    second["trackNote"] = MVValue(MVValue::Array{"cue at bar 9"});
    MVValue::Dictionary third = track("third");
    third["duration"] = MVValue("0.1 s");
    const MVValue stored(MVValue::Array{MVValue(MVValue::Dictionary{
        {"id", "KEEP"}, {"name", "Kept"}, {"playbackMode", 0}, {"items", MVValue::Array{first, second, third}}})});
    const std::vector<uint8_t> bytes = MVPlist::serializeBinary(stored).value();
    MVTest::writeFileBytes(program.playlists(), bytes);

    program.start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.showsWindow()) << "no window; the program " << program.outcome();
    // The sync runs after the window is up: the manifest is set aside as it was and a new one names
    // the folder's playlist.
    std::vector<fs::path> manifestAside;
    EXPECT_TRUE(waitUntil(
        [&] {
            manifestAside = filesBeginningWith(mix, ".morvane-playlist.plist.corrupt-", manifest);
            return !manifestAside.empty() && fs::exists(manifest);
        },
        30000))
        << "the manifest was not set aside and replaced";
    ASSERT_EQ(manifestAside.size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(manifestAside.front()), std::vector<uint8_t>(deep.begin(), deep.end()));
    EXPECT_NE(MVTest::readFileBytes(manifest), std::vector<uint8_t>(deep.begin(), deep.end()));
    // The playlist file was copied aside as it was, before anything replaced it.
    const std::vector<fs::path> playlistsAside
        = filesBeginningWith(program.playlists().parent_path(), "playlists-corrupt-", program.playlists());
    ASSERT_EQ(playlistsAside.size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(playlistsAside.front()), bytes);

    const std::optional<double> seconds = program.terminate(15000);
    ASSERT_TRUE(seconds.has_value()) << "still running 15 s after SIGTERM";
    EXPECT_LT(*seconds, 3.0) << "SIGTERM to exit";
    // Every track was kept: the saved file still lists the three.
    const MVResult<MVValue> saved = MVPlist::readFile(program.playlists());
    ASSERT_TRUE(saved.ok());
    size_t tracks = 0;
    for (const MVValue& playlist : *saved->arrayIf()) {
        if (const MVValue* identifier = playlist.find("id");
            identifier != nullptr && identifier->stringValue() == "KEEP") {
            tracks = playlist.find("items")->arrayIf()->size();
        }
    }
    EXPECT_EQ(tracks, 3u);
}

TEST(MVDamagedStoreProgram, DISABLED_DeepPreferencesOnX11)
{
    Program program;
    const std::string deep = MVTest::deeplyNestedXMLPropertyList(200000);
    MVTest::writeFileText(program.preferences(), deep);
    program.start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.showsWindow()) << "no window; the program " << program.outcome();
    const std::vector<fs::path> aside
        = filesBeginningWith(program.preferences().parent_path(), "standard.plist.corrupt-", program.preferences());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(aside.front()), std::vector<uint8_t>(deep.begin(), deep.end()));
    const std::optional<double> seconds = program.terminate(15000);
    ASSERT_TRUE(seconds.has_value()) << "still running 15 s after SIGTERM";
    EXPECT_LT(*seconds, 3.0) << "SIGTERM to exit";
}

TEST(MVDamagedStoreProgram, DISABLED_ShortcutsFIFOOnX11)
{
    Program program;
    MVTest::makeSpecialFile(program.currentShortcuts(), MVTest::MVSpecialFileKind::FIFO);
    program.start();
    ASSERT_GT(program.pid, 0);
    const bool window = program.showsWindow();
    // A program stuck on the FIFO would hold it open for reading: a writer that opens and closes
    // it lets it go on, so that this test ends either way.
    const int writer = ::open(program.currentShortcuts().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        ::close(writer);
    }
    EXPECT_TRUE(window) << "no window; the program " << program.outcome();
    const std::optional<double> seconds = program.terminate(15000);
    ASSERT_TRUE(seconds.has_value()) << "still running 15 s after SIGTERM";
    EXPECT_LT(*seconds, 3.0) << "SIGTERM to exit";
}

TEST(MVDamagedStoreProgram, DISABLED_HandedOverPresetsOnX11)
{
    Program program;
    program.start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.showsWindow()) << "no window; the program " << program.outcome();
    const fs::path keys = program.folder / "deep.morvanekeys";
    MVTest::writeFileText(keys, "{\"shortcuts\": " + MVTest::deeplyNestedJSON(150000, "deep") + "}");
    const fs::path theme = program.folder / "fifo.morvanetheme";
    MVTest::makeSpecialFile(theme, MVTest::MVSpecialFileKind::FIFO);
    const pid_t second = program.spawn({keys.string(), theme.string()});
    ASSERT_GT(second, 0);
    int secondStatus = 0;
    ASSERT_EQ(::waitpid(second, &secondStatus, 0), second);
    // The refusals are shown as messages beside the window; past them the window is still there.
    const bool shown = waitUntil([&] { return program.visibleWindowCount() > 1; }, 10000);
    EXPECT_EQ(secondStatus, 0);
    EXPECT_TRUE(shown) << "no message about the refused files";
    EXPECT_EQ(::waitpid(program.pid, &program.status, WNOHANG), 0) << "the program ended";
    const int writer = ::open(theme.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const bool heldOpen = writer >= 0;
    if (writer >= 0) {
        ::close(writer);
    }
    EXPECT_FALSE(heldOpen) << "the program holds the FIFO open for reading";
    EXPECT_FALSE(fs::exists(program.folder / "shortcuts" / "deep.morvanekeys")) << "the refused preset was imported";
    const std::optional<double> seconds = program.terminate(15000);
    ASSERT_TRUE(seconds.has_value()) << "still running 15 s after SIGTERM";
    EXPECT_LT(*seconds, 3.0) << "SIGTERM to exit";
}
