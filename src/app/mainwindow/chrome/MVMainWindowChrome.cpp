/*
 * Builds the main window, its nested shell and the window buttons, and keeps colours, shadows and
 * layout in step with later events. The constructor records the desktop palette, creates the
 * window and its layout, then builds the shell, where the hooks fill the three panels before the
 * theme is applied. Afterwards the chrome's event filter turns window events into signals and
 * geometry updates, while MVMainAppWindow's own filter handles edge resizing and shortcut keys.
 * Theme and palette changes meet in refreshAppearanceDependentPresentation(). Requests for column
 * and shadow updates are merged into one queued run.
 */
#include "app/mainwindow/chrome/MVMainWindowChrome.h"

#include "app/delegate/MVDesktopSettingsPortal.h"
#include "app/mainwindow/chrome/MVWindowCompositor.h"
#include "app/mainwindow/commands/MVMainWindowShortcutKeyHandler.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVWindowChromeCompatibility.h"
#include "platform/MVText.h"
#include "services/MVAppearancePreset.h"
#include "services/MVPresetFileSupport.h"
#include "services/MVShortcutManager.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVKeyEventConversion.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

constexpr int kWindowButtonSize = 14;
constexpr int kWindowButtonTopInset = 8;
constexpr int kWindowButtonLeft = 10;
// Measured from left edge to left edge: the buttons start at 10, 30 and 50, and being 14 wide they
// stand 6 apart.
constexpr int kWindowButtonSpacing = 20;
constexpr int kControlPanelHeight = 194;
constexpr int kPanelGap = 13;
constexpr int kContentSideMargin = 15;
constexpr int kContentBottomMargin = 14;

// A static inside a function exists from its first use, whatever order the program's other statics
// are built in. The reference lets the setter replace the provider; until then it is empty and
// callers must test it.
std::function<std::string()>& titlebarActionProvider()
{
    static std::function<std::string()> provider;
    return provider;
}

// An empty optional says that nothing is set, which the resolver treats like false.
std::function<std::optional<bool>()>& titlebarMiniaturizeProvider()
{
    static std::function<std::optional<bool>()> provider;
    return provider;
}

// A round window button of the band, coloured by its role.
class WindowButton : public QToolButton {
public:
    WindowButton(QColor color, QWidget* parent)
        : QToolButton(parent)
        , m_color(color)
    {
        setFixedSize(kWindowButtonSize, kWindowButtonSize);
        setFocusPolicy(Qt::NoFocus);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        // The pressed colour is chosen first, so that the rim, derived from the fill, darkens
        // along with it.
        if (isDown()) {
            fill = fill.darker(125);
        }
        painter.setPen(QPen(fill.darker(120), 0.5));
        painter.setBrush(fill);
        // Half a pixel of inset keeps the rim inside the widget: the ellipse is 13 across in a
        // 14-pixel button.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_color;
};

// Creates the style just to read its palette, which is returned by value, so the style can be
// freed at once. If Qt cannot create Fusion, the application's current palette stands in.
QPalette fusionPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    return fusion != nullptr ? fusion->standardPalette() : QApplication::palette();
}

QPalette darkPalette()
{
    // Starts from Fusion so that the roles not set below still have a value.
    QPalette palette = fusionPalette();
    const QColor window(0x23, 0x24, 0x28);
    const QColor base(0x2b, 0x2d, 0x32);
    const QColor text(0xe8, 0xe9, 0xec);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8d, 0x94));
    // setColor() without a group writes the active, inactive and disabled groups, so the disabled
    // shades must follow the general text colours or be overwritten by them.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x72, 0x78));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x72, 0x78));
    return palette;
}

QPalette lightPalette()
{
    return fusionPalette();
}

// The desktop's palette before any forced theme.
QPalette& systemPalette()
{
    // Taken once, at the first call. The chrome's constructor makes that call before
    // applyInterfaceThemeMode() replaces the application palette; a later first call would keep
    // the forced colours as the desktop's.
    static QPalette palette = QApplication::palette();
    return palette;
}

} // namespace

// Compares without regard to case and accepts both spellings of minimize. Any other text, the
// empty one included, becomes "Fill".
std::string MVTitlebarDoubleClickActionFromDesktopSetting(const std::string& setting)
{
    const std::string folded = MVTextLowercase(setting);
    if (folded == "minimize" || folded == "minimise") {
        return "Minimize";
    }
    if (folded == "none") {
        return "None";
    }
    return "Fill";
}

void MVSetTitlebarDoubleClickActionProvider(std::function<std::string()> provider)
{
    titlebarActionProvider() = std::move(provider);
}

// The text provider wins when it gives a non-empty answer. Otherwise the flag decides: true gives
// "Minimize", while false, an unset flag or a missing provider gives "Fill".
std::string MVResolvedTitlebarDoubleClickAction()
{
    const std::function<std::string()>& provider = titlebarActionProvider();
    std::string action = provider ? provider() : std::string();
    if (!action.empty()) {
        return action;
    }
    const std::function<std::optional<bool>()>& miniaturize = titlebarMiniaturizeProvider();
    const std::optional<bool> flag = miniaturize ? miniaturize() : std::nullopt;
    return flag.value_or(false) ? "Minimize" : "Fill";
}

