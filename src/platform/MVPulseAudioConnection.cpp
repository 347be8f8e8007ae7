/*
 * Opens and tears down a PulseAudio context, translates channel positions between the two
 * libraries, and asks the server for its default sink. The connection's context is driven by a
 * threaded main loop, while the start-up probe iterates a private loop by hand. Requests are
 * asynchronous: a query hands libpulse a callback and a pointer to a local result, then blocks in
 * the polling wait, which drops the loop lock between checks so that the callback can run. The
 * context state callback reports a lost server to the failure handler.
 */
#include "platform/MVPulseAudioConnection.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct PositionPair {
    pa_channel_position_t pulse;
    MVAudioChannel channel;
};

// Searched from both sides, first match wins, so a position or channel should appear in only one
// row or the round trip stops being exact. The AUX positions are left out because both functions
// compute them by offset.
constexpr PositionPair kPositions[] = {
    {PA_CHANNEL_POSITION_MONO, MVAudioChannelPosition::Mono},
    {PA_CHANNEL_POSITION_FRONT_LEFT, MVAudioChannelPosition::FrontLeft},
    {PA_CHANNEL_POSITION_FRONT_RIGHT, MVAudioChannelPosition::FrontRight},
    {PA_CHANNEL_POSITION_FRONT_CENTER, MVAudioChannelPosition::FrontCenter},
    {PA_CHANNEL_POSITION_LFE, MVAudioChannelPosition::LFE},
    {PA_CHANNEL_POSITION_REAR_LEFT, MVAudioChannelPosition::BackLeft},
    {PA_CHANNEL_POSITION_REAR_RIGHT, MVAudioChannelPosition::BackRight},
    {PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, MVAudioChannelPosition::FrontLeftCenter},
    {PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER, MVAudioChannelPosition::FrontRightCenter},
    {PA_CHANNEL_POSITION_REAR_CENTER, MVAudioChannelPosition::BackCenter},
    {PA_CHANNEL_POSITION_SIDE_LEFT, MVAudioChannelPosition::SideLeft},
    {PA_CHANNEL_POSITION_SIDE_RIGHT, MVAudioChannelPosition::SideRight},
    {PA_CHANNEL_POSITION_TOP_CENTER, MVAudioChannelPosition::TopCenter},
    {PA_CHANNEL_POSITION_TOP_FRONT_LEFT, MVAudioChannelPosition::TopFrontLeft},
    {PA_CHANNEL_POSITION_TOP_FRONT_CENTER, MVAudioChannelPosition::TopFrontCenter},
    {PA_CHANNEL_POSITION_TOP_FRONT_RIGHT, MVAudioChannelPosition::TopFrontRight},
    {PA_CHANNEL_POSITION_TOP_REAR_LEFT, MVAudioChannelPosition::TopBackLeft},
    {PA_CHANNEL_POSITION_TOP_REAR_CENTER, MVAudioChannelPosition::TopBackCenter},
    {PA_CHANNEL_POSITION_TOP_REAR_RIGHT, MVAudioChannelPosition::TopBackRight},
};

MVError pulseError(int code)
{
    return MVError(MVPulseAudioErrorDomain, code, pa_strerror(code));
}

} // namespace

// Table first, then the AUX range by its distance from the first one: PA_CHANNEL_POSITION_AUX3 is
// 3 past AUX0 and becomes Aux0 + 3. Whatever matches neither becomes None.
MVAudioChannel MVAudioChannelFromPulsePosition(pa_channel_position_t position)
{
    for (const PositionPair& pair : kPositions) {
        if (pair.pulse == position) {
            return pair.channel;
        }
    }
    if (position >= PA_CHANNEL_POSITION_AUX0 && position <= PA_CHANNEL_POSITION_AUX31) {
        return static_cast<MVAudioChannel>(MVAudioChannelPosition::Aux0 + (position - PA_CHANNEL_POSITION_AUX0));
    }
    return MVAudioChannelPosition::None;
}

// The reverse lookup: Aux0 + 3 gives PA_CHANNEL_POSITION_AUX3. A channel with no counterpart, None
// included, gives PA_CHANNEL_POSITION_INVALID, which callers must check before building a channel
// map from it.
pa_channel_position_t MVPulsePositionFromAudioChannel(MVAudioChannel channel)
{
    for (const PositionPair& pair : kPositions) {
        if (pair.channel == channel) {
            return pair.pulse;
        }
    }
    if (channel >= MVAudioChannelPosition::Aux0 && channel < MVAudioChannelPosition::Count) {
        return static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + (channel - MVAudioChannelPosition::Aux0));
    }
    return PA_CHANNEL_POSITION_INVALID;
}

