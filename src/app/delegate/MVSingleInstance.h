#pragma once

// One running program per user. The first instance listens on a local socket at
// "$XDG_RUNTIME_DIR/morvane/instance"; a later launch hands its files over as one frame and
// exits. The folder must be ours and private (mode 0700: a folder of ours that others may enter
// is made private again), a lock file decides between two launches that start together (what
// stands at its path and is no regular file is set aside first, never read), a
// socket left by a dead instance is replaced, and a peer of another user is not heard. Without
// a usable folder a launch runs on its own; the data folder's lock (MVDataFolderLock) still
// keeps a second window off the same data.
//
// Frame: four bytes of length (big-endian) and a JSON object {"files": [absolute paths]},
// at most 1 MiB (some 80,000 paths); the instance answers "ok". A longer frame is refused as
// soon as its length arrives. A connection that has not delivered its frame within three
// seconds is closed, and at most four are open at once: a fifth closes the oldest, so idle
// peers can neither use up the descriptors nor shut out a launch. GUI thread only.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr size_t MVSingleInstanceMaximumFrameBytes = 1024 * 1024;
inline constexpr int MVSingleInstanceHandOverTimeoutMilliseconds = 2000;
inline constexpr int MVSingleInstanceIdleTimeoutMilliseconds = 3000;
inline constexpr size_t MVSingleInstanceMaximumConnections = 4;

// "$XDG_RUNTIME_DIR/morvane"; none without the variable (or with an empty or relative one).
std::optional<std::string> MVSingleInstanceFolderPath();
// Creates the folder with mode 0700 when missing. True when it is a real folder (no link) of
// this user that nobody else may enter; otherwise the reason in `error`. A folder of this user
// that others may enter (left so by another program) is made private again: `repaired` says so.
bool MVEnsurePrivateInstanceFolder(const std::string& folder, std::string* error = nullptr, bool* repaired = nullptr);
// The frame for these paths; none when it would exceed the limit.
std::optional<std::vector<char>> MVSingleInstanceFrameForPaths(const std::vector<std::string>& paths);
// The paths of a frame body; none unless it is {"files": [texts]} with absolute paths only.
std::optional<std::vector<std::string>> MVSingleInstancePathsFromFrameBody(const std::string& body);

class MVSingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary, // this process listens for later launches
        Standalone, // no hand-over possible: runs on its own
        HandedOver, // another instance answered "ok": exit 0
        Unanswered, // another instance holds the lock but did not answer: exit 1
    };

    explicit MVSingleInstance(QObject* parent = nullptr);
    ~MVSingleInstance() override;

    // Becomes the instance, or hands `paths` (made absolute by the caller) to the running one.
    Role start(const std::vector<std::string>& paths);
    Role startInFolder(const std::string& folder, const std::vector<std::string>& paths);
    std::string socketPath() const { return m_socketPath; }
    // Why the role is Standalone, for a line on stderr.
    const std::string& standaloneReason() const { return m_standaloneReason; }
    // What was repaired in the folder (its mode; a lock file that was none, set aside), for a
    // line on stderr; empty when nothing.
    const std::string& repairNote() const { return m_repairNote; }

    // Peers whose user differs from this one are dropped (tests pretend to be another user).
    void setOwnerUid(uid_t uid) { m_ownerUid = uid; }
    uint64_t droppedConnectionCount() const { return m_droppedConnections; }
    // Connections accepted and not yet closed.
    size_t openConnectionCount() const;

    // Sends one frame and waits for "ok". True when answered.
    static bool sendPaths(
        const std::string& socketPath, const std::vector<std::string>& paths, int timeoutMilliseconds);

signals:
    // A later launch handed these files over (answered "ok" already); the running instance opens
    // them.
    void filesReceived(const std::vector<std::string>& paths);

private:
    void mv_acceptConnections();
    void mv_readFrom(class QLocalSocket* socket);
    void mv_drop(class QLocalSocket* socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::string m_socketPath;
    std::string m_standaloneReason;
    std::string m_repairNote;
    uid_t m_ownerUid;
    uint64_t m_droppedConnections = 0;
    std::vector<QPointer<class QLocalSocket>> m_connections; // oldest first
};
