// The desktop program quit while it analyses a long file: the built `morvane` under Xvfb (with
// openbox, which gives its window the focus) on the null sound device, a private home, data,
// configuration and runtime folder, a generated 25-minute file playing, tempo and key analyses
// started with their shortcuts (Ctrl+Shift+B, Ctrl+Shift+K, sent with xdotool) and running. Told
// to end with SIGTERM it ends within 3 s with status 0; when its data folder was replaced by a file,
// so that the last save fails, within 5 s with status 1. Told to end while the key detection itself
// runs (past reading the file), it ends within 3 s and the detection stops by itself: the program
// does not have to abandon it. Serial: the deadlines are wall-clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <sstream>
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

// What the program writes to its error output when it ends with background work still running.
constexpr const char* kAbandonedWork = "ending without the background work still running";

// A mono 16-bit WAV at `rate` Hz: an A minor chord under a click every half second (120 BPM),
// `seconds` long, written a second at a time (25 minutes at 11,025 Hz are 33 MB).
void writeClickTrack(const fs::path& path, int seconds, int rate)
{
    const uint32_t dataBytes = uint32_t(seconds) * rate * 2;
    std::ofstream file(path, std::ios::binary);
    auto put32 = [&](uint32_t value) { file.write(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&](uint16_t value) { file.write(reinterpret_cast<const char*>(&value), 2); };
    file.write("RIFF", 4);
    put32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    file.write("data", 4);
    put32(dataBytes);
    // One second of the chord with its two clicks, repeated: the chord's periods do not divide a
    // second, but its seam every second is not heard by either analysis.
    std::vector<int16_t> second(rate);
    for (int i = 0; i < rate; ++i) {
        const double t = double(i) / rate;
        const double beat = std::fmod(t, 0.5);
        const double click = beat < 0.01 ? 0.6 * std::exp(-beat * 400) * std::sin(2 * M_PI * 1000 * t) : 0;
        const double chord
            = 0.1 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 261.63 * t) + std::sin(2 * M_PI * 329.63 * t));
        second[size_t(i)] = int16_t(std::lround(32767 * std::clamp(click + chord, -1.0, 1.0)));
    }
    for (int s = 0; s < seconds; ++s) {
        file.write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 2));
    }
}

// The names of the process's threads (the dispatch queues' workers are named after their queue).
std::vector<std::string> threadNames(pid_t pid)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "task", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

