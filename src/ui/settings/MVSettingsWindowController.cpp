/*
 * Builds and runs the settings window: a sidebar of sections beside a scroll area that shows one
 * page at a time. It is also the host through which the page controllers show alerts, open file
 * panels and ask for a new layout. A change of the table's selection is passed to the sidebar
 * coordinator, whose sectionChosen signal leads to displaySelectedSection, and that puts the
 * section's view into the scroll area. Notifications about theme, accent and language sync the
 * controls, recolour the window or rebuild the pages. m_selectedSection is the shared state that
 * these paths read, and it may name a section whose page is not on display.
 */
#include "ui/settings/MVSettingsWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVNotFound.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/controls/MVFocusedWheelGuard.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVMinimizedWindowRestoration.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsShortcutsPageController.h"
#include "ui/settings/MVSettingsSidebarCoordinator.h"
#include "ui/settings/MVSettingsStoredTrackColumnPreferences.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

constexpr int kSettingsWindowInitialWidth = 760;
// Both widths assume the default sidebar; mv_fitSidebarToTexts adds whatever a wider one needs.
constexpr int kSettingsWindowMinimumWidth = 760;
constexpr int kSettingsWindowMinimumHeight = 420;

QColor windowColor(const MVThemeColor& colour)
{
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
        static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

} // namespace

MVSettingsWindowController::MVSettingsWindowController()
    : MVSettingsWindowController(Options{})
{
}

// The order of the steps matters. The window comes before the interface, which is laid out inside
// m_contentView, and the coordinator comes before the interface too, because it becomes the
// table's model. Controls are synced and colours set once all the widgets exist.
MVSettingsWindowController::MVSettingsWindowController(Options options)
    : m_clock(options.clock ? std::move(options.clock) : MVMakeSystemInterfaceClock())
    , m_alertRunner(std::move(options.alertRunner))
    , m_filePanelRunner(std::move(options.filePanelRunner))
    , m_beep(std::move(options.beep))
{
    // An alert runner wins over a presenter. With neither, m_alertRunner stays empty and
    // runSettingsAlert falls back to the modal alert.
    if (!m_alertRunner && options.alertPresenter) {
        // A presenter only shows; every alert counts as answered with its first button.
        m_alertRunner = [presenter = std::move(options.alertPresenter)](const MVSettingsAlert& alert) {
            presenter(alert.message, alert.informativeText);
            return 0;
        };
    }
    // The pages receive their host before mv_buildWindow has run, so a page's constructor cannot
    // yet rely on settingsWindow().
    MVSettingsPageHost& host = *this;
    m_generalPage = std::make_unique<MVSettingsGeneralPageController>(
        host, std::move(options.urlOpener), std::move(options.defaultOpener));
    m_viewPage = std::make_unique<MVSettingsViewPageController>(
        host, options.trackColumns ? std::move(options.trackColumns) : MVMakeStoredSettingsTrackColumnPreferences());
    m_audioPage = std::make_unique<MVSettingsAudioPageController>(host);
    m_shortcutsPage = std::make_unique<MVSettingsShortcutsPageController>(host, options.shortcutManager);
    // Both fades and the sidebar coordinator run on the same m_clock, so a clock passed in the
    // options drives all of them.
    m_overlayFade = std::make_unique<MVInterfaceAnimation>(m_clock);
    m_incomingFade = std::make_unique<MVInterfaceAnimation>(m_clock);
    mv_buildWindow();
    m_sidebarCoordinator = new MVSettingsSidebarCoordinator(m_clock, this);
    connect(m_sidebarCoordinator, &MVSettingsSidebarCoordinator::sectionChosen, this,
        &MVSettingsWindowController::mv_sidebarDidChooseSection);
    mv_buildInterface();
    mv_registerPreferenceObservers();
    syncAllPreferenceControls();
    mv_applyWindowAppearance();
    mv_refreshAppearanceDependentPresentation();
    m_sidebarCoordinator->reloadData();
    mv_fitSidebarToTexts();
    syncSidebarSelectionWithSelectedSectionIfNeeded();
    mv_refreshSidebarSelectionAppearance();
    // Hidden still: General goes in without a transition.
    displaySelectedSection(m_selectedSection);
}

