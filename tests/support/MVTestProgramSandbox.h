#pragma once

// What a test needs to run the built program as a user would, alone: folders of its own for
// everything the program keeps (home, runtime, configuration, data, cache, managed playlists)
// and a session bus of its own with no service files, so nothing installed on the machine is
// activated by a call and no other program answers for ours.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace MVTest {

// Starts `argv` (its first element a path) with the environment `env`, its standard error
// appended to `errors`; -1 when it could not be started.
pid_t spawnProcess(std::vector<std::string> argv, std::vector<std::string> env, const std::filesystem::path& errors);

class ProgramSandbox {
public:
    // Makes the folders under a new temporary folder named after `prefix` and starts the bus.
    explicit ProgramSandbox(const std::string& prefix);
    // Ends the bus.
    ~ProgramSandbox();
    ProgramSandbox(const ProgramSandbox&) = delete;
    ProgramSandbox& operator=(const ProgramSandbox&) = delete;

    // The program's environment: its own folders, the null audio backend, its debug object,
    // X11 and this bus; whatever else this process has (the display, the sanitizers' options).
    std::vector<std::string> environment() const;

    std::filesystem::path folder;
    std::filesystem::path errors; // the standard error of what is started here
    std::string busAddress;
    pid_t bus = -1;
};

} // namespace MVTest
