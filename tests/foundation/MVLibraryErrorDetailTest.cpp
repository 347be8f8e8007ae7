/*
 * Checks how the text of a system error is joined to a sentence of the interface. The first test
 * joins plain sentences and details, the second words a POSIX error for the user in several
 * languages, and the third covers errors that come back unchanged or give only the sentence. The
 * language is stored state shared by the lookups, so tests that switch it do so through a scope
 * object. Expected system texts are taken from the standard library at run time, since their
 * wording depends on the platform.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"

namespace {

// Each test leaves the interface as it starts: Simplified Chinese.
struct LibraryErrorDetailLanguageScope {
    explicit LibraryErrorDetailLanguageScope(MVAppLanguage language) { MVSetStoredAppLanguage(language); }
    // This also runs when a fatal assertion leaves the test early, so the next test does not
    // inherit the language. It sets a fixed language, not the one found before.
    ~LibraryErrorDetailLanguageScope() { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }
};

} // namespace

TEST(MVLibraryErrorDetail, TheDetailFollowsInTheParenthesesOfTheInterfaceLanguage)
{
    // Chinese and Japanese expect full-width parentheses with no space before them; the other
    // languages here expect a space and ASCII parentheses.
    const struct {
        MVAppLanguage language;
        const char* sentence;
        const char* detail;
        const char* expected;
    } cases[] = {
        {MVAppLanguageSimplifiedChinese, "歌单保存失败。", "Read-only file system",
            "歌单保存失败。（Read-only file system）"},
        {MVAppLanguageTraditionalChinese, "歌單保存失敗。", "x", "歌單保存失敗。（x）"},
        {MVAppLanguageJapanese, "保存できませんでした。", "x", "保存できませんでした。（x）"},
        {MVAppLanguageEnglish, "Could not save.", "x", "Could not save. (x)"},
        {MVAppLanguageRussian, "Не удалось.", "x", "Не удалось. (x)"},
        {MVAppLanguageArabic, "تعذّر.", "x", "تعذّر. (x)"},
        // No detail, or one that is not UTF-8: the sentence alone. No sentence: the detail alone.
        {MVAppLanguageEnglish, "Could not save.", "", "Could not save."},
        {MVAppLanguageEnglish, "Could not save.", "\xff\xfe", "Could not save."},
        {MVAppLanguageEnglish, "", "Invalid argument", "Invalid argument"},
    };
    for (const auto& c : cases) {
        LibraryErrorDetailLanguageScope scope(c.language);
        EXPECT_EQ(MVSentenceWithLibraryDetail(c.sentence, c.detail), c.expected) << c.language;
    }
}

TEST(MVLibraryErrorDetail, ASystemErrorKeepsItsDomainCodeAndInfoUnderOurSentence)
{
    // The description holds a path that the expected texts lack, which shows that the detail is
    // derived from the code ENOSPC and not copied from this description.
    MVError system = MVError::posix(ENOSPC, "Cannot replace \"/data/playlists.plist\": No space left on device");
    system.userInfo["NSFilePath"] = MVValue(std::string("/data/playlists.plist"));
    const std::string systemText = std::generic_category().message(ENOSPC);
    const struct {
        MVAppLanguage language;
        std::string expected;
    } cases[] = {
        {MVAppLanguageSimplifiedChinese, "歌单保存失败。（" + systemText + "）"},
        {MVAppLanguageEnglish, "The playlists could not be saved. (" + systemText + ")"},
        {MVAppLanguageFrench, "Les listes de lecture n’ont pas pu être enregistrées. (" + systemText + ")"},
    };
    for (const auto& c : cases) {
        LibraryErrorDetailLanguageScope scope(c.language);
        // The sentence is looked up inside the loop, after the scope has switched the language;
        // looked up earlier, it would stay in one language for all rows.
        const MVError worded
            = MVSystemErrorForUser(system, MVLocalizedPair("歌单保存失败。", "The playlists could not be saved."));
        EXPECT_EQ(worded.localizedDescription, c.expected);
        EXPECT_EQ(worded.domain, MVPOSIXErrorDomain);
        EXPECT_EQ(worded.code, ENOSPC);
        EXPECT_EQ(worded.userInfo.at("NSFilePath").stringValue(), "/data/playlists.plist");
        // The bare system text is kept under its own key, without the sentence or parentheses.
        EXPECT_EQ(worded.userInfo.at(MVLibraryErrorTextKey).stringValue(), systemText);
        ASSERT_NE(worded.underlying, nullptr);
        EXPECT_EQ(*worded.underlying, system); // the diagnostic with the path stays reachable
    }
}

TEST(MVLibraryErrorDetail, OtherErrorsSayWhatWentWrongThemselves)
{
    const MVError own("com.morvane.managed-library", 6, "目标托管目录已存在。");
    // An error of another domain comes back whole, and the sentence passed in goes unused.
    EXPECT_EQ(MVSystemErrorForUser(own, "同步失败。"), own);
    EXPECT_EQ(MVSystemErrorForUser(MVError(), "同步失败。").localizedDescription, "同步失败。");
    // A system code we chose for a state we found ourselves keeps our sentence as it stands.
    MVError detected = MVError::posix(ENOENT, "托管歌单根目录不可用，已跳过同步。");
    // Without this mark the POSIX error would be reworded like the ENOSPC one above, and its own
    // sentence would be replaced.
    detected.userInfo[MVErrorDescriptionIsOursKey] = MVValue(true);
    EXPECT_EQ(MVSystemErrorForUser(detected, "同步失败。"), detected);
    // A system error without a code to name has no detail to add.
    EXPECT_EQ(MVSystemErrorForUser(MVError::posix(0, "?"), "同步失败。").localizedDescription, "同步失败。");
    EXPECT_EQ(MVSystemErrorText(0), "");
    EXPECT_EQ(MVSystemErrorText(EACCES), std::generic_category().message(EACCES));
    // This code does not fit in a 32-bit int; it gives no text instead of the message of some
    // shortened code.
    EXPECT_EQ(MVSystemErrorText(int64_t(1) << 40), "");
}
