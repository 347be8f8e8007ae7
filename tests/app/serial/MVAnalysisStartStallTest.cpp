// Analyses started while a track plays: the interface thread keeps turning (measured with the
// stall probe) from the moment each analysis starts until its result is on the track. The real
// program, on the null sound device, with a generated music file. Measured against the wall
// clock, so a serial test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVInterfaceStallProbe.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A user feels 100 ms as a hitch; the fault froze the window for about 600 ms. Under the
// sanitizers, on a CI machine with two cores shared by the decoder, the analysis and the
// probe's own timer, one turn of ordinary work (a paint of the window, the track table's
// refresh) takes a few tens of milliseconds, so the bound sits above that and far below the
// fault.
constexpr qint64 kLongestStallMilliseconds = 150;

// Clicks at 120 BPM over an A minor chord: something for every analysis to measure.
void writeMusic(const fs::path& path, double seconds)
{
    const int rate = 22050;
    std::vector<float> samples(size_t(rate * seconds));
    for (size_t frame = 0; frame < samples.size(); ++frame) {
        const double t = double(frame) / rate;
        const double beat = std::fmod(t, 0.5);
        const double click = beat < 0.01 ? 0.8 * std::exp(-beat * 400) * std::sin(2 * M_PI * 1000 * t) : 0;
        const double chord
            = 0.12 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 261.63 * t) + std::sin(2 * M_PI * 329.63 * t));
        samples[frame] = float(click + chord);
    }
    MVTest::writeWavFile(path, samples, 1, rate, false);
}

struct PlayingLaunch {
    PlayingLaunch()
    {
        MVTest::appTestApplication();
        folder = MVTest::makeTemporaryDirectory("morvane-analysis-stall");
        for (const char* name : {"first", "second"}) {
            writeMusic(folder / (std::string(name) + ".wav"), 25);
            paths.push_back((folder / (std::string(name) + ".wav")).string());
        }
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.controllerOptions.alertPresenter = [](const std::string&, const std::string&) {};
        options.exitProcess = [](int) {};
        delegate = std::make_unique<MVAppDelegate>(options);
        delegate->openFiles(paths, "/");
        delegate->applicationDidFinishLaunching();
    }
    ~PlayingLaunch()
    {
        delegate->requestTermination();
        MVWaitForDrainingMainQueue([this] { return delegate->hasTerminated(); }, 10000);
        delegate.reset();
        MVDrainMainQueue();
    }
    MVMainWindowController& c() { return *delegate->mainWindowController(); }
    // Plays until the player has run `seconds` into the first track.
    bool playFor(double seconds)
    {
        return MVWaitForDrainingMainQueue(
            [&] {
                return c().core().playbackSession().playingTrackIndex() == 0 && c().player()
                    && c().player()->state() == MVAudioPlayerStatePlaying && c().player()->currentTime() >= seconds;
            },
            30000);
    }

    fs::path folder;
    std::vector<std::string> paths;
    std::unique_ptr<MVAppDelegate> delegate;
};

} // namespace

TEST(MVAnalysisStartStall, EachAnalysisStartedDuringPlaybackLeavesTheInterfaceTurning)
{
    PlayingLaunch launch;
    ASSERT_TRUE(launch.playFor(2));
    MVMainWindowAnalysisPresenter& analysis = launch.c().presenters().analysis;
    struct Kind {
        const char* name;
        void (MVMainWindowAnalysisPresenter::*start)(QObject*);
        bool (MVMainWindowAnalysisPresenter::*running)() const;
    };
    const Kind kinds[] = {
        {"tempo", &MVMainWindowAnalysisPresenter::analyzeTempoForSelectedTrack,
            &MVMainWindowAnalysisPresenter::bpmAnalysisRunning},
        {"key", &MVMainWindowAnalysisPresenter::analyzeKeyForSelectedTrack,
            &MVMainWindowAnalysisPresenter::keyAnalysisRunning},
        {"loudness", &MVMainWindowAnalysisPresenter::analyzeLoudnessForSelectedTrack,
            &MVMainWindowAnalysisPresenter::loudnessAnalysisRunning},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // What the launch or the previous analysis set going has run out before the probe starts.
        ASSERT_TRUE(MVTest::waitForQuietQueues(60));
        MVInterfaceStallProbe probe;
        (analysis.*kind.start)(nullptr);
        EXPECT_TRUE((analysis.*kind.running)());
        ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return !(analysis.*kind.running)(); }, 240000));
        // Measured until the result and all it sets going are on the track.
        ASSERT_TRUE(MVTest::waitForQuietQueues(60));
        std::fprintf(stderr, "%s: longest stall %lld ms\n", kind.name, (long long)probe.longestStallMilliseconds());
        EXPECT_LT(probe.longestStallMilliseconds(), kLongestStallMilliseconds);
    }
}
