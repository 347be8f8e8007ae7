#pragma once

// Small helpers for tests: temporary folders, whole-file I/O, running a child process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace MVTest {

// A new, empty folder under the system temporary folder. The process owns it: it is removed,
// with everything in it, when the process ends (MORVANE_KEEP_TEST_FOLDERS=1 keeps it).
std::filesystem::path makeTemporaryDirectory(const std::string& prefix);

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void writeFileText(const std::filesystem::path& path, const std::string& text);

struct ProcessResult {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs argv[0] with the given arguments and extra "NAME=value" environment entries, no shell.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});

// The path of the running test program, for tests that re-run it in a second process.
std::filesystem::path currentExecutablePath();

// True when `name` is found on PATH.
bool haveProgram(const std::string& name);

// Runs the disabled test `testName` of this test program again under its own Xvfb server on a
// screen of `screen` (WxHxDepth) with the xcb platform, the null sound device, an empty home of
// its own and the extra "NAME=value" entries (which win). The X keyboard library hands strndup a bounded, unterminated
// buffer, which is correct C but trips the sanitizer's strict string checks, so those are off in
// the child.
ProcessResult runTestUnderXvfb(const std::string& testName, const std::string& screen = "1280x800x24",
    const std::vector<std::string>& extraEnvironment = {});
// The same with openbox managing the screen, as on a desktop: it gives new windows the focus,
// stacks them and honours the focus hints, so focus and placement are tested as a user meets
// them. The result's exit code is 127 with a message when openbox cannot start.
ProcessResult runTestUnderXvfbWithWindowManager(const std::string& testName, const std::string& screen = "1600x1000x24",
    const std::vector<std::string>& extraEnvironment = {});
// Expects a child test program to have run exactly one test and passed.
void expectOneTestPassed(const ProcessResult& child);

// Where screenshot tests leave their pictures: $MORVANE_SCREENSHOT_DIR, else "screenshots" in the
// build folder; made if missing.
std::filesystem::path screenshotFolder();

// Waits until `condition` holds, checking it often, for `seconds` at most; any thread. Returns
// the condition's last value. For conditions that something outside the program (a server, a
// kernel) makes true: what the program's queues do is better awaited on the queues.
bool waitUntil(const std::function<bool()>& condition, double seconds = 30);

// Waits until no block is queued or running on the background queues, then runs what their work
// queued on the main queue, in a few rounds for work that queues more: what was asked for by now
// has happened, so what has not will not. For tests that assert that something does not happen.
// Main thread only; false when the background was still busy after `timeoutSeconds`.
bool settleQueues(double timeoutSeconds = 30);

// Writes a 16-bit or float WAV file of interleaved samples (float samples in [-1, 1]).
void writeWavFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
    int sampleRate, bool asFloat32);

} // namespace MVTest
