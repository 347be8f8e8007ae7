/*
 * Turns inotify records into change notices on the main queue. The reader thread reduces each
 * burst of records to watch numbers plus an overflow flag and posts them to the watcher queue,
 * where the numbers are matched against the root watch and the registrations. A match sets a
 * pending mark and starts a delay, and when the delay ends the mark is cleared and the handler is
 * called on the main queue. Reloading compares the given playlists with the registrations and adds
 * or removes watches to fit. Stopping raises a generation number, which silences delays already
 * running, but keeps the reader for a later start.
 */
#include "library/MVPlaylistFolderSyncService.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Counted from the first event of a burst, since later ones find the pending mark set and do not
// extend it. Events at 0, 0.05 and 0.15 s give one notice at about 0.2 s; one at 0.25 s starts
// another delay.
constexpr double kCoalescingDelaySeconds = 0.2;
// Entries created, deleted or moved, and the folder itself deleted or moved. Closing a written
// file counts, single writes of a copy in progress do not.
constexpr uint32_t kRootMask
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE | IN_ONLYDIR;
// Attribute changes, such as new permissions or times, count inside a playlist folder but not in
// the root.
constexpr uint32_t kPlaylistFolderMask = kRootMask | IN_ATTRIB;

} // namespace

// Owns the inotify descriptor and a thread that forwards raw events to the watcher queue. The
// thread never holds the service, so the service can go away while it waits.
struct MVPlaylistFolderSyncService::Reader {
    int inotifyFD = -1;
    int wakeFD = -1;
    std::thread thread;

    // The order matters: wake the thread, join it, then close the descriptors it polls. Closing
    // first would leave the thread using numbers the process may already have given to other
    // files. Without a started thread, only the descriptors that were opened are closed.
    ~Reader()
    {
        if (thread.joinable()) {
            uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeFD, &one, sizeof one);
            thread.join();
        }
        if (inotifyFD >= 0) {
            ::close(inotifyFD);
        }
        if (wakeFD >= 0) {
            ::close(wakeFD);
        }
    }

    void run(MVDispatchQueuePtr queue, std::weak_ptr<MVPlaylistFolderSyncService> service)
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            pollfd fds[2] = {{inotifyFD, POLLIN, 0}, {wakeFD, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // The wake descriptor is checked before any reading, so shutdown does not wait for
            // queued events; those are dropped.
            if (fds[1].revents) {
                return;
            }
            std::vector<int> watches;
            bool overflow = false;
            // Reads until the non-blocking descriptor has nothing left, so that one burst becomes
            // one block on the queue. With a blocking descriptor the last read would hang and the
            // wake-up would go unnoticed.
            for (;;) {
                ssize_t length = ::read(inotifyFD, buffer, sizeof buffer);
                if (length <= 0) {
                    break;
                }
                parse(buffer, static_cast<size_t>(length), watches, overflow);
            }
            forward(queue, service, std::move(watches), overflow);
        }
    }

    // Splits a read of inotify records into the watches that fired and whether the kernel's
    // queue overflowed (events were lost). Removed watches report nothing.
    static void parse(const char* buffer, size_t length, std::vector<int>& watches, bool& overflow)
    {
        // Each record is a 16-byte header followed by `len` bytes of name, so a first record with
        // `len` 16 puts the next one at offset 32. The header is copied out because the given
        // bytes need not be aligned. A tail shorter than a header is ignored.
        for (size_t offset = 0; offset + sizeof(inotify_event) <= length;) {
            inotify_event event{};
            std::memcpy(&event, buffer + offset, sizeof event);
            // An overflow record belongs to no folder and carries watch number -1, so it only sets
            // the flag.
            if (event.mask & IN_Q_OVERFLOW) {
                overflow = true;
            } else if (!(event.mask & IN_IGNORED)) {
                watches.push_back(event.wd);
            }
            offset += sizeof(inotify_event) + event.len;
        }
    }

    static void forward(const MVDispatchQueuePtr& queue, const std::weak_ptr<MVPlaylistFolderSyncService>& service,
        std::vector<int> watches, bool overflow)
    {
        if (watches.empty() && !overflow) {
            return;
        }
        // The weak reference is locked on the watcher queue, and the service stays alive while it
        // handles the events. If this turns out to be the last reference, the destructor runs on
        // this queue.
        queue->async([service, watches = std::move(watches), overflow] {
            if (auto strong = service.lock()) {
                strong->handleEvents(watches, overflow);
            }
        });
    }
};

