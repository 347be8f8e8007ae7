// The sidebar presenter's host and what joins the two lists once both panels are built (the
// drags' operations and source guards; the panels are their presenters',
// MVMainWindowSidebarPresenter and MVMainWindowTrackListPresenter). Also the search row's
// window observer and the start-up warm-up of the text input for its field.

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <functional>

#include "app/mainwindow/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowPanelTexts.h"
#include "app/mainwindow/MVMainWindowTrackSearchController.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace {

// The warm-up field is an 8 by 8 square at (-4000, -4000) in the content view, so both axes span
// -4000 to -3992. That lies outside the view's own area, and the field can be shown and focused
// without appearing.
constexpr int kWarmupFieldOrigin = -4000;
constexpr int kWarmupFieldSide = 8;
constexpr double kWarmupFieldFontSize = 12.5;
// The field lives this long before the delayed block deletes it and passes the focus on.
constexpr double kWarmupSeconds = 0.18;

// Window moves and resizes place an open results overlay again.
class MVTrackSearchWindowGeometryObserver : public QObject {
public:
    // The window is both the parent and the watched object, so the observer goes away with it and
    // needs no other owner. The callback may outlive what it refers to and has to check that
    // itself.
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
        // The event is never consumed: the window still handles its own move or resize after the
        // callback.
        return false;
    }

private:
    std::function<void()> m_changed;
};

// The guard must see a drag before the drop support takes it: the filter installed last runs
// first.
void moveGuardInFront(MVInternalDragSourceGuard* guard, QAbstractItemView* list)
{
    if (guard != nullptr && list != nullptr) {
        // Drag events reach an item view through its viewport, so the filter sits there and not on
        // the list. Taking it out and installing it again puts it ahead of filters added in
        // between, and repeated calls still leave one entry.
        list->viewport()->removeEventFilter(guard);
        list->viewport()->installEventFilter(guard);
    }
}

} // namespace

