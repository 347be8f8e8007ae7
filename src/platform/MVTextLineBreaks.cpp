/*
 * Collects the inner boundaries of an ICU break iterator, once for lines and, when `words` is set,
 * once more for words, then keeps the line breaks that suit both. The offsets stay in ascending
 * order throughout.
 */
#include "platform/MVTextLineBreaks.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/MVText.h"

std::vector<size_t> MVTextLineBreakOffsets(std::u16string_view text, bool words)
{
    std::vector<size_t> offsets;
    // An offset strictly inside the text needs at least two units.
    if (text.size() < 2) {
        return offsets;
    }
    const icu::UnicodeString string(false, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()));
    const auto collect = [&string, &text](icu::BreakIterator* (*make)(const icu::Locale&, UErrorCode&)) {
        std::vector<size_t> found;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(make(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !iterator) {
            return found;
        }
        iterator->setText(string);
        for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
            // The iterator also reports the end of the text, which is not a break inside it.
            if (at > 0 && size_t(at) < text.size()) {
                found.push_back(size_t(at));
            }
        }
        return found;
    };
    const std::vector<size_t> lines = collect(&icu::BreakIterator::createLineInstance);
    if (!words) {
        return lines;
    }
    // A break after spaces ends the word before them; any other must fall between two words.
    const std::vector<size_t> ends = collect(&icu::BreakIterator::createWordInstance);
    for (const size_t line : lines) {
        // In "ab cd" the line break is at 3 and unit 2 is a space, so it is kept. The binary
        // search relies on `ends` being ascending.
        if (MVTextIsWhitespaceOrNewline(text[line - 1]) || std::binary_search(ends.begin(), ends.end(), line)) {
            offsets.push_back(line);
        }
    }
    return offsets;
}
