#pragma once

// A private PulseAudio server for tests that need a sound server: its own runtime folder, a
// six-channel null sink "surround" (front-left, front-right, front-center, lfe, rear-left,
// rear-right, float32 at 48 kHz) as the default sink. Starting it points this process at it
// (XDG_RUNTIME_DIR, MORVANE_AUDIO_BACKEND=pulse). Tests skip when it cannot start.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace MVTest {

class PrivatePulseServer {
public:
    PrivatePulseServer() = default;
    ~PrivatePulseServer(); // runs `pactl exit`
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Returns false (with a reason) when no server could be started. A second start after
    // stop() brings a server back in the same runtime folder, as a restart does; its one null
    // sink may have another name and another count of channels (2: front pair, 6: as above).
    bool start(std::string& reason);
    bool start(std::string& reason, const std::string& sinkName, int channels);
    // Stops the server (`pactl exit`) and waits until it no longer answers.
    void stop();
    // Runs pactl with the server's environment; returns its exit code.
    int pactl(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
    const std::filesystem::path& runtimeDirectory() const { return m_runtime; }

private:
    std::filesystem::path m_runtime;
    bool m_running = false;
};

// A child process whose standard output goes to a file; stopped with SIGTERM.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& standardOutput);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool started() const { return m_pid > 0; }
    // Sends SIGTERM and waits for the child; returns its exit status.
    int stop();

private:
    pid_t m_pid = -1;
};

} // namespace MVTest
