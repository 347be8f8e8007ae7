// The track list presenter's wiring (MVMainWindowTrackListPresenter: the table over the working
// set, its cells, sort, cross-fade, selection fade and drags) and the making of the list
// coordinator (MVMainWindowListCoordinator): the track list changes the selections through the
// selection presenter itself, its selection redraws what shows the selected track through the
// transport presenter (MVMainWindowControllerTransport.cpp), and the sidebar carries out the
// coordinator's activations.

#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "ui/controls/MVInterfaceClock.h"
#include <QMenu>
#include <QTableView>

struct MVMainWindowController::Parts::TrackListWiring final : Wiring, MVMainWindowTrackListPresenterHost {
    explicit TrackListWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool trackListWindowWasPresented() const override { return m_controller.m_hasPresentedMainWindow; }
    bool trackListHidesDeferredContentForReveal() const override
    {
        return m_controller.m_pendingInitialDeferredContentRevealAnimation && m_controller.m_hasPresentedMainWindow;
    }
    std::shared_ptr<MVInterfaceClock> trackListInterfaceClock() const override { return m_controller.m_interfaceClock; }
    // The context menu presenter rebuilds the lists' menus each time they open.
    QMenu* trackListTrackContextMenu() override { return m_controller.contextMenuPresenter().trackContextMenu(); }
    QMenu* trackListPlaylistContextMenu() override { return m_controller.contextMenuPresenter().playlistContextMenu(); }

    void trackListRefreshInterface(bool expensive) override
    {
        if (expensive) {
            m_controller.refreshInterface();
        } else {
            m_controller.refreshInterfaceAllowExpensivePresentationUpdates(false);
        }
    }
    bool trackListImportCopiedTrackItems(const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex) override
    {
        MVMainWindowAudioIntakePresenter* intake = m_controller.m_parts->audioIntake.get();
        MVMainWindowLibraryIntake* library = intake ? intake->libraryIntake() : nullptr;
        return library && library->managedCommands().importCopiedTrackItems(items, playlistIndex);
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureListCoordinator()
{
    m_parts->listCoordinator = std::make_unique<MVMainWindowListCoordinator>(m_workingSet);
}

void MVMainWindowController::mv_configureTrackListPresenter()
{
    m_parts->trackList = std::make_unique<MVMainWindowTrackListPresenter>(
        m_parts->addWiring(std::make_unique<Parts::TrackListWiring>(*this)), m_termination, m_workingSet,
        m_playbackSession, m_core->playlistCommands(), *m_parts->listCoordinator, *m_parts->selection);
    // The track list reaches the sidebar directly: its table, its activations and reloads.
    MVMainWindowTrackListPresenter* trackList = m_parts->trackList.get();
    MVMainWindowSidebarPresenter* sidebar = m_parts->sidebar.get();
    using Sidebar = MVMainWindowSidebarPresenter;
    trackList->setPlaylistSidebarTable(sidebar->playlistSidebarTable());
    connect(sidebar, &Sidebar::playlistSidebarTableDidChange, trackList,
        &MVMainWindowTrackListPresenter::setPlaylistSidebarTable);
    connect(trackList, &MVMainWindowTrackListPresenter::playlistActivationRequested, sidebar,
        qOverload<int64_t, bool, int64_t>(&Sidebar::activatePlaylistAtIndex));
    connect(trackList, &MVMainWindowTrackListPresenter::playlistSidebarReloadRequested, sidebar,
        &Sidebar::reloadPlaylistSidebar);
}
