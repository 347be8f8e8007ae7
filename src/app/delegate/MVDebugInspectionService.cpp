/*
 * Answers D-Bus calls with JSON snapshots of the running window, so that an outside program can
 * compare what is shown with what the models and the player hold, and can aim a pointer at it. The
 * object is registered once, when the environment asks for it; after that each call walks from the
 * delegate to the main window controller and its presenters and reads the live widgets. No answer
 * is kept between calls, so two answers may describe different moments. Parts that do not exist
 * show as an empty answer, a null, an empty value or a missing key. Positions are global screen
 * coordinates.
 */
#include "app/delegate/MVDebugInspectionService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowPresenters.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "playback/MVAudioPlayer.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"
#include "ui/searchview/MVTrackSearchResultsTableModel.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVListTableCellView.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoCaptionView.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

const QString kDebugObjectPath = QStringLiteral("/com/morvane/Morvane/Debug");

// toStdString gives UTF-8, the encoding nlohmann::json needs in its strings for dump() to write
// them out.
std::string text(const QString& value)
{
    return value.toStdString();
}

// Meant for top-level widgets, where both rectangles are in screen coordinates. The plain keys
// include the window manager's frame, the client keys leave it out: with a title bar 30 high and
// the frame at y 100, "y" is 100 and "clientY" is 130.
nlohmann::json frameOf(const QWidget* widget)
{
    const QRect frame = widget->frameGeometry();
    const QRect inner = widget->geometry();
    return {{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()},
        {"clientX", inner.x()}, {"clientY", inner.y()}, {"clientWidth", inner.width()},
        {"clientHeight", inner.height()}};
}

// Where a pointer finds a table's rows: its viewport on the screen.
nlohmann::json viewportOnScreen(const QTableView* table)
{
    // The viewport leaves out the table's headers and scroll bars, so positions from
    // rowViewportPosition can be added to this origin directly.
    const QPoint origin = table->viewport()->mapToGlobal(QPoint(0, 0));
    return {{"x", origin.x()}, {"y", origin.y()}, {"width", table->viewport()->width()},
        {"height", table->viewport()->height()}};
}

} // namespace

MVDebugInspectionService* MVDebugInspectionService::installIfRequested(MVAppDelegate* delegate, QObject* parent)
{
    const char* requested = std::getenv("MORVANE_DEBUG_BUS");
    // The value must be exactly "1"; "true" or "10" leaves the service off.
    if (requested == nullptr || std::strcmp(requested, "1") != 0) {
        return nullptr;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return nullptr;
    }
    auto* service = new MVDebugInspectionService(delegate, parent);
    // ExportScriptableSlots puts just the slots marked Q_SCRIPTABLE on the bus. Registration fails
    // when the path is already taken on this connection; the service is then deleted here, as its
    // parent would otherwise keep a useless object until its own end.
    if (!bus.registerObject(kDebugObjectPath, service, QDBusConnection::ExportScriptableSlots)) {
        delete service;
        return nullptr;
    }
    return service;
}

