/*
 * Checks that label numbers become colours in input order, with numbers that have no colour left
 * out.
 */
#include <gtest/gtest.h>

#include "ui/controls/MVFinderLabelColors.h"

TEST(MVFinderLabelColors, LabelNumbersMapToSystemColours)
{
    const std::vector<QColor> colours = MVFinderLabelColorsForLabelNumbers(std::vector<int64_t>{7, 0, 1});
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], QColor(255, 149, 0));
    EXPECT_EQ(colours[1], QColor(142, 142, 147));
    // Mixed values: 6 gives red and 2.0 counts as 2, green; the text and 8 are skipped.
    EXPECT_EQ(MVFinderLabelColorsForLabelNumbers(MVValue::Array{MVValue(6), MVValue("x"), MVValue(8), MVValue(2.0)}),
        (std::vector<QColor>{QColor(255, 59, 48), QColor(52, 199, 89)}));
    EXPECT_TRUE(MVFinderLabelColorsForLabelNumbers(std::vector<int64_t>{}).empty());
}