// Keeps the sink's channel order and yields one entry per channel. An unknown position becomes
// None instead of being skipped, so indexes still match the sink's interleaving.
std::vector<MVAudioChannel> MVPulseSinkInfo::channels() const
{
    std::vector<MVAudioChannel> result;
    for (uint8_t i = 0; i < channelMap.channels; ++i) {
        result.push_back(MVAudioChannelFromPulsePosition(channelMap.map[i]));
    }
    return result;
}

bool MVPulseSinkInfo::operator==(const MVPulseSinkInfo& other) const
{
    return name == other.name && description == other.description && activePort == other.activePort
        && sampleRate == other.sampleRate && pa_channel_map_equal(&channelMap, &other.channelMap) != 0;
}

bool MVPulseAudioServerAnswers(double timeoutSeconds)
{
    // A private, single-threaded loop: nothing else is running yet when this is asked.
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), pa_mainloop_free);
    if (!loop) {
        return false;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop.get()), "Morvane probe");
    if (context == nullptr) {
        return false;
    }
    bool ready = false;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const Clock::time_point deadline
            = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
        // A zero or negative time-out never enters this loop, so the answer is then false even
        // with a server running.
        while (Clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // The connecting, authorising and naming states all count as good, so this leaves
            // early only when the attempt has failed or ended.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            // The 0 makes the iteration non-blocking, so a silent server cannot hold it past the
            // deadline; the short sleep keeps the loop from spinning.
            pa_mainloop_iterate(loop.get(), 0, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pa_context_disconnect(context);
    }
    // Released here, before the function returns and the smart pointer frees the loop whose API
    // the context uses.
    pa_context_unref(context);
    return ready;
}

MVResult<std::unique_ptr<MVPulseAudioConnection>> MVPulseAudioConnection::connect(
    const std::string& clientName, double timeoutSeconds)
{
    // Owned from the start, so each early return below runs the destructor, which copes with a
    // missing loop or context.
    std::unique_ptr<MVPulseAudioConnection> connection(new MVPulseAudioConnection());
    connection->m_mainloop = pa_threaded_mainloop_new();
    if (connection->m_mainloop == nullptr) {
        return MVAudioDeviceError(MVAudioResult::OutOfMemory, MVAudioDeviceInitFailedText);
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Morvane");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.morvane.Morvane");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    connection->m_context = pa_context_new_with_proplist(
        pa_threaded_mainloop_get_api(connection->m_mainloop), clientName.c_str(), properties);
    pa_proplist_free(properties);
    if (connection->m_context == nullptr) {
        return MVAudioDeviceError(MVAudioResult::OutOfMemory, MVAudioDeviceInitFailedText);
    }
    // Installed before connecting so that no state change is missed. The loop thread does not run
    // yet, so the calls up to its start need no lock.
    pa_context_set_state_callback(connection->m_context, contextStateCallback, connection.get());
    if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        MVError error = MVAudioDeviceError(MVAudioResult::FailedToInitBackend, MVAudioDeviceInitFailedText);
        error.underlying = std::make_shared<MVError>(pulseError(pa_context_errno(connection->m_context)));
        return error;
    }
    if (pa_threaded_mainloop_start(connection->m_mainloop) < 0) {
        return MVAudioDeviceError(MVAudioResult::FailedToInitBackend, MVAudioDeviceInitFailedText);
    }
    // Declared after the connection, so an error return releases the lock before the destructor
    // stops the loop, which must happen unlocked. The lock keeps its own copy of the loop pointer
    // and therefore still works once the connection has been moved into the result.
    Lock lock(*connection);
    pa_context* context = connection->m_context;
    const bool settled = connection->waitUntil(
        [context] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        timeoutSeconds);
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        const int code = pa_context_errno(context);
        // An unsettled context is a Timeout whatever its error code says. A settled one is
        // ConnectionRefused for that exact code and FailedToInitBackend for the rest.
        MVError error = MVAudioDeviceError(!settled ? MVAudioResult::Timeout
                : code == PA_ERR_CONNECTIONREFUSED  ? MVAudioResult::ConnectionRefused
                                                    : MVAudioResult::FailedToInitBackend,
            MVAudioDeviceInitFailedText);
        // A context that is still connecting has not failed, so the time-out code is supplied here
        // in place of its own error.
        error.underlying = std::make_shared<MVError>(pulseError(settled ? code : PA_ERR_TIMEOUT));
        return error;
    }
    return connection;
}

