#pragma once

// The track list of the main window: its panel (the drawn column header above a table in a smooth
// scroll view), the table's model over the working set, the column layout, the sort by column, the
// hand-painted cells with the notes editor, the cross-fade when another playlist is presented, the
// fade of a selection made by code, the activation of a row, and the drags between the sidebar and
// the table with the moves they end in. The selections themselves are the window's: the list
// coordinator's models with their click rules, changed through MVTrackListSelection; what plays is
// the playback session's. GUI thread only; the host, the termination, the working set, the playback
// session, the list coordinator and the selection outlive it.

#include <QObject>
#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "library/MVPlaylist.h"
#include "platform/MVIndexSet.h"
#include "tracklist/MVPlaylistChangeSubscription.h"
#include "tracklist/MVTrackSorting.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/tracktable/MVTableListDragHost.h"
#include "ui/tracktable/MVTableListDropSupport.h"
#include "ui/tracktable/MVTableListSelectionUpdate.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

class QMenu;
class MVInterfaceClock;
class MVListSelectionCoordinator;
class MVMainWindowListCoordinator;
class MVMainWindowSelectionRowOperations;
class MVPlaybackSession;
class MVPlaylistCommands;
class MVPlaylistWorkingSet;
class MVTableListDragCoordinator;
class MVTableListDropSupport;
class MVTrackResolvedFileCache;
class MVWheelSmoothScrollView;
class MVWindowTermination;

// The track table's two columns as sort columns; the direction of `setTrackSortForPlaylist`:
// 0 none, 1 ascending, -1 descending.
enum MVTrackSortColumn : int64_t {
    MVTrackSortColumnNone = 0,
    MVTrackSortColumnTitle = 1,
    MVTrackSortColumnDuration = 2
};

class MVMainWindowTrackListPresenterHost {
public:
    virtual ~MVMainWindowTrackListPresenterHost() = default;
    // The window has been shown: from then on a switch of playlists cross-fades.
    virtual bool trackListWindowWasPresented() const = 0;
    // Whether the lists start invisible for the first presentation's fade.
    virtual bool trackListHidesDeferredContentForReveal() const = 0;
    // The clock of the interface's fades.
    virtual std::shared_ptr<MVInterfaceClock> trackListInterfaceClock() const = 0;
    // The lists' context menus, made anew each time they open.
    virtual QMenu* trackListTrackContextMenu() = 0;
    virtual QMenu* trackListPlaylistContextMenu() = 0;

    // The window's full refresh (its costly part once the window was shown); `expensive` false
    // leaves the costly part out.
    virtual void trackListRefreshInterface(bool expensive) = 0;
    // Copies into a managed playlist go through its import, which copies the files.
    virtual bool trackListImportCopiedTrackItems(const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex)
        = 0;
};

class MVMainWindowTrackListPresenter : public QObject, public MVTrackTablePresenterHost, public MVTableListDragHost {
    Q_OBJECT

public:
    // Makes the table's model at once; the panel comes with `configureLibraryPanelShell`.
    MVMainWindowTrackListPresenter(MVMainWindowTrackListPresenterHost& host, const MVWindowTermination& termination,
        MVPlaylistWorkingSet& workingSet, MVPlaybackSession& playbackSession, MVPlaylistCommands& commands,
        MVMainWindowListCoordinator& listCoordinator, MVTrackListSelection& selection, QObject* parent = nullptr);
    ~MVMainWindowTrackListPresenter() override;

    // ---- Building ----
    // The panel's shell (header band, glass) while the window is built; nothing without a
    // content view or once built.
    void configureLibraryPanelShell(QWidget* contentView);
    // The sidebar's table (its drags, selection fades and appearance go with the track table's).
    void setPlaylistSidebarTable(QTableView* table) { m_playlistSidebarTable = table; }
    // The table, the column header and the cross-fade, once, at the first presentation.
    void buildTrackList(QWidget* host);
    // The drags between the lists and their context menus, once both lists exist.
    void configureListDragAndDrop();
    void stopListDragAndDrop();
    // The hand-painted cells and rows of both lists.
    void installListCells();

    // ---- Views (null until built; the model exists from the start) ----
    MVLibraryPanel* libraryPanel() const { return m_libraryPanel; }
    MVWheelSmoothScrollView* trackScrollView() const;
    QTableView* trackTable() const { return m_trackTable; }
    MVTrackTableModel* trackTableModel() const { return m_trackTableModel; }
    MVTrackColumnLayout* trackColumnLayout() const { return m_trackColumnLayout; }
    MVTrackColumnHeaderView* trackColumnHeaderView() const { return m_trackColumnHeader; }
    MVTrackListTransition* trackListTransition() const { return m_trackListTransition; }
    MVTrackTablePresenter* tablePresenter() const { return m_tablePresenter; }
    // Where each track's file is, resolved once off the GUI thread; emptied when volumes change.
    MVTrackResolvedFileCache& trackFiles() { return *m_trackFiles; }

