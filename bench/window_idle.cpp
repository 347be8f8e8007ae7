// What the main window costs while music plays, while it is paused and while it waits:
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_window_idle [seconds per phase (20)] [--zuno]
// The real application (its delegate, window and player) runs in this process on the null sound
// device, with a private home, beside an openbox of its own (so that the window can be
// minimized; without openbox the minimized phase is left out). Phases, in order: idle with an
// empty playlist; a generated 60-s file handed to the running window and playing; the same with
// ZUNO Mode's particles on (with --zuno); playing with the window minimized; playing with the
// window hidden; paused. For each phase: the process's CPU time (every thread's, from the
// process's CPU clock) over the wall time, as a percentage of one core, split into the interface
// thread's and the other threads' (the audio path: decoding, the sound device), and the paint
// events per second by widget. Also the resident memory once the window is up, and the minimized
// window's cost beside the paused one's and the audio path's. A timed tool run, not a Google
// Benchmark: it needs a display (Xvfb), and each phase lasts seconds.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "platform/MVDispatch.h"
#include "platform/MVHeapArenaLimit.h"
#include "support/MVBenchApplication.h"
#include "support/MVBenchFiles.h"
#include "support/MVBenchProcess.h"
#include "support/MVPaintEventCounter.h"

namespace fs = std::filesystem;

namespace {

// The whole process's and the interface thread's CPU time, in seconds (read on the interface
// thread, which runs the benchmark).
struct CPUTimes {
    double process = 0;
    double interface = 0;
};

double clockSeconds(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

CPUTimes cpuTimes()
{
    return {clockSeconds(CLOCK_PROCESS_CPUTIME_ID), clockSeconds(CLOCK_THREAD_CPUTIME_ID)};
}

// Percentages of one core over a phase.
struct PhaseCost {
    double process = 0;
    double interface = 0;
    double others() const { return process - interface; }
};

PhaseCost measure(const char* phase, double seconds, MVTest::PaintEventCounter& counter)
{
    counter.reset();
    const CPUTimes before = cpuTimes();
    QElapsedTimer wall;
    wall.start();
    MVBench::runEventLoop(int(seconds * 1000));
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const CPUTimes after = cpuTimes();
    const PhaseCost cost{
        100.0 * (after.process - before.process) / elapsed, 100.0 * (after.interface - before.interface) / elapsed};
    std::printf("%-28s CPU %6.2f %% of a core over %.1f s (interface thread %5.2f %%, other threads %5.2f %%); "
                "%d paint events (%.1f / s)\n",
        phase, cost.process, elapsed, cost.interface, cost.others(), counter.total(), counter.total() / elapsed);
    std::vector<std::pair<int, std::string>> widgets;
    for (const auto& [name, count] : counter.byName()) {
        widgets.emplace_back(count, name);
    }
    std::sort(widgets.rbegin(), widgets.rend());
    for (const auto& [count, name] : widgets) {
        std::printf("    %8.1f / s  %s\n", count / elapsed, name.c_str());
    }
    std::fflush(stdout);
    return cost;
}

// An openbox of the benchmark's own on the display, once it has taken the screen (it answers
// for the root window); -1 where none could start.
pid_t startWindowManager()
{
    if (MVBench::runQuietly({"sh", "-c", "command -v openbox"}, true) != 0) {
        return -1;
    }
    const pid_t openbox = MVBench::startQuietly({"openbox", "--sm-disable"});
    const auto running = [] {
        return MVBench::runQuietly({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}, true)
            == 0;
    };
    for (int attempt = 0; openbox > 0 && attempt < 100 && !running(); ++attempt) {
        usleep(50000);
    }
    return openbox;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 20;
    bool zuno = false;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--zuno") {
            zuno = true;
        } else if (std::atof(argument.c_str()) > 0) {
            seconds = std::atof(argument.c_str());
        } else {
            std::fprintf(stderr, "usage: bench_window_idle [seconds per phase] [--zuno]\n");
            return 2;
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "bench_window_idle: needs a display; run it under xvfb-run\n");
        return 2;
    }

    const fs::path folder = MVBench::makePrivateHome("window-idle");
    const fs::path track = folder / "tone.ogg";
    if (MVBench::runQuietly(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=220:sample_rate=44100:duration=60",
                "-af", "volume=0.3,aformat=channel_layouts=stereo", "-c:a", "libvorbis", track.string()})
        != 0) {
        std::fprintf(stderr, "bench_window_idle: could not make the media with ffmpeg\n");
        return 1;
    }

    const pid_t windowManager = startWindowManager();
    MVLimitHeapArenas(); // as the program's main does first
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    MVBench::driveMainQueueFromEventLoop();
    MVTest::PaintEventCounter counter;
    {
        auto delegate = std::make_unique<MVAppDelegate>();
        delegate->applicationDidFinishLaunching();
        MVBench::runEventLoop(3000);
        std::printf("resident memory after start: %.0f MB\n", MVBenchResidentMegabytes());
        measure("idle, empty playlist", seconds, counter);

        delegate->openFiles({track.string()}, folder.string());
        MVMainWindowController* controller = delegate->mainWindowController();
        const auto playing
            = [&] { return controller != nullptr && controller->player()->state() == MVAudioPlayerStatePlaying; };
        MVBench::runEventLoop(20000, playing);
        if (!playing()) {
            std::fprintf(stderr, "bench_window_idle: the file did not start playing\n");
            return 1;
        }
        MVBench::runEventLoop(2000); // the waveform and the other analyses land
        const PhaseCost shown = measure("playing, window visible", seconds, counter);
        if (zuno) {
            controller->toggleZUNOMode();
            MVBench::runEventLoop(1000);
            measure("playing, ZUNO Mode on", seconds, counter);
            controller->toggleZUNOMode();
            MVBench::runEventLoop(1000);
        }
        QWidget* window = controller->window();
        std::optional<PhaseCost> minimized;
        window->showMinimized();
        MVBench::runEventLoop(5000, [&] { return window->isMinimized(); });
        if (window->isMinimized()) {
            MVBench::runEventLoop(1000);
            minimized = measure("playing, window minimized", seconds, counter);
        } else {
            std::printf("playing, window minimized     (left out: no window manager minimized the window)\n");
        }
        window->showNormal();
        MVBench::runEventLoop(5000, [&] { return !window->isMinimized(); });
        window->hide();
        MVBench::runEventLoop(1000);
        measure("playing, window hidden", seconds, counter);
        window->show();
        MVBench::runEventLoop(1000);
        controller->presenters().playback.togglePlayback();
        MVBench::runEventLoop(1000);
        const PhaseCost paused = measure("paused", seconds, counter);
        if (minimized) {
            // The window's own share is the interface thread's; the audio path runs on the others.
            std::printf("minimized while playing %.2f %% = interface thread %.2f %% + other threads %.2f %%; paused "
                        "%.2f %%; the audio path (the other threads while the window shows) %.2f %%\n",
                minimized->process, minimized->interface, minimized->others(), paused.process, shown.others());
        }

        delegate->requestTermination();
        MVBench::runEventLoop(5000, [&] { return delegate->hasTerminated(); });
    }
    MVSetMainQueueDriver(nullptr);
    MVBench::stopStarted(windowManager);
    return 0;
}
