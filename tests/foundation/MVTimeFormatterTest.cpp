/*
 * Runs one table of durations through MVTimeFormatter twice, first in the process's starting
 * locale and then after a switch to a German one, so the clock text has to be the same in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVTestLocale.h"
#include "foundation/MVTimeFormatter.h"

namespace {

void expectTimes()
{
    struct Case {
        double seconds;
        bool alwaysShowingHours;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding to whole seconds comes before the split into fields: 3599.5 becomes 3600 and gains
    // an hours field, while 3599.4 stays "59:59". Negative zero counts as zero, but -1, NaN,
    // infinities and 1e300 give dashes in the shape the flag asks for.
    const Case cases[] = {
        {0, false, "00:00"},
        {59.5, false, "01:00"},
        {59.49, false, "00:59"},
        {3599.4, false, "59:59"},
        {3599.5, false, "01:00:00"},
        {3600, false, "01:00:00"},
        {65, true, "00:01:05"},
        {360000, false, "100:00:00"},
        {-1, false, "--:--"},
        {-0.0, false, "00:00"},
        {-0.0, true, "00:00:00"},
        {std::nan(""), true, "--:--:--"},
        {std::nan(""), false, "--:--"},
        {inf, false, "--:--"},
        {-inf, true, "--:--:--"},
        {1e300, false, "--:--"},
        {0.4, false, "00:00"},
        {0.5, false, "00:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVTimeFormatter::stringFromTimeInterval(c.seconds, c.alwaysShowingHours), c.expected)
            << c.seconds << (c.alwaysShowingHours ? " with hours" : "");
    }
    EXPECT_EQ(MVTimeFormatter::stringFromTimeInterval(3600), "01:00:00");
    EXPECT_EQ(MVTimeFormatter::stringFromTimeInterval(59.5), "01:00");
}

} // namespace

TEST(MVTimeFormatter, FormatsMinutesSecondsAndHours)
{
    expectTimes();
}

TEST(MVTimeFormatter, IgnoresTheProcessLocale)
{
    const std::string locale = MVTest::useGermanLocale();
    // The decimal comma is checked only when this exact locale was set; the table runs either way.
    if (locale == "de_DE.UTF-8") {
        ASSERT_EQ(MVTest::localePrintedThreeAndAHalf(), "3,5");
    }
    expectTimes();
}
