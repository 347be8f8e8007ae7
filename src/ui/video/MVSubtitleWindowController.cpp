/*
 * Builds the frameless window that shows the current subtitle and keeps its place, stacking and
 * pin state. The panel fills the window and the title strip lies over it; both are sized by
 * mv_layout, which runs once in the constructor and then on each resize seen by eventFilter. That
 * filter also watches the placement anchor, so that the window moves by the same steps as the
 * anchor. A change of pin state goes through applyPinnedState, which may re-create the native
 * window. The anchor is therefore attached again by mv_applyWindowKind before each show made here.
 */
#include "ui/video/MVSubtitleWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "platform/MVUserDefaults.h"
#include "services/MVAppearancePreset.h"
#include "ui/controls/MVModalDialogStacking.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/controls/MVWindowFrameAutosave.h"
#include "ui/controls/MVWindowPlacement.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVVideoOverlayBand.h"

namespace {

constexpr int kInitialWidth = 720;
constexpr int kInitialHeight = 180;
constexpr int kTitleStripHeight = 28;
constexpr int kPinHolderSize = 28;
constexpr int kPinButtonSize = 18;
constexpr int kStripInset = 10;

// A push pin, 13 points: a round head on a short needle, filled when pinned.
QImage drawnPin(bool filled, double scale)
{
    // The image has 13 × scale pixels a side, and with the pixel ratio set the painter still works
    // in 13 points: at scale 2 it is 26 pixels wide but the centre stays at (6.5, 6.5).
    QImage image(QSize(13, 13) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    painter.translate(6.5, 6.5);
    // Turned about the centre, so the needle's tip, straight below it at (0, 6), ends at the lower
    // left, near (2.3, 10.7). Black serves as a mask here: tintedSymbol replaces the colour and
    // keeps the coverage.
    painter.rotate(45);
    painter.drawRoundedRect(QRectF(-2.6, -6, 5.2, 5.5), 1.6, 1.6);
    painter.drawLine(QPointF(-4.2, -0.5), QPointF(4.2, -0.5));
    painter.drawLine(QPointF(0, -0.5), QPointF(0, 6));
    return image;
}

QIcon tintedSymbol(const std::string& name, const QColor& colour, double scale)
{
    const MVSymbolImage symbol = MVResolveCompatibleSymbolImage(name, "", nullptr, true, 13, 13, scale);
    // Without a symbol set the stand-in glyph is a speck at this size; draw the pin instead.
    QImage image = symbol.symbolName.empty() ? drawnPin(name == "pin.fill", scale)
                                             : symbol.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        QPainter painter(&image);
        // SourceIn keeps the glyph's alpha and takes the new colour, multiplying both alphas: an
        // opaque glyph pixel tinted with white at 0.55 comes out at 0.55, and a transparent one
        // stays transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

MVSubtitleWindowController::MVSubtitleWindowController(MVAlertPresenter alertPresenter)
    : m_alertPresenter(std::move(alertPresenter))
{
    // A window that is shown without activation and refuses the focus: a cue appearing never
    // takes the keyboard from the main window. Its type follows the pin (mv_applyWindowKind).
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    // Closing merely hides the window, so m_window and the pointers to its children stay valid for
    // the next show.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setWindowTitle(QString());
    m_window->setMinimumSize(320, 40);
    m_window->resize(kInitialWidth, kInitialHeight);
    // A stored frame is the user's; without one the window is placed when first shown, beside
    // the anchor.
    m_hasPlacedWindow = MVRestoreWindowFrame(m_window, MVSubtitleWindowFrameAutosaveName);
    m_window->installEventFilter(this);

    m_displayView = new MVSubtitleDisplayView(m_window);
    m_displayView->setFileURLValidator(
        [](const MVURL& url) { return MVAppearancePreset::isAppearancePresetFileURL(url); });
    // Of several files dropped at once the first is applied and the rest are passed over.
    connect(m_displayView, &MVDropHostingView::filesDropped, this, [this](const std::vector<MVURL>& urls) {
        if (!urls.empty()) {
            applyAppearancePresetFromURL(urls.front());
        }
    });

    // The title strip lies over the panel, as a full-size content view would.
    m_titleStrip = new QWidget(m_window);
    m_titleStrip->setAttribute(Qt::WA_TranslucentBackground);
    m_closeButton = new MVVideoTitleButton(MVVideoTitleButton::Kind::Close, m_titleStrip);
    connect(m_closeButton, &MVVideoTitleButton::clicked, m_window, &QWidget::close);
    m_pinHolder = new QWidget(m_titleStrip);
    m_pinHolder->setFixedSize(kPinHolderSize, kPinHolderSize);
    m_pinButton = new QToolButton(m_pinHolder);
    m_pinButton->setCheckable(true);
    m_pinButton->setAutoRaise(true);
    m_pinButton->setFocusPolicy(Qt::NoFocus);
    m_pinButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pinButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Centred in its holder: (28 - 18) / 2 leaves 5 pixels on each side.
    m_pinButton->setGeometry(
        (kPinHolderSize - kPinButtonSize) / 2, (kPinHolderSize - kPinButtonSize) / 2, kPinButtonSize, kPinButtonSize);
    m_pinButton->setIconSize(QSize(13, 13));
    connect(m_pinButton, &QToolButton::clicked, this, [this] { togglePinnedState(); });
    // Laid out by hand once, because a hidden window gets its resize event only when it is shown.
    mv_layout();

    // Comes last because it updates the pin button, which must exist by then. Nothing is written
    // back, so a preference that was absent stays absent.
    applyPinnedState(storedPinnedPreference(), false);
}

MVSubtitleWindowController::~MVSubtitleWindowController()
{
    // The window has no parent to delete it. The panel, the strip and the buttons are its children
    // and go with it.
    delete m_window;
}

void MVSubtitleWindowController::setPlacementAnchor(QWidget* anchor)
{
    if (m_placementAnchor == anchor) {
        return;
    }
    // The old anchor may have been destroyed meanwhile, which leaves the weak pointer null;
    // otherwise its filter is taken off, so that a single anchor is followed at a time.
    if (m_placementAnchor) {
        m_placementAnchor->removeEventFilter(this);
    }
    m_placementAnchor = anchor;
    if (anchor != nullptr) {
        // The base for the first step: eventFilter moves the window by the difference from this
        // position.
        m_anchorPosition = anchor->pos();
        anchor->installEventFilter(this);
    }
}

bool MVSubtitleWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        // A resize changes the layout and the frame, so it runs on into the code that stores the
        // frame.
        case QEvent::Resize:
            mv_layout();
            [[fallthrough]];
        case QEvent::Move:
            // Geometry set while the window is hidden, as for its first placement, is not stored.
            // Once it is visible every move is, including those made to follow the anchor.
            if (m_window->isVisible()) {
                MVStoreWindowFrame(
                    MVSubtitleWindowFrameAutosaveName, MVWindowFrameKeptOnAvailableScreens(m_window->geometry()));
            }
            break;
        case QEvent::Close:
            // Emitted from the filter, before the window itself handles the event, so a receiver
            // still finds it visible. hide() sends no close event, which keeps hideSubtitleWindow
            // silent.
            emit closedByUser();
            break;
        default:
            break;
        }
    } else if (watched == m_placementAnchor && event->type() == QEvent::Move) {
        // The lyrics keep their place beside the main window as it moves.
        const QPoint position = m_placementAnchor->pos();
        const QPoint delta = position - m_anchorPosition;
        // Updated even when the window is hidden or the anchor minimized, so that the next step is
        // measured from here and holds no older movement. From (100, 100) to (130, 90) the step is
        // (30, -10).
        m_anchorPosition = position;
        if (m_window->isVisible() && !delta.isNull() && !m_placementAnchor->isMinimized()) {
            // A main window restored from maximized moves far: the lyrics follow but stay on the
            // screen, where their text can be read.
            m_window->move(MVWindowFrameKeptOnAvailableScreens(m_window->geometry().translated(delta)).topLeft());
        }
    }
    return QObject::eventFilter(watched, event);
}

