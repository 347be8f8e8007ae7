// One instance per user: the private folder, the frame, hand-over between two instances,
// frames that are too large, peers of another user, stale sockets and locks, and what is no lock
// file standing where a lock file belongs.

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QTest>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/delegate/MVDataFolderLock.h"
#include "app/delegate/MVSingleInstance.h"
#include "support/MVHostileFiles.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path)
{
    struct stat info { };
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Runs `work` on another thread while this one serves the event loop.
template <typename T> T whileServing(std::function<T()> work)
{
    auto future = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    return future.get();
}

} // namespace

TEST(MVSingleInstance, FolderMustBePrivateAndOurs)
{
    const fs::path root = MVTest::makeTemporaryDirectory("morvane-instance-folder");
    std::string error;
    bool repaired = true;
    EXPECT_TRUE(MVEnsurePrivateInstanceFolder((root / "fresh").string(), &error, &repaired)) << error;
    EXPECT_EQ(modeOf(root / "fresh"), 0700u);
    EXPECT_FALSE(repaired);

    // Ours but open to others (another program or an older build made it): made private again.
    // Before, every launch then ran a window of its own on the same data.
    for (const mode_t mode : {mode_t(0755), mode_t(0777), mode_t(0710), mode_t(0701)}) {
        const fs::path open = root / ("open" + std::to_string(mode));
        fs::create_directory(open);
        chmod(open.c_str(), mode);
        EXPECT_TRUE(MVEnsurePrivateInstanceFolder(open.string(), &error, &repaired)) << mode << ": " << error;
        EXPECT_TRUE(repaired) << mode;
        EXPECT_EQ(modeOf(open), 0700u) << mode;
    }

    fs::create_directory_symlink(root / "fresh", root / "link");
    EXPECT_FALSE(MVEnsurePrivateInstanceFolder((root / "link").string(), &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    MVTest::writeFileText(root / "file", "x");
    EXPECT_FALSE(MVEnsurePrivateInstanceFolder((root / "file").string(), &error));
    if (::getuid() == 0) {
        // A folder of another user is never taken over.
        fs::create_directory(root / "theirs");
        ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(MVEnsurePrivateInstanceFolder((root / "theirs").string(), &error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }

    MVTest::appTestApplication();
    MVSingleInstance instance;
    fs::create_directory(root / "left-open");
    chmod((root / "left-open").c_str(), 0755);
    EXPECT_EQ(instance.startInFolder((root / "left-open").string(), {}), MVSingleInstance::Role::Primary);
    EXPECT_NE(instance.repairNote().find("0700"), std::string::npos) << instance.repairNote();
    MVSingleInstance standalone;
    EXPECT_EQ(standalone.startInFolder((root / "link").string(), {}), MVSingleInstance::Role::Standalone);
    EXPECT_FALSE(standalone.standaloneReason().empty());
}

TEST(MVDataFolderLock, OneHolderAtATimeAndALeftLockIsTakenOver)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-data-lock") / "Morvane";
    std::optional<qint64> holder;
    std::string error;
    auto first = MVDataFolderLock::acquire(folder.string(), &holder, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(holder.has_value());
    // A second window asking while the first holds it is told who holds it.
    auto second = MVDataFolderLock::acquire(folder.string(), &holder, &error);
    EXPECT_FALSE(second);
    EXPECT_EQ(holder, std::optional<qint64>(::getpid()));
    EXPECT_NE(error.find("held by another window"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(MVDataFolderLock::acquire(folder.string(), &holder, &error)) << "free once released: " << error;

    // A lock file whose process has ended is taken over.
    const pid_t ended = ::fork();
    if (ended == 0) {
        const auto held = MVDataFolderLock::acquire(folder.string());
        ::_exit(held ? 0 : 3);
    }
    int status = 0;
    ::waitpid(ended, &status, 0);
    ASSERT_TRUE(fs::exists(folder / "window.lock"));
    EXPECT_TRUE(MVDataFolderLock::acquire(folder.string(), &holder, &error)) << error;
}

// What stands where the lock file belongs is not a lock file: it is kept under a new name, of
// the same kind, and the lock is taken. A FIFO there once kept the window from ever appearing
// (the lock's reader waited for a writer) and a link to /dev/zero read for ever.
TEST(MVDataFolderLock, WhatIsNoLockFileIsSetAsideAndTheLockTaken)
{
    using Kind = MVTest::MVSpecialFileKind;
    const struct {
        Kind kind;
        const char* name;
    } cases[] = {{Kind::FIFO, "FIFO"}, {Kind::Folder, "folder"}, {Kind::LinkToDevZero, "link to /dev/zero"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const fs::path folder = MVTest::makeTemporaryDirectory("morvane-data-lock-special");
        const fs::path lockFile = folder / "window.lock";
        MVTest::makeSpecialFile(lockFile, entry.kind);
        std::unique_ptr<MVDataFolderLock> lock;
        std::optional<qint64> holder;
        std::string error;
        ASSERT_TRUE(MVTest::runWithoutBlocking(
            [&] { lock = MVDataFolderLock::acquire(folder.string(), &holder, &error); }, lockFile, 10.0))
            << "the lock blocked on what stands at its path";
        ASSERT_TRUE(lock) << error;
        EXPECT_FALSE(holder.has_value());
        struct stat info { };
        ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        ASSERT_TRUE(lock->setAsidePath().has_value());
        const fs::path aside = *lock->setAsidePath();
        EXPECT_EQ(aside.parent_path(), folder);
        EXPECT_TRUE(aside.filename().string().starts_with("window.lock.corrupt-")) << aside;
        const fs::file_status kept = fs::symlink_status(aside);
        switch (entry.kind) {
        case Kind::FIFO:
            EXPECT_EQ(kept.type(), fs::file_type::fifo);
            break;
        case Kind::Folder:
            EXPECT_EQ(kept.type(), fs::file_type::directory);
            break;
        case Kind::LinkToDevZero:
            ASSERT_EQ(kept.type(), fs::file_type::symlink);
            EXPECT_EQ(fs::read_symlink(aside), "/dev/zero");
            break;
        }
        // The lock taken is a working one.
        EXPECT_FALSE(MVDataFolderLock::acquire(folder.string(), &holder, &error));
        EXPECT_EQ(holder, std::optional<qint64>(::getpid()));
        // A regular lock file is never moved.
        lock.reset();
        lock = MVDataFolderLock::acquire(folder.string(), &holder, &error);
        ASSERT_TRUE(lock) << error;
        EXPECT_FALSE(lock->setAsidePath().has_value());
    }
}

// The same for the instance lock in the runtime folder: a FIFO there kept every launch waiting.
TEST(MVSingleInstance, AFIFOWhereTheLockBelongsIsSetAsideAndTheLaunchBecomesTheInstance)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-instance-lock-fifo") / "morvane";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    const fs::path lockFile = folder / "instance.lock";
    MVTest::makeSpecialFile(lockFile, MVTest::MVSpecialFileKind::FIFO);
    // Should the launch block on the FIFO, a writer that opens and closes it lets it go on, so
    // that the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread unblocker([&] {
        std::unique_lock held(mutex);
        while (!changed.wait_for(held, std::chrono::seconds(10), [&] { return done; })) {
            const int writer = ::open(lockFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    });
    MVSingleInstance instance;
    const MVSingleInstance::Role role = instance.startInFolder(folder.string(), {});
    {
        std::lock_guard held(mutex);
        done = true;
    }
    changed.notify_all();
    unblocker.join();
    EXPECT_EQ(role, MVSingleInstance::Role::Primary);
    EXPECT_NE(instance.repairNote().find("was not a lock file"), std::string::npos) << instance.repairNote();
    size_t fifosAside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("instance.lock.corrupt-")
            && fs::symlink_status(entry.path()).type() == fs::file_type::fifo) {
            ++fifosAside;
        }
    }
    EXPECT_EQ(fifosAside, 1u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockFile)));
}

TEST(MVSingleInstance, WithoutARuntimeFolderEveryLaunchRunsAlone)
{
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    for (const char* value : {"", "relative/dir"}) {
        ::setenv("XDG_RUNTIME_DIR", value, 1);
        EXPECT_FALSE(MVSingleInstanceFolderPath().has_value()) << value;
    }
    ::setenv("XDG_RUNTIME_DIR", "/run/user/5/", 1);
    EXPECT_EQ(MVSingleInstanceFolderPath(), "/run/user/5/morvane");
    if (saved.empty()) {
        ::unsetenv("XDG_RUNTIME_DIR");
    } else {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }
}

TEST(MVSingleInstance, Frames)
{
    const auto frame = MVSingleInstanceFrameForPaths({"/a b.wav", "/音乐/c.flac"});
    ASSERT_TRUE(frame.has_value());
    const uint32_t length = (uint32_t(uint8_t((*frame)[0])) << 24) | (uint32_t(uint8_t((*frame)[1])) << 16)
        | (uint32_t(uint8_t((*frame)[2])) << 8) | uint32_t(uint8_t((*frame)[3]));
    ASSERT_EQ(length + 4, frame->size());
    EXPECT_EQ(MVSingleInstancePathsFromFrameBody(std::string(frame->begin() + 4, frame->end())),
        (std::vector<std::string>{"/a b.wav", "/音乐/c.flac"}));

    // Too large to send.
    EXPECT_FALSE(MVSingleInstanceFrameForPaths({std::string(2 * 1024 * 1024, 'x')}).has_value());
    for (const char* body :
        {"", "[]", "{}", R"({"files": "/a"})", R"({"files": ["a.wav"]})", R"({"files": [1]})", R"({"files": [""]})"}) {
        EXPECT_FALSE(MVSingleInstancePathsFromFrameBody(body).has_value()) << body;
    }
    EXPECT_EQ(MVSingleInstancePathsFromFrameBody(R"({"files": []})"), std::vector<std::string>{});
}

TEST(MVSingleInstance, ASecondLaunchHandsItsFilesOverAndTheFirstAppendsThem)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-instance") / "morvane";
    MVSingleInstance first;
    ASSERT_EQ(first.startInFolder(folder.string(), {}), MVSingleInstance::Role::Primary);
    EXPECT_EQ(modeOf(folder), 0700u);

    // Wired as the program wires it: hand-overs reach the delegate's open requests.
    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder.parent_path() / "p.plist").string());
    options.exitProcess = [](int) {};
    MVAppDelegate delegate(options);
    delegate.applicationDidFinishLaunching();
    QObject::connect(&first, &MVSingleInstance::filesReceived,
        [&](const std::vector<std::string>& paths) { delegate.openFiles(paths, "/"); });
    // The window's start-up done first, as a user's second launch comes after it: a later launch
    // waits only the hand-over time for an answer, which start-up on a loaded machine can exceed.
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            const MVMainWindowController* controller = delegate.mainWindowController();
            return controller && controller->hasCompletedFullInterfaceAssembly()
                && controller->hasScheduledDeferredStartupWork();
        },
        60000));

    const std::string c = (folder.parent_path() / "c.wav").string();
    MVTest::writeWavFile(c, std::vector<float>(2 * 4410, 0.1f), 2, 44100, false);
    const auto role = whileServing<MVSingleInstance::Role>([&] {
        MVSingleInstance second;
        return second.startInFolder(folder.string(), {c});
    });
    EXPECT_EQ(role, MVSingleInstance::Role::HandedOver);
    // The files are probed off the interface thread and appended a moment later.
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return !delegate.mainWindowController()->playlists()[0]->items().empty(); }, 10000));
    ASSERT_EQ(delegate.mainWindowController()->playlists()[0]->items().size(), 1u);
    EXPECT_EQ(delegate.mainWindowController()->playlists()[0]->items()[0]->originalURL()->path(), c);
    EXPECT_TRUE(delegate.mainWindowController()->window()->isVisible());
    delegate.requestTermination();
}

