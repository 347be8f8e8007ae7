#pragma once

// The main window's answers to the working set's questions: the playlist it shows is the
// selection presenter's, what plays is the playback session's. That the changes were told goes
// on as `changesDelivered`, which the window's refresh follows. GUI thread only; the session
// outlives the host, and the selection presenter, handed in once it is made, outlives its use
// (the host is uninstalled before the presenters go).

#include <QObject>

#include "tracklist/MVPlaylistWorkingSetHost.h"

class MVMainWindowSelectionPresenter;
class MVPlaybackSession;

class MVMainWindowWorkingSetHost : public QObject, public MVPlaylistWorkingSetHost {
    Q_OBJECT

public:
    explicit MVMainWindowWorkingSetHost(const MVPlaybackSession& session, QObject* parent = nullptr);

    // Until it is set, no playlist is shown.
    void setSelection(const MVMainWindowSelectionPresenter* selection) { m_selection = selection; }

    int64_t workingSetSelectedPlaylistIndex() const override;
    int64_t workingSetCurrentPlaybackPlaylistIndex() const override;
    int64_t workingSetCurrentPlaybackTrackIndex() const override;
    MVPlaylistItemPtr workingSetCurrentPlaybackDetachedItem() const override;
    void workingSetDidDeliverChanges(bool batchEnded) override { emit changesDelivered(batchEnded); }

signals:
    void changesDelivered(bool batchEnded);

private:
    const MVPlaybackSession& m_session;
    const MVMainWindowSelectionPresenter* m_selection = nullptr;
};