// Notifications are cut off first, so that no handler runs while the parts are being taken down.
// The meter timer, the fades and the delayed steps go before the widgets. The window was made
// without a parent and is therefore deleted here; the page controllers are members and outlive it,
// since members are destroyed after this body.
MVSettingsWindowController::~MVSettingsWindowController()
{
    for (const QMetaObject::Connection& connection : std::exchange(m_connections, {})) {
        disconnect(connection);
    }
    for (MVSettingsPageController* page : mv_pages()) {
        page->unregisterPreferenceObservers();
    }
    m_audioPage->stopMultichannelMeterTimer();
    m_overlayFade.reset();
    m_incomingFade.reset();
    m_delayedSteps.clear();
    delete m_window;
}

// The pointers are borrowed; the controller's members keep ownership. The order counts where the
// first match wins, as with a dropped file: General is asked first, then View, Audio and
// Shortcuts.
std::vector<MVSettingsPageController*> MVSettingsWindowController::mv_pages() const
{
    return {m_generalPage.get(), m_viewPage.get(), m_audioPage.get(), m_shortcutsPage.get()};
}

void MVSettingsWindowController::mv_buildWindow()
{
    m_window = new MVCommitOnClickWindow(nullptr, Qt::Window);
    // Closing only hides the window, so m_window stays valid and the next showWindowAndActivate
    // brings back the same widgets.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setWindowTitle(QString::fromStdString(MVLocalizedPair("设置", "Settings")));
    m_window->resize(kSettingsWindowInitialWidth, 500);
    m_window->setMinimumSize(kSettingsWindowMinimumWidth, kSettingsWindowMinimumHeight);
    // eventFilter hears of resizes, closes and appearance changes through this. Events can arrive
    // before the scroll area is built, which is why displayedPage checks for null.
    m_window->installEventFilter(this);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_contentView = new MVDropHostingView;
    // A dropped preset goes to the page of its kind.
    QPointer<MVSettingsWindowController> self = this;
    // The validator is held by the view, so it guards its pointer to the controller and refuses
    // every file once the controller is gone.
    m_contentView->setFileURLValidator([self](const MVURL& url) {
        if (!self) {
            return false;
        }
        const std::vector<MVSettingsPageController*> pages = self->mv_pages();
        return std::any_of(pages.begin(), pages.end(),
            [&url](MVSettingsPageController* page) { return page->acceptsDroppedFileURL(url); });
    });
    // Only the first file of a drop counts: three files dropped together apply just urls.front(),
    // and only to the first page that accepts it.
    connect(m_contentView, &MVDropHostingView::filesDropped, this, [this](const std::vector<MVURL>& urls) {
        if (urls.empty()) {
            return;
        }
        for (MVSettingsPageController* page : mv_pages()) {
            if (page->acceptsDroppedFileURL(urls.front())) {
                page->applyDroppedFileURL(urls.front());
                return;
            }
        }
    });
    layout->addWidget(m_contentView);
}

