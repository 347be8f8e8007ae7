// The desktop program with a large managed folder: the built `morvane` under Xvfb (with openbox)
// on the null sound device, a private home, data, configuration and runtime folder, a private
// session bus of its own (no service files), and a managed playlists folder holding a folder of
// 20,000 new audio files (hard links to one short WAV), which the start-up sync reconciles. While
// it does, the window's debug object answers every call (one every 50 ms) within 250 ms, and
// SIGTERM in the middle of the sync ends the program within 3 s with status 0. Serial: the
// deadlines are wall-clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/MVTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path kProgram = fs::path(MORVANE_BINARY_DIR) / "morvane";
constexpr int kFiles = 20000;

bool waitUntil(const std::function<bool()>& predicate, int milliseconds)
{
    return MVTest::waitUntil(predicate, milliseconds / 1000.0);
}

pid_t spawnProcess(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& errors)
{
    std::vector<char*> args;
    for (std::string& argument : argv) {
        args.push_back(argument.data());
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t child = 0;
    const int failed = posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

struct Program {
    Program()
    {
        folder = MVTest::makeTemporaryDirectory("morvane-managed-sync");
        for (const char* name : {"runtime", "config", "data", "cache", "home"}) {
            fs::create_directory(folder / name);
        }
        ::chmod((folder / "runtime").c_str(), 0700);
        errors = folder / "errors.txt";
        const fs::path big = folder / "Playlists" / "Big";
        fs::create_directories(big);
        MVTest::writeWavFile(folder / "tone.wav", std::vector<float>(800, 0.1f), 1, 8000, false);
        for (int index = 0; index < kFiles; ++index) {
            fs::create_hard_link(folder / "tone.wav", big / ("take " + std::to_string(index) + ".wav"));
        }
        manifest = big / ".morvane-playlist.plist";
        small = folder / "Playlists" / "Small";
        fs::create_directories(small);
        fs::copy_file(folder / "tone.wav", small / "first.wav");
        // A bus of its own: nothing installed on the machine is activated by a call.
        const fs::path config = folder / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << (folder / "bus").string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        bus = spawnProcess(
            {"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork"}, environment(), errors);
        busAddress = "unix:path=" + (folder / "bus").string();
        waitUntil([&] { return fs::exists(folder / "bus"); }, 10000);
    }
    ~Program()
    {
        for (pid_t child : {pid, bus}) {
            if (child > 0 && !(child == pid && exited)) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
    }

    std::vector<std::string> environment() const
    {
        std::vector<std::string> entries{"HOME=" + (folder / "home").string(),
            "XDG_RUNTIME_DIR=" + (folder / "runtime").string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
            "XDG_DATA_HOME=" + (folder / "data").string(), "XDG_CACHE_HOME=" + (folder / "cache").string(),
            "MORVANE_APP_SUPPORT_DIR=" + (folder / "data" / "morvane").string(),
            "MORVANE_MANAGED_PLAYLISTS_DIR=" + (folder / "Playlists").string(), "MORVANE_AUDIO_BACKEND=null",
            "MORVANE_DEBUG_BUS=1", "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
            "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0"};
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

    // One call of the window's debug object; its answer (empty when there was none).
    std::string playlistRows() const
    {
        const MVTest::ProcessResult result = MVTest::runProcess(
            {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000", "--dest=org.mpris.MediaPlayer2.morvane",
                "/com/morvane/Morvane/Debug", "com.morvane.Morvane.Debug.PlaylistRows"},
            {"DBUS_SESSION_BUS_ADDRESS=" + busAddress});
        return result.exitCode == 0 ? result.standardOutput : std::string();
    }

    // Calls the debug object every 50 ms for `seconds`; the longest answer.
    double longestAnswerDuring(double seconds, int& calls) const
    {
        double longest = 0;
        const auto until
            = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            const auto asked = Clock::now();
            EXPECT_TRUE(askWindow());
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - asked).count());
            ++calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return longest;
    }

    // One call of the window's debug object; whether it answered.
    bool askWindow() const
    {
        const MVTest::ProcessResult result = MVTest::runProcess(
            {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000", "--dest=org.mpris.MediaPlayer2.morvane",
                "/com/morvane/Morvane/Debug", "com.morvane.Morvane.Debug.PlaylistRows"},
            {"DBUS_SESSION_BUS_ADDRESS=" + busAddress});
        return result.exitCode == 0;
    }

    std::pair<int, double> terminate(int milliseconds)
    {
        const auto start = Clock::now();
        ::kill(pid, SIGTERM);
        int status = 0;
        if (waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, milliseconds)) {
            exited = true;
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds};
        }
        return {-2, std::chrono::duration<double>(Clock::now() - start).count()};
    }

    fs::path folder;
    fs::path errors;
    fs::path manifest;
    fs::path small;
    std::string busAddress;
    pid_t bus = -1;
    pid_t pid = -1;
    bool exited = false;
};