void MVSetTitlebarMiniaturizeOnDoubleClickProvider(std::function<std::optional<bool>()> provider)
{
    titlebarMiniaturizeProvider() = std::move(provider);
}

// The action is read now but carried out from the event loop, after the mouse release that caused
// it has been handled. The window is the timer's context, so the call is dropped if the window is
// destroyed first.
void MVPerformConfiguredTitlebarDoubleClickAction(QWidget* window)
{
    if (window == nullptr) {
        return;
    }
    // Folded to lower case because a provider's text comes through unchanged; whatever is neither
    // "none" nor "minimize" zooms the window.
    const std::string action = MVTextLowercase(MVResolvedTitlebarDoubleClickAction());
    QPointer<QWidget> weak(window);
    QTimer::singleShot(0, window, [weak, action] {
        if (weak == nullptr || action == "none") {
            return;
        }
        if (action == "minimize") {
            weak->showMinimized();
        } else if (auto* main = qobject_cast<MVMainAppWindow*>(weak.data())) {
            // The main window has its own zoom, which also works on a frameless window; other
            // windows use Qt's maximized state.
            main->toggleZoom();
        } else if (weak->isMaximized()) {
            weak->showNormal();
        } else {
            weak->showMaximized();
        }
    });
}

std::string MVResolvedWindowTitlebarBrandString()
{
    std::string name = QCoreApplication::applicationName().toStdString();
    // rfind() with position 0 tests whether the name starts with the text, so an empty name and
    // names such as "morvane-x" are shown as "Morvane". Other names stay as they are.
    if (name.empty() || name.rfind("morvane", 0) == 0) {
        name = "Morvane";
    }
    const std::string version = MVApplicationMarketingVersion();
    return version.empty() ? name : name + " " + version;
}

MVMainAppWindow::MVMainAppWindow(QWidget* parent)
    : MVCommitOnClickWindow(parent)
{
}

// A window counts as zoomed when it is maximized, or when toggleZoom() filled the zoom frame and
// the window still has exactly that geometry. Once the user moves or sizes it the answer is false,
// although the saved geometry remains.
bool MVMainAppWindow::isZoomed() const
{
    return isMaximized() || (m_unzoomedGeometry.has_value() && m_zoomFrame && geometry() == m_zoomFrame());
}

void MVMainAppWindow::toggleZoom()
{
    // The window's own zoom sets a position, which a Wayland client cannot do for its top-level
    // window. There, and for windows with a system frame or no provider, Qt's maximized state is
    // used.
    const bool ownZoom = (windowFlags() & Qt::FramelessWindowHint) && m_zoomFrame
        && QGuiApplication::platformName() != QStringLiteral("wayland");
    // A window maximized by other means is first brought back with showNormal(), whichever kind of
    // zoom would apply.
    if (!ownZoom || isMaximized()) {
        isMaximized() ? showNormal() : showMaximized();
        return;
    }
    const QRect zoomed = m_zoomFrame();
    // Returns to the saved geometry if the window still fills the frame. If it was moved since,
    // this test fails, and the code below saves the new geometry and zooms again.
    if (m_unzoomedGeometry && geometry() == zoomed) {
        setGeometry(*m_unzoomedGeometry);
        m_unzoomedGeometry.reset();
        return;
    }
    // An empty frame gives no size to take, so the window and any saved geometry stay unchanged.
    if (zoomed.isEmpty()) {
        return;
    }
    // Must come before setGeometry(), or the zoomed frame would be saved as the size to return to.
    m_unzoomedGeometry = geometry();
    setGeometry(zoomed);
}

