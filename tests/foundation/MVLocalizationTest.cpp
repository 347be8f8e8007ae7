#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/MVLocalization.h"

TEST(MVLocalization, LanguagesNamesAndMenuOrder)
{
    EXPECT_EQ(MVSupportedAppLanguages(), (std::vector<MVAppLanguage> {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
    const char* const names[] = {"简体中文", "English", "繁體中文", "日本語", "한국어", "Deutsch",
                                 "Français", "Русский", "Español", "العربية", "हिन्दी"};
    for (int64_t code = 0; code <= 10; ++code) {
        EXPECT_EQ(MVDisplayNameForAppLanguage(code), names[code]);
    }
    EXPECT_EQ(MVDisplayNameForAppLanguage(11), "简体中文");
    EXPECT_EQ(MVDisplayNameForAppLanguage(-1), "简体中文");
    EXPECT_EQ(MVNormalizedAppLanguage(11), 0);
    EXPECT_EQ(MVNormalizedAppLanguage(-1), 0);
    EXPECT_EQ(MVNormalizedAppLanguage(INT64_MIN), 0);
    EXPECT_EQ(MVNormalizedAppLanguage(10), 10);
}

TEST(MVLocalization, PairForEachLanguage)
{
    struct Case {
        int64_t code;
        std::optional<std::string_view> chinese;
        std::optional<std::string_view> english;
        const char* expected;
    };
    const Case cases[] = {
        {0, "设置", "Settings", "设置"},
        {0, "", "Settings", "Settings"},
        {0, std::nullopt, std::nullopt, ""},
        {0, std::nullopt, "Settings", "Settings"},
        {1, "设置", "Settings", "Settings"},
        {1, "设置", "", "设置"},
        {1, "设置", std::nullopt, "设置"},
        {1, "", std::nullopt, ""},
        {2, "设置", "Settings", "設置"},
        {2, "", "Settings", "Settings"},
        {2, std::nullopt, std::nullopt, ""},
        {3, "设置", "Settings", "設定"},
        {8, "设置", "Settings", "Configuración"},
        {8, "声道 %ld", "Channel %ld", "Channel %ld"},             // main catalog only
        {3, "设为默认播放器", "Set as Default Player", "Set as Default Player"}, // extended catalog only
        {5, "未知错误", "Unknown Error", "Unknown Error"},           // in neither catalog
        {5, "未知音频", "Unknown Audio", "Unbekanntes Audio"},       // a key of both catalogs
        {5, "设置", "", "设置"},
        {5, "设置", std::nullopt, "设置"},
        {9, std::nullopt, std::nullopt, ""},
        {10, "设置", "Settings", "सेटिंग्स"},
        {11, "设置", "Settings", "设置"},
        {-1, "设置", "Settings", "设置"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVLocalizedPairForLanguage(c.code, c.chinese, c.english), c.expected)
            << c.code << " " << c.english.value_or("<absent>");
    }
}

TEST(MVLocalization, TraditionalChineseThroughTheTransliterator)
{
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("设置"), "設置");
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("音频播放器"), "音頻播放器");
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("Morvane 12"), "Morvane 12");
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString(""), "");
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString(std::nullopt), "");
    // Format directives pass through the transform untouched.
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("后退 %ld 秒"), "後退 %ld 秒");
}

TEST(MVLocalization, ConcurrencyTraditionalTransformOnManyThreads)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] {
            for (int n = 0; n < 20; ++n) {
                EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("设置"), "設置");
                EXPECT_EQ(MVLocalizedPairForLanguage(6, "设置", "Settings"), "Réglages");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}
