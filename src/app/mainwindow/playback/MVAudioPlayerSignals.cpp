/*
 * Each player callback is passed on within the same call as a signal without the player pointer,
 * so receivers must already know their player.
 */
#include "app/mainwindow/playback/MVAudioPlayerSignals.h"

MVAudioPlayerSignals::MVAudioPlayerSignals(QObject* parent)
    : QObject(parent)
{
}

MVAudioPlayerSignals::~MVAudioPlayerSignals() = default;

void MVAudioPlayerSignals::audioPlayerDidUpdateMetadata(MVAudioPlayer*)
{
    emit playerMetadataChanged();
}

void MVAudioPlayerSignals::audioPlayerDidChangeState(
    MVAudioPlayer*, MVAudioPlayerState state, const std::string& message)
{
    emit playerStateChanged(state, message);
}
