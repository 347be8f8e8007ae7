/*
 * Decides at launch whether this process serves later launches or gives its files to the one that
 * does. `startInFolder` checks the folder, clears the lock's path, then tries the lock: the winner
 * replaces the socket and listens, the loser sends its paths through `sendPaths`. On the serving
 * side `mv_acceptConnections` admits a peer, `mv_readFrom` gathers its frame across reads, answers
 * and emits `filesReceived`, and `mv_drop` ends a connection that is refused, late or displaced.
 * The lock must be held before the socket file is touched, as only the holder may remove it.
 */
#include "app/delegate/MVSingleInstance.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/delegate/MVLockFileSetAside.h"

namespace {

constexpr const char* kSocketName = "instance";
constexpr const char* kLockName = "instance.lock";
constexpr qsizetype kLengthBytes = 4;

// The user the kernel recorded for the peer when it connected, so nothing the peer sends can alter
// it. No answer counts as a foreign user in `mv_acceptConnections`.
std::optional<uid_t> peerUid(const QLocalSocket* socket)
{
    struct ucred credentials { };
    socklen_t size = sizeof(credentials);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

} // namespace

std::optional<std::string> MVSingleInstanceFolderPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return std::nullopt;
    }
    std::string folder = runtime;
    // "/run/user/1000//" gives "/run/user/1000/morvane".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/morvane";
}

bool MVEnsurePrivateInstanceFolder(const std::string& folder, std::string* error, bool* repaired)
{
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) {
            *error = folder + ": " + reason;
        }
        return false;
    };
    if (repaired != nullptr) {
        *repaired = false;
    }
    // An existing entry is no failure here, as the checks below decide whether it will do. Only
    // the last folder is created: a missing parent is an error.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(std::strerror(errno));
    }
    // Opened without following a link, so that the folder examined is the folder repaired.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return fail(errno == ENOTDIR || errno == ELOOP ? "not a folder" : std::strerror(errno));
    }
    struct stat info { };
    const bool examined = ::fstat(descriptor, &info) == 0;
    // Saved at once, because later calls may overwrite errno.
    const int examineError = errno;
    // Callers build `reason` before the call, so errno is read before `close` can change it.
    auto closeAndFail = [&](const std::string& reason) {
        ::close(descriptor);
        return fail(reason);
    };
    if (!examined) {
        return closeAndFail(std::strerror(examineError));
    }
    if (!S_ISDIR(info.st_mode)) {
        return closeAndFail("not a folder");
    }
    if (info.st_uid != ::getuid()) {
        return closeAndFail("owned by another user");
    }
    // Any group or other bit counts: 0755 & 0077 leaves 0055 and is repaired, 0700 leaves 0.
    if ((info.st_mode & 0077) != 0) {
        // Ours, left open by another program or an older build: made private again. Running on
        // without the socket would let every launch open its own window on the same data.
        if (::fchmod(descriptor, 0700) != 0) {
            return closeAndFail(
                std::string("open to other users (mode must be 0700) and cannot be repaired: ") + std::strerror(errno));
        }
        if (repaired != nullptr) {
            *repaired = true;
        }
    }
    ::close(descriptor);
    return true;
}

std::optional<std::vector<char>> MVSingleInstanceFrameForPaths(const std::vector<std::string>& paths)
{
    nlohmann::json object = {{"files", paths}};
    // With `replace`, bytes that are not valid UTF-8 become replacement characters; the default
    // handler would throw.
    const std::string body = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The limit applies to the body alone; the four length bytes come on top.
    if (body.size() > MVSingleInstanceMaximumFrameBytes) {
        return std::nullopt;
    }
    std::vector<char> frame(kLengthBytes + body.size());
    const uint32_t length = uint32_t(body.size());
    // For the single path "/a.mp3" the body {"files":["/a.mp3"]} has 20 bytes, so the prefix is 00
    // 00 00 14 and the frame 24 bytes long.
    frame[0] = char((length >> 24) & 0xff);
    frame[1] = char((length >> 16) & 0xff);
    frame[2] = char((length >> 8) & 0xff);
    frame[3] = char(length & 0xff);
    std::memcpy(frame.data() + kLengthBytes, body.data(), body.size());
    return frame;
}

