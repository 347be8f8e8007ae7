#pragma once

// The window's metadata resolution and the refresh of stored metadata. It owns the resolver's
// host over the core's working set and the track table model and starts the core's resolver
// with it; it asks the resolver to look at every playlist's stored metadata again, debounced
// (a later request replaces one still waiting), when the program becomes active, when a volume
// is mounted or unmounted (/proc/self/mountinfo) and when the window asks. A refresh asked for
// while the stored playlists are still being loaded runs once they are in. After `shutdown()`
// nothing waiting runs, nothing is watched and the resolver merges nothing more.
// GUI thread only; the core (started before) and the model outlive it.

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "tracklist/MVMetadataResolver.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

class MVApplicationCore;
class MVTrackTableModel;
class QSocketNotifier;

// Runs `block` on the main queue no earlier than `seconds` from now (0: on a later turn).
using MVStoredMetadataRefreshScheduler = std::function<void(double seconds, std::function<void()> block)>;

class MVStoredMetadataRefresh final : public QObject {
    Q_OBJECT

public:
    // The wait that merges a burst of activations or mount changes into one refresh.
    static constexpr double kDebounceSeconds = 0.18;

    // The main queue's `after` (`async` for 0) when `scheduler` is empty.
    MVStoredMetadataRefresh(MVApplicationCore& core, MVTrackTableModel* model, MVWorkingSetMetadataResolverHooks hooks,
        MVStoredMetadataRefreshScheduler scheduler = {});
    ~MVStoredMetadataRefresh() override;

    // Null when the core was not running.
    MVMetadataResolver* metadataResolver() const { return m_resolver.get(); }
    MVWorkingSetMetadataResolverHost& metadataResolverHost() const { return *m_host; }

    // A refresh after `seconds`; one still waiting is dropped. Nothing after `shutdown()`.
    void scheduleRefresh(double seconds);
    // Scans every playlist for items whose stored metadata no longer matches their file and
    // resolves them again; while the stored playlists are being loaded, once they are in.
    void refreshNow();
    // The stored playlists of a background load are in: a refresh that waited for them runs.
    void playlistsDidLoad();
    // Refreshes begun (waiting ones not counted).
    uint64_t refreshCount() const { return m_refreshCount; }

    // Follows the program's activation and the mount table with a debounced refresh.
    void startWatching();
    // A volume was mounted or unmounted: files may be found elsewhere now.
    void volumesDidChange();
    // Stops watching, drops a waiting refresh and shuts the resolver down. Idempotent.
    void shutdown();

signals:
    // Before the refresh a mount change schedules: resolved file locations are stale.
    void fileLocationsMayHaveChanged();

private:
    bool mv_playlistsAreLoading() const;

    MVApplicationCore& m_core;
    MVStoredMetadataRefreshScheduler m_scheduler;
    std::unique_ptr<MVWorkingSetMetadataResolverHost> m_host;
    MVMetadataResolverPtr m_resolver; // after its host: goes first
    bool m_shutDown = false;
    // A waiting refresh runs only while it is the newest one asked for.
    bool m_hasScheduledRefresh = false;
    uint64_t m_scheduledRefreshToken = 0;
    uint64_t m_refreshCount = 0;
    bool m_refreshWaitsForPlaylistLoad = false;
    QMetaObject::Connection m_activationConnection;
    std::unique_ptr<QSocketNotifier> m_mountNotifier;
    int m_mountInfoDescriptor = -1;
};
