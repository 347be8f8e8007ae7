/*
 * Checks the value type that holds property list data: which kind a value takes from its
 * constructor, how it converts to integer, real and boolean, and how dictionary lookup behaves.
 * Conversions and lookups give zero, false or null when there is nothing suitable, so callers need
 * no check of the kind beforehand.
 */
#include <gtest/gtest.h>

#include "platform/MVValue.h"

TEST(MVValue, KeepsIntegerRealAndBooleanApart)
{
    EXPECT_EQ(MVValue(1).kind(), MVValue::Kind::Integer);
    EXPECT_EQ(MVValue(1.0).kind(), MVValue::Kind::Real);
    EXPECT_EQ(MVValue(true).kind(), MVValue::Kind::Boolean);
    // Equality compares the kind as well as the number, so values that are numerically the same
    // still differ.
    EXPECT_NE(MVValue(1), MVValue(1.0));
    EXPECT_NE(MVValue(1), MVValue(true));
}

TEST(MVValue, NumericTextReadsAsItsNumber)
{
    struct Case {
        MVValue value;
        int64_t integer;
        double real;
        bool boolean;
    };
    // Fractions are cut toward zero, so -3.75 gives -3. The largest 64-bit integer must be read
    // from the text directly: as a double it rounds up to 2^63, which no longer fits.
    const Case cases[] = {
        {MVValue("120"), 120, 120.0, true},
        {MVValue("  -3.75"), -3, -3.75, true},
        {MVValue("abc"), 0, 0.0, false},
        {MVValue(""), 0, 0.0, false},
        {MVValue(2.9), 2, 2.9, true},
        {MVValue(-2.9), -2, -2.9, true},
        {MVValue(true), 1, 1.0, true},
        {MVValue("YES"), 0, 0.0, true},
        {MVValue("9223372036854775807"), INT64_MAX, 9223372036854775807.0, true},
        {MVValue(MVValue::Array{}), 0, 0.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.integerValue(), c.integer);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.real);
        EXPECT_EQ(c.value.boolValue(), c.boolean);
    }
}

TEST(MVValue, DictionaryLookup)
{
    MVValue value(MVValue::Dictionary{{"a", 1}, {"b", "x"}});
    ASSERT_NE(value.find("a"), nullptr);
    EXPECT_EQ(value.find("a")->integerValue(), 1);
    EXPECT_EQ(value.find("missing"), nullptr);
    // A lookup in a value that is not a dictionary gives null, the same answer as for a missing
    // key.
    EXPECT_EQ(MVValue(3).find("a"), nullptr);
}
