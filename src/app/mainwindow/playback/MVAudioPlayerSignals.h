#pragma once

// The player's reports as Qt signals, so that each of a window's presenters connects to what it
// shows instead of the window's controller calling them one by one. It is the player's delegate
// (registered, weakly, with whoever hands the reports on: the application core). Reports arrive
// on the GUI thread and are emitted at once; receivers run in the order they connected, which
// the window's composition chooses.

#include <QObject>
#include <string>

#include "playback/MVAudioPlayerStatus.h"

class MVAudioPlayerSignals final : public QObject, public MVAudioPlayerDelegate {
    Q_OBJECT

public:
    explicit MVAudioPlayerSignals(QObject* parent = nullptr);
    ~MVAudioPlayerSignals() override;

    void audioPlayerDidUpdateMetadata(MVAudioPlayer* player) override;
    void audioPlayerDidChangeState(
        MVAudioPlayer* player, MVAudioPlayerState state, const std::string& message) override;

signals:
    // The loaded media, its session or its metadata changed; before the state change of the
    // same step.
    void playerMetadataChanged();
    // An announced state change, and every re-localisation of the message.
    void playerStateChanged(MVAudioPlayerState state, const std::string& message);
};
