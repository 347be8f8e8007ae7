// Painting time of the waveform strip in software rendering (offscreen raster):
//   bench_waveform_view [benchmark options]
// A 1920 × 200 view shows the 4096 stereo frames of a generated 10-minute file (pink noise made
// with ffmpeg and analysed for real; the cache folder is a temporary one) with four key-change
// markers. Measured per painted frame: playback advancing 1/60 s per frame (the strip between
// the old and new played widths, as the view asks for it, and the whole view for comparison),
// and a seek transition stepped 1/60 s per frame. Target: under 4 ms per frame (60 fps).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/waveform/MVWaveformAnalyzer.h"
#include "support/MVBenchProcess.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVWaveformView.h"

namespace {

// Has to match the duration=600 given to ffmpeg and the end of the last key segment, because
// progress is computed as time / kDuration.
constexpr double kDuration = 600;

struct Fixture {
    std::filesystem::path folder;
    std::unique_ptr<MVWaveformView> view;
    QImage target{1920, 200, QImage::Format_ARGB32_Premultiplied};
};

// Set when fixture() first runs. It stays null if the benchmark filter selects nothing, which
// tells main that there is no folder to remove.
Fixture* g_fixture = nullptr;

Fixture& fixture()
{
    // Built once, on the first call from a benchmark, when the QApplication that the widget needs
    // already exists. The fixture is not deleted, so no widget destructor runs after main has
    // destroyed the application.
    static Fixture* made = g_fixture = [] {
        auto* f = new Fixture;
        char pattern[] = "/tmp/morvane-bench-waveform-view-XXXXXX";
        f->folder = mkdtemp(pattern);
        ::setenv("XDG_CACHE_HOME", (f->folder / "cache").c_str(), 1);
        std::filesystem::path file = f->folder / "noise.flac";
        if (MVBench::runQuietly({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "anoisesrc=sample_rate=22050:duration=600:amplitude=0.3:color=pink", "-af",
                "pan=stereo|c0=c0|c1=0.6*c0", "-c:a", "flac", file.string()})
            != 0) {
            std::fprintf(stderr, "bench_waveform_view: could not make the media with ffmpeg\n");
            std::exit(1);
        }
        MVError error;
        MVWaveformSamples samples = MVWaveformAnalyzer::waveformSamplesForURL(
            MVURL::fileURLWithPath(file.string()), 4096, MVWaveformChannelLayoutStereo, MVNotFound, {}, {}, &error);
        // 4096 frames of two channels give 4096 × 2 = 8192 values.
        if (!samples || samples->size() != 8192) {
            std::fprintf(stderr, "bench_waveform_view: the analysis failed: %s\n", error.localizedDescription.c_str());
            std::exit(1);
        }
        f->view = std::make_unique<MVWaveformView>();
        f->view->resize(1920, 200);
        f->view->setWaveformChannelLayout(1);
        f->view->setWaveformSamples(samples);
        f->view->setLoadingProgress(1);
        f->view->setMediaDuration(kDuration);
        f->view->setEnabled(true);
        MVWaveformKeyResult keys{
            true, true, {{0, 150, 0, false}, {150, 300, 9, true}, {300, 450, 7, false}, {450, 600, 4, true}}};
        f->view->setKeyModulationMarkers(MVWaveformMarkersForKeyResult(&keys));
        // Done here so that this work stays out of the timed loops.
        f->view->rebuildWaveformPathIfNeeded();
        return f;
    }();
    return *made;
}

// Renders the area at its own position in the image: render() puts the top left of the source
// region at the given offset, so a strip at x = 100 lands at x = 100.
void paint(Fixture& f, const QRect& area)
{
    QPainter painter(&f.target);
    f.view->render(&painter, area.topLeft(), QRegion(area));
}

void BM_ProgressStrip(benchmark::State& state)
{
    Fixture& f = fixture();
    double time = 0;
    for (auto _ : state) {
        // The view is shared between runs while time restarts at 0, so the first strip of a run
        // spans from wherever the previous run left the played width.
        double before = f.view->playedWidth();
        time += 1.0 / 60;
        // Reached after about 36000 frames (600 s × 60). The frame that wraps paints one wide
        // strip, from the old played width back to the start.
        if (time > kDuration) {
            time = 0;
        }
        f.view->setProgress(time / kDuration);
        double after = f.view->playedWidth();
        QRectF content = f.view->waveformContentRect();
        double left = std::min(before, after);
        // One frame is 1/36000 of the track, about 0.05 px over 1920 px, so the 1 px floor
        // normally sets the width. toAlignedRect() then rounds outwards: 100.3 to 101.3 becomes
        // columns 100 and 101.
        QRect strip = QRectF(content.x() + left, 0, std::max(std::abs(after - before), 1.0), 200).toAlignedRect();
        paint(f, strip);
    }
}
BENCHMARK(BM_ProgressStrip)->Unit(benchmark::kMillisecond);

void BM_ProgressWholeView(benchmark::State& state)
{
    Fixture& f = fixture();
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 60;
        f.view->setProgress(time / kDuration);
        paint(f, QRect(0, 0, 1920, 200));
    }
}
BENCHMARK(BM_ProgressWholeView)->Unit(benchmark::kMillisecond);

