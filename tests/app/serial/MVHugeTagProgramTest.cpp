// The desktop program handed an MP3 whose tag holds a 20 MB title and a 20 MB artist: the built
// `morvane` under Xvfb (with openbox) on the null sound device, a private home, data,
// configuration and runtime folder and a private session bus of its own (no service files). The
// file (generated: five seconds of tone behind an ID3v2.4 tag) is handed over by a second launch,
// as a file manager does. From then until the track list shows the row and a while after, the
// window's debug object answers every call (each asked as soon as the last was answered) within
// 250 ms; the row shows the start of the title, cut to the probe's bound; SIGTERM ends the program
// within 3 s with status 0. The longest answer and the program's peak resident memory are printed
// (MORVANE_TEST_PROGRAM runs another build of the program, a Release build to measure). Serial:
// the deadlines are wall-clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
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

// The program of this build, or the one MORVANE_TEST_PROGRAM names (a Release build, to measure).
fs::path programUnderTest()
{
    const char* other = std::getenv("MORVANE_TEST_PROGRAM");
    return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(MORVANE_BINARY_DIR) / "morvane";
}
constexpr size_t kTagTextBytes = size_t(20) << 20;
constexpr const char* kTitleStart = "Huge title ";

bool waitUntil(const std::function<bool()>& predicate, int milliseconds)
{
    return MVTest::waitUntil(predicate, milliseconds / 1000.0);
}

void appendSynchsafe(std::string& bytes, size_t value)
{
    for (int shift = 21; shift >= 0; shift -= 7) {
        bytes.push_back(static_cast<char>((value >> shift) & 0x7F));
    }
}

// An ID3v2.4 text frame in UTF-8 (encoding byte 3).
void appendTextFrame(std::string& body, const char* identifier, const std::string& text)
{
    body += identifier;
    appendSynchsafe(body, text.size() + 1);
    body += std::string(2, '\0');
    body.push_back(3);
    body += text;
}

// Five seconds of tone behind a tag with a 20 MB title and a 20 MB artist (two-byte characters,
// the last one cut in half); false when ffmpeg could not make the tone.
bool writeHugeTagMP3(const fs::path& path)
{
    const fs::path plain = path.parent_path() / "plain.mp3";
    const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "sine=f=440:r=44100:d=5", "-c:a", "libmp3lame", "-b:a", "128k", plain.string()});
    if (made.exitCode != 0 || !fs::exists(plain)) {
        return false;
    }
    std::string title = kTitleStart;
    while (title.size() < kTagTextBytes) {
        title += "nightly drive ";
    }
    title.resize(kTagTextBytes);
    std::string artist;
    while (artist.size() < kTagTextBytes) {
        artist += "Ärtist ";
    }
    artist.resize(kTagTextBytes + 1); // ends inside a two-byte character
    std::string body;
    appendTextFrame(body, "TIT2", title);
    appendTextFrame(body, "TPE1", artist);
    std::string tag = "ID3";
    tag += std::string{4, 0, 0};
    appendSynchsafe(tag, body.size());
    std::ofstream file(path, std::ios::binary);
    file << tag << body;
    std::ifstream audio(plain, std::ios::binary);
    file << audio.rdbuf();
    return bool(file);
}

struct Program : MVTest::ProgramSandbox {
    Program()
        : MVTest::ProgramSandbox("morvane-huge-tag")
    {
    }
    ~Program()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // One call of the window's debug object: its answer, or none when it gave none.
    std::optional<std::string> ask(const char* member) const
    {
        const MVTest::ProcessResult result = MVTest::runProcess(
            {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000", "--dest=org.mpris.MediaPlayer2.morvane",
                "/com/morvane/Morvane/Debug", std::string("com.morvane.Morvane.Debug.") + member},
            {"DBUS_SESSION_BUS_ADDRESS=" + busAddress});
        if (result.exitCode != 0) {
            return std::nullopt;
        }
        return result.standardOutput;
    }

