#pragma once

// The application's services and their lifecycle. One core per process (tests make their own):
// it owns the audio player with its delegate, the playlist store, the playlists (the working
// set, the one path by which they change) with the playback session over them, the background
// queues of the window's work (persistence, metadata, artwork, the three analyses, subtitles)
// and the managed library controller, the playlist and track commands over the working set, the
// session and the managed library, the theme service (the shared theme manager and the
// windows' observations of it) and the update service, and it holds the two services that read
// the playlists (playlist persistence and the metadata resolver) once the window has installed
// them. The window installs itself as the working set's host while it lives.
//
// `start()` makes the services in the order above; the window installs its two after. `stop()`
// ends them in reverse order: from its start no player report reaches the listener; after it
// returns the resolver is shut down, persistence takes no save request and a debounced save
// still waiting writes nothing (an explicit flush still writes), no update completion is
// delivered any more, no theme observation made through the core is called, every queue has run
// what was queued on it before (an analysis queue: within MVApplicationCoreAnalysisStopGraceSeconds,
// after which a run that has not noticed its cancellation is left behind), the session follows no
// change, the working set reports none
// (its playlists stay readable), and the player has shut down.
// Both are idempotent; the destructor stops a core still running. Windows and the settings
// window receive references to what they use from here.
// GUI thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MVMainWindowControllerQueues.h"
#include "app/core/MVThemeService.h"
#include "app/core/MVUpdateService.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/settings/MVSettingsPlayerService.h"

class MVManagedLibraryController;

// How long `stop()` waits, in all, for the analysis queues to finish what they run.
inline constexpr double MVApplicationCoreAnalysisStopGraceSeconds = 1.0;

struct MVApplicationCoreOptions {
    // The playlists file; the default store's when absent.
    std::optional<MVURL> playlistStoreURL;
    MVAudioPlayerConfiguration playerConfiguration;
    // Runs the playlist save's debounce block after its delay; the main queue's `after` when absent.
    MVPlaylistPersistenceScheduler playlistPersistenceScheduler;
};

class MVApplicationCore final : public MVSettingsPlayerService {
public:
    enum class State { Created, Running, Stopped };

    explicit MVApplicationCore(MVApplicationCoreOptions options = {});
    ~MVApplicationCore() override;
    MVApplicationCore(const MVApplicationCore&) = delete;
    MVApplicationCore& operator=(const MVApplicationCore&) = delete;

    // Makes the services in order; nothing once started or stopped.
    void start();
    // Ends every service in the reverse order of its start and drains the queues; nothing
    // unless running.
    void stop();
    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }

    // Adds a service of its own to the lifecycle: its `stop` runs at `stop()`, before those
    // started earlier. Only while running.
    void addService(std::string name, std::function<void()> stop);
    // The running services' names in start order.
    std::vector<std::string> runningServiceNames() const;

    // Null before `start()`.
    const MVMainWindowControllerQueues& queues() const { return m_queues; }
    const std::shared_ptr<MVPlaylistStore>& playlistStore() const { return m_playlistStore; }
    const std::shared_ptr<MVAudioPlayer>& player() const { return m_player; }
    const std::shared_ptr<MVManagedLibraryController>& managedLibraryController() const { return m_managedLibrary; }
    const MVApplicationCoreOptions& options() const { return m_options; }
    // From `start()` on; they stay (stopped) after `stop()`.
    MVThemeService& themeService() const { return *m_themeService; }
    MVUpdateService& updateService() const { return *m_updateService; }
    MVPlaylistWorkingSet& workingSet() const { return *m_workingSet; }
    MVPlaybackSession& playbackSession() const { return *m_playbackSession; }
    // What the windows' commands do to the playlists and the playback.
    MVPlaylistCommands& playlistCommands() const { return *m_playlistCommands; }

    // The player's reports go to the listener (held weakly) while the core runs; none resets it.
    void setPlayerListener(std::weak_ptr<MVAudioPlayerDelegate> listener);

    // The two services over the working set's playlists, made on the core's queues and store.
    // Persistence saves the working set's playlists unless the hooks name others; the hooks'
    // termination question is also answered "yes" once the core stops. Once each.
    const MVPlaylistPersistencePtr& startPlaylistPersistence(MVPlaylistPersistenceHooks hooks);
    // The host must outlive the resolver's activity: its owner shuts the resolver down (or
    // stops the core) before the host goes.
    const MVMetadataResolverPtr& startMetadataResolver(
        MVMetadataResolverHost& host, MVMetadataResolverConfiguration configuration = {});
    const MVPlaylistPersistencePtr& playlistPersistence() const { return m_playlistPersistence; }
    const MVMetadataResolverPtr& metadataResolver() const { return m_metadataResolver; }

    // The player as the settings window sees it.
    MVPlaybackOutputDevicePtr currentPlaybackOutputDeviceSnapshot() const override;
    MVMultichannelMatrixContextPtr currentMultichannelMatrixContext() const override;
    MVAudioPlayerState currentAudioPlayerState() const override;
    std::map<std::string, float> currentMultichannelSourceMeterLevelsByRoleKey() const override;
    MVAudioBackend outputBackend() const override;

private:
    class PlayerRelay;
    struct Service {
        std::string name;
        std::function<void()> stop;
    };

    MVApplicationCoreOptions m_options;
    State m_state = State::Created;
    std::vector<Service> m_services;
    MVMainWindowControllerQueues m_queues;
    std::shared_ptr<MVPlaylistStore> m_playlistStore;
    std::shared_ptr<MVAudioPlayer> m_player;
    std::shared_ptr<PlayerRelay> m_playerRelay;
    // Shared only so that persistence's hooks can tell whether it is still there.
    std::shared_ptr<MVPlaylistWorkingSet> m_workingSet;
    std::unique_ptr<MVPlaybackSession> m_playbackSession;
    std::shared_ptr<MVManagedLibraryController> m_managedLibrary;
    std::unique_ptr<MVPlaylistCommands> m_playlistCommands;
    std::unique_ptr<MVThemeService> m_themeService;
    std::unique_ptr<MVUpdateService> m_updateService;
    MVPlaylistPersistencePtr m_playlistPersistence;
    MVMetadataResolverPtr m_metadataResolver;
    // Read by the installed services' hooks, which may outlive this object in queued blocks.
    std::shared_ptr<bool> m_stopped = std::make_shared<bool>(false);
};
