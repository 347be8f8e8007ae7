/*
 * Plays audio into memory at the pace of a real device. While started, `run` on its own thread
 * wakes at computed deadlines and calls `renderOnePeriod`, which fills `m_buffer` and appends it
 * to the optional capture file; in manual mode `renderManually` takes that thread's place.
 * `m_mutex` guards the started, stop and suspended flags, but the pacing thread renders outside
 * it. For that reason `stop` and `suspend` first set the flags under the lock and then join the
 * thread, and the capture is touched by them only after the join.
 */
#include "platform/MVNullAudioBackend.h"

#include <chrono>
#include <cstring>

MVResult<std::unique_ptr<MVAudioDeviceBackend>> MVNullAudioBackend::create(
    MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config)
{
    // From here every early return destroys the backend; its destructor then finds nothing started
    // and leaves at once.
    std::unique_ptr<MVNullAudioBackend> backend(new MVNullAudioBackend(renderer, config));
    if (!config.captureWavPath.empty()) {
        // The file is given the map the constructor settled on, not the one in `config`, so that
        // its channel count matches the samples in `m_buffer`.
        MVResult<std::unique_ptr<MVAudioCaptureFile>> capture
            = MVAudioCaptureFile::create(config.captureWavPath, config.sampleRate, backend->m_channelMap);
        if (!capture) {
            MVError error = MVAudioDeviceError(MVAudioResult::FailedToOpenBackendDevice, MVAudioDeviceInitFailedText);
            error.underlying = std::make_shared<MVError>(capture.error());
            return error;
        }
        backend->m_capture = std::move(capture.value());
    }
    return std::unique_ptr<MVAudioDeviceBackend>(std::move(backend));
}

MVNullAudioBackend::MVNullAudioBackend(MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config)
    : m_renderer(renderer)
    , m_sampleRate(config.sampleRate)
    , m_manual(config.manualStepping)
{
    // The configured map wins over the environment's. A non-zero `config.channels` that disagrees
    // with the size of the chosen map replaces it: 6 channels asked for with a two-entry map gives
    // `MVStandardAudioChannelMap(6)`.
    m_channelMap = !config.nullChannelMap.empty() ? config.nullChannelMap : MVNullAudioChannelMapFromEnvironment();
    if (config.channels != 0 && config.channels != m_channelMap.size()) {
        m_channelMap = MVStandardAudioChannelMap(config.channels);
    }
    // Holds exactly one interleaved period, 256 x 2 = 512 floats for stereo. The size must follow
    // the final channel map, since the manual copy and the captured silence both rely on it.
    m_buffer.assign(size_t(MVAudioDevice::kPeriodSizeInFrames) * m_channelMap.size(), 0.0f);
}

MVNullAudioBackend::~MVNullAudioBackend()
{
    // The pacing thread uses `this`, and destroying a `std::thread` that is still joinable
    // terminates the process, so it has to be joined first.
    stop();
}

bool MVNullAudioBackend::isStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::optional<MVError> MVNullAudioBackend::start()
{
    std::lock_guard lock(m_mutex);
    if (m_started) {
        return std::nullopt;
    }
    m_started = true;
    // Cleared before the thread exists; a value left over from an earlier stop would make `run`
    // return at its first wait.
    m_stopRequested = false;
    if (!m_manual) {
        m_thread = std::thread([this] { run(); });
    }
    return std::nullopt;
}

// Must not be called from the renderer's callback: on the pacing thread it would join itself, and
// in manual mode `m_mutex` is already held. A second call returns early, so the capture is not
// finalized again.
std::optional<MVError> MVNullAudioBackend::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started && !m_suspended) {
            return std::nullopt;
        }
        // In manual mode holding the mutex is enough: renderManually renders under it.
        m_started = false;
        m_stopRequested = true;
        // Moved out so that the join happens without the mutex, which `run` needs in order to see
        // the stop request.
        thread = std::move(m_thread);
    }
    joinThread(std::move(thread));
    // A stop during a suspension still owes the capture its silence, and that has to be written
    // before the file is finalized.
    captureSuspendedSilence();
    if (m_capture) {
        m_capture->finalize();
    }
    return std::nullopt;
}

std::optional<MVError> MVNullAudioBackend::suspend()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_manual) {
            return std::nullopt;
        }
        m_started = false;
        m_stopRequested = true;
        m_suspended = true;
        m_suspendedAt = std::chrono::steady_clock::now();
        thread = std::move(m_thread);
    }
    joinThread(std::move(thread));
    return std::nullopt;
}