bool canRun()
{
    return MVTest::haveProgram("Xvfb") && MVTest::haveProgram("openbox") && MVTest::haveProgram("dbus-daemon")
        && MVTest::haveProgram("dbus-send");
}

} // namespace

TEST(MVManagedFolderSyncProgram, TheWindowAnswersDuringALargeSyncAndSIGTERMEndsIt)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or D-Bus is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVManagedFolderSyncProgram.DISABLED_LargeSyncOnX11"));
}

TEST(MVManagedFolderSyncProgram, DISABLED_LargeSyncOnX11)
{
    Program program;
    ASSERT_GT(program.bus, 0);
    program.pid = spawnProcess({kProgram.string()}, program.environment(), program.errors);
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(waitUntil([&] { return program.askWindow(); }, 60000)) << "the window never answered";

    // The window answers throughout while the sync reconciles the folder.
    double longest = 0;
    int calls = 0;
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until) {
        const auto asked = Clock::now();
        ASSERT_TRUE(program.askWindow());
        longest = std::max(longest, std::chrono::duration<double>(Clock::now() - asked).count());
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool syncStillRunning = !fs::exists(program.manifest);
    std::printf("%d calls during the sync, the longest answer %.3f s, sync still running: %d\n", calls, longest,
        int(syncStillRunning));
    EXPECT_LT(longest, 0.25) << "the window stalled";
    EXPECT_TRUE(syncStillRunning) << "the sync ended before the checks; the folder is too small";

    const auto [status, seconds] = program.terminate(15000);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 3.0) << "SIGTERM to exit during the sync";
    std::printf("SIGTERM to exit during the sync: %.2f s\n", seconds);
}

TEST(MVManagedFolderSyncProgram, OneFileAddedToAnotherFolderKeepsTheWindowAnswering)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or D-Bus is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVManagedFolderSyncProgram.DISABLED_OneFileAddedOnX11"));
}

TEST(MVManagedFolderSyncProgram, DISABLED_OneFileAddedOnX11)
{
    Program program;
    ASSERT_GT(program.bus, 0);
    program.pid = spawnProcess({kProgram.string()}, program.environment(), program.errors);
    ASSERT_GT(program.pid, 0);
    // The start-up sync has made the large playlist and the window shows it.
    ASSERT_TRUE(waitUntil([&] { return program.playlistRows().find("Big") != std::string::npos; }, 240000))
        << "the large folder never became a playlist";

    // One file dropped into the other folder: only that folder is read again, in the background.
    fs::copy_file(program.folder / "tone.wav", program.small / "second.wav");
    int calls = 0;
    const double longest = program.longestAnswerDuring(3, calls);
    std::printf("%d calls after one file was added, the longest answer %.3f s\n", calls, longest);
    EXPECT_LT(longest, 0.25) << "the window stalled";

    const auto [status, seconds] = program.terminate(15000);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 3.0) << "SIGTERM to exit";
    std::printf("SIGTERM to exit: %.2f s\n", seconds);
}