// Gives the edges within 5 pixels of a position in window coordinates, or none when the window has
// a system frame, is zoomed or is full screen. In a window 1000 wide, x from 0 to 4 is the left
// edge and 995 to 999 the right. A corner gives two edges at once.
Qt::Edges MVMainAppWindow::resizeEdgesAt(QPoint position) const
{
    Qt::Edges edges;
    if (!(windowFlags() & Qt::FramelessWindowHint) || isZoomed() || isFullScreen()) {
        return edges;
    }
    constexpr int kGrip = 5;
    if (position.x() < kGrip) {
        edges |= Qt::LeftEdge;
    } else if (position.x() >= width() - kGrip) {
        edges |= Qt::RightEdge;
    }
    if (position.y() < kGrip) {
        edges |= Qt::TopEdge;
    } else if (position.y() >= height() - kGrip) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

// Handles events of the window and of widgets inside it, told by window() == this. Edge presses
// come first, then the resize cursor, then keys; what none of them takes goes to the base class.
bool MVMainAppWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A frameless window is sized from its edges by the window manager.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        auto* press = static_cast<QMouseEvent*>(event);
        // The watched widget can be a child at any depth, so its local position is no use here;
        // the global one is mapped into the window.
        const Qt::Edges edges = resizeEdgesAt(mapFromGlobal(press->globalPosition().toPoint()));
        // The press is swallowed when the platform has really begun the resize. If
        // startSystemResize() returns false, the press goes on to the widget as usual.
        if (press->button() == Qt::LeftButton && edges != Qt::Edges() && windowHandle() != nullptr
            && windowHandle()->startSystemResize(edges)) {
            return true;
        }
    }
    // The pointer over an edge shows which way the window would be sized.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        auto* move = static_cast<QMouseEvent*>(event);
        // With a button held a drag is under way, and its cursor is left alone.
        if (move->buttons() == Qt::NoButton) {
            const Qt::Edges edges = resizeEdgesAt(mapFromGlobal(move->globalPosition().toPoint()));
            const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
            const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
            if (horizontal && vertical) {
                // Top-left and bottom-right lie on the falling diagonal, the other two corners on
                // the rising one; each diagonal has its own cursor.
                const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
                setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
            } else if (horizontal) {
                setCursor(Qt::SizeHorCursor);
            } else if (vertical) {
                setCursor(Qt::SizeVerCursor);
            } else if (testAttribute(Qt::WA_SetCursor)) {
                // Away from the edges the window's cursor is removed if one was set, so that
                // ordinary moves do not reset it again and again.
                unsetCursor();
            }
        }
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this && m_keyHandler) {
        // An event nobody takes climbs to each parent in turn; offer it only once.
        auto* key = static_cast<QKeyEvent*>(event);
        // The address alone does not identify an event, as a later one may be built in the same
        // place; type, key, time and modifiers tell the two apart.
        const OfferedKey offered{key, key->type(), key->key(), key->timestamp(), key->modifiers()};
        if (offered == m_lastOfferedKey) {
            // Gives the answer of the first offer again. A consumed key stays consumed and an
            // unconsumed one keeps climbing, without running the handler twice.
            return m_lastOfferConsumed;
        }
        m_lastOfferedKey = offered;
        m_lastOfferConsumed = m_keyHandler(MVKeyEventFromQKeyEvent(*key));
        if (m_lastOfferConsumed) {
            return true;
        }
    }
    return MVCommitOnClickWindow::eventFilter(watched, event);
}

// The order matters: the desktop palette is recorded before a theme replaces it, the window's
// flags are set before it is shown, and the layout exists before the shell hands it the splitter.
MVMainWindowChrome::MVMainWindowChrome(MVMainWindowChromeHooks& hooks)
    : m_hooks(hooks)
{
    m_portal = new MVDesktopSettingsPortal(QDBusConnection::sessionBus(), 250);
    m_portal->setParent(this);
    m_portal->install(systemPalette());
    connect(m_portal, &MVDesktopSettingsPortal::colorSchemeChanged, this, [this] {
        // In mode 0 the chrome follows the desktop's colour scheme; in the other modes a change on
        // the desktop does not recolour it.
        if (MVStoredInterfaceThemeMode() == 0) {
            refreshAppearanceDependentPresentation();
        }
    });
    m_window = new MVMainAppWindow;
    // Closing the window must not destroy it: the chrome keeps using it and deletes it in its own
    // destructor.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window follows the interface language's direction as the dialogs do: its hand-placed
    // panels mirror themselves in a right-to-left language, as Qt's layouts mirror theirs (what
    // reads left to right in every language, the timeline and the transport, says so itself).
    m_window->setWindowTitle("Morvane");
    if (MVShouldUseImmersiveWindowTitlebar()) {
        // Set before the window is first shown, because changing the flags of a visible window
        // hides it.
        m_window->setWindowFlag(Qt::FramelessWindowHint, true);
        // With a compositor the corners outside the rounded border show the desktop.
        m_seeThroughCorners = MVWindowCompositorIsActive();
        // Qt needs this before the native window is created. m_seeThroughCorners also decides in
        // applyChromeAppearance() which widget paints the background.
        m_window->setAttribute(Qt::WA_TranslucentBackground, m_seeThroughCorners);
    }
    m_window->setKeyCommandHandler([this](const MVKeyEvent& event) {
        // Without a shortcut handler the key counts as not consumed and goes on to the focused
        // widget.
        return m_shortcutKeys != nullptr && m_shortcutKeys->handleApplicationShortcutKeyEvent(event, m_window);
    });
    m_layout = new MVMainWindowLayout(m_window);
    m_window->setZoomFrameProvider([this] { return m_layout->zoomedFrame(); });
    connect(m_layout, &MVMainWindowLayout::presentationNeedsRefresh, this,
        &MVMainWindowChrome::refreshAppearanceDependentPresentation);
    m_layout->applyStoredStartupWindowLayout();
    mv_buildInterfaceShell();
    // A new accent or surface colour recolours the chrome and the panels.
    for (const std::string* name :
        {&MVAccentThemeDidChangeNotification, &MVWindowMaterialOpacityDidChangeNotification}) {
        // Recolours the chrome and the panel containers; the panels' content is not refreshed
        // through the hooks here.
        connect(&MVNotificationSignal::named(*name), &MVNotificationSignal::posted, this,
            [this] { applyChromeAppearance(); });
    }
}