void MVSettingsWindowController::mv_buildInterface()
{
    auto* contentLayout = new QVBoxLayout(m_contentView);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_splitView = new MVSettingsSplitView;
    contentLayout->addWidget(m_splitView);

    // The sidebar: a light tint over the window, the list in a smooth scroll view.
    m_sidebar = new QWidget;
    m_sidebar->setAutoFillBackground(true);
    auto* sidebarLayout = new QVBoxLayout(m_sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    m_sidebarTable = new MVContextMenuTableView;
    // The model must be set before the selectionChanged connection further down, because setModel
    // gives the table a new selection model.
    m_sidebarTable->setModel(m_sidebarCoordinator);
    m_sidebarCoordinator->setTableView(m_sidebarTable);
    m_sidebarTable->setItemDelegate(new MVSettingsSidebarDelegate(m_sidebarCoordinator, m_sidebarTable));
    m_sidebarTable->horizontalHeader()->hide();
    m_sidebarTable->verticalHeader()->hide();
    m_sidebarTable->verticalHeader()->setDefaultSectionSize(static_cast<int>(MVSettingsSidebarRowHeight));
    m_sidebarTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The single column neither stretches nor follows the user; mv_fitSidebarToTexts sets its
    // width together with the sidebar's.
    m_sidebarTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_sidebarTable->horizontalHeader()->setStretchLastSection(false);
    m_sidebarTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sidebarTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebarTable->setShowGrid(false);
    m_sidebarTable->setFrameShape(QFrame::NoFrame);
    m_sidebarTable->setFocusPolicy(Qt::StrongFocus);
    m_sidebarTable->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_sidebarTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebarTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebarTable->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    m_sidebarTable->viewport()->setAutoFillBackground(false);
    // A plain click reveals the band from where it landed.
    m_sidebarTable->selectionCoordinator().setPrimarySelectionAnimationStyle(
        MVListSelectionCoordinator::AnimationReveal);
    // The table's selection is only relayed here. The coordinator decides what it means and
    // answers with sectionChosen.
    connect(m_sidebarTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &MVSettingsWindowController::mv_sidebarSelectionDidChange, Qt::UniqueConnection);
    // A reset may come with a new selection model; the member function makes the reconnection
    // unique, so an unchanged model keeps exactly one connection.
    connect(m_sidebarCoordinator, &QAbstractItemModel::modelReset, this, [this] {
        connect(m_sidebarTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MVSettingsWindowController::mv_sidebarSelectionDidChange, Qt::UniqueConnection);
    });
    m_sidebarScrollView = new MVWheelSmoothScrollView;
    m_sidebarScrollView->setDocumentArea(m_sidebarTable);
    sidebarLayout->addWidget(m_sidebarScrollView);

    // The content: the page in a smooth scroll view, and the outgoing page's picture over it.
    m_contentContainer = new QWidget;
    m_contentContainer->setAutoFillBackground(true);
    auto* containerLayout = new QGridLayout(m_contentContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    m_contentScrollArea = new QScrollArea;
    m_contentScrollArea->setFrameShape(QFrame::NoFrame);
    // The scroll area does not resize the page to its viewport, so the page has to be laid out
    // again whenever the width changes; windowDidResize does that.
    m_contentScrollArea->setWidgetResizable(false);
    m_contentScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll view fades each new page in (an opacity effect): nothing inside it may claim to
    // paint its area opaquely, or the container behind it is never painted there and the fading
    // page shows over whatever the window held before (the last page's text). The viewport and
    // the page leave their background to the container, which fills it.
    m_contentScrollArea->viewport()->setAutoFillBackground(false);
    m_contentScrollView = new MVWheelSmoothScrollView;
    m_contentScrollView->setDocumentArea(m_contentScrollArea);
    containerLayout->addWidget(m_contentScrollView, 0, 0);
    // The overlay shares grid cell (0, 0) with the scroll view, so it covers exactly the same
    // area. Its picture is stretched to that size, and mouse events pass through it to the page
    // below.
    m_overlay = new QLabel;
    m_overlay->setScaledContents(true);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->hide();
    containerLayout->addWidget(m_overlay, 0, 0);
    m_overlay->raise();

    m_splitView->addWidget(m_sidebar);
    m_splitView->addWidget(m_contentContainer);
    // Only the content side has a stretch factor, so extra window width goes to the page.
    m_splitView->setStretchFactor(1, 1);

    m_pageShelf = new QWidget(m_window);
    m_pageShelf->hide();
    m_wheelGuard = new MVFocusedWheelGuard(this);
    mv_rebuildPageViews();
    m_sidebarCoordinator->reloadData();
}

// Gives null for a section without a view, so callers must check the result.
QWidget* MVSettingsWindowController::pageViewForSection(MVSettingsSection section) const
{
    const auto found = m_pageViewsBySection.find(section);
    return found != m_pageViewsBySection.end() ? found->second.data() : nullptr;
}

// Null before the interface is built and also while the scroll area holds no page.
QWidget* MVSettingsWindowController::displayedPage() const
{
    return m_contentScrollArea != nullptr ? m_contentScrollArea->widget() : nullptr;
}

// The null check is needed: with no view for the section and nothing in the scroll area, both
// pointers would be null and compare equal.
bool MVSettingsWindowController::isPageOnDisplay(MVSettingsSection section) const
{
    QWidget* page = pageViewForSection(section);
    return page != nullptr && page == displayedPage();
}

void MVSettingsWindowController::syncSidebarSelectionWithSelectedSectionIfNeeded()
{
    m_sidebarCoordinator->syncSelectionWithSelectedSection(m_selectedSection);
}

void MVSettingsWindowController::mv_refreshSidebarSelectionAppearance()
{
    m_sidebarCoordinator->refreshSelectionAppearance();
}

void MVSettingsWindowController::showWindowAndActivate()
{
    // The window is centred only the first time, so a place the user has moved it to survives
    // closing and reopening. On an available area of 1920 by 1040 at the origin, a frame of 760 by
    // 500 gets its top left corner at (580, 270).
    if (!m_hasPositionedWindow) {
        m_hasPositionedWindow = true;
        if (QScreen* screen = m_window->screen() != nullptr ? m_window->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    MVRestoreMinimizedWindow(m_window);
    m_window->show();
    // Appearance and colours are worked out again on each showing, before the pages are told that
    // the window is visible.
    mv_applyWindowAppearance();
    mv_refreshAppearanceDependentPresentation();
    for (MVSettingsPageController* page : mv_pages()) {
        page->windowDidShow();
    }
    mv_refreshSidebarSelectionAppearance();
    m_window->raise();
    m_window->activateWindow();
}

void MVSettingsWindowController::showWindowAndActivateSelectingAudioPage()
{
    const int64_t row = m_sidebarCoordinator->sidebarRowForSection(MVSettingsSection::Audio);
    // The section may have no row in the sidebar. Its page is then still shown, just without a
    // selected row.
    if (row != MVNotFound) {
        m_sidebarTable->selectRow(static_cast<int>(row));
        m_sidebarTable->scrollTo(m_sidebarCoordinator->index(static_cast<int>(row), 0));
    }
    // Selecting the row is not enough: a row that was already selected sends no selectionChanged,
    // and a missing row sends nothing either.
    displaySelectedSection(MVSettingsSection::Audio);
    showWindowAndActivate();
    // This comes last because it reads the matrix's position and the scroll bar's range, which
    // need the page shown and laid out.
    mv_scrollRoutingMatrixIntoView();
}

void MVSettingsWindowController::mv_sidebarSelectionDidChange()
{
    m_sidebarCoordinator->tableViewSelectionDidChange();
}

// Choosing the section already on display does nothing, so the page keeps its scroll position. The
// second test lets the same section through when its page is not the one in the scroll area.
void MVSettingsWindowController::mv_sidebarDidChooseSection(MVSettingsSection section)
{
    if (section != m_selectedSection || !isPageOnDisplay(section)) {
        displaySelectedSection(section);
    }
}

void MVSettingsWindowController::mv_scrollRoutingMatrixIntoView()
{
    QWidget* matrix = m_audioPage->controls().multichannelMatrixScrollView;
    QWidget* page = displayedPage();
    // mapTo below requires the page to be an ancestor of the matrix, and that fails whenever
    // another section is on display.
    if (matrix == nullptr || page == nullptr || !page->isAncestorOf(matrix)) {
        return;
    }
    // The page is laid out for the viewport by now; the matrix's top (or as near as the page's
    // end allows) comes to the top of the viewport, a little margin kept.
    constexpr int kMargin = 12;
    const int top = matrix->mapTo(page, QPoint(0, 0)).y();
    // With a bar maximum of 400, a matrix at 600 asks for 588 and gets 400; one at 5 asks for -7
    // and gets 0. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const int target = std::clamp(top - kMargin, 0, std::max(m_contentScrollArea->verticalScrollBar()->maximum(), 0));
    mv_setScrollOffset(QPoint(m_contentScrollArea->horizontalScrollBar()->value(), target));
}

// A number that matches no section is ignored, and the current selection and page stay as they
// are.
void MVSettingsWindowController::displaySelectedSection(int64_t sectionNumber)
{
    if (const std::optional<MVSettingsSection> section = MVSettingsSectionForNumber(sectionNumber)) {
        displaySelectedSection(*section);
    }
}

// The section is recorded and the sidebar synced before the view is looked up. A section without a
// view therefore still becomes the selected one, while the old page stays in the scroll area.
void MVSettingsWindowController::displaySelectedSection(MVSettingsSection section)
{
    const MVSettingsSection previous = m_selectedSection;
    m_selectedSection = section;
    syncSidebarSelectionWithSelectedSectionIfNeeded();
    QWidget* page = pageViewForSection(section);
    if (page == nullptr) {
        return;
    }
    // The controller hears of it before its view goes in, so changes it makes to its controls are
    // there when the page is laid out.
    for (MVSettingsPageController* controller : mv_pages()) {
        if (controller->section() == section) {
            controller->pageWillAppear();
        }
    }
    // Showing the section that is already selected skips the transition. The constructor and
    // rebuildSettingsPages rely on this, since both pass m_selectedSection itself. The true in
    // either call starts the page at its top.
    if (section != previous) {
        performContentTransitionToPageView(page, true);
    } else {
        installPageViewInScrollViewport(page, true);
    }
}

// Turns the stored theme mode into the window's appearance. None passes no name at all, so neither
// light nor dark is forced on the window.
void MVSettingsWindowController::mv_applyWindowAppearance()
{
    const MVWindowAppearance appearance = MVAppearanceForInterfaceThemeMode(MVStoredInterfaceThemeMode());
    switch (appearance) {
    case MVWindowAppearance::Light:
        MVSetWidgetAppearance(m_window, MVAppearanceName::Aqua);
        break;
    case MVWindowAppearance::Dark:
        MVSetWidgetAppearance(m_window, MVAppearanceName::DarkAqua);
        break;
    case MVWindowAppearance::None:
        MVSetWidgetAppearance(m_window, std::nullopt);
        break;
    }
}

// Whether the colours are dark is read from the window itself, so after a change of theme mode
// mv_applyWindowAppearance has to run first; otherwise the old colours would be picked again.
void MVSettingsWindowController::mv_refreshAppearanceDependentPresentation()
{
    const bool dark = MVInterfacePanelsAppearanceIsDark(m_window);
    const QColor panel = windowColor(MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(
        dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light));
    // The container gets its own palette because it paints the ground behind the page, whose
    // viewport is left transparent.
    for (QWidget* widget : {static_cast<QWidget*>(m_window), m_contentContainer}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, panel);
        widget->setPalette(palette);
    }
    // The sidebar: the panel under a white tint at 0.09.
    QColor tinted = panel;
    // Each channel moves 9 percent of the way to white: 0.2 becomes 0.2 + 0.8 * 0.09 = 0.272, and
    // 1 stays 1. No alpha is passed, so the sidebar's colour is opaque even if the panel's is not.
    tinted = QColor::fromRgbF(static_cast<float>(panel.redF() + (1 - panel.redF()) * 0.09),
        static_cast<float>(panel.greenF() + (1 - panel.greenF()) * 0.09),
        static_cast<float>(panel.blueF() + (1 - panel.blueF()) * 0.09));
    QPalette sidebarPalette = m_sidebar->palette();
    sidebarPalette.setColor(QPalette::Window, tinted);
    m_sidebar->setPalette(sidebarPalette);
    m_sidebarTable->viewport()->update();
    m_contentContainer->update();
    if (QWidget* page = displayedPage()) {
        page->update();
    }
    mv_refreshSidebarSelectionAppearance();
}

QWidget* MVSettingsWindowController::settingsWindow() const
{
    return m_window;
}

// An injected runner replaces the modal alert entirely and its result is returned unchanged; the
// file panel below follows the same pattern.
int MVSettingsWindowController::runSettingsAlert(const MVSettingsAlert& alert)
{
    return m_alertRunner ? m_alertRunner(alert) : MVRunSettingsAlertModally(alert, m_window);
}

std::optional<MVURL> MVSettingsWindowController::runSettingsFilePanel(const MVSettingsFilePanel& panel)
{
    return m_filePanelRunner ? m_filePanelRunner(panel) : MVRunSettingsFilePanelModally(panel, m_window);
}

void MVSettingsWindowController::settingsBeep()
{
    if (m_beep) {
        m_beep();
    } else {
        QApplication::beep();
    }
}

// A request for a page that is not on display is dropped, as that page is laid out anyway when it
// is next shown. The flag is inverted on the way because installPageViewInScrollViewport takes
// whether to go to the top, not whether to stay.
void MVSettingsWindowController::relayoutSettingsPage(MVSettingsSection section, bool preserveScrollPosition)
{
    QWidget* page = pageViewForSection(section);
    if (m_selectedSection != section || page == nullptr || m_contentScrollArea == nullptr
        || m_contentScrollArea->widget() != page) {
        return;
    }
    installPageViewInScrollViewport(page, !preserveScrollPosition);
}

void MVSettingsWindowController::refreshSettingsWindowAppearance()
{
    mv_applyWindowAppearance();
    mv_refreshAppearanceDependentPresentation();
}

void MVSettingsWindowController::syncAllSettingsPageControls()
{
    syncAllPreferenceControls();
}

// The new views are filled with the stored values before one of them is displayed. The page then
// starts at the top without a fade, because the section has not changed.
void MVSettingsWindowController::rebuildSettingsPages()
{
    mv_rebuildPageViews();
    syncAllPreferenceControls();
    displaySelectedSection(m_selectedSection);
}

void MVSettingsWindowController::setMainWindowLayoutCommands(MVSettingsMainWindowLayoutCommands commands)
{
    m_viewPage->setMainWindowLayoutCommands(std::move(commands));
}

void MVSettingsWindowController::setTrackColumnPreferences(
    std::shared_ptr<MVSettingsTrackColumnPreferences> preferences)
{
    m_viewPage->setTrackColumnPreferences(std::move(preferences));
}

void MVSettingsWindowController::setPlayerService(std::shared_ptr<const MVSettingsPlayerService> player)
{
    m_audioPage->setPlayerService(std::move(player));
}

void MVSettingsWindowController::syncStartupWindowLayoutControls()
{
    m_viewPage->syncStartupWindowLayoutControls();
}

// The filter only listens. The base call returns false, so the window still handles each event
// itself, and the pages learn of a close before the window has processed it.
bool MVSettingsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            windowDidResize();
        } else if (event->type() == QEvent::Close) {
            windowWillClose();
        } else if (MVIsEffectiveAppearanceChangeEvent(event)) {
            mv_sync("syncMaterialColorControls");
        }
    }
    return QObject::eventFilter(watched, event);
}