// The delegate is held through a QPointer, which turns null when the delegate is destroyed; that
// is why each slot tests it again before use.
MVDebugInspectionService::MVDebugInspectionService(MVAppDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
{
}

// Pairs two readings of each cell, the text last painted and the text the model gives now, so a
// difference between them reveals a row that was not repainted. Without a table the answer is an
// empty array.
QString MVDebugInspectionService::TrackRows() const
{
    nlohmann::json rows = nlohmann::json::array();
    MVMainWindowController* controller = m_delegate ? m_delegate->mainWindowController() : nullptr;
    QTableView* table = controller != nullptr ? controller->presenters().trackList.trackTable() : nullptr;
    if (table == nullptr || table->model() == nullptr) {
        return QString::fromStdString(rows.dump());
    }
    // With a delegate of another class this is null, and every "painted" entry below comes out as
    // null while the model's texts are still given.
    const auto* cells = qobject_cast<const MVListCellDelegate*>(table->itemDelegate());
    QAbstractItemModel* model = table->model();
    const int first = std::max(0, table->rowAt(0));
    // rowAt answers -1 when the rows end above the viewport's bottom. With 3 rows of 20 pixels in
    // a viewport 200 high, rowAt(199) is -1 and the last row becomes 2. An empty model gives -1
    // again, and the loop does not run.
    int last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0) {
        last = model->rowCount() - 1;
    }
    for (int row = first; row <= last && row < model->rowCount(); ++row) {
        nlohmann::json painted = nlohmann::json::object();
        nlohmann::json current = nlohmann::json::object();
        for (int column = 0; column < model->columnCount(); ++column) {
            const std::string identifier = MVTrackTableModel::columnIdentifierForSection(column);
            // Hidden columns are left out, and so are those without an identifier, which would
            // have no key to stand under.
            if (table->isColumnHidden(column) || identifier.empty()) {
                continue;
            }
            current[identifier] = text(model->index(row, column).data(Qt::DisplayRole).toString());
            const MVListTableCellView* cell = cells != nullptr ? cells->paintedCell(row, column) : nullptr;
            // A null says that no painted cell is known, which a caller must be able to tell from
            // a cell painted with an empty text.
            painted[identifier] = cell != nullptr ? nlohmann::json(text(cell->displayText())) : nlohmann::json();
        }
        rows.push_back({{"row", row}, {"painted", painted}, {"model", current}});
    }
    return QString::fromStdString(rows.dump());
}

