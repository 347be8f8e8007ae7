#pragma once

// The playlist sidebar of the main window: its panel (header, action buttons, the list of
// playlists), the list's model over the working set, its width, its selection colours, the
// start-up fade of the Temporary playlist's row and the activation of a playlist (which
// playlists are selected; the track list presents them through the host). The model follows
// the working set's changes itself; selections go through the list coordinator, which the
// sidebar shares with the track list, and the working set's selected playlist follows them.
// The buttons' commands are the window's: the presenter asks for them through its signals. GUI
// thread only; the host, the termination, the working set and the list coordinator outlive it.

#include <QObject>
#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "platform/MVIndexSet.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"

class QMenu;
class MVInitialPlaylistSelectionAnimation;
class MVInterfaceClock;
class MVMainWindowListCoordinator;
class MVMainWindowTrackSearchState;
class MVPlaylistWorkingSet;
class MVWheelSmoothScrollView;
class MVWindowTermination;

// The sidebar name column and the table width for a clip view of the given width: the whole
// points of it, the column at least 160.
struct MVSidebarColumnWidths {
    double column = 0;
    double table = 0;
};
MVSidebarColumnWidths MVPlaylistSidebarColumnWidthsForAvailableWidth(double available);

class MVMainWindowSidebarPresenterHost {
public:
    virtual ~MVMainWindowSidebarPresenterHost() = default;
    // Whether the lists start invisible for the first presentation's fade.
    virtual bool sidebarPresenterHidesDeferredContentForReveal() const = 0;
    virtual QWidget* sidebarPresenterWindow() const = 0;
    // The clock of the interface's fades.
    virtual std::shared_ptr<MVInterfaceClock> sidebarPresenterInterfaceClock() const = 0;
    virtual void sidebarPresenterSetHoverHelpText(QWidget* view, const std::optional<std::string>& text) = 0;
    // The list's context menu, made anew each time it opens; null for none.
    virtual QMenu* sidebarPresenterContextMenu() = 0;
    // The window's selection fades of a list's rows.
    virtual void sidebarPresenterPrepareSelectionFade(QTableView* table, int64_t row) = 0;
    virtual void sidebarPresenterAnimateSelectionFade(QTableView* table, int64_t row) = 0;
    virtual void sidebarPresenterRefreshVisibleSelectionAppearance(QTableView* table) = 0;
    // Lays the window out and fits both lists (before the start-up fade looks for its row).
    virtual void sidebarPresenterLayoutListsForSelectionAnimation() = 0;
    // Makes `selection` the playlists' selection with `activeIndex` active and has the track list
    // present the active playlist with its remembered track.
    virtual void sidebarPresenterPresentPlaylistSelection(const MVIndexSet& selection, int64_t activeIndex) = 0;
    // Runs the block behind the track list's cross-fade (at once when there is none).
    virtual void sidebarPresenterPerformTrackListTransition(const std::function<void()>& block) = 0;
};

class MVMainWindowSidebarPresenter : public QObject {
    Q_OBJECT

public:
    // Makes the list's model at once; the panel comes with `configureSidebarPanelShell`.
    MVMainWindowSidebarPresenter(MVMainWindowSidebarPresenterHost& host, const MVWindowTermination& termination,
        MVPlaylistWorkingSet& workingSet, MVMainWindowListCoordinator& listCoordinator, QObject* parent = nullptr);
    ~MVMainWindowSidebarPresenter() override;

    // Builds the panel's shell (header, buttons, search row) into the content view once;
    // nothing without a content view or once built.
    void configureSidebarPanelShell(QWidget* contentView, std::shared_ptr<MVMainWindowTrackSearchState> searchState);
    // The list itself, built once at the first presentation (the shell first).
    void configurePlaylistSidebarList();

    // The panel (null until its shell is built), its list and the list's scroll view (null
    // until the list is built), the model (made with the presenter) and the action buttons.
    MVSidebarPanel* sidebarPanel() const { return m_sidebarPanel; }
    QTableView* playlistSidebarTable() const { return m_sidebarTable; }
    MVWheelSmoothScrollView* playlistSidebarScrollView() const;
    MVPlaylistSidebarModel* playlistSidebarModel() const { return m_sidebarModel; }
    MVMainWindowSidebarPanelViews& sidebarPanelViews() { return m_sidebarPanelViews; }

    // The rows again (a selection put ahead of them goes in), and the column fitted.
    void reloadPlaylistSidebar();
    // The name column fills the list's visible width (at least 160).
    void updatePlaylistSidebarColumnWidth();
    // The list's highlight in the accent, also when the list is not focused.
    void applyAccentToSelectionColours();
    // New needs no operation of the managed library under way; rename and delete one saved
    // playlist selected; adding tracks one playlist selected.
    void updateActionButtonsEnabled(bool idle, bool oneEditablePlaylistSelected, bool onePlaylistSelected);

    // Activation: the playlist becomes the selected one (the sidebar's other selected rows kept
    // when asked) and the track list presents it; a switch from another presented playlist
    // runs behind the track list's cross-fade. Nothing for an index outside the playlists.
    void selectPlaylistAtIndex(int64_t index);
    void activatePlaylistAtIndex(int64_t index, bool preservingSidebarSelection);
    void activatePlaylistAtIndex(
        int64_t index, bool preservingSidebarSelection, int64_t presentedPlaylistIndexBeforeUpdate);

    // The start-up fade of the Temporary playlist's row: prepared while the first window is
    // completed, attempted 0.08 s later on the interface clock and retried until the row is on
    // screen, at most 25 times.
    void prepareInitialTemporaryPlaylistSelectionAnimationIfNeeded();
    const MVInitialPlaylistSelectionAnimation* initialPlaylistSelectionAnimation() const;
    bool shouldHoldInitialTemporaryPlaylistSelectionInPreparedStateForRow(int64_t row) const;
    // Until the start-up fade has run or was dropped.
    bool pendingInitialTemporaryPlaylistSelectionAnimation() const
    {
        return m_pendingInitialTemporaryPlaylistSelectionAnimation;
    }
    // The Temporary playlist at `index` is the selected playlist and its row is drawn selected
    // in the shown window.
    bool isTemporaryPlaylistVisiblySelectedAtIndex(int64_t index) const;
    // Whether appending to the Temporary playlist fades its sidebar selection in: mode 1 always,
    // else only when it is not visibly selected and no start-up fade holds its row.
    bool shouldAnimateTemporaryPlaylistSelectionAtIndex(int64_t index, int64_t mode) const;

signals:
    // The header's buttons, for whoever does the command.
    void createPlaylistRequested();
    void renamePlaylistRequested();
    void deletePlaylistRequested();
    void addTracksRequested();
    // After each pass that fitted the name column to the list's width (moved or not).
    void playlistSidebarColumnRefitted();
    // The sidebar's table was built (or replaced).
    void playlistSidebarTableDidChange(QTableView* table);

private:
    struct InitialSelection;
    class InitialSelectionHooks;

    MVMainWindowSidebarPresenterHost& m_host;
    const MVWindowTermination& m_termination;
    MVPlaylistWorkingSet& m_workingSet;
    MVMainWindowListCoordinator& m_listCoordinator;
    QPointer<MVSidebarPanel> m_sidebarPanel;
    QPointer<QTableView> m_sidebarTable;
    QPointer<MVPlaylistSidebarModel> m_sidebarModel;
    MVMainWindowSidebarPanelViews m_sidebarPanelViews;
    bool m_pendingInitialTemporaryPlaylistSelectionAnimation = true;
    std::shared_ptr<InitialSelection> m_initialSelection;
};
