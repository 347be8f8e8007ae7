/*
 * Turns decoded PCM into smoothed loudness, band and onset levels, and keeps them in a short
 * time-stamped history. A chunk is reduced to RMS values, blended into running averages, scaled
 * and clamped into a snapshot, then installed as the newest value and as a history entry. Because
 * decoding runs ahead of playback, readers look up the entry that fits the playback position
 * instead of taking the newest. Published values are immutable objects behind shared pointers that
 * writers swap under one mutex, while the running averages stay outside that lock.
 */
#include "playback/MVAudioPlayerMeters.h"

#include <algorithm>
#include <cmath>

#include "media/MVDecodedAudioChunk.h"
#include "playback/MVMiniAudioEngine.h"

namespace {

// Share of the old average kept per chunk; the new value gets the remaining 0.16. From 0, two
// chunks of energy 0.5 give 0.08 and then 0.1472.
constexpr double kSmoothing = 0.84;
constexpr double kLowPassCoefficient = 0.18;
// The two mid weights add up to 1. As the sample equals low plus high, mid comes out as 0.35 *
// high + 0.65 * low.
constexpr double kMidHighWeight = 0.65;
constexpr double kMidLowWeight = 0.35;
constexpr double kBassGain = 1.8;
constexpr double kMidsGain = 2.2;
constexpr double kTrebleGain = 2.8;
constexpr double kTransientEnergyGain = 3.6;
constexpr double kTransientFluxGain = 0.9;
constexpr double kDisplayEnergyGain = 3.6;
constexpr double kDisplayBandGain = 4.0;
constexpr double kDisplayTrebleGain = 4.4;
constexpr double kLookAheadSeconds = 0.05;

} // namespace