    // The high-water mark of the program's resident memory, in MB (0 when it cannot be read).
    double peakResidentMegabytes() const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("VmHWM:")) {
                return std::stod(line.substr(6)) / 1024.0;
            }
        }
        return 0;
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

    pid_t pid = -1;
    bool exited = false;
};

bool canRun()
{
    return MVTest::haveProgram("Xvfb") && MVTest::haveProgram("openbox") && MVTest::haveProgram("dbus-daemon")
        && MVTest::haveProgram("dbus-send") && MVTest::haveProgram("ffmpeg");
}

} // namespace

TEST(MVHugeTagProgram, AHandedOverMP3WithHugeTagsKeepsTheWindowAnswering)
{
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb, openbox, D-Bus or ffmpeg is not installed";
    }
    const MVTest::ProcessResult child
        = MVTest::runTestUnderXvfbWithWindowManager("MVHugeTagProgram.DISABLED_HandedOverOnX11");
    MVTest::expectOneTestPassed(child);
    // What was measured, for the log.
    std::istringstream lines(child.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("measured: ")) {
            std::printf("%s\n", line.c_str());
        }
    }
}

TEST(MVHugeTagProgram, DISABLED_HandedOverOnX11)
{
    Program program;
    ASSERT_GT(program.bus, 0);
    const fs::path file = program.folder / "huge tags.mp3";
    ASSERT_TRUE(writeHugeTagMP3(file)) << "ffmpeg could not make the tone";
    program.pid = MVTest::spawnProcess({programUnderTest().string()}, program.environment(), program.errors);
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(waitUntil([&] { return program.ask("PlaylistRows").has_value(); }, 60000))
        << "the window never answered";

    // As a file manager opens it: a second launch hands the file over and ends.
    const pid_t second
        = MVTest::spawnProcess({programUnderTest().string(), file.string()}, program.environment(), program.errors);
    ASSERT_GT(second, 0);
    const auto handedOver = Clock::now();

    // Asked again as soon as it answers, until the row is listed and three seconds more (it plays, is painted, is
    // analysed): no answer takes longer than 250 ms.
    double longest = 0;
    double longestAt = 0; // seconds after the hand-over
    int calls = 0;
    const auto note = [&](Clock::time_point asked) {
        const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
        if (seconds > longest) {
            longest = seconds;
            longestAt = std::chrono::duration<double>(asked - handedOver).count();
        }
    };
    std::optional<Clock::time_point> listed;
    std::string rows;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (Clock::now() < deadline && (!listed || Clock::now() < *listed + std::chrono::seconds(3))) {
        const auto asked = Clock::now();
        ASSERT_TRUE(program.ask("PlaylistRows").has_value()) << "the window gave no answer";
        note(asked);
        ++calls;
        if (!listed) {
            const auto listing = Clock::now();
            const std::optional<std::string> tracks = program.ask("TrackRows");
            note(listing);
            if (tracks && tracks->find(kTitleStart) != std::string::npos) {
                listed = Clock::now();
                rows = *tracks;
            }
        }
    }
    int secondStatus = 0;
    EXPECT_EQ(::waitpid(second, &secondStatus, 0), second);
    const double peak = program.peakResidentMegabytes();
    std::printf("measured: %d calls, the longest answer %.3f s (asked %.2f s after the hand-over; the row listed "
                "after %.2f s), peak resident memory %.0f MB, rows answer %zu bytes\n",
        calls, longest, longestAt, listed ? std::chrono::duration<double>(*listed - handedOver).count() : -1.0, peak,
        rows.size());
    ASSERT_TRUE(listed.has_value()) << "the file never showed in the track list";
    EXPECT_LT(longest, 0.25) << "the window stalled";
    // The row shows the title cut to its bound: the answer is nowhere near the tag's size.
    EXPECT_LT(rows.size(), size_t(1) << 20);

    const auto [status, seconds] = program.terminate(15000);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 3.0) << "SIGTERM to exit";
    std::printf("measured: SIGTERM to exit %.2f s\n", seconds);
}
