// The application delegate's menu bar: built anew on every language or shortcut change and
// installed in the desktop's global menu where Qt exports one, else in the main window's top
// band after the title label (or above the content of a decorated window). Items aimed at the
// delegate, the application and the focused widget are carried out here; the main window
// controller's go to it. Also the settings window's openers.

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QStyle>
#include <map>

#include "app/delegate/MVAppDelegateMenuState.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace {

QWidget* focusedWidget()
{
    return QApplication::focusWidget();
}

// Asks the widget's meta-object, inherited methods included. The signature must be in Qt's
// normalized form with its parentheses: "paste()" is found, a bare "paste" is not. A null widget
// has no slot, which lets callers pass the focus unchecked.
bool widgetHasSlot(QWidget* widget, const char* signature)
{
    return widget != nullptr && widget->metaObject()->indexOfMethod(signature) >= 0;
}

bool focusedWidgetHasSlot(const char* signature)
{
    return widgetHasSlot(focusedWidget(), signature);
}

// No focused widget counts as read-only. A widget without a "readOnly" property counts as
// writable, since an absent property converts to false, so the answer means something only beside
// a slot test, as in validateMenuAction.
bool focusedWidgetIsReadOnly()
{
    QWidget* widget = focusedWidget();
    return widget == nullptr || widget->property("readOnly").toBool();
}

// What Select All and Delete act on: the focused widget when it edits text or is a list, else,
// in the main window, its track list (the menu may be opened with the mouse from anywhere).
QWidget* editTarget(MVMainWindowController* controller)
{
    QWidget* focus = focusedWidget();
    if (qobject_cast<MVContextMenuTableView*>(focus) != nullptr || widgetHasSlot(focus, "paste()")) {
        return focus;
    }
    // The track list stands in only while the main window is the active one; with another window
    // in front, the focused widget is returned as it is, possibly null.
    if (controller != nullptr && controller->window() != nullptr
        && QApplication::activeWindow() == controller->window()) {
        return controller->presenters().trackList.trackTable();
    }
    return focus;
}

} // namespace

std::string MVMainMenuProcessName()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? std::string("Morvane") : name.toStdString();
}

// Watches the band and the label, not the bar itself, and lays the bar out at once because no
// event may follow. The pointers are guarded: none of the three widgets is owned here, and the
// label may be null.
MVMainMenuBarPlacement::MVMainMenuBarPlacement(QMenuBar* bar, QWidget* band, QWidget* label)
    : m_bar(bar)
    , m_band(band)
    , m_label(label)
{
    if (m_band) {
        m_band->installEventFilter(this);
    }
    if (m_label) {
        m_label->installEventFilter(this);
    }
    place();
}

bool MVMainMenuBarPlacement::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide
        || type == QEvent::LayoutDirectionChange) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

// Works in left-to-right coordinates and mirrors the result at the end. With a label whose right
// edge is 150 in a band 600 wide, x is 164 and the bar gets at most 600 - 164 - 8 = 428 pixels.
void MVMainMenuBarPlacement::place()
{
    if (!m_bar || !m_band) {
        return;
    }
    // From the band's leading edge, after the title label: mirrored in a right-to-left band.
    const auto visual
        = [this](const QRect& rect) { return QStyle::visualRect(m_band->layoutDirection(), m_band->rect(), rect); };
    int x = 80;
    if (m_label && m_label->isVisible()) {
        // Mirroring is its own inverse: in a right-to-left band the label's real geometry is
        // turned into a left-to-right one here, and the finished rectangle is turned back below.
        x = visual(m_label->geometry()).right() + 14;
    }
    const QSize hint = m_bar->sizeHint();
    const int height = std::min(hint.height(), m_band->height());
    // The lower bound is for a narrow band: x = 204 in a band of 200 would give -12, which becomes
    // 0.
    const int width = std::max(0, std::min(hint.width(), m_band->width() - x - 8));
    m_bar->setGeometry(visual(QRect(x, (m_band->height() - height) / 2, width, height)));
    m_bar->raise();
}

MVAppDelegate::MenuState::~MenuState()
{
    // The shared manager does not belong to this state, so the provider that the constructor
    // registered with it is withdrawn here.
    MVShortcutManager::sharedManager().setReservedShortcutProvider(nullptr);
    // The bar's items refer to the handler: the bar goes first.
    placement.reset();
    delete bar.data();
    delete aboutBox.data();
}

// Created on first use, from const getters too, hence the cast for the handler's mutable
// reference. The first call also registers the reserved shortcut provider, in the constructor. The
// state refers back to the delegate and must not outlive it.
MVAppDelegate::MenuState& MVAppDelegate::mv_menuState() const
{
    if (!m_menuState) {
        m_menuState = std::make_shared<MenuState>(const_cast<MVAppDelegate&>(*this));
    }
    return *m_menuState;
}

QMenuBar* MVAppDelegate::mainMenuBar() const
{
    return mv_menuState().bar;
}

uint64_t MVAppDelegate::mainMenuBuildCount() const
{
    return mv_menuState().buildCount;
}

