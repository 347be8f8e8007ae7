/*
 * Connects the desktop's media commands to one player and its playback presenter, and publishes
 * that player's state back to the desktop. Configuration hands out a lookup for the command
 * target, wires the service's signals and volume accessors, then publishes once; later refreshes
 * only publish. Callbacks kept outside this object hold it weakly, and a single stopped flag, set
 * by the stop and not cleared here, turns configuration, refreshing and the target lookup into
 * no-ops.
 */
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"

#include <QPointer>
#include <utility>

#include "app/delegate/MVMPRISService.h"
#include "app/delegate/MVRemoteCommandHandlers.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"

namespace {

// Shares ownership of the player but only watches the presenter, so a command that arrives after
// the presenter is destroyed does nothing.
class PlaybackRemoteTarget final : public MVRemoteCommandTarget {
public:
    PlaybackRemoteTarget(std::shared_ptr<MVAudioPlayer> player, MVMainWindowPlaybackPresenter& playback)
        : m_player(std::move(player))
        , m_playback(&playback)
    {
    }
    std::shared_ptr<MVAudioPlayer> remoteCommandPlayer() const override { return m_player; }
    void togglePlayback() override
    {
        if (m_playback) {
            m_playback->togglePlayback();
        }
    }
    void nextTrack() override
    {
        if (m_playback) {
            m_playback->nextTrack();
        }
    }
    void previousTrack() override
    {
        if (m_playback) {
            m_playback->previousTrack();
        }
    }

private:
    std::shared_ptr<MVAudioPlayer> m_player;
    QPointer<MVMainWindowPlaybackPresenter> m_playback;
};

} // namespace

// The target is built from the member, not from the parameter, which the move has already emptied;
// this relies on m_player being declared before m_target.
MVMainWindowNowPlayingPresenter::MVMainWindowNowPlayingPresenter(
    std::shared_ptr<MVAudioPlayer> player, MVMainWindowPlaybackPresenter& playback, QObject* parent)
    : QObject(parent)
    , m_player(std::move(player))
    , m_target(std::make_unique<PlaybackRemoteTarget>(m_player, playback))
{
}

MVMainWindowNowPlayingPresenter::~MVMainWindowNowPlayingPresenter() = default;

void MVMainWindowNowPlayingPresenter::configureRemoteCommands()
{
    if (m_stopped || !MVMediaPlayerRuntimeIsUsable()) {
        return;
    }
    QPointer<MVMainWindowNowPlayingPresenter> weak(this);
    MVConfigureRemoteCommands(
        [weak]() -> MVRemoteCommandTarget* { return weak && !weak->m_stopped ? weak->m_target.get() : nullptr; });
    if (MVMPRISService* service = MVMPRISService::shared()) {
        // Old connections go first, otherwise a second configuration would make each request fire
        // twice.
        mv_disconnectService();
        m_serviceConnections = {
            connect(service, &MVMPRISService::raiseRequested, this,
                [this] {
                    // The stop leaves this connection in place, so the flag is tested when the
                    // request arrives.
                    if (!m_stopped) {
                        emit raiseWindowRequested();
                    }
                }),
            connect(service, &MVMPRISService::quitRequested, this,
                [this] {
                    if (!m_stopped) {
                        emit quitRequested();
                    }
                }),
            connect(service, &MVMPRISService::stopRequested, this,
                [this] {
                    if (m_player) {
                        m_player->stop();
                    }
                }),
        };
        // As a file manager's open: the file goes to the Temporary playlist and plays. Only until
        // the stop, which ends this connection so that files are refused.
        m_fileOpenConnection = connect(service, &MVMPRISService::fileOpenRequested, this, [this](const QString& uri) {
            // Text that is no URL, a URL that is not a file's, and an empty path are dropped
            // without a signal.
            const std::optional<MVURL> url = MVURL::URLWithString(uri.toStdString());
            if (url && url->isFileURL() && !url->path().empty()) {
                emit fileOpenRequested(url->URLByStandardizingPath());
            }
        });
        // The accessors stay with the service and may be called after this object is gone: reading
        // then gives full volume, 1.0, and writing does nothing.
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

void MVMainWindowNowPlayingPresenter::refreshNowPlayingInfo()
{
    if (m_stopped || !m_player) {
        return;
    }
    ++m_refreshCount;
    if (!MVMediaPlayerRuntimeIsUsable()) {
        return;
    }
    MVRefreshNowPlayingInfo(m_player);
}

void MVMainWindowNowPlayingPresenter::stop()
{
    m_stopped = true;
    disconnect(m_fileOpenConnection);
}

void MVMainWindowNowPlayingPresenter::mv_disconnectService()
{
    // The exchange empties the member before the loop, so no ended connection stays listed for the
    // next configuration.
    for (const QMetaObject::Connection& connection : std::exchange(m_serviceConnections, {})) {
        disconnect(connection);
    }
    disconnect(m_fileOpenConnection);
}