// The order matters. Callbacks are cleared first, because disconnecting terminates the context and
// would otherwise run the failure handler. The loop is stopped with the lock released, since
// stopping joins a thread that may need it. Only then is the context released, and the loop it
// depends on is freed last.
MVPulseAudioConnection::~MVPulseAudioConnection()
{
    if (m_mainloop != nullptr) {
        pa_threaded_mainloop_lock(m_mainloop);
        if (m_context != nullptr) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
        pa_threaded_mainloop_unlock(m_mainloop);
        pa_threaded_mainloop_stop(m_mainloop);
    }
    if (m_context != nullptr) {
        pa_context_unref(m_context);
    }
    if (m_mainloop != nullptr) {
        pa_threaded_mainloop_free(m_mainloop);
    }
}

void MVPulseAudioConnection::contextStateCallback(pa_context* context, void* userdata)
{
    MVPulseAudioConnection* connection = static_cast<MVPulseAudioConnection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    // The flag limits the handler to one call per connection. It is set even when no handler is
    // installed, so a handler set later is not told of an earlier failure.
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && !connection->m_failed) {
        connection->m_failed = true;
        if (connection->m_failureHandler) {
            connection->m_failureHandler();
        }
    }
    connection->signal();
}

bool MVPulseAudioConnection::isReady() const
{
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

// The condition is tested with the lock held and before the deadline, so a zero time-out still
// gets one check. Never call this on the loop thread: it would stall the very callbacks it waits
// for.
bool MVPulseAudioConnection::waitUntil(const std::function<bool()>& done, double timeoutSeconds) const
{
    // The threaded loop's wait has no time-out, so poll briefly with the lock released.
    const Clock::time_point deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        pa_threaded_mainloop_unlock(m_mainloop);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        pa_threaded_mainloop_lock(m_mainloop);
    }
    return true;
}

// Takes over the caller's reference to the operation on every path. A null operation, meaning the
// request could not be issued, counts as failure.
bool MVPulseAudioConnection::waitForOperation(pa_operation* operation, double timeoutSeconds) const
{
    if (operation == nullptr) {
        return false;
    }
    const bool finished
        = waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeoutSeconds);
    // An operation can also end by being cancelled, for example when the context goes down, so
    // having stopped running is not enough.
    const bool done = finished && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!finished) {
        // Cancelling guarantees the callback, which points into the caller's frame, never runs.
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return done;
}

// Copies the texts, because libpulse's structure is valid only during the callback that delivers
// it.
MVPulseSinkInfo MVPulseSinkInfoFromPulse(const pa_sink_info& info)
{
    MVPulseSinkInfo sink;
    sink.name = info.name != nullptr ? info.name : "";
    sink.description = info.description != nullptr ? info.description : "";
    sink.activePort = info.active_port != nullptr && info.active_port->name != nullptr ? info.active_port->name : "";
    sink.sampleRate = info.sample_spec.rate;
    sink.channelMap = info.channel_map;
    return sink;
}

// Two round trips, first the default sink's name and then that sink's details. Each has the full
// time-out, so the call can take about twice `timeoutSeconds`.
std::optional<MVPulseSinkInfo> MVPulseAudioConnection::queryDefaultSink(double timeoutSeconds) const
{
    if (!isReady()) {
        return std::nullopt;
    }
    // Lives in this frame while both callbacks write to it, so neither operation may outlast the
    // function; waitForOperation finishes or cancels each one.
    struct Query {
        std::string defaultSinkName;
        std::optional<MVPulseSinkInfo> sink;
    } query;
    pa_operation* serverOperation = pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            if (info != nullptr && info->default_sink_name != nullptr) {
                static_cast<Query*>(userdata)->defaultSinkName = info->default_sink_name;
            }
        },
        &query);
    if (!waitForOperation(serverOperation, timeoutSeconds) || query.defaultSinkName.empty()) {
        return std::nullopt;
    }
    pa_operation* sinkOperation = pa_context_get_sink_info_by_name(
        m_context, query.defaultSinkName.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            // The callback runs once for the sink and again with a non-zero `eol` to end the list,
            // or with a negative one on error; those calls carry no sink.
            if (eol != 0 || info == nullptr) {
                return;
            }
            static_cast<Query*>(userdata)->sink = MVPulseSinkInfoFromPulse(*info);
        },
        &query);
    if (!waitForOperation(sinkOperation, timeoutSeconds)) {
        return std::nullopt;
    }
    // Still empty if the operation completed without delivering a sink.
    return query.sink;
}

MVError MVPulseAudioConnection::lastError() const
{
    return pulseError(pa_context_errno(m_context));
}
