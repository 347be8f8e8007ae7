#include "support/MVTestSupport.h"

#include "platform/MVDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace MVTest {

namespace {

// Owns every folder this process made with makeTemporaryDirectory and removes them when the
// process ends (static destruction), so that a run leaves nothing behind.
// MORVANE_KEEP_TEST_FOLDERS=1 keeps them for a post-mortem.
class TemporaryFolderOwner {
public:
    ~TemporaryFolderOwner()
    {
        const char* keep = std::getenv("MORVANE_KEEP_TEST_FOLDERS");
        if (keep != nullptr && std::strcmp(keep, "1") == 0) {
            return;
        }
        std::lock_guard lock(m_mutex);
        for (const std::filesystem::path& folder : m_folders) {
            removeEvenIfReadOnly(folder);
        }
    }

    void adopt(const std::filesystem::path& folder)
    {
        std::lock_guard lock(m_mutex);
        m_folders.push_back(folder);
    }

private:
    // Tests that check write failures leave read-only folders behind: give them back first.
    static void removeEvenIfReadOnly(const std::filesystem::path& folder)
    {
        std::error_code error;
        if (std::filesystem::remove_all(folder, error) != static_cast<std::uintmax_t>(-1) && !error) {
            return;
        }
        std::filesystem::permissions(
            folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (error) {
                break;
            }
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(folder, error);
    }

    std::mutex m_mutex;
    std::vector<std::filesystem::path> m_folders;
};

TemporaryFolderOwner& temporaryFolderOwner()
{
    static TemporaryFolderOwner owner;
    return owner;
}

} // namespace

std::filesystem::path makeTemporaryDirectory(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::filesystem::path folder(buffer.data());
    temporaryFolderOwner().adopt(folder);
    return folder;
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFileText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment)
{
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        return result;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    for (const std::string& extra : extraEnvironment) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                              [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
            environment.end());
        environment.push_back(extra);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        ::execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? result.standardOutput : result.standardError).append(buffer, static_cast<size_t>(n));
                }
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::filesystem::path currentExecutablePath()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

