/*
 * Prepares private folders and a private D-Bus session bus, and builds the environment that points
 * a program at them. The order in the constructor matters: the daemon is started with
 * environment(), which reads the folder and the bus address, so both are set first. The daemon's
 * standard error goes to the errors file, and the destructor kills and reaps the daemon.
 */
#include "support/MVTestProgramSandbox.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/MVTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace MVTest {

// Both vectors are taken by value because posix_spawn wants mutable strings; the pointer arrays
// borrow from these copies until the call returns.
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
    // No PATH search happens here, so the first argument must be a path. The result is an error
    // number, not -1 with errno.
    const int failed = posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

ProgramSandbox::ProgramSandbox(const std::string& prefix)
{
    folder = makeTemporaryDirectory(prefix);
    for (const char* name : {"runtime", "config", "data", "cache", "home"}) {
        fs::create_directory(folder / name);
    }
    ::chmod((folder / "runtime").c_str(), 0700);
    errors = folder / "errors.txt";
    const fs::path config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (folder / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    busAddress = "unix:path=" + (folder / "bus").string();
    // The spawn returns before the daemon has made its socket, so the constructor then waits for
    // that file to appear.
    bus = spawnProcess({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork"}, environment(), errors);
    waitUntil([&] { return fs::exists(folder / "bus"); }, 10);
}

ProgramSandbox::~ProgramSandbox()
{
    // Without the check, a failed spawn would lead to kill(-1), which signals every process this
    // user may signal.
    if (bus > 0) {
        ::kill(bus, SIGKILL);
        ::waitpid(bus, nullptr, 0);
    }
}

std::vector<std::string> ProgramSandbox::environment() const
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
        // An inherited variable is added only when its name is not taken yet, so the sandbox's
        // values win. The "=" is part of the comparison: HOME is matched as "HOME=", five
        // characters, and is not confused with a longer name that starts the same way.
        if (std::none_of(entries.begin(), entries.end(),
                [&](const std::string& own) { return own.compare(0, name.size() + 1, name + "=") == 0; })) {
            entries.push_back(entry);
        }
    }
    return entries;
}

} // namespace MVTest
