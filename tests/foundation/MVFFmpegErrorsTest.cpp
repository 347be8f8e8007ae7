#include <gtest/gtest.h>

#include "foundation/MVFFmpegErrors.h"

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

TEST(MVFFmpegErrors, LoggingIsSilencedOnceAndLaterCallsChangeNothing)
{
    MVFFmpegConfigureLogging();
    EXPECT_EQ(av_log_get_level(), AV_LOG_FATAL);
    av_log_set_level(AV_LOG_INFO);
    MVFFmpegConfigureLogging();
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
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
