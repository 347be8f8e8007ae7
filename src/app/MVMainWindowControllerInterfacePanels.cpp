// The library panel of the main window and the sidebar presenter's host. The panel builder
// makes the views (the shell while the window is built, the list at the first presentation)
// and reaches the controller through the callbacks given here; the controller then fits the
// track list with its model, the column layout, the activation actions, the list coordinator
// and the drags (the sidebar's list is its presenter's, MVMainWindowSidebarPresenter). Also the
// search row's window observer and the start-up warm-up of the text input for its field.

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <functional>

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowPanelTexts.h"
#include "app/MVMainWindowTrackSearchController.h"
#include "app/mainwindow/MVMainWindowContextMenuPresenter.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

namespace {

// Together with the side of 8 this puts the field between -4000 and -3992 on both axes, outside
// the visible part of the content view, while it still counts as shown and can take the focus.
constexpr int kWarmupFieldOrigin = -4000;
constexpr int kWarmupFieldSide = 8;
// Used only when the real search field does not exist yet; otherwise its font is copied.
constexpr double kWarmupFieldFontSize = 12.5;
constexpr double kWarmupSeconds = 0.18;

// Window moves and resizes place an open results overlay again.
class MVTrackSearchWindowGeometryObserver : public QObject {
public:
    // The watched window is also the parent, so it deletes the observer with itself and the caller
    // need not keep the pointer.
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
        // False passes the event on. Returning true would keep the window from handling its own
        // moves and resizes.
        return false;
    }

private:
    std::function<void()> m_changed;
};

void configureListRows(QTableView* table, int rowHeight)
{
    table->setWordWrap(false);
    // Fixed sections take the default size set next, whatever the cells' contents ask for, and
    // cannot be dragged to another height.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
}

// Accent selection that stays visible when the list is not focused.
void applySelectionColours(QTableView* table)
{
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    QPalette palette = table->palette();
    const QColor selection = QColor::fromRgbF(float(accent.red), float(accent.green), float(accent.blue));
    // Qt switches to the Inactive group when the window is not the active one, so both groups need
    // the same colours or the selection would change its look with the window.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        // With a transparent base the list paints no background of its own and what lies behind it
        // shows through.
        palette.setColor(group, QPalette::Base, Qt::transparent);
    }
    table->setPalette(palette);
}

// The guard must see a drag before the drop support takes it: the filter installed last runs
// first.
void moveGuardInFront(MVInternalDragSourceGuard* guard, QAbstractItemView* list)
{
    // The filter belongs on the viewport because a scroll area's drag and drop events arrive
    // there, not at the view itself.
    if (guard != nullptr && list != nullptr) {
        list->viewport()->removeEventFilter(guard);
        list->viewport()->installEventFilter(guard);
    }
}

} // namespace

// The sidebar presenter must already exist, as it is used unchecked. The track list may still be
// missing; mv_buildTrackList colours it when it takes the table over.
void MVMainWindowController::mv_applyAccentToListSelectionColours()
{
    m_sidebar->applyAccentToSelectionColours();
    if (m_trackTable) {
        applySelectionColours(m_trackTable);
    }
}

void MVMainWindowController::configureSidebarPanelShell(QWidget* contentView)
{
    MVMainWindowTrackSearchController& search = trackSearchController();
    // The search interface is set up before the shell, because the shell is built with the search
    // state.
    search.ensureTrackSearchInterfaceConfigured();
    if (contentView == nullptr || m_sidebar->sidebarPanel()) {
        return;
    }
    m_sidebar->configureSidebarPanelShell(contentView, search.state());
    QPointer<MVMainWindowController> weak(this);
    // The observer watches the window that contains the content view at this moment, so the view
    // must already be in its final window. The check for an existing panel above also keeps later
    // calls from adding another observer.
    new MVTrackSearchWindowGeometryObserver(contentView->window(), [weak] {
        if (!weak || weak->m_preparingForTermination || !weak->m_trackSearch) {
            return;
        }
        const auto& state = weak->m_trackSearch->state();
        // A closed overlay needs no placing, so moves and resizes cost next to nothing while no
        // results are shown.
        if (state->trackSearchResultsContainerView && state->trackSearchResultsContainerView->isVisible()) {
            weak->m_trackSearch->updateTrackSearchResultsPresentation();
        }
    });
}

