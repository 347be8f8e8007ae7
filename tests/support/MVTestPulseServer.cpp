/*
 * Runs a private PulseAudio daemon through shell commands, and separately starts child processes
 * whose output goes to a file. start() points this process's environment at the private runtime
 * folder, launches the daemon, and polls pactl until the sink can be made the default; only then
 * does it select the pulse backend. The server counts as running from the launch on, so stop()
 * also ends one that never answered. stop() does not undo the environment changes.
 */
#include "support/MVTestPulseServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/MVTestSupport.h"

namespace MVTest {

bool PrivatePulseServer::start(std::string& reason)
{
    return start(reason, "surround", 6);
}

bool PrivatePulseServer::start(std::string& reason, const std::string& sinkName, int channels)
{
    if (!haveProgram("pulseaudio") || !haveProgram("pactl")) {
        reason = "pulseaudio or pactl is not installed";
        return false;
    }
    if (m_runtime.empty()) {
        m_runtime = makeTemporaryDirectory("morvane-pulse");
        ::chmod(m_runtime.c_str(), 0700);
    }
    // The map must name as many positions as there are channels, so only 2 and 6 fit.
    const std::string channelMap
        = channels == 2 ? "front-left,front-right" : "front-left,front-right,front-center,lfe,rear-left,rear-right";
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("PULSE_SINK");
    const std::string log = (m_runtime / "pulseaudio.log").string();
    // -n skips the default script, so just these two modules load, and the idle time of -1 keeps
    // the server up without clients. The sink name and the log path stand inside single quotes in
    // shell text, so neither may contain one.
    const ProcessResult result = runProcess({"sh", "-c",
        "exec pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=no "
        "-L module-native-protocol-unix "
        "-L 'module-null-sink sink_name="
            + sinkName + " format=float32le rate=48000 channels=" + std::to_string(channels)
            + " channel_map=" + channelMap + "' >>'" + log + "' 2>&1"});
    if (result.exitCode != 0) {
        reason = "pulseaudio did not start (exit " + std::to_string(result.exitCode) + ")";
        return false;
    }
    m_running = true;
    // Generous: a loaded machine starts the server slowly.
    if (waitUntil([&] { return pactl({"set-default-sink", sinkName}) == 0; }, 30)) {
        ::setenv("MORVANE_AUDIO_BACKEND", "pulse", 1);
        return true;
    }
    reason = "the private pulseaudio server does not answer";
    return false;
}

PrivatePulseServer::~PrivatePulseServer()
{
    stop();
}

void PrivatePulseServer::stop()
{
    if (!m_running) {
        return;
    }
    pactl({"exit"});
    m_running = false;
    // Otherwise a start() right after this could reach the old server while it is still shutting
    // down.
    waitUntil([&] { return pactl({"info"}) != 0; }, 30);
}

int PrivatePulseServer::pactl(const std::vector<std::string>& arguments, std::string* output) const
{
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult result = runProcess(argv, {"XDG_RUNTIME_DIR=" + m_runtime.string()});
    if (output != nullptr) {
        *output = result.standardOutput;
    }
    return result.exitCode;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& standardOutput)
{
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const int fd = ::open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return;
    }
    // A failed fork leaves -1, so started() is false; a failed exec shows only later, as exit code
    // 127 in the status from stop().
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    ::close(fd);
}

BackgroundProcess::~BackgroundProcess()
{
    stop();
}

int BackgroundProcess::stop()
{
    if (m_pid <= 0) {
        return -1;
    }
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Makes a second stop(), such as the destructor's, return -1 instead of signalling a pid that
    // may have been reused.
    m_pid = -1;
    // This is the raw waitpid status: a child ended by SIGTERM gives 15, one that exits with 3
    // gives 768.
    return status;
}

} // namespace MVTest
