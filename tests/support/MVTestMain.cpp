// Test entry point: every test program runs with a private HOME and XDG folders, so no
// test can read or damage the preferences, caches or library of the person running it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

namespace {

// A test may switch the process to another locale (to show that a formatter ignores it) or set
// environment variables (a null device of six channels, a startup profile) and leave them; the
// next test starts in the locale and with the environment the program started with, and so do
// the processes it starts.
class EnvironmentRestorer : public ::testing::EmptyTestEventListener {
public:
    EnvironmentRestorer()
        : m_locale(std::setlocale(LC_ALL, nullptr))
        , m_environment(current())
    {
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::map<std::string, std::string> now = current();
        for (const auto& [name, value] : now) {
            if (m_environment.count(name) == 0) {
                ::unsetenv(name.c_str());
            }
        }
        for (const auto& [name, value] : m_environment) {
            const auto found = now.find(name);
            if (found == now.end() || found->second != value) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        if (m_locale != std::setlocale(LC_ALL, nullptr)) {
            std::setlocale(LC_ALL, m_locale.c_str());
        }
    }

private:
    static std::map<std::string, std::string> current()
    {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const size_t equals = text.find('=');
            if (equals != std::string::npos && equals > 0) {
                variables.emplace(text.substr(0, equals), text.substr(equals + 1));
            }
        }
        return variables;
    }

    std::string m_locale;
    std::map<std::string, std::string> m_environment;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No test plays to the desk's speakers or opens a window unless it asks for it. Set here,
    // not through CTest, so a test program started by hand behaves the same.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 0);
    // Set (not empty) in the children a test starts, which share its home.
    const char* keep = std::getenv("MORVANE_TEST_KEEP_HOME");
    if (keep == nullptr || *keep == '\0') {
        const std::filesystem::path home = MVTest::makeTemporaryDirectory("morvane-test-home");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_MUSIC_DIR", (home / "Music").c_str(), 1);
        // A shell's own choices would lead the tests back to the person's library and data.
        for (const char* folder : {"MORVANE_APP_SUPPORT_DIR", "MORVANE_CACHE_DIR", "MORVANE_MANAGED_LIBRARY_DIR",
                 "MORVANE_MANAGED_PLAYLISTS_DIR", "MORVANE_APPEARANCE_PRESETS_DIR", "MORVANE_SHORTCUT_PRESETS_DIR"}) {
            ::unsetenv(folder);
        }
        // Nor does a test reach the desktop session: no player appears on its bus (the tests
        // that need a bus start one), and sockets go to a private runtime folder.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morvane-tests-have-no-session-bus", 1);
        const std::filesystem::path runtime = home / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Child processes spawned by a test share this home.
        ::setenv("MORVANE_TEST_KEEP_HOME", "1", 1);
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentRestorer);
    const int result = RUN_ALL_TESTS();
    // Work a test left on a background queue finishes before the statics it reads are destroyed.
    MVWaitForBackgroundWork(10);
    return result;
}
