#include <gtest/gtest.h>

#include <thread>

#include "media/MVStoredMultichannelPreferences.h"
#include "playback/MVAudioPlayerSeekTestSupport.h"

using namespace MVAudioPlayerSeekTest;
using MVAudioPlayerTest::drainMainUntil;
using MVAudioPlayerTest::settle;

// Seeks that overtake each other while the device plays in real time and the decode timer
// runs, with routing changes between them: only requests that were not overtaken complete,
// the newest one always does, and the player ends playing at its time.
TEST(MVAudioPlayerSeekingConcurrency, OvertakingSeeksWithRoutingChangesWhilePlaying)
{
    PlayerFixture fixture;
    fixture.create(false);
    fixture.open();
    fixture.player->play();
    ASSERT_TRUE(
        MVAudioPlayerTest::drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStatePlaying; }, 30));

    constexpr int kRequests = 40;
    std::vector<int> completions(kRequests, 0);
    for (int i = 0; i < kRequests; ++i) {
        fixture.player->seekToTime(1.0 + 0.5 * i, [&completions, i] { ++completions[size_t(i)]; });
        if (i % 8 == 3) {
            MVDrainMainQueue(); // the completions that have arrived by now
        }
        if (i == 20) {
            MVSetStoredPreferredMultichannelOrderingStandardIdentifier("smpte");
        }
        // Readers on the main thread while the decode queue works.
        EXPECT_GE(fixture.player->currentTime(), 0.0);
        EXPECT_LE(fixture.player->currentTime(), 30.0);
    }
    ASSERT_TRUE(drainMainUntil([&] { return completions.back() == 1; }, 20.0));
    settle();
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_LE(completions[size_t(i)], 1) << i;
    }
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    // Seeked to 20.5 s; the device has played a little since.
    EXPECT_GE(fixture.player->currentTime(), 20.5 - 0.001);
    EXPECT_LT(fixture.player->currentTime(), 20.5 + 5.0);
    for (const auto& event : fixture.delegate->states()) {
        EXPECT_NE(event.state, MVAudioPlayerStateFailed) << event.message;
    }
    fixture.player->shutdown();
}
