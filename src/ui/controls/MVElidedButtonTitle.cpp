/*
 * Asks the style how wide the button's contents are, then sets the title whole or elided to fit.
 * The result holds for the button's present size, font and icon, so a change of these needs a new
 * call.
 */
#include "ui/controls/MVElidedButtonTitle.h"

#include <QFontMetricsF>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace {

// Qt's push button leaves this much between its icon and its title.
constexpr double kIconTitleSpacing = 4;

} // namespace

double MVPushButtonTitleRoom(QPushButton* button)
{
    if (button == nullptr) {
        return 0;
    }
    // Polishing can change the font and style, so it comes before measuring.
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // Contents 100 wide with a 16 wide icon leave 100 - 16 - 4 = 80.
    const double icon = button->icon().isNull() ? 0 : button->iconSize().width() + kIconTitleSpacing;
    return std::max(0.0, contents.width() - icon);
}

bool MVSetElidedPushButtonTitle(QPushButton* button, const QString& title, const QString& help)
{
    if (button == nullptr) {
        return false;
    }
    const double room = MVPushButtonTitleRoom(button);
    const QFontMetricsF metrics(button->font());
    // The ellipsis is drawn with Qt's own rounding: keep a pixel to spare.
    const bool cut = metrics.horizontalAdvance(title) > room;
    const QString shown = cut ? metrics.elidedText(title, Qt::ElideRight, std::max(0.0, room - 1)) : title;
    button->setText(shown);
    QString tip = cut ? title : QString();
    if (!help.isEmpty()) {
        tip = tip.isEmpty() ? help : tip + QLatin1Char('\n') + help;
    }
    // A cut title comes first with the help below it; with neither, the old tip is cleared.
    button->setToolTip(tip);
    return cut;
}