void MVSettingsWindowController::windowDidResize()
{
    if (QWidget* page = displayedPage()) {
        // Each resize lays the page out for the new viewport, with false so that the reader's
        // place is kept.
        installPageViewInScrollViewport(page, false);
    }
}

void MVSettingsWindowController::windowWillClose()
{
    for (MVSettingsPageController* page : mv_pages()) {
        page->windowWillClose();
    }
}

// This can be called again without doubling the handlers, since the old connections and the
// recorded names are dropped together before new ones are made.
void MVSettingsWindowController::mv_registerPreferenceObservers()
{
    // The window follows what restyles or rebuilds it; each page follows its own preferences.
    for (const QMetaObject::Connection& connection : std::exchange(m_connections, {})) {
        disconnect(connection);
    }
    m_observedNames.clear();
    // The name and its connection are stored in one step, so observedNotificationNames reports
    // exactly what the window listens to.
    const auto observe = [&](const std::string& name, void (MVSettingsWindowController::*handler)()) {
        m_observedNames.push_back(name);
        m_connections.push_back(
            connect(&MVNotificationSignal::named(name), &MVNotificationSignal::posted, this, handler));
    };
    observe(MVInterfaceThemeModeDidChangeNotification, &MVSettingsWindowController::mv_themeModeDidChange);
    observe(MVInterfaceCustomTextToneDidChangeNotification, &MVSettingsWindowController::mv_themeModeDidChange);
    observe(MVAppLanguageDidChangeNotification, &MVSettingsWindowController::mv_languageDidChange);
    observe(MVAccentThemeDidChangeNotification, &MVSettingsWindowController::mv_accentThemeDidChange);
    for (MVSettingsPageController* page : mv_pages()) {
        page->registerPreferenceObservers();
    }
}

