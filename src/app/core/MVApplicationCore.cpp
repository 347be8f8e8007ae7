#include "app/core/MVApplicationCore.h"

#include <algorithm>
#include <chrono>

#include "foundation/MVStartupProfiler.h"
#include "library/MVManagedLibraryController.h"

// The player's one delegate: it hands reports on to the listener while the core runs. The
// player reports on the main queue, where the listener is set and reset.
class MVApplicationCore::PlayerRelay final : public MVAudioPlayerDelegate {
public:
    void setListener(std::weak_ptr<MVAudioPlayerDelegate> listener) { m_listener = std::move(listener); }

    void audioPlayerDidUpdateMetadata(MVAudioPlayer* player) override
    {
        if (auto listener = m_listener.lock()) {
            listener->audioPlayerDidUpdateMetadata(player);
        }
    }
    void audioPlayerDidChangeState(MVAudioPlayer* player, MVAudioPlayerState state, const std::string& message) override
    {
        if (auto listener = m_listener.lock()) {
            listener->audioPlayerDidChangeState(player, state, message);
        }
    }

private:
    std::weak_ptr<MVAudioPlayerDelegate> m_listener;
};

namespace {

// Waits until what was queued on the queue before has run (a no-op block goes last in line).
void drainCoreQueue(const MVDispatchQueuePtr& queue)
{
    if (queue && !queue->isCurrent()) {
        queue->sync([] {});
    }
}

// The same for at most `seconds`; false when the queue was still busy then.
bool drainCoreQueue(const MVDispatchQueuePtr& queue, double seconds)
{
    if (!queue || queue->isCurrent()) {
        return true;
    }
    auto drained = std::make_shared<MVDispatchSemaphore>(0);
    queue->async([drained] { drained->signal(); });
    return drained->wait(seconds);
}

} // namespace

MVApplicationCore::MVApplicationCore(MVApplicationCoreOptions options)
    : m_options(std::move(options))
{
}

MVApplicationCore::~MVApplicationCore()
{
    stop();
}

void MVApplicationCore::start()
{
    if (m_state != State::Created) {
        return;
    }
    m_state = State::Running;
    // The launch profile counts these steps as the main window's, whose initializer starts the core.
    MVStartupProfilerMeasure("MVMainWindowController.init.audioPlayer",
        [&] { m_player = MVAudioPlayer::create(m_options.playerConfiguration); });
    m_playerRelay = std::make_shared<PlayerRelay>();
    m_player->setDelegate(m_playerRelay);
    addService("player", [this] {
        m_player->setDelegate({});
        // Waits for an open that is running; the queued ones are cancelled.
        m_player->shutdown();
    });
    MVStartupProfilerMeasure("MVMainWindowController.init.playlistStore", [&] {
        m_playlistStore = m_options.playlistStoreURL ? std::make_shared<MVPlaylistStore>(*m_options.playlistStoreURL)
                                                     : std::make_shared<MVPlaylistStore>();
    });
    addService("playlist-store", {});
    m_workingSet = std::make_shared<MVPlaylistWorkingSet>();
    addService("playlist-working-set", [this] { m_workingSet->stop(); });
    // Follows each change as it is made, so that everyone told of it finds the playback in step.
    m_playbackSession = std::make_unique<MVPlaybackSession>(*m_workingSet);
    addService("playback-session", [this] { m_playbackSession->stop(); });
    m_queues = MVMainWindowControllerQueues::create();
    // Stopped after the services that queue work on them: what they queued has run by then.
    addService("queues", [this] {
        for (const MVDispatchQueuePtr& queue : {m_queues.metadataQueue, m_queues.artworkQueue, m_queues.subtitleQueue,
                 m_queues.playlistPersistenceQueue}) {
            drainCoreQueue(queue);
        }
        // The window cancelled its analyses when the quit began; they stop at their next check.
        // One that cannot be interrupted (the key reader and detector between their checks) is
        // not waited for past the grace: its task reports nothing, and the program ends without it.
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(MVApplicationCoreAnalysisStopGraceSeconds));
        for (const MVDispatchQueuePtr& queue : m_queues.analysisQueues) {
            const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            drainCoreQueue(queue, std::max(left, 0.0));
        }
    });
    m_managedLibrary = std::make_shared<MVManagedLibraryController>();
    addService("managed-library", [this] { drainCoreQueue(m_managedLibrary->queue()); });
    // Nothing to stop: they work only when asked. A deleted track or playlist that plays lets
    // the player go of its file.
    m_playlistCommands = std::make_unique<MVPlaylistCommands>(
        *m_workingSet, *m_playbackSession, [player = m_player] { player->unload(); }, m_managedLibrary);
    m_themeService = std::make_unique<MVThemeService>(MVThemeManager::sharedManager());
    addService("theme", [this] { m_themeService->stop(); });
    m_updateService = std::make_unique<MVUpdateService>();
    addService("updates", [this] { m_updateService->stop(); });
}