void MVPlaylistFolderSyncService::deliverRawEventsForTesting(const std::vector<uint8_t>& records)
{
    std::vector<int> watches;
    bool overflow = false;
    Reader::parse(reinterpret_cast<const char*>(records.data()), records.size(), watches, overflow);
    Reader::forward(m_watcherQueue, weak_from_this(), std::move(watches), overflow);
}

// The object must be owned by a shared pointer from the start, because `weak_from_this` gives an
// empty reference otherwise and no event would reach the service.
std::shared_ptr<MVPlaylistFolderSyncService> MVPlaylistFolderSyncService::create(
    std::shared_ptr<MVManagedLibraryController> controller)
{
    return std::shared_ptr<MVPlaylistFolderSyncService>(new MVPlaylistFolderSyncService(std::move(controller)));
}

MVPlaylistFolderSyncService::MVPlaylistFolderSyncService(std::shared_ptr<MVManagedLibraryController> controller)
    : m_controller(std::move(controller))
    , m_watcherQueue(MVDispatchQueue::createSerial("com.morvane.player.playlist-folder-sync.watch"))
{
}

// Watches are removed on the watcher queue before the reader is joined. The join cannot deadlock
// even on that queue, because the reader posts its blocks asynchronously and does not wait for
// them.
MVPlaylistFolderSyncService::~MVPlaylistFolderSyncService()
{
    performWatcherQueueSync([this] { stopOnWatcherQueue(); });
    m_reader.reset();
}

// Returns only after the block has run, which is why callers may capture their locals by
// reference.
void MVPlaylistFolderSyncService::performWatcherQueueSync(const std::function<void()>& block)
{
    if (!block) {
        return;
    }
    m_watcherQueue->sync(block);
}

void MVPlaylistFolderSyncService::start()
{
    performWatcherQueueSync([this] { startOnWatcherQueue(); });
}

void MVPlaylistFolderSyncService::stop()
{
    performWatcherQueueSync([this] { stopOnWatcherQueue(); });
}

void MVPlaylistFolderSyncService::reloadTrackedPlaylists(
    const std::vector<std::shared_ptr<const MVPlaylist>>& playlists)
{
    auto copy = playlists;
    performWatcherQueueSync([this, &copy] { reloadOnWatcherQueue(copy); });
}

size_t MVPlaylistFolderSyncService::watchedPlaylistFolderCount()
{
    size_t count = 0;
    performWatcherQueueSync([this, &count] { count = m_registrations.size(); });
    return count;
}

// Stores the reader only once both descriptors are open and the thread runs. After a failure the
// local reader closes what it opened, and the next call tries again.
bool MVPlaylistFolderSyncService::ensureReader()
{
    if (m_reader) {
        return true;
    }
    auto reader = std::make_shared<Reader>();
    reader->inotifyFD = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    reader->wakeFD = ::eventfd(0, EFD_CLOEXEC);
    if (reader->inotifyFD < 0 || reader->wakeFD < 0) {
        return false;
    }
    std::weak_ptr<MVPlaylistFolderSyncService> weak = weak_from_this();
    // The thread gets a raw pointer, which stays valid because the destructor joins it. A shared
    // pointer here would let the thread keep its own reader alive, and the destructor that wakes
    // it would not run.
    reader->thread = std::thread([raw = reader.get(), queue = m_watcherQueue, weak] { raw->run(queue, weak); });
    m_reader = std::move(reader);
    return true;
}

