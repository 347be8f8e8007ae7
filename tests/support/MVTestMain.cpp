// Test entry point: every test program runs with a private HOME and XDG folders, so no
// test can read or damage the preferences, caches or library of the person running it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

namespace {

// A test may switch the process to another locale (to show that a formatter ignores it); the
// next test starts in the locale and with the locale variables the program started with, and so
// do the processes it starts.
class LocaleRestorer : public ::testing::EmptyTestEventListener {
public:
    LocaleRestorer()
        : m_locale(std::setlocale(LC_ALL, nullptr))
    {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_variables.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (size_t index = 0; index < std::size(kVariables); ++index) {
            const char* now = std::getenv(kVariables[index]);
            const std::optional<std::string>& was = m_variables[index];
            if (!was) {
                ::unsetenv(kVariables[index]);
            } else if (now == nullptr || *was != now) {
                ::setenv(kVariables[index], was->c_str(), 1);
            }
        }
        if (m_locale != std::setlocale(LC_ALL, nullptr)) {
            std::setlocale(LC_ALL, m_locale.c_str());
        }
    }

private:
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_NUMERIC", "LANG", "LANGUAGE", "LOCPATH"};
    std::string m_locale;
    std::vector<std::optional<std::string>> m_variables;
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new LocaleRestorer);
    const int result = RUN_ALL_TESTS();
    // Work a test left on a background queue finishes before the statics it reads are destroyed.
    MVWaitForBackgroundWork(10);
    return result;
}