// Replaces the bar as a whole: the old placement and bar go before the new bar is built. Without a
// main window the new bar stays parentless in the state, and a later call builds another one into
// the window.
void MVAppDelegate::installMainMenu()
{
    MenuState& state = mv_menuState();
    const bool updateBusy = state.updateCheckInProgress || state.updateDownloadInProgress;
    const std::vector<MVMainMenuSpec> menus = MVMainMenuSpecification(MVMainMenuProcessName(), updateBusy);
    state.placement.reset();
    delete state.bar.data();

    MVMainWindowController* controller = m_mainWindowController.get();
    MVMainAppWindow* window = controller != nullptr ? controller->window() : nullptr;
    QMenuBar* bar = MVBuildMainMenuBar(menus, state.handler, nullptr);
    // The item is kept so that checkForUpdates and the completions can grey it out without
    // rebuilding the bar. It is found by its action, since its title varies with the language.
    for (QAction* action : bar->findChildren<QAction*>()) {
        if (static_cast<MVMenuAction>(action->property(MVMenuActionPropertyName).toInt())
            == MVMenuAction::CheckForUpdates) {
            state.checkForUpdatesMenuItem = action;
        }
    }
    state.bar = bar;
    ++state.buildCount;
    if (window == nullptr) {
        return;
    }
    QWidget* band = controller->chrome().chromeTopBorderView();
    // isVisibleTo asks whether the band would show along with the window, so the band counts even
    // before the window is first shown; isVisible would be false then and send the bar to the
    // branch below.
    if (band != nullptr && band->isVisibleTo(window) && band->height() > 0) {
        bar->setParent(band);
        bar->setObjectName(QStringLiteral("MainMenu"));
        bar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));
        // A bar exported to the desktop's menu takes no room in the band and needs no placement.
        if (!bar->isNativeMenuBar()) {
            state.placement
                = std::make_unique<MVMainMenuBarPlacement>(bar, band, controller->chrome().trafficLightTitleLabel());
            bar->show();
        }
        return;
    }
    if (window->layout() != nullptr) {
        window->layout()->setMenuBar(bar);
    } else {
        bar->setParent(window);
        bar->setGeometry(0, 0, window->width(), bar->sizeHint().height());
    }
    bar->show();
}

void MVAppDelegate::mv_connectMainWindowCommands()
{
    // The delegate owns the window: it outlives the commands it provides.
    if (m_mainWindowController) {
        m_mainWindowController->presenters().commands.setApplicationCommands(this);
    }
}

// The cases have to stay in step with validateMenuAction, which decides whether an item can be
// chosen. The active window is read once, up front, and is null when none of the program's windows
// is active.
void MVAppDelegate::MenuState::Handler::performMenuAction(MVMenuAction action, const std::string&)
{
    using Action = MVMenuAction;
    MVAppDelegate& delegate = owner;
    QWidget* active = QApplication::activeWindow();
    switch (action) {
    case Action::OpenAboutPanel:
        delegate.openAboutPanel();
        return;
    case Action::OpenPreferencesWindow:
        delegate.openPreferencesWindow();
        return;
    case Action::CheckForUpdates:
        delegate.checkForUpdates();
        return;
    case Action::OpenDocument:
        if (delegate.m_mainWindowController && !delegate.mv_terminationBegun()) {
            delegate.m_mainWindowController->presenters().commands.performMenuAction(Action::OpenDocument);
        }
        return;
    case Action::Terminate:
        delegate.requestTermination();
        return;
    case Action::PerformClose:
        if (active != nullptr) {
            active->close();
        }
        return;
    case Action::Undo:
    case Action::Redo:
    case Action::Cut:
    case Action::Copy:
    case Action::Paste:
    case Action::SelectAll: {
        // invokeMethod wants bare names, unlike the signatures with parentheses in
        // validateMenuAction. An action added to the case labels above needs an entry here too, or
        // at() throws.
        static const std::map<Action, const char*> kSlots = {{Action::Undo, "undo"}, {Action::Redo, "redo"},
            {Action::Cut, "cut"}, {Action::Copy, "copy"}, {Action::Paste, "paste"}, {Action::SelectAll, "selectAll"}};
        QWidget* widget
            = action == Action::SelectAll ? editTarget(delegate.m_mainWindowController.get()) : focusedWidget();
        if (widget != nullptr) {
            QMetaObject::invokeMethod(widget, kSlots.at(action));
        }
        return;
    }
    case Action::Delete:
        // A list takes the key as its Delete (removing its selection after asking).
        if (QWidget* widget = editTarget(delegate.m_mainWindowController.get())) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(widget, &press);
        }
        return;
    case Action::PerformMiniaturize:
        if (active != nullptr) {
            active->showMinimized();
        }
        return;
    case Action::PerformZoom:
        if (auto* main = qobject_cast<MVMainAppWindow*>(active)) {
            main->toggleZoom();
        } else if (active != nullptr) {
            active->isMaximized() ? active->showNormal() : active->showMaximized();
        }
        return;
    case Action::ArrangeInFront: {
        // The main window first and given the keyboard, then every other window of the program
        // over it: activating the main window last would bury them again under it.
        QWidget* main = delegate.m_mainWindowController ? delegate.m_mainWindowController->window() : nullptr;
        if (main != nullptr && main->isVisible()) {
            main->raise();
            main->activateWindow();
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != main && widget->isVisible() && !widget->isMinimized() && widget->isWindow()
                && !(widget->windowFlags() & Qt::Popup)) {
                widget->raise();
            }
        }
        return;
    }
    default:
        if (delegate.m_mainWindowController) {
            delegate.m_mainWindowController->presenters().commands.performMenuAction(action);
        }
        return;
    }
}