void MVPlaylistFolderSyncService::startOnWatcherQueue()
{
    if (!m_controller || !m_controller->ensureManagedPlaylistsRootExists()) {
        return;
    }
    ensureRootWatcher();
}

// Does nothing when the root is already watched, so start and reload may both call it. A failed
// attempt leaves the number at -1, and the next call retries.
void MVPlaylistFolderSyncService::ensureRootWatcher()
{
    if (m_rootWatch >= 0 || !ensureReader()) {
        return;
    }
    int watch
        = ::inotify_add_watch(m_reader->inotifyFD, m_controller->managedPlaylistsRootURL().path().c_str(), kRootMask);
    if (watch >= 0) {
        m_rootWatch = watch;
    }
}

void MVPlaylistFolderSyncService::removeRegistration(const std::string& playlistID)
{
    // Dropping the pending mark silences a delay already running for this playlist, even if it has
    // no registration.
    m_pendingPlaylistChangeIDs.erase(playlistID);
    auto found = m_registrations.find(playlistID);
    if (found == m_registrations.end()) {
        return;
    }
    // inotify gives one number per directory, however it is reached, so a registration may share
    // the root's number. Removing it then would end the root's notices too.
    if (found->second.watch >= 0 && m_reader && found->second.watch != m_rootWatch) {
        ::inotify_rm_watch(m_reader->inotifyFD, found->second.watch);
    }
    m_registrations.erase(found);
}

void MVPlaylistFolderSyncService::reloadOnWatcherQueue(const std::vector<std::shared_ptr<const MVPlaylist>>& playlists)
{
    startOnWatcherQueue();
    std::set<std::string> active;
    for (const auto& playlist : playlists) {
        if (!playlist || !playlist->isManaged() || !playlist->managedFolderURL()
            || playlist->managedFolderURL()->path().empty()) {
            continue;
        }
        auto folder = MVNormalizedFileURL(playlist->managedFolderURL());
        struct stat info { };
        if (!folder || ::lstat(folder->path().c_str(), &info) != 0) {
            continue;
        }
        // A stored folder outside the root is no managed folder: it is not watched.
        if (!MVManagedLibraryFolderLiesStrictlyInsideRoot(folder, m_controller->managedPlaylistsRootURL())) {
            continue;
        }
        const auto& identifier = playlist->playlistID();
        // Marked active before the watch is attempted, so the sweep at the end removes only
        // playlists that were skipped above or not given at all.
        active.insert(identifier);
        auto found = m_registrations.find(identifier);
        // An unchanged path keeps its watch and any notice still pending.
        if (found != m_registrations.end() && found->second.folderPath == folder->path()) {
            continue;
        }
        // The old watch must go before the new one is added. A renamed folder is still the same
        // directory, so adding first would return the old number, and the removal would then end
        // the new watch.
        removeRegistration(identifier);
        if (!ensureReader()) {
            continue;
        }
        int watch = ::inotify_add_watch(m_reader->inotifyFD, folder->path().c_str(), kPlaylistFolderMask);
        if (watch < 0) {
            continue;
        }
        m_registrations[identifier] = Registration{identifier, folder->path(), watch};
    }
    // The identifiers are copied first because `removeRegistration` erases from the map, which
    // would invalidate the loop's iterator.
    std::vector<std::string> identifiers;
    for (const auto& [identifier, registration] : m_registrations) {
        identifiers.push_back(identifier);
    }
    for (const auto& identifier : identifiers) {
        if (!active.count(identifier)) {
            removeRegistration(identifier);
        }
    }
}

void MVPlaylistFolderSyncService::stopOnWatcherQueue()
{
    // Delayed blocks remember the generation they were scheduled in. One scheduled in generation 1
    // finds 2 after a stop and returns, so it cannot clear a mark set after a restart.
    m_notificationGeneration += 1;
    if (m_reader) {
        if (m_rootWatch >= 0) {
            ::inotify_rm_watch(m_reader->inotifyFD, m_rootWatch);
        }
        for (const auto& [identifier, registration] : m_registrations) {
            if (registration.watch >= 0) {
                ::inotify_rm_watch(m_reader->inotifyFD, registration.watch);
            }
        }
    }
    m_rootWatch = -1;
    m_registrations.clear();
    m_pendingPlaylistChangeIDs.clear();
    m_rootChangeScheduled = false;
}