void MVApplicationCore::stop()
{
    if (m_state != State::Running) {
        return;
    }
    m_state = State::Stopped;
    *m_stopped = true;
    // No report reaches the listener from here on, whatever the order below.
    m_playerRelay->setListener({});
    while (!m_services.empty()) {
        Service service = std::move(m_services.back());
        m_services.pop_back();
        if (service.stop) {
            service.stop();
        }
    }
}

void MVApplicationCore::addService(std::string name, std::function<void()> stop)
{
    if (m_state == State::Running) {
        m_services.push_back({std::move(name), std::move(stop)});
    }
}

std::vector<std::string> MVApplicationCore::runningServiceNames() const
{
    std::vector<std::string> names;
    for (const Service& service : m_services) {
        names.push_back(service.name);
    }
    return names;
}

void MVApplicationCore::setPlayerListener(std::weak_ptr<MVAudioPlayerDelegate> listener)
{
    if (m_playerRelay) {
        m_playerRelay->setListener(isRunning() ? std::move(listener) : std::weak_ptr<MVAudioPlayerDelegate>());
    }
}

const MVPlaylistPersistencePtr& MVApplicationCore::startPlaylistPersistence(MVPlaylistPersistenceHooks hooks)
{
    if (!isRunning() || m_playlistPersistence) {
        return m_playlistPersistence;
    }
    hooks.preparingForTermination = [stopped = m_stopped, asked = std::move(hooks.preparingForTermination)] {
        return *stopped || (asked && asked());
    };
    if (!hooks.scheduler) {
        hooks.scheduler = m_options.playlistPersistenceScheduler;
    }
    if (!hooks.playlists) {
        // Persistence may outlive the core (its owners hold it); a flush after the stop still
        // writes what the playlists are.
        hooks.playlists = [workingSet = std::weak_ptr<MVPlaylistWorkingSet>(m_workingSet)] {
            const std::shared_ptr<MVPlaylistWorkingSet> set = workingSet.lock();
            return set ? set->playlists() : std::vector<MVPlaylistPtr>();
        };
    }
    m_playlistPersistence
        = MVPlaylistPersistence::create(m_playlistStore, m_queues.playlistPersistenceQueue, std::move(hooks));
    // What a flush at termination left undone is not written after the core stopped; a save
    // already queued finishes (the queues drain after this).
    addService("playlist-persistence", {});
    return m_playlistPersistence;
}

const MVMetadataResolverPtr& MVApplicationCore::startMetadataResolver(
    MVMetadataResolverHost& host, MVMetadataResolverConfiguration configuration)
{
    if (!isRunning() || m_metadataResolver) {
        return m_metadataResolver;
    }
    m_metadataResolver = MVMetadataResolver::create(host, m_queues.metadataQueue, std::move(configuration));
    addService("metadata-resolver", [this] {
        m_metadataResolver->shutdown();
        drainCoreQueue(m_queues.metadataQueue);
    });
    return m_metadataResolver;
}

MVPlaybackOutputDevicePtr MVApplicationCore::currentPlaybackOutputDeviceSnapshot() const
{
    return m_player ? m_player->currentPlaybackOutputDeviceSnapshot() : nullptr;
}

MVMultichannelMatrixContextPtr MVApplicationCore::currentMultichannelMatrixContext() const
{
    return m_player ? m_player->currentMultichannelMatrixContext() : nullptr;
}

MVAudioPlayerState MVApplicationCore::currentAudioPlayerState() const
{
    return m_player ? m_player->state() : MVAudioPlayerStateNoMedia;
}

std::map<std::string, float> MVApplicationCore::currentMultichannelSourceMeterLevelsByRoleKey() const
{
    return m_player ? m_player->currentSourceChannelMeterLevelsByRoleKey() : std::map<std::string, float>{};
}

MVAudioBackend MVApplicationCore::outputBackend() const
{
    // The automatic probe answers the same for the whole process.
    return MVResolvedAudioBackend(m_options.playerConfiguration.engineOptions.backend);
}
