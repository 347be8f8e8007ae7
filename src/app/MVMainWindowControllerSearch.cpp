// The main window's track search: the search controller and its hooks into the window, and
// the focus command. The search row itself sits in the sidebar panel
// (MVMainWindowControllerInterfacePanels.cpp).

#include <QPointer>
#include <functional>

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowTrackSearchController.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

// Builds the search controller on first use and returns the same one from then on. The hooks hold
// a plain pointer to this window controller, which owns the search controller through
// m_trackSearch. They read the window's state when called, not when they are built.
MVMainWindowTrackSearchController& MVMainWindowController::trackSearchController()
{
    if (m_trackSearch) {
        return *m_trackSearch;
    }
    MVTrackSearchHostHooks hooks;
    hooks.window = [this]() -> QWidget* { return window(); };
    // The return type is spelled out so that the hook hands over the live list; a deduced type
    // would copy the whole vector on each call.
    hooks.playlists = [this]() -> const std::vector<MVPlaylistPtr>& { return m_playlists; };
    hooks.preparingForTermination = [this] { return m_preparingForTermination; };
    hooks.hasCompletedFullInterfaceAssembly = [this] { return m_hasCompletedFullInterfaceAssembly; };
    hooks.hasPresentedMainWindow = [this] { return m_hasPresentedMainWindow; };
    // The background view is preferred and the hosting view is the fallback. Without the chrome
    // there is no host, and the result is null.
    hooks.overlayHostView = [this]() -> QWidget* {
        if (!m_chrome) {
            return nullptr;
        }
        if (QWidget* background = m_chrome->chromeBackgroundView()) {
            return background;
        }
        return m_chrome->chromeHostingView();
    };
    hooks.overlayRelativeView = [this]() -> QWidget* { return m_chrome ? m_chrome->chromeContentView() : nullptr; };
    hooks.indexOfPlaylistWithIdentifier
        = [this](const std::string& identifier) { return indexOfPlaylistWithIdentifier(identifier); };
    hooks.playlistAtIndex = [this](int64_t index) { return playlistAtIndex(index); };
    hooks.resolvedFileURL
        = [this](const MVPlaylistItemPtr& item) { return m_trackList->trackFiles().fileURLForItem(item); };
    // Turns the optional error into plain text: the message is empty if no error came with the
    // result, so success has to be read from the flag.
    hooks.loadTrack = [this](int64_t track, int64_t playlist, std::function<void(bool, const std::string&)> done) {
        loadTrackAtIndexAsync(track, playlist, true, false, [done](bool ok, const std::optional<MVError>& error) {
            done(ok, error ? error->localizedDescription : std::string());
        });
    };
    hooks.revealTrack = [this](int64_t track, int64_t playlist) { m_trackList->revealTrackAtIndex(track, playlist); };
    hooks.playTrack = [this](int64_t track, int64_t playlist) { playTrackAtIndex(track, playlist, true); };
    hooks.showError = [this](const std::string& message) { showError(message); };
    // Listed in order: sidebar, track table, hosting view. The last entry is null while there is
    // no chrome.
    hooks.initialFocusCandidates = [this] {
        return std::vector<QWidget*>{playlistSidebarTable(), trackTable(),
            m_chrome ? static_cast<QWidget*>(m_chrome->chromeHostingView()) : nullptr};
    };
    m_trackSearch = std::make_unique<MVMainWindowTrackSearchController>(std::move(hooks));

    // The command hooks use a weak pointer, unlike the hooks above, so they do nothing once the
    // window controller is gone. They are installed here, together with the search controller, and
    // so not before its first use.
    QPointer<MVMainWindowController> weak(this);
    commandHooks().focusTrackSearchField = [weak] {
        if (weak) {
            weak->focusTrackSearchFieldFromShortcut();
        }
    };
    commandHooks().hasTrackSearchField
        = [weak] { return weak && weak->trackSearchController().canFocusTrackSearchField(); };
    return *m_trackSearch;
}

void MVMainWindowController::invalidateTrackSearchIndex()
{
    // Going through the accessor creates the search controller if there is none yet; the other
    // forwarding calls below do the same, except the teardown.
    trackSearchController().invalidateTrackSearchIndex();
}

void MVMainWindowController::scheduleTrackSearchIndexBuildIfNeeded()
{
    trackSearchController().scheduleTrackSearchIndexBuildIfNeeded();
}

void MVMainWindowController::focusTrackSearchFieldFromShortcut()
{
    trackSearchController().focusTrackSearchFieldFromShortcut();
}

void MVMainWindowController::tearDownTrackSearch()
{
    // The member is tested directly, because the accessor would build a search controller just to
    // tear it down. The object stays in m_trackSearch afterwards.
    if (m_trackSearch) {
        m_trackSearch->tearDown();
    }
}

void MVMainWindowController::ensureTrackSearchInterfaceConfigured()
{
    trackSearchController().ensureTrackSearchInterfaceConfigured();
}