void MVPlaylistFolderSyncService::handleEvents(const std::vector<int>& watches, bool overflow)
{
    // Lost events may have touched any folder: a full root change makes the receiver look at all.
    // A stopped service watches nothing, so a record read before the stop tells nobody anything.
    if (overflow && (m_rootWatch >= 0 || !m_registrations.empty())) {
        scheduleRootChangeNotification();
    }
    for (int watch : watches) {
        if (watch < 0) {
            continue;
        }
        if (watch == m_rootWatch) {
            scheduleRootChangeNotification();
        }
        // The search goes on after a match, since several playlists may share one folder and so
        // one watch number; each gets its own notice. Repeated numbers in a burst are absorbed by
        // the pending marks.
        for (const auto& [identifier, registration] : m_registrations) {
            if (registration.watch == watch) {
                schedulePlaylistFolderChangeNotification(identifier);
            }
        }
    }
}

void MVPlaylistFolderSyncService::setDelaySchedulerForTesting(DelayScheduler scheduler)
{
    performWatcherQueueSync([this, &scheduler] { m_delayScheduler = std::move(scheduler); });
}

void MVPlaylistFolderSyncService::afterCoalescingDelay(
    const std::optional<std::string>& playlistID, MVDispatchBlock block)
{
    if (m_delayScheduler) {
        m_delayScheduler(kCoalescingDelaySeconds, playlistID, std::move(block));
    } else {
        m_watcherQueue->after(kCoalescingDelaySeconds, std::move(block));
    }
}

void MVPlaylistFolderSyncService::scheduleRootChangeNotification()
{
    if (m_rootChangeScheduled) {
        return;
    }
    m_rootChangeScheduled = true;
    auto generation = m_notificationGeneration;
    std::weak_ptr<MVPlaylistFolderSyncService> weak = weak_from_this();
    afterCoalescingDelay(std::nullopt, [weak, generation] {
        auto service = weak.lock();
        if (!service || service->m_notificationGeneration != generation) {
            return;
        }
        // Cleared before the notice is posted, so a change that arrives while the main thread is
        // still handling this one schedules another.
        service->m_rootChangeScheduled = false;
        // The handler is looked up on the main thread, where it is set, so the one in place at
        // delivery is called.
        MVDispatchQueue::main()->async([service] {
            if (service->m_changeHandler) {
                service->m_changeHandler(
                    MVPlaylistFolderSyncChange{MVPlaylistFolderSyncChangeReasonRoot, std::nullopt});
            }
        });
    });
}

void MVPlaylistFolderSyncService::schedulePlaylistFolderChangeNotification(const std::string& playlistID)
{
    if (playlistID.empty() || m_pendingPlaylistChangeIDs.count(playlistID)) {
        return;
    }
    m_pendingPlaylistChangeIDs.insert(playlistID);
    auto generation = m_notificationGeneration;
    std::weak_ptr<MVPlaylistFolderSyncService> weak = weak_from_this();
    afterCoalescingDelay(playlistID, [weak, generation, playlistID] {
        auto service = weak.lock();
        // The generation does not change when a single playlist is removed, so the mark is checked
        // as well. If the playlist is removed and marked again within the delay, the first block
        // to run takes the mark and the second finds none, which leaves one notice.
        if (!service || service->m_notificationGeneration != generation
            || !service->m_pendingPlaylistChangeIDs.count(playlistID)) {
            return;
        }
        service->m_pendingPlaylistChangeIDs.erase(playlistID);
        MVDispatchQueue::main()->async([service, playlistID] {
            if (service->m_changeHandler) {
                service->m_changeHandler(
                    MVPlaylistFolderSyncChange{MVPlaylistFolderSyncChangeReasonPlaylistFolder, playlistID});
            }
        });
    });
}
