/*
 * Builds a tool button around a symbol image resolved for the button's own device pixel ratio,
 * then sets its flat look, accessibility texts and click handler.
 */
#include "ui/controls/MVSafeSymbolButton.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>

#include "ui/controls/MVSymbolImages.h"

QToolButton* MVCreateSafeSymbolButton(
    const std::string& symbolName, const std::string& accessibilityLabel, std::function<void()> action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    const double ratio = button->devicePixelRatioF();
    const MVSymbolImage symbol
        = MVResolveCompatibleSymbolImage(symbolName, accessibilityLabel, nullptr, true, 0, 0, ratio);
    // Zero frame: the layout that holds the button decides its geometry.
    button->setGeometry(0, 0, 0, 0);
    button->setAutoRaise(true); // the flat toolbar look
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(QIcon(QPixmap::fromImage(symbol.image)));
    button->setIconSize(symbol.size.toSize());
    button->setText(QString());
    button->setToolTip(QString());
    const QString label = QString::fromStdString(accessibilityLabel);
    button->setAccessibleName(label);
    button->setAccessibleDescription(label);
    // Calling an empty std::function throws, so without an action nothing is connected and clicks
    // have no effect here. The lambda owns the moved action for as long as the connection lasts.
    if (action) {
        QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
    }
    return button;
}