double MVClampUnitDouble(double value)
{
    // Tested before clamping, since std::clamp would pass NaN through and turn positive infinity
    // into full level.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

MVAudioPlayerReactiveSnapshot::MVAudioPlayerReactiveSnapshot(
    double energy, double transient, double bass, double mids, double treble, double timestamp)
    : m_energy(MVClampUnitDouble(energy))
    , m_transient(MVClampUnitDouble(transient))
    , m_bass(MVClampUnitDouble(bass))
    , m_mids(MVClampUnitDouble(mids))
    , m_treble(MVClampUnitDouble(treble))
    // An infinite time would poison the history lookup; treat it like NaN.
    , m_timestamp(std::isfinite(timestamp) && timestamp > 0.0 ? timestamp : 0.0)
{
}

MVAudioPlayerMeters::MVAudioPlayerMeters()
    : m_audioReactiveSnapshot(std::make_shared<const MVAudioPlayerReactiveSnapshot>())
    , m_audioReactiveHistory(std::make_shared<const std::vector<MVAudioPlayerReactiveSnapshot>>())
    , m_sourceChannelMeterLevelsSnapshot(std::make_shared<const std::map<std::string, float>>())
{
}

void MVAudioPlayerMeters::updateReactiveWithChunk(
    const MVDecodedAudioChunk* chunk, const MVMiniAudioEngine* engine, double currentTime)
{
    if (!chunk || chunk->frameCount() == 0 || chunk->pcmData().empty() || !engine) {
        decayReactive(currentTime);
        return;
    }
    // At least 1, because the count is used as a divisor below.
    const size_t channels = std::max<size_t>(1, engine->channels());
    // The PCM size counts samples over all channels, so a chunk claiming 512 stereo frames but
    // holding 1000 samples is read for 500 frames only. This bounds the pointer arithmetic in the
    // loop.
    const size_t frames = std::min<size_t>(chunk->frameCount(), chunk->pcmData().size() / channels);
    // Reached when the data holds less than one full frame; the averages below would otherwise
    // divide by zero.
    if (frames == 0) {
        decayReactive(currentTime);
        return;
    }

    const float* samples = chunk->pcmData().data();
    // The filter starts from zero for every chunk; only the averages in the members carry over
    // from one chunk to the next.
    double lowState = 0.0;
    double previousDifference = 0.0;
    double sumLow = 0.0;
    double sumMid = 0.0;
    double sumHigh = 0.0;
    double sumMean = 0.0;
    double sumFlux = 0.0;
    for (size_t frame = 0; frame < frames; ++frame) {
        const float* frameSamples = samples + frame * channels;
        double sum = 0.0;
        for (size_t c = 0; c < channels; ++c) {
            sum += double(frameSamples[c]);
        }
        const double m = sum / double(channels);
        // The channels are mixed to one mean, which a one-pole low-pass then splits. For a first
        // frame of 1.0, d is 1.0, low 0.18, high 0.82 and mid 0.404.
        const double d = m - lowState;
        const double low = lowState + kLowPassCoefficient * d;
        const double high = m - low;
        const double mid = m - kMidHighWeight * high - kMidLowWeight * low;
        sumLow += low * low;
        sumMid += mid * mid;
        sumHigh += high * high;
        sumMean += m * m;
        // Flux adds up how much the distance from the low-pass changes between frames, so abrupt
        // movement counts and a steady level soon adds little.
        sumFlux += std::fabs(d - previousDifference);
        previousDifference = d;
        lowState = low;
    }

    const double n = double(frames);
    const double energy = std::sqrt(sumMean / n);
    const double bass = kBassGain * std::sqrt(sumLow / n);
    const double mids = kMidsGain * std::sqrt(sumMid / n);
    const double treble = kTrebleGain * std::sqrt(sumHigh / n);

    m_reactiveEnergyEMA = kSmoothing * m_reactiveEnergyEMA + (1.0 - kSmoothing) * energy;
    m_reactiveBassEMA = kSmoothing * m_reactiveBassEMA + (1.0 - kSmoothing) * bass;
    m_reactiveMidsEMA = kSmoothing * m_reactiveMidsEMA + (1.0 - kSmoothing) * mids;
    m_reactiveTrebleEMA = kSmoothing * m_reactiveTrebleEMA + (1.0 - kSmoothing) * treble;

    // Compares this chunk's raw energy with the smoothed energy left by the previous one. With
    // energy 0.3, previous 0.2 and mean flux 0.1 the result is max(0.36, 0.09) = 0.36. The flux
    // term is never negative, so falling energy can't push the value below 0.
    const double transient
        = std::max(kTransientEnergyGain * (energy - m_reactivePreviousEnergy), kTransientFluxGain * (sumFlux / n));
    // Must follow the transient calculation, which still needs the earlier chunk's value.
    m_reactivePreviousEnergy = m_reactiveEnergyEMA;

    const double timestamp = chunk->startTime() >= 0.0 ? chunk->startTime() : currentTime;
    // The snapshot constructor clamps after the gains, so displayed energy reaches 1 once its
    // average passes about 0.278. The averages themselves stay unclamped.
    install(MVAudioPlayerReactiveSnapshot(kDisplayEnergyGain * m_reactiveEnergyEMA, transient,
                kDisplayBandGain * m_reactiveBassEMA, kDisplayBandGain * m_reactiveMidsEMA,
                kDisplayTrebleGain * m_reactiveTrebleEMA, timestamp),
        false);
}

void MVAudioPlayerMeters::decayReactive(double currentTime)
{
    m_reactiveEnergyEMA *= kSmoothing;
    m_reactiveBassEMA *= kSmoothing;
    m_reactiveMidsEMA *= kSmoothing;
    m_reactiveTrebleEMA *= kSmoothing;
    // Keeps the reference level with the decayed average, so the next chunk's transient is
    // measured from there.
    m_reactivePreviousEnergy = m_reactiveEnergyEMA;
    // Replacing the history leaves this entry alone in it, so a lookup can't bring back a louder
    // one from before the decay.
    install(MVAudioPlayerReactiveSnapshot(
                m_reactiveEnergyEMA, 0.0, m_reactiveBassEMA, m_reactiveMidsEMA, m_reactiveTrebleEMA, currentTime),
        true);
}

void MVAudioPlayerMeters::clearReactive()
{
    m_reactiveEnergyEMA = 0.0;
    m_reactiveBassEMA = 0.0;
    m_reactiveMidsEMA = 0.0;
    m_reactiveTrebleEMA = 0.0;
    m_reactivePreviousEnergy = 0.0;
    auto zero = std::make_shared<const MVAudioPlayerReactiveSnapshot>();
    auto empty = std::make_shared<const std::vector<MVAudioPlayerReactiveSnapshot>>();
    std::lock_guard<std::mutex> guard(m_lock);
    m_audioReactiveSnapshot = std::move(zero);
    m_audioReactiveHistory = std::move(empty);
}

void MVAudioPlayerMeters::install(const MVAudioPlayerReactiveSnapshot& snapshot, bool replaceHistory)
{
    // Copies and the new vector are prepared before the lock is taken, which leaves only pointer
    // swaps inside it.
    auto newest = std::make_shared<const MVAudioPlayerReactiveSnapshot>(snapshot);
    std::vector<MVAudioPlayerReactiveSnapshot> history;
    if (!replaceHistory) {
        // reactiveHistory() takes m_lock itself, so it has to be called before the guard below;
        // the mutex is not recursive. Reading and swapping are separate steps, so two concurrent
        // writers could lose an entry.
        history = reactiveHistory();
    }
    history.push_back(snapshot);
    if (history.size() > kReactiveHistoryCapacity) {
        // Drops from the front, the oldest entries: a 25th snapshot pushes out the first.
        history.erase(history.begin(), history.end() - ptrdiff_t(kReactiveHistoryCapacity));
    }
    auto published = std::make_shared<const std::vector<MVAudioPlayerReactiveSnapshot>>(std::move(history));
    std::lock_guard<std::mutex> guard(m_lock);
    m_audioReactiveSnapshot = std::move(newest);
    m_audioReactiveHistory = std::move(published);
}

void MVAudioPlayerMeters::updateSourceChannelMeterLevels(const MVMiniAudioEngine* engine)
{
    // The engine is queried before the lock is taken, so readers don't wait for it.
    auto levels = std::make_shared<const std::map<std::string, float>>(
        engine ? engine->sourceChannelMeterLevelsByRoleKey() : std::map<std::string, float>());
    std::lock_guard<std::mutex> guard(m_lock);
    m_sourceChannelMeterLevelsSnapshot = std::move(levels);
}

void MVAudioPlayerMeters::clearSourceChannelMeterLevelsSnapshot()
{
    updateSourceChannelMeterLevels(nullptr);
}

void MVAudioPlayerMeters::clearSourceChannelMeterState()
{
    clearSourceChannelMeterLevelsSnapshot();
    clearReactive();
}

MVAudioPlayerReactiveSnapshot MVAudioPlayerMeters::currentReactiveSnapshot(double currentTime) const
{
    std::shared_ptr<const MVAudioPlayerReactiveSnapshot> newest;
    std::shared_ptr<const std::vector<MVAudioPlayerReactiveSnapshot>> history;
    {
        // Both pointers are taken under one lock and so belong to the same install. The scan then
        // runs unlocked on a vector that later installs replace but don't alter.
        std::lock_guard<std::mutex> guard(m_lock);
        newest = m_audioReactiveSnapshot;
        history = m_audioReactiveHistory;
    }
    if (history) {
        // Searches from the latest entry back. At position 10.0 with stamps 9.95, 10.04 and 10.08,
        // the last lies beyond 10.05 and the 10.04 entry is returned.
        for (auto it = history->rbegin(); it != history->rend(); ++it) {
            if (it->timestamp() <= currentTime + kLookAheadSeconds) {
                return *it;
            }
        }
    }
    // Covers an empty history and one whose entries all lie too far ahead of the position.
    return newest ? *newest : MVAudioPlayerReactiveSnapshot();
}

MVAudioPlayerReactiveSnapshot MVAudioPlayerMeters::latestReactiveSnapshot() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_audioReactiveSnapshot ? *m_audioReactiveSnapshot : MVAudioPlayerReactiveSnapshot();
}

std::vector<MVAudioPlayerReactiveSnapshot> MVAudioPlayerMeters::reactiveHistory() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_audioReactiveHistory ? *m_audioReactiveHistory : std::vector<MVAudioPlayerReactiveSnapshot>();
}

std::map<std::string, float> MVAudioPlayerMeters::currentSourceChannelMeterLevelsByRoleKey() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sourceChannelMeterLevelsSnapshot ? *m_sourceChannelMeterLevelsSnapshot : std::map<std::string, float>();
}
