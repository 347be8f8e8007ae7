// The main window's track search: the search controller, what the window answers as its host,
// and the focus command. The search row itself sits in the sidebar panel
// (MVMainWindowControllerInterfacePanels.cpp).

#include <functional>

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowTrackSearchController.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

// Gives the track search its controller and answers what that controller asks of the window. The
// controller is made on first use and kept, so the index, scheduling and interface calls may come
// in any order and each can be the one that creates it. On creation it is also handed to the
// command presenter, which must therefore exist by then. The host methods below only look things
// up or pass a load on to the playback presenter.
MVMainWindowTrackSearchController& MVMainWindowController::trackSearchController()
{
    if (m_trackSearch) {
        return *m_trackSearch;
    }
    m_trackSearch
        = std::make_unique<MVMainWindowTrackSearchController>(static_cast<MVMainWindowTrackSearchHost&>(*this));

    // Declared after the command presenter, so gone before it: the destructor takes it back.
    m_commands->setTrackSearchCommands(m_trackSearch.get());
    return *m_trackSearch;
}

void MVMainWindowController::invalidateTrackSearchIndex()
{
    trackSearchController().invalidateTrackSearchIndex();
}

void MVMainWindowController::scheduleTrackSearchIndexBuildIfNeeded()
{
    trackSearchController().scheduleTrackSearchIndexBuildIfNeeded();
}

// Tests the pointer itself instead of calling trackSearchController(), which would build a new
// search during shutdown just to tear it down.
void MVMainWindowController::tearDownTrackSearch()
{
    if (m_trackSearch) {
        m_trackSearch->tearDown();
    }
}

void MVMainWindowController::ensureTrackSearchInterfaceConfigured()
{
    trackSearchController().ensureTrackSearchInterfaceConfigured();
}

// ---- The search's host ----

QWidget* MVMainWindowController::trackSearchWindow() const
{
    return window();
}

// Prefers the chrome's background view and falls back to its hosting view; without a chrome the
// answer is null.
QWidget* MVMainWindowController::trackSearchOverlayHostView() const
{
    if (!m_chrome) {
        return nullptr;
    }
    if (QWidget* background = m_chrome->chromeBackgroundView()) {
        return background;
    }
    return m_chrome->chromeHostingView();
}

QWidget* MVMainWindowController::trackSearchOverlayRelativeView() const
{
    return m_chrome ? m_chrome->chromeContentView() : nullptr;
}

std::optional<MVURL> MVMainWindowController::trackSearchResolvedFileURL(const MVPlaylistItemPtr& item)
{
    return m_trackList->trackFiles().fileURLForItem(item);
}

void MVMainWindowController::trackSearchLoadTrack(
    int64_t track, int64_t playlist, std::function<void(bool ok, const std::string& error)> completion)
{
    // The completion is called without a test for an empty function, so callers must pass one. A
    // missing error arrives there as an empty string.
    m_playback->loadTrackAtIndexAsync(track, playlist, true, false,
        [completion = std::move(completion)](bool ok, const std::optional<MVError>& error) {
            completion(ok, error ? error->localizedDescription : std::string());
        });
}

// Entries can be null, the last one whenever there is no chrome, so each must be checked before
// use.
std::vector<QWidget*> MVMainWindowController::trackSearchInitialFocusCandidates() const
{
    return {playlistSidebarTable(), trackTable(),
        m_chrome ? static_cast<QWidget*>(m_chrome->chromeHostingView()) : nullptr};
}