void MVMainWindowController::configureLibraryPanelShell(QWidget* contentView)
{
    if (contentView == nullptr || m_libraryPanel) {
        return;
    }
    // The callbacks that need the controller hold it weakly and look up its members when they are
    // called. The panel can therefore be made before the column layout exists, and a late call
    // after the controller's end does nothing.
    QPointer<MVMainWindowController> weak(this);
    MVLibraryPanelActions actions;
    actions.toggleSort = [weak](const std::string& identifier) {
        if (weak) {
            weak->toggleTrackSortForColumnIdentifier(identifier);
        }
    };
    actions.resizeBegan = [weak](int64_t divider) {
        if (weak && weak->m_trackColumnLayout) {
            weak->m_trackColumnLayout->beginResizeForDivider(divider);
        }
    };
    actions.resizeUpdate = [weak](int64_t divider, double delta) {
        return weak && weak->m_trackColumnLayout ? weak->m_trackColumnLayout->updateResizeForDivider(divider, delta)
                                                 : 0.0;
    };
    actions.resizeEnded = [weak](bool didResize) {
        if (weak && weak->m_trackColumnLayout) {
            weak->m_trackColumnLayout->endResizeDidResize(didResize);
        }
    };
    actions.selectionCoordinator = [weak]() -> std::shared_ptr<MVListSelectionCoordinator> {
        return weak && weak->m_listCoordinator ? weak->m_listCoordinator->sharedTrackSelectionCoordinator() : nullptr;
    };
    // The same condition as in sidebarPresenterHidesDeferredContentForReveal. Change both
    // together, or one list would stay hidden for the reveal while the other is already drawn.
    actions.hidesDeferredContentForReveal = [weak] {
        return weak && weak->m_pendingInitialDeferredContentRevealAnimation && weak->m_hasPresentedMainWindow;
    };
    // The stored activation preference picks the action when a click arrives: a single click or
    // a double click plays, never both. The selection itself is the presenter's.
    actions.updateActivationBehavior = [weak](MVContextMenuTableView* table) {
        if (!weak || table == nullptr) {
            return;
        }
        // Qt also emits clicked during a double click, so each handler tests the preference
        // itself. Every call adds another pair of connections, so this should run once per table;
        // a second pair would make one click act twice.
        connect(table, &QTableView::clicked, weak.data(), [weak](const QModelIndex&) {
            if (weak && MVStoredTrackPlaybackActivationPreference() == MVTrackPlaybackActivationSingleClick) {
                weak->performTrackTablePrimaryAction();
            }
        });
        connect(table, &QTableView::doubleClicked, weak.data(), [weak](const QModelIndex&) {
            if (weak && MVStoredTrackPlaybackActivationPreference() != MVTrackPlaybackActivationSingleClick) {
                weak->performTrackTableDoubleAction();
            }
        });
    };
    // The table gets its model (and with it its columns) only here, from the stored set.
    actions.applyStoredTrackColumnVisibility = [weak] {
        // m_libraryPanel is assigned only after the panel's constructor has returned, so a call
        // made from within the constructor ends here.
        if (!weak || !weak->m_libraryPanel) {
            return;
        }
        MVContextMenuTableView* table = weak->m_libraryPanel->views().trackTableView;
        if (table == nullptr) {
            return;
        }
        // Called here and in mv_buildTrackList, so creating the models has to tolerate their being
        // there already.
        weak->mv_createTableModels();
        // Setting a model gives a Qt view a new selection model, which would lose the selection
        // and whatever is connected to the old one. A table that already has this model is
        // therefore left alone.
        if (table->model() != weak->m_trackTableModel) {
            configureListRows(table, MVTrackTableRowHeight);
            table->setModel(weak->m_trackTableModel);
        }
        weak->m_trackTable = table;
        // Made once and reused by later calls. The signal is connected along with it, so no header
        // update is missed and none is delivered twice.
        if (!weak->m_trackColumnLayout) {
            weak->m_trackColumnLayout = new MVTrackColumnLayout(table, weak.data());
            connect(weak->m_trackColumnLayout, &MVTrackColumnLayout::headerLayoutNeedsUpdate, weak.data(), [weak] {
                if (weak) {
                    weak->refreshTrackColumnHeader();
                }
            });
        }
        // Comes last, when the model has given the table its columns and the header connection
        // stands; an update raised while columns are shown or hidden then reaches
        // refreshTrackColumnHeader.
        weak->m_trackColumnLayout->applyStoredTrackColumnVisibility();
    };
    actions.makeTableView = []() -> MVContextMenuTableView* { return new MVListTableView(); };
    actions.contextMenu
        = [weak]() -> QMenu* { return weak ? weak->contextMenuPresenter().trackContextMenu() : nullptr; };
    m_libraryPanel = new MVLibraryPanel(contentView, std::move(actions));
    m_libraryPanel->configureShellIfNeeded();
}

