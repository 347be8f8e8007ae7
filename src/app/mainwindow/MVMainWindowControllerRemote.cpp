// The main window and the desktop's media controls: media keys and sound menus reach the
// transport through the command centre; what plays is published after each full refresh and
// each new second of playback.

#include <QPointer>
#include <cmath>

#include "app/delegate/MVMPRISService.h"
#include "app/delegate/MVRemoteCommandHandlers.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "playback/MVAudioPlayer.h"

namespace {

class MainWindowRemoteTarget final : public MVRemoteCommandTarget {
public:
    explicit MainWindowRemoteTarget(MVMainWindowController* controller)
        : m_controller(controller)
    {
    }
    bool isAlive() const { return !m_controller.isNull(); }
    std::shared_ptr<MVAudioPlayer> remoteCommandPlayer() const override
    {
        return m_controller ? m_controller->player() : nullptr;
    }
    void togglePlayback() override
    {
        if (m_controller) {
            m_controller->playbackPresenter().togglePlayback();
        }
    }
    void nextTrack() override
    {
        if (m_controller) {
            m_controller->playbackPresenter().nextTrack();
        }
    }
    void previousTrack() override
    {
        if (m_controller) {
            m_controller->playbackPresenter().previousTrack();
        }
    }

private:
    QPointer<MVMainWindowController> m_controller;
};

} // namespace

void MVMainWindowController::configureRemoteCommands()
{
    if (!MVMediaPlayerRuntimeIsUsable()) {
        return;
    }
    if (!m_remoteCommandTarget) {
        m_remoteCommandTarget = std::make_unique<MainWindowRemoteTarget>(this);
    }
    QPointer<MVMainWindowController> weak(this);
    MVConfigureRemoteCommands([weak]() -> MVRemoteCommandTarget* {
        return weak && !weak->m_preparingForTermination ? weak->m_remoteCommandTarget.get() : nullptr;
    });
    if (MVMPRISService* service = MVMPRISService::shared()) {
        service->setRaiseHandler([weak] {
            if (weak) {
                weak->showWindowAndActivate();
            }
        });
        service->setQuitHandler([weak] {
            if (weak) {
                emit weak->terminationRequested();
            }
        });
        // As a file manager's open: the file goes to the Temporary playlist and plays.
        service->setOpenFileHandler([weak](const std::string& uri) {
            const std::optional<MVURL> url = MVURL::URLWithString(uri);
            if (!weak || weak->m_preparingForTermination || !url || !url->isFileURL() || url->path().empty()) {
                return false;
            }
            weak->m_audioIntake->openExternallyProvidedAudioURLs({url->URLByStandardizingPath()}, 0);
            return true;
        });
        service->setStopHandler([weak] {
            if (weak && weak->m_player) {
                weak->m_player->stop();
            }
        });
        service->setVolumeAccessors(
            [weak] { return weak && weak->m_player ? static_cast<double>(weak->m_player->volume()) : 1.0; },
            [weak](double volume) {
                if (weak && weak->m_player) {
                    weak->m_player->setVolumeLevel(static_cast<float>(volume));
                }
            });
    }
    refreshNowPlayingInfo();
}

void MVMainWindowController::refreshNowPlayingInfo()
{
    if (m_preparingForTermination || !m_player) {
        return;
    }
    ++m_nowPlayingInfoRefreshCount;
    if (!MVMediaPlayerRuntimeIsUsable()) {
        return;
    }
    MVRefreshNowPlayingInfo(m_player);
}
