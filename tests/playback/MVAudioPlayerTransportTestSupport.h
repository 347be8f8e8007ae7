#pragma once

// The transport tests' player: on the paced null device (real time), English messages, a
// recording delegate.

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "foundation/MVLocalization.h"
#include "playback/MVAudioPlayerTestSupport.h"

namespace MVAudioPlayerTest {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A player on the paced null device (real time), English messages, a recording delegate.
struct TransportFixture {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-transport");
    std::shared_ptr<MVAudioPlayer> player;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    explicit TransportFixture(MVAudioPlayerConfiguration configuration = {})
    {
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        configuration.engineOptions.backend = MVAudioBackend::Null;
        player = MVAudioPlayer::create(std::move(configuration));
        player->setDelegate(delegate);
        player->setVolumeLevel(1.0f);
    }

    void open(const std::filesystem::path& file)
    {
        MVError error;
        ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(file.string()), &error)) << error.localizedDescription;
        settle();
    }

    // Plays a short file until the decode queue has reached the end, without draining the main
    // queue, so the end-of-track report is still waiting there.
    void playToAnUnannouncedEnd()
    {
        open(makeStereoSine(folder / "short.wav", 0.3));
        delegate->events.clear();
        player->play();
        EXPECT_TRUE(MVTest::waitUntil([&] { return player->stateSnapshot() == MVAudioPlayerStateFinished; }));
    }
};

} // namespace MVAudioPlayerTest