// Collects what keyboard and pointer checks need to know about the track list. Without a table, a
// model or a selection model the answer is an empty object, so callers should test for a key
// before reading it.
QString MVDebugInspectionService::TrackSelection() const
{
    nlohmann::json state = nlohmann::json::object();
    MVMainWindowController* controller = m_delegate ? m_delegate->mainWindowController() : nullptr;
    QTableView* table = controller != nullptr ? controller->presenters().trackList.trackTable() : nullptr;
    if (table == nullptr || table->model() == nullptr || table->selectionModel() == nullptr) {
        return QString::fromStdString(state.dump());
    }
    const QItemSelectionModel* selection = table->selectionModel();
    std::vector<int> rows;
    // selectedRows lists a row only when all its columns are selected, and promises no order; the
    // sort below makes answers comparable between calls.
    for (const QModelIndex& index : selection->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    const int count = table->model()->rowCount();
    int lastVisible = table->rowAt(table->viewport()->height() - 1);
    // Here an empty list must keep -1, unlike in TrackRows: the last row is filled in only when
    // there are rows and one of them stands at the viewport's top. Three short rows in a tall
    // viewport give 2.
    if (lastVisible < 0 && count > 0 && table->rowAt(0) >= 0) {
        lastVisible = count - 1;
    }
    state["rowCount"] = count;
    // The current row is the keyboard's place and need not be among the selected ones.
    state["current"] = selection->currentIndex().isValid() ? selection->currentIndex().row() : -1;
    state["selected"] = rows;
    state["firstVisible"] = table->rowAt(0);
    state["lastVisible"] = lastVisible;
    state["hasFocus"] = table->hasFocus();
    state["viewport"] = viewportOnScreen(table);
    // The height is that of the topmost row in view, or of row 0 when none is found there, and 0
    // for an empty list.
    state["rowHeight"] = count > 0 ? table->rowHeight(std::max(0, table->rowAt(0))) : 0;
    const QWidget* focus = QApplication::focusWidget();
    state["focusWidget"] = focus != nullptr ? focus->metaObject()->className() : "";
    // The object name wins over the accessible name; both may be empty, and without a focused
    // widget the text is empty as well.
    state["focusName"] = focus == nullptr ? std::string()
        : !focus->objectName().isEmpty()  ? text(focus->objectName())
                                          : text(focus->accessibleName());
    // The selected rows in view whose selection is not painted (their fill held back or clear).
    nlohmann::json plain = nlohmann::json::array();
    // With another delegate the list stays empty, so an empty "selectedPaintedPlain" proves a
    // painted selection only where this delegate is in use.
    if (const auto* cells = qobject_cast<const MVListCellDelegate*>(table->itemDelegate())) {
        for (const int row : rows) {
            const MVRoundedTableRowView* view = cells->existingRowView(row);
            const int top = table->rowViewportPosition(row);
            // Only rows wholly in view are judged, since a cut-off one may rightly be unpainted.
            // With a viewport 200 high and rows of 24, a top of 176 ends at 200 and counts, while
            // 180 ends at 204 and is skipped. A fill of exactly 0.5 counts as plain.
            if (view != nullptr && top >= 0 && top + table->rowHeight(row) <= table->viewport()->height()
                && !(view->presentationFillOpacity() > 0.5)) {
                plain.push_back(row);
            }
        }
    }
    state["selectedPaintedPlain"] = plain;
    // Where a pointer finds each shown column's header, to sort by it as a user does.
    nlohmann::json columns = nlohmann::json::array();
    // The controller cannot be null here: the table tested above was reached through it.
    const MVTrackColumnHeaderView* header = controller->presenters().trackList.trackColumnHeaderView();
    if (header != nullptr && header->isVisible()) {
        const std::vector<MVTrackColumnHeaderDescriptor>& descriptors = header->columnDescriptors();
        const std::vector<QRectF>& rects = header->columnRects();
        // Descriptors and rectangles are matched by index, and the loop ends with the shorter
        // list, so no rectangle is read that is not there. Widths and heights lose their fraction:
        // 80.7 becomes 80.
        for (size_t index = 0; index < descriptors.size() && index < rects.size(); ++index) {
            const QPoint origin = header->mapToGlobal(header->visualRect(rects[index]).topLeft().toPoint());
            columns.push_back({{"identifier", descriptors[index].columnIdentifier}, {"x", origin.x()},
                {"y", origin.y()}, {"width", int(rects[index].width())}, {"height", int(rects[index].height())},
                {"sort", descriptors[index].sortIndicatorState}});
        }
    }
    state["columns"] = columns;
    return QString::fromStdString(state.dump());
}

QString MVDebugInspectionService::TrackSearch() const
{
    nlohmann::json state = nlohmann::json::object();
    MVMainWindowController* controller = m_delegate ? m_delegate->mainWindowController() : nullptr;
    if (controller == nullptr) {
        return QString::fromStdString(state.dump());
    }
    MVMainWindowTrackSearchController& search = controller->trackSearchController();
    const MVMainWindowTrackSearchState& searchState = *search.state();
    const QLineEdit* field = searchState.trackSearchField.data();
    // A missing field and an empty one both give an empty text; the "field" key, present only when
    // the field exists, tells them apart.
    state["text"] = field != nullptr ? text(field->text()) : std::string();
    state["hasFocus"] = field != nullptr && field->hasFocus();
    if (field != nullptr) {
        const QPoint origin = field->mapToGlobal(QPoint(0, 0));
        state["field"] = {{"x", origin.x()}, {"y", origin.y()}, {"width", field->width()}, {"height", field->height()}};
        // The clear button, where it shows.
        for (const QToolButton* button : field->findChildren<QToolButton*>()) {
            // The "clearButton" key is absent while no tool button in the field is visible, so a
            // caller can take its absence as nothing to click.
            if (button->isVisible()) {
                const QPoint at = button->mapToGlobal(QPoint(0, 0));
                state["clearButton"]
                    = {{"x", at.x()}, {"y", at.y()}, {"width", button->width()}, {"height", button->height()}};
            }
        }
    }
    const QWidget* overlay = searchState.trackSearchResultsContainerView.data();
    // isVisible is true only when the overlay's parents are shown too.
    state["overlayVisible"] = overlay != nullptr && overlay->isVisible();
    nlohmann::json rows = nlohmann::json::array();
    // The rows come from the model whether or not the overlay shows and however far it is
    // scrolled; read them together with "overlayVisible".
    if (const QAbstractItemModel* model = search.resultsModel()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            // Only the first line of the accessible text is kept: "Song\nArtist" gives "Song".
            rows.push_back(text(model->index(row, 0).data(Qt::AccessibleTextRole).toString().section('\n', 0, 0)));
        }
    }
    state["rows"] = rows;
    return QString::fromStdString(state.dump());
}

