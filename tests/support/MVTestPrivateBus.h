#pragma once

// A private session bus for tests that talk D-Bus (MPRIS, the desktop portal, the file manager).

#include <string>
#include <vector>

namespace MVTest {

// The command that runs `command` under a session bus of its own (dbus-run-session) whose
// configuration names no service directory: nothing installed on the machine (the desktop
// portal, a file manager) is ever activated to answer in a fake's place or take its name. The
// bus listens in a temporary folder of this process, takes EXTERNAL authentication only and lets
// every client own and call every name. Any thread.
std::vector<std::string> privateSessionBusCommand(const std::vector<std::string>& command);

} // namespace MVTest
