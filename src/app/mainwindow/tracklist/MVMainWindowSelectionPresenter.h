#pragma once

// The main window's selections: which playlist the sidebar shows selected (its active row is
// the selected playlist, whose items the track table shows) and which visible row of the track
// table is active, as the lists' own selections and the list coordinator's active rows hold them.
// Selections that code asks for go through here: the coordinator puts them into the lists, and a
// track selection is remembered in the working set by its index in the playlist's own order. A
// refresh brings both lists back in step with the playlists after they changed; the lists
// themselves reload on `selectionsDidRefresh`. The selected playlist is kept here alone: the
// window answers the working set's question for it with `selectedPlaylistIndex`. Reads of
// playlists, items and visible rows are the working set's. GUI thread only; the working set and
// the list coordinator outlive the presenter.

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "library/MVPlaylist.h"
#include "platform/MVIndexSet.h"
#include "ui/tracktable/MVTableListSelectionUpdate.h"

class MVListSelectionCoordinator;
class MVMainWindowListCoordinator;
class MVPlaylistWorkingSet;

class MVMainWindowSelectionPresenter : public QObject, public MVTrackListSelection {
    Q_OBJECT

public:
    MVMainWindowSelectionPresenter(
        MVPlaylistWorkingSet& workingSet, MVMainWindowListCoordinator& listCoordinator, QObject* parent = nullptr);
    ~MVMainWindowSelectionPresenter() override;

    // The selection models of both lists, with their click rules.
    MVMainWindowListCoordinator& listCoordinator() { return m_listCoordinator; }
    MVListSelectionCoordinator& playlistSelectionCoordinator();
    MVListSelectionCoordinator& trackSelectionCoordinator();

    // The sidebar's active row, else the row its selection resolves to; not-found when none.
    int64_t selectedPlaylistIndex() const override;
    void setSelectedPlaylistIndex(int64_t index) override;
    // The active row of the track table (a visible row), resolved the same way.
    int64_t currentTrackIndex() const override;
    void setCurrentTrackIndex(int64_t index) override;

    // Selects playlists in the sidebar; answers the selected playlist.
    int64_t applyProgrammaticPlaylistSelectionIndexes(const MVIndexSet& indexes, int64_t activeRow) override;
    // The playlist selection a table applied makes its active row the selected playlist.
    void applyActivatedPlaylistSelectionUpdate(const std::optional<MVTableListSelectionUpdate>& update) override;
    // Selects visible rows of the selected playlist (the track table always shows it).
    MVTableListSelectionUpdate applyProgrammaticTrackSelectionIndexes(
        const MVIndexSet& indexes, int64_t activeRow, int64_t playlistIndex) override;
    // Remembers the applied track selection: `manualTrackIndex`, or when not-found the manual
    // index of the update's active row.
    void applyResolvedTrackSelectionUpdate(const std::optional<MVTableListSelectionUpdate>& update,
        int64_t manualTrackIndex, int64_t playlistIndex) override;
    void clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t playlistIndex) override;
    // The playlist a load of the working set answered, selected with no track selected.
    void selectLoadedPlaylist(int64_t index);

    // Rebuilds the visible rows, validates both selections against the lists' lengths and, when
    // the shown playlist left the sidebar's selection, selects the remembered track of the one
    // now shown; then asks the lists to reload.
    void refreshSelections() override;

signals:
    // The selections were refreshed: the sidebar and the track table reload with them.
    void selectionsDidRefresh();

private:
    MVPlaylistWorkingSet& m_workingSet;
    MVMainWindowListCoordinator& m_listCoordinator;
    // The playlist the last refresh showed, to notice it leaving the selection.
    std::weak_ptr<MVPlaylist> m_playlistShownBySelections;
};