void MVMainWindowController::mv_buildTrackList(QWidget* host)
{
    mv_createTableModels();
    // Covers a call that comes before the shell was made. With a null host no panel results, which
    // is why the pointer is tested once more below.
    if (!m_libraryPanel) {
        configureLibraryPanelShell(host);
    }
    if (!m_libraryPanel) {
        return;
    }
    // The list views are read only after this step, since the shell alone need not contain them
    // yet.
    m_libraryPanel->configureDeferredContentIfNeeded();
    const MVLibraryPanelViews& views = m_libraryPanel->views();
    // The header pointer doubles as the mark that the list is connected: a second call stops here
    // and makes no second transition object.
    if (views.trackTableView == nullptr || m_trackColumnHeader) {
        return;
    }
    m_trackTable = views.trackTableView.data();
    applySelectionColours(m_trackTable);
    m_trackColumnHeader = views.trackColumnHeaderView.data();
    m_trackColumnHeader->setInterfaceClock(m_interfaceClock);
    // The cross-fade lays its picture over the whole list, scroll view included.
    m_trackListTransition = new MVTrackListTransition(m_interfaceClock, this);
    m_trackListTransition->attachScrollArea(views.trackScrollView);
    // Qt's stackUnder orders siblings only, so the picture and the header band must share a parent
    // for this to work.
    if (QWidget* picture = m_trackListTransition->overlayView(); picture && views.trackHeaderGlassOverlayView) {
        // Directly in front of the list, behind the header band.
        picture->stackUnder(views.trackHeaderGlassOverlayView);
    }
    // An existing presenter is kept and merely given the tables again.
    if (!m_tablePresenter) {
        m_tablePresenter = new MVTrackTablePresenter(m_workingSet, *this, this);
    }
    m_tablePresenter->attachTables(playlistSidebarTable(), m_trackTable, nullptr);
    // Any refresh raised earlier, while the columns were applied, ran before m_trackColumnHeader
    // was set, so the header is brought up to date once all its parts are in place.
    refreshTrackColumnHeader();
}

