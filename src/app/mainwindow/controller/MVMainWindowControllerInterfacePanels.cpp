// The sidebar presenter's wiring (MVMainWindowSidebarPresenter): it makes the presenter,
// connects its buttons' commands and answers what the presenter asks of the window. The
// playlist the sidebar activates becomes the selected playlist and the track table presents it
// with its remembered track selected again; a switch to another playlist is hidden behind the
// track list's cross-fade (MVMainWindowTrackListPresenter). Also the start-up warm-up of the
// text input for the search field.

#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <functional>

#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace {

// Far up and left of the content view's own origin, so the 8 by 8 field lies outside the part of
// the window that is drawn.
constexpr int kWarmupFieldOrigin = -4000;
constexpr int kWarmupFieldSide = 8;
// Used only while the search field does not exist yet; otherwise its own font is taken.
constexpr double kWarmupFieldFontSize = 12.5;
// How long the field keeps the focus before the timer deletes it.
constexpr double kWarmupSeconds = 0.18;

} // namespace

// Gives a throwaway line edit the focus for a moment, then deletes it and hands the focus to a
// view of the window. The work is done once: a call that finds the flag set returns, while one
// that comes before the window or its content exists leaves the flag unset, so a later call can
// still do it.
void MVMainWindowController::prewarmTrackSearchTextInputSystemIfNeeded()
{
    if (m_termination.isPreparing() || !m_chrome) {
        return;
    }
    MVMainWindowTrackSearchState& state = *trackSearchController().state();
    QWidget* window = this->window();
    QWidget* content = m_chrome->chromeContentView();
    if (state.trackSearchTextInputSystemPrewarmed || window == nullptr || content == nullptr) {
        return;
    }
    // Set before the field is made, so a call arriving while the focus moves cannot make a second
    // one.
    state.trackSearchTextInputSystemPrewarmed = true;

    // The content view is the parent and deletes the field with itself if it goes before the timer
    // fires.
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
    // Transparent rather than hidden, since a hidden widget cannot hold the focus. The field owns
    // the effect, which goes with it.
    auto* invisible = new QGraphicsOpacityEffect(field);
    invisible->setOpacity(0);
    field->setGraphicsEffect(invisible);
    field->show();
    state.trackSearchTextInputWarmupField = field;
    // Taking the focus brings the input method's context up now rather than at the first click.
    field->setFocus(Qt::OtherFocusReason);

    // The controller may be destroyed within the 0.18 seconds; the pointer then reads null and the
    // timer does nothing.
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->after(kWarmupSeconds, [weak] {
        if (!weak || !weak->m_parts->trackSearch) {
            return;
        }
        // Looked up again instead of capturing the state above, whose owner may have gone by now.
        MVMainWindowTrackSearchState& search = *weak->m_parts->trackSearch->state();
        // Null if the field went with its parent; then it held no focus and the delete below does
        // nothing.
        QPointer<QWidget> warmup = search.trackSearchTextInputWarmupField;
        search.trackSearchTextInputWarmupField = nullptr;
        QWidget* window = weak->window();
        // The focus goes back only when the field still holds it: whatever took it since (the
        // lists' assembly, the user) keeps it.
        const bool heldFocus = warmup && window != nullptr && window->focusWidget() == warmup;
        // Only after the focus was checked, because deleting the field takes its focus away. It is
        // deleted even during termination; just the handing on of the focus is skipped then.
        delete warmup.data();
        if (weak->m_termination.isPreparing() || window == nullptr || !heldFocus) {
            return;
        }
        // In order of preference: the sidebar, the track table, the hosting view, the content
        // view. The first that exists and already sits in this window gets the focus.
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

// Passes the sidebar presenter's questions and requests on to the controller and its parts. The
// parts are looked up at each call, so they may be made after the wiring but must exist once the
// presenter calls.
struct MVMainWindowController::Parts::SidebarWiring final : Wiring, MVMainWindowSidebarPresenterHost {
    explicit SidebarWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool sidebarPresenterHidesDeferredContentForReveal() const override
    {
        // Both must hold: before the window was first presented the answer is false, even with a
        // reveal pending.
        return m_controller.m_pendingInitialDeferredContentRevealAnimation && m_controller.m_hasPresentedMainWindow;
    }
    QWidget* sidebarPresenterWindow() const override { return m_controller.window(); }
    std::shared_ptr<MVInterfaceClock> sidebarPresenterInterfaceClock() const override
    {
        return m_controller.m_interfaceClock;
    }
    void sidebarPresenterSetHoverHelpText(QWidget* view, const std::optional<std::string>& text) override
    {
        m_controller.setHoverHelpText(view, text);
    }
    // The context menu presenter rebuilds the lists' menus each time they open.
    QMenu* sidebarPresenterContextMenu() override { return m_controller.contextMenuPresenter().playlistContextMenu(); }
    void sidebarPresenterPrepareSelectionFade(QTableView* table, int64_t row) override
    {
        m_controller.m_parts->trackList->prepareSelectionFadeForTableView(table, row);
    }
    void sidebarPresenterAnimateSelectionFade(QTableView* table, int64_t row) override
    {
        m_controller.m_parts->trackList->animateSelectionFadeForTableView(table, row);
    }
    void sidebarPresenterRefreshVisibleSelectionAppearance(QTableView* table) override
    {
        m_controller.m_parts->trackList->refreshVisibleSelectionAppearance(table);
    }
    void sidebarPresenterLayoutListsForSelectionAnimation() override
    {
        // A pending layout is carried out at once, so the column widths below are worked out from
        // the final sizes. Without a window or layout the widths are still updated.
        if (QLayout* layout = m_controller.window() != nullptr ? m_controller.window()->layout() : nullptr) {
            layout->activate();
        }
        m_controller.m_parts->sidebar->updatePlaylistSidebarColumnWidth();
        m_controller.m_parts->trackList->updateTrackTableColumnWidths();
    }
    void sidebarPresenterPresentPlaylistSelection(const MVIndexSet& selection, int64_t activeIndex) override;
    void sidebarPresenterPerformTrackListTransition(const std::function<void()>& block) override
    {
        m_controller.m_parts->trackList->performTrackListTransitionWithBlock(block);
    }

    MVMainWindowController& m_controller;
};

// Works from playlist to track to row: the applied playlist index gives the remembered track
// index, and that gives the row to select. A track's index and its row can differ: if track 7
// stands at visible row 2, the table selects row 2 while 7 is passed on as the track's index.
void MVMainWindowController::Parts::SidebarWiring::sidebarPresenterPresentPlaylistSelection(
    const MVIndexSet& selection, int64_t activeIndex)
{
    MVMainWindowSelectionPresenter& selections = *m_controller.m_parts->selection;
    MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
    // Comes first, because the selected playlist read below must already be the new one. From here
    // on the returned index is used, not the requested one.
    const int64_t presented = selections.applyProgrammaticPlaylistSelectionIndexes(selection, activeIndex);
    const int64_t remembered = workingSet.storedSelectedTrackIndexForPlaylistAtIndex(presented);
    const MVPlaylistPtr playlist = workingSet.selectedPlaylist();
    const int64_t row = workingSet.visibleRowForTrackItem(
        MVPlaylistWorkingSet::trackAtIndex(remembered, playlist.get()).get(), playlist.get());
    // A remembered track without a visible row gives an empty selection; its index still goes
    // unchanged into the next step.
    const MVTableListSelectionUpdate update = selections.applyProgrammaticTrackSelectionIndexes(
        row == MVNotFound ? MVIndexSet{} : MVIndexSet{row}, row, presented);
    selections.applyResolvedTrackSelectionUpdate(update, remembered, presented);
    // The refresh of the selections shows the playlist's rows with them.
    selections.refreshSelections();
    m_controller.refreshInterface();
    m_controller.m_parts->trackList->refreshTrackColumnHeader();
}

void MVMainWindowController::mv_configureSidebarPresenter()
{
    // The list coordinator must exist by now, as it is dereferenced here.
    m_parts->sidebar = std::make_unique<MVMainWindowSidebarPresenter>(
        m_parts->addWiring(std::make_unique<Parts::SidebarWiring>(*this)), m_termination, m_workingSet,
        *m_parts->listCoordinator);
    MVMainWindowSidebarPresenter* sidebar = m_parts->sidebar.get();
    connect(sidebar, &MVMainWindowSidebarPresenter::createPlaylistRequested, this,
        [this] { m_parts->commands->showCreatePlaylistDialog(); });
    connect(sidebar, &MVMainWindowSidebarPresenter::renamePlaylistRequested, this,
        [this] { m_parts->commands->showRenamePlaylistDialog(); });
    connect(sidebar, &MVMainWindowSidebarPresenter::deletePlaylistRequested, this,
        [this] { m_parts->commands->confirmDeleteSelectedPlaylist(); });
    // Goes through the parts at the time of the click: the intake is built with this sidebar
    // presenter, so it cannot exist yet when this connection is made.
    connect(sidebar, &MVMainWindowSidebarPresenter::addTracksRequested, this,
        [this] { m_parts->audioIntake->openAudioDocument(); });
}
