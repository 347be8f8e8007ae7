// Speed and memory of the tempo analysis as a user runs it, against aubio's tempo tracker:
//   bench_tempo [--keep]
// Three pieces of generated music (drums, bass and chords as Standard MIDI Files) are rendered
// with fluidsynth and the FluidR3 General MIDI sound font to 44.1 kHz stereo WAV: one minute of
// 3/4 at 90 BPM, four minutes of 4/4 at 123.7 BPM and ten minutes of 4/4 at 100 BPM. Each file is
// analysed by `morvane-analyze --tempo` and by `aubio tempo`, both pinned to one core, best of
// three runs (wall clock). Printed per file: seconds per minute of audio for both, the ratio
// (target < 1.0 on every file), the tempo each found, and morvane-analyze's peak resident size
// from wait4's ru_maxrss (target ≤ 320 MB on the ten-minute file). Needs fluidsynth,
// fluid-soundfont-gm and aubio-tools; the files go to a temporary folder removed at the end
// unless --keep is given. Build in Release (MORVANE_BUILD_BENCH=ON).

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

// ---- A small Standard MIDI File writer -------------------------------------------------------

using Bytes = std::vector<uint8_t>;

struct Event {
    uint64_t tick;
    Bytes bytes;
};

void appendVariableLength(Bytes& out, uint64_t value)
{
    Bytes bytes{uint8_t(value & 0x7F)};
    while (value >>= 7) {
        bytes.insert(bytes.begin(), uint8_t(0x80 | (value & 0x7F)));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendBigEndian(Bytes& out, uint32_t value, int size)
{
    for (int index = size - 1; index >= 0; --index) {
        out.push_back(uint8_t(value >> (8 * index)));
    }
}

void note(std::vector<Event>& events, uint64_t tick, uint64_t length, int channel, int key, int velocity)
{
    events.push_back({tick, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}});
    events.push_back({tick + length, {uint8_t(0x80 | channel), uint8_t(key), 64}});
}

// A groove of `minutes` at `bpm` with `meter` beats to the bar: kick, snare and hi-hat on
// channel 10, a bass on the roots and sustained chords, cycling through four chords.
Bytes song(double bpm, int meter, double minutes)
{
    const uint16_t division = 480;
    std::vector<Event> events;
    const auto tempo = static_cast<uint32_t>(std::llround(60'000'000.0 / bpm));
    events.push_back({0, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)}});
    events.push_back({0, {0xC0, 33}}); // fingered bass
    events.push_back({0, {0xC1, 0}}); // piano
    const int roots[4] = {45, 41, 43, 40};
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}};
    const auto bars = static_cast<int>(minutes * bpm / meter);
    for (int bar = 0; bar < bars; ++bar) {
        const uint64_t start = static_cast<uint64_t>(bar) * meter * division;
        const int harmony = (bar / 2) % 4;
        for (int beat = 0; beat < meter; ++beat) {
            const uint64_t tick = start + static_cast<uint64_t>(beat) * division;
            const bool strong = beat == 0 || (meter == 4 && beat == 2);
            note(events, tick, 120, 9, strong ? 36 : 38, beat == 0 ? 118 : 96);
            note(events, tick, 60, 9, 42, 70);
            note(events, tick + division / 2, 60, 9, 42, 56);
            note(events, tick, division - 40, 0, roots[harmony], beat == 0 ? 100 : 80);
        }
        for (int key : chords[harmony]) {
            note(events, start, static_cast<uint64_t>(meter) * division - 20, 1, key, 64);
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    Bytes track;
    uint64_t last = 0;
    for (const Event& event : events) {
        appendVariableLength(track, event.tick - last);
        last = event.tick;
        track.insert(track.end(), event.bytes.begin(), event.bytes.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes file = {'M', 'T', 'h', 'd'};
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, division, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    appendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// ---- Running the programs --------------------------------------------------------------------

struct Run {
    int status = -1;
    double wallSeconds = 0.0;
    double peakMegabytes = 0.0;
    std::string output;
};

// Runs `arguments` on core `core` (when ≥ 0) with standard output captured and standard error
// discarded; peak RSS from wait4.
Run runPinned(const std::vector<std::string>& arguments, int core)
{
    Run run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (core >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            sched_setaffinity(0, sizeof(set), &set);
        }
        dup2(pipeEnds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(pipeEnds[0]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
        run.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    struct rusage usage { };
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

Run bestOf(const std::vector<std::string>& arguments, int core, int times)
{
    Run best;
    for (int i = 0; i < times; ++i) {
        Run run = runPinned(arguments, core);
        if (run.status != 0) {
            return run;
        }
        if (best.status != 0 || run.wallSeconds < best.wallSeconds) {
            const double peak = std::max(best.peakMegabytes, run.peakMegabytes);
            best = run;
            best.peakMegabytes = peak;
        }
    }
    return best;
}

// The first number after `"bpm":` in the tool's line.
double toolBPM(const std::string& line)
{
    const size_t at = line.find("\"bpm\":");
    return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + 6, nullptr);
}

// aubio tempo prints the tempo as its last number ("123.70 bpm").
double aubioBPM(const std::string& output)
{
    const size_t at = output.rfind("bpm");
    if (at == std::string::npos) {
        return std::strtod(output.c_str(), nullptr);
    }
    size_t begin = output.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return std::strtod(output.c_str() + begin, nullptr);
}

struct Piece {
    const char* name;
    double bpm;
    int meter;
    double minutes;
};

} // namespace

int main(int argc, char** argv)
{
    const bool keep = argc > 1 && std::strcmp(argv[1], "--keep") == 0;
    const std::string tool = std::string(MORVANE_BINARY_DIR) + "/morvane-analyze";
    const std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!std::filesystem::exists(soundFont) || !std::filesystem::exists(tool)) {
        std::fprintf(stderr, "needs %s and %s\n", soundFont.c_str(), tool.c_str());
        return 2;
    }
    char pattern[] = "/tmp/morvane-bench-tempo-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        return 2;
    }
    const std::filesystem::path folder = made;
    // The last core, away from core 0 where interrupts land.
    const int core = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1;

    const Piece pieces[] = {
        {"one-minute-3-4-90", 90.0, 3, 1.0},
        {"four-minutes-4-4-123.7", 123.7, 4, 4.0},
        {"ten-minutes-4-4-100", 100.0, 4, 10.0},
    };
    std::printf("%-24s %8s %10s %10s %7s %9s %9s %9s\n", "file", "minutes", "ours s/min", "aubio s/min", "ratio",
        "our BPM", "aubio BPM", "peak MB");
    int failures = 0;
    for (const Piece& piece : pieces) {
        const auto midi = folder / (std::string(piece.name) + ".mid");
        const auto wav = folder / (std::string(piece.name) + ".wav");
        const Bytes bytes = song(piece.bpm, piece.meter, piece.minutes);
        std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const Run render = runPinned({"fluidsynth", "-ni", "-g", "0.6", "-r", "44100", "-F", wav.string(), "-T", "wav",
                                         soundFont, midi.string()},
            -1);
        if (render.status != 0 || !std::filesystem::exists(wav)) {
            std::fprintf(stderr, "fluidsynth failed for %s\n", piece.name);
            ++failures;
            continue;
        }
        const Run ours = bestOf({tool, "--tempo", wav.string()}, core, 3);
        const Run aubio = bestOf({"aubio", "tempo", "-i", wav.string()}, core, 3);
        if (ours.status != 0 || aubio.status != 0) {
            std::fprintf(stderr, "analysis failed for %s (ours %d, aubio %d)\n", piece.name, ours.status, aubio.status);
            ++failures;
            continue;
        }
        const double ratio = ours.wallSeconds / std::max(aubio.wallSeconds, 1e-9);
        std::printf("%-24s %8.1f %10.3f %10.3f %7.2f %9.2f %9.2f %9.1f\n", piece.name, piece.minutes,
            ours.wallSeconds / piece.minutes, aubio.wallSeconds / piece.minutes, ratio, toolBPM(ours.output),
            aubioBPM(aubio.output), ours.peakMegabytes);
        std::fflush(stdout);
    }
    if (!keep) {
        std::filesystem::remove_all(folder);
    } else {
        std::printf("files kept in %s\n", folder.c_str());
    }
    return failures == 0 ? 0 : 1;
}