    // ---- Presentation ----
    // The rows again (a selection put ahead of them goes in), and the header.
    void reloadTrackTable();
    // Every row's texts again, for what changes them all (the language, the accent).
    void redrawTrackTableTexts();
    // Hands the table's model what plays now; it tells the rows that lost and gained the mark
    // (nothing when the marked item is the same). The presenter follows the playback session
    // itself; the window's full refresh calls this too.
    void refreshNowPlayingMark();
    // The coalesced re-fit of the columns, held while a divider drag runs.
    void updateTrackTableColumnWidths();
    bool trackColumnHeaderResizeInteractionActive() const;
    // The header shows the current columns, widths and the selected playlist's sort.
    void refreshTrackColumnHeader();
    // The table's highlight in the accent (also when the table is not focused), then the
    // selected rows of both lists drawn again with it.
    void applyAccentToListSelections();
    // Runs the block behind the cross-fade (at once before the window was shown or without one).
    void performTrackListTransitionWithBlock(const std::function<void()>& block);
    // The commit of an edited note.
    bool commitTrackNote(const std::optional<std::string>& note, const std::string& playlistIdentifier, int64_t row,
        const MVPlaylistItemPtr& pinnedItem = nullptr);

    // ---- Sorting by catalog column: the header click cycles none → descending → ascending →
    // none; the selection follows its items ----
    void setTrackSortForPlaylist(const MVPlaylistPtr& playlist, int64_t column, int64_t direction);
    bool selectedPlaylistHasActiveTrackSort() const;
    std::optional<std::string> selectedPlaylistTrackSortColumnIdentifier() const;
    MVTrackSortDirection selectedPlaylistTrackSortDirection() const;
    void toggleTrackSortForColumnIdentifier(const std::string& column);

    // ---- Moving (drop indexes count in the list as it was) ----
    void movePlaylistsAtIndexes(const MVIndexSet& indexes, int64_t dropIndex) override;
    void moveTracksAtIndexes(const MVIndexSet& rows, int64_t playlistIndex, int64_t dropRow) override;

    // ---- The selection fade and track activation: every code-driven selection of a row goes
    // through one fade; a row activated by a single click plays 0.1 s after its fade began ----
    void setSelectionRowOperations(std::shared_ptr<MVMainWindowSelectionRowOperations> operations)
    {
        m_selectionRowOperations = std::move(operations);
    }
    // Runs `block` after `seconds` on the main queue (the next turn for 0); tests step it.
    using SelectionStepScheduler = std::function<void(double seconds, std::function<void()> block)>;
    void setSelectionStepScheduler(SelectionStepScheduler scheduler)
    {
        m_selectionStepScheduler = std::move(scheduler);
    }
    void performProgrammaticSelectionFade(QTableView* table, int64_t row, std::function<void()> selectionBlock,
        double leadInDelay = 0, std::function<void()> afterKickoff = nullptr);
    void prepareSelectionFadeForTableView(QTableView* table, int64_t row);
    void animateSelectionFadeForTableView(QTableView* table, int64_t row);
    void animateSelectionRevealForTableView(QTableView* table, int64_t row);
    void refreshVisibleSelectionAppearance(QTableView* table);
    // A single click (or the single-click preference) plays the row after its selection fades in.
    void handleTrackRowPrimaryActivationRequestForRow(int64_t row);
    // A double click has selected the row already: it plays at once.
    void handleTrackRowSecondaryActivationRequestForRow(int64_t row);
    // Selects the playlist (keeping the other selected ones) and the track, with the fade.
    void revealTrackAtIndex(int64_t trackIndex, int64_t playlistIndex);
    // Scrolls the track table to show the visible row (nothing without a table or such a row).
    void scrollTrackRowIntoView(int64_t row);

signals:
    // A row asked to play (a double click, the click that ends the selection fade): the track at
    // a manual index of the playlist, to load and start.
    void trackPlayRequested(int64_t trackIndex, int64_t playlistIndex);
    // The track table's selection changed from the table, outside a change of the playlists
    // (whose one refresh shows it) and before termination: what shows the selected track (the
    // analysis row, the status line) follows; nothing else in the window depends on it.
    void trackSelectionPresentationChanged();
    // After each pass that asked the column layout to fit the columns to the table's width
    // (during a divider drag the layout leaves them as dragged).
    void trackColumnsRefitted();
    // The sidebar activates the playlist (see MVMainWindowSidebarPresenter), or reloads its rows.
    void playlistActivationRequested(int64_t index, bool preserving, int64_t presentedBefore);
    void playlistSidebarReloadRequested();

private:
    // The presenter's own steps.
    // The table's click and double-click actions (which one plays follows the stored preference;
    // clicks in the notes column never play).
    void performTrackTablePrimaryAction();
    void performTrackTableDoubleAction();
    void playTrackRowInSelectedPlaylistWithSelectionAnimationAtIndex(int64_t row);

