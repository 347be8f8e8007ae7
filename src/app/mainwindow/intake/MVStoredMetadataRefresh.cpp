/*
 * Turns application activation, mount table changes and explicit requests into scans by the core's
 * resolver. Each delayed trigger goes through `scheduleRefresh`, where a token picks out the
 * newest request; that one reaches `refreshNow`, which either scans or leaves a flag for
 * `playlistsDidLoad` to pick up. `shutdown` cuts the triggers and makes the waiting token stale
 * before it stops the resolver, and the destructor runs it once more.
 */
#include "app/mainwindow/intake/MVStoredMetadataRefresh.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "app/core/MVApplicationCore.h"
#include "platform/MVDispatch.h"

// The host must exist before the core starts the resolver with it, so `m_host` has to stay
// declared ahead of `m_resolver`.
MVStoredMetadataRefresh::MVStoredMetadataRefresh(MVApplicationCore& core, MVTrackTableModel* model,
    MVWorkingSetMetadataResolverHooks hooks, MVStoredMetadataRefreshScheduler scheduler)
    : m_core(core)
    , m_scheduler(std::move(scheduler))
    , m_host(std::make_unique<MVWorkingSetMetadataResolverHost>(core.workingSet(), model, std::move(hooks)))
    , m_resolver(core.startMetadataResolver(*m_host))
{
    if (!m_scheduler) {
        m_scheduler = [](double seconds, std::function<void()> block) {
            if (seconds > 0) {
                MVDispatchQueue::main()->after(seconds, std::move(block));
            } else {
                MVDispatchQueue::main()->async(std::move(block));
            }
        };
    }
}

MVStoredMetadataRefresh::~MVStoredMetadataRefresh()
{
    // The resolver (the core's) must merge nothing through the host that goes with this object.
    shutdown();
    // Closed only after the shutdown has destroyed the notifier, so no notifier is left on a
    // closed descriptor.
    if (m_mountInfoDescriptor >= 0) {
        ::close(m_mountInfoDescriptor);
    }
}

void MVStoredMetadataRefresh::scheduleRefresh(double seconds)
{
    if (m_shutDown) {
        return;
    }
    m_hasScheduledRefresh = true;
    // The scheduler cannot cancel a block, so a stale one wakes up and finds itself outdated. With
    // a delay of 0.18, requests at 0 and 0.1 s take tokens 1 and 2: the block at 0.18 s returns,
    // the one at 0.28 s refreshes.
    const uint64_t token = ++m_scheduledRefreshToken;
    QPointer<MVStoredMetadataRefresh> weak(this);
    m_scheduler(seconds, [weak, token] {
        // The shutdown clears the flag and moves the token on.
        if (!weak || !weak->m_hasScheduledRefresh || weak->m_scheduledRefreshToken != token) {
            return;
        }
        // Cleared before the refresh, so a request made while it runs stays waiting instead of
        // being wiped afterwards.
        weak->m_hasScheduledRefresh = false;
        weak->refreshNow();
    });
}

void MVStoredMetadataRefresh::refreshNow()
{
    if (mv_playlistsAreLoading()) {
        // A flag rather than a count: several requests during one load end in a single refresh.
        m_refreshWaitsForPlaylistLoad = true;
        return;
    }
    ++m_refreshCount;
    if (m_resolver) {
        m_resolver->refreshStoredMetadataForAllPlaylists();
    }
}

void MVStoredMetadataRefresh::playlistsDidLoad()
{
    // The flag is taken down first because `refreshNow` raises it again if the playlists are still
    // loading.
    if (std::exchange(m_refreshWaitsForPlaylistLoad, false)) {
        refreshNow();
    }
}

bool MVStoredMetadataRefresh::mv_playlistsAreLoading() const
{
    const MVPlaylistPersistencePtr& persistence = m_core.playlistPersistence();
    return persistence && persistence->isLoadingPlaylists();
}

void MVStoredMetadataRefresh::startWatching()
{
    if (m_shutDown) {
        return;
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        application != nullptr && !m_activationConnection) {
        m_activationConnection
            = connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                  if (state == Qt::ApplicationActive) {
                      scheduleRefresh(kDebounceSeconds);
                  }
              });
    }
    if (m_mountInfoDescriptor >= 0) {
        return;
    }
    // The kernel flags /proc/self/mountinfo with POLLPRI whenever a mount table changes.
    m_mountInfoDescriptor = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // The descriptor stays at -1, so a later call tries again; activation still triggers refreshes
    // meanwhile.
    if (m_mountInfoDescriptor < 0) {
        return;
    }
    m_mountNotifier = std::make_unique<QSocketNotifier>(m_mountInfoDescriptor, QSocketNotifier::Exception);
    connect(m_mountNotifier.get(), &QSocketNotifier::activated, this, [this] {
        // Reading to the end re-arms the notification.
        char buffer[4096];
        ::lseek(m_mountInfoDescriptor, 0, SEEK_SET);
        while (::read(m_mountInfoDescriptor, buffer, sizeof(buffer)) > 0) { }
        volumesDidChange();
    });
}

void MVStoredMetadataRefresh::volumesDidChange()
{
    // A mounted or unmounted volume moves where files are found: look for them again.
    emit fileLocationsMayHaveChanged();
    scheduleRefresh(kDebounceSeconds);
}

void MVStoredMetadataRefresh::shutdown()
{
    m_shutDown = true;
    // Disconnecting an empty connection does nothing, which lets the shutdown run a second time.
    disconnect(m_activationConnection);
    m_activationConnection = {};
    m_mountNotifier.reset();
    m_hasScheduledRefresh = false;
    ++m_scheduledRefreshToken;
    if (m_resolver) {
        m_resolver->shutdown();
    }
}