// The window's own names come first, then those of each page. A name observed by both the window
// and a page appears more than once.
std::vector<std::string> MVSettingsWindowController::observedNotificationNames() const
{
    std::vector<std::string> names = m_observedNames;
    for (MVSettingsPageController* page : mv_pages()) {
        names.insert(names.end(), page->observedNotificationNames().begin(), page->observedNotificationNames().end());
    }
    return names;
}

// The controls are synced first, then the appearance is applied, and the colours come last because
// they depend on it.
void MVSettingsWindowController::mv_themeModeDidChange()
{
    mv_sync("syncAppearanceControls");
    mv_sync("syncCustomTextToneControls");
    mv_sync("syncMaterialColorControls");
    mv_applyWindowAppearance();
    mv_refreshAppearanceDependentPresentation();
}

void MVSettingsWindowController::mv_fitSidebarToTexts()
{
    // Wider than 170 only where a language's section texts need it; the window grows by as much,
    // so the pages keep their room.
    const int width = static_cast<int>(MVSettingsSidebarWidthForTexts(m_sidebarTable->font()));
    // If the texts need 200 where the default is 170, extra is 30: the minimum width becomes 790,
    // and a narrower window is widened to 790.
    const int extra = width - static_cast<int>(MVSettingsSidebarWidth);
    m_sidebarCoordinator->setSidebarWidth(width);
    m_sidebar->setFixedWidth(width);
    m_sidebarTable->setColumnWidth(0, width);
    m_window->setMinimumSize(kSettingsWindowMinimumWidth + extra, kSettingsWindowMinimumHeight);
    // The window is only ever widened here. Going back to a language with shorter texts lowers the
    // minimum but leaves the window's width as it is.
    if (m_window->width() < kSettingsWindowInitialWidth + extra) {
        m_window->resize(kSettingsWindowInitialWidth + extra, m_window->height());
    }
}

