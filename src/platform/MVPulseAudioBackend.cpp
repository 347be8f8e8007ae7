/*
 * Plays a renderer's float audio through a PulseAudio playback stream. create() opens a corked
 * stream and registers the backend; start() fills the buffer and uncorks it, after which the
 * server's write requests on the loop thread pull further periods from the renderer until stop()
 * corks and flushes. The loop lock guards the stream, the running flag and the device name. Device
 * moves and stream loss are noticed on the loop thread but reported to user callbacks on a serial
 * queue, which the destructor drains before releasing the stream. One process-wide stream name is
 * shared by all registered backends.
 */
#include "platform/MVPulseAudioBackend.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The stream name, and the open backends that show it. Lock order: the registry, then a
// backend's loop lock; the name's own mutex is never held while taking another lock.
std::mutex& mediaNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to shared state, so callers hold mediaNameMutex() for as long as they use
// it.
std::string& mediaName()
{
    static std::string name = "Morvane";
    return name;
}

std::string currentMediaName()
{
    std::lock_guard lock(mediaNameMutex());
    return mediaName();
}

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Non-owning pointers, touched only under registryMutex(). The destructor removes its own entry
// first, so a backend found here under the mutex is still alive.
std::vector<MVPulseAudioBackend*>& openBackends()
{
    static std::vector<MVPulseAudioBackend*> backends;
    return backends;
}

} // namespace

MVResult<std::unique_ptr<MVAudioDeviceBackend>> MVPulseAudioBackend::create(
    MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config)
{
    // If open() fails, this pointer destroys the backend on return, and the destructor releases
    // whatever open() had already acquired.
    std::unique_ptr<MVPulseAudioBackend> backend(new MVPulseAudioBackend(renderer, config));
    if (std::optional<MVError> error = backend->open(config)) {
        return *error;
    }
    {
        std::lock_guard lock(registryMutex());
        openBackends().push_back(backend.get());
    }
    // A name set while the stream opened.
    backend->applyStreamMediaName(currentMediaName());
    return std::unique_ptr<MVAudioDeviceBackend>(std::move(backend));
}

void MVPulseAudioBackend::setStreamMediaName(const std::string& name)
{
    // An empty name falls back to the default, so setting "" and setting "Morvane" have the same
    // effect.
    const std::string shown = name.empty() ? std::string("Morvane") : name;
    {
        std::lock_guard lock(mediaNameMutex());
        // An unchanged name returns here and sends nothing to the server.
        if (mediaName() == shown) {
            return;
        }
        mediaName() = shown;
    }
    // The name's mutex is already released here. Holding the registry through the loop makes a
    // destructor wait, so no backend disappears while its stream is being updated.
    std::lock_guard lock(registryMutex());
    for (MVPulseAudioBackend* backend : openBackends()) {
        backend->applyStreamMediaName(shown);
    }
}

void MVPulseAudioBackend::applyStreamMediaName(const std::string& name)
{
    MVPulseAudioConnection::Lock lock(*m_connection);
    if (m_stream == nullptr || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        return;
    }
    pa_proplist* properties = pa_proplist_new();
    // With PA_UPDATE_REPLACE only this key is overwritten; the stream's other properties stay as
    // they are.
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, name.c_str());
    // Asynchronous: the server applies it; nothing waits for the answer.
    if (pa_operation* operation
        = pa_stream_proplist_update(m_stream, PA_UPDATE_REPLACE, properties, nullptr, nullptr)) {
        // Drops only our reference; the request itself still runs to completion.
        pa_operation_unref(operation);
    }
    pa_proplist_free(properties);
}

MVPulseAudioBackend::MVPulseAudioBackend(MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config)
    : m_renderer(renderer)
    , m_movedCallback(config.movedCallback)
    , m_lostCallback(config.lostCallback)
    , m_movedQueue(MVDispatchQueue::createSerial("com.morvane.audio.pulse.moved"))
{
}