// Needs both lists: if either panel or table is missing nothing is configured, so it has to be
// called after both have been built.
void MVMainWindowController::mv_configureListsAfterPanelAssembly()
{
    MVSidebarPanel* sidebarPanel = m_sidebar->sidebarPanel();
    if (sidebarPanel == nullptr || !m_libraryPanel) {
        return;
    }
    auto* sidebar = sidebarPanel->views().playlistSidebarTableView.data();
    auto* tracks = m_libraryPanel->views().trackTableView.data();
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
    MVInternalDragSourceGuard* trackGuard = m_libraryPanel->views().dropGuard;
    // Each guard is given the other panel's list, which is possible only now that both tables
    // exist.
    if (sidebarGuard != nullptr) {
        sidebarGuard->addAcceptedSource(tracks);
    }
    if (trackGuard != nullptr) {
        trackGuard->addAcceptedSource(sidebar);
    }
    // This must follow the installation of the lists' drop support. A filter put on either
    // viewport later would run ahead of the guard again.
    moveGuardInFront(sidebarGuard, sidebar);
    moveGuardInFront(trackGuard, tracks);
}

// Null until the panel exists, so callers have to check the result.
MVWheelSmoothScrollView* MVMainWindowController::trackScrollView() const
{
    return m_libraryPanel ? m_libraryPanel->views().trackScrollView.data() : nullptr;
}

void MVMainWindowController::prewarmTrackSearchTextInputSystemIfNeeded()
{
    if (m_preparingForTermination || !m_chrome) {
        return;
    }
    MVMainWindowTrackSearchState& state = *trackSearchController().state();
    QWidget* window = this->window();
    QWidget* content = m_chrome->chromeContentView();
    // Leaving here does not set the flag, so a call that came before the window or its content
    // view was ready can be repeated later.
    if (state.trackSearchTextInputSystemPrewarmed || window == nullptr || content == nullptr) {
        return;
    }
    // Set before any work is done, because showing and focusing the field can run other handlers;
    // a call coming back from one of them must not make a second field.
    state.trackSearchTextInputSystemPrewarmed = true;

    // As a child of the content view the field belongs to the same window as the real search
    // field, and Qt deletes it with the view if that goes first.
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("trackSearchTextInputWarmupField"));
    field->setGeometry(kWarmupFieldOrigin, kWarmupFieldOrigin, kWarmupFieldSide, kWarmupFieldSide);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setInputMethodHints(Qt::ImhNoPredictiveText);
    if (state.trackSearchField) {
        field->setFont(state.trackSearchField->font());
    } else {
        QFont font = field->font();
        font.setPointSizeF(kWarmupFieldFontSize);
        font.setWeight(QFont::Normal);
        field->setFont(font);
    }
    // Hiding the field would not do, since a hidden widget cannot hold the focus. It is shown with
    // an opacity of 0 instead, besides lying outside the visible area.
    auto* invisible = new QGraphicsOpacityEffect(field);
    invisible->setOpacity(0);
    field->setGraphicsEffect(invisible);
    field->show();
    state.trackSearchTextInputWarmupField = field;
    // Taking the focus brings the input method's context up now rather than at the first click.
    field->setFocus(Qt::OtherFocusReason);

    QPointer<MVMainWindowController> weak(this);
    // The field stays for 0.18 s and is then removed. The controller may end in the meantime, so
    // the block holds it weakly and checks it first.
    MVDispatchQueue::main()->after(kWarmupSeconds, [weak] {
        if (!weak || !weak->m_trackSearch) {
            return;
        }
        MVMainWindowTrackSearchState& search = *weak->m_trackSearch->state();
        QPointer<QWidget> warmup = search.trackSearchTextInputWarmupField;
        // Cleared before the deletion, so that code run by the deletion finds no field in the
        // state that is about to disappear.
        search.trackSearchTextInputWarmupField = nullptr;
        QWidget* window = weak->window();
        // The focus goes back only when the field still holds it: whatever took it since (the
        // lists' assembly, the user) keeps it.
        const bool heldFocus = warmup && window != nullptr && window->focusWidget() == warmup;
        // The field is removed even during termination; only the handing back of the focus is
        // skipped then. If its parent has already deleted it the pointer is null and nothing
        // happens. heldFocus must be read before this, because a deleted widget no longer holds
        // the focus.
        delete warmup.data();
        if (weak->m_preparingForTermination || window == nullptr || !heldFocus) {
            return;
        }
        // The order is the preference: sidebar list, track list, hosting view, content view. If
        // the sidebar list does not exist yet but the track list is in the window, the track list
        // gets the focus and the search ends.
        for (QWidget* view :
            {static_cast<QWidget*>(weak->playlistSidebarTable()), static_cast<QWidget*>(weak->m_trackTable.data()),
                static_cast<QWidget*>(weak->m_chrome ? weak->m_chrome->chromeHostingView() : nullptr),
                weak->m_chrome ? weak->m_chrome->chromeContentView() : nullptr}) {
            // A view that has not been placed in this window, or sits in another one, could not
            // take over this window's focus, so the next candidate is tried.
            if (view != nullptr && view->window() == window) {
                view->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    });
}

// Both parts are needed: a pending reveal hides nothing before the window has first been
// presented, and a presented window hides nothing once the reveal is no longer pending.
bool MVMainWindowController::sidebarPresenterHidesDeferredContentForReveal() const
{
    return m_pendingInitialDeferredContentRevealAnimation && m_hasPresentedMainWindow;
}

void MVMainWindowController::sidebarPresenterSetHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    setHoverHelpText(view, text);
}

