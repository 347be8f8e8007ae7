/*
 * Checks the choice of interface language and the texts looked up for it. The first tests pass the
 * language code explicitly and so do not depend on stored state; the later ones store a code in
 * the user defaults and look texts up through it. Changing the stored code also posts a
 * notification, which a recorder counts. Two tests run lookups on several threads, one of them
 * while the language keeps changing. Because the stored code is shared, the steps within a test
 * depend on the code set before them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVNotificationRecorder.h"

TEST(MVLocalization, LanguagesNamesAndMenuOrder)
{
    // The order is not numeric: Traditional Chinese (2) comes before English (1), so a position in
    // this list must not be used as a language code.
    EXPECT_EQ(MVSupportedAppLanguages(), (std::vector<MVAppLanguage>{0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Indexed by language code, not by menu position: names[1] is English and names[2] Traditional
    // Chinese.
    const char* const names[] = {"简体中文", "English", "繁體中文", "日本語", "한국어", "Deutsch", "Français",
        "Русский", "Español", "العربية", "हिन्दी"};
    for (int64_t code = 0; code <= 10; ++code) {
        EXPECT_EQ(MVDisplayNameForAppLanguage(code), names[code]);
    }
    EXPECT_EQ(MVDisplayNameForAppLanguage(11), "简体中文");
    EXPECT_EQ(MVDisplayNameForAppLanguage(-1), "简体中文");
    EXPECT_EQ(MVNormalizedAppLanguage(11), 0);
    EXPECT_EQ(MVNormalizedAppLanguage(-1), 0);
    // The extreme value must fall back to 0 like any other code outside 0 to 10.
    EXPECT_EQ(MVNormalizedAppLanguage(INT64_MIN), 0);
    EXPECT_EQ(MVNormalizedAppLanguage(10), 10);
}

TEST(MVLocalization, PairForEachLanguage)
{
    // The texts are optional so that a row can tell an absent text from an empty one.
    struct Case {
        int64_t code;
        std::optional<std::string_view> chinese;
        std::optional<std::string_view> english;
        const char* expected;
    };
    // Code 0 takes the Chinese text and code 1 the English, each falling back to the other when
    // its own is empty or absent. Code 2 converts the Chinese text. Codes 3 to 10 translate by the
    // English text, then fall back to English, then to Chinese: for code 5, "未知错误" with "Unknown
    // Error" stays English, and "设置" with an empty English text stays Chinese. Codes out of range
    // act as 0.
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
        {8, "声道 %ld", "Channel %ld", "Canal %ld"},
        {3, "设为默认播放器", "Set as Default Player", "デフォルトのプレーヤーに設定"},
        {5, "未知错误", "Unknown Error", "Unknown Error"}, // in neither catalog
        {5, "未知音频", "Unknown Audio", "Unbekanntes Audio"}, // a key of both catalogs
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
    // Characters are converted one form to the other, 频 to 頻, while 音 and the rest stay as they
    // are.
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("音频播放器"), "音頻播放器");
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("Morvane 12"), "Morvane 12");
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString(""), "");
    // Absent input gives an empty string, the same as empty input.
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString(std::nullopt), "");
    // Format directives pass through the transform untouched.
    EXPECT_EQ(MVTraditionalChineseStringFromSimplifiedString("后退 %ld 秒"), "後退 %ld 秒");
}

TEST(MVLocalization, ConcurrencyTraditionalTransformOnManyThreads)
{
    // Eight threads make 20 rounds each through both the transliterator and the catalog lookup.
    // The explicit code 6 keeps the result independent of the stored language.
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
        // Destroying a thread that is still joinable would end the process.
        thread.join();
    }
}

TEST(MVLocalization, StoredLanguageDrivesEveryLookup)
{
    // The recorder must exist before the first change, since the counts below include it.
    MVTest::NotificationRecorder recorder(MVAppLanguageDidChangeNotification);
    EXPECT_EQ(MVStoredAppLanguage(), 0);
    EXPECT_EQ(MVLocalizedPair("设置", "Settings"), "设置");

    EXPECT_TRUE(MVSetStoredAppLanguage(3));
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().object, nullptr);
    ASSERT_NE(recorder.last().userInfo.find("language"), recorder.last().userInfo.end());
    EXPECT_EQ(recorder.last().userInfo.at("language"), MVValue(3));
    // The code is kept under this key, which the next test writes directly.
    EXPECT_EQ(MVAppUserDefaults().integerForKey("appLanguage"), 3);
    EXPECT_EQ(MVLocalizedPair("设置", "Settings"), "設定");
    EXPECT_EQ(MVLocalizedFormat("后退 %ld 秒", "Back %ld Seconds", 10), "10 秒戻る");
    EXPECT_EQ(MVLocalizedFormat("%@ 包含 %ld 个声道。",
                  "%@ contains %ld channels. Do you want to split it into "
                  "separately playable tracks inside the player?",
                  "take.wav", 6),
        "take.wav には 6 個のチャンネルがあります。プレーヤー内で個別に再生できるトラックに分割しますか?");

    // Setting the current code posts nothing.
    EXPECT_FALSE(MVSetStoredAppLanguage(3));
    EXPECT_EQ(recorder.count(), 1u);

    EXPECT_TRUE(MVSetStoredAppLanguage(8));
    EXPECT_EQ(MVLocalizedPair("设置", "Settings"), "Configuración");
    // The doubled percent sign comes out as one; the Spanish text puts a space before it.
    EXPECT_EQ(MVLocalizedFormat("复制托管音频文件… %ld%%", "Copying managed audio files... %ld%%", 40),
        "Copiando archivos de audio gestionados... 40 %");
    EXPECT_TRUE(MVSetStoredAppLanguage(2));
    EXPECT_EQ(MVLocalizedPair("设置", "Settings"), "設置");
    EXPECT_TRUE(MVSetStoredAppLanguage(5));
    // With no English text there is nothing to look up, so German shows the Chinese text.
    EXPECT_EQ(MVLocalizedPair("设置", ""), "设置");
    EXPECT_TRUE(MVSetStoredAppLanguage(1));
    EXPECT_EQ(MVLocalizedFormat("退出 %@", "Quit %@", "Morvane"), "Quit Morvane");
    // Five changes were made, to 3, 8, 2, 5 and 1; the repeated 3 did not count.
    EXPECT_EQ(recorder.count(), 5u);
    EXPECT_EQ(recorder.last().userInfo.at("language"), MVValue(1));

    // Japanese puts the two arguments of this text the other way round, through "%2$@ … %1$lu".
    EXPECT_TRUE(MVSetStoredAppLanguage(3));
    const std::string changed = MVLocalizedFormat("这会把 %lu 种音频类型的默认打开方式改成 %@。",
        "This changes the default opener for %lu supported audio types to %@. The change applies to your user only "
        "and takes effect as soon as you confirm here, with no further prompts; you can still change them back "
        "later in your desktop's default application settings.",
        size_t{23}, "Morvane");
    // rfind from position 0 is a prefix test, so only the opening sentence is compared, with both
    // arguments filled in.
    EXPECT_EQ(changed.rfind("対応する 23 種類のオーディオ形式の既定のアプリを Morvane に変更します。", 0), 0u)
        << changed;
}

TEST(MVLocalization, OutOfRangeStoredCodesReadAsSimplifiedChinese)
{
    MVUserDefaults& store = MVAppUserDefaults();
    // These values go straight into the store because MVSetStoredAppLanguage would not write such
    // codes; reading must cope with bad numbers, text and arrays alike.
    for (const MVValue& stored : {MVValue(11), MVValue(-1), MVValue("abc"), MVValue(MVValue::Array{})}) {
        store.setObject("appLanguage", stored);
        EXPECT_EQ(MVStoredAppLanguage(), 0);
        EXPECT_EQ(MVLocalizedPair("设置", "Settings"), "设置");
    }
    store.setObject("appLanguage", MVValue("3")); // numeric text reads as its number
    EXPECT_EQ(MVStoredAppLanguage(), 3);

    store.removeObject("appLanguage");
    MVTest::NotificationRecorder recorder(MVAppLanguageDidChangeNotification);
    // With the key gone the stored language reads as 0, and 11 and -1 also normalize to 0. So
    // nothing changes: the call returns false, writes no key and posts nothing.
    EXPECT_FALSE(MVSetStoredAppLanguage(11));
    EXPECT_FALSE(MVSetStoredAppLanguage(-1));
    EXPECT_FALSE(store.hasObject("appLanguage"));
    EXPECT_EQ(recorder.count(), 0u);
}

TEST(MVLocalization, ConcurrencyLookupsWhileTheLanguageChanges)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&stop] {
            // One text for each code the writer sets: 0, 1, 2, 3 and 8. A reader may meet any of
            // them, but never an empty or mixed text.
            const std::set<std::string> expected = {"设置", "Settings", "設置", "設定", "Configuración"};
            while (!stop.load()) {
                const std::string text = MVLocalizedPair("设置", "Settings");
                EXPECT_TRUE(expected.count(text)) << text;
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        // Neighbouring codes differ, also from 8 back to 0 in the next round, so after the first
        // call each one is a real change of language.
        for (int64_t code : {0, 1, 2, 3, 8}) {
            MVSetStoredAppLanguage(code);
        }
    }
    // The readers loop until this is set, so joining them first would never return.
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
}
