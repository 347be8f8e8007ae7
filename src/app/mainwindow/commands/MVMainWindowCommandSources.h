#pragma once

// What the window's commands read, answered from the parts that hold it: the window, the lists'
// selections (MVMainWindowSelectionPresenter), the working set's shown rows, the tone's state,
// the jump keys' shuttle, the video window and the error sheets. The parts are made after the
// command presenter, so they are attached once they all exist; until then there is no window and
// nothing selected. GUI thread only; the working set and the attached parts outlive it (the
// playback presenter, which goes earlier, is watched).

#include <QPointer>

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"

class MVMainWindowErrorSheetPresenter;
class MVMainWindowPlaybackPresenter;
class MVMainWindowSelectionPresenter;

class MVMainWindowCommandSources final : public MVMainWindowCommandPresenterHost {
public:
    struct Parts {
        QWidget* window = nullptr;
        MVMainWindowSelectionPresenter* selection = nullptr;
        MVMainWindowPlaybackPresenter* playback = nullptr;
        MVMainWindowTransportShuttle* shuttle = nullptr;
        MVMainWindowVideoPresenter* video = nullptr;
        MVMainWindowErrorSheetPresenter* errorSheets = nullptr;
    };

    explicit MVMainWindowCommandSources(const MVPlaylistWorkingSet& workingSet);
    void attach(const Parts& parts);

    QWidget* commandPresenterWindow() const override;
    int64_t commandPresenterSelectedPlaylistIndex() const override;
    int64_t commandPresenterCurrentTrackRow() const override;
    MVPlaylistItemPtr commandPresenterVisibleTrackItemAtRow(int64_t row, const MVPlaylistPtr& playlist) const override;
    bool commandPresenterPlaylistHasPlayableTracks(const MVPlaylistPtr& playlist) const override;
    bool commandPresenterTuningForkActive() const override;
    MVIndexSet commandPresenterSelectedPlaylistIndexes() const override;
    MVIndexSet commandPresenterSelectedTrackRows() const override;
    MVMainWindowTransportShuttle& commandPresenterShuttle() override;
    MVMainWindowVideoPresenter& commandPresenterVideo() const override;
    void commandPresenterShowError(const std::string& message) override;

private:
    const MVPlaylistWorkingSet& m_workingSet;
    QPointer<QWidget> m_window;
    MVMainWindowSelectionPresenter* m_selection = nullptr;
    QPointer<MVMainWindowPlaybackPresenter> m_playback;
    MVMainWindowTransportShuttle* m_shuttle = nullptr;
    MVMainWindowVideoPresenter* m_video = nullptr;
    MVMainWindowErrorSheetPresenter* m_errorSheets = nullptr;
};