MVMainWindowChrome::~MVMainWindowChrome()
{
    // The window sends events of its own while it is destroyed: none reaches this filter.
    if (m_window) {
        // These are plain pointers to widgets inside the window, so they may be touched just while
        // the window is known to exist.
        for (QObject* watched :
            {static_cast<QObject*>(m_window.data()), static_cast<QObject*>(m_hosting), static_cast<QObject*>(m_band)}) {
            if (watched != nullptr) {
                watched->removeEventFilter(this);
            }
        }
        for (MVPanelContainerView* container : m_containers) {
            container->removeEventFilter(this);
        }
    }
    // Takes the widgets inside it along. If the window is already gone the pointer is null and the
    // delete does nothing.
    delete m_window;
}

// Nests the shell from the outside in: window, bordered hosting view, background, then the top
// band above the content, which holds the splitter and the control panel. Shadows are children of
// the background and the particle overlay is a child of the hosting view; both are placed by hand,
// outside the layouts. Filters and hooks come once these widgets exist.
void MVMainWindowChrome::mv_buildInterfaceShell()
{
    auto* windowLayout = new QVBoxLayout(m_window);
    windowLayout->setContentsMargins(0, 0, 0, 0);

    m_hosting = new MVChromeHostingView;
    m_hosting->setBackgroundFillColor(Qt::transparent);
    m_hosting->setBorderStrokeWidth(MVWindowBorderWidth);
    m_hosting->setBorderCornerRadius(MVPanelCornerRadius);
    m_hosting->setClipsCornerRadius(MVPanelCornerRadius);
    m_hosting->setClipsToRoundedBounds(true);
    connect(m_hosting, &MVChromeHostingView::appearanceDidChange, this,
        &MVMainWindowChrome::refreshAppearanceDependentPresentation);
    // Uses the same kinds of file that handleDroppedFiles() later sorts, so a new kind has to be
    // added in both places.
    m_hosting->setFileURLValidator([this](const MVURL& url) { return validateDroppedFileURL(url); });
    connect(m_hosting, &MVDropHostingView::filesDropped, this, &MVMainWindowChrome::handleDroppedFiles);
    windowLayout->addWidget(m_hosting);
    auto* hostingLayout = new QVBoxLayout(m_hosting);
    hostingLayout->setContentsMargins(0, 0, 0, 0);

    m_background = new QWidget;
    m_background->setAutoFillBackground(true);
    hostingLayout->addWidget(m_background);
    auto* backgroundLayout = new QVBoxLayout(m_background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    backgroundLayout->setSpacing(0);

    // A height of 0 means that the system draws the title bar; the band is then hidden and no
    // window buttons are made.
    const int bandHeight = static_cast<int>(MVResolvedMainWindowTopBorderHeight());
    m_band = new MVWindowTopBorderView;
    m_band->setFixedHeight(bandHeight);
    m_band->setVisible(bandHeight > 0);
    connect(m_band, &MVWindowTopBorderView::doubleClicked, this,
        [this] { MVPerformConfiguredTitlebarDoubleClickAction(m_window); });
    backgroundLayout->addWidget(m_band);

    // Shadows first, so that they stay below the panels.
    for (int index = 0; index < 3; ++index) {
        // Each shadow belongs to the panel container with the same index, which is how
        // mv_syncShadowGeometry() pairs them.
        m_shadows.push_back(new MVPanelShadowView(MVPanelCornerRadius, m_background));
    }

    m_content = new QWidget;
    auto* contentMargins = new QVBoxLayout;
    contentMargins->setContentsMargins(kContentSideMargin, 0, kContentSideMargin, kContentBottomMargin);
    contentMargins->addWidget(m_content);
    // The stretch of 1 gives the content the height that the band leaves.
    backgroundLayout->addLayout(contentMargins, 1);

    m_overlay = new MVZunoModeParticleView(m_hosting);

    for (int index = 0; index < 3; ++index) {
        // The index fixes the role: 0 is the sidebar and 1 the library, side by side in the
        // splitter, and 2 is the control panel below at its fixed height.
        m_containers.push_back(new MVPanelContainerView(MVPanelCornerRadius));
    }
    m_split = new MVPanelSplitView;
    m_split->addWidget(m_containers[0]);
    m_split->addWidget(m_containers[1]);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(kPanelGap);
    // The splitter takes all extra height, as the control panel below it does not grow.
    contentLayout->addWidget(m_split, 1);
    m_containers[2]->setFixedHeight(kControlPanelHeight);
    contentLayout->addWidget(m_containers[2]);
    m_layout->setTopSplitter(m_split);
    // A drag of the divider sends many of these, which the scheduler merges into one update of
    // columns and shadows.
    connect(m_split, &QSplitter::splitterMoved, this,
        [this](int, int) { scheduleResponsiveLayoutRefresh(true, true, true); });

    if (bandHeight > 0) {
        const QColor colors[] = {QColor(0xEE, 0x5D, 0x55), QColor(0xF5, 0xBE, 0x40), QColor(0x61, 0xC5, 0x54)};
        for (int index = 0; index < 3; ++index) {
            auto* button = new WindowButton(colors[index], m_band);
            // The vertical place is provisional; layoutWindowTrafficLightButtonsIfNeeded() sets it
            // from the band's height.
            button->move(kWindowButtonLeft + index * kWindowButtonSpacing, 0);
            m_buttons.push_back(button);
        }
        applyLocalizedWindowButtonNames();
        // Leads to a Close event that this chrome's filter ignores and reports as
        // windowCloseRequested(), so the click by itself does not close the window.
        connect(m_buttons[0], &QToolButton::clicked, m_window, &QWidget::close);
        connect(m_buttons[1], &QToolButton::clicked, m_window, &QWidget::showMinimized);
        connect(m_buttons[2], &QToolButton::clicked, m_window, [this] { m_window->toggleZoom(); });
    }

    // Pointer moves near the edges reach the window's filter (for the resize cursors).
    for (QWidget* tracked : {static_cast<QWidget*>(m_window), static_cast<QWidget*>(m_hosting), m_background,
             static_cast<QWidget*>(m_band), m_content}) {
        // Without tracking, Qt sends move events just while a button is held, and the resize
        // cursor would not appear on hover.
        tracked->setMouseTracking(true);
    }
    // Installed after the shell is built, since eventFilter() uses the band, the hosting view, the
    // overlay and the layout without testing for null.
    m_hosting->installEventFilter(this);
    m_band->installEventFilter(this);
    m_window->installEventFilter(this);
    for (MVPanelContainerView* container : m_containers) {
        container->installEventFilter(this);
    }

    const std::string step = "MVMainWindowController.buildInterfaceShell.";
    // The panels are filled before the theme is applied, so that the refresh which ends
    // applyInterfaceThemeMode() also reaches their content.
    MVStartupProfilerMeasure(step + "configureSidebarPanelShell",
        [this] { m_hooks.configureSidebarPanelShell(sidebarPanelContentHostView()); });
    MVStartupProfilerMeasure(step + "configureLibraryPanelShell",
        [this] { m_hooks.configureLibraryPanelShell(libraryPanelContentHostView()); });
    MVStartupProfilerMeasure(step + "configureControlPanelShell",
        [this] { m_hooks.configureControlPanelShell(controlPanelContentHostView()); });
    MVStartupProfilerMeasure(
        step + "primeStaticPresentation", [this] { applyInterfaceThemeMode(MVStoredInterfaceThemeMode()); });
    MVStartupProfilerMeasure(step + "applyChromeAppearance", [this] { applyChromeAppearance(); });
    MVStartupProfilerMeasure(step + "prepareInitialSplitLayout", [this] {
        // Carries out the pending layout now, so the steps below read real widths. The sidebar's
        // width comes first because the columns depend on it, and the shadows last because they
        // follow the panels' final places.
        m_window->layout()->activate();
        m_layout->applyInitialSidebarLayoutIfNeeded();
        m_hooks.updatePlaylistSidebarColumnWidth();
        m_hooks.updateTrackTableColumnWidths();
        updateChromePanelShadowPaths();
    });
    layoutWindowTrafficLightButtonsIfNeeded();
    // Last, so that whatever was added to the hosting view during the build lies below the border.
    m_hosting->raiseBorder();
}

// The buttons have no text, so these names are what assistive tools read out. The order matches
// the actions connected to the buttons. Without a top band there are no buttons and nothing is
// named.
void MVMainWindowChrome::applyLocalizedWindowButtonNames()
{
    if (m_buttons.size() < 3) {
        return;
    }
    m_buttons[0]->setAccessibleName(QString::fromStdString(MVLocalizedPair("关闭", "Close")));
    m_buttons[1]->setAccessibleName(QString::fromStdString(MVLocalizedPair("最小化", "Minimize")));
    m_buttons[2]->setAccessibleName(QString::fromStdString(MVLocalizedPair("缩放", "Zoom")));
}

bool MVMainWindowChrome::appearanceIsDark() const
{
    return MVThemeAppearanceIsDark(MVThemeAppearance::Current);
}

// Sets each value from the current theme, so it can be called again at any time. It has to give
// the same result when repeated: a palette set on the window reaches the hosting view as a palette
// change, whose signal leads back here.
void MVMainWindowChrome::applyChromeAppearance()
{
    const bool dark = appearanceIsDark();
    const QColor fill = MVChromeMaterialFillColor(dark);
    QPalette windowPalette = m_window->palette();
    windowPalette.setColor(QPalette::Window, fill);
    m_window->setPalette(windowPalette);
    m_hosting->setBorderStrokeWidth(MVWindowBorderWidth);
    m_hosting->setBorderStrokeColor(MVChromeMaterialStrokeColor(dark));
    m_hosting->setBorderCornerRadius(MVPanelCornerRadius);
    m_hosting->setBorderVisible(true);
    m_hosting->setClipsCornerRadius(MVPanelCornerRadius);
    m_hosting->setClipsToRoundedBounds(true);
    // See-through corners: the hosting view fills the rounded shape and nothing above it fills
    // a rectangle; otherwise the band and the background fill their rectangles.
    m_hosting->setBackgroundFillColor(m_seeThroughCorners ? fill : QColor(Qt::transparent));
    m_band->setFillColor(m_seeThroughCorners ? QColor(Qt::transparent) : fill);
    m_background->setAutoFillBackground(!m_seeThroughCorners);
    // The same method that places the title label also sets its text and colour, so it is part of
    // recolouring.
    layoutWindowTrafficLightButtonsIfNeeded();
    QPalette backgroundPalette = m_background->palette();
    backgroundPalette.setColor(QPalette::Window, fill);
    m_background->setPalette(backgroundPalette);
    mv_applyWindowMaterialAppearanceToPanelContainers(dark);
}

void MVMainWindowChrome::mv_applyWindowMaterialAppearanceToPanelContainers(bool dark)
{
    // Read afresh at each call, so a changed opacity needs no more than another
    // applyChromeAppearance().
    const double opacity = MVStoredWindowMaterialOpacity();
    for (MVPanelContainerView* container : m_containers) {
        container->applyAppearance(MVPanelSolidBackgroundColor(dark), MVPanelEffectTintColor(dark),
            MVPanelEdgeHighlightColor(dark), MVPanelEdgeDepthColor(dark), opacity);
    }
}

// The chrome and panel containers take their colours first; then the shadows, the particle overlay
// and the panels' content follow. It needs the finished shell, as the overlay is used without a
// test.
void MVMainWindowChrome::refreshAppearanceDependentPresentation()
{
    applyChromeAppearance();
    updateChromePanelShadowPaths();
    m_overlay->refreshAppearance();
    m_hooks.refreshAppearanceDependentContent();
}

void MVMainWindowChrome::applyInterfaceThemeMode(int64_t mode)
{
    MVSetStoredInterfaceThemeMode(mode);
    // The mode is read back from the store, so the stored value and not the argument chooses the
    // palette.
    switch (MVAppearanceForInterfaceThemeMode(MVStoredInterfaceThemeMode())) {
    case MVWindowAppearance::Light:
        QApplication::setPalette(lightPalette());
        break;
    case MVWindowAppearance::Dark:
        QApplication::setPalette(darkPalette());
        break;
    case MVWindowAppearance::None:
        // Puts the recorded desktop palette back, undoing a light or dark palette set earlier.
        QApplication::setPalette(systemPalette());
        break;
    }
    // Called outright and not left to the palette change event, because setting a palette equal to
    // the current one need not produce an event.
    refreshAppearanceDependentPresentation();
}

// Places the window buttons and then the brand label after them, both in left-to-right coordinates
// that visual() mirrors if needed. Runs on each resize, recolouring and change of direction, so it
// must cope with being repeated. Where there is no band or no room, the label is hidden.
void MVMainWindowChrome::layoutWindowTrafficLightButtonsIfNeeded()
{
    const auto hideLabel = [this] {
        if (m_titleLabel != nullptr) {
            m_titleLabel->hide();
        }
    };
    if (!MVShouldUseImmersiveWindowTitlebar() || m_buttons.size() != 3) {
        hideLabel();
        return;
    }
    QWidget* container = m_band;
    const int height = container->height();
    if (height <= 0) {
        hideLabel();
        return;
    }
    // Measured from the bottom, as the band's own geometry is: tops 8 points below the top,
    // unless the bottoms would fall below the band.
    const int bandBottom = std::max(height - static_cast<int>(MVMainWindowTopBandHeight), 0);
    // Placed from the leading edge: a right-to-left band mirrors the buttons and the label.
    const auto visual = [container](const QRect& rect) {
        // In a right-to-left band 800 wide, a button at x 10 with a width of 14 moves to 800 - 10
        // - 14 = 776; left to right it stays at 10.
        return QStyle::visualRect(container->layoutDirection(), container->rect(), rect);
    };
    int buttonsRight = 0;
    for (size_t index = 0; index < m_buttons.size(); ++index) {
        QToolButton* button = m_buttons[index];
        // With a band of 28, fromBottom is 28 - 8 - 14 = 6 and top is 28 - 6 - 14 = 8. In a band
        // of 20 the first value would be -2, so 0 is used and top becomes 6, which keeps the
        // button's bottom on the band's.
        const int fromBottom = std::max(bandBottom, height - kWindowButtonTopInset - button->height());
        const int top = height - fromBottom - button->height();
        const QRect placed(
            kWindowButtonLeft + int(index) * kWindowButtonSpacing, top, button->width(), button->height());
        // Kept from the unmirrored rectangle, so the label's place below is reckoned in the same
        // left-to-right coordinates. It ends as 50 + 14 - 1 = 63.
        buttonsRight = placed.right();
        if (button->geometry() != visual(placed)) {
            button->setGeometry(visual(placed));
        }
    }
    // Created at the first call that gets this far. The font is set once; text and colour are set
    // again each time.
    if (m_titleLabel == nullptr) {
        m_titleLabel = new MVTitlebarInfoLabel(container);
        QFont font = QApplication::font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        m_titleLabel->setFont(font);
        m_titleLabel->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    }
    if (m_titleLabel->parentWidget() != container) {
        m_titleLabel->setParent(container);
    }
    m_titleLabel->setText(QString::fromStdString(MVResolvedWindowTitlebarBrandString()));
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, MVTitlebarLabelColor());
    m_titleLabel->setPalette(palette);
    // buttonsRight is the last pixel of the third button, so 1 gives the next free one and 12 the
    // gap: 63 + 1 + 12 = 76. The other side keeps 16 free, which in a band 800 wide leaves 800 -
    // 76 - 16 = 708.
    const int x = static_cast<int>(std::floor(buttonsRight + 1 + 12.0));
    const int available = std::max(container->width() - x - 16, 0);
    if (available <= 1) {
        hideLabel();
        return;
    }
    const QSize fitting = m_titleLabel->sizeHint();
    // A label wider than the room left is cut to it, so the text cannot run past the band's
    // margin.
    const int width = std::min(fitting.width(), available);
    const int labelHeight = fitting.height();
    // Centres the label 14 above the band's bottom, half of 28. A label 15 high gives floor(14 -
    // 7.5) = 6 and so a top of 28 - 6 - 15 = 7.
    const int fromBottom = static_cast<int>(std::floor(bandBottom + 14 - labelHeight * 0.5));
    m_titleLabel->setGeometry(visual(QRect(x, height - fromBottom - labelHeight, width, labelHeight)));
    // Needed at each pass, because an earlier one may have hidden the label for lack of room.
    m_titleLabel->show();
}

