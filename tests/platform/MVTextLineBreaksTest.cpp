// Where lines may break: between dictionary words in Chinese and Japanese, at spaces in Korean
// and Latin text, else between characters (never before a small kana or a long-vowel mark).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MVText.h"
#include "platform/MVTextLineBreaks.h"

namespace {

// The text with a "|" at each offset.
std::string marked(const std::u16string& text, const std::vector<size_t>& offsets)
{
    std::u16string out;
    size_t from = 0;
    for (const size_t offset : offsets) {
        out += text.substr(from, offset - from) + u"|";
        from = offset;
    }
    out += text.substr(from);
    return MVTextUTF8FromUTF16(out);
}

} // namespace

TEST(MVTextLineBreaks, WordsThenCharacters)
{
    struct Case {
        const char* text;
        const char* words;
        const char* lines;
    };
    for (const Case& c : {
             Case{"ビデオウインドウ", "ビデオ|ウインドウ", "ビ|デ|オ|ウ|イ|ン|ド|ウ"},
             Case{"비디오 윈도우", "비디오 |윈도우", "비|디|오 |윈|도|우"},
             Case{"Video Window", "Video |Window", "Video |Window"},
             Case{"ZUNO モード", "ZUNO |モード", "ZUNO |モー|ド"},
             Case{"音频输出设备", "音|频|输出|设备", "音|频|输|出|设|备"},
             Case{"設定", "", "設|定"},
             Case{"x", "", ""},
         }) {
        SCOPED_TRACE(c.text);
        const std::u16string text = MVTextUTF16FromUTF8(c.text);
        EXPECT_EQ(marked(text, MVTextLineBreakOffsets(text, true)), std::string(c.words).empty() ? c.text : c.words);
        EXPECT_EQ(marked(text, MVTextLineBreakOffsets(text, false)), std::string(c.lines).empty() ? c.text : c.lines);
    }
}
