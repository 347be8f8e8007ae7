#include "platform/MVOutputDeviceMonitor.h"

#include "platform/MVDispatch.h"
#include "platform/MVPulseAudioConnection.h"

namespace {

constexpr double kTimeoutSeconds = 2.0;
// Reconnecting after the server went away: quickly at first (a restart takes about a second),
// then slower for a server that stays away.
constexpr double kFastReconnectSeconds = 0.5;
constexpr uint32_t kFastReconnectAttempts = 20;
constexpr double kSlowReconnectSeconds = 2.0;
constexpr double kReconnectConnectTimeoutSeconds = 1.0;

MVOutputDeviceInfo infoFromSink(const MVPulseSinkInfo& sink)
{
    MVOutputDeviceInfo info;
    info.uid = sink.name;
    info.name = sink.description;
    info.channels = sink.channels();
    info.sampleRate = sink.sampleRate;
    info.activePort = sink.activePort;
    return info;
}

} // namespace

// The watching connection. Its callbacks run on the loop thread; they only read the server
// asynchronously and compare, so the loop never waits on itself.
struct MVOutputDeviceMonitor::PulseState {
    MVOutputDeviceMonitor* owner = nullptr;
    std::unique_ptr<MVPulseAudioConnection> connection;
    bool subscribed = false;
    // Loop-thread state: the last device seen, to deliver each change once.
    std::optional<MVOutputDeviceInfo> lastSeen;
    std::string pendingDefaultSink;

    static void subscriptionEvent(pa_context* context, pa_subscription_event_type_t, uint32_t, void* userdata)
    {
        pa_operation* operation = pa_context_get_server_info(context, serverInfo, userdata);
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* userdata)
    {
        PulseState* state = static_cast<PulseState*>(userdata);
        if (info == nullptr || info->default_sink_name == nullptr || info->default_sink_name[0] == '\0') {
            state->compare(std::nullopt);
            return;
        }
        pa_operation* operation
            = pa_context_get_sink_info_by_name(context, info->default_sink_name, sinkInfo, userdata);
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }

    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        PulseState* state = static_cast<PulseState*>(userdata);
        if (eol < 0) {
            state->compare(std::nullopt); // the default sink vanished between the two answers
            return;
        }
        if (eol != 0 || info == nullptr) {
            return;
        }
        state->compare(infoFromSink(MVPulseSinkInfoFromPulse(*info)));
    }

    void compare(const std::optional<MVOutputDeviceInfo>& device)
    {
        if (device == lastSeen) {
            return;
        }
        lastSeen = device;
        owner->deliverChange();
    }
};

MVOutputDeviceMonitor& MVOutputDeviceMonitor::shared()
{
    // Never destroyed: handlers and the loop thread may still run while the process exits.
    static MVOutputDeviceMonitor* monitor = new MVOutputDeviceMonitor();
    return *monitor;
}

MVOutputDeviceMonitor::MVOutputDeviceMonitor()
    : m_backend(MVResolvedAudioBackend())
    , m_reconnectQueue(MVDispatchQueue::createSerial("com.morvane.audio.monitor.reconnect"))
{
}

std::optional<MVOutputDeviceInfo> MVOutputDeviceMonitor::currentDevice()
{
    if (m_backend != MVAudioBackend::PulseAudio) {
        MVOutputDeviceInfo info;
        info.uid = "null";
        info.name = "Null Output";
        info.channels = MVNullAudioChannelMapFromEnvironment();
        info.sampleRate = 48000;
        return info;
    }
    // A connection of its own per query keeps this safe from any thread, including the main
    // thread while the watching connection delivers.
    MVResult<std::unique_ptr<MVPulseAudioConnection>> connection
        = MVPulseAudioConnection::connect("Morvane output device", kTimeoutSeconds);
    if (!connection) {
        return std::nullopt;
    }
    MVPulseAudioConnection::Lock lock(*connection.value());
    const std::optional<MVPulseSinkInfo> sink = connection.value()->queryDefaultSink(kTimeoutSeconds);
    if (!sink) {
        return std::nullopt;
    }
    return infoFromSink(*sink);
}

