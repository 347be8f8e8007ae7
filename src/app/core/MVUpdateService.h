#pragma once

// Update checks and downloads as the running program makes them. The application core owns one:
// it hands the work to the update manager (or to a transport a test puts in its place), knows
// what is in flight, and from `stop()` on drops every completion still to come, so that no update
// result reaches a window once the core has stopped. A transfer already under way runs to its end
// on its background queue (a blocking HTTPS request cannot be interrupted); only its completion
// is dropped. GUI thread only; completions run on the main queue, as the update manager's do.

#include <functional>
#include <memory>

#include "services/MVUpdateManager.h"

class MVUpdateService {
public:
    struct Transport {
        std::function<void(MVUpdateManager::CheckCompletion)> check;
        std::function<void(std::shared_ptr<const MVUpdateReleaseInfo>, MVUpdateManager::DownloadCompletion)> download;
    };

    MVUpdateService();
    // Stops: a completion that comes later finds nobody.
    ~MVUpdateService();
    MVUpdateService(const MVUpdateService&) = delete;
    MVUpdateService& operator=(const MVUpdateService&) = delete;

    // An empty member leaves that part to the update manager.
    void setTransport(Transport transport);

    // False, and the completion is never called, once stopped or without a completion (or a
    // release to download).
    bool checkForUpdates(MVUpdateManager::CheckCompletion completion);
    bool downloadAndVerifyUpdate(
        std::shared_ptr<const MVUpdateReleaseInfo> release, MVUpdateManager::DownloadCompletion completion);

    // Started and not yet completed (nor dropped).
    int checksInFlight() const;
    int downloadsInFlight() const;

    // Drops the completions of what is in flight and refuses new work. Idempotent.
    void stop();
    bool isStopped() const;

private:
    struct Flights;
    std::shared_ptr<Flights> m_flights;
    Transport m_transport;
};