// Answers whether an item can be chosen at this moment. The title is handed on in the default case
// alone, so items decided here keep the title they have.
bool MVAppDelegate::MenuState::Handler::validateMenuAction(
    MVMenuAction action, const std::string& representedObject, std::optional<std::string>* title)
{
    using Action = MVMenuAction;
    MVAppDelegate& delegate = owner;
    const bool terminating = delegate.mv_terminationBegun();
    QWidget* active = QApplication::activeWindow();
    switch (action) {
    case Action::OpenAboutPanel:
    case Action::OpenPreferencesWindow:
        return !terminating;
    case Action::CheckForUpdates:
        return !terminating && !owner.updateCheckInProgress() && !owner.updateDownloadInProgress();
    case Action::OpenDocument:
        return !terminating && delegate.m_mainWindowController != nullptr;
    case Action::Terminate:
    case Action::ArrangeInFront:
        return true;
    case Action::PerformClose:
    case Action::PerformMiniaturize:
    case Action::PerformZoom:
        return active != nullptr;
    // Asks whether the widget can undo at all, not whether there is anything to undo: an empty
    // history leaves the item enabled.
    case Action::Undo:
        return focusedWidgetHasSlot("undo()") && !focusedWidgetIsReadOnly();
    case Action::Redo:
        return focusedWidgetHasSlot("redo()") && !focusedWidgetIsReadOnly();
    case Action::Cut:
    case Action::Paste:
        return focusedWidgetHasSlot("paste()") && !focusedWidgetIsReadOnly();
    case Action::Delete: {
        QWidget* target = editTarget(delegate.m_mainWindowController.get());
        if (auto* list = qobject_cast<MVContextMenuTableView*>(target)) {
            return list->takesDeletionKey();
        }
        // A null target fails the slot test first, so its property is not read.
        return widgetHasSlot(target, "paste()") && !target->property("readOnly").toBool();
    }
    case Action::Copy:
        return focusedWidgetHasSlot("copy()");
    case Action::SelectAll: {
        QWidget* target = editTarget(delegate.m_mainWindowController.get());
        if (auto* list = qobject_cast<QAbstractItemView*>(target)) {
            // A list qualifies when it has rows under its root and a mode in which many can be
            // selected. A list of 10 rows in single selection leaves the item off.
            return list->model() != nullptr && list->model()->rowCount(list->rootIndex()) > 0
                && (list->selectionMode() == QAbstractItemView::ExtendedSelection
                    || list->selectionMode() == QAbstractItemView::MultiSelection);
        }
        return widgetHasSlot(target, "selectAll()");
    }
    default:
        // Items aimed at the main window controller travel nowhere before it exists.
        return delegate.m_mainWindowController
            && delegate.m_mainWindowController->validateUserInterfaceItem(action, representedObject, title);
    }
}

MVSettingsWindowController* MVAppDelegate::settingsWindowController() const
{
    // Asks whether the controller exists before fetching it, so that merely looking does not
    // create the settings window.
    return m_settingsWindowOpener && m_settingsWindowOpener->hasSettingsWindowController()
        ? &m_settingsWindowOpener->settingsWindowController()
        : nullptr;
}

void MVAppDelegate::ensureSettingsWindowController()
{
    // One settings window for the whole program, linked to the main window's layout.
    settingsWindowOpener().settingsWindowController();
}

void MVAppDelegate::openPreferencesWindow()
{
    if (mv_terminationBegun()) {
        return;
    }
    settingsWindowOpener().showSettingsWindow();
}

void MVAppDelegate::openPreferencesWindowSelectingAudio()
{
    if (mv_terminationBegun()) {
        return;
    }
    settingsWindowOpener().showSettingsWindowSelectingAudioPage();
}

void MVAppDelegate::openPreferencesWindowSelectingSection(int64_t section)
{
    if (mv_terminationBegun()) {
        return;
    }
    // Section 2 is the Audio page, which has its own way in through the opener.
    if (section == 2) {
        openPreferencesWindowSelectingAudio();
        return;
    }
    MVSettingsWindowController& settings = settingsWindowOpener().settingsWindowController();
    // The page and the sidebar are set before the window is shown, so it comes up on the requested
    // section.
    settings.displaySelectedSection(section);
    settings.syncSidebarSelectionWithSelectedSectionIfNeeded();
    settings.showWindowAndActivate();
}
