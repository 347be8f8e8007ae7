#pragma once

// Where a line of text may break, on ICU's line and word break iterators. Pure; any thread.

#include <cstddef>
#include <string_view>
#include <vector>

// Where a line may break inside UTF-16 text, as offsets strictly between 0 and its length, in
// order: `words` gives only the breaks that also end a word (ICU's dictionaries find the words
// of Chinese and Japanese, "ビデオ|ウインドウ"; Korean and Latin words end at their spaces);
// otherwise every line-break opportunity (between most CJK characters, not before a small kana
// or a closing mark). Empty when ICU has no break iterator.
std::vector<size_t> MVTextLineBreakOffsets(std::u16string_view text, bool words);
