/*
 * Connects a render callback to one of two backends and forwards control calls to the one chosen
 * at creation. The backend pulls sound through the shared Renderer, which runs the callback,
 * applies the volume, limits the samples and counts frames. Volume, frame count and the lost flag
 * are atomics in that Renderer, so they can be read while rendering goes on. A device must come
 * from a successful create, because the forwarding methods use the backend without checking it.
 */
#include "platform/MVAudioDevice.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <sched.h>

#include "platform/MVAudioDeviceBackend.h"
#include "platform/MVNullAudioBackend.h"
#include "platform/MVPulseAudioBackend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// Flushes denormals to zero (and treats denormal inputs as zero) for the scope of one
// callback, restoring the thread's previous mode afterwards.
class DenormalFlushScope {
public:
    // The old mode is kept because the callback may run on a thread that also does other
    // floating-point work, as with manual stepping.
    DenormalFlushScope() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        m_saved = _mm_getcsr();
        _mm_setcsr(m_saved | 0x8000u /* FTZ */ | 0x0040u /* DAZ */);
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(m_saved));
        // Bit 24 of FPCR is the flush-to-zero switch; the other bits keep their values.
        asm volatile("msr fpcr, %0" : : "r"(m_saved | (uint64_t(1) << 24)));
#endif
    }
    ~DenormalFlushScope()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(m_saved);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(m_saved));
#endif
    }

private:
#if defined(__aarch64__)
    uint64_t m_saved = 0;
#else
    unsigned m_saved = 0;
#endif
};

} // namespace

// Caps the priority at 10, or at the system's maximum if that is lower. A refusal changes nothing
// and is reported as false, so callers can carry on at normal priority.
bool MVAudioPromoteCurrentThreadToRealTime()
{
    sched_param parameters{};
    parameters.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

// Fills one period of 256 frames. As the function is noexcept, an exception leaving the callback
// ends the process.
void MVAudioDevice::Renderer::render(float* output) noexcept
{
    const size_t samples = size_t(kPeriodSizeInFrames) * channels;
    // Without a callback, or when it writes nothing, the period is silence and not old buffer
    // content.
    std::memset(output, 0, samples * sizeof(float));
    {
        DenormalFlushScope flush;
        if (callback) {
            callback(output, kPeriodSizeInFrames);
        }
    }
    // Read once, so a volume change takes effect at a period boundary. With gain 1.5 a sample of
    // 0.8 becomes 1.2 and is clipped to 1.
    const float gain = volume.load(std::memory_order_relaxed);
    for (size_t i = 0; i < samples; ++i) {
        const float value = output[i] * gain;
        // NaN compares false both ways and becomes silence rather than a full-scale click.
        output[i] = value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : (value == value ? value : 0.0f));
    }
    renderedFrames.fetch_add(kPeriodSizeInFrames, std::memory_order_relaxed);
}

// Channel count 0 passes the check and leaves the choice to the backend; sample rate 0 is refused.
MVResult<std::unique_ptr<MVAudioDevice>> MVAudioDevice::create(Config config)
{
    if (config.sampleRate == 0 || config.channels > 32) {
        return MVAudioDeviceError(MVAudioResult::InvalidArgs, MVAudioDeviceInitFailedText);
    }
    std::unique_ptr<MVAudioDevice> device(new MVAudioDevice());
    device->m_backendKind = MVResolvedAudioBackend(config.backend);
    device->m_sampleRate = config.sampleRate;
    // Allocated on the heap so that the reference given to the backend stays valid when the device
    // pointer moves.
    device->m_renderer = std::make_unique<Renderer>();
    // The callback leaves the config here, before the backend sees it; from now on it must be
    // reached through the Renderer.
    device->m_renderer->callback = std::move(config.dataCallback);

    if (device->m_backendKind == MVAudioBackend::PulseAudio) {
        MVResult<std::unique_ptr<MVAudioDeviceBackend>> backend
            = MVPulseAudioBackend::create(*device->m_renderer, config);
        if (!backend) {
            return backend.error();
        }
        device->m_backend = std::move(backend.value());
    } else {
        MVResult<std::unique_ptr<MVAudioDeviceBackend>> backend
            = MVNullAudioBackend::create(*device->m_renderer, config);
        if (!backend) {
            return backend.error();
        }
        device->m_backend = std::move(backend.value());
    }
    // Known only once the backend exists. Rendering before this point would size its buffers with
    // 0 channels.
    device->m_renderer->channels = device->m_backend->channels();
    return device;
}

MVAudioDevice::~MVAudioDevice()
{
    // The backend is null when create failed early. Otherwise it stops and goes away before the
    // Renderer it calls into.
    if (m_backend) {
        m_backend->stop();
    }
    m_backend.reset();
}

std::optional<MVError> MVAudioDevice::start()
{
    return m_backend->start();
}

std::optional<MVError> MVAudioDevice::stop()
{
    return m_backend->stop();
}

std::optional<MVError> MVAudioDevice::suspend()
{
    return m_backend->suspend();
}

std::optional<MVError> MVAudioDevice::resume()
{
    return m_backend->resume();
}

bool MVAudioDevice::isStarted() const
{
    return m_backend->isStarted();
}

void MVAudioDevice::setMasterVolume(float volume)
{
    // Negative values become 0, and so does NaN, because the comparison inside max is false for
    // it. There is no upper limit here; render clips the result.
    m_renderer->volume.store(std::max(0.0f, volume), std::memory_order_relaxed);
}

float MVAudioDevice::masterVolume() const
{
    return m_renderer->volume.load(std::memory_order_relaxed);
}

MVAudioBackend MVAudioDevice::backend() const
{
    // The resolved kind, never Automatic.
    return m_backendKind;
}

uint32_t MVAudioDevice::sampleRate() const
{
    // The rate asked for in the config; the backend is not consulted.
    return m_sampleRate;
}

uint32_t MVAudioDevice::channels() const
{
    return m_backend->channels();
}

const std::vector<MVAudioChannel>& MVAudioDevice::channelMap() const
{
    return m_backend->channelMap();
}

uint32_t MVAudioDevice::periods() const
{
    return m_backend->periods();
}

std::string MVAudioDevice::deviceName() const
{
    return m_backend->deviceName();
}

uint64_t MVAudioDevice::renderedFrameCount() const
{
    return m_renderer->renderedFrames.load(std::memory_order_relaxed);
}

uint64_t MVAudioDevice::droppedFrameCount() const
{
    return m_backend->droppedFrameCount();
}

bool MVAudioDevice::isLost() const
{
    return m_renderer->lost.load(std::memory_order_acquire);
}

uint32_t MVAudioDevice::renderManually(uint32_t periodCount, float* output)
{
    return m_backend->renderManually(periodCount, output);
}
