#pragma once

// Two launches on one scratch configuration: a test runs two of its own program's disabled
// tests as child processes, one after the other, with private configuration, data and cache
// folders, a private defaults suite and shortcut presets folder and the null sound device, so
// the second launch sees only what the first left on disk.

#include <filesystem>
#include <string>
#include <vector>

#include "support/MVTestSupport.h"

namespace MVTest {

class RestartHarness {
public:
    // `name` names the scratch folder and the defaults suite; `extraEnvironment` adds or
    // overrides "NAME=value" entries.
    explicit RestartHarness(const std::string& name, const std::vector<std::string>& extraEnvironment = {});

    const std::filesystem::path& scratchFolder() const { return m_scratch; }
    const std::vector<std::string>& environment() const { return m_environment; }

    // Runs "<suite>.<test>" of this program in a child with the harness's environment.
    ProcessResult launch(const std::string& suite, const std::string& test) const;
    // Runs `first`, then `second`, expecting each to run one test and pass; the second is not
    // run when the first failed.
    void expectLaunchesPass(const std::string& suite, const std::string& first, const std::string& second) const;

private:
    std::filesystem::path m_scratch;
    std::vector<std::string> m_environment;
};

} // namespace MVTest