// Wraps the connection's last error as the underlying cause, so call it right after the failing
// step, with m_connection set.
MVError MVPulseAudioBackend::streamError(int64_t result, const std::string& text) const
{
    MVError error = MVAudioDeviceError(result, text);
    error.underlying = std::make_shared<MVError>(m_connection->lastError());
    return error;
}

// Blocks the caller, with each wait bounded by kTimeoutSeconds. An early return leaves partly
// built state behind for the destructor to clean up.
std::optional<MVError> MVPulseAudioBackend::open(const MVAudioDevice::Config& config)
{
    MVResult<std::unique_ptr<MVPulseAudioConnection>> connection
        = MVPulseAudioConnection::connect("Morvane playback", kTimeoutSeconds);
    if (!connection) {
        return connection.error();
    }
    m_connection = std::move(connection.value());
    MVPulseAudioConnection::Lock lock(*m_connection);
    m_connection->setFailureHandler([this] { markLost(); });

    const std::optional<MVPulseSinkInfo> sink = m_connection->queryDefaultSink(kTimeoutSeconds);
    if (!sink) {
        return MVAudioDeviceError(MVAudioResult::NoDevice, MVAudioDeviceInitFailedText);
    }
    pa_channel_map map = sink->channelMap;
    // Zero channels means the sink's own layout. For example, 2 requested on a 6-channel sink
    // replaces the map with the standard stereo one, and spec.channels below becomes 2.
    if (config.channels != 0 && config.channels != map.channels) {
        // A count other than the sink's: the server remixes; name the positions explicitly.
        const std::vector<MVAudioChannel> standard = MVStandardAudioChannelMap(config.channels);
        pa_channel_map_init(&map);
        map.channels = static_cast<uint8_t>(standard.size());
        for (size_t i = 0; i < standard.size(); ++i) {
            map.map[i] = MVPulsePositionFromAudioChannel(standard[i]);
        }
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = config.sampleRate;
    spec.channels = map.channels;
    // Checked before the stream is created, so a bad rate (such as 0) or channel map is reported
    // as an unsupported format.
    if (pa_sample_spec_valid(&spec) == 0 || pa_channel_map_valid(&map) == 0) {
        return MVAudioDeviceError(MVAudioResult::FormatNotSupported, MVAudioDeviceInitFailedText);
    }
    for (uint8_t i = 0; i < map.channels; ++i) {
        m_channelMap.push_back(MVAudioChannelFromPulsePosition(map.map[i]));
    }
    // One period in bytes: a stereo frame takes 2 * 4 = 8 bytes. m_buffer holds the same period
    // counted in samples.
    m_periodBytes = size_t(MVAudioDevice::kPeriodSizeInFrames) * map.channels * sizeof(float);
    m_buffer.assign(size_t(MVAudioDevice::kPeriodSizeInFrames) * map.channels, 0.0f);
    m_deviceName = sink->name;

    m_stream = pa_stream_new(m_connection->context(), currentMediaName().c_str(), &spec, &map);
    if (m_stream == nullptr) {
        return streamError(MVAudioResult::FailedToOpenBackendDevice, MVAudioDeviceInitFailedText);
    }
    // Set before connecting, so that no state change goes unseen.
    pa_stream_set_state_callback(m_stream, streamStateCallback, this);
    pa_stream_set_write_callback(m_stream, streamWriteCallback, this);
    pa_stream_set_moved_callback(m_stream, streamMovedCallback, this);

    pa_buffer_attr attributes{};
    // All ones leaves the choice to the server. Only the target length and the smallest request
    // are fixed, both in whole periods, because fillWritableSpace() writes nothing smaller.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(m_periodBytes * kRequestedPeriods);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(m_periodBytes);
    attributes.fragsize = static_cast<uint32_t>(-1);
    // Starting corked keeps the stream silent until start(). PA_STREAM_ADJUST_LATENCY lets the
    // server adjust the sink's latency towards the requested target length.
    const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream, sink->name.c_str(), &attributes, flags, nullptr, nullptr) < 0) {
        return streamError(MVAudioResult::FailedToOpenBackendDevice, MVAudioDeviceInitFailedText);
    }
    pa_stream* stream = m_stream;
    const bool settled = m_connection->waitUntil(
        [stream] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            // A failed state also ends the wait, so a settled stream is not necessarily a ready
            // one; the state is checked again below.
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        kTimeoutSeconds);
    if (!settled) {
        return MVAudioDeviceError(MVAudioResult::Timeout, MVAudioDeviceInitFailedText);
    }
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        return streamError(MVAudioResult::FailedToOpenBackendDevice, MVAudioDeviceInitFailedText);
    }
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(m_stream)) {
        // The server may grant another length than requested. Rounds up, with a minimum of 2: with
        // 4000-byte periods, 10000 granted bytes give 13999 / 4000 = 3.
        m_periods
            = std::max<uint32_t>(2, static_cast<uint32_t>((granted->tlength + m_periodBytes - 1) / m_periodBytes));
    }
    if (const char* name = pa_stream_get_device_name(m_stream)) {
        m_deviceName = name;
    }
    // From here on markLost() reports a failure; before this, open() returns it as an error.
    m_streamWasReady = true;
    return std::nullopt;
}