void MVMainWindowChrome::updateChromePanelShadowPaths()
{
    // The shadows take their new geometry before their paths are rebuilt.
    mv_syncShadowGeometry();
    for (MVPanelShadowView* shadow : m_shadows) {
        shadow->refreshShadowPath();
    }
}

void MVMainWindowChrome::mv_syncShadowGeometry()
{
    // Bounded by both lists, so a shadow without a container yet is left out.
    for (size_t index = 0; index < m_shadows.size() && index < m_containers.size(); ++index) {
        // The containers sit several levels down, inside the splitter or the content, while the
        // shadows are children of the background; mapTo() brings the panel's place into the
        // background's coordinates and needs the background as an ancestor.
        const QRect area(m_containers[index]->mapTo(m_background, QPoint(0, 0)), m_containers[index]->size());
        m_shadows[index]->setGeometry(MVPanelShadowView::geometryForPanelRect(area));
        // Puts the shadow below the content, which is its sibling and holds the panels.
        m_shadows[index]->lower();
    }
}

bool MVMainWindowChrome::validateDroppedFileURL(const MVURL& url)
{
    return m_hooks.isAudioFileURL(url) || m_hooks.isSubtitleFileURL(url)
        || MVAppearancePreset::isAppearancePresetFileURL(url) || MVShortcutManager::isShortcutPresetFileURL(url);
}

