// How fast files handed to the running window show their details:
//   xvfb-run -a -s "-screen 0 1600x1000x24" taskset -c 0,1 bench_intake_rows [count ...] (2000 10000)
// The real application (its delegate, window and player on the null sound device, a private home)
// runs in this process. For each count, in a fresh process: that many generated short WAV files
// (16-bit stereo, 44.1 kHz, 0.1 s, each of its own length) are handed to the window as a second
// launch hands them over (`openFiles`). Measured from the hand-over: when the window first shows
// the intake's progress ("Adding audio files... n/m"), when the first row is shown,
// when every row is shown, when every row shows its duration (the track table's own rows, their
// items in the hand-over's order), the main queue's longest wait meanwhile (a frozen window), and
// the resident memory once all are in; then, once the metadata resolver has gone over every new
// track and the window has been quiet for 3 s (its search index rebuilt, freed pages given
// back), the resident memory as it stays. A timed tool run, not a Google Benchmark: it needs a
// display.

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/MVApplicationCore.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "platform/MVDispatch.h"
#include "platform/MVHeapArenaLimit.h"
#include "support/MVBenchApplication.h"
#include "support/MVBenchFiles.h"
#include "support/MVMainThreadStallProbe.h"
#include "tracklist/MVMetadataResolver.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace fs = std::filesystem;

namespace {

MVTrackTableModel* trackTableModel(MVMainWindowController& controller)
{
    for (QTableView* table : controller.window()->findChildren<QTableView*>()) {
        if (auto* model = dynamic_cast<MVTrackTableModel*>(table->model())) {
            return model;
        }
    }
    return nullptr;
}

int runOne(int count, int argc, char** argv)
{
    const fs::path home = MVBench::makePrivateHome("intake-rows");
    const fs::path folder = home / "wavs";
    fs::create_directories(folder);
    std::vector<std::string> names;
    names.reserve(size_t(count));
    for (int index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "track %05d.wav", index);
        MVBenchWriteSilentWav(folder / name, 4410 + uint32_t(index % 100));
        names.emplace_back(name);
    }

    MVLimitHeapArenas(); // as the program's main does first
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    MVBench::driveMainQueueFromEventLoop();
    int status = 0;
    {
        auto delegate = std::make_unique<MVAppDelegate>();
        delegate->applicationDidFinishLaunching();
        MVBench::runEventLoop(3000);
        MVMainWindowController* controller = delegate->mainWindowController();
        MVTrackTableModel* model = controller ? trackTableModel(*controller) : nullptr;
        if (!model) {
            std::fprintf(stderr, "bench_intake_rows: no track table\n");
            return 1;
        }
        MVBench::MainThreadStallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        delegate->openFiles(names, folder.string());
        double progressShown = -1, firstRow = -1, allRows = -1, allFilled = -1;
        int filled = 0; // rows before this one show their duration
        bool ordered = true;
        const auto done = [&] {
            const int rows = model->rowCount();
            const double now = double(clock.nsecsElapsed()) / 1e9;
            if (progressShown < 0 && controller->presenters().audioIntake.intakeProgressText()) {
                progressShown = now;
            }
            if (firstRow < 0 && rows > 0) {
                firstRow = now;
            }
            if (allRows < 0 && rows >= count) {
                allRows = now;
            }
            while (filled < rows) {
                const MVPlaylistItemPtr item = model->itemAtRow(filled);
                if (!item || item->duration() <= 0) {
                    break;
                }
                ++filled;
            }
            if (filled >= count && allFilled < 0) {
                allFilled = now;
                for (int row = 0; row < count && ordered; ++row) {
                    const MVPlaylistItemPtr item = model->itemAtRow(row);
                    ordered = item && item->fileURL() && item->fileURL()->lastPathComponent() == names[size_t(row)];
                }
            }
            return allFilled >= 0;
        };
        MVBench::runEventLoop(120000, done, 2);
        probe.stop();
        MVBench::runEventLoop(50);
        std::printf("%6d short WAVs: progress shown %7.3f s, first row %7.3f s, all rows %7.3f s, every row with "
                    "its duration %7.3f s (%s), longest stall %5.1f ms, resident %4.0f MB\n",
            count, progressShown, firstRow, allRows, allFilled,
            allFilled < 0 ? "timed out"
                : ordered ? "in order"
                          : "OUT OF ORDER",
            probe.longestWaitMilliseconds(), MVBenchResidentMegabytes());
        std::fflush(stdout);
        const MVMetadataResolverPtr& resolver = controller->core().metadataResolver();
        MVBench::runEventLoop(
            120000, [&] { return !resolver || resolver->pendingRequestCount() == 0; }, 5);
        const double resolved = double(clock.nsecsElapsed()) / 1e9;
        MVBench::runEventLoop(3000);
        std::printf("%6d short WAVs: metadata pass over at %7.3f s, resident after it %4.0f MB\n", count, resolved,
            MVBenchResidentMegabytes());
        std::fflush(stdout);
        status = allFilled >= 0 && ordered ? 0 : 1;
        delegate->requestTermination();
        MVBench::runEventLoop(10000, [&] { return delegate->hasTerminated(); });
    }
    MVSetMainQueueDriver(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int index = 1; index < argc; ++index) {
        const int count = std::atoi(argv[index]);
        if (count <= 0) {
            std::fprintf(stderr, "usage: bench_intake_rows [count ...]\n");
            return 2;
        }
        counts.push_back(count);
    }
    if (counts.empty()) {
        counts = {2000, 10000};
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "bench_intake_rows: needs a display; run it under xvfb-run\n");
        return 2;
    }
    if (counts.size() == 1) {
        return runOne(counts.front(), argc, argv);
    }
    // Each count in a process of its own, so that one run's playlist and caches do not weigh on the next.
    int status = 0;
    for (int count : counts) {
        const fs::path self = fs::read_symlink("/proc/self/exe");
        status |= std::system(("'" + self.string() + "' " + std::to_string(count)).c_str()) != 0;
    }
    return status;
}
