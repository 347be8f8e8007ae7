/*
 * Paints a colour swatch and keeps it in step with a colour dialog that is made at the first
 * opening and then reused. Colours arrive by two routes, setColor from the program and pickColor
 * from the dialog; both store the colour and repaint, but only pickColor emits the signal.
 * m_settingDialogColor keeps the routes apart: it is raised while the program changes the dialog,
 * so the dialog's change signal is not taken for a pick.
 */
#include "ui/settings/MVSettingsColorWell.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

MVSettingsColorWell::MVSettingsColorWell(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(56, 28);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

MVSettingsColorWell::~MVSettingsColorWell()
{
    // The dialog has no parent to delete it. The QPointer is null if it is already gone, and
    // deleting null does nothing.
    delete m_dialog.data();
}

void MVSettingsColorWell::setColor(const QColor& color)
{
    m_color = color;
    if (m_dialog && m_dialog->currentColor() != color) {
        m_settingDialogColor = true;
        m_dialog->setCurrentColor(color);
        m_settingDialogColor = false;
    }
    update();
}

void MVSettingsColorWell::openColorDialog()
{
    if (!isEnabled()) {
        return;
    }
    if (!m_dialog) {
        // Its own top-level window: non-modal, and gone with the well.
        m_dialog = new QColorDialog(m_color);
        m_dialog->setOption(QColorDialog::ShowAlphaChannel, false);
        m_dialog->setOption(QColorDialog::NoButtons, true);
        m_dialog->setWindowModality(Qt::NonModal);
        connect(m_dialog.data(), &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            if (!m_settingDialogColor) {
                pickColor(color);
            }
        });
    }
    m_settingDialogColor = true;
    // A reused dialog may still show an older colour. The flag is needed because setCurrentColor
    // emits currentColorChanged before it returns.
    m_dialog->setCurrentColor(m_color);
    m_settingDialogColor = false;
    m_dialog->show();
    m_dialog->raise();
}

void MVSettingsColorWell::pickColor(const QColor& color)
{
    m_color = color;
    update();
    emit userChangedColor();
}

void MVSettingsColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel border on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(bounds, 5, 5);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    painter.fillPath(outline, palette().color(QPalette::Base));
    QPainterPath swatch;
    swatch.addRoundedRect(bounds.adjusted(3, 3, -3, -3), 3, 3);
    QColor opaque = m_color;
    opaque.setAlphaF(1);
    painter.fillPath(swatch, opaque);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outline);
}

void MVSettingsColorWell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        openColorDialog();
        return;
    }
    QWidget::mousePressEvent(event);
}