// Sorts the files into three groups and handles each in turn. The shortcut test comes first, so a
// file that passed both preset tests would count as a shortcut preset.
void MVMainWindowChrome::handleDroppedFiles(const std::vector<MVURL>& urls)
{
    std::vector<MVURL> shortcutPresets;
    std::vector<MVURL> appearancePresets;
    std::vector<MVURL> others;
    for (const MVURL& url : urls) {
        if (MVShortcutManager::isShortcutPresetFileURL(url)) {
            shortcutPresets.push_back(url);
        } else if (MVAppearancePreset::isAppearancePresetFileURL(url)) {
            appearancePresets.push_back(url);
        } else {
            others.push_back(url);
        }
    }
    // One preset of each kind is applied, the first dropped. With two shortcut presets and a song,
    // the first preset is imported, the second is ignored and the song goes on to the hooks.
    if (!shortcutPresets.empty()) {
        const MVResult<MVURL> imported
            = MVShortcutManager::sharedManager().importAndApplyPresetAtURL(shortcutPresets[0]);
        // A failed import is shown to the user but does not return, so the remaining groups are
        // still handled.
        if (!imported.ok()) {
            m_hooks.showError(MVSystemErrorForUser(
                imported.error(), MVLocalizedPair("快捷键预设导入失败。", "Failed to import the shortcut preset."))
                                  .localizedDescription);
        }
    }
    if (!appearancePresets.empty()) {
        const MVResult<MVURL> imported = MVAppearancePreset::importAndApplyPresetAtURL(appearancePresets[0]);
        if (!imported.ok()) {
            m_hooks.showError(MVSystemErrorForUser(
                imported.error(), MVLocalizedPair("外观预设导入失败。", "Failed to import the appearance preset."))
                                  .localizedDescription);
        }
    }
    if (!others.empty()) {
        m_hooks.handleDroppedFileURLs(others);
    }
}