    // The table presenter's host.
    MVListSelectionCoordinator* presenterSelectionCoordinator(const QTableView* table) override;
    std::optional<MVTableListSelectionUpdate> presenterSelectionUpdate(
        const QTableView* table, int64_t fallbackActiveRow, const MVIndexSet& previousRows) override;
    bool presenterIsApplyingTableSelection() const override;
    int64_t presenterCurrentTrackIndex() const override { return m_selection.currentTrackIndex(); }
    void presenterActivatePlaylist(int64_t index, bool preserving, int64_t presentedBefore) override
    {
        emit playlistActivationRequested(index, preserving, presentedBefore);
    }
    void presenterApplyActivatedPlaylistSelectionUpdate(const MVTableListSelectionUpdate& update) override
    {
        m_selection.applyActivatedPlaylistSelectionUpdate(update);
    }
    void presenterApplyResolvedTrackSelectionUpdate(
        const MVTableListSelectionUpdate& update, int64_t manualTrackIndex, int64_t playlistIndex) override
    {
        m_selection.applyResolvedTrackSelectionUpdate(update, manualTrackIndex, playlistIndex);
    }
    void presenterClearTrackSelection(int64_t playlistIndex) override
    {
        m_selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(playlistIndex);
    }
    void presenterReloadTrackTableAndRefresh() override;
    void presenterRefreshInterface() override;
    void presenterRefreshVisibleSelectionAppearance(QTableView* table) override;
    void presenterAnimateSelectionReveal(QTableView* table, int64_t row) override
    {
        animateSelectionRevealForTableView(table, row);
    }
    void presenterAnimateSelectionFadeForRows(QTableView* table, const MVIndexSet& rows) override;
    void presenterReloadItems(const std::vector<MVPlaylistItemPtr>& items) override;
    bool presenterTrackTableShowsNotesColumn() const override;
    void presenterPerformOnNextTurn(std::function<void()> block) override;

    // The drag coordinator's host.
    QTableView* dragHostPlaylistTable() const override { return m_playlistSidebarTable; }
    QTableView* dragHostTrackTable() const override { return m_trackTable; }
    MVPlaylistWorkingSet& dragHostWorkingSet() override { return m_workingSet; }
    MVListSelectionCoordinator* dragHostSelectionCoordinator(QTableView* table) override;
    bool importCopiedTrackItemsToManagedPlaylist(
        const std::vector<MVPlaylistItemPtr>& items, const MVPlaylistPtr& playlist, int64_t playlistIndex) override
    {
        return playlist && m_host.trackListImportCopiedTrackItems(items, playlistIndex);
    }
    void dragHostReloadPlaylistSidebar() override { emit playlistSidebarReloadRequested(); }
    void dragHostReloadTrackTable() override { reloadTrackTable(); }
    void dragHostRefreshSelections() override { m_selection.refreshSelections(); }
    void dragHostRefreshInterface() override { m_host.trackListRefreshInterface(true); }
    void dragHostDropIndicatorChanged(QTableView* table) override;
    void dragHostSetRowHiddenDuringDrag(QTableView* table, int64_t row, bool hidden) override;
    void dragHostRestoreSelectionPresentation(QTableView* table, int64_t row) override;

    MVListSelectionCoordinator& mv_selectionCoordinatorForTable(const QTableView* table) const;

    MVMainWindowTrackListPresenterHost& m_host;
    const MVWindowTermination& m_termination;
    MVPlaylistWorkingSet& m_workingSet;
    MVPlaybackSession& m_playbackSession;
    // The drags' moves are the playlist commands'.
    MVPlaylistCommands& m_commands;
    MVMainWindowListCoordinator& m_listCoordinator;
    MVTrackListSelection& m_selection;
    // Shared with the model, the analysis and the search, which hold it as long as they need it.
    std::shared_ptr<MVTrackResolvedFileCache> m_trackFiles;
    QPointer<MVTrackTableModel> m_trackTableModel;
    QPointer<MVLibraryPanel> m_libraryPanel;
    QPointer<QTableView> m_trackTable;
    // The sidebar's table, handed in once the sidebar has built it.
    QPointer<QTableView> m_playlistSidebarTable;
    QPointer<MVTrackColumnLayout> m_trackColumnLayout;
    QPointer<MVTrackColumnHeaderView> m_trackColumnHeader;
    QPointer<MVTrackListTransition> m_trackListTransition;
    QPointer<MVTrackTablePresenter> m_tablePresenter;
    std::unique_ptr<MVTableListDragCoordinator> m_listDragCoordinator;
    QPointer<MVTableListDropSupport> m_listDropSupport;
    std::shared_ptr<MVMainWindowSelectionRowOperations> m_selectionRowOperations;
    SelectionStepScheduler m_selectionStepScheduler;
    MVPlaylistChangeSubscription m_playingObservation;
};
