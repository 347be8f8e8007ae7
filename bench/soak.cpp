// Whether the program's memory stays flat while it plays for a long time:
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_soak [minutes (15)]
// The real application (its delegate, window and player) runs in this process on the null sound
// device, with a private home. 50 generated short tracks (5 s each; FLAC, MP3 and Ogg Vorbis in
// turn, tagged, the FLAC and MP3 ones with cover art) are handed to the running window, whose
// Temporary playlist is switched to play its tracks in order and start again after the last: a
// track change every 5 s, the whole list every 250 s. Every minute it prints the resident memory,
// the open file descriptors, the threads, the tracks started so far and what the now-playing
// artwork cache holds; at the end the growth from minute 5 (or the first minute of a shorter run)
// to the last. Run it under heaptrack to see where memory grows: while the first round of tracks
// plays, the artwork cache fills (each new cover is kept decoded, up to its bound); after that the
// memory stays flat. A timed tool run, not a Google Benchmark: it needs a display (Xvfb) and
// lasts minutes.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/artwork/MVArtworkDataCache.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "platform/MVHeapArenaLimit.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVBenchApplication.h"
#include "support/MVBenchLaunch.h"
#include "support/MVBenchProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTrackCount = 50;

// A field of /proc/self/status ("VmRSS", "Threads"), as its number; 0 when missing.
double statusField(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::atof(line.c_str() + name.size() + 1);
        }
    }
    return 0;
}

int openFileDescriptors()
{
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

// The tracks, each with its own tone, title and number; false when ffmpeg could not make one.
bool makeTracks(const fs::path& folder, std::vector<std::string>& paths)
{
    const fs::path cover = folder / "cover.png";
    if (MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=size=300x300:rate=1:duration=1", "-frames:v", "1", cover.string()})
        != 0) {
        return false;
    }
    for (int index = 0; index < kTrackCount; ++index) {
        const char* extension = index % 3 == 0 ? "flac" : index % 3 == 1 ? "mp3" : "ogg";
        char name[64];
        std::snprintf(name, sizeof(name), "track-%02d.%s", index + 1, extension);
        const fs::path path = folder / name;
        const std::string tone = "sine=frequency=" + std::to_string(220 + 7 * index) + ":sample_rate=44100:duration=5";
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", tone};
        const bool withCover = index % 3 != 2;
        if (withCover) {
            command.insert(command.end(),
                {"-i", cover.string(), "-map", "0:a", "-map", "1:v", "-c:v", "png", "-disposition:v", "attached_pic"});
        }
        command.insert(command.end(),
            {"-af", "volume=0.3,aformat=channel_layouts=stereo", "-metadata", "title=Soak " + std::to_string(index + 1),
                "-metadata", "artist=Morvane Bench", "-metadata", "album=Soak", "-metadata",
                "track=" + std::to_string(index + 1)});
        if (index % 3 == 1) {
            command.insert(command.end(), {"-c:a", "libmp3lame", "-id3v2_version", "3"});
        } else if (index % 3 == 2) {
            command.insert(command.end(), {"-c:a", "libvorbis"});
        }
        command.push_back(path.string());
        if (MVBench::runQuietly(command) != 0) {
            return false;
        }
        paths.push_back(path.string());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int minutes = 15;
    if (argc > 1) {
        minutes = std::atoi(argv[1]);
        if (minutes < 1) {
            std::fprintf(stderr, "usage: bench_soak [minutes (15)]\n");
            return 2;
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "bench_soak: needs a display; run it under xvfb-run\n");
        return 2;
    }
    const fs::path folder = MVBench::makePrivateHome("soak");
    // A private runtime folder too: no single-instance socket or sound server of the user's is met.
    fs::create_directory(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    std::vector<std::string> tracks;
    if (!makeTracks(folder, tracks)) {
        std::fprintf(stderr, "bench_soak: could not make the media with ffmpeg\n");
        return 1;
    }

    MVLimitHeapArenas(); // as the program's main does first
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    MVBench::driveMainQueueFromEventLoop();
    int status = 0;
    {
        const auto delegate = MVBench::launchPlaying(tracks, folder.string(), 0.0, 20000);
        MVMainWindowController* controller = delegate->mainWindowController();
        MVPlaylistWorkingSet& workingSet = controller->core().workingSet();
        const MVPlaylistPtr temporary
            = workingSet.playlistAtIndex(workingSet.indexOfPlaylistWithIdentifier(MVPlaylistTemporaryPlaylistID));
        if (!MVBench::isPlaying(*delegate) || !temporary || temporary->items().size() != tracks.size()) {
            std::fprintf(stderr, "bench_soak: the tracks did not start playing\n");
            return 1;
        }
        // In order, and from the first again after the last.
        workingSet.setPlaybackMode(*temporary, MVPlaylistPlaybackModeSequential);

        std::printf("minute  resident MB  descriptors  threads  tracks started  artwork cache\n");
        std::vector<double> resident;
        int started = 1;
        std::optional<MVURL> lastURL = controller->player()->currentURL();
        QElapsedTimer clock;
        clock.start();
        for (int minute = 1; minute <= minutes; ++minute) {
            // Counts track changes on the way (a poll every 100 ms sees each 5-s track).
            while (clock.elapsed() < qint64(minute) * 60000) {
                MVBench::runEventLoop(int(std::min<qint64>(100, qint64(minute) * 60000 - clock.elapsed())));
                const std::optional<MVURL> url = controller->player()->currentURL();
                if (url && (!lastURL || url->path() != lastURL->path())) {
                    ++started;
                }
                lastURL = url;
            }
            resident.push_back(statusField("VmRSS") / 1024.0);
            const MVArtworkDataCache& artwork = controller->presenters().artwork.artworkDataCache();
            std::printf("%6d  %11.1f  %11d  %7.0f  %14d  %zu pictures, %.1f MB\n", minute, resident.back(),
                openFileDescriptors(), statusField("Threads"), started, artwork.count(),
                double(artwork.totalCost()) / 1048576.0);
            std::fflush(stdout);
        }
        const size_t from = resident.size() >= 6 ? 4 : 0;
        std::printf("growth from minute %zu to minute %zu: %+.1f MB (target for minutes 5 to 15: at most 2 MB)\n",
            from + 1, resident.size(), resident.back() - resident[from]);
        std::printf("the artwork cache keeps at most %zu decoded pictures and %.0f MB\n", MVArtworkCacheCountLimit,
            double(MVArtworkCacheTotalCostLimit) / 1048576.0);
        if (started < minutes * 60 / 6) {
            std::fprintf(stderr, "bench_soak: only %d tracks started; playback stalled\n", started);
            status = 1;
        }

        MVBench::terminate(*delegate, 10000);
    }
    MVSetMainQueueDriver(nullptr);
    return status;
}