// Collects requests and runs them together from the event loop. If a window move asks for shadows
// and a divider drag then asks for everything, one run does all three.
void MVMainWindowChrome::scheduleResponsiveLayoutRefresh(bool playlistSidebar, bool trackColumns, bool shadowPaths)
{
    if (m_hooks.preparingForTermination()) {
        return;
    }
    // The flags are added to and not replaced, so a narrower request cannot cancel a wider one
    // that is waiting.
    m_pendingSidebar = m_pendingSidebar || playlistSidebar;
    m_pendingTrackColumns = m_pendingTrackColumns || trackColumns;
    m_pendingShadows = m_pendingShadows || shadowPaths;
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    QPointer<MVMainWindowChrome> weak(this);
    // Queued, so that it runs after the event now being handled and sees the sizes that event
    // leads to. The weak pointer covers a chrome destroyed in the meantime.
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (weak != nullptr) {
                weak->mv_runResponsiveLayoutRefresh();
            }
        },
        Qt::QueuedConnection);
}

void MVMainWindowChrome::mv_runResponsiveLayoutRefresh()
{
    // Cleared before the work starts, so a request made by one of the hooks below schedules a new
    // run and is not lost.
    m_refreshScheduled = false;
    if (m_hooks.preparingForTermination()) {
        // During shutdown the waiting requests are dropped and no hook is called.
        m_pendingSidebar = m_pendingTrackColumns = m_pendingShadows = false;
        return;
    }
    const bool sidebar = m_pendingSidebar;
    const bool trackColumns = m_pendingTrackColumns;
    const bool shadows = m_pendingShadows;
    const bool columnDrag = m_hooks.trackColumnHeaderResizeInteractionActive();
    m_pendingSidebar = false;
    m_pendingShadows = false;
    // While the user drags a column header the track columns are not resized under the pointer.
    // The request stays pending and is carried out by the next scheduled run after the drag; none
    // is scheduled here.
    if (!columnDrag) {
        m_pendingTrackColumns = false;
    }
    if (sidebar) {
        m_hooks.updatePlaylistSidebarColumnWidth();
    }
    if (trackColumns && !columnDrag) {
        m_hooks.updateTrackTableColumnWidths();
    }
    if (shadows) {
        updateChromePanelShadowPaths();
    }
}