MVOutputDeviceMonitor::Token MVOutputDeviceMonitor::addChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    m_handlers[token] = std::make_shared<const std::function<void()>>(std::move(handler));
    if (m_backend == MVAudioBackend::PulseAudio && !m_pulse && !m_reconnecting) {
        if (!connectWatchLocked(kTimeoutSeconds)) {
            // No server yet: watch for one to appear.
            m_reconnecting = true;
            scheduleReconnect(kFastReconnectSeconds, 0);
        }
    }
    return token;
}

bool MVOutputDeviceMonitor::connectWatchLocked(double timeoutSeconds)
{
    MVResult<std::unique_ptr<MVPulseAudioConnection>> connection
        = MVPulseAudioConnection::connect("Morvane output device monitor", timeoutSeconds);
    if (!connection) {
        return false;
    }
    auto pulse = std::make_unique<PulseState>();
    pulse->owner = this;
    pulse->connection = std::move(connection.value());
    MVPulseAudioConnection::Lock loopLock(*pulse->connection);
    // The baseline, so that starting to watch announces nothing.
    if (std::optional<MVPulseSinkInfo> sink = pulse->connection->queryDefaultSink(kTimeoutSeconds)) {
        pulse->lastSeen = infoFromSink(*sink);
    }
    pa_context* context = pulse->connection->context();
    pa_context_set_subscribe_callback(context, PulseState::subscriptionEvent, pulse.get());
    pulse->subscribed = pulse->connection->waitForOperation(
        pa_context_subscribe(context,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
            nullptr),
        kTimeoutSeconds);
    // Loop thread, its lock held: only hand the loss to the reconnect queue. The monitor is
    // never destroyed, so `this` stays valid.
    pulse->connection->setFailureHandler([this] {
        m_reconnectQueue->async([this] {
            std::lock_guard lock(m_mutex);
            if (m_reconnecting) {
                return;
            }
            m_reconnecting = true;
            m_pulse.reset(); // the dead connection; this is not its loop thread
            scheduleReconnect(kFastReconnectSeconds, 0);
        });
    });
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        return false; // died while subscribing; its handler may have missed it
    }
    m_pulse = std::move(pulse);
    return true;
}

void MVOutputDeviceMonitor::scheduleReconnect(double delaySeconds, uint32_t attempt)
{
    m_reconnectQueue->after(delaySeconds, [this, attempt] {
        std::lock_guard lock(m_mutex);
        if (!m_reconnecting) {
            return;
        }
        // The bare probe first: while no server answers (also while the process exits with
        // this queue still retrying) nothing but libpulse is touched, none of our statics.
        if (MVPulseAudioServerAnswers(kReconnectConnectTimeoutSeconds)
            && connectWatchLocked(kReconnectConnectTimeoutSeconds)) {
            m_reconnecting = false;
            // The server is back: its default sink may differ from the one before.
            deliverChange();
            return;
        }
        const uint32_t next = attempt + 1;
        scheduleReconnect(next < kFastReconnectAttempts ? kFastReconnectSeconds : kSlowReconnectSeconds, next);
    });
}

void MVOutputDeviceMonitor::removeChangeHandler(Token token)
{
    std::lock_guard lock(m_mutex);
    m_handlers.erase(token);
}

void MVOutputDeviceMonitor::deliverChange()
{
    // Loop thread. Handlers are looked up when the block runs, so one removed meanwhile is skipped.
    MVDispatchQueue::main()->async([this] {
        std::vector<std::shared_ptr<const std::function<void()>>> handlers;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [token, handler] : m_handlers) {
                handlers.push_back(handler);
            }
        }
        for (const auto& handler : handlers) {
            (*handler)();
        }
    });
}
