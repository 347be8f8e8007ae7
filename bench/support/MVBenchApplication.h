#pragma once

// What the benchmarks that run the real application share: a private home (so that the user's
// playlists, settings and caches are neither read nor changed), the main queue driven by Qt's
// event loop as the program drives it, and a way to run that loop for a while or until
// something holds.

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "platform/MVDispatch.h"

namespace MVBench {

// A fresh folder under /tmp named after `name`, made the home and the XDG folders of this
// process, with the null sound device chosen. Removed when the process exits, after the
// preferences' last flush (registered later, so run earlier).
inline std::filesystem::path makePrivateHome(const std::string& name)
{
    std::string pattern = "/tmp/morvane-bench-";
    pattern.append(name).append("-XXXXXX");
    const std::filesystem::path folder = mkdtemp(pattern.data());
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const std::filesystem::path place = folder / variable;
        std::filesystem::create_directories(place);
        ::setenv(variable, place.c_str(), 1);
    }
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    static std::filesystem::path* home = new std::filesystem::path(folder);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(*home, error);
    });
    return folder;
}

// Drains the main queue from Qt's event loop, as the program does; call after the
// QApplication exists, and `MVSetMainQueueDriver(nullptr)` before it goes.
inline void driveMainQueueFromEventLoop()
{
    static std::atomic<bool> scheduled{false};
    MVSetMainQueueDriver([] {
        if (!scheduled.exchange(true)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    scheduled = false;
                    MVDrainMainQueue();
                },
                Qt::QueuedConnection);
        }
    });
}

// Runs the event loop (and with it the main queue) for `milliseconds`, or until `until` holds
// (looked at every `pollMilliseconds`). The loop sleeps while nothing happens, as the program's
// does.
inline void runEventLoop(int milliseconds, const std::function<bool()>& until = {}, int pollMilliseconds = 50)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QTimer poll;
    if (until) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (until()) {
                loop.quit();
            }
        });
        poll.start(pollMilliseconds);
    }
    loop.exec();
}

} // namespace MVBench
