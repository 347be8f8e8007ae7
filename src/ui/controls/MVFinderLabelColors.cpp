/*
 * Turns label numbers into drawing colours through one fixed table. The value-array overload
 * reduces its elements to integers and hands them to the integer overload, which decides what is
 * in range.
 */
#include "ui/controls/MVFinderLabelColors.h"

std::vector<QColor> MVFinderLabelColorsForLabelNumbers(const std::vector<int64_t>& labelNumbers)
{
    // Light-appearance colours: 1 gray, 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange.
    static const QColor kColours[] = {
        QColor(142, 142, 147), // 1 gray
        QColor(52, 199, 89), // 2 green
        QColor(175, 82, 222), // 3 purple
        QColor(0, 122, 255), // 4 blue
        QColor(255, 204, 0), // 5 yellow
        QColor(255, 59, 48), // 6 red
        QColor(255, 149, 0), // 7 orange
    };
    std::vector<QColor> colours;
    for (const int64_t label : labelNumbers) {
        if (label >= 1 && label <= 7) {
            // Label 1 sits at index 0, so {2, 9, 6} gives green, then red; the 9 leaves no gap.
            colours.push_back(kColours[label - 1]);
        }
    }
    return colours;
}

std::vector<QColor> MVFinderLabelColorsForLabelNumbers(const MVValue::Array& labelNumbers)
{
    std::vector<int64_t> numbers;
    for (const MVValue& value : labelNumbers) {
        // A non-number becomes 0, which the range check drops.
        numbers.push_back(value.isNumber() ? value.integerValue() : 0);
    }
    return MVFinderLabelColorsForLabelNumbers(numbers);
}