bool hasThread(pid_t pid, const std::string& name)
{
    const std::vector<std::string> names = threadNames(pid);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Seconds of processor time the process's threads of that name have used (user and system).
double threadCPUSeconds(pid_t pid, const std::string& name)
{
    double seconds = 0;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) {
            continue;
        }
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // The fields after the name in parentheses: state is the 3rd, utime the 14th, stime the 15th.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14) {
                ticks += std::strtod(field.c_str(), nullptr);
            }
        }
        seconds += ticks / double(::sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

bool waitUntil(const std::function<bool()>& predicate, int milliseconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        if (predicate()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return predicate();
}

// Output of a command (xdotool), its first line; empty when it failed.
std::string firstLineOf(const std::vector<std::string>& command)
{
    const MVTest::ProcessResult result = MVTest::runProcess(command);
    if (result.exitCode != 0) {
        return {};
    }
    return result.standardOutput.substr(0, result.standardOutput.find('\n'));
}

struct Program {
    // The long file at `rate` Hz.
    explicit Program(int rate = 11025)
    {
        folder = MVTest::makeTemporaryDirectory("morvane-quit-analysing");
        for (const char* name : {"runtime", "config", "data", "cache", "home"}) {
            fs::create_directory(folder / name);
        }
        ::chmod((folder / "runtime").c_str(), 0700);
        track = folder / "long.wav";
        writeClickTrack(track, 25 * 60, rate);
        errors = folder / "errors.txt";
        // A short file for the second launch to hand over.
        MVTest::writeWavFile(folder / "short.wav", std::vector<float>(11025, 0.1f), 1, 11025, false);
    }
    ~Program()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    fs::path data() const { return folder / "data" / "morvane"; }

    std::vector<std::string> environment() const
    {
        std::vector<std::string> entries{"HOME=" + (folder / "home").string(),
            "XDG_RUNTIME_DIR=" + (folder / "runtime").string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
            "XDG_DATA_HOME=" + (folder / "data").string(), "XDG_CACHE_HOME=" + (folder / "cache").string(),
            "MORVANE_APP_SUPPORT_DIR=" + data().string(), "MORVANE_AUDIO_BACKEND=null", "QT_QPA_PLATFORM=xcb",
            // The X keyboard library trips the sanitizer's strict string checks (correct C); the
            // program ends without waiting for what it abandons, which the leak checker would list.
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

    pid_t spawn(const std::vector<std::string>& arguments) const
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
        // The error output goes to a file the checks read.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        pid_t child = 0;
        const int failed = posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0 ? child : -1;
    }

    std::string errorOutput() const
    {
        std::ifstream file(errors);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Starts the program with the long file, which it plays, and waits for its window.
    std::string startPlaying()
    {
        pid = spawn({track.string()});
        std::string window;
        if (pid <= 0) {
            ADD_FAILURE() << "the program did not start";
            return window;
        }
        EXPECT_TRUE(waitUntil(
            [&] {
                window = firstLineOf({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
                return !window.empty();
            },
            30000))
            << "no window";
        return window;
    }

    void press(const std::string& window, const char* keys)
    {
        MVTest::runProcess({"xdotool", "windowactivate", "--sync", window});
        MVTest::runProcess({"xdotool", "key", "--clearmodifiers", keys});
    }

    // Presses the keys of an analysis until its queue's thread runs: the file is listed and
    // selected on a turn after the window is up, and a key before that starts nothing.
    bool startAnalysisWithKeys(const std::string& window, const char* keys, const std::string& thread)
    {
        return waitUntil(
            [&] {
                if (hasThread(pid, thread)) {
                    return true;
                }
                press(window, keys);
                return waitUntil([&] { return hasThread(pid, thread); }, 2000);
            },
            30000);
    }

    // Starts the program with the long file, which it plays; then starts its tempo and key
    // analyses on the playing (selected) track and waits until both run.
    void startAnalysing()
    {
        const std::string window = startPlaying();
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(startAnalysisWithKeys(window, "ctrl+shift+b", "bpm-analysis"))
            << "the tempo analysis did not start";
        ASSERT_TRUE(startAnalysisWithKeys(window, "ctrl+shift+k", "key-analysis")) << "the key analysis did not start";
        // Under way, with nearly all of their work still to come: both have worked a little.
        ASSERT_TRUE(waitUntil(
            [&] {
                return threadCPUSeconds(pid, "bpm-analysis") > 0.05 && threadCPUSeconds(pid, "key-analysis") > 0.05;
            },
            20000))
            << "the analyses did not get going";
        ASSERT_TRUE(hasThread(pid, "bpm-analysis") && hasThread(pid, "key-analysis")) << "the analyses ended early";
    }

    // SIGTERM; the exit status (-1 for a signal, -2 when still running after `milliseconds`) and
    // the time it took.
    std::pair<int, double> terminate(int milliseconds)
    {
        const auto start = Clock::now();
        ::kill(pid, SIGTERM);
        int status = 0;
        while (Clock::now() - start < std::chrono::milliseconds(milliseconds)) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {-2, std::chrono::duration<double>(Clock::now() - start).count()};
    }

    fs::path folder;
    fs::path track;
    fs::path errors;
    pid_t pid = -1;
    bool exited = false;
};

bool canRun()
{
    return MVTest::haveProgram("Xvfb") && MVTest::haveProgram("openbox") && MVTest::haveProgram("xdotool");
}

} // namespace

TEST(MVQuitWhileAnalysingProgram, EndsWithinThreeSecondsOfSIGTERM)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVQuitWhileAnalysingProgram.DISABLED_SIGTERMOnX11"));
}

TEST(MVQuitWhileAnalysingProgram, DISABLED_SIGTERMOnX11)
{
    Program program;
    program.startAnalysing();
    const auto [status, seconds] = program.terminate(15000);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 3.0) << "SIGTERM to exit";
    std::printf("SIGTERM to exit while analysing: %.2f s\n", seconds);
}

TEST(MVQuitWhileAnalysingProgram, EndsWithinFiveSecondsWhenTheLastSaveFails)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVQuitWhileAnalysingProgram.DISABLED_FailedSaveOnX11"));
}

TEST(MVQuitWhileAnalysingProgram, DISABLED_FailedSaveOnX11)
{
    Program program;
    program.startAnalysing();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(program.data() / "playlists.plist"); }, 20000));
    // The data folder becomes a file (permissions alone do not stop a test run as root), and a
    // second launch hands over a file, so that there is something to save at the end.
    fs::rename(program.data(), program.folder / "data-moved");
    std::ofstream(program.data()) << "not a folder";
    const pid_t second = program.spawn({(program.folder / "short.wav").string()});
    ASSERT_GT(second, 0);
    int secondStatus = 0;
    // It ends once the running program answered that it has the file.
    ASSERT_EQ(::waitpid(second, &secondStatus, 0), second);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    const auto [status, seconds] = program.terminate(15000);
    EXPECT_EQ(status, 1);
    EXPECT_LT(seconds, 5.0) << "SIGTERM to exit";
    std::printf("SIGTERM to exit while analysing, the last save failing: %.2f s\n", seconds);
}

TEST(MVQuitWhileAnalysingProgram, StopsTheKeyDetectionItselfWithinThreeSeconds)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfbWithWindowManager("MVQuitWhileAnalysingProgram.DISABLED_KeyDetectionOnX11"));
}

TEST(MVQuitWhileAnalysingProgram, DISABLED_KeyDetectionOnX11)
{
    // At the key analysis's own rate, mono: its reader takes a fraction of a second over the file,
    // the detection many seconds.
    Program program(22050);
    const std::string window = program.startPlaying();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(program.startAnalysisWithKeys(window, "ctrl+shift+k", "key-analysis"))
        << "the key analysis did not start";
    // Past the read (a fraction of a second), inside the detection, with most of it still to come.
    ASSERT_TRUE(waitUntil([&] { return threadCPUSeconds(program.pid, "key-analysis") > 1.5; }, 60000))
        << "the key detection did not get going";
    ASSERT_TRUE(hasThread(program.pid, "key-analysis")) << "the key analysis ended early";
    const auto [status, seconds] = program.terminate(15000);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 3.0) << "SIGTERM to exit";
    const std::string errors = program.errorOutput();
    EXPECT_EQ(errors.find(kAbandonedWork), std::string::npos) << errors;
    std::printf("SIGTERM to exit during the key detection: %.2f s\n", seconds);
}
