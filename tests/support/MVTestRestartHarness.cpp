/*
 * Fixes one list of environment entries at construction and passes it to each child run of the
 * current test program, so launches share state through the scratch folder.
 */
#include "support/MVTestRestartHarness.h"

#include <gtest/gtest.h>

namespace MVTest {

RestartHarness::RestartHarness(const std::string& name, const std::vector<std::string>& extraEnvironment)
    : m_scratch(makeTemporaryDirectory(name))
{
    m_environment = {"XDG_CONFIG_HOME=" + (m_scratch / "config").string(),
        "XDG_DATA_HOME=" + (m_scratch / "data").string(), "XDG_CACHE_HOME=" + (m_scratch / "cache").string(),
        "XDG_MUSIC_DIR=" + (m_scratch / "music").string(), "MORVANE_USER_DEFAULTS_SUITE=com.morvane.tests." + name,
        "MORVANE_SHORTCUT_PRESETS_DIR=" + (m_scratch / "presets").string(), "MORVANE_AUDIO_BACKEND=null"};
    for (const std::string& entry : extraEnvironment) {
        // The key keeps its '=', so "XDG_DATA_HOME=/x" replaces the entry starting
        // "XDG_DATA_HOME=" and not one whose name is merely longer.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        std::erase_if(m_environment, [&key](const std::string& existing) { return existing.starts_with(key); });
        m_environment.push_back(entry);
    }
}

ProcessResult RestartHarness::launch(const std::string& suite, const std::string& test) const
{
    // The flag is needed because gtest otherwise skips disabled tests even when the filter names
    // them.
    return runProcess(
        {currentExecutablePath().string(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + suite + "." + test},
        m_environment);
}

void RestartHarness::expectLaunchesPass(
    const std::string& suite, const std::string& first, const std::string& second) const
{
    const ProcessResult firstLaunch = launch(suite, first);
    expectOneTestPassed(firstLaunch);
    // A failed expectation does not end this function, so the exit code decides whether to go on.
    if (firstLaunch.exitCode != 0) {
        return;
    }
    expectOneTestPassed(launch(suite, second));
}

} // namespace MVTest
