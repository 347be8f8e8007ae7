#include "ui/controls/MVShortcutRecorderControl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVKeyEventConversion.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

constexpr qreal kCornerRadius = 6.0;
constexpr qreal kBorderWidth = 1.0;
constexpr uint16_t kEscapeKeyCode = 53;
constexpr uint16_t kDeleteKeyCode = 51;
constexpr uint16_t kForwardDeleteKeyCode = 117;

QColor recorderColor(const MVThemeColor& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
        static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QString qString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

MVShortcutRecorderControl::MVShortcutRecorderControl(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    connect(
        &MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this, [this] {
            mv_applyLayerColors();
            update();
        });
    mv_applyLayerColors();
    setAccessibleName(caption());
}

QSize MVShortcutRecorderControl::sizeHint() const
{
    return QSize(150, 24);
}

void MVShortcutRecorderControl::setShortcut(const std::optional<MVKeyboardShortcut>& shortcut)
{
    m_shortcut = shortcut;
    setAccessibleName(caption());
    update();
}

void MVShortcutRecorderControl::setRecording(bool recording)
{
    if (recording == m_recording) {
        return;
    }
    m_recording = recording;
    mv_applyLayerColors();
    setAccessibleName(caption());
    update();
}

void MVShortcutRecorderControl::cancelRecording()
{
    setRecording(false);
    // Also while a question about the key is up and has the focus: the window would give it
    // back to this control when the question closes, and a key typed then is not a recording.
    QWidget* top = window();
    if (hasFocus() || (top != nullptr && top->focusWidget() == this)) {
        clearFocus();
    }
}

QString MVShortcutRecorderControl::caption() const
{
    if (m_recording) {
        return qString(MVLocalizedPair("按下快捷键…", "Press shortcut…"));
    }
    if (m_shortcut) {
        return qString(m_shortcut->displayString());
    }
    return qString(MVLocalizedPair("未设置", "Not set"));
}

QColor MVShortcutRecorderControl::captionColor() const
{
    if (m_shortcut || m_recording) {
        return palette().color(QPalette::WindowText);
    }
    return palette().color(QPalette::PlaceholderText);
}

QFont MVShortcutRecorderControl::mv_captionFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QRectF MVShortcutRecorderControl::captionRect() const
{
    const QFontMetricsF metrics(mv_captionFont());
    const qreal w = metrics.horizontalAdvance(caption());
    const qreal h = metrics.height();
    return QRectF(std::floor((width() - w) / 2.0), std::floor((height() - h) / 2.0), std::ceil(w), std::ceil(h));
}

void MVShortcutRecorderControl::mv_applyLayerColors()
{
    const MVThemeManager& theme = MVThemeManager::sharedManager();
    m_backgroundColor = recorderColor(
        theme.panelSolidBackgroundColorForAppearance(MVThemeAppearance::Current).withAlpha(m_recording ? 0.86 : 0.58));
    m_borderColor = m_recording
        ? recorderColor(theme.accentColor())
        : recorderColor(theme.listSeparatorColorForAppearance(MVThemeAppearance::Current).withAlpha(0.7));
}

bool MVShortcutRecorderControl::event(QEvent* event)
{
    if (m_recording) {
        // While recording, every key is ours: Tab is recorded rather than moving the focus, and
        // the menus' shortcuts stay quiet.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::event(event);
}

void MVShortcutRecorderControl::keyPressEvent(QKeyEvent* event)
{
    // Only a recording takes keys; otherwise they go on (Tab, the window's keys).
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A combination starts with its modifiers going down, each its own key press here; they
    // are part of what comes, not a key that types nothing.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return;
    default:
        break;
    }
    const MVKeyEvent key = MVKeyEventFromQKeyEvent(*event);
    if (key.keyCode == kEscapeKeyCode) {
        cancelRecording();
        return;
    }
    if (key.keyCode == kDeleteKeyCode || key.keyCode == kForwardDeleteKeyCode) {
        m_shortcut.reset();
        setAccessibleName(caption());
        update();
        emit userChangedShortcut();
        cancelRecording();
        return;
    }
    std::optional<MVKeyboardShortcut> recorded = MVKeyboardShortcut::shortcutWithEvent(key);
    if (!recorded) {
        if (isSignalConnected(QMetaMethod::fromSignal(&MVShortcutRecorderControl::beepRequested))) {
            emit beepRequested();
        } else {
            QApplication::beep();
        }
        return;
    }
    m_shortcut = std::move(recorded);
    update();
    emit userChangedShortcut();
    cancelRecording();
}

void MVShortcutRecorderControl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    setFocus(Qt::MouseFocusReason);
    // Focus may already be here after Escape gave it up and the window kept us current.
    setRecording(hasFocus());
}

void MVShortcutRecorderControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A window that opens or comes back to the front hands its focus back; only the user's own
    // move (click, Tab) starts recording.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        setRecording(true);
    }
}

void MVShortcutRecorderControl::focusOutEvent(QFocusEvent* event)
{
    setRecording(false);
    QWidget::focusOutEvent(event);
}

void MVShortcutRecorderControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        mv_applyLayerColors();
        update();
    }
}

void MVShortcutRecorderControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame
        = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    painter.setPen(QPen(m_borderColor, kBorderWidth));
    painter.setBrush(m_backgroundColor);
    painter.drawRoundedRect(frame, kCornerRadius - kBorderWidth / 2, kCornerRadius - kBorderWidth / 2);

    painter.setClipRect(rect());
    painter.setFont(mv_captionFont());
    painter.setPen(captionColor());
    // A key combination reads left to right in every language ("Ctrl+," kept whole); a caption
    // in the language's own words takes its direction, as a label does.
    const QString shown = caption();
    painter.setLayoutDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(captionRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
}