std::optional<std::vector<std::string>> MVSingleInstancePathsFromFrameBody(const std::string& body)
{
    // With exceptions off, malformed text yields a discarded value, which fails the object test
    // below.
    const nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto files = object.find("files");
    if (files == object.end() || !files->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    // One bad entry refuses the whole list, so a frame is never opened in part. An empty array is
    // valid and gives an empty list: a launch without files.
    for (const auto& entry : *files) {
        if (!entry.is_string()) {
            return std::nullopt;
        }
        std::string path = entry.get<std::string>();
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

MVSingleInstance::MVSingleInstance(QObject* parent)
    : QObject(parent)
    , m_ownerUid(::getuid())
{
}

MVSingleInstance::~MVSingleInstance()
{
    // Closed before the members go, so that listening ends before `m_lock` is released. The server
    // itself is deleted as a child of this object.
    if (m_server != nullptr) {
        m_server->close();
    }
}

MVSingleInstance::Role MVSingleInstance::start(const std::vector<std::string>& paths)
{
    const auto folder = MVSingleInstanceFolderPath();
    if (!folder) {
        m_standaloneReason = "XDG_RUNTIME_DIR is not set";
        return Role::Standalone;
    }
    return startInFolder(*folder, paths);
}

MVSingleInstance::Role MVSingleInstance::startInFolder(const std::string& folder, const std::vector<std::string>& paths)
{
    std::string error;
    bool repaired = false;
    if (!MVEnsurePrivateInstanceFolder(folder, &error, &repaired)) {
        m_standaloneReason = error;
        return Role::Standalone;
    }
    if (repaired) {
        m_repairNote = folder + ": was open to other users; made private (mode 0700)";
    }
    m_socketPath = folder + "/" + kSocketName;
    const std::string lockPath = folder + "/" + kLockName;
    std::optional<std::filesystem::path> setAside;
    if (!MVSetAsideWhatIsNoLockFile(lockPath, &setAside, &error)) {
        m_standaloneReason = error;
        return Role::Standalone;
    }
    if (setAside) {
        m_repairNote
            += (m_repairNote.empty() ? "" : "; ") + lockPath + ": was not a lock file; moved to " + setAside->string();
    }
    m_lock = std::make_unique<QLockFile>(QString::fromStdString(lockPath));
    // A lock left by a process that no longer runs is taken over at once.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        // The holder may still be starting: ask until it listens or the time is up.
        return sendPaths(m_socketPath, paths, MVSingleInstanceHandOverTimeoutMilliseconds) ? Role::HandedOver
                                                                                           : Role::Unanswered;
    }
    // We hold the lock, so a socket file there is a dead instance's.
    QLocalServer::removeServer(QString::fromStdString(m_socketPath));
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(QString::fromStdString(m_socketPath))) {
        m_standaloneReason = m_socketPath + ": " + m_server->errorString().toStdString();
        delete m_server;
        m_server = nullptr;
        return Role::Standalone;
    }
    connect(m_server, &QLocalServer::newConnection, this, &MVSingleInstance::mv_acceptConnections);
    return Role::Primary;
}

bool MVSingleInstance::sendPaths(
    const std::string& socketPath, const std::vector<std::string>& paths, int timeoutMilliseconds)
{
    const auto frame = MVSingleInstanceFrameForPaths(paths);
    if (!frame) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // One time limit covers all attempts and waits. It stops at 0 because Qt's wait functions take
    // -1 as no limit.
    auto remaining = [&] { return std::max<int>(0, timeoutMilliseconds - int(clock.elapsed())); };
    while (remaining() > 0) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(socketPath));
        if (!socket.waitForConnected(remaining())) {
            // A refused connection can fail at once; the pause keeps the retries from spinning.
            // Only connecting is retried: once connected, the frame is sent a single time and the
            // result is final.
            QThread::msleep(50);
            continue;
        }
        socket.write(frame->data(), qint64(frame->size()));
        QByteArray answer;
        // Writes until the frame has left, then reads until both bytes of "ok" are in, as either
        // may take several rounds.
        while (answer.size() < 2 && remaining() > 0
            && (socket.bytesToWrite() > 0 || socket.state() == QLocalSocket::ConnectedState)) {
            if (socket.bytesToWrite() > 0) {
                socket.waitForBytesWritten(remaining());
                continue;
            }
            if (socket.waitForReadyRead(remaining())) {
                answer += socket.readAll();
            } else {
                break;
            }
        }
        // The instance closes right after answering, so the last bytes may still be buffered when
        // the loop ends.
        answer += socket.readAll();
        return answer.startsWith("ok");
    }
    return false;
}