void MVSubtitleWindowController::mv_layout()
{
    const QRect bounds = m_window->rect();
    m_displayView->setGeometry(bounds);
    m_titleStrip->setGeometry(0, 0, bounds.width(), kTitleStripHeight);
    m_closeButton->move(kStripInset, (kTitleStripHeight - m_closeButton->height()) / 2);
    m_pinHolder->move(bounds.width() - kPinHolderSize - 4, 0);
    // The panel covers the whole window, so the strip must stay above it for its buttons to be
    // seen and clicked.
    m_titleStrip->raise();
}

void MVSubtitleWindowController::showSubtitleWindow()
{
    // Runs at the first show when no frame was restored; later shows leave the window where it
    // was. With an anchor that is absent or not visible it is centred on the primary screen.
    if (!m_hasPlacedWindow) {
        m_hasPlacedWindow = true;
        QWidget* anchor = m_placementAnchor && m_placementAnchor->isVisible() ? m_placementAnchor.data() : nullptr;
        QScreen* screen = anchor != nullptr ? anchor->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr && anchor != nullptr) {
            m_window->setGeometry(
                MVWindowFrameBesideAnchor(m_window->size(), anchor->frameGeometry(), screen->availableGeometry()));
        } else if (screen != nullptr) {
            QRect frame = m_window->geometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->setGeometry(frame);
        }
    }
    if (m_placementAnchor) {
        m_anchorPosition = m_placementAnchor->pos();
    }
    // Goes before show(), so that the native window already has its transient parent when it
    // appears.
    mv_applyWindowKind();
    m_window->show();
    m_window->raise();
    MVRaiseModalDialogAbove(m_window);
}

