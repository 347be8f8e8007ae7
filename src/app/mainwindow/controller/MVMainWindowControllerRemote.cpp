// The desktop's media controls: raising the window, quitting and opening files from them reach
// the window here.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "platform/MVURL.h"

void MVMainWindowController::mv_configureNowPlayingPresenter()
{
    m_parts->nowPlaying = std::make_unique<MVMainWindowNowPlayingPresenter>(m_player, *m_parts->playback);
    MVMainWindowNowPlayingPresenter* nowPlaying = m_parts->nowPlaying.get();
    connect(nowPlaying, &MVMainWindowNowPlayingPresenter::raiseWindowRequested, this,
        &MVMainWindowController::showWindowAndActivate);
    connect(nowPlaying, &MVMainWindowNowPlayingPresenter::quitRequested, this,
        &MVMainWindowController::terminationRequested);
    // The presenter stops, and takes no file, once termination begins.
    connect(nowPlaying, &MVMainWindowNowPlayingPresenter::fileOpenRequested, this,
        [this](const MVURL& url) { m_parts->audioIntake->openExternallyProvidedAudioURLs({url}, 0); });
}

void MVMainWindowController::refreshNowPlayingInfo()
{
    m_parts->nowPlaying->refreshNowPlayingInfo();
}
