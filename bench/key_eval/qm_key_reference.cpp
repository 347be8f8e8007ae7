// qm-key-reference: the key of an audio stream by libqm-dsp's key estimator, a free reference for
// measuring the key detector (bench/key_eval/run builds it; the program never links it).
//
// Reads raw float32 mono samples at 44,100 Hz from standard input and feeds them to GetKeyMode as
// its Vamp plugin does: blocks of getBlockSize() samples every getHopSize() samples, tuning 440 Hz,
// ten-frame chroma average and median window, the last block padded with zeros. Prints the key
// that holds for the most blocks as "KEY_INDEX BLOCKS" (1-12 C..B major, 13-24 C..B minor; 0 when
// the stream is shorter than one block).

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <dsp/keydetection/GetKeyMode.h> // -I/usr/include/qm-dsp

int main()
{
    std::vector<float> samples;
    float chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, sizeof(float), 65536, stdin)) > 0) {
        samples.insert(samples.end(), chunk, chunk + got);
    }
    GetKeyMode detector(44100, 440.0f, 10, 10);
    const size_t block = detector.getBlockSize();
    const size_t hop = detector.getHopSize();
    std::vector<double> frame(block);
    std::map<int, int> counts;
    int blocks = 0;
    for (size_t start = 0; start < samples.size(); start += hop) {
        for (size_t i = 0; i < block; ++i) {
            frame[i] = start + i < samples.size() ? samples[start + i] : 0.0;
        }
        const int key = detector.process(frame.data());
        if (key >= 1 && key <= 24) {
            ++counts[key];
        }
        ++blocks;
    }
    int best = 0;
    int bestCount = 0;
    for (const auto& [key, count] : counts) {
        if (count > bestCount) {
            best = key;
            bestCount = count;
        }
    }
    std::printf("%d %d\n", best, blocks);
    return 0;
}
