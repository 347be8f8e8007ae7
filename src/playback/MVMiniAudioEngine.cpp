/*
 * Runs one audio output: a producer writes PCM frames into a ring buffer, and the device's
 * callback pulls output through renderToOutput. Control calls reach the callback through atomics
 * for flags, gains and silence counts, and through the render lock for the matrix, history and
 * ramps. Building must succeed before anything else; start() then requests playback and runs or
 * resumes the device. pause() only withdraws the request, so suspending, topology changes and
 * shutdown poll the silence marks before they go on. The routing snapshot has a lock of its own,
 * and the two locks are never held together here.
 */
#include "playback/MVMiniAudioEngine.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "playback/MVMiniAudioEngineRoleKeys.h"

const std::string MVMiniAudioEngineHistoryAllocationFailedText = "音频输出历史缓冲分配失败。";
const std::string MVMiniAudioEngineLastFrameAllocationFailedText = "音频输出状态缓冲分配失败。";
const std::string MVMiniAudioEngineMatrixAllocationFailedText = "音频输出路由矩阵分配失败。";
const std::string MVMiniAudioEngineMeterLevelAllocationFailedText = "音频通道电平表分配失败。";
const std::string MVMiniAudioEngineMeterScratchAllocationFailedText = "音频通道电平缓冲分配失败。";