size_t MVSingleInstance::openConnectionCount() const
{
    // Deleted sockets read as null and closed ones stay listed until the next accept, so the
    // vector's size would count too many.
    return size_t(std::count_if(m_connections.begin(), m_connections.end(), [](const QPointer<QLocalSocket>& socket) {
        return socket && socket->state() != QLocalSocket::UnconnectedState;
    }));
}

void MVSingleInstance::mv_acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        const auto uid = peerUid(socket);
        if (!uid || *uid != m_ownerUid) {
            mv_drop(socket);
            continue;
        }
        // Finished connections leave the list first, so they do not push out a live one.
        std::erase_if(m_connections, [](const QPointer<QLocalSocket>& open) {
            return !open || open->state() == QLocalSocket::UnconnectedState;
        });
        // The newcomer is most likely a launch handing over its files; the oldest has waited longest.
        while (m_connections.size() >= MVSingleInstanceMaximumConnections) {
            QPointer<QLocalSocket> oldest = m_connections.front();
            m_connections.erase(m_connections.begin());
            if (oldest) {
                mv_drop(oldest);
            }
        }
        m_connections.emplace_back(socket);
        // As the socket's child, the timer dies with it, and `mv_readFrom` and `mv_drop` find it
        // through `findChild`.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] { mv_drop(socket); });
        deadline->start(MVSingleInstanceIdleTimeoutMilliseconds);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { mv_readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data that came before `readyRead` was connected may raise no further signal, so it is
        // read now.
        if (socket->bytesAvailable() > 0) {
            mv_readFrom(socket);
        }
    }
}

// Called for each arrival. An incomplete frame waits in the socket's "mvBuffer" property, so a
// frame split anywhere is put together again.
void MVSingleInstance::mv_readFrom(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("mvBuffer").toByteArray();
    buffer += socket->readAll();
    if (buffer.size() < kLengthBytes) {
        socket->setProperty("mvBuffer", buffer);
        return;
    }
    // Through `uint8_t` first: where char is signed, 0x80 would otherwise widen to 0xffffff80 and
    // spoil the length.
    const auto byte = [&](int index) { return uint32_t(uint8_t(buffer[index])); };
    const uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    // A connection carries exactly one frame, so bytes beyond the announced length are refused
    // like an excessive length.
    if (length > MVSingleInstanceMaximumFrameBytes || buffer.size() > qsizetype(kLengthBytes + length)) {
        mv_drop(socket);
        return;
    }
    if (buffer.size() < qsizetype(kLengthBytes + length)) {
        socket->setProperty("mvBuffer", buffer);
        return;
    }
    socket->setProperty("mvBuffer", QVariant());
    const auto paths = MVSingleInstancePathsFromFrameBody(buffer.sliced(kLengthBytes).toStdString());
    if (!paths) {
        mv_drop(socket);
        return;
    }
    // The frame is in; a timeout now would abort the connection before the answer is out.
    if (auto* deadline = socket->findChild<QTimer*>()) {
        deadline->stop();
    }
    // Answered before the signal, so the waiting launch does not depend on how long its receivers
    // take. `disconnectFromServer` lets pending bytes go out before closing, and `disconnected`
    // then deletes the socket.
    socket->write("ok");
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(*paths);
}

void MVSingleInstance::mv_drop(QLocalSocket* socket)
{
    ++m_droppedConnections;
    std::erase_if(m_connections, [socket](const QPointer<QLocalSocket>& open) { return open.data() == socket; });
    // The timer's connection is its own, not the socket's, so `disconnect(this)` below leaves it.
    // Unstopped, it could fire before the deferred deletion and drop the socket again.
    if (auto* deadline = socket->findChild<QTimer*>()) {
        deadline->stop();
    }
    // Cut off before `abort`, so that closing cannot call back into `mv_readFrom`. Deletion is
    // deferred because this may run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