TEST(MVSingleInstance, OversizedFramesAndForeignPeersAreDropped)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-instance-drop") / "morvane";
    MVSingleInstance instance;
    ASSERT_EQ(instance.startInFolder(folder.string(), {}), MVSingleInstance::Role::Primary);
    int handed = 0;
    QObject::connect(&instance, &MVSingleInstance::filesReceived, [&](const std::vector<std::string>&) { ++handed; });

    // A header announcing 2 MiB.
    const bool answered = whileServing<bool>([&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(instance.socketPath()));
        if (!socket.waitForConnected(2000)) {
            return true;
        }
        const char header[4] = {0, 0x20, 0, 0};
        socket.write(header, 4);
        socket.write(QByteArray(64 * 1024, 'x'));
        socket.waitForBytesWritten(2000);
        socket.waitForReadyRead(1000);
        return socket.readAll().startsWith("ok");
    });
    EXPECT_FALSE(answered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return instance.droppedConnectionCount() == 1; }, 2000));
    EXPECT_EQ(instance.droppedConnectionCount(), 1u);

    // A peer of another user.
    instance.setOwnerUid(::getuid() + 1);
    const std::string socketPath = instance.socketPath();
    EXPECT_FALSE(whileServing<bool>([&] { return MVSingleInstance::sendPaths(socketPath, {"/a.wav"}, 500); }));
    EXPECT_EQ(handed, 0);
    EXPECT_GE(instance.droppedConnectionCount(), 2u);

    instance.setOwnerUid(::getuid());
    EXPECT_TRUE(whileServing<bool>([&] { return MVSingleInstance::sendPaths(socketPath, {"/a.wav"}, 2000); }));
    EXPECT_EQ(handed, 1);
}

