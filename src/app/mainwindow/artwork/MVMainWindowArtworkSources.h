#pragma once

// What the artwork presenter reads of playback: what plays is the playback session's, the loaded
// file the player's, and whether it is the tuning fork's tone the playback presenter's (the
// tone's owner). GUI thread only; the playback presenter and the session outlive it.

#include <memory>

#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"

class MVAudioPlayer;
class MVMainWindowPlaybackPresenter;
class MVPlaybackSession;

class MVMainWindowArtworkSources final : public MVMainWindowArtworkPresenterHost {
public:
    MVMainWindowArtworkSources(const MVMainWindowPlaybackPresenter& playback, const MVPlaybackSession& session,
        std::shared_ptr<MVAudioPlayer> player);

    bool artworkPresenterIsTuningForkPlaybackURL(const std::optional<MVURL>& url) const override;
    MVPlaylistItemPtr artworkPresenterCurrentPlaybackItem() const override;
    std::optional<MVURL> artworkPresenterPlayerCurrentURL() const override;

private:
    const MVMainWindowPlaybackPresenter& m_playback;
    const MVPlaybackSession& m_session;
    std::shared_ptr<MVAudioPlayer> m_player;
};
