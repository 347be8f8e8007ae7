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

#include "app/MVInterfaceStallProbe.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "platform/MVDispatch.h"
#include "platform/MVHeapArenaLimit.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVBenchApplication.h"
#include "support/MVBenchLaunch.h"
#include "support/MVBenchProcess.h"
#include "support/MVMainThreadStallProbe.h"

namespace fs = std::filesystem;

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
    const fs::path folder = MVBench::makePrivateHome("analysis-start");
    const fs::path track = folder / "piece.flac";
    const std::string piece = "aevalsrc=exprs='0.12*(sin(2*PI*220*t)+sin(2*PI*261.63*t)+sin(2*PI*329.63*t))"
                              "+if(lt(mod(t,0.5),0.01),0.8*exp(-mod(t,0.5)*400)*sin(2*PI*1000*t),0)'"
                              ":sample_rate=44100:duration=25";
    if (MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", piece, "-ac", "2", track.string()})
        != 0) {
        std::fprintf(stderr, "bench_analysis_start: could not make the media with ffmpeg\n");
        return 1;
    }
    MVLimitHeapArenas(); // as the program's main does first
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    MVBench::driveMainQueueFromEventLoop();
    int status = 0;
    {
        const auto delegate = MVBench::launchPlaying({track.string()}, folder.string(), 2.0, 30000, 20);
        if (!MVBench::isPlaying(*delegate, 2.0)) {
            std::fprintf(stderr, "bench_analysis_start: the file did not start playing\n");
            return 1;
        }
        MVMainWindowController* controller = delegate->mainWindowController();
        MVBench::runEventLoop(1000); // the waveform lands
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
        MVMainWindowAnalysisPresenter& analysis = controller->presenters().analysis;
        std::printf("%-9s %4s %12s %12s %10s\n", "analysis", "run", "queue wait", "loop gap", "duration");
        for (const Kind& kind : kinds) {
            double worst = 0;
            for (int run = 1; run <= runs; ++run) {
                MVBench::runEventLoop(300);
                MVBench::MainThreadStallProbe probe;
                MVInterfaceStallProbe gaps;
                probe.start();
                QElapsedTimer clock;
                clock.start();
                (analysis.*kind.start)(nullptr);
                MVBench::runEventLoop(
                    240000, [&] { return !(analysis.*kind.running)(); }, 20);
                const qint64 duration = clock.elapsed();
                MVBench::runEventLoop(300); // the result lands on the track
                probe.stop();
                MVBench::runEventLoop(20);
                const double wait = probe.longestWaitMilliseconds();
                const double gap = double(gaps.longestStallMilliseconds());
                worst = std::max({worst, wait, gap});
                std::printf("%-9s %4d %9.1f ms %9.1f ms %7lld ms\n", kind.name, run, wait, gap, (long long)duration);
                std::fflush(stdout);
            }
            std::printf(
                "%-9s longest stall %.1f ms (target 50 ms): %s\n", kind.name, worst, worst <= 50 ? "met" : "NOT MET");
            status = worst <= 50 ? status : 3;
        }
        MVBench::terminate(*delegate, 5000);
    }
    MVSetMainQueueDriver(nullptr);
    return status;
}
