// The main window's track search: the search controller and its wiring, which answers what the
// search asks of the window. The search row itself sits in the sidebar panel
// (MVMainWindowControllerInterfacePanels.cpp).

#include <functional>

#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "library/MVPlaylist.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

// Answers what the search asks by reading the controller's members at each call rather than
// keeping copies, so a reply reflects the playlists, chrome and flags of that moment. It holds a
// plain reference to the controller, which must outlive it.
struct MVMainWindowController::Parts::TrackSearchWiring final : Wiring, MVMainWindowTrackSearchHost {
    explicit TrackSearchWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    QWidget* trackSearchWindow() const override { return m_controller.window(); }
    // This is a reference to the controller's own vector, so later changes to the playlists show
    // through it, and an iterator kept across such a change may no longer be valid.
    const std::vector<MVPlaylistPtr>& trackSearchPlaylists() const override { return m_controller.m_playlists; }
    bool trackSearchHasCompletedFullInterfaceAssembly() const override
    {
        return m_controller.m_hasCompletedFullInterfaceAssembly;
    }
    bool trackSearchHasPresentedMainWindow() const override { return m_controller.m_hasPresentedMainWindow; }
    QWidget* trackSearchOverlayHostView() const override
    {
        const MVMainWindowChrome* chrome = m_controller.m_chrome.get();
        if (!chrome) {
            return nullptr;
        }
        // The background view is preferred and the hosting view stands in when there is none.
        // Without chrome the answer was already null, so a caller must allow for that.
        if (QWidget* background = chrome->chromeBackgroundView()) {
            return background;
        }
        return chrome->chromeHostingView();
    }
    QWidget* trackSearchOverlayRelativeView() const override
    {
        return m_controller.m_chrome ? m_controller.m_chrome->chromeContentView() : nullptr;
    }
    int64_t trackSearchIndexOfPlaylistWithIdentifier(const std::string& identifier) const override
    {
        return m_controller.m_workingSet.indexOfPlaylistWithIdentifier(identifier);
    }
    MVPlaylistPtr trackSearchPlaylistAtIndex(int64_t index) const override
    {
        return m_controller.m_workingSet.playlistAtIndex(index);
    }
    std::optional<MVURL> trackSearchResolvedFileURL(const MVPlaylistItemPtr& item) override
    {
        return m_controller.m_parts->trackList->trackFiles().fileURLForItem(item);
    }
    void trackSearchLoadTrack(
        int64_t track, int64_t playlist, std::function<void(bool ok, const std::string& error)> completion) override
    {
        // The load reports an optional error while the search takes a plain string, so a missing
        // error becomes empty text. A failure without an error arrives as (false, ""): success has
        // to be read from ok, not from the text.
        m_controller.m_parts->playback->loadTrackAtIndexAsync(track, playlist, true, false,
            [completion = std::move(completion)](bool ok, const std::optional<MVError>& error) {
                completion(ok, error ? error->localizedDescription : std::string());
            });
    }
    void trackSearchRevealTrack(int64_t track, int64_t playlist) override
    {
        m_controller.m_parts->trackList->revealTrackAtIndex(track, playlist);
    }
    void trackSearchPlayTrack(int64_t track, int64_t playlist) override
    {
        m_controller.m_parts->playback->playTrackAtIndex(track, playlist, true);
    }
    void trackSearchShowError(const std::string& message) override { m_controller.showError(message); }
    std::vector<QWidget*> trackSearchInitialFocusCandidates() const override
    {
        const MVMainWindowChrome* chrome = m_controller.m_chrome.get();
        // The order is sidebar table, track table, hosting view. The last entry is null while
        // there is no chrome, so entries need a check before use.
        return {m_controller.m_parts->sidebar->playlistSidebarTable(), m_controller.m_parts->trackList->trackTable(),
            chrome ? static_cast<QWidget*>(chrome->chromeHostingView()) : nullptr};
    }

    MVMainWindowController& m_controller;
};

MVMainWindowTrackSearchController& MVMainWindowController::trackSearchController()
{
    // The search controller is made on the first call and the same one is returned afterwards.
    if (m_parts->trackSearch) {
        return *m_parts->trackSearch;
    }
    m_parts->trackSearch = std::make_unique<MVMainWindowTrackSearchController>(
        m_parts->addWiring(std::make_unique<Parts::TrackSearchWiring>(*this)), m_termination);

    // Declared after the command presenter, so gone before it: the destructor takes it back.
    m_parts->commands->setTrackSearchCommands(m_parts->trackSearch.get());
    return *m_parts->trackSearch;
}

void MVMainWindowController::tearDownTrackSearch()
{
    // Tests the pointer instead of calling trackSearchController(), which would build a search
    // during shutdown merely to take it down.
    if (m_parts->trackSearch) {
        m_parts->trackSearch->tearDown();
    }
}

void MVMainWindowController::ensureTrackSearchInterfaceConfigured()
{
    trackSearchController().ensureTrackSearchInterfaceConfigured();
}
