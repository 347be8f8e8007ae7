/*
 * Checks how environment variables switch the window chrome between its looks. One case tests
 * which values count as on, and the other tests the two settings built on such flags, with and
 * without their variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/MVWindowChromeCompatibility.h"

namespace {

const char* const kVariables[] = {
    "MORVANE_FORCE_LEGACY_VISUAL_RESTORATION",
    "MORVANE_DISABLE_IMMERSIVE_TITLEBAR",
};

// Both settings depend on the environment the tests were started in, so the variables are removed
// before the defaults are checked.
void clearVariables()
{
    for (const char* name : kVariables) {
        ::unsetenv(name);
    }
}

} // namespace

TEST(MVWindowChromeCompatibility, FlagValues)
{
    const std::string name = "MORVANE_TEST_CHROME_FLAG";
    ::unsetenv(name.c_str());
    EXPECT_FALSE(MVCompatibilityEnvironmentFlagEnabled(name));
    // Values are trimmed and compared without regard to case, so " 0\n" is off, as is a blank or
    // empty value.
    for (const char* off : {"", " no ", "No", "False", "FALSE", "0", "   ", "\t\n", " 0\n"}) {
        ::setenv(name.c_str(), off, 1);
        EXPECT_FALSE(MVCompatibilityEnvironmentFlagEnabled(name)) << '"' << off << '"';
    }
    // Anything not on the short list of off words counts as on, even "off" and "00".
    for (const char* on : {"1", "yes", "true", "x", "00", "off", " nope ", "ja"}) {
        ::setenv(name.c_str(), on, 1);
        EXPECT_TRUE(MVCompatibilityEnvironmentFlagEnabled(name)) << '"' << on << '"';
    }
    ::unsetenv(name.c_str());
}

TEST(MVWindowChromeCompatibility, LinuxDefaultsAndOverrides)
{
    clearVariables();
    EXPECT_FALSE(MVShouldRestoreLegacyWindowVisuals());
    EXPECT_TRUE(MVShouldUseImmersiveWindowTitlebar());

    ::setenv("MORVANE_FORCE_LEGACY_VISUAL_RESTORATION", "yes", 1);
    EXPECT_TRUE(MVShouldRestoreLegacyWindowVisuals());
    ::setenv("MORVANE_DISABLE_IMMERSIVE_TITLEBAR", "TRUE", 1);
    // This variable disables, so switching it on turns the result false.
    EXPECT_FALSE(MVShouldUseImmersiveWindowTitlebar());

    // Nothing is cached: clearing the variables restores the defaults at once.
    clearVariables();
    EXPECT_FALSE(MVShouldRestoreLegacyWindowVisuals());
    EXPECT_TRUE(MVShouldUseImmersiveWindowTitlebar());
}