// An interface clock the benchmark steps: each frame moves it on by 1/60 s and runs the
// timers then due.
class FrameClock final : public MVInterfaceClock {
public:
    double now() const override { return m_now; }
    // The interval and the flag are ignored: a live timer fires on each frame() until it is
    // invalidated or destroyed. The caller owns the timer and the clock keeps a bare pointer.
    std::unique_ptr<MVInterfaceTimer> scheduleTimer(double interval, bool, std::function<void()> handler) override
    {
        auto timer = std::make_unique<Timer>();
        timer->handler = std::move(handler);
        m_timers.push_back(timer.get());
        timer->owner = this;
        static_cast<void>(interval);
        return timer;
    }
    void frame()
    {
        m_now += 1.0 / 60;
        // Handlers may add or drop timers, so the loop walks a copy. Looking each pointer up in
        // m_timers before using it skips a timer destroyed earlier in the pass; one added during
        // the pass waits for the next frame.
        const std::vector<Timer*> due = m_timers;
        for (Timer* timer : due) {
            if (std::find(m_timers.begin(), m_timers.end(), timer) != m_timers.end() && timer->handler) {
                timer->handler();
            }
        }
    }

private:
    struct Timer final : MVInterfaceTimer {
        FrameClock* owner = nullptr;
        std::function<void()> handler;
        // Takes the pointer out of the clock's list before the memory goes. This reaches through
        // owner, so the clock must outlive its timers.
        ~Timer() override { invalidate(); }
        void invalidate() override
        {
            handler = nullptr;
            // Finds nothing on a second call, so invalidating and then destroying a timer works.
            std::erase(owner->m_timers, this);
        }
        bool isValid() const override { return handler != nullptr; }
    };
    double m_now = 0;
    std::vector<Timer*> m_timers;
};

void BM_SeekTransition(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto clock = std::make_shared<FrameClock>();
    f.view->setInterfaceClock(clock);
    for (auto _ : state) {
        // Starts the next transition once the last has ended, so the loop can run for any number
        // of iterations.
        if (!f.view->isSeekTransitionRunning()) {
            f.view->animateSeekTransition(0.05, 0.9);
        }
        clock->frame();
        paint(f, QRect(0, 0, 1920, 200));
    }
    // The transition goes before the clock is taken from the view, since timers use their owner
    // when destroyed. The shared view is then left without the stepped clock for later runs.
    f.view->removeSeekTransitionAnimations();
    f.view->setInterfaceClock(nullptr);
}
BENCHMARK(BM_SeekTransition)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform when constructed. A platform chosen
    // by the caller is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    // Qt has already taken its own options out of argc and argv, so the benchmark library parses
    // what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_fixture != nullptr) {
        std::filesystem::remove_all(g_fixture->folder);
    }
    return 0;
}
