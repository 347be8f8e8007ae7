// The main window's track search: the search controller and its hooks into the window, the
// search row at the top of the playlist sidebar, and the focus command.

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <functional>

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowPanelTexts.h"
#include "app/MVMainWindowTrackSearchController.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

namespace {

// Keeps the search row first in the sidebar's column, whenever the sidebar's layout is (re)made.
class MVSidebarSearchRowPlacement : public QObject {
public:
    MVSidebarSearchRowPlacement(QWidget* host, QWidget* row)
        : QObject(host)
        , m_host(host)
        , m_row(row)
    {
        host->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_host && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded)) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        auto* column = m_host ? qobject_cast<QBoxLayout*>(m_host->layout()) : nullptr;
        if (column == nullptr || !m_row || column->indexOf(m_row) == 0) {
            return;
        }
        column->removeWidget(m_row);
        column->insertWidget(0, m_row);
        m_row->show();
    }

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_row;
};

// Window moves and resizes place an open results overlay again.
class MVTrackSearchWindowGeometryObserver : public QObject {
public:
    MVTrackSearchWindowGeometryObserver(QWidget* window, std::function<void()> changed)
        : QObject(window)
        , m_changed(std::move(changed))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            m_changed();
        }
        return false;
    }

private:
    std::function<void()> m_changed;
};

} // namespace

MVMainWindowTrackSearchController& MVMainWindowController::trackSearchController()
{
    if (m_trackSearch) {
        return *m_trackSearch;
    }
    MVTrackSearchHostHooks hooks;
    hooks.window = [this]() -> QWidget* { return window(); };
    hooks.playlists = [this]() -> const std::vector<MVPlaylistPtr>& { return m_playlists; };
    hooks.preparingForTermination = [this] { return m_preparingForTermination; };
    hooks.hasCompletedFullInterfaceAssembly = [this] { return m_hasCompletedFullInterfaceAssembly; };
    hooks.hasPresentedMainWindow = [this] { return m_hasPresentedMainWindow; };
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
    hooks.resolvedFileURL = [this](const MVPlaylistItemPtr& item) { return trackFiles().fileURLForItem(item); };
    hooks.loadTrack = [this](int64_t track, int64_t playlist, std::function<void(bool, const std::string&)> done) {
        loadTrackAtIndexAsync(track, playlist, true, false, [done](bool ok, const std::optional<MVError>& error) {
            done(ok, error ? error->localizedDescription : std::string());
        });
    };
    hooks.revealTrack = [this](int64_t track, int64_t playlist) { revealTrackAtIndex(track, playlist); };
    hooks.playTrack = [this](int64_t track, int64_t playlist) { playTrackAtIndex(track, playlist, true); };
    hooks.showError = [this](const std::string& message) { showError(message); };
    hooks.initialFocusCandidates = [this] {
        return std::vector<QWidget*>{playlistSidebarTable(), trackTable(),
            m_chrome ? static_cast<QWidget*>(m_chrome->chromeHostingView()) : nullptr};
    };
    m_trackSearch = std::make_unique<MVMainWindowTrackSearchController>(std::move(hooks));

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

void MVMainWindowController::configureSidebarPanelShell(QWidget* contentView)
{
    MVInstallMainWindowPanelTextRefresh(*this);
    MVMainWindowTrackSearchController& search = trackSearchController();
    search.ensureTrackSearchInterfaceConfigured();
    QWidget* row = search.state()->trackSearchContainerView;
    if (contentView == nullptr || row == nullptr || row->parentWidget() == contentView) {
        return;
    }
    row->setParent(contentView);
    new MVSidebarSearchRowPlacement(contentView, row);
    QPointer<MVMainWindowController> weak(this);
    new MVTrackSearchWindowGeometryObserver(contentView->window(), [weak] {
        if (!weak || weak->m_preparingForTermination || !weak->m_trackSearch) {
            return;
        }
        const auto& state = weak->m_trackSearch->state();
        if (state->trackSearchResultsContainerView && state->trackSearchResultsContainerView->isVisible()) {
            weak->m_trackSearch->updateTrackSearchResultsPresentation();
        }
    });
}

void MVMainWindowController::invalidateTrackSearchIndex()
{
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
    if (m_trackSearch) {
        m_trackSearch->tearDown();
    }
}

void MVMainWindowController::ensureTrackSearchInterfaceConfigured()
{
    trackSearchController().ensureTrackSearchInterfaceConfigured();
}
