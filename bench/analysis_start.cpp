// How long the window stops turning when an analysis starts while music plays, and until its
// result is on the track (target: no stall over 50 ms):
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_analysis_start [runs per analysis (3)]
// The real application (its delegate, window and player) runs in this process on the null sound
// device, with a private home. A generated 25-s piece (clicks at 120 BPM over an A minor chord)
// plays; once it has played 2 s, tempo, key and loudness are started in turn from the window's
// analysis controller, each run measured with the main-thread stall probe and, beside it, a Qt
// timer that notes the longest gap between its turns. A timed tool run, not a Google Benchmark:
// it needs a display (Xvfb) and a running event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MVAppDelegate.h"
#include "app/MVMainWindowAnalysisController.h"
#include "app/MVMainWindowController.h"
#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVBenchProcess.h"
#include "support/MVMainThreadStallProbe.h"

namespace fs = std::filesystem;

namespace {

// Runs the event loop (and with it the main queue) for at most `milliseconds`, or until
// `until` holds (looked at every 20 ms).
void runAnalysisEventLoop(int milliseconds, const std::function<bool()>& until = {})
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QTimer poll;
    if (until) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (until()) {
                loop.quit();
            }
        });
        poll.start(20);
    }
    loop.exec();
}

// The longest gap between two turns of a 5-ms precise timer: what a window manager's ping meets.
class EventLoopGapProbe {
public:
    EventLoopGapProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMilliseconds() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    if (argc > 1) {
        runs = std::max(1, std::atoi(argv[1]));
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "bench_analysis_start: needs a display; run it under xvfb-run\n");
        return 2;
    }
    // A private home, so that the user's playlists, settings and analysis caches are untouched.
    char pattern[] = "/tmp/morvane-bench-analysis-start-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const fs::path place = folder / variable;
        fs::create_directories(place);
        ::setenv(variable, place.c_str(), 1);
    }
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    const fs::path track = folder / "piece.flac";
    const std::string piece = "aevalsrc=exprs='0.12*(sin(2*PI*220*t)+sin(2*PI*261.63*t)+sin(2*PI*329.63*t))"
                              "+if(lt(mod(t,0.5),0.01),0.8*exp(-mod(t,0.5)*400)*sin(2*PI*1000*t),0)'"
                              ":sample_rate=44100:duration=25";
    if (MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", piece, "-ac", "2", track.string()})
        != 0) {
        std::fprintf(stderr, "bench_analysis_start: could not make the media with ffmpeg\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    static std::atomic<bool> scheduled{false};
    MVSetMainQueueDriver([] {
        if (!scheduled.exchange(true)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    scheduled = false;
                    MVDrainMainQueue();
                },
                Qt::QueuedConnection);
        }
    });
    int status = 0;
    {
        auto delegate = std::make_unique<MVAppDelegate>();
        delegate->applicationDidFinishLaunching();
        runAnalysisEventLoop(2000);
        delegate->openFiles({track.string()}, folder.string());
        MVMainWindowController* controller = delegate->mainWindowController();
        const auto playedTwoSeconds = [&] {
            return controller != nullptr && controller->player()->state() == MVAudioPlayerStatePlaying
                && controller->player()->currentTime() >= 2.0;
        };
        runAnalysisEventLoop(30000, playedTwoSeconds);
        if (!playedTwoSeconds()) {
            std::fprintf(stderr, "bench_analysis_start: the file did not start playing\n");
            return 1;
        }
        runAnalysisEventLoop(1000); // the waveform lands
        struct Kind {
            const char* name;
            void (MVMainWindowAnalysisController::*start)(QObject*);
            bool (MVMainWindowAnalysisController::*running)() const;
        };
        const Kind kinds[] = {
            {"tempo", &MVMainWindowAnalysisController::analyzeTempoForSelectedTrack,
                &MVMainWindowAnalysisController::bpmAnalysisRunning},
            {"key", &MVMainWindowAnalysisController::analyzeKeyForSelectedTrack,
                &MVMainWindowAnalysisController::keyAnalysisRunning},
            {"loudness", &MVMainWindowAnalysisController::analyzeLoudnessForSelectedTrack,
                &MVMainWindowAnalysisController::loudnessAnalysisRunning},
        };
        MVMainWindowAnalysisController& analysis = controller->analysis();
        std::printf("%-9s %4s %12s %12s %10s\n", "analysis", "run", "queue wait", "loop gap", "duration");
        for (const Kind& kind : kinds) {
            double worst = 0;
            for (int run = 1; run <= runs; ++run) {
                runAnalysisEventLoop(300);
                MVBench::MainThreadStallProbe probe;
                EventLoopGapProbe gaps;
                probe.start();
                QElapsedTimer clock;
                clock.start();
                (analysis.*kind.start)(nullptr);
                runAnalysisEventLoop(240000, [&] { return !(analysis.*kind.running)(); });
                const qint64 duration = clock.elapsed();
                runAnalysisEventLoop(300); // the result lands on the track
                probe.stop();
                runAnalysisEventLoop(20);
                const double wait = probe.longestWaitMilliseconds();
                const double gap = double(gaps.longestMilliseconds());
                worst = std::max({worst, wait, gap});
                std::printf("%-9s %4d %9.1f ms %9.1f ms %7lld ms\n", kind.name, run, wait, gap, (long long)duration);
                std::fflush(stdout);
            }
            std::printf(
                "%-9s longest stall %.1f ms (target 50 ms): %s\n", kind.name, worst, worst <= 50 ? "met" : "NOT MET");
            status = worst <= 50 ? status : 3;
        }
        delegate->requestTermination();
        runAnalysisEventLoop(5000, [&] { return delegate->hasTerminated(); });
    }
    MVSetMainQueueDriver(nullptr);
    std::error_code error;
    fs::remove_all(folder, error);
    return status;
}
