// qm_tempo: a reference tempo for the real-recording evaluation, from libqm-dsp's beat tracker.
// Measurement only: it is built by bench/tempo_eval/references, never by the product build.
//   ffmpeg -i FILE -ac 1 -ar 44100 -f f32le - | qm_tempo
// Reads mono 44.1 kHz float samples from standard input and prints the tempo in BPM: 60 over the
// median interval of the tracked beats (0 when fewer than two beats were found).

#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    const float rate = 44100.0F;
    const unsigned step = 512; // the step and frame of the library's own bar-and-beat tracker
    const unsigned frame = 1024;

    std::vector<float> samples;
    float block[4096];
    size_t count = 0;
    while ((count = std::fread(block, sizeof(float), 4096, stdin)) > 0) {
        samples.insert(samples.end(), block, block + count);
    }

    DFConfig config{};
    config.stepSize = step;
    config.frameLength = frame;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1;
    config.whiteningFloor = -1;
    DetectionFunction detection(config);

    std::vector<double> df;
    std::vector<double> window(frame, 0.0);
    for (size_t start = 0; start + frame <= samples.size(); start += step) {
        for (unsigned i = 0; i < frame; ++i) {
            window[i] = samples[start + i];
        }
        df.push_back(detection.processTimeDomain(window.data()));
    }
    // The first two values of the detection function are always zero; the tracker skips them too.
    if (df.size() > 2) {
        df.erase(df.begin(), df.begin() + 2);
    }
    if (df.size() < 16) {
        std::printf("0\n");
        return 0;
    }

    TempoTrackV2 tracker(rate, step);
    std::vector<double> beatPeriod(df.size(), 0.0); // one period per detection frame
    std::vector<double> tempi;
    tracker.calculateBeatPeriod(df, beatPeriod, tempi);
    std::vector<double> beats;
    tracker.calculateBeats(df, beatPeriod, beats);

    std::vector<double> intervals;
    for (size_t i = 1; i < beats.size(); ++i) {
        intervals.push_back((beats[i] - beats[i - 1]) * step / rate);
    }
    if (intervals.empty()) {
        std::printf("0\n");
        return 0;
    }
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    const double median = intervals[intervals.size() / 2];
    std::printf("%.4f\n", median > 0 ? 60.0 / median : 0.0);
    return 0;
}
