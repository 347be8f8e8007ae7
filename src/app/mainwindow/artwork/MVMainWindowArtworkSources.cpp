/*
 * Forwards each of the artwork presenter's questions to the object that holds the answer and keeps
 * no copy, so each call sees the state of that moment.
 */
#include "app/mainwindow/artwork/MVMainWindowArtworkSources.h"

#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVPlaybackSession.h"

MVMainWindowArtworkSources::MVMainWindowArtworkSources(const MVMainWindowPlaybackPresenter& playback,
    const MVPlaybackSession& session, std::shared_ptr<MVAudioPlayer> player)
    : m_playback(playback)
    , m_session(session)
    , m_player(std::move(player))
{
}

bool MVMainWindowArtworkSources::artworkPresenterIsTuningForkPlaybackURL(const std::optional<MVURL>& url) const
{
    return m_playback.isTuningForkPlaybackURL(url);
}

MVPlaylistItemPtr MVMainWindowArtworkSources::artworkPresenterCurrentPlaybackItem() const
{
    return m_session.playingItem();
}

std::optional<MVURL> MVMainWindowArtworkSources::artworkPresenterPlayerCurrentURL() const
{
    // With a null player the caller gets an empty optional, the type's way of saying that no file
    // is loaded.
    return m_player ? m_player->currentURL() : std::nullopt;
}