MVPulseAudioBackend::~MVPulseAudioBackend()
{
    {
        // Before the loop lock is taken (see the lock order above).
        std::lock_guard lock(registryMutex());
        // Does nothing for a backend whose open() failed, since it was never registered.
        std::erase(openBackends(), this);
    }
    if (!m_connection) {
        return;
    }
    stop();
    {
        MVPulseAudioConnection::Lock lock(*m_connection);
        // Cuts off the sources of new queue work first; otherwise a block could be posted after
        // the drain below and run on a destroyed backend.
        m_connection->setFailureHandler(nullptr);
        if (m_stream != nullptr) {
            pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        }
    }
    // Moves and losses posted before that have been delivered once this returns.
    m_movedQueue->sync([] {});
    // Being a local, this lock is released before the members, including m_connection, are
    // destroyed.
    MVPulseAudioConnection::Lock lock(*m_connection);
    if (m_stream != nullptr) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
}

bool MVPulseAudioBackend::isStarted() const
{
    MVPulseAudioConnection::Lock lock(*m_connection);
    return m_running;
}

std::string MVPulseAudioBackend::deviceName() const
{
    MVPulseAudioConnection::Lock lock(*m_connection);
    // The copy is made under the lock because deliverStreamMoved() may rewrite the name from its
    // queue.
    return m_deviceName;
}

std::optional<MVError> MVPulseAudioBackend::start()
{
    MVPulseAudioConnection::Lock lock(*m_connection);
    if (m_running) {
        return std::nullopt;
    }
    if (m_stream == nullptr || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        return streamError(MVAudioResult::FailedToStartBackendDevice, MVAudioDeviceStartFailedText);
    }
    // Set before filling, because fillWritableSpace() stops at once when the flag is false. A
    // failed uncork clears it again.
    m_running = true;
    // Fill the buffer before uncorking so that playback begins without an underrun.
    fillWritableSpace();
    if (!m_connection->waitForOperation(pa_stream_cork(m_stream, 0, nullptr, nullptr), kTimeoutSeconds)) {
        m_running = false;
        return streamError(MVAudioResult::FailedToStartBackendDevice, MVAudioDeviceStartFailedText);
    }
    return std::nullopt;
}

std::optional<MVError> MVPulseAudioBackend::stop()
{
    MVPulseAudioConnection::Lock lock(*m_connection);
    if (!m_running) {
        return std::nullopt;
    }
    // Callbacks run only on the loop thread with this lock held and check the flag first.
    m_running = false;
    // A stream that is no longer ready has nothing to cork, so stopping it counts as success.
    if (m_stream == nullptr || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        return std::nullopt;
    }
    // The result is kept rather than returned at once, so the flush is still attempted when
    // corking fails.
    const bool corked = m_connection->waitForOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr), kTimeoutSeconds);
    // Drop what is queued so that the next start does not replay stale audio.
    m_connection->waitForOperation(pa_stream_flush(m_stream, nullptr, nullptr), kTimeoutSeconds);
    if (!corked) {
        return streamError(MVAudioResult::FailedToStopBackendDevice, MVAudioDeviceStartFailedText);
    }
    return std::nullopt;
}

