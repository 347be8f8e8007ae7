// The desktop program with a large managed folder: the built `morvane` under Xvfb (with openbox)
// on the null sound device, a private home, data, configuration and runtime folder, a private
// session bus of its own (no service files), and a managed playlists folder holding a folder of
// 20,000 new audio files (hard links to one short WAV; MORVANE_MANAGED_SYNC_FILES asks for another
// count, such as 50,000), which the start-up sync reconciles. While it does, the window's debug
// object answers every call (each asked as soon as the last was answered) within 250 ms, and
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
#include <unistd.h>
#include <vector>

#include "support/MVTestProgramSandbox.h"
#include "support/MVTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path kProgram = fs::path(MORVANE_BINARY_DIR) / "morvane";
int fileCount()
{
    const char* asked = std::getenv("MORVANE_MANAGED_SYNC_FILES");
    const int count = asked != nullptr ? std::atoi(asked) : 0;
    return count > 0 ? count : 20000;
}

bool waitUntil(const std::function<bool()>& predicate, int milliseconds)
{
    return MVTest::waitUntil(predicate, milliseconds / 1000.0);
}

struct Program : MVTest::ProgramSandbox {
    Program()
        : MVTest::ProgramSandbox("morvane-managed-sync")
    {
        const fs::path big = folder / "Playlists" / "Big";
        fs::create_directories(big);
        MVTest::writeWavFile(folder / "tone.wav", std::vector<float>(800, 0.1f), 1, 8000, false);
        for (int index = 0, files = fileCount(); index < files; ++index) {
            fs::create_hard_link(folder / "tone.wav", big / ("take " + std::to_string(index) + ".wav"));
        }
        manifest = big / ".morvane-playlist.plist";
        small = folder / "Playlists" / "Small";
        fs::create_directories(small);
        fs::copy_file(folder / "tone.wav", small / "first.wav");
    }
    ~Program()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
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

    // Calls the debug object for `seconds`, each call as soon as the last was answered; the longest
    // answer.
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

    fs::path manifest;
    fs::path small;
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
    program.pid = MVTest::spawnProcess({kProgram.string()}, program.environment(), program.errors);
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
    program.pid = MVTest::spawnProcess({kProgram.string()}, program.environment(), program.errors);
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
