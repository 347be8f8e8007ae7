#include <gtest/gtest.h>

#include "foundation/MVFFmpegErrors.h"
#include "foundation/MVLocalization.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

TEST(MVFFmpegErrors, InvalidDataTextFollowsMessageInFullWidthParentheses)
{
    const MVError error = MVFFmpegCreateError("com.morvane.ffmpeg", -1094995529, "无法读取媒体流信息。");
    EXPECT_EQ(error.domain, "com.morvane.ffmpeg");
    EXPECT_EQ(error.code, -1094995529);
    EXPECT_EQ(error.code, AVERROR_INVALIDDATA);
    EXPECT_EQ(error.localizedDescription, "无法读取媒体流信息。（Invalid data found when processing input）");
}

TEST(MVFFmpegErrors, KeepsPositiveCodesAndUsesFFmpegsTextForThem)
{
    // FFmpeg describes any code; an errno-style code reads as the system's text.
    const MVError error = MVFFmpegCreateError("d", AVERROR(ENOENT), "打开失败。");
    EXPECT_EQ(error.code, AVERROR(ENOENT));
    EXPECT_EQ(error.localizedDescription, "打开失败。（No such file or directory）");
}

// FFmpeg's text is English whatever the interface says: it follows the interface language's
// sentence as a detail, in that language's parentheses.
TEST(MVFFmpegErrors, TheSentenceIsInTheInterfaceLanguageAndTheLibrarysTextADetail)
{
    const struct {
        MVAppLanguage language;
        const char* description;
    } cases[] = {
        {MVAppLanguageSimplifiedChinese, "FFmpeg 无法打开这个文件。（Invalid argument）"},
        {MVAppLanguageEnglish, "FFmpeg could not open this file. (Invalid argument)"},
        {MVAppLanguageTraditionalChinese, "FFmpeg 無法打開這個文件。（Invalid argument）"},
        {MVAppLanguageJapanese, "FFmpeg でこのファイルを開けませんでした。（Invalid argument）"},
        {MVAppLanguageGerman, "FFmpeg konnte diese Datei nicht öffnen. (Invalid argument)"},
        {MVAppLanguageArabic, "تعذّر على FFmpeg فتح هذا الملف. (Invalid argument)"},
    };
    for (const auto& c : cases) {
        MVSetStoredAppLanguage(c.language);
        const MVError error = MVFFmpegCreateError("com.morvane.ffmpeg", AVERROR(EINVAL), "FFmpeg 无法打开这个文件。");
        EXPECT_EQ(error.localizedDescription, c.description) << c.language;
        EXPECT_EQ(error.userInfo.at("MVLibraryErrorText").stringValue(), "Invalid argument");
    }
    // Without a library text the sentence stands alone; a sentence of no table stays as it is.
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    EXPECT_EQ(MVFFmpegErrorDescription("没有找到可显示的视频流。", ""), "No displayable video stream was found.");
    EXPECT_EQ(MVFFmpegErrorDescription("", "Invalid argument"), "Invalid argument");
    EXPECT_EQ(MVFFmpegErrorDescription("别的句子。", "x"), "别的句子。 (x)");
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVFFmpegErrors, LoggingIsSilencedOnceAndLaterCallsChangeNothing)
{
    MVFFmpegConfigureLogging();
    EXPECT_EQ(av_log_get_level(), AV_LOG_FATAL);
    av_log_set_level(AV_LOG_INFO);
    MVFFmpegConfigureLogging();
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
    // Silenced again, as the process's one configuration left it.
    av_log_set_level(AV_LOG_FATAL);
}

// A header claiming gigabytes must not size one of FFmpeg's allocations.
TEST(MVFFmpegErrors, OneAllocationOfFFmpegIsCapped)
{
    MVFFmpegConfigureLogging();
    void* small = av_malloc(1 << 20);
    EXPECT_NE(small, nullptr);
    av_free(small);
    EXPECT_EQ(av_malloc(MVFFmpegMaximumAllocation + 1), nullptr);
}
