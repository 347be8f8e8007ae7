#pragma once

// The real application's delegate launched in this process as the program launches it, with files
// opened and playing, for the benchmarks that measure the running window. Call after the
// QApplication exists and `driveMainQueueFromEventLoop()`.

#include <memory>
#include <string>
#include <vector>

#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVBenchApplication.h"

namespace MVBench {

// Whether the window's player plays and has played at least `seconds` of its track.
inline bool isPlaying(MVAppDelegate& delegate, double seconds = 0.0)
{
    MVMainWindowController* controller = delegate.mainWindowController();
    return controller != nullptr && controller->player()->state() == MVAudioPlayerStatePlaying
        && controller->player()->currentTime() >= seconds;
}

// The delegate launched (its window up, two seconds of the event loop to settle), then `files`
// handed to it as a second launch from `workingDirectory` hands them over, and the event loop run
// until the first plays and has played `seconds`, for at most `timeoutMilliseconds` (look with
// isPlaying whether it did).
inline std::unique_ptr<MVAppDelegate> launchPlaying(const std::vector<std::string>& files,
    const std::string& workingDirectory, double seconds, int timeoutMilliseconds, int pollMilliseconds = 50)
{
    auto delegate = std::make_unique<MVAppDelegate>();
    delegate->applicationDidFinishLaunching();
    runEventLoop(2000);
    delegate->openFiles(files, workingDirectory);
    runEventLoop(
        timeoutMilliseconds, [&] { return isPlaying(*delegate, seconds); }, pollMilliseconds);
    return delegate;
}

// Ends the delegate as the program does at a quit, waiting for it at most `timeoutMilliseconds`.
inline void terminate(MVAppDelegate& delegate, int timeoutMilliseconds)
{
    delegate.requestTermination();
    runEventLoop(timeoutMilliseconds, [&] { return delegate.hasTerminated(); });
}

} // namespace MVBench
