// What the main window costs while music plays, while it is paused and while it waits:
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_window_idle [seconds per phase (20)] [--zuno]
// The real application (its delegate, window and player) runs in this process on the null sound
// device, with a private home. Phases, in order: idle with an empty playlist; a generated 60-s
// file handed to the running window and playing; the same with ZUNO Mode's particles on (with
// --zuno); paused. For each phase: the process's CPU time (utime + stime of every thread, from
// /proc/self/stat) over the wall time, as a percentage of one core, and the paint events per
// second by widget. Also the resident memory once the window is up. A timed tool run, not a
// Google Benchmark: it needs a display (Xvfb), and each phase lasts seconds.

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
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowPlaybackPresenter.h"
#include "platform/MVDispatch.h"
#include "support/MVBenchApplication.h"
#include "support/MVBenchFiles.h"
#include "support/MVBenchProcess.h"
#include "support/MVPaintEventCounter.h"

namespace fs = std::filesystem;

namespace {

// utime + stime of the whole process, in seconds.
double processCPUSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may hold spaces: fields are counted after its closing parenthesis.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void measure(const char* phase, double seconds, MVTest::PaintEventCounter& counter)
{
    counter.reset();
    const double cpuBefore = processCPUSeconds();
    QElapsedTimer wall;
    wall.start();
    MVBench::runEventLoop(int(seconds * 1000));
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = processCPUSeconds() - cpuBefore;
    std::printf("%-28s CPU %6.2f %% of a core over %.1f s; %d paint events (%.1f / s)\n", phase, 100.0 * cpu / elapsed,
        elapsed, counter.total(), counter.total() / elapsed);
    std::vector<std::pair<int, std::string>> widgets;
    for (const auto& [name, count] : counter.byName()) {
        widgets.emplace_back(count, name);
    }
    std::sort(widgets.rbegin(), widgets.rend());
    for (const auto& [count, name] : widgets) {
        std::printf("    %8.1f / s  %s\n", count / elapsed, name.c_str());
    }
    std::fflush(stdout);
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
        measure("playing, window visible", seconds, counter);
        if (zuno) {
            controller->toggleZUNOMode();
            MVBench::runEventLoop(1000);
            measure("playing, ZUNO Mode on", seconds, counter);
            controller->toggleZUNOMode();
            MVBench::runEventLoop(1000);
        }
        controller->presenters().playback.togglePlayback();
        MVBench::runEventLoop(1000);
        measure("paused", seconds, counter);

        delegate->requestTermination();
        MVBench::runEventLoop(5000, [&] { return delegate->hasTerminated(); });
    }
    MVSetMainQueueDriver(nullptr);
    return 0;
}