// Lists every playlist in the model, also those scrolled out of view. Row numbers therefore give a
// place on the screen only after the scroll position is taken into account.
QString MVDebugInspectionService::PlaylistRows() const
{
    nlohmann::json state = nlohmann::json::object();
    MVMainWindowController* controller = m_delegate ? m_delegate->mainWindowController() : nullptr;
    QTableView* table = controller != nullptr ? controller->presenters().sidebar.playlistSidebarTable() : nullptr;
    if (table == nullptr || table->model() == nullptr || table->selectionModel() == nullptr) {
        return QString::fromStdString(state.dump());
    }
    const QAbstractItemModel* model = table->model();
    nlohmann::json rows = nlohmann::json::array();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The empty index passed to isRowSelected is the root, under which the rows of a flat
        // table stand.
        rows.push_back({{"row", row}, {"name", text(model->index(row, 0).data(Qt::DisplayRole).toString())},
            {"selected", table->selectionModel()->isRowSelected(row, {})}});
    }
    state["rows"] = rows;
    state["viewport"] = viewportOnScreen(table);
    // Row 0 stands for the others; an empty sidebar gives 0.
    state["rowHeight"] = model->rowCount() > 0 ? table->rowHeight(0) : 0;
    return QString::fromStdString(state.dump());
}