// Watches the window, the hosting view, the band and the panel containers. Close is the one event
// it holds back; for the others it does its work and lets them go on to the widget.
bool MVMainWindowChrome::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: most events are neither, and the window is compared only when it counts.
    const QEvent::Type type = event->type();
    // The window stays open and the owner decides what a close means. Once termination is being
    // prepared, the event passes and the window really closes.
    if (type == QEvent::Close && watched == m_window && !m_hooks.preparingForTermination()) {
        event->ignore();
        emit windowCloseRequested();
        return true;
    }
    if (type == QEvent::WindowActivate && watched == m_window) {
        emit windowDidBecomeKey();
    } else if (type == QEvent::WindowDeactivate && watched == m_window) {
        emit windowDidResignKey();
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        if (watched == m_hosting) {
            // The overlay lies over the background, the border over everything.
            m_overlay->setGeometry(m_hosting->rect());
            m_overlay->raise();
            m_hosting->raiseBorder();
        } else if (watched == m_band) {
            // The buttons' height and the room for the label depend on the band's size.
            layoutWindowTrafficLightButtonsIfNeeded();
        } else if (watched == m_window) {
            // Put off to the queued run, as a window being dragged or sized sends many of these in
            // a row.
            scheduleResponsiveLayoutRefresh(false, false, true);
        } else {
            // What remains are the panel containers. Their shadows follow at once, so that they do
            // not trail behind the panels; just the geometry is set here, not the path.
            mv_syncShadowGeometry();
        }
    }
    if (type == QEvent::LayoutDirectionChange && watched == m_band) {
        // The buttons and the label change sides when the band's direction is turned round.
        layoutWindowTrafficLightButtonsIfNeeded();
    }
    if (event->type() == QEvent::ScreenChangeInternal && watched == m_window) {
        // Qt 6.4 sends no pixel-ratio event: a move to a screen of another scale comes as a
        // screen change, after which the border snaps to the new pixel grid and the shadows
        // are drawn at the new ratio.
        m_hosting->raiseBorder();
        m_hosting->update();
        updateChromePanelShadowPaths();
        m_window->update();
    }
    if (event->type() == QEvent::Show && watched == m_window && !m_hasBeenShown) {
        // Hidden widgets are not laid out: the first showing gives the splitter its real width.
        m_hasBeenShown = true;
        m_hosting->setFocus(Qt::OtherFocusReason);
        // The sidebar's width comes before the shadows, which are measured from the panels it
        // moves. The flag set above keeps later showings from undoing a width the user has chosen
        // since.
        m_layout->applySidebarWidthToSplitter(m_layout->initialSidebarWidth());
        updateChromePanelShadowPaths();
        layoutWindowTrafficLightButtonsIfNeeded();
    }
    return QObject::eventFilter(watched, event);
}
