#pragma once

// The delegate options of a window test that keeps to itself: its playlists in `folder`, no
// sound device, no store flushed at the end, alerts taken silently, no exit of the process.

#include <filesystem>
#include <string>
#include <vector>

#include "app/delegate/MVAppDelegate.h"
#include "platform/MVURL.h"

namespace MVTest {

inline MVAppDelegateOptions quietDelegateOptions(const std::filesystem::path& folder)
{
    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    options.controllerOptions.alertPresenter = [](const std::string&, const std::string&) {};
    options.exitProcess = [](int) {};
    return options;
}

} // namespace MVTest