void MVMainWindowController::sidebarPresenterPrepareSelectionFade(QTableView* table, int64_t row)
{
    prepareSelectionFadeForTableView(table, row);
}

void MVMainWindowController::sidebarPresenterAnimateSelectionFade(QTableView* table, int64_t row)
{
    animateSelectionFadeForTableView(table, row);
}

void MVMainWindowController::sidebarPresenterPerformTrackListTransition(const std::function<void()>& block)
{
    performTrackListTransitionWithBlock(block);
}

QMenu* MVMainWindowController::sidebarPresenterContextMenu()
{
    // The analysis controller rebuilds the lists' menus each time they open.
    return contextMenuPresenter().playlistContextMenu();
}

// Does nothing until the row operations exist, so the presenter may ask at any time during the
// build.
void MVMainWindowController::sidebarPresenterRefreshVisibleSelectionAppearance(QTableView* table)
{
    if (m_selectionRowOperations) {
        m_selectionRowOperations->refreshVisibleSelectionAppearance(table);
    }
}

void MVMainWindowController::sidebarPresenterLayoutListsForSelectionAnimation()
{
    // Without a window or a layout only this step is skipped; the column widths are still updated.
    // When there is a layout it goes first, so that the widths are worked out from settled sizes.
    if (QLayout* layout = window() != nullptr ? window()->layout() : nullptr) {
        layout->activate();
    }
    updatePlaylistSidebarColumnWidth();
    updateTrackTableColumnWidths();
}

// Has to run after the list coordinator is made, because it is dereferenced here, and before the
// sidebar shell is configured or the accent applied, because both use m_sidebar unchecked.
void MVMainWindowController::mv_configureSidebarPresenter()
{
    m_sidebar = std::make_unique<MVMainWindowSidebarPresenter>(
        static_cast<MVMainWindowSidebarPresenterHost&>(*this), m_workingSet, *m_listCoordinator);
    MVMainWindowSidebarPresenter* sidebar = m_sidebar.get();
    // m_commands is looked up when the signal arrives, not when it is connected, so it may be
    // created after this call but must exist before the first request.
    connect(sidebar, &MVMainWindowSidebarPresenter::createPlaylistRequested, this,
        [this] { m_commands->showCreatePlaylistDialog(); });
    connect(sidebar, &MVMainWindowSidebarPresenter::renamePlaylistRequested, this,
        [this] { m_commands->showRenamePlaylistDialog(); });
    connect(sidebar, &MVMainWindowSidebarPresenter::deletePlaylistRequested, this,
        [this] { m_commands->confirmDeleteSelectedPlaylist(); });
    connect(
        sidebar, &MVMainWindowSidebarPresenter::addTracksRequested, this, &MVMainWindowController::openAudioDocument);
}