// The search interface is set up first because the panel is built with its state. That step runs
// on each call, while the panel and the window observer are made once.
void MVMainWindowController::configureSidebarPanelShell(QWidget* contentView)
{
    MVMainWindowTrackSearchController& search = trackSearchController();
    search.ensureTrackSearchInterfaceConfigured();
    // Going on with an existing panel would add another observer to the window at each call.
    if (contentView == nullptr || m_sidebar->sidebarPanel()) {
        return;
    }
    m_sidebar->configureSidebarPanelShell(contentView, search.state());
    QPointer<MVMainWindowController> weak(this);
    // The content view must already sit in its window here, since window() returns the topmost
    // widget at this moment. The observer belongs to that window, so it holds the controller
    // weakly and does nothing once termination has begun.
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

// Both panels and both tables must exist, because each side is configured with the other. If one
// is missing, nothing is changed.
void MVMainWindowController::mv_configureListsAfterPanelAssembly()
{
    MVSidebarPanel* sidebarPanel = m_sidebar->sidebarPanel();
    MVLibraryPanel* libraryPanel = m_trackList->libraryPanel();
    if (sidebarPanel == nullptr || libraryPanel == nullptr) {
        return;
    }
    auto* sidebar = sidebarPanel->views().playlistSidebarTableView.data();
    auto* tracks = libraryPanel->views().trackTableView.data();
    if (sidebar == nullptr || tracks == nullptr) {
        return;
    }
    // Playlists move inside the program and go nowhere else; tracks copy or move inside and
    // only copy to other programs.
    sidebar->setManualDragLocalOperationMask(Qt::MoveAction);
    sidebar->setManualDragNonlocalOperationMask(Qt::IgnoreAction);
    tracks->setManualDragLocalOperationMask(Qt::CopyAction | Qt::MoveAction);
    tracks->setManualDragNonlocalOperationMask(Qt::CopyAction);
    // Tracks dropped on playlists and rows moved within a list come from our two lists only.
    MVInternalDragSourceGuard* sidebarGuard = sidebarPanel->views().dropGuard;
    MVInternalDragSourceGuard* trackGuard = libraryPanel->views().dropGuard;
    // Each guard is given the opposite list as a source: the sidebar's accepts drags from the
    // tracks, the track list's accepts drags from the sidebar. The guards are checked one by one,
    // so a missing one does not keep the other from being set up.
    if (sidebarGuard != nullptr) {
        sidebarGuard->addAcceptedSource(tracks);
    }
    if (trackGuard != nullptr) {
        trackGuard->addAcceptedSource(sidebar);
    }
    // This has to follow the installation of the drop support's filters; a filter added to a
    // viewport later would run before the guard again.
    moveGuardInFront(sidebarGuard, sidebar);
    moveGuardInFront(trackGuard, tracks);
}

// Works in two halves: an unseen line edit takes the focus now, and a delayed block removes it and
// hands the focus to a lasting view.
void MVMainWindowController::prewarmTrackSearchTextInputSystemIfNeeded()
{
    if (m_preparingForTermination || !m_chrome) {
        return;
    }
    MVMainWindowTrackSearchState& state = *trackSearchController().state();
    QWidget* window = this->window();
    QWidget* content = m_chrome->chromeContentView();
    if (state.trackSearchTextInputSystemPrewarmed || window == nullptr || content == nullptr) {
        return;
    }
    // Set before the field is made, so a second call cannot start another warm-up. The early
    // returns above leave the flag alone, and a call made too soon can be repeated.
    state.trackSearchTextInputSystemPrewarmed = true;

    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("trackSearchTextInputWarmupField"));
    field->setGeometry(kWarmupFieldOrigin, kWarmupFieldOrigin, kWarmupFieldSide, kWarmupFieldSide);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setInputMethodHints(Qt::ImhNoPredictiveText);
    // The real search field's font is used when that field exists; otherwise the warm-up falls
    // back to 12.5 points at normal weight.
    if (state.trackSearchField) {
        field->setFont(state.trackSearchField->font());
    } else {
        QFont font = field->font();
        font.setPointSizeF(kWarmupFieldFontSize);
        font.setWeight(QFont::Normal);
        field->setFont(font);
    }
    // A hidden widget cannot hold the focus, so the field is really shown and only painted with
    // opacity 0. The field owns the effect and deletes it with itself.
    auto* invisible = new QGraphicsOpacityEffect(field);
    invisible->setOpacity(0);
    field->setGraphicsEffect(invisible);
    field->show();
    state.trackSearchTextInputWarmupField = field;
    // Taking the focus brings the input method's context up now rather than at the first click.
    field->setFocus(Qt::OtherFocusReason);

    // The controller may be gone when the delay ends. The block then does nothing, and the field
    // is deleted with its parent, the content view.
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->after(kWarmupSeconds, [weak] {
        if (!weak || !weak->m_trackSearch) {
            return;
        }
        MVMainWindowTrackSearchState& search = *weak->m_trackSearch->state();
        QPointer<QWidget> warmup = search.trackSearchTextInputWarmupField;
        search.trackSearchTextInputWarmupField = nullptr;
        QWidget* window = weak->window();
        // The focus goes back only when the field still holds it: whatever took it since (the
        // lists' assembly, the user) keeps it.
        const bool heldFocus = warmup && window != nullptr && window->focusWidget() == warmup;
        // Whether the field held the focus had to be read before this, since a deleted widget
        // loses it. The deletion comes before the termination check, so the field is also removed
        // while the program is closing.
        delete warmup.data();
        if (weak->m_preparingForTermination || window == nullptr || !heldFocus) {
            return;
        }
        // The first view that exists and belongs to this window gets the focus, in the order
        // sidebar list, track list, hosting view, content view. With neither list built yet, for
        // example, the hosting view is tried first.
        for (QWidget* view :
            {static_cast<QWidget*>(weak->playlistSidebarTable()), static_cast<QWidget*>(weak->trackTable()),
                static_cast<QWidget*>(weak->m_chrome ? weak->m_chrome->chromeHostingView() : nullptr),
                weak->m_chrome ? weak->m_chrome->chromeContentView() : nullptr}) {
            if (view != nullptr && view->window() == window) {
                view->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    });
}

// Both conditions are needed: a reveal that is still pending before the window was first presented
// gives false.
bool MVMainWindowController::sidebarPresenterHidesDeferredContentForReveal() const
{
    return m_pendingInitialDeferredContentRevealAnimation && m_hasPresentedMainWindow;
}

void MVMainWindowController::sidebarPresenterSetHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    setHoverHelpText(view, text);
}

// The sidebar's fades run in the track list's presenter, which is told the table to work on, so
// both lists share one implementation.
void MVMainWindowController::sidebarPresenterPrepareSelectionFade(QTableView* table, int64_t row)
{
    m_trackList->prepareSelectionFadeForTableView(table, row);
}

void MVMainWindowController::sidebarPresenterAnimateSelectionFade(QTableView* table, int64_t row)
{
    m_trackList->animateSelectionFadeForTableView(table, row);
}

void MVMainWindowController::sidebarPresenterPerformTrackListTransition(const std::function<void()>& block)
{
    m_trackList->performTrackListTransitionWithBlock(block);
}

QMenu* MVMainWindowController::sidebarPresenterContextMenu()
{
    // The analysis controller rebuilds the lists' menus each time they open.
    return contextMenuPresenter().playlistContextMenu();
}

void MVMainWindowController::sidebarPresenterRefreshVisibleSelectionAppearance(QTableView* table)
{
    m_trackList->refreshVisibleSelectionAppearance(table);
}

// Activating the layout applies pending geometry at once, so the two column width updates after it
// work from the lists' settled sizes. Without a window or layout only the widths are updated.
void MVMainWindowController::sidebarPresenterLayoutListsForSelectionAnimation()
{
    if (QLayout* layout = window() != nullptr ? window()->layout() : nullptr) {
        layout->activate();
    }
    updatePlaylistSidebarColumnWidth();
    m_trackList->updateTrackTableColumnWidths();
}

// The list coordinator must exist already, as it is dereferenced here. The command presenter is
// looked up only when a signal arrives, so it may be made later but has to exist by the first
// request.
void MVMainWindowController::mv_configureSidebarPresenter()
{
    m_sidebar = std::make_unique<MVMainWindowSidebarPresenter>(
        static_cast<MVMainWindowSidebarPresenterHost&>(*this), m_workingSet, *m_listCoordinator);
    MVMainWindowSidebarPresenter* sidebar = m_sidebar.get();
    connect(sidebar, &MVMainWindowSidebarPresenter::createPlaylistRequested, this,
        [this] { m_commands->showCreatePlaylistDialog(); });
    connect(sidebar, &MVMainWindowSidebarPresenter::renamePlaylistRequested, this,
        [this] { m_commands->showRenamePlaylistDialog(); });
    connect(sidebar, &MVMainWindowSidebarPresenter::deletePlaylistRequested, this,
        [this] { m_commands->confirmDeleteSelectedPlaylist(); });
    // The intake is likewise read at the time of the request; it is made once
    // configureManagedLibrarySupportAfterPlaylistLoad runs.
    connect(sidebar, &MVMainWindowSidebarPresenter::addTracksRequested, this,
        [this] { m_audioIntake->openAudioDocument(); });
}