TEST(MVSingleInstance, AStaleSocketIsReplaced)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-instance-stale") / "morvane";
    ASSERT_TRUE(MVEnsurePrivateInstanceFolder(folder.string()));
    // A socket file nobody listens on, as a crashed instance leaves it.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "instance").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(descriptor);
    ASSERT_TRUE(fs::exists(path));

    MVSingleInstance instance;
    ASSERT_EQ(instance.startInFolder(folder.string(), {}), MVSingleInstance::Role::Primary);
    int handed = 0;
    QObject::connect(&instance, &MVSingleInstance::filesReceived, [&](const std::vector<std::string>&) { ++handed; });
    EXPECT_TRUE(whileServing<bool>([&] { return MVSingleInstance::sendPaths(path, {"/b.wav"}, 2000); }));
    EXPECT_EQ(handed, 1);
}

TEST(MVSingleInstance, IdleConnectionsAreClosedAndAHandOverStillWorks)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-instance-idle") / "morvane";
    MVSingleInstance instance;
    ASSERT_EQ(instance.startInFolder(folder.string(), {}), MVSingleInstance::Role::Primary);
    int handed = 0;
    QObject::connect(&instance, &MVSingleInstance::filesReceived, [&](const std::vector<std::string>&) { ++handed; });
    const std::string path = instance.socketPath();

    // A hundred peers that connect and say nothing (a desktop allows 1,024 descriptors).
    constexpr int kIdle = 100;
    const std::vector<int> idle = whileServing<std::vector<int>>([&] {
        std::vector<int> descriptors;
        for (int index = 0; index < kIdle; ++index) {
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
            if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                ::close(descriptor);
                continue;
            }
            descriptors.push_back(descriptor);
        }
        return descriptors;
    });
    ASSERT_EQ(int(idle.size()), kIdle);
    auto closedByTheInstance = [&] {
        int closed = 0;
        for (int descriptor : idle) {
            char byte = 0;
            closed += ::recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0 ? 1 : 0;
        }
        return closed;
    };
    // All are accepted, but only the newest few stay open; the rest are closed at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return closedByTheInstance() >= kIdle - int(MVSingleInstanceMaximumConnections); }, 5000));
    EXPECT_LE(instance.openConnectionCount(), MVSingleInstanceMaximumConnections);

    // A frame announcing 16 MiB is refused when its length arrives.
    const bool answered = whileServing<bool>([&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(path));
        if (!socket.waitForConnected(2000)) {
            return true;
        }
        const char header[4] = {0x01, 0, 0, 0};
        socket.write(header, 4);
        socket.write(QByteArray(64 * 1024, 'x'));
        socket.waitForBytesWritten(2000);
        socket.waitForReadyRead(1000);
        return socket.readAll().startsWith("ok");
    });
    EXPECT_FALSE(answered);
    EXPECT_EQ(handed, 0);

    // A launch handing over its files is heard while idle peers are still connected.
    EXPECT_TRUE(whileServing<bool>([&] { return MVSingleInstance::sendPaths(path, {"/a.wav"}, 2000); }));
    EXPECT_EQ(handed, 1);

    // The few left idle are closed after the idle time.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return closedByTheInstance() == kIdle; }, MVSingleInstanceIdleTimeoutMilliseconds + 3000));
    EXPECT_EQ(instance.openConnectionCount(), 0u);
    for (int descriptor : idle) {
        ::close(descriptor);
    }
}