// The page views are built anew so that their texts come out in the new language. The sidebar is
// reloaded before it is measured, and the new controls get their values before the page is
// displayed. The selection is synced after the reload, because a model reset clears what the table
// had selected.
void MVSettingsWindowController::mv_languageDidChange()
{
    m_window->setWindowTitle(QString::fromStdString(MVLocalizedPair("设置", "Settings")));
    mv_rebuildPageViews();
    m_sidebarCoordinator->reloadData();
    mv_fitSidebarToTexts();
    syncAllPreferenceControls();
    if (m_sidebarCoordinator->sidebarRowForSection(m_selectedSection) != MVNotFound) {
        syncSidebarSelectionWithSelectedSectionIfNeeded();
        mv_refreshSidebarSelectionAppearance();
        displaySelectedSection(m_selectedSection);
    }
}

// An accent change does not alter the theme mode, so the window's appearance is left alone and
// only the controls, colours and layout are refreshed.
void MVSettingsWindowController::mv_accentThemeDidChange()
{
    mv_sync("syncAccentColorControls");
    mv_sync("syncCustomTextToneControls");
    mv_sync("syncMaterialColorControls");
    mv_refreshAppearanceDependentPresentation();
    if (m_sidebarCoordinator->sidebarRowForSection(m_selectedSection) != MVNotFound) {
        mv_refreshSidebarSelectionAppearance();
        // Laid out again where it was, not thrown to the top: the accent well sits far down
        // the View page, and its colour dialog reports every movement.
        if (QWidget* page = displayedPage(); page != nullptr && page == pageViewForSection(m_selectedSection)) {
            installPageViewInScrollViewport(page, false);
        } else {
            // Reached when the selected section's view is not the one in the scroll area, so there
            // is no scroll position worth keeping.
            displaySelectedSection(m_selectedSection);
        }
    }
}