// Gathers the transport, the player, the text panels and the windows in one answer. Without a
// controller only the "windows" list is filled in, and there each window has the role "other".
QString MVDebugInspectionService::WindowState() const
{
    nlohmann::json state = nlohmann::json::object();
    MVMainWindowController* controller = m_delegate ? m_delegate->mainWindowController() : nullptr;
    if (controller != nullptr) {
        const MVMainWindowPresenters presenters = controller->presenters();
        if (QAbstractButton* button = presenters.controlPanel.controlPanelViews().playPauseButton) {
            state["playButton"] = text(button->property("symbolName").toString());
        }
        // Where the parts a user reaches for while a video plays are on the screen.
        const MVMainWindowControlPanelViews& panel = presenters.controlPanel.controlPanelViews();
        // Each name goes with a widget that may be null; the loop leaves out null and hidden ones,
        // so a key in "mainParts" means that the part is on show.
        const std::pair<const char*, const QWidget*> parts[]
            = {{"trackList", presenters.trackList.trackTable()}, {"sidebar", presenters.sidebar.playlistSidebarTable()},
                {"transport", panel.transportBlock}, {"timeline", panel.timelineRow}, {"volume", panel.volumeBlock},
                {"menuBar", controller->window() != nullptr ? controller->window()->findChild<QMenuBar*>() : nullptr}};
        nlohmann::json placed = nlohmann::json::object();
        for (const auto& [name, part] : parts) {
            if (part != nullptr && part->isVisible()) {
                const QPoint origin = part->mapToGlobal(QPoint(0, 0));
                placed[name]
                    = {{"x", origin.x()}, {"y", origin.y()}, {"width", part->width()}, {"height", part->height()}};
            }
        }
        state["mainParts"] = std::move(placed);
        if (const QWidget* window = controller->window()) {
            state["layoutDirection"] = window->isRightToLeft() ? "rightToLeft" : "leftToRight";
        }
        if (QLabel* label = presenters.controlPanel.playbackStatusLabel()) {
            state["status"] = text(label->text());
        }
        if (QLabel* label = presenters.timeline.playbackTimeLabel()) {
            state["time"] = text(label->text());
        }
        if (QLabel* label = presenters.timeline.nowPlayingTitleLabel()) {
            state["title"] = text(label->text());
        }
        // The analysis row: the track it names and which analyses are running.
        nlohmann::json analysis = nlohmann::json::object();
        if (const QWidget* window = controller->window()) {
            // The label is found by both class and object name, so renaming it elsewhere drops
            // "track" from the answer without any build error.
            if (const auto* label
                = window->findChild<const MVVerticallyCenteredLabel*>("selectedTempoTrackContextLabel")) {
                analysis["track"] = text(label->stringValue());
            }
        }
        analysis["bpmRunning"] = presenters.analysis.bpmAnalysisRunning();
        analysis["keyRunning"] = presenters.analysis.keyAnalysisRunning();
        analysis["loudnessRunning"] = presenters.analysis.loudnessAnalysisRunning();
        state["analysis"] = std::move(analysis);
        // These values come from the player itself, beside the label texts above, so that a caller
        // can notice when the two disagree. Without a player the keys are absent.
        if (const auto& player = controller->player()) {
            state["playerState"] = player->state();
            state["awaitingOutput"] = player->isAwaitingOutput();
            state["presentedAsPlaying"] = player->isPresentedAsPlaying();
            state["position"] = player->currentTime();
        }
    }
    // Which window is which, by the controllers that own them.
    const QWidget* mainWindow = nullptr;
    const QWidget* videoWindow = nullptr;
    const QWidget* lyricsWindow = nullptr;
    if (controller != nullptr) {
        const MVMainWindowPresenters presenters = controller->presenters();
        mainWindow = controller->window();
        if (MVVideoWindowController* video = presenters.video.videoWindowController()) {
            videoWindow = video->window();
            // "caption" appears once the caption view exists, even while hidden; its "visible"
            // entry tells which. The lines are fetched once, so their count and the first line
            // belong to the same layout.
            if (const MVVideoCaptionView* caption = video->fullScreenCaptionView()) {
                const QStringList lines = caption->laidOutLines();
                state["caption"] = {{"visible", caption->isVisible()}, {"textLength", caption->text().size()},
                    {"lines", lines.size()}, {"firstLine", lines.isEmpty() ? std::string() : text(lines.front())},
                    {"layouts", caption->layoutCount()}};
            }
        }
        if (MVSubtitleWindowController* lyrics = presenters.subtitles.subtitleWindowController()) {
            lyricsWindow = lyrics->window();
            const MVSubtitleDisplayView* view = lyrics->displayView();
            // A missing view yields no lines and zero counts, so "lyrics" keeps the same keys
            // whenever its controller exists. front() and back() are called only on a list that is
            // not empty.
            const QStringList lines = view != nullptr ? view->laidOutLines() : QStringList();
            state["lyrics"] = {{"textLength", view != nullptr ? view->subtitleText().size() : 0},
                {"lines", lines.size()}, {"firstLine", lines.isEmpty() ? std::string() : text(lines.front())},
                {"lastLine", lines.isEmpty() ? std::string() : text(lines.back())},
                {"layouts", view != nullptr ? view->layoutCount() : 0}};
        }
    }
    nlohmann::json windows = nlohmann::json::array();
    // Top-level widgets include open menus, tool tips and dialogs, which appear here with the role
    // "other".
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Qt still reports a minimized window as visible, hence the second test.
        if (!widget->isVisible() || widget->isMinimized()) {
            continue;
        }
        nlohmann::json window = frameOf(widget);
        window["objectName"] = text(widget->objectName());
        window["className"] = widget->metaObject()->className();
        window["title"] = text(widget->windowTitle());
        window["main"] = widget == mainWindow;
        window["role"] = widget == mainWindow ? "main"
            : widget == videoWindow           ? "video"
            : widget == lyricsWindow          ? "lyrics"
                                              : "other";
        window["fullScreen"] = widget->isFullScreen();
        // internalWinId only reads the native handle, whereas winId would create one and so change
        // the program being observed. It is 0 for a widget without a native window.
        window["windowId"] = static_cast<unsigned long long>(widget->internalWinId());
        windows.push_back(std::move(window));
    }
    state["windows"] = std::move(windows);
    return QString::fromStdString(state.dump());
}