void MVSubtitleWindowController::hideSubtitleWindow()
{
    m_window->hide();
}

void MVSubtitleWindowController::setShowsNoCuesPlaceholder(bool shows)
{
    m_showsNoCuesPlaceholder = shows;
    m_displayView->setPlaceholderText(shows
            ? QString::fromStdString(MVLocalizedPair("这首曲目没有字幕或歌词", "No subtitles or lyrics for this track"))
            : QString());
}

void MVSubtitleWindowController::reloadLocalizedStrings()
{
    // Setting the same flag again fetches the text anew in the language now chosen.
    setShowsNoCuesPlaceholder(m_showsNoCuesPlaceholder);
    mv_updatePinButtonAppearance();
}

void MVSubtitleWindowController::setDisplayedSubtitleText(const std::optional<std::string>& text)
{
    // No text and an empty text are the same to the panel: either clears the line, and the
    // placeholder shows if one is set.
    m_displayView->setSubtitleText(QString::fromStdString(text.value_or("")));
}

void MVSubtitleWindowController::togglePinnedState()
{
    applyPinnedState(!m_keepsWindowOnTop, true);
}

void MVSubtitleWindowController::applyPinnedState(bool pinned, bool persistPreference)
{
    m_keepsWindowOnTop = pinned;
    // A new window type re-creates the native window, which hides it: show it again where it was.
    const bool wasVisible = m_window->isVisible();
    // Visibility and frame are read before the flags change, since afterwards the window is
    // hidden.
    const QRect frame = m_window->geometry();
    const Qt::WindowType kind = pinned ? Qt::Tool : Qt::Window;
    if (m_window->windowType() != kind) {
        // Only the type bits are swapped; the frameless and no-focus hints are carried over. At
        // start the window is already a tool window, so a stored "pinned" changes nothing here.
        m_window->setWindowFlags((m_window->windowFlags() & ~Qt::WindowFlags(Qt::WindowType_Mask)) | kind);
        // A window that was hidden stays hidden; showSubtitleWindow attaches the anchor when it is
        // next shown.
        if (wasVisible) {
            m_window->setGeometry(frame);
            mv_applyWindowKind();
            m_window->show();
            MVRaiseModalDialogAbove(m_window);
        }
    }
    mv_updatePinButtonAppearance();
    if (persistPreference) {
        MVAppUserDefaults().setBool(MVSubtitleWindowPinnedPreferenceKey, pinned);
    }
}

void MVSubtitleWindowController::mv_applyWindowKind()
{
    // Pinned: a tool window transient for the main window, which the window manager keeps above
    // that window alone (a tool window without one would float above every window of the
    // program, the settings window and dialogs too). Unpinned: an ordinary window.
    QWidget* anchor = m_placementAnchor ? m_placementAnchor->window() : nullptr;
    if (!m_keepsWindowOnTop || anchor == nullptr) {
        return;
    }
    // winId() forces the native windows into being; without it windowHandle() can still be null
    // for a window not yet shown, and there would be nothing to attach.
    m_window->winId();
    anchor->winId();
    if (m_window->windowHandle() != nullptr) {
        m_window->windowHandle()->setTransientParent(anchor->windowHandle());
    }
}

bool MVSubtitleWindowController::storedPinnedPreference()
{
    MVUserDefaults& defaults = MVAppUserDefaults();
    // The key is looked for first, because an absent one means pinned, which a plain read of a
    // bool could not tell from a stored false.
    return !defaults.hasObject(MVSubtitleWindowPinnedPreferenceKey)
        || defaults.boolForKey(MVSubtitleWindowPinnedPreferenceKey);
}

void MVSubtitleWindowController::mv_updatePinButtonAppearance()
{
    // A click has already flipped the checkable button; this makes it agree with
    // m_keepsWindowOnTop. setChecked does not emit clicked, so togglePinnedState is not called
    // again.
    m_pinButton->setChecked(m_keepsWindowOnTop);
    m_pinSymbol = m_keepsWindowOnTop ? "pin.fill" : "pin";
    // The system accent when pinned; a secondary grey on the dark panel when not.
    const QColor tint
        = m_keepsWindowOnTop ? QApplication::palette().color(QPalette::Highlight) : QColor::fromRgbF(1, 1, 1, 0.55f);
    m_pinButton->setIcon(tintedSymbol(m_pinSymbol, tint, m_window->devicePixelRatioF()));
    m_pinButton->setToolTip(QString::fromStdString(m_keepsWindowOnTop
            ? MVLocalizedPair("字幕窗口已置顶，点击取消置顶", "Subtitle window is pinned on top. Click to unpin.")
            : MVLocalizedPair("让字幕窗口始终显示在最前面", "Keep the subtitle window always on top.")));
}

void MVSubtitleWindowController::applyAppearancePresetFromURL(const MVURL& url)
{
    MVApplyDroppedAppearancePreset(url, m_window, m_alertPresenter);
}