namespace {

constexpr int64_t kOutOfMemoryCode = 12;
constexpr uint32_t kMinimumRingBufferFrames = 16384;
constexpr double kTopologyChangeSilenceWaitSeconds = 2.35;
constexpr double kShutdownSilenceWaitSeconds = 0.3;
// A queue replacement writes this much under the render lock, so that the callback never
// finds the queue emptied between the reset and the write; the rest follows outside it.
constexpr uint32_t kReplacementHeadFrames = 2 * MVMiniAudioEngine::kDevicePeriodFrames;

// Counts constructed engines, including one whose mv_build fails, until their destructor runs.
std::atomic<uint64_t> gLiveInstanceCount{0};

// Gains and meter levels are kept in 32-bit integer atomics as raw float bits; this and floatValue
// convert without changing a bit.
uint32_t floatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

float floatValue(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

uint64_t hostTimeTicks()
{
    // The steady clock never runs backwards, so the difference of two readings is a valid elapsed
    // time.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Host ticks are nanoseconds of the monotonic clock.
double secondsFromHostTicks(uint64_t ticks)
{
    return double(ticks) / 1e9;
}

std::unique_ptr<float[]> zeroedFloats(uint64_t count)
{
    // Refuses a size whose byte count could overflow. Like a failed allocation it gives null,
    // which mv_build turns into an out-of-memory error; the trailing parentheses below zero the
    // array.
    if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof(float) / 2) {
        return nullptr;
    }
    return std::unique_ptr<float[]>(new (std::nothrow) float[size_t(count)]());
}

float clampUnitFloat(float value)
{
    // std::clamp would hand a NaN straight back, since every comparison with it is false.
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

MVResult<std::unique_ptr<MVMiniAudioEngine>> MVMiniAudioEngine::create(uint32_t channels, uint32_t sampleRate,
    double bufferCapacitySec, const std::vector<std::string>* sourceChannelRoleKeys, Options options)
{
    std::unique_ptr<MVMiniAudioEngine> engine(new MVMiniAudioEngine(channels, sampleRate));
    // On failure the half-built engine is destroyed on return. Its destructor calls shutdown(),
    // which does nothing unless the device had already been created.
    if (std::optional<MVError> error = engine->mv_build(bufferCapacitySec, sourceChannelRoleKeys, std::move(options))) {
        return *error;
    }
    return engine;
}

// Zero channels or a zero rate become 1, so sizes and divisions below stay valid. The device
// channel count is provisional until mv_build has opened the device.
MVMiniAudioEngine::MVMiniAudioEngine(uint32_t channels, uint32_t sampleRate)
    : m_channels(std::max<uint32_t>(1, channels))
    , m_sampleRate(std::max<uint32_t>(1, sampleRate))
    , m_deviceChannelCount(m_channels)
    , m_outputTransitionTargetGainBits(floatBits(1.0f))
    , m_audioPipelineRouter(m_sampleRate)
{
    gLiveInstanceCount.fetch_add(1);
}

std::optional<MVError> MVMiniAudioEngine::mv_build(
    double bufferCapacitySec, const std::vector<std::string>* sourceChannelRoleKeys, Options options)
{
    m_sourceChannelRoleKeys = MVResolvedEngineSourceRoleKeys(sourceChannelRoleKeys, m_channels);
    m_appliedRoutingSourceRoleKeys = m_sourceChannelRoleKeys;

    const double rate = m_sampleRate;
    // At 48,000 Hz this gives a gate ramp of 240 frames, an output transition of 96,000 and a
    // history of 4,800; the floors take over at low rates.
    m_gateRampFrameCount = uint32_t(std::max<long long>(128, std::llround(rate * 0.005)));
    m_outputTransitionRampFrameCount = uint32_t(std::max<long long>(256, std::llround(rate * 2.0)));
    m_historyCapacityFrames = uint32_t(std::max<double>(2048, std::ceil(rate * 0.1)));

    m_recentOutputHistorySamples = zeroedFloats(uint64_t(m_historyCapacityFrames) * m_channels);
    m_replacementHistoryScratch = zeroedFloats(uint64_t(m_historyCapacityFrames) * m_channels);
    if (!m_recentOutputHistorySamples || !m_replacementHistoryScratch) {
        return MVError::posix(kOutOfMemoryCode, MVMiniAudioEngineHistoryAllocationFailedText);
    }

    m_audioPipelineRouter.resetWithSampleRate(m_sampleRate, MVGainControllerStateMake(false, 0.0f));

    // seconds × rate frames, never fewer than 16,384; a request the buffer cannot hold fails.
    const double requested = bufferCapacitySec * rate;
    uint32_t capacity = kMinimumRingBufferFrames;
    // NaN and negative requests fail this test and keep the minimum. At 48,000 Hz, 0.25 s asks for
    // 12,000 frames and gets 16,384, while 1 s gets 48,000.
    if (requested > double(kMinimumRingBufferFrames)) {
        // Must come before the cast: converting a double beyond the range of uint32_t is
        // undefined.
        if (!(requested < double(std::numeric_limits<uint32_t>::max()))) {
            return MVAudioDeviceError(MVAudioResult::InvalidArgs, MVAudioBufferInitFailedText);
        }
        capacity = uint32_t(requested);
    }
    MVResult<std::unique_ptr<MVPCMRingBuffer>> ringBuffer = MVPCMRingBuffer::create(m_channels, capacity);
    if (!ringBuffer) {
        return MVAudioDeviceError(ringBuffer.error().code, MVAudioBufferInitFailedText);
    }
    m_ringBuffer = std::move(ringBuffer.value());

    MVAudioDevice::Config config;
    config.backend = options.backend;
    config.sampleRate = m_sampleRate;
    // No count is asked for here; the device's own is read back after creation and sizes the
    // matrix and the last-frame buffer.
    config.channels = 0;
    config.nullChannelMap = options.nullChannelMap;
    config.manualStepping = options.manualStepping;
    config.captureWavPath = options.captureWavPath;
    // A plain pointer: the device is stopped and joined before this engine goes away.
    config.dataCallback = [this](float* output, uint32_t frameCount) { renderToOutput(output, frameCount); };
    config.lostCallback = options.outputLostHandler;
    MVResult<std::unique_ptr<MVAudioDevice>> device = MVAudioDevice::create(std::move(config));
    if (!device) {
        return device.error();
    }
    m_device = std::move(device.value());
    m_deviceInitialized = true;
    // Manual stepping counts only when the Null backend was really opened; with any other backend
    // the waits below poll as usual.
    m_manualStepping = options.manualStepping && m_device->backend() == MVAudioBackend::Null;
    m_deviceChannelCount = std::max<uint32_t>(1, m_device->channels());

    m_lastOutputSamples = zeroedFloats(m_deviceChannelCount);
    if (!m_lastOutputSamples) {
        return MVError::posix(kOutOfMemoryCode, MVMiniAudioEngineLastFrameAllocationFailedText);
    }
    // One cell for each pair of source and device channel: 6 sources on a stereo device make 12.
    const uint64_t cells = uint64_t(m_channels) * m_deviceChannelCount;
    m_outputRoutingMatrix = zeroedFloats(cells);
    m_routedWeights = zeroedFloats(cells);
    // If the count is too large, the index arrays stay null and the check below reports the
    // failure.
    if (cells <= std::numeric_limits<size_t>::max() / sizeof(uint32_t) / 2) {
        m_routedColumns.reset(new (std::nothrow) uint32_t[size_t(cells)]());
        m_routedCounts.reset(new (std::nothrow) uint32_t[m_channels]());
    }
    if (!m_outputRoutingMatrix || !m_routedWeights || !m_routedColumns || !m_routedCounts) {
        return MVError::posix(kOutOfMemoryCode, MVMiniAudioEngineMatrixAllocationFailedText);
    }
    m_sourceChannelMeterLevelBits.reset(new (std::nothrow) std::atomic<uint32_t>[m_channels]);
    if (!m_sourceChannelMeterLevelBits) {
        return MVError::posix(kOutOfMemoryCode, MVMiniAudioEngineMeterLevelAllocationFailedText);
    }
    for (uint32_t s = 0; s < m_channels; ++s) {
        m_sourceChannelMeterLevelBits[s].store(floatBits(0.0f));
    }
    m_sourceChannelMeterScratchPeaks = zeroedFloats(m_channels);
    if (!m_sourceChannelMeterScratchPeaks) {
        return MVError::posix(kOutOfMemoryCode, MVMiniAudioEngineMeterScratchAllocationFailedText);
    }

    const MVPlaybackOutputDevicePtr outputDevice
        = options.hasOutputDevice ? options.outputDevice : MVCopyCurrentPlaybackOutputDevice();
    m_deviceChannelRoleKeys
        = MVResolvedEngineDeviceRoleKeys(m_device->channelMap(), outputDevice.get(), m_deviceChannelCount);
    m_device->setMasterVolume(m_volume);
    return std::nullopt;
}

MVMiniAudioEngine::~MVMiniAudioEngine()
{
    gLiveInstanceCount.fetch_sub(1);
    // The device callback captures `this`, so the device has to be gone before the members it uses
    // are destroyed.
    shutdown();
}

uint64_t MVMiniAudioEngine::liveInstanceCount()
{
    return gLiveInstanceCount.load();
}

bool MVMiniAudioEngine::isOutputLost() const
{
    // The flag is tested first because shutdown() leaves m_device null.
    return m_deviceInitialized && m_device->isLost();
}

MVAudioBackend MVMiniAudioEngine::backend() const
{
    return m_device ? m_device->backend() : MVAudioBackend::Null;
}

void MVMiniAudioEngine::enqueuePCMFrames(const float* frames, uint32_t frameCount)
{
    if (frames == nullptr || frameCount == 0) {
        return;
    }
    writeFramesToRingBuffer(frames, frameCount);
}

void MVMiniAudioEngine::writeFramesToRingBuffer(const float* frames, uint32_t frameCount)
{
    // What does not fit is dropped: the producer keeps the fill below writableFrames.
    m_ringBuffer->write(frames, frameCount);
}

void MVMiniAudioEngine::replaceQueuedPCMFrames(float* frames, uint32_t frameCount, uint32_t crossfadeFrames)
{
    if (frames == nullptr || frameCount == 0) {
        return;
    }
    // Under the lock only bounded copies: the history's tail out, then the reset and the first
    // frames in. The blend runs between the two, outside it; the history may have moved on by
    // a period meanwhile, which the crossfade covers.
    uint32_t historyFrames = 0;
    {
        std::lock_guard lock(m_renderStateLock);
        // No more history is asked for than there are new frames to blend it with: a crossfade of
        // 480 with 300 new frames asks for 300.
        historyFrames = copyRecentOutputHistoryLocked(std::min(crossfadeFrames, frameCount));
    }
    blendReplacementFrames(frames, frameCount, historyFrames, crossfadeFrames);
    const uint32_t head = std::min(frameCount, kReplacementHeadFrames);
    {
        std::lock_guard lock(m_renderStateLock);
        m_ringBuffer->reset();
        writeFramesToRingBuffer(frames, head);
    }
    // The producer's side of the ring buffer needs no lock for the rest.
    writeFramesToRingBuffer(frames + size_t(head) * m_channels, frameCount - head);
    // Silence counted for the old queue says nothing about the new one, so a waiter has to see
    // fresh silent callbacks.
    m_silent.store(false);
    m_silentCallbackCount.store(0);
}

// Installs a matrix only if its channel counts match this engine exactly. A null or mismatched
// spec, such as one for 2 device channels on a device with 8, leaves the matrix all zero and the
// engine's own source keys in force.
void MVMiniAudioEngine::applyRoutingSpec(const MVAudioRoutingSpec* spec)
{
    if (!m_outputRoutingMatrix) {
        return;
    }
    const uint32_t Sc = m_channels;
    const uint32_t Dc = m_deviceChannelCount;
    const bool accepted
        = spec != nullptr && spec->sourceChannelCount == Sc && spec->deviceChannelCount == Dc && spec->hasMatrix();
    std::vector<std::string> appliedKeys = m_sourceChannelRoleKeys;
    // A key list of the wrong length is ignored, though its matrix is still used.
    if (accepted && spec->sourceRoleKeys.size() == Sc) {
        appliedKeys = spec->sourceRoleKeys;
    }
    // Built before taking either lock, so that nothing allocates while a lock is held.
    MVAudioRoutingSpecPtr snapshot = MVAudioRoutingSpecCreate(
        Sc, Dc, appliedKeys, m_deviceChannelRoleKeys, accepted ? spec->matrix.data() : nullptr);
    {
        std::lock_guard lock(m_renderStateLock);
        float* matrix = m_outputRoutingMatrix.get();
        std::fill(matrix, matrix + size_t(Sc) * Dc, 0.0f);
        if (accepted) {
            std::memcpy(matrix, spec->matrix.data(), size_t(Sc) * Dc * sizeof(float));
        }
        // Rebuilt under the same lock as the copy, so a render holding it cannot pair the new
        // matrix with the old cell lists.
        rebuildRoutedCellsLocked();
    }
    {
        std::lock_guard lock(m_routingSnapshotLock);
        m_appliedRoutingSpecSnapshot.swap(snapshot);
        m_appliedRoutingSourceRoleKeys.swap(appliedKeys);
    }
    // The old snapshot and keys are freed here, outside the lock.
}

MVAudioRoutingSpecPtr MVMiniAudioEngine::appliedRoutingSpecSnapshot() const
{
    std::lock_guard lock(m_routingSnapshotLock);
    return MVAudioRoutingSpecCopy(m_appliedRoutingSpecSnapshot.get());
}

// Reads the matrix the engine mixes with back into a new spec, whereas
// appliedRoutingSpecSnapshot() copies the spec stored when routing was applied.
MVAudioRoutingSpecPtr MVMiniAudioEngine::executionRoutingSpecSnapshot()
{
    if (!m_outputRoutingMatrix) {
        return nullptr;
    }
    const size_t cells = size_t(m_channels) * m_deviceChannelCount;
    std::vector<float> matrix(cells);
    {
        // Only a copy into storage made above while the callback is held off.
        std::lock_guard renderLock(m_renderStateLock);
        std::memcpy(matrix.data(), m_outputRoutingMatrix.get(), cells * sizeof(float));
    }
    // The keys belong to the matrix: both change only in applyRoutingSpec, on this queue.
    std::vector<std::string> keys;
    {
        std::lock_guard snapshotLock(m_routingSnapshotLock);
        keys = m_appliedRoutingSourceRoleKeys;
    }
    return MVAudioRoutingSpecCreate(m_channels, m_deviceChannelCount, keys, m_deviceChannelRoleKeys, matrix.data());
}

std::optional<MVError> MVMiniAudioEngine::start()
{
    if (!m_deviceInitialized) {
        return MVAudioDeviceError(MVAudioResult::InvalidOperation, MVAudioDeviceNotInitializedText);
    }
    // A device that was never started is started and a suspended one resumed; one already running
    // only needs the request below.
    if (!m_deviceStarted || m_outputSuspended) {
        // Requested before the device runs, so that what it renders first (PulseAudio's prefill
        // before uncorking) is already the music, not silence ahead of it.
        requestPlayback();
        std::optional<MVError> error = m_outputSuspended ? m_device->resume() : m_device->start();
        if (error) {
            // Withdraws the request made above, so that a failed start does not leave playback
            // pending.
            pause();
            MVError failure = MVAudioDeviceError(error->code, MVAudioDeviceStartFailedText);
            failure.underlying = std::make_shared<MVError>(*error);
            return failure;
        }
        // Set only after success, so a failed start or resume takes the same path on the next
        // call.
        m_deviceStarted = true;
        m_outputSuspended = false;
        return std::nullopt;
    }
    requestPlayback();
    return std::nullopt;
}

void MVMiniAudioEngine::requestPlayback()
{
    m_firstAudibleOutputHostTimeTicks.store(0);
    m_lastStartHostTimeTicks.store(hostTimeTicks());
    m_awaitingFirstAudibleOutput.store(true);
    m_silent.store(false);
    m_silentCallbackCount.store(0);
    // Stored last: a callback that sees the request also sees the fresh start time and the cleared
    // silence marks.
    m_playbackRequested.store(true);
}

// Suspends only a started, unlost device with no playback requested, and only after silence was
// seen. m_deviceStarted stays true meanwhile, which is how start() knows to resume rather than
// start.
bool MVMiniAudioEngine::suspendOutputWhenSilent(double silenceWaitSeconds)
{
    if (m_outputSuspended) {
        return true;
    }
    if (!m_deviceInitialized || !m_deviceStarted || m_manualStepping || m_playbackRequested.load()
        || m_device->isLost()) {
        return false;
    }
    // The request is read again because playback may have been requested during the wait.
    if (!waitForSilenceWithTimeout(silenceWaitSeconds) || m_playbackRequested.load()) {
        return false;
    }
    if (m_device->suspend()) {
        return false; // it keeps rendering silence, as before
    }
    m_outputSuspended = true;
    return true;
}

void MVMiniAudioEngine::pause()
{
    // The device itself keeps running; a caller that needs quiet output has to wait for it with
    // waitForSilenceWithTimeout().
    m_playbackRequested.store(false);
    m_awaitingFirstAudibleOutput.store(false);
}

// Polls the marks each millisecond until two silent callbacks are counted or the device is lost.
// At the deadline a single silent callback is enough, and the result is false without one.
bool MVMiniAudioEngine::waitForSilenceWithTimeout(double seconds)
{
    if (!m_deviceInitialized) {
        return true;
    }
    const auto silentEnough
        = [this](uint32_t count) { return m_silent.load() && m_silentCallbackCount.load() >= count; };
    if (m_manualStepping) {
        // Only the owner steps the device, so waiting cannot change the answer.
        return silentEnough(2) || silentEnough(1);
    }

    using Clock = std::chrono::steady_clock;
    const double limit = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
    // The cap of 1e9 s is 1e18 ns, which still fits a signed 64-bit count; a larger limit could
    // overflow the conversion.
    const Clock::time_point deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(limit, 1e9)));
    for (;;) {
        // A dead device plays nothing, and no callback will ever say so.
        if (silentEnough(2) || m_device->isLost()) {
            return true;
        }
        // A negative or NaN timeout never passes this test, so such a wait ends only with silence
        // or a lost device.
        if (seconds >= 0 && Clock::now() >= deadline) {
            return silentEnough(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void MVMiniAudioEngine::reset()
{
    const MVGainControllerState gainState = currentGainStateSnapshot();
    {
        // Queue, ramps, router, history and meters are cleared under one lock, so no render
        // holding it works with a mix of old and new state.
        std::lock_guard lock(m_renderStateLock);
        m_ringBuffer->reset();
        // The gate starts closed while the transition gain starts fully open, matching the target
        // of 1 stored below.
        m_gateGain = 0.0f;
        m_outputTransitionGain = 1.0f;
        m_audioPipelineRouter.resetWithSampleRate(m_sampleRate, gainState);
        zeroOutputHistory();
        clearSourceChannelMeterLevels();
    }
    m_playedFrameCounter->setBaseFramePosition(0);
    m_playbackRequested.store(false);
    m_silent.store(true);
    // Two is the count waitForSilenceWithTimeout() looks for, so a wait right after a reset can
    // return at once.
    m_silentCallbackCount.store(2);
    m_awaitingFirstAudibleOutput.store(false);
    m_outputTransitionTargetGainBits.store(floatBits(1.0f));
    m_lastStartHostTimeTicks.store(0);
    m_firstAudibleOutputHostTimeTicks.store(0);
}

void MVMiniAudioEngine::shutdown()
{
    // Makes a second call harmless, as when the destructor follows an explicit shutdown.
    if (!m_deviceInitialized) {
        return;
    }
    m_playbackRequested.store(false);
    m_outputTransitionTargetGainBits.store(floatBits(1.0f));
    waitForSilenceWithTimeout(kShutdownSilenceWaitSeconds);
    {
        std::lock_guard lock(m_renderStateLock);
        clearSourceChannelMeterLevels();
    }
    if (m_deviceStarted) {
        const double drain = std::max(shutdownDrainDuration(), 0.0);
        // The drain lets periods already handed to the device play out; a stepped, suspended or
        // lost device has nothing to wait for.
        if (drain != 0.0 && !m_manualStepping && !m_outputSuspended && !m_device->isLost()) {
            std::this_thread::sleep_for(std::chrono::microseconds(std::llround(1e6 * drain)));
        }
        m_device->stop();
        m_deviceStarted = false;
        m_outputSuspended = false;
    }
    // Destroying the device joins its thread: no callback runs after this line.
    m_device.reset();
    // Cleared together with the pointer, because other methods test this flag before they use the
    // device.
    m_deviceInitialized = false;
}

double MVMiniAudioEngine::shutdownDrainDuration() const
{
    const uint32_t period = kDevicePeriodFrames;
    const uint32_t periods = m_device ? m_device->periods() : 0;
    // One period more than the device holds: with 3 periods the result is the time of 4. An
    // unknown count of 0 is taken as 2 in all.
    return double(period) * double(periods == 0 ? 2 : periods + 1) / double(m_sampleRate == 0 ? 1 : m_sampleRate);
}

void MVMiniAudioEngine::setPlaybackBaseFramePosition(uint64_t frames)
{
    m_playedFrameCounter->setBaseFramePosition(static_cast<int64_t>(frames));
}

void MVMiniAudioEngine::setVolumeLevel(float volume)
{
    m_volume = clampUnitFloat(volume);
    if (m_deviceInitialized) {
        m_device->setMasterVolume(m_volume);
    }
}

void MVMiniAudioEngine::setGainUnlocked(bool unlocked, float gainDB)
{
    m_gainUnlocked.store(unlocked);
    m_gainDBBits.store(floatBits(MVGainControllerClampedDB(gainDB)));
}

MVGainControllerState MVMiniAudioEngine::currentGainStateSnapshot() const
{
    return MVGainControllerStateMake(m_gainUnlocked.load(), floatValue(m_gainDBBits.load()));
}

bool MVMiniAudioEngine::prepareForOutputTopologyChange()
{
    if (!m_deviceInitialized) {
        return true;
    }
    // The target stays 0 after this call, even when the wait times out, until
    // finishOutputTopologyChangeResumingOutput(), reset() or shutdown() sets it back to 1.
    m_outputTransitionTargetGainBits.store(floatBits(0.0f));
    return waitForSilenceWithTimeout(kTopologyChangeSilenceWaitSeconds);
}

void MVMiniAudioEngine::finishOutputTopologyChangeResumingOutput(bool resume)
{
    {
        std::lock_guard lock(m_renderStateLock);
        // Starting from 0 lets the output fade in towards the target of 1; without resuming, the
        // gain is already there and no fade follows.
        m_outputTransitionGain = resume ? 0.0f : 1.0f;
    }
    m_outputTransitionTargetGainBits.store(floatBits(1.0f));
}

double MVMiniAudioEngine::recommendedStartupPrimeDurationSeconds() const
{
    const double seconds = double(kDevicePeriodFrames) * 3.0 / double(m_sampleRate == 0 ? 1 : m_sampleRate);
    // Three device periods, held between 45 and 90 ms: at 48,000 Hz that is 2,160 to 4,320 frames.
    return std::clamp(seconds, 0.045, 0.09);
}

void MVMiniAudioEngine::clearSourceChannelMeters()
{
    std::lock_guard lock(m_renderStateLock);
    clearSourceChannelMeterLevels();
}

// Levels are read without the render lock, so the values of different channels may come from
// different callbacks.
std::map<std::string, float> MVMiniAudioEngine::sourceChannelMeterLevelsByRoleKey() const
{
    std::map<std::string, float> levels;
    if (m_channels == 0 || !m_sourceChannelMeterLevelBits) {
        return levels;
    }
    std::vector<std::string> keys;
    {
        std::lock_guard lock(m_routingSnapshotLock);
        keys = m_appliedRoutingSourceRoleKeys;
    }
    if (keys.empty()) {
        keys = m_sourceChannelRoleKeys;
    }
    for (uint32_t s = 0; s < m_channels; ++s) {
        // A channel without a key, or whose key normalizes to nothing, is reported under the
        // generic key for its index.
        std::string key = MVNormalizedEngineRoleKey(s < keys.size() ? keys[s] : MVGenericRoleKeyForChannelIndex(s));
        if (key.empty()) {
            key = MVGenericRoleKeyForChannelIndex(s);
        }
        const float level = std::clamp(floatValue(m_sourceChannelMeterLevelBits[s].load()), 0.0f, 1.0f);
        const auto [entry, inserted] = levels.emplace(std::move(key), level);
        // Channels that share a key are merged to the louder one: 0.2 and 0.6 give 0.6.
        if (!inserted) {
            entry->second = std::max(entry->second, level);
        }
    }
    return levels;
}

void MVMiniAudioEngine::waitForRunningRender() const
{
    // Taking the lock and releasing it at once is the whole effect: a render that held it has
    // finished by the time this returns.
    const std::lock_guard lock(m_renderStateLock);
}

uint64_t MVMiniAudioEngine::playedFrames() const
{
    const int64_t played = m_playedFrameCounter->playedFrames();
    return played > 0 ? static_cast<uint64_t>(played) : 0;
}

uint64_t MVMiniAudioEngine::bufferedFrames() const
{
    return m_ringBuffer ? m_ringBuffer->availableRead() : 0;
}

uint64_t MVMiniAudioEngine::writableFrames() const
{
    return m_ringBuffer ? m_ringBuffer->availableWrite() : 0;
}

double MVMiniAudioEngine::debugLastStartToFirstAudibleOutputSeconds() const
{
    const uint64_t start = m_lastStartHostTimeTicks.load();
    const uint64_t first = m_firstAudibleOutputHostTimeTicks.load();
    // Zero marks a time not recorded, so −1 means that no audible output has been measured since
    // the last start request.
    if (start == 0 || first == 0 || first <= start) {
        return -1.0;
    }
    return secondsFromHostTicks(first - start);
}

uint32_t MVMiniAudioEngine::renderManually(uint32_t periods, float* output)
{
    return m_device ? m_device->renderManually(periods, output) : 0;
}
