/*
 * Checks the rules behind a seek without a player, decoder or device: limiting the requested time,
 * turning it into a frame, choosing what to announce and wording a failure. The first three tests
 * pass fixed inputs to one function and compare exact results, using tables where inputs combine.
 * The last depends on the stored app language, so it sets one before each group of expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVLocalization.h"
#include "playback/MVAudioPlayerSeekRules.h"

namespace {

// NaN serves only as an input here, because EXPECT_EQ fails on NaN even when both sides are NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(MVAudioPlayerSeekRules, ClampTimeLimitsToTheMedia)
{
    struct Case {
        double time;
        double duration;
        double expected;
    };
    const Case cases[] = {
        {-5.0, 10.0, 0.0},
        {12.0, 10.0, 10.0},
        {10.0, 10.0, 10.0},
        {4.25, 10.0, 4.25},
        {kNaN, 10.0, 10.0}, // NaN with a known duration goes to the end
        {kInfinity, 10.0, 10.0},
        {-kInfinity, 10.0, 0.0},
        {-0.0, 10.0, 0.0},
        // Without a known duration the time is its own bound.
        {7.5, 0.0, 7.5},
        {-1.0, 0.0, 0.0},
        {kNaN, 0.0, 0.0},
        {3.0, -2.0, 3.0},
        {3.0, kNaN, 3.0},
    };
    for (const Case& c : cases) {
        const double result = MVClampTime(c.time, c.duration);
        EXPECT_EQ(result, c.expected) << "time " << c.time << " duration " << c.duration;
        // EXPECT_EQ counts -0.0 and 0.0 as equal, so the sign needs its own check. A clamp that
        // handed the -0.0 input straight back would pass the line above and fail here.
        EXPECT_FALSE(std::signbit(result)) << "time " << c.time;
    }
}

TEST(MVAudioPlayerSeekRules, FramePositionRoundsHalvesAwayFromZeroAndSaturates)
{
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(1.0, 48000), 48000u);
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(0.5 / 48000.0, 48000), 1u); // half a frame rounds up
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(2.4 / 48000.0, 48000), 2u);
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(0.0, 48000), 0u);
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(-3.0, 48000), 0u);
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(kNaN, 48000), 0u);
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(1.0, 0), 0u);
    // Infinity and 1e300 * 48000 both lie far above the uint64_t maximum of about 1.8e19.
    // Converting such a double is undefined in C++, so the cap has to come before the conversion.
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(kInfinity, 48000), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(MVAudioPlayerFramePositionForTime(1e300, 48000), std::numeric_limits<uint64_t>::max());
}

TEST(MVAudioPlayerSeekRules, AnnouncementFollowsThePreviousState)
{
    using Message = MVAudioPlayerStatusMessage;
    struct Case {
        MVAudioPlayerState previous;
        // Whether the seek landed on the end of the media. It changes the result only for a
        // playing player, so the paused and finished states are listed with both values.
        bool terminalEnd;
        MVAudioPlayerSeekAnnouncement expected;
    };
    const Case cases[] = {
        {MVAudioPlayerStatePlaying, false, {MVAudioPlayerStatePlaying, Message::SeekedAndResumed}},
        {MVAudioPlayerStatePlaying, true, {MVAudioPlayerStateFinished, Message::Finished}},
        {MVAudioPlayerStatePaused, false, {MVAudioPlayerStatePaused, Message::Seeked}},
        // The terminal end is only looked for while playing.
        {MVAudioPlayerStatePaused, true, {MVAudioPlayerStatePaused, Message::Seeked}},
        {MVAudioPlayerStateLoaded, false, {MVAudioPlayerStateLoaded, Message::Seeked}},
        {MVAudioPlayerStateFinished, false, {MVAudioPlayerStateLoaded, Message::Seeked}},
        {MVAudioPlayerStateFinished, true, {MVAudioPlayerStateLoaded, Message::Seeked}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVAudioPlayerSeekAnnouncementFor(c.previous, c.terminalEnd), c.expected)
            << "previous " << c.previous << " terminal " << c.terminalEnd;
    }
    EXPECT_EQ(MVAudioPlayerStatusMessageEnglish(Message::SeekedAndResumed), "Seeked and resumed playback.");
    EXPECT_EQ(MVAudioPlayerStatusMessageEnglish(Message::Seeked), "Seeked.");
}

TEST(MVAudioPlayerSeekRules, SeekFailedMessageIsLocalizedAndNeverTakenForABuiltInMessage)
{
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    EXPECT_EQ(MVAudioPlayerSeekFailedMessage(), "Seek failed.");
    // The matcher is given nothing but the text, so the failure wording must differ from the
    // built-in ones to be told apart.
    EXPECT_FALSE(MVAudioPlayerStatusMatchesBuiltInMessage(MVAudioPlayerSeekFailedMessage()));
    MVSetStoredAppLanguage(MVAppLanguageTraditionalChinese);
    EXPECT_EQ(MVAudioPlayerSeekFailedMessage(), "定位失敗。");
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    EXPECT_EQ(MVAudioPlayerSeekFailedMessage(), "定位失败。");
    MVSetStoredAppLanguage(MVAppLanguageGerman);
    EXPECT_EQ(MVAudioPlayerSeekFailedMessage(), "Positionswechsel fehlgeschlagen.");
}
