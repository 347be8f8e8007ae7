// The wiring of the desktop's media controls: raising the window, quitting and opening files
// from them reach the window here.

#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowNowPlayingPresenter.h"
#include "platform/MVURL.h"

// Adapter through which the now-playing presenter reaches the window: its three host calls go to
// the controller's window command, its termination signal and the audio intake. The controller
// hands this wiring to its parts, then builds the presenter on the returned reference. An open
// request is refused with false once termination has begun.
struct MVMainWindowController::Parts::NowPlayingWiring final : Wiring, MVMainWindowNowPlayingHost {
    explicit NowPlayingWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    void nowPlayingRaiseWindow() override { m_controller.showWindowAndActivate(); }
    void nowPlayingRequestQuit() override { emit m_controller.terminationRequested(); }
    bool nowPlayingOpenFile(const MVURL& url) override
    {
        if (m_controller.m_preparingForTermination) {
            return false;
        }
        m_controller.m_parts->audioIntake->openExternallyProvidedAudioURLs({url}, 0);
        return true;
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureNowPlayingPresenter()
{
    // The presenter below keeps working through this wiring and dereferences the playback part, so
    // playback must be set before this runs. refreshNowPlayingInfo in turn needs this method to
    // have run.
    Parts::NowPlayingWiring& wiring = m_parts->addWiring(std::make_unique<Parts::NowPlayingWiring>(*this));
    m_parts->nowPlaying = std::make_unique<MVMainWindowNowPlayingPresenter>(wiring, m_player, *m_parts->playback);
}

void MVMainWindowController::refreshNowPlayingInfo()
{
    m_parts->nowPlaying->refreshNowPlayingInfo();
}