// Renders and queues whole periods while they fit; the caller holds the loop lock. With room for
// 2.5 periods it writes two and leaves the half for a later call.
void MVPulseAudioBackend::fillWritableSpace()
{
    size_t writable = pa_stream_writable_size(m_stream);
    // PulseAudio reports failure as the largest size_t, which would otherwise look like endless
    // room.
    if (writable == static_cast<size_t>(-1)) {
        return;
    }
    while (m_running && writable >= m_periodBytes) {
        void* data = nullptr;
        size_t size = m_periodBytes;
        // Renders straight into PulseAudio's memory when the block holds a full period and is
        // aligned for floats. A smaller or misaligned block is cancelled, and m_buffer is used
        // instead.
        if (pa_stream_begin_write(m_stream, &data, &size) == 0 && data != nullptr && size >= m_periodBytes
            && reinterpret_cast<uintptr_t>(data) % alignof(float) == 0) {
            m_renderer.render(static_cast<float*>(data));
        } else {
            if (data != nullptr) {
                pa_stream_cancel_write(m_stream);
            }
            data = m_buffer.data();
            m_renderer.render(m_buffer.data());
        }
        // With no free callback, PulseAudio copies data that lies in m_buffer, so the buffer can
        // be reused on the next turn.
        if (pa_stream_write(m_stream, data, m_periodBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        writable -= m_periodBytes;
    }
}

void MVPulseAudioBackend::streamStateCallback(pa_stream* stream, void* userdata)
{
    MVPulseAudioBackend* backend = static_cast<MVPulseAudioBackend*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        backend->markLost();
    }
    // Signalled on every state change, so that the wait in open() checks its condition again.
    backend->m_connection->signal();
}

// Reached from both the stream's state callback and the connection's failure handler. The atomic
// exchange lets only the first caller post the callback.
void MVPulseAudioBackend::markLost()
{
    // Only a stream that was ready can be lost; one that never got there fails open().
    if (!m_streamWasReady || m_renderer.lost.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    // Once per device: the stream is dead, so this allocation costs no audio. The destructor
    // drains the queue before the backend goes, so the plain pointer stays valid.
    if (m_lostCallback) {
        m_movedQueue->async([this] { m_lostCallback(); });
    }
}

void MVPulseAudioBackend::streamWriteCallback(pa_stream*, size_t, void* userdata)
{
    MVPulseAudioBackend* backend = static_cast<MVPulseAudioBackend*>(userdata);
    if (!backend->m_loopThreadPromoted) {
        // The loop thread is the render thread: give it an audio thread's scheduling.
        MVAudioPromoteCurrentThreadToRealTime();
        backend->m_loopThreadPromoted = true;
    }
    // Requests arriving while stopped are ignored; start() fills the writable space itself, so
    // playback does not depend on them.
    if (backend->m_running) {
        backend->fillWritableSpace();
    }
}

void MVPulseAudioBackend::streamMovedCallback(pa_stream*, void* userdata)
{
    // The loop thread renders: no string building and no user code here. The destructor
    // drains the queue before the backend goes, so the plain pointer stays valid.
    MVPulseAudioBackend* backend = static_cast<MVPulseAudioBackend*>(userdata);
    backend->m_movedQueue->async([backend] { backend->deliverStreamMoved(); });
}

// Runs on m_movedQueue and reads the name at delivery, so two quick moves may both report the
// later device.
void MVPulseAudioBackend::deliverStreamMoved()
{
    std::string name;
    {
        MVPulseAudioConnection::Lock lock(*m_connection);
        if (m_stream == nullptr) {
            return;
        }
        // Without a name from PulseAudio, the previous one is kept and reported.
        if (const char* current = pa_stream_get_device_name(m_stream)) {
            m_deviceName = current;
        }
        name = m_deviceName;
    }
    // Called with the loop lock released, so a slow callback does not hold up rendering.
    if (m_movedCallback) {
        m_movedCallback(name);
    }
}