std::optional<MVError> MVNullAudioBackend::resume()
{
    // Written before `start`, while no pacing thread is appending to the capture; otherwise the
    // silence could land among new periods.
    captureSuspendedSilence();
    return start();
}

void MVNullAudioBackend::joinThread(std::thread thread)
{
    m_wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void MVNullAudioBackend::captureSuspendedSilence()
{
    std::lock_guard lock(m_mutex);
    if (!m_suspended) {
        return;
    }
    // Cleared even without a capture, so one suspension is accounted for once, whether `resume` or
    // `stop` ends it.
    m_suspended = false;
    if (!m_capture) {
        return;
    }
    const auto slept = std::chrono::steady_clock::now() - m_suspendedAt;
    const uint64_t frames
        = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(slept).count()) * m_sampleRate / 1000000000ull;
    const std::vector<float> silence(m_buffer.size(), 0.0f);
    // Only whole periods are written. One second at 48000 Hz is 48000 frames, which gives 187
    // periods of 256; the remaining 128 frames are left out.
    for (uint64_t period = 0; period < frames / MVAudioDevice::kPeriodSizeInFrames; ++period) {
        m_capture->append(silence.data(), MVAudioDevice::kPeriodSizeInFrames);
    }
}

void MVNullAudioBackend::renderOnePeriod()
{
    m_renderer.render(m_buffer.data());
    if (m_capture) {
        m_capture->append(m_buffer.data(), MVAudioDevice::kPeriodSizeInFrames);
    }
}

// Returns the periods rendered, 0 when not in manual mode or not started. A non-null `output`
// needs room for every period: 3 stereo periods take 1536 floats, the second one starting at float
// 512. The mutex is held throughout, so a concurrent `stop` waits for the last period.
uint32_t MVNullAudioBackend::renderManually(uint32_t periodCount, float* output)
{
    std::lock_guard lock(m_mutex);
    if (!m_manual || !m_started) {
        return 0;
    }
    for (uint32_t i = 0; i < periodCount; ++i) {
        renderOnePeriod();
        if (output != nullptr) {
            std::memcpy(output + size_t(i) * m_buffer.size(), m_buffer.data(), m_buffer.size() * sizeof(float));
        }
    }
    return periodCount;
}

void MVNullAudioBackend::run()
{
    // steady_clock is CLOCK_MONOTONIC on Linux. Deadlines are computed from a base time and a
    // period count, so rounding never accumulates into drift.
    using Clock = std::chrono::steady_clock;
    const auto periodAt = [this](uint64_t index) {
        return std::chrono::nanoseconds(
            static_cast<int64_t>(index * MVAudioDevice::kPeriodSizeInFrames * 1000000000ull / m_sampleRate));
    };
    MVAudioPromoteCurrentThreadToRealTime();
    // Two periods of lateness, 512 frames or about 10.7 ms at 48000 Hz. Up to that, the deadlines
    // already passed make the wait return at once and the loop catches up period by period.
    const std::chrono::nanoseconds tolerance = periodAt(kPeriods - 1);
    Clock::time_point base = Clock::now();
    uint64_t index = 0;
    for (;;) {
        {
            // The lock covers the wait alone. Rendering follows after it is released, so `stop`
            // can post its request meanwhile and then wait in the join for at most the period in
            // progress.
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, base + periodAt(index), [this] { return m_stopRequested; })) {
                return;
            }
        }
        const Clock::time_point now = Clock::now();
        if (now - (base + periodAt(index)) > tolerance) {
            // Too late to catch up within the buffer: drop what was missed and carry on from now.
            const auto missed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - (base + periodAt(index)));
            // A wake-up 20 ms late at 48000 Hz adds 960 frames. The period due now is still
            // rendered, and the next one falls due a full period after the new base.
            m_droppedFrames.fetch_add(
                static_cast<uint64_t>(missed.count()) * m_sampleRate / 1000000000ull, std::memory_order_relaxed);
            base = now;
            index = 0;
        }
        renderOnePeriod();
        ++index;
        if (index == m_sampleRate) {
            // `rate` periods last exactly 256 s: move the base so the arithmetic never overflows.
            base += periodAt(index);
            index = 0;
        }
    }
}