bool haveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::string entries(path);
    size_t start = 0;
    while (start <= entries.size()) {
        const size_t end = entries.find(':', start);
        const std::string dir = entries.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

namespace {

// A private X server for one child test. Xvfb picks a free display itself and writes its number
// to a pipe once it accepts connections (-displayfd): parallel tests neither race for a display
// number nor miss the readiness signal (xvfb-run's SIGUSR1 can arrive before the script waits for
// it, which leaves the script waiting for ever on a loaded machine).
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        // Everything the child needs is made before the fork: only async-signal-safe calls follow.
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            if (ready[1] == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(ready[1], 3); // the copy is kept across exec
            }
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execvp(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
        ::close(ready[1]);
        std::string number;
        pollfd fd = {ready[0], POLLIN, 0};
        // Generous: a machine running every test at once starts a server slowly.
        while (m_pid > 0 && ::poll(&fd, 1, 120000) > 0) {
            char c = 0;
            if (::read(ready[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        ::close(ready[0]);
        if (!number.empty()) {
            m_display = ":" + number;
        }
    }
    ~XvfbServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// openbox on a display, started before the test and stopped after it. openbox runs its
// --startup command once it manages the screen; that command makes a file, which is the signal.
class OpenboxSession {
public:
    explicit OpenboxSession(const std::string& display)
    {
        const std::filesystem::path folder = makeTemporaryDirectory("morvane-openbox");
        const std::filesystem::path ready = folder / "ready";
        const std::string startup = "touch " + ready.string();
        const char* argv[] = {"openbox", "--sm-disable", "--startup", startup.c_str(), nullptr};
        // Everything the child needs is made before the fork: only async-signal-safe calls follow.
        std::vector<std::string> environment = {"DISPLAY=" + display};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "DISPLAY=", 8) != 0) {
                environment.emplace_back(*entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execvpe(argv[0], const_cast<char* const*>(argv), envp.data());
            _exit(127);
        }
        // Generous, as for Xvfb: a loaded machine starts it slowly.
        waitUntil(
            [&] {
                if (std::filesystem::exists(ready)) {
                    m_ready = true;
                } else if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = -1;
                }
                return m_ready || m_pid <= 0;
            },
            120);
    }
    ~OpenboxSession()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OpenboxSession(const OpenboxSession&) = delete;
    OpenboxSession& operator=(const OpenboxSession&) = delete;

    bool ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

std::vector<std::string> childEnvironmentForDisplay(
    const std::string& display, const std::vector<std::string>& extraEnvironment)
{
    // Without a session bus address but with a display, the D-Bus library "autolaunches" a bus
    // by forking from its own thread; under the sanitizer that child can deadlock on the
    // allocator's lock before it execs, and the test waits for it for ever. The children get an
    // address that fails at once instead, as under the offscreen platform.
    std::vector<std::string> environment = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
        "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=0", "MORVANE_AUDIO_BACKEND=null",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/morvane-tests-have-no-session-bus"};
    // A home of its own, and none of the folders the tests this process ran before chose (an
    // empty variable counts as unset): what they stored (a dark theme, another language,
    // playlists) must not reach the child's pictures.
    const std::filesystem::path home = makeTemporaryDirectory("morvane-test-child-home");
    for (const std::string& entry : {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_CACHE_HOME=" + (home / ".cache").string(),
             "XDG_MUSIC_DIR=" + (home / "Music").string(), std::string("MORVANE_APP_SUPPORT_DIR="),
             std::string("MORVANE_CACHE_DIR="), std::string("MORVANE_MANAGED_LIBRARY_DIR="),
             std::string("MORVANE_MANAGED_PLAYLISTS_DIR="), std::string("MORVANE_APPEARANCE_PRESETS_DIR="),
             std::string("MORVANE_SHORTCUT_PRESETS_DIR=")}) {
        environment.push_back(entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return environment;
}

ProcessResult notStarted(const std::string& what)
{
    ProcessResult failed;
    failed.exitCode = 127;
    failed.standardError = what + " did not start";
    return failed;
}

} // namespace

ProcessResult runTestUnderXvfbWithWindowManager(
    const std::string& testName, const std::string& screen, const std::vector<std::string>& extraEnvironment)
{
    XvfbServer server(screen);
    if (server.display().empty()) {
        return notStarted("Xvfb");
    }
    OpenboxSession openbox(server.display());
    if (!openbox.ready()) {
        return notStarted("openbox");
    }
    return runProcess(
        {currentExecutablePath().string(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + testName},
        childEnvironmentForDisplay(server.display(), extraEnvironment));
}

ProcessResult runTestUnderXvfb(
    const std::string& testName, const std::string& screen, const std::vector<std::string>& extraEnvironment)
{
    XvfbServer server(screen);
    if (server.display().empty()) {
        return notStarted("Xvfb");
    }
    return runProcess(
        {currentExecutablePath().string(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + testName},
        childEnvironmentForDisplay(server.display(), extraEnvironment));
}

void expectOneTestPassed(const ProcessResult& child)
{
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    EXPECT_NE(child.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << child.standardOutput;
}

namespace {
void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(v & 0xff);
    b.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xff);
}
void putTag(std::vector<uint8_t>& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}
} // namespace

void writeWavFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
    int sampleRate, bool asFloat32)
{
    const uint16_t bits = asFloat32 ? 32 : 16;
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * (bits / 8));
    std::vector<uint8_t> b;
    putTag(b, "RIFF");
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, asFloat32 ? 3 : 1);
    put16(b, static_cast<uint16_t>(channels));
    put32(b, static_cast<uint32_t>(sampleRate));
    put32(b, static_cast<uint32_t>(sampleRate * channels * (bits / 8)));
    put16(b, static_cast<uint16_t>(channels * (bits / 8)));
    put16(b, bits);
    putTag(b, "data");
    put32(b, dataBytes);
    for (float s : interleaved) {
        if (asFloat32) {
            uint32_t raw;
            std::memcpy(&raw, &s, 4);
            put32(b, raw);
        } else {
            const float clamped = std::clamp(s, -1.0f, 1.0f);
            put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32767.0f))));
        }
    }
    writeFileBytes(path, b);
}

std::filesystem::path screenshotFolder()
{
    const char* folder = std::getenv("MORVANE_SCREENSHOT_DIR");
    std::filesystem::path path
        = folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path(MORVANE_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(path);
    return path;
}

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        // The interval of the check, not a wait for time: the condition decides.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool settleQueues(double timeoutSeconds)
{
    for (int round = 0; round < 4; ++round) {
        if (!MVWaitForBackgroundWork(timeoutSeconds)) {
            return false;
        }
        MVDrainMainQueue();
    }
    return MVWaitForBackgroundWork(timeoutSeconds);
}

} // namespace MVTest
