#pragma once

// The main window and the desktop's media controls: media keys and sound menus reach the
// transport through the command centre, the media player interface asks by signals to raise the
// window, quit and open files, and what plays is published after each full refresh and each new
// second of playback. Main thread only.

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

class MVAudioPlayer;
class MVMainWindowPlaybackPresenter;
class MVRemoteCommandTarget;
class MVURL;

class MVMainWindowNowPlayingPresenter : public QObject {
    Q_OBJECT

public:
    MVMainWindowNowPlayingPresenter(
        std::shared_ptr<MVAudioPlayer> player, MVMainWindowPlaybackPresenter& playback, QObject* parent = nullptr);
    ~MVMainWindowNowPlayingPresenter() override;

    // Gives the commands their handlers and publishes what plays; nothing where the desktop has
    // no media controls. Once the window is up: its start-up work does it on a later turn.
    void configureRemoteCommands();
    // Publishes what plays now.
    void refreshNowPlayingInfo();
    // From the termination on, commands find no window, no file is taken and nothing more is
    // published.
    void stop();

    // How often what plays was published (counted also where the desktop has no media controls).
    uint64_t nowPlayingInfoRefreshCount() const { return m_refreshCount; }

signals:
    void raiseWindowRequested();
    void quitRequested();
    // A local file opened from the desktop's media controls, its path standardized.
    void fileOpenRequested(const MVURL& url);

private:
    void mv_disconnectService();

    std::shared_ptr<MVAudioPlayer> m_player;
    std::unique_ptr<MVRemoteCommandTarget> m_target;
    bool m_stopped = false;
    uint64_t m_refreshCount = 0;
    std::vector<QMetaObject::Connection> m_serviceConnections;
    QMetaObject::Connection m_fileOpenConnection;
};
